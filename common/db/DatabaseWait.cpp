/*
 * A single background thread bounds how long calls to a database server may block. With a server
 * set, a DatabaseWait registers a deadline when built and removes it when destroyed; the thread
 * sleeps until the nearest one and, once it passes, shuts the process's TCP connections to that
 * server so that the blocked call fails. The text naming the silent server is kept, and explain()
 * puts it in place of the connection errors that follow. One mutex guards this state. watchServer
 * must run before a wait is built, or that wait is not bound by it.
 */
#include "db/DatabaseWait.h"

#include "db/FirebirdServerProbe.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One thread serves every wait of the process; it lives as long as the process (it is
// never joined, so that its state is never destroyed under it).
class Watchdog
{
public:
    static Watchdog &instance()
    {
        static Watchdog *dog = new Watchdog;
        return *dog;
    }

    // Affects later waits only: those already armed carry their own copy of the host and limit.
    void watch(const QString &host, int seconds)
    {
        std::lock_guard lock(m_mutex);
        m_host = host.trimmed();
        m_seconds = seconds;
    }

    // Returns 0 when there is nothing to watch. Real tickets start at 1, so 0 can stand for "not
    // armed" in DatabaseWait.
    std::uint64_t arm()
    {
        std::lock_guard lock(m_mutex);
        if (m_host.isEmpty() || m_seconds <= 0)
            return 0;
        if (!m_started) {
            std::thread([this] { run(); }).detach();
            m_started = true;
        }
        const std::uint64_t ticket = ++m_lastTicket;
        m_waits.emplace(ticket, Wait{Clock::now() + std::chrono::seconds(m_seconds), m_host, m_seconds, false});
        // The thread may be asleep with no deadline or with a later one, so it has to wake and
        // work out the nearest again.
        m_changed.notify_one();
        return ticket;
    }

    // The thread is not notified: at worst it wakes at the removed deadline, finds nothing due and
    // goes back to sleep.
    bool disarm(std::uint64_t ticket)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_waits.find(ticket);
        if (found == m_waits.end())
            return false;
        const bool expired = found->second.expired;
        m_waits.erase(found);
        return expired;
    }

    bool expired(std::uint64_t ticket)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_waits.find(ticket);
        return found != m_waits.end() && found->second.expired;
    }

    QString silence()
    {
        std::lock_guard lock(m_mutex);
        return m_silence;
    }

