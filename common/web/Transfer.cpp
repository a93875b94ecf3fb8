/*
 * Runs one HTTPS or FTP request at a time on a libcurl handle, under time and size bounds, and
 * turns whatever stops it into a Failure. The public requests fill a Request and pass it to run,
 * which checks the address, applies the common limits, adds the request's own options and performs
 * it. While libcurl works it calls onBody and onHeader; onBody notes in the Request why it
 * stopped, and failureOf weighs those notes together with libcurl's code. connect takes another
 * path: it steps the handle through a multi handle, so that a deadline can end it.
 */
#include "web/Transfer.h"

#include "web/TransferReasons.h"

#include <QLocale>
#include <QUrl>

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <new>

namespace {

using Kind = Failure::Kind;

// The longest a whole exchange with the web service may take.
constexpr int kWebExchangeSeconds = 90;
// A download's body comes in large pieces: fewer, larger writes.
constexpr long kDownloadBufferBytes = 512L * 1024L;

// A setting of 0 or less counts as not given: positiveOr(0, 20) gives 20, positiveOr(5, 20) gives
// 5.
int positiveOr(int seconds, int fallback)
{
    return seconds > 0 ? seconds : fallback;
}

// Called by libcurl a few times a second at least: a raised cancel flag ends the transfer.
int onProgress(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    // The flag is atomic, so another thread can raise it while this one is blocked inside libcurl.
    const auto *cancel = static_cast<const std::atomic<bool> *>(flag);
    return cancel && cancel->load() ? 1 : 0; // 1: libcurl aborts the transfer
}

// "Dec 15 04:00:00 2027 GMT", as libcurl's certificate information gives the end of validity.
QDateTime certificateTime(const QByteArray &text)
{
    // A one-digit day is padded with a second blank ("Dec  5"); folding the blanks lets the single
    // "d" of the pattern match.
    const QString simplified = QString::fromLatin1(text).simplified();
    QDateTime when = QLocale::c().toDateTime(simplified, QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
    // The pattern only matches 'GMT' as letters and yields local time; the fields are kept and
    // declared UTC.
    when.setTimeSpec(Qt::UTC);
    return when;
}

} // namespace

TransferLimits TransferLimits::webExchange(int stallSeconds, qint64 maxReplyBytes)
{
    TransferLimits limits;
    limits.stallSeconds = positiveOr(stallSeconds, InstallSettings::DefaultWebStallSeconds);
    // Connecting may not take longer than the whole exchange: a stall limit of 120 gives 120 for
    // stalls but 90 for the connection.
    limits.connectSeconds = std::min(limits.stallSeconds, kWebExchangeSeconds);
    limits.totalSeconds = kWebExchangeSeconds;
    // A negative bound becomes 0, which lets no body byte through: libcurl takes 0 as "no limit",
    // but onBody still refuses the first piece.
    limits.maxBytes = std::max<qint64>(maxReplyBytes, 0);
    return limits;
}

TransferLimits TransferLimits::fileServer(int stallSeconds, int transferSeconds, qint64 maxBytes)
{
    // Unlike the web limits, a value of 0 or less becomes one second and not a default, because
    // libcurl would read 0 as no limit or as its own default.
    TransferLimits limits;
    limits.stallSeconds = std::max(1, stallSeconds);
    limits.connectSeconds = limits.stallSeconds;
    limits.totalSeconds = std::max(1, transferSeconds);
    limits.maxBytes = std::max<qint64>(maxBytes, 0);
    return limits;
}

TransferLimits TransferLimits::download(int stallSeconds)
{
    // Only silence and the connection are bounded here; the total time and the size keep the
    // defaults of TransferLimits, so a long download is not measured against the 90 seconds of an
    // exchange.
    TransferLimits limits;
    limits.stallSeconds = positiveOr(stallSeconds, InstallSettings::DefaultWebStallSeconds);
    limits.connectSeconds = limits.stallSeconds;
    return limits;
}

TransferLimits TransferLimits::look(int boundSeconds)
{
    TransferLimits limits;
    limits.connectSeconds = std::max(1, boundSeconds);
    // 0 switches the stall rule off in prepare: the total time alone bounds a look, and it equals
    // the connect time.
    limits.stallSeconds = 0;
    limits.totalSeconds = limits.connectSeconds;
    return limits;
}

// One request under way: where its body and header lines go, and what stopped it.
struct Transfer::Request
{
    QString address;
    curl_slist *headers = nullptr; // extra header lines, freed once the request is over
    CURL *handle = nullptr;
    // Borrowed from the caller; null when no body is wanted, and onBody then only counts the
    // bytes.
    const TransferSink *sink = nullptr;
    std::vector<std::string> *headerLines = nullptr;
    // Negative means no bound; perform replaces it with the limit of the transfer.
    qint64 maxBytes = -1;
    // The one status whose body is accepted; 0 accepts any.
    long onlyStatus = 0;
    bool statusChecked = false;
    long refusedStatus = 0;
    qint64 received = 0;
    // This flag and the next two tell failureOf why onBody returned 0, since libcurl reports the
    // same write error for all of them.
    bool overflowed = false;
    bool noMemory = false;
    bool sinkStopped = false;
    Failure sinkFailure;
};

// The cancel flag is kept as a pointer and must outlive the transfer.
Transfer::Transfer(CurlEasy::Use use, const QString &caFile, const TransferLimits &limits,
                   const std::atomic<bool> *cancel)
    : m_curl(caFile, use)
    , m_use(use)
    , m_caFile(caFile)
    , m_limits(limits)
    , m_cancel(cancel)
{
}

Transfer::~Transfer() = default;

QString Transfer::hostOf(const QString &address)
{
    const QUrl url(address.trimmed());
    const QString host = url.host(QUrl::FullyDecoded);
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return url.port() < 0 ? shown : shown + QLatin1Char(':') + QString::number(url.port());
}

// Called from libcurl's C frames: nothing may leave it as an exception.
size_t Transfer::onBody(char *data, size_t size, size_t count, void *target) noexcept
{
    auto *request = static_cast<Request *>(target);
    const size_t length = size * count;
    // The status line has arrived before the first piece of the body, so one check at that point
    // covers the whole body.
    if (request->onlyStatus != 0 && !request->statusChecked) {
        long status = 0;
        curl_easy_getinfo(request->handle, CURLINFO_RESPONSE_CODE, &status);
        if (status != request->onlyStatus) {
            request->refusedStatus = status;
            return 0; // nothing of a refused answer reaches the sink
        }
        request->statusChecked = true;
    }
    // Subtracting avoids an overflowing sum. With a bound of 100 and 80 received, a piece of 30 is
    // refused (30 > 20) and a piece of 20 still fits.
    if (request->maxBytes >= 0 && qint64(length) > request->maxBytes - request->received) {
        request->overflowed = true;
        return 0; // libcurl stops with a write error
    }
    if (request->sink) {
        try {
            if (!(*request->sink)(data, length, request->sinkFailure)) {
                request->sinkStopped = true;
                return 0;
            }
        } catch (const std::bad_alloc &) {
            // Kept apart from other exceptions: failureOf reports it as an answer too large for
            // the memory, not as a sink that failed.
            request->noMemory = true;
            return 0;
        } catch (...) {
            // The sink may have thrown before filling sinkFailure; failureOf then supplies a
            // general text.
            request->sinkStopped = true;
            return 0;
        }
    }
    request->received += qint64(length);
    return length;
}

size_t Transfer::onHeader(char *data, size_t size, size_t count, void *target) noexcept
{
    const size_t length = size * count;
    try {
        // libcurl hands over one complete header line per call. The blank line that closes the
        // headers is stored as an empty string.
        std::string line(data, length);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        static_cast<std::vector<std::string> *>(target)->push_back(std::move(line));
    } catch (...) {
        return 0;
    }
    return length;
}

TransferResult Transfer::refusedBeforeSending(const QString &address) const
{
    // The order matters: an empty address has no scheme and would otherwise be reported as a
    // refused one. A result without a failure means the request may go ahead.
    TransferMishap mishap;
    if (!m_curl)
        mishap.noHandle = true;
    else if (address.isEmpty())
        mishap.kind = Kind::NoAddress;
    else if (!CurlEasy::allows(m_use, address))
        mishap.kind = Kind::RefusedAddress;
    else
        return {};
    TransferResult result;
    result.failure = described(mishap, address);
    return result;
}

Failure Transfer::described(const TransferMishap &mishap, const QString &address) const
{
    Failure failure;
    failure.kind = mishap.kind;
    failure.cause = TransferReasons::causeOf(m_use, mishap);
    failure.reason = TransferReasons::reasonOf(m_use, mishap, failure.cause, hostOf(address), address, m_caFile);
    // The handle's error buffer is more specific than the general text of the code, which serves
    // only when the buffer is empty. Without either, detail stays empty.
    if (!mishap.curlText.isEmpty())
        failure.detail = QString::fromUtf8(mishap.curlText);
    else if (mishap.curlResult != 0)
        failure.detail = QString::fromUtf8(curl_easy_strerror(CURLcode(mishap.curlResult)));
    return failure;
}

void Transfer::prepare(const QByteArray &url)
{
    CURL *h = m_curl.handle();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // A redirection is not followed: the 3xx answer itself comes back, and onlyStatus is compared
    // with that status.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(m_limits.connectSeconds));
    // Every stretch in which less than a byte a second arrives (a silent peer, or one
    // trickling bytes). libcurl averages the speed over the last five seconds or so, so a
    // peer that goes silent right after the request is left up to that much later.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, m_limits.stallSeconds > 0 ? 1L : 0L);
    // Works together with the speed limit above; libcurl applies the pair only when both are above
    // 0.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(std::max(0, m_limits.stallSeconds)));
    // 0 leaves the whole transfer without a time limit.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, long(std::max(0, m_limits.totalSeconds)));
    // A declared length past the bound fails before any of the body is read.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(std::max<qint64>(m_limits.maxBytes, 0)));
    if (m_cancel) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
        // libcurl takes a plain void pointer, hence the cast; onProgress only reads the flag.
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(m_cancel));
        // libcurl's progress reporting is off by default, and onProgress would not be called
        // without this.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
}

