/*
 * Keeps the armed waits in a map keyed by ticket, while one background thread sleeps until the
 * nearest deadline that has not passed. The free functions at the end forward to a single shared
 * Watch, whose mutex guards the map, the ticket counter and the start flag. A wait found due is
 * marked as passed but stays in the map until its ticket is disarmed, so each arm needs its
 * disarm.
 */
#include "platform/DeadlineWatch.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class Watch
{
public:
    static Watch &instance()
    {
        static Watch *const watch = new Watch;
        return *watch;
    }

    std::uint64_t arm(Clock::duration after, std::function<void()> onPassed)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_started) {
            // Started with the mutex held, so run cannot look at the map before this first wait is
            // in it.
            std::thread([this] { run(); }).detach();
            m_started = true;
        }
        const std::uint64_t ticket = ++m_lastTicket;
        m_waits.emplace(ticket, Wait{Clock::now() + after, std::move(onPassed), false});
        m_changed.notify_one();
        return ticket;
    }

    // Does not wait for a function already running, so whatever that function uses must stay valid
    // after a true return. An unknown or already disarmed ticket gives false.
    bool disarm(std::uint64_t ticket)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_waits.find(ticket);
        if (found == m_waits.end())
            return false;
        const bool passed = found->second.passed;
        m_waits.erase(found);
        return passed;
    }

    bool passed(std::uint64_t ticket)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_waits.find(ticket);
        return found != m_waits.end() && found->second.passed;
    }

private:
    struct Wait
    {
        Clock::time_point deadline;
        std::function<void()> onPassed;
        bool passed;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            Clock::time_point next = Clock::time_point::max();
            // Passed entries are left out, or their old deadlines would keep the thread from
            // sleeping.
            for (const auto &[ticket, wait] : m_waits)
                if (!wait.passed)
                    next = std::min(next, wait.deadline);
            if (next == Clock::time_point::max())
                m_changed.wait(lock);
            else
                m_changed.wait_until(lock, next);
            const Clock::time_point now = Clock::now();
            for (auto &[ticket, wait] : m_waits) {
                if (wait.passed || wait.deadline > now)
                    continue;
                // Marked before the lock is released, so the function runs once and a disarm
                // meanwhile returns true. That disarm erases the entry, hence the copy of the
                // function.
                wait.passed = true;
                const std::function<void()> onPassed = wait.onPassed;
                lock.unlock();
                onPassed();
                lock.lock();
                // Other overdue waits are not lost: on the next pass their deadline makes
                // wait_until return at once.
                break; // the map may have changed meanwhile
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    std::uint64_t m_lastTicket = 0;
    std::map<std::uint64_t, Wait> m_waits;
};

} // namespace

namespace DeadlineWatch {

std::uint64_t arm(std::chrono::steady_clock::duration after, std::function<void()> onPassed)
{
    return Watch::instance().arm(after, std::move(onPassed));
}

bool disarm(std::uint64_t ticket)
{
    return Watch::instance().disarm(ticket);
}

bool passed(std::uint64_t ticket)
{
    return Watch::instance().passed(ticket);
}

} // namespace DeadlineWatch
