#pragma once

#include "config/InstallSettings.h"
#include "web/CurlEasy.h"
#include "failure/Failure.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TransferMishap;

// The bounds of one transfer: every wait on a peer has one.
struct TransferLimits
{
    // The longest time to the TCP connection with its TLS handshake.
    int connectSeconds = InstallSettings::DefaultWebStallSeconds;
    // The longest stretch in which less than a byte a second arrives (a silent or a trickling
    // peer); 0: none.
    int stallSeconds = InstallSettings::DefaultWebStallSeconds;
    // The whole transfer; 0: no bound beyond the others.
    int totalSeconds = 0;
    // The largest body taken (decoded, for a compressed one); negative: none.
    qint64 maxBytes = -1;

    // An exchange with the web service: connection and stall bounded by WebStallSeconds, the
    // whole exchange by 90 s, the reply by MaxReplyBytes.
    static TransferLimits webExchange(int stallSeconds, qint64 maxReplyBytes);
    // A file from the file server: stall by WebStallSeconds, the whole transfer by
    // FileServerSeconds, the file by FileServerMaxBytes.
    static TransferLimits fileServer(int stallSeconds, int transferSeconds, qint64 maxBytes);
    // A download of any size: connection and stall bounded by WebStallSeconds, nothing else.
    static TransferLimits download(int stallSeconds);
    // One look at a peer: the connection and the whole look within `boundSeconds`.
    static TransferLimits look(int boundSeconds);
};

// Takes each piece of a body as it arrives. Returning false ends the transfer, with
// `failure` saying why (a local file that could not be written). An exception it raises ends
// the transfer as well: std::bad_alloc as a body too large for the memory left, any other as
// Other. Nothing of a piece past the transfer's bound reaches it.
using TransferSink = std::function<bool(const char *data, size_t size, Failure &failure)>;

// The user and the password of an FTP login, handed to libcurl only (never logged, never
// part of an address or a message).
struct TransferLogin
{
    QString user;
    QString password;
};

// What one request of a transfer came to.
struct TransferResult
{
    Failure failure; // kind None: the request completed
    long status = 0; // the HTTP status, or the FTP server's last reply code; 0 without one
    bool nameResolved = false;
    QString peerAddress; // the IP address the peer's name resolved to
    double seconds = 0;  // the whole request, the connection included

    bool completed() const { return !failure.failed(); }
};

// The one way the programs reach the network: every HTTPS request (a web exchange, a
// download, a look at a peer, the connectivity check) and every transfer from the file
// server goes through a Transfer, over libcurl. A Transfer is one libcurl handle with the
// settings every transfer shares (CurlEasy: certificates always verified, the CA bundle read
// once per process, only the protocols of its use), and its requests reuse one connection
// to the same peer. Its bounds hold for each request; redirects are never followed. A
// request runs on the calling thread; the cancel flag, set from any other thread, ends it at
// libcurl's next progress call (a few times a second at least) as Cancelled. A request that
// does not complete says why in its result's failure, worded for the use's peer: the web
// service (Web) or the file server (FileServer). Nothing a request meets ends the process.
class Transfer
{
public:
    Transfer(CurlEasy::Use use, const QString &caFile, const TransferLimits &limits,
             const std::atomic<bool> *cancel = nullptr);
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    // POSTs `body` with the extra header lines ("Name: value") and the user agent; the reply
    // body goes to `sink`, decoded when the peer compressed it (gzip is accepted).
    TransferResult post(const QString &address, const std::string &body, const QByteArrayList &headers,
                        const QByteArray &userAgent, const TransferSink &sink);
    // A HEAD request: each header line of the answer, without its line end, goes to
    // `headerLines` when given. With `onlyStatus`, another status fails as HttpStatus.
    TransferResult head(const QString &address, std::vector<std::string> *headerLines, long onlyStatus = 0);
    // A GET request, its body to `sink` in large pieces. With `onlyStatus`, another status
    // fails as HttpStatus before any of its body reaches the sink.
    TransferResult get(const QString &address, const TransferSink &sink, long onlyStatus = 0);
    // The file at an "ftp://" address into `sink`: passive data connection, binary (TYPE I),
    // one change of folder to the address's folder, never resumed.
    TransferResult fetchFile(const QString &address, const TransferLogin &login, const TransferSink &sink);
    // Logs in to the FTP server of `address` and changes to its folder; transfers nothing.
    TransferResult logIn(const QString &address, const TransferLogin &login);
    // A connection to `address` (TCP and TLS handshake) and nothing more, abandoned when
    // `deadline` passes; nothing of it goes on after it returns. A deadline that passes first
    // fails as NoReply without a cause: the caller knows how long it waited.
    TransferResult connect(const QString &address, const QDeadlineTimer &deadline);

    // HEAD requests from now on keep the peer's certificate: certificateExpiry() reads it.
    void keepCertificate() { m_keepCertificate = true; }
    // The end of validity (UTC) of the peer's certificate of the last request; invalid without one.
    QDateTime certificateExpiry() const;

    // "host:port" of an address, for texts: no user name, password, path or query.
    static QString hostOf(const QString &address);

private:
    struct Request;
    // A request that cannot go out (no handle, no address, another protocol): its failure;
    // otherwise a completed result.
    TransferResult refusedBeforeSending(const QString &address) const;
    void prepare(const QByteArray &url);
    // The request at `request.address`: refused before sending, or prepared with the
    // transfer's bounds and `options`, performed and judged.
    TransferResult run(Request &request, const std::function<void(CURL *)> &options);
    TransferResult perform(Request &request);
    Failure failureOf(int curlResult, const Request &request) const;
    Failure described(const TransferMishap &mishap, const QString &address) const;
    static void logInAs(CURL *handle, const TransferLogin &login);
    static size_t onBody(char *data, size_t size, size_t count, void *target) noexcept;
    static size_t onHeader(char *data, size_t size, size_t count, void *target) noexcept;

    CurlEasy m_curl;
    CurlEasy::Use m_use;
    QString m_caFile;
    TransferLimits m_limits;
    const std::atomic<bool> *m_cancel;
    bool m_keepCertificate = false;
};
