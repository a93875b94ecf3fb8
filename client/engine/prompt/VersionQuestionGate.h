#pragma once

#include "engine/prompt/Prompter.h"

// The prompter of a synchronisation run. Once the web service's two answers about this
// client's version disagreed (the synchronisation refused it as outdated, the version
// question named it current) and the client said so, the outdated-version question is
// not put again: the same update would only be offered in a loop.
class VersionQuestionGate : public Prompter
{
public:
    VersionQuestionGate(Prompter &inner, bool answersDisagree)
        : m_inner(inner)
        , m_closed(answersDisagree)
    {
    }

    bool confirm(const QString &caption, const QString &text) override { return m_inner.confirm(caption, text); }
    void inform(const QString &caption, const QString &text, Severity severity) override
    {
        m_inner.inform(caption, text, severity);
    }
    bool askNewVersion() override { return !m_closed && m_inner.askNewVersion(); }

private:
    Prompter &m_inner;
    bool m_closed;
};
