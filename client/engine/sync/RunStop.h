#pragma once

#include "failure/Result.h"

#include <atomic>

// A run's stop request. Set from any thread (the window's "Parar", the program ending, a
// signal handler: setting it only stores two lock-free atomics); the run sees it at its
// safe points (between steps, between the batches of an import, while it waits) and a web
// exchange under way that may be dropped is cancelled at once.
class RunStop
{
public:
    enum class Reason {
        None,
        User,   // somebody asked the run to stop
        Program // the program is ending
    };

    void request(Reason reason) noexcept
    {
        int none = int(Reason::None);
        m_reason.compare_exchange_strong(none, int(reason));
        m_requested.store(true);
    }
    bool requested() const noexcept { return m_requested.load(); }
    Reason reason() const noexcept { return Reason(m_reason.load()); }
    // At a safe point: a failure of kind Stopped once a stop is requested. It passes every
    // step's handling as it is: the import's open transaction is rolled back rather than
    // committed, the day is not marked done, and the run ends as stopped.
    Result<void> atSafePoint() const
    {
        if (requested())
            return stopped();
        return {};
    }
    // The failure a stopped piece of work passes up.
    static Failure stopped() { return Failure::of(Failure::Kind::Stopped, QStringLiteral("execução interrompida")); }
    // The flag a web exchange watches to end early (WebTransport::cancel).
    const std::atomic<bool> *flag() const noexcept { return &m_requested; }

    // A null stop is never requested.
    static Result<void> atSafePoint(const RunStop *stop) { return stop ? stop->atSafePoint() : Result<void>(); }

private:
    std::atomic<bool> m_requested{false};
    std::atomic<int> m_reason{int(Reason::None)};
};