TransferResult Transfer::perform(Request &request)
{
    CURL *h = m_curl.handle();
    request.handle = h;
    request.maxBytes = m_limits.maxBytes;
    // Set anew for every request, because the Request lives on the caller's stack and the handle
    // would otherwise keep a pointer to an earlier one.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &request);
    // Null function and data together undo what an earlier request with header lines left on the
    // handle.
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, request.headerLines ? &Transfer::onHeader : nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, request.headerLines);
    const CURLcode code = curl_easy_perform(h);

    TransferResult result;
    char *ip = nullptr;
    curl_easy_getinfo(h, CURLINFO_PRIMARY_IP, &ip);
    result.peerAddress = QString::fromLatin1(ip ? ip : "");
    // False only when there is no peer address and libcurl names the lookup as what failed.
    result.nameResolved = !result.peerAddress.isEmpty() || code != CURLE_COULDNT_RESOLVE_HOST;
    curl_off_t micros = 0;
    curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &micros);
    result.seconds = double(micros) / 1e6;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    // An answer without a body is judged by its status here.
    if (code == CURLE_OK && request.onlyStatus != 0 && result.status != request.onlyStatus)
        request.refusedStatus = result.status;
    // libcurl returns CURLE_OK for a 404 as well, so an unwanted status has to be turned into a
    // failure here.
    if (code != CURLE_OK || request.refusedStatus != 0)
        result.failure = failureOf(code, request);
    return result;
}

