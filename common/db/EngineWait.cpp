#include "db/EngineWait.h"

#include "db/DatabaseLocation.h"
#include "db/EmbeddedFirebird.h"
#include "log/ProgramLog.h"
#include "platform/DeadlineWatch.h"
#include "platform/ProgramEnd.h"

#include <atomic>
#include <chrono>

namespace {

// What a stalled call does: korvdb and korvsync end with their exit code; any other program
// says it in its log and lets the call go on waiting.
std::atomic<int> g_exitCode{-1};

QString verbOf(EngineWait::Call call)
{
    switch (call) {
    case EngineWait::Call::Create:
        return QStringLiteral("criar");
    case EngineWait::Call::Attach:
        return QStringLiteral("abrir");
    case EngineWait::Call::Drop:
        return QStringLiteral("apagar");
    case EngineWait::Call::Detach:
        return QStringLiteral("fechar");
    }
    return {};
}

} // namespace

void EngineWait::endProgramOnStall(int exitCode)
{
    g_exitCode = exitCode;
}

EngineWait::EngineWait(const DatabaseLocation &location, Call call)
{
    if (!location.host.trimmed().isEmpty() || location.waitSeconds <= 0)
        return;
    const QString text = stallText(location.waitSeconds, call, location.path, EmbeddedFirebird::lockFolder());
    m_ticket = DeadlineWatch::arm(std::chrono::seconds(location.waitSeconds), [text] {
        if (const int exitCode = g_exitCode; exitCode >= 0)
            ProgramEnd::now("db", text, exitCode);
        ProgramLog::write("db", text); // the call goes on waiting; the program decides
    });
}

EngineWait::~EngineWait()
{
    if (m_ticket)
        DeadlineWatch::disarm(m_ticket);
}

QString EngineWait::stallText(int seconds, Call call, const QString &path, const QString &lockFolder)
{
    return QStringLiteral("o motor da base de dados não respondeu em %1 s ao %2 %3: a memória compartilhada do motor "
                          "em %4 pode ter ficado travada por um processo encerrado; feche os programas da estação e "
                          "tente de novo")
        .arg(seconds)
        .arg(verbOf(call), path, lockFolder);
}
