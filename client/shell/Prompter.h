#pragma once

#include <QString>

class QWidget;

// Questions and notices that logic puts to the user. The main window answers them with
// real message boxes; tests answer them with canned replies.
class Prompter
{
public:
    enum class Severity { Information, Warning, Error };

    virtual ~Prompter() = default;
    // Yes/No with No as the default button; true only for Yes.
    virtual bool confirm(QWidget *parent, const QString &caption, const QString &text) = 0;
    virtual void inform(QWidget *parent, const QString &caption, const QString &text, Severity severity) = 0;
    // The web refused this outdated version: true when the user wants to update now.
    virtual bool askNewVersion(QWidget *parent) = 0;

    static const QString NewVersionCaption; // "ERRO AO ATUALIZAR"
    static const QString NewVersionTitle;   // "Versão desatualizada"
    static const QString NewVersionText;    // three paragraphs, "\r"-separated
};

class DialogPrompter : public Prompter
{
public:
    bool confirm(QWidget *parent, const QString &caption, const QString &text) override;
    void inform(QWidget *parent, const QString &caption, const QString &text, Severity severity) override;
    bool askNewVersion(QWidget *parent) override;

    // Stored and shown texts separate lines with a carriage return; dialogs need a newline.
    static QString displayText(const QString &text);
};