Failure Transfer::failureOf(int curlResult, const Request &request) const
{
    CURL *h = m_curl.handle();
    const CURLcode code = CURLcode(curlResult);
    // Comes before libcurl's code is looked at, which says no more than that writing failed.
    if (request.sinkStopped) {
        // The sink's own failure (a file that could not be written), in its own words.
        Failure failure = request.sinkFailure;
        if (!failure.failed())
            failure = Failure::of(Kind::WriteFailed, QStringLiteral("não foi possível guardar os dados recebidos"));
        // Callers that show the cause alone still get a text.
        if (failure.cause.isEmpty())
            failure.cause = failure.reason;
        return failure;
    }

    TransferMishap mishap;
    mishap.curlResult = curlResult;
    mishap.curlText = QByteArray(m_curl.errorText());
    // Preset so that the value is defined even if libcurl does not fill it in.
    mishap.verifyResult = X509_V_OK;
    curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &mishap.verifyResult);
    if (request.refusedStatus != 0) {
        mishap.kind = Kind::HttpStatus;
        // When onBody refused the answer, the code is the write error it provoked itself; the
        // status is the real cause.
        mishap.curlResult = 0;
        mishap.status = request.refusedStatus;
        mishap.expectedStatus = request.onlyStatus;
    } else if (request.noMemory || code == CURLE_OUT_OF_MEMORY) {
        mishap.kind = Kind::TooLarge;
        // Shares its kind with the size bound; this flag tells the two apart when the texts are
        // chosen.
        mishap.noMemory = true;
    } else if (code == CURLE_ABORTED_BY_CALLBACK && m_cancel && m_cancel->load()) {
        // Needs the flag as well as the code, so that an abort is called a cancellation only while
        // the flag is raised.
        mishap.kind = Kind::Cancelled;
    } else if (request.overflowed || code == CURLE_FILESIZE_EXCEEDED) {
        // Reached in two ways: onBody counted past the bound, or libcurl saw a declared length
        // above it.
        mishap.kind = Kind::TooLarge;
        mishap.bound = m_limits.maxBytes;
    } else {
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            mishap.kind = Kind::Unreachable;
            break;
        case CURLE_OPERATION_TIMEDOUT: {
            // The peer's port is known once the TCP connection stands (the connect time may be
            // recorded only with the TLS handshake done).
            long peerPort = 0;
            curl_off_t elapsed = 0;
            curl_easy_getinfo(h, CURLINFO_PRIMARY_PORT, &peerPort);
            curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &elapsed);
            if (peerPort == 0) {
                // No TCP connection in time: nothing answered at that address.
                mishap.kind = Kind::Unreachable;
                mishap.limit = TransferMishap::Limit::Connect;
                mishap.limitSeconds = m_limits.connectSeconds;
            } else if (m_limits.totalSeconds > 0 && elapsed >= curl_off_t(m_limits.totalSeconds) * 1000000 - 500000) {
                // Half a second of tolerance, as the recorded time can fall just short of the
                // limit: with 90 seconds, anything from 89.5 counts as the total limit. The
                // product is computed in curl_off_t, where the microseconds fit.
                mishap.kind = Kind::NoReply;
                mishap.limit = TransferMishap::Limit::Total;
                mishap.limitSeconds = m_limits.totalSeconds;
            } else {
                // Connected, then silent: during the handshake (the connect limit) or later.
                mishap.kind = Kind::NoReply;
                mishap.limit = TransferMishap::Limit::Stall;
                // A look has no stall limit, so the connect limit is reported in its place.
                mishap.limitSeconds = m_limits.stallSeconds > 0 ? m_limits.stallSeconds : m_limits.connectSeconds;
            }
            break;
        }
        // Covers a refused certificate as well as a failed handshake; CURLE_SSL_CACERT_BADFILE is
        // also what CurlEasy's callback returns when it gets no trust store.
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_ENGINE_INITFAILED:
            mishap.kind = Kind::Tls;
            break;
        case CURLE_LOGIN_DENIED:
            mishap.kind = Kind::LoginRefused;
            break;
        case CURLE_REMOTE_FILE_NOT_FOUND:
            mishap.kind = Kind::NotFound;
            break;
        default:
            mishap.kind = Kind::Other;
            break;
        }
    }
    return described(mishap, request.address);
}

