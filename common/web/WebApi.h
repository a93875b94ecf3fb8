#pragma once

#include "config/InstallSettings.h"
#include "failure/Failure.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>

using ordered_json = nlohmann::ordered_json;

// How a request reaches the web service: the optional private certificate authority, the
// bound on the decoded reply body and the longest time without a byte from the service.
// Made from a CA file alone, the bound and the stall limit are the defaults.
struct WebTransport
{
    WebTransport(const QString &caFile = {}, qint64 maxReplyBytes = InstallSettings::DefaultMaxReplyBytes,
                 int stallSeconds = InstallSettings::DefaultWebStallSeconds)
        : caFile(caFile)
        , maxReplyBytes(maxReplyBytes)
        , stallSeconds(stallSeconds)
    {
    }
    QString caFile;
    qint64 maxReplyBytes;
    int stallSeconds;
    // Set from any thread, ends the exchange at libcurl's next progress call (a few times a
    // second at least): it fails as Cancelled. Empty: nothing outside cancels it.
    const std::atomic<bool> *cancel = nullptr;
};

// Where the web service is: read from the installation settings, nothing built in. Only
// "https://" addresses are taken; any other is left empty and named in `refused`.
struct WebAddresses
{
    QString baseAddress;  // "https://host/ws/": the synchronisation and parameter endpoints
    QString hostRoot;     // "https://host/": login, password recovery, version
    QString probeAddress; // the connectivity check's target
    QString caFile;       // optional private certificate authority
    qint64 maxReplyBytes = InstallSettings::DefaultMaxReplyBytes;
    int webStallSeconds = InstallSettings::DefaultWebStallSeconds;
    // For the user: which setting holds an address that is not "https://", empty when none.
    QString refused;

    static WebAddresses fromSettings(const InstallSettings &settings);

    WebTransport transport() const { return {caFile, maxReplyBytes, webStallSeconds}; }

    // base + name ("lstDiasRefreshar2.php") and root + path ("ws/getPassUsr.php").
    QString underBase(const QString &endpoint) const;
    QString underRoot(const QString &path) const;
};

// The endpoints, as their paths stand under the base address or the host root.
namespace Endpoint {
inline const char *const DayList = "lstDiasRefreshar2.php";            // under the base
inline const char *const WebToLocal = "refreshaDia_W2L.php";           // under the base
inline const char *const LocalToWeb = "refreshaDia_L2W.php";           // under the base
inline const char *const Parameters = "cadParam.php";                  // under the base
inline const char *const Password = "ws/getPassUsr.php";               // under the root
inline const char *const PasswordMail = "sendMailRedPassFromDesk.php"; // under the root
inline const char *const Version = "ws/infoVersion.php";               // under the root
} // namespace Endpoint

enum class JsonLayout {
    Compact,
    Indented
};

// One exchange: the reply body, trimmed, and, when it did not complete, why (worded for the
// web service). `httpStatus` is the status of a completed exchange, 0 otherwise.
struct WebExchange
{
    std::string reply;
    Failure failure;
    long httpStatus = 0;

    // `line` as the program has always said it, then why no reply came, when that is known
    // ("ERRO API WEB - sem resposta do serviço web em 60 s"; a completed exchange with an
    // empty body and another status than 200: "... - resposta vazia (HTTP 500)").
    QString lineWithReason(const QString &line) const;
};

// Posts one request through the transfer layer: the request object as JSON text (UTF-8) in
// the body, with the content type "application/x-www-form-urlencoded". The reply is the
// whole body whatever the HTTP status, trimmed of white space and control characters at both
// ends; it is empty, and `failure` says why, when the exchange did not complete. Waits are
// bounded: the connection and the TLS handshake by the transport's stall limit, every later
// stretch without a byte from the service by the same limit, the whole exchange by 90
// seconds. Never retries. The exchange runs on the calling thread; the transport's cancel
// flag ends it early from any other. Nothing the exchange meets (a reply too large for the
// memory left included) ends the process: it is a failure like the others, and leaves its
// line in the program log.
WebExchange postRequest(const QString &address, const ordered_json &request, const WebTransport &transport = {},
                        JsonLayout layout = JsonLayout::Compact);

// "KORVCon/1.2.3": the program and its own version.
QByteArray userAgent();

// The body text postRequest sends for a request.
std::string requestBody(const ordered_json &request, JsonLayout layout);
