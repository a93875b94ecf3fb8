#pragma once

#include "engine/prompt/Prompter.h"

#include <functional>

class QObject;
class RunStop;

// Puts the questions of work on another thread to a prompter of the window's thread, and
// waits for the answer: the worker never opens a dialog. `context` lives on the window's
// thread (the question is queued to it). A stop requested while an answer is awaited ends
// the wait with No (a notice is then simply not waited for), so a worker asked to stop
// never hangs on a question nobody will answer.
class CrossThreadPrompter : public Prompter
{
public:
    CrossThreadPrompter(Prompter &target, QObject *context, const RunStop *stop = nullptr);

    bool confirm(const QString &caption, const QString &text) override;
    void inform(const QString &caption, const QString &text, Severity severity) override;
    bool askNewVersion() override;

private:
    bool ask(std::function<bool(Prompter &)> question);

    Prompter &m_target;
    QObject *m_context;
    const RunStop *m_stop;
};