TransferResult Transfer::run(Request &request, const std::function<void(CURL *)> &options)
{
    // A refused request skips libcurl entirely but still reaches the cleanup of its header list
    // below.
    TransferResult result = refusedBeforeSending(request.address);
    if (!result.failure.failed()) {
        const QByteArray url = request.address.toUtf8();
        prepare(url);
        // Applied after prepare, so a request's own options have the last word over the common
        // ones.
        options(m_curl.handle());
        result = perform(request);
    }
    // libcurl does not copy the list. It may be freed only after the transfer, and the handle must
    // first let go of it or its next request would read freed memory.
    if (request.headers) {
        if (m_curl)
            curl_easy_setopt(m_curl.handle(), CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(request.headers);
    }
    return result;
}

void Transfer::logInAs(CURL *handle, const TransferLogin &login)
{
    // libcurl keeps copies of both.
    curl_easy_setopt(handle, CURLOPT_USERNAME, login.user.toUtf8().constData());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, login.password.toUtf8().constData());
}

TransferResult Transfer::post(const QString &address, const std::string &body, const QByteArrayList &headers,
                              const QByteArray &userAgent, const TransferSink &sink)
{
    Request request;
    request.address = address;
    // Pointing at the caller's sink is enough, because run returns only when the transfer is over.
    request.sink = &sink;
    for (const QByteArray &header : headers)
        request.headers = curl_slist_append(request.headers, header.constData());
    return run(request, [&](CURL *h) {
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, request.headers);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // libcurl keeps only this pointer; the body stays alive because the caller holds it until
        // post returns.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        // With an explicit size, a body holding a zero byte is sent whole instead of being
        // measured as a C string.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.constData());
        // gzip only: the bound applies to the decoded body, whatever the encoded size.
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
    });
}

