#include "web/ConnectivityCheck.h"

#include "web/CurlEasy.h"
#include "web/WebApi.h"

#include "log/ProgramLog.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kAttempts = 2;

// One connection attempt, given up when the deadline passes; `cause` gets why one that
// ended early failed.
bool attempt(const QByteArray &url, const QString &caFile, const QDeadlineTimer &deadline, QString &cause)
{
    CurlEasy curl(caFile, CurlEasy::Use::Web);
    if (!curl)
        return false;
    char curlText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.handle(), CURLOPT_ERRORBUFFER, curlText);
    curl_easy_setopt(curl.handle(), CURLOPT_URL, url.constData());
    curl_easy_setopt(curl.handle(), CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl.handle(), CURLOPT_CONNECTTIMEOUT_MS, long(std::max<qint64>(1, deadline.remainingTime())));

    CURLM *multi = curl_multi_init();
    if (!multi)
        return false;
    curl_multi_add_handle(multi, curl.handle());
    int running = 1;
    while (running && !deadline.hasExpired()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (running)
            curl_multi_poll(multi, nullptr, 0, int(std::clamp<qint64>(deadline.remainingTime(), 1, 20)), nullptr);
    }
    bool connected = false;
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        connected = message->data.result == CURLE_OK;
        long verifyResult = 0;
        curl_easy_getinfo(curl.handle(), CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        if (!connected)
            cause = transferCauseOf(message->data.result, verifyResult, curlText);
    }
    curl_multi_remove_handle(multi, curl.handle());
    curl_multi_cleanup(multi);
    return connected;
}

} // namespace

bool checkWebConnection(std::chrono::milliseconds wait, const QString &probeAddress, const QString &caFile,
                        QString *why)
{
    // Only an https:// probe is made; any other address never counts as reachable.
    if (!CurlEasy::allows(CurlEasy::Use::Web, probeAddress)) {
        if (why)
            *why = QStringLiteral("%1: o endereço de verificação não é https://").arg(probeAddress);
        return false;
    }
    const QByteArray url = probeAddress.toUtf8();
    const QDeadlineTimer deadline(wait);
    QString cause = QStringLiteral("sem resposta em %1 ms").arg(wait.count());
    for (int made = 0; made < kAttempts && !deadline.hasExpired(); ++made)
        if (attempt(url, caFile, deadline, cause))
            return true;
    ProgramLog::write("web", QStringLiteral("connectivity probe to %1 failed within %2 ms [%3]")
                                 .arg(QUrl(probeAddress).host())
                                 .arg(qint64(wait.count()))
                                 .arg(cause));
    if (why)
        *why = QStringLiteral("%1: %2").arg(probeAddress, cause);
    return false;
}
