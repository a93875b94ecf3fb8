#include "db/EngineWait.h"

#include "db/DatabaseLocation.h"
#include "db/EmbeddedFirebird.h"
#include "log/ProgramLog.h"
#include "platform/ProgramEnd.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One thread watches every call of the process; it lives as long as the process (never
// joined, so that its state is never destroyed under it).
class Watch
{
public:
    static Watch &instance()
    {
        static Watch *const watch = new Watch;
        return *watch;
    }

    void endProgramWith(int exitCode)
    {
        const std::lock_guard lock(m_mutex);
        m_exitCode = exitCode;
    }

    std::uint64_t arm(int seconds, QString text)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_started) {
            std::thread([this] { run(); }).detach();
            m_started = true;
        }
        const std::uint64_t ticket = ++m_lastTicket;
        m_calls.emplace(ticket, Call{Clock::now() + std::chrono::seconds(seconds), std::move(text), false});
        m_changed.notify_one();
        return ticket;
    }

    void disarm(std::uint64_t ticket)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.erase(ticket);
    }

private:
    struct Call
    {
        Clock::time_point deadline;
        QString text;
        bool said;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            Clock::time_point next = Clock::time_point::max();
            for (const auto &[ticket, call] : m_calls)
                if (!call.said)
                    next = std::min(next, call.deadline);
            if (next == Clock::time_point::max())
                m_changed.wait(lock);
            else
                m_changed.wait_until(lock, next);
            const Clock::time_point now = Clock::now();
            for (auto &[ticket, call] : m_calls) {
                if (call.said || call.deadline > now)
                    continue;
                call.said = true;
                const QString text = call.text;
                const int exitCode = m_exitCode;
                lock.unlock();
                if (exitCode >= 0)
                    ProgramEnd::now("db", text, exitCode);
                ProgramLog::write("db", text); // the call goes on waiting; the program decides
                lock.lock();
                break; // the map may have changed meanwhile
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    int m_exitCode = -1;
    std::uint64_t m_lastTicket = 0;
    std::map<std::uint64_t, Call> m_calls;
};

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
    Watch::instance().endProgramWith(exitCode);
}

EngineWait::EngineWait(const DatabaseLocation &location, Call call)
{
    if (location.host.trimmed().isEmpty() && location.waitSeconds > 0)
        m_ticket = Watch::instance().arm(
            location.waitSeconds, stallText(location.waitSeconds, call, location.path, EmbeddedFirebird::lockFolder()));
}

EngineWait::~EngineWait()
{
    if (m_ticket)
        Watch::instance().disarm(m_ticket);
}

QString EngineWait::stallText(int seconds, Call call, const QString &path, const QString &lockFolder)
{
    return QStringLiteral("o motor da base de dados não respondeu em %1 s ao %2 %3: a memória compartilhada do motor "
                          "em %4 pode ter ficado travada por um processo encerrado; feche os programas da estação e "
                          "tente de novo")
        .arg(seconds)
        .arg(verbOf(call), path, lockFolder);
}
