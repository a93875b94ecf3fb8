#pragma once

#include "config/InstallSettings.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

using ordered_json = nlohmann::ordered_json;

// Where the web service is: read from the installation settings, nothing built in.
struct WebAddresses
{
    QString baseAddress;  // "https://host/ws/": the synchronisation and parameter endpoints
    QString hostRoot;     // "https://host/": login, password recovery, version
    QString probeAddress; // the connectivity check's target
    QString caFile;       // optional private certificate authority

    static WebAddresses fromSettings(const InstallSettings &settings);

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
// the exchange did not complete (no route, refused, certificate not trusted, time-out).
// Blocks the calling thread for up to 90 seconds; never retries.
std::string posta_api(const QString &address, const ordered_json &request, const QString &caFile = {},
                      JsonLayout layout = JsonLayout::Compact);

// The body text posta_api sends for a request.
std::string requestBody(const ordered_json &request, JsonLayout layout);
