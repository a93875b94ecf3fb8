#include "db/FirebirdServerProbe.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace FirebirdServerProbe {

namespace {

using Clock = std::chrono::steady_clock;

// The wire protocol's numbers this exchange uses.
constexpr quint32 kOpConnect = 1;
constexpr quint32 kOpAttach = 19;
constexpr quint32 kConnectVersion3 = 3;
constexpr quint32 kArchGeneric = 1;
constexpr quint32 kProtocolVersion13 = 0x8000 | 13;
constexpr quint32 kPtypeRpc = 2;
constexpr quint32 kPtypeLazySend = 5;
constexpr quint32 kWeight = 2;

// XDR: every integer as four bytes, most significant first.
void putInt(QByteArray &packet, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    packet.append(bytes, 4);
}

// XDR string: its length, its bytes, then zeros up to a multiple of four.
void putString(QByteArray &packet, const QByteArray &text)
{
    putInt(packet, quint32(text.size()));
    packet.append(text);
    packet.append((4 - text.size() % 4) % 4, '\0');
}

// op_connect for an attach of `databasePath`, offering protocol 13 only, with an empty
// user identification: enough for the server to choose a protocol and answer.
QByteArray connectPacket(const QString &databasePath)
{
    QByteArray packet;
    putInt(packet, kOpConnect);
    putInt(packet, kOpAttach);
    putInt(packet, kConnectVersion3);
    putInt(packet, kArchGeneric);
    putString(packet, databasePath.toUtf8());
    putInt(packet, 1);     // protocols offered
    putString(packet, {}); // user identification
    putInt(packet, kProtocolVersion13);
    putInt(packet, kArchGeneric);
    putInt(packet, kPtypeRpc);
    putInt(packet, kPtypeLazySend);
    putInt(packet, kWeight);
    return packet;
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for `events` on the socket until the deadline: the events seen, 0 at the deadline.
short waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0)
            return entry.revents;
        if (ready == 0)
            return 0;
        if (errno != EINTR)
            return POLLERR;
    }
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class Socket
{
public:
    explicit Socket(int fd)
        : m_fd(fd)
    {
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// One address of the server: connect, send the packet, wait for the first bytes back.
Result probeAddress(const addrinfo &address, const QByteArray &packet, Clock::time_point deadline)
{
    Result result;
    const Socket socket(
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
    const int fd = socket.fd();
    if (fd < 0) {
        result.detail = systemText(errno);
        return result;
    }
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            result.detail = systemText(errno);
            return result;
        }
        if (waitFor(fd, POLLOUT, deadline) == 0) {
            result.outcome = Outcome::Silent;
            result.detail = QStringLiteral("connect");
            return result;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            result.detail = systemText(error);
            return result;
        }
    }

    // Connected: from here on the peer is there, and only an answer (or its end) counts.
    qsizetype sent = 0;
    while (sent < packet.size()) {
        const ssize_t written = ::send(fd, packet.constData() + sent, size_t(packet.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(fd, POLLOUT, deadline) == 0) {
                result.outcome = Outcome::Silent;
                result.detail = QStringLiteral("send");
                return result;
            }
            continue;
        }
        // The server ended the connection under us: it is there, the attach will say more.
        result.outcome = Outcome::Answered;
        result.detail = systemText(errno);
        return result;
    }

    unsigned char reply[4096];
    qsizetype received = 0;
    for (;;) {
        const ssize_t count = ::recv(fd, reply + received, sizeof reply - size_t(received), 0);
        if (count > 0) {
            received += count;
            if (received >= 4)
                break;
            continue;
        }
        if (count == 0)
            break; // closed by the server
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            result.detail = systemText(errno);
            break; // reset by the server
        }
        if (waitFor(fd, POLLIN, deadline) == 0) {
            result.outcome = Outcome::Silent;
            result.detail = QStringLiteral("reply");
            return result;
        }
    }
    result.outcome = Outcome::Answered;
    if (received >= 4)
        result.answer = int(quint32(reply[0]) << 24 | quint32(reply[1]) << 16 | quint32(reply[2]) << 8 | reply[3]);
    // Read what else of the answer has come, so that closing sends the server an orderly end
    // of the connection rather than a reset.
    for (;;) {
        const ssize_t count = ::recv(fd, reply, sizeof reply, 0);
        if (count > 0 || (count < 0 && errno == EINTR))
            continue;
        break;
    }
    ::shutdown(fd, SHUT_WR);
    return result;
}

} // namespace

Address addressOf(const QString &hostDb)
{
    QString host = hostDb.trimmed();
    QString port = QStringLiteral("3050");
    const qsizetype slash = host.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const QString named = host.mid(slash + 1).trimmed();
        if (!named.isEmpty())
            port = named;
        host = host.left(slash).trimmed();
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return {host, port};
}

Result probe(const QString &hostDb, const QString &databasePath, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    const Address server = addressOf(hostDb);
    Result result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int lookup =
        ::getaddrinfo(server.host.toUtf8().constData(), server.port.toUtf8().constData(), &hints, &found);
    if (lookup != 0) {
        result.detail = QString::fromLocal8Bit(::gai_strerror(lookup));
        return result;
    }
    const QByteArray packet = connectPacket(databasePath);
    for (const addrinfo *address = found; address; address = address->ai_next) {
        result = probeAddress(*address, packet, deadline);
        if (result.outcome != Outcome::NotReached || remainingMs(deadline) == 0)
            break;
    }
    ::freeaddrinfo(found);
    if (result.outcome == Outcome::NotReached && remainingMs(deadline) == 0)
        result.outcome = Outcome::Silent;
    return result;
}

QString silenceOf(const QString &hostDb, const QString &databasePath, int replySeconds)
{
    if (hostDb.trimmed().isEmpty())
        return {};
    const Result result = probe(hostDb, databasePath, std::chrono::seconds(replySeconds));
    if (result.outcome != Outcome::Silent)
        return {};
    return QStringLiteral("o servidor de banco de dados %1 não respondeu em %2 s")
        .arg(hostDb.trimmed())
        .arg(replySeconds);
}

} // namespace FirebirdServerProbe
