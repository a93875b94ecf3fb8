/*
 * Bounds the calls that wait on a database server by shutting this process's sockets to it when
 * time runs out. ServerWatch holds, for the whole process and under one mutex, the server, its
 * limit and the text about the last silence. Each DatabaseWait arms a deadline on construction and
 * disarms it on destruction; if the deadline passes first, the text is stored and the sockets are
 * shut, which wakes the waiting call with an error. explain() then swaps that error for the stored
 * text.
 */
#include "db/DatabaseWait.h"

#include "db/FirebirdServerProbe.h"
#include "platform/DeadlineWatch.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace {

// The same address and port; an IPv4 peer also matches its IPv6-mapped form.
bool samePeer(const sockaddr_storage &a, const sockaddr_storage &b)
{
    // Reduces an address to IPv4 when it can. A mapped address, ::ffff:a.b.c.d, holds the four
    // IPv4 bytes at positions 12 to 15. Address and port stay in network order on both sides, so
    // they compare without conversion.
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
    // Reached when at least one side has no IPv4 form; only two IPv6 addresses can still be equal.
    if (a.ss_family == AF_INET6 && b.ss_family == AF_INET6) {
        const auto *a6 = reinterpret_cast<const sockaddr_in6 *>(&a);
        const auto *b6 = reinterpret_cast<const sockaddr_in6 *>(&b);
        return std::memcmp(&a6->sin6_addr, &b6->sin6_addr, sizeof a6->sin6_addr) == 0 && a6->sin6_port == b6->sin6_port;
    }
    return false;
}

// Shuts this process's TCP connections whose peer is the server: the calls waiting in
// them return at once with an error.
void shutConnectionsTo(const QString &hostDb)
{
    // A write to a shut connection (the detach that follows) must not end the process.
    struct sigaction current = {};
    // Only the default action is replaced, so a handler the program has set stays. The signal then
    // remains ignored for the whole process.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);

    const FirebirdServerProbe::Address address = FirebirdServerProbe::addressOf(hostDb);
    addrinfo hints = {};
    // One socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(address.host.toUtf8().constData(), address.port.toUtf8().constData(), &hints, &found) != 0)
        return;
    // A host name may have several addresses, and the client may be connected to any of them.
    std::vector<sockaddr_storage> peers;
    for (addrinfo *entry = found; entry; entry = entry->ai_next) {
        sockaddr_storage peer = {};
        std::memcpy(&peer, entry->ai_addr, std::min<size_t>(entry->ai_addrlen, sizeof peer));
        peers.push_back(peer);
    }
    ::freeaddrinfo(found);

    // A socket's entry here is a link to no real path, which QDir lists only with the System
    // filter.
    const QStringList descriptors =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files);
    for (const QString &name : descriptors) {
        bool numeric = false;
        const int fd = name.toInt(&numeric);
        if (!numeric)
            continue;
        sockaddr_storage peer = {};
        socklen_t length = sizeof peer;
        // Fails for plain files and for sockets without a peer, which are skipped.
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        // Shut but not closed: the descriptor still belongs to the code that opened it, and
        // closing it here could let its number be reused under that owner. Each connection to the
        // same address and port is shut, not just the waiting one.
        for (const sockaddr_storage &server : peers)
            if (samePeer(peer, server))
                ::shutdown(fd, SHUT_RDWR);
    }
}

// The server this process's connections reach, its bound, and what was said of the last
// server that stayed silent.
class ServerWatch
{
public:
    static ServerWatch &instance()
    {
        // Never deleted, so a deadline that passes while the process is ending still finds the
        // object.
        static ServerWatch *const watch = new ServerWatch;
        return *watch;
    }

    // There is one server per process: a later call replaces the earlier one, and an empty host or
    // a limit of 0 turns watching off for the waits that follow.
    void watch(const QString &host, int seconds)
    {
        const std::lock_guard lock(m_mutex);
        m_host = host.trimmed();
        m_seconds = seconds;
    }

    std::uint64_t arm()
    {
        QString host;
        int seconds = 0;
        {
            // Copied under the lock and used after it: the callback takes the same mutex, and a
            // later watch() must not change a wait already armed.
            const std::lock_guard lock(m_mutex);
            host = m_host;
            seconds = m_seconds;
        }
        if (host.isEmpty() || seconds <= 0)
            return 0;
        return DeadlineWatch::arm(std::chrono::seconds(seconds), [this, host, seconds] {
            {
                // The text is stored before the sockets are shut, so the call that wakes up finds
                // it ready in explain().
                const std::lock_guard lock(m_mutex);
                m_silence =
                    QStringLiteral("o servidor de banco de dados %1 não respondeu em %2 s").arg(host).arg(seconds);
            }
            shutConnectionsTo(host);
        });
    }

    QString silence()
    {
        const std::lock_guard lock(m_mutex);
        return m_silence;
    }

private:
    std::mutex m_mutex;
    QString m_host;
    int m_seconds = 0;
    // Not cleared once set, so later errors of the shut connections are explained too; another
    // silence replaces it.
    QString m_silence;
};

} // namespace

void DatabaseWait::watchServer(const QString &hostDb, int seconds)
{
    ServerWatch::instance().watch(hostDb, seconds);
}

DatabaseWait::DatabaseWait()
    : m_ticket(ServerWatch::instance().arm())
{
}

DatabaseWait::~DatabaseWait()
{
    // Ticket 0 means that nothing was armed, as with an embedded database.
    if (m_ticket)
        DeadlineWatch::disarm(m_ticket);
}

bool DatabaseWait::expired() const
{
    return m_ticket && DeadlineWatch::passed(m_ticket);
}

QString DatabaseWait::silenceText()
{
    return ServerWatch::instance().silence();
}

QString DatabaseWait::explain(const QString &engineText)
{
    const QString silence = silenceText();
    // With no silence so far, a lost connection has some other cause and keeps the engine's words.
    if (silence.isEmpty())
        return engineText;
    // What the client says of a connection shut under it, or used after that.
    for (const char *lost : {"data from the connection", "data to the connection", "connection lost",
                             "connection shutdown", "network error", "Connection lost"})
        if (engineText.contains(QLatin1String(lost), Qt::CaseInsensitive))
            return silence;
    // Returned exactly as received: callers compare the result with what they passed in to tell
    // whether a silence was found.
    return engineText;
}