TransferResult Transfer::head(const QString &address, std::vector<std::string> *headerLines, long onlyStatus)
{
    Request request;
    request.address = address;
    request.headerLines = headerLines;
    // A HEAD answer brings no body, so perform makes this comparison instead of onBody.
    request.onlyStatus = onlyStatus;
    return run(request, [this](CURL *h) {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        // libcurl gathers certificate details during the handshake, so they must be asked for
        // beforehand; certificateExpiry reads them afterwards.
        if (m_keepCertificate)
            curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
    });
}

TransferResult Transfer::get(const QString &address, const TransferSink &sink, long onlyStatus)
{
    Request request;
    request.address = address;
    request.sink = &sink;
    request.onlyStatus = onlyStatus;
    return run(request, [](CURL *h) {
        // Options stay on the handle between requests: this takes back the setting of an earlier
        // head.
        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    });
}

TransferResult Transfer::fetchFile(const QString &address, const TransferLogin &login, const TransferSink &sink)
{
    Request request;
    request.address = address;
    request.sink = &sink;
    return run(request, [&login](CURL *h) {
        logInAs(h, login);
        // Changes to the folder in one step instead of one per path segment: for "a/b/c.txt", one
        // CWD to "a/b", then the file.
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr); // passive
        curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L); // TYPE I
        curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, curl_off_t(0));
    });
}

TransferResult Transfer::logIn(const QString &address, const TransferLogin &login)
{
    Request request;
    request.address = address;
    return run(request, [&login](CURL *h) {
        logInAs(h, login);
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L); // log in, change to the folder, transfer nothing
    });
}

TransferResult Transfer::connect(const QString &address, const QDeadlineTimer &deadline)
{
    TransferResult refused = refusedBeforeSending(address);
    if (refused.failure.failed())
        return refused;
    CURL *h = m_curl.handle();
    const QByteArray url = address.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // Stops once the TCP connection and the TLS handshake are done; no HTTP request is sent.
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
    // At least 1 ms, because 0 would make libcurl fall back on its own, much longer default.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(std::max<qint64>(1, deadline.remainingTime())));

    Request attempt;
    attempt.address = address;
    TransferResult result;
    // The cause stays empty on purpose: that is how checkWebConnection's attempt recognises a wait
    // that simply ran out.
    result.failure.kind = Kind::NoReply; // until the connection stands
    // curl_easy_perform would block until libcurl finished; the multi handle gives control back
    // between steps, so the deadline is looked at each time.
    CURLM *multi = curl_multi_init();
    if (!multi) {
        TransferMishap mishap;
        mishap.noHandle = true;
        result.failure = described(mishap, address);
        return result;
    }
    curl_multi_add_handle(multi, h);
    int running = 1;
    while (running && !deadline.hasExpired()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        // Waits for network activity in short turns: 20 ms with 500 left, 7 ms with 7 left, and 1
        // ms when nothing is left, so the loop overruns the deadline only slightly.
        if (running)
            curl_multi_poll(multi, nullptr, 0, int(std::clamp<qint64>(deadline.remainingTime(), 1, 20)), nullptr);
    }
    int queued = 0;
    // Read before the handle is removed, because removal discards its messages. If the deadline
    // ended the loop first, there is no message and NoReply stands.
    while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        if (message->data.result == CURLE_OK)
            result.failure = {};
        else if (message->data.result != CURLE_OPERATION_TIMEDOUT) // the deadline itself
            result.failure = failureOf(message->data.result, attempt);
    }
    // The easy handle must leave the multi handle before that is destroyed. It still belongs to
    // m_curl, and an unfinished connection is dropped here.
    curl_multi_remove_handle(multi, h);
    curl_multi_cleanup(multi);
    // Without this reset, a later request on the same handle would stop after connecting.
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 0L);
    return result;
}

QDateTime Transfer::certificateExpiry() const
{
    curl_certinfo *info = nullptr;
    // The list belongs to libcurl and is not freed here. It is empty unless the certificate was
    // asked for before a head request, and the result is then an invalid date.
    if (curl_easy_getinfo(m_curl.handle(), CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1)
        return {};
    // Entry 0 is the peer's own certificate; the ones after it are its issuers.
    for (curl_slist *field = info->certinfo[0]; field; field = field->next) {
        const QByteArray entry(field->data);
        // Entries have the form "name:value", so cutting the name leaves the text that
        // certificateTime parses.
        if (entry.startsWith("Expire date:"))
            return certificateTime(entry.mid(int(qstrlen("Expire date:"))));
    }
    return {};
}
