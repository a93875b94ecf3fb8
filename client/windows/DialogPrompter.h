#pragma once

#include "engine/prompt/Prompter.h"

class QWidget;

// The prompts as real message boxes, owned by (and placed over) the window that asks.
class DialogPrompter : public Prompter
{
public:
    explicit DialogPrompter(QWidget *owner = nullptr);

    bool confirm(const QString &caption, const QString &text) override;
    void inform(const QString &caption, const QString &text, Severity severity) override;
    bool askNewVersion() override;

    // Stored and shown texts separate lines with a carriage return; dialogs need a newline.
    static QString displayText(const QString &text);

private:
    QWidget *m_owner;
};
