#pragma once

#include <QString>

// Questions and notices that the engine puts to the user. The windows answer them with
// real message boxes owned by the window that asked; tests answer them with canned
// replies.
class Prompter
{
public:
    enum class Severity {
        Information,
        Warning,
        Error
    };

    virtual ~Prompter() = default;
    // Yes/No with No as the default button; true only for Yes.
    virtual bool confirm(const QString &caption, const QString &text) = 0;
    virtual void inform(const QString &caption, const QString &text, Severity severity) = 0;
    // The web refused this outdated version: true when the user wants to update now.
    virtual bool askNewVersion() = 0;

    static const QString NewVersionCaption; // "ERRO AO ATUALIZAR"
    static const QString NewVersionTitle;   // "Versão desatualizada"
    static const QString NewVersionText;    // three paragraphs, "\r"-separated
};