private:
    struct Wait
    {
        Clock::time_point deadline;
        QString host;
        int seconds;
        bool expired;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Expired waits stay in the map until they are disarmed. They are skipped here, since
            // their past deadlines would keep the loop from ever sleeping.
            Clock::time_point next = Clock::time_point::max();
            for (const auto &[ticket, wait] : m_waits)
                if (!wait.expired)
                    next = std::min(next, wait.deadline);
            if (next == Clock::time_point::max())
                m_changed.wait(lock);
            else
                m_changed.wait_until(lock, next);
            const Clock::time_point now = Clock::now();
            // One wait is handled per pass. If two are due together, the second's deadline is
            // already past, so the next wait_until returns at once and the following pass takes
            // it.
            for (auto &[ticket, wait] : m_waits) {
                if (wait.expired || wait.deadline > now)
                    continue;
                // The flag and the text are set under the mutex before the connections are shut,
                // so the call that fails because of it already finds expired() true and the reason
                // in place.
                wait.expired = true;
                m_silence = QStringLiteral("o servidor de banco de dados %1 não respondeu em %2 s")
                                .arg(wait.host)
                                .arg(wait.seconds);
                // Copied because the wait may be disarmed and erased while the mutex is free. The
                // mutex is released because the name lookup can block, and other threads would
                // then hang in arm() or disarm().
                const QString host = wait.host;
                lock.unlock();
                shutConnectionsTo(host);
                lock.lock();
                break; // the map may have changed meanwhile
            }
        }
    }

    // Shuts this process's TCP connections whose peer is the server: the calls waiting in
    // them return at once with an error.
    static void shutConnectionsTo(const QString &hostDb)
    {
        // A write to a shut connection (the detach that follows) must not end the process.
        struct sigaction current = {};
        // Only the default action is replaced; a handler the program has installed stays.
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);

        // Split by the same function the probe uses, so "srv/3051" is looked up as host srv and
        // port 3051, and a host without a port gets 3050.
        const FirebirdServerProbe::Address address = FirebirdServerProbe::addressOf(hostDb);
        addrinfo hints = {};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (::getaddrinfo(address.host.toUtf8().constData(), address.port.toUtf8().constData(), &hints, &found) != 0)
            return;
        std::vector<sockaddr_storage> peers;
        for (addrinfo *entry = found; entry; entry = entry->ai_next) {
            sockaddr_storage peer = {};
            std::memcpy(&peer, entry->ai_addr, std::min<size_t>(entry->ai_addrlen, sizeof peer));
            peers.push_back(peer);
        }
        ::freeaddrinfo(found);

        // Sockets are not regular files, so they are listed only with QDir::System.
        const QStringList descriptors =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files);
        for (const QString &name : descriptors) {
            bool numeric = false;
            const int fd = name.toInt(&numeric);
            if (!numeric)
                continue;
            sockaddr_storage peer = {};
            socklen_t length = sizeof peer;
            // Fails for descriptors that are not connected sockets, which filters out files, pipes
            // and listeners.
            if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
                continue;
            for (const sockaddr_storage &server : peers)
                if (samePeer(peer, server))
                    ::shutdown(fd, SHUT_RDWR);
        }
    }

    // The same address and port; an IPv4 peer also matches its IPv6-mapped form.
    static bool samePeer(const sockaddr_storage &a, const sockaddr_storage &b)
    {
        // Reduces a plain or IPv6-mapped IPv4 peer to its four address bytes and port. A mapped
        // address keeps them in bytes 12 to 15, in the same network order, so both forms compare
        // directly.
        const auto v4 = [](const sockaddr_storage &s, in_addr *address, in_port_t *port) {
            if (s.ss_family == AF_INET) {
                const auto *in = reinterpret_cast<const sockaddr_in *>(&s);
                *address = in->sin_addr;
                *port = in->sin_port;
                return true;
            }
            const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&s);
            if (s.ss_family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
                std::memcpy(address, &in6->sin6_addr.s6_addr[12], 4);
                *port = in6->sin6_port;
                return true;
            }
            return false;
        };
        in_addr aa = {}, ba = {};
        in_port_t ap = 0, bp = 0;
        if (v4(a, &aa, &ap) && v4(b, &ba, &bp))
            return aa.s_addr == ba.s_addr && ap == bp;
        if (a.ss_family == AF_INET6 && b.ss_family == AF_INET6) {
            const auto *a6 = reinterpret_cast<const sockaddr_in6 *>(&a);
            const auto *b6 = reinterpret_cast<const sockaddr_in6 *>(&b);
            return std::memcmp(&a6->sin6_addr, &b6->sin6_addr, sizeof a6->sin6_addr) == 0
                   && a6->sin6_port == b6->sin6_port;
        }
        return false;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    QString m_host;
    int m_seconds = 0;
    std::uint64_t m_lastTicket = 0;
    std::map<std::uint64_t, Wait> m_waits;
    // Not cleared once set, so later errors on the same shut connections are still explained by
    // it.
    QString m_silence;
};

} // namespace

void DatabaseWait::watchServer(const QString &hostDb, int seconds)
{
    Watchdog::instance().watch(hostDb, seconds);
}

DatabaseWait::DatabaseWait()
    : m_ticket(Watchdog::instance().arm())
{
}

DatabaseWait::~DatabaseWait()
{
    if (m_ticket)
        Watchdog::instance().disarm(m_ticket);
}

bool DatabaseWait::expired() const
{
    return m_ticket && Watchdog::instance().expired(m_ticket);
}

QString DatabaseWait::silenceText()
{
    return Watchdog::instance().silence();
}

QString DatabaseWait::explain(const QString &engineText)
{
    const QString silence = silenceText();
    // No wait has run out in this process, so a lost connection has some other cause and keeps the
    // engine's own words.
    if (silence.isEmpty())
        return engineText;
    // What the client says of a connection shut under it, or used after that.
    for (const char *lost : {"data from the connection", "data to the connection", "connection lost",
                             "connection shutdown", "network error", "Connection lost"})
        if (engineText.contains(QLatin1String(lost), Qt::CaseInsensitive))
            return silence;
    return engineText;
}
