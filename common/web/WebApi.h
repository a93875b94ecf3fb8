#pragma once

#include "config/InstallSettings.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

using ordered_json = nlohmann::ordered_json;

// How a request reaches the web service: the optional private certificate authority and
// the bound on the decoded reply body. Made from a CA file alone, the bound is the default.
struct WebTransport
{
    WebTransport(const QString &caFile = {}, qint64 maxReplyBytes = InstallSettings::DefaultMaxReplyBytes)
        : caFile(caFile)
        , maxReplyBytes(maxReplyBytes)
    {
    }
    QString caFile;
    qint64 maxReplyBytes;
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
    // For the user: which setting holds an address that is not "https://", empty when none.
    QString refused;

    static WebAddresses fromSettings(const InstallSettings &settings);

    WebTransport transport() const { return {caFile, maxReplyBytes}; }

    // base + name ("lstDiasRefreshar2.php") and root + path ("ws/getPassUsr.php").
    QString underBase(const QString &endpoint) const;
    QString underRoot(const QString &path) const;
};

// The endpoints, as their paths stand under the base address or the host root.
namespace Endpoint {
inline const char *const DayList = "lstDiasRefreshar2.php";       // under the base
inline const char *const WebToLocal = "refreshaDia_W2L.php";      // under the base
inline const char *const LocalToWeb = "refreshaDia_L2W.php";      // under the base
inline const char *const Parameters = "cadParam.php";             // under the base
inline const char *const Password = "ws/getPassUsr.php";          // under the root
inline const char *const PasswordMail = "sendMailRedPassFromDesk.php"; // under the root
inline const char *const Version = "ws/infoVersion.php";          // under the root
} // namespace Endpoint

enum class JsonLayout { Compact, Indented };

// Posts one request: the request object as JSON text (UTF-8) in the body, with the
// content type "application/x-www-form-urlencoded". Returns the whole reply body whatever
// the HTTP status, trimmed of white space and control characters at both ends; empty when
// the exchange did not complete (an address that is not "https://", no route, refused,
// certificate not trusted, time-out, a decoded body past the transport's bound).
// Blocks the calling thread for up to 90 seconds; never retries.
std::string posta_api(const QString &address, const ordered_json &request, const WebTransport &transport = {},
                      JsonLayout layout = JsonLayout::Compact);

// "KORVCon/1.2.3": the program and its own version.
QByteArray userAgent();

// The body text posta_api sends for a request.
std::string requestBody(const ordered_json &request, JsonLayout layout);
