#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>

// One bounded look at a peer of the station, for the station check: does its name resolve,
// does it answer its protocol (an HTTPS HEAD request, an FTP login), how long it took, and
// for HTTPS the certificate's validity and the peer's clock (its Date header). Nothing is
// downloaded; the password of an FTP login is handed to libcurl only.
struct PeerProbe
{
    bool nameResolved = false;
    QString resolvedAddress;     // the IP address the name resolved to
    bool answered = false;       // the peer answered its protocol (any HTTP status, an FTP login)
    QString failure;             // why it did not, in the station's language; empty when it did
    QString transportDetail;     // libcurl's own text of the failure (English), for the log
    long status = 0;             // the HTTP status or the FTP reply code
    double seconds = 0;          // the whole look, connection included
    QDateTime certificateExpiry; // the certificate's end of validity (UTC) once it verified
    QDateTime peerDate;          // the HTTP Date header (UTC), invalid without one

    // Looks at an "https://" address with HEAD, certificates verified as every transfer
    // does (the system's store plus the optional CA file). Ends within `boundSeconds`, or
    // sooner when `cancel` is raised.
    static PeerProbe https(const QString &address, const QString &caFile, int boundSeconds,
                           const std::atomic<bool> *cancel = nullptr);
    // Logs in to the file server `host` ("host" or "host:port") and lists nothing.
    static PeerProbe fileServer(const QString &host, const QString &user, const QString &password, int boundSeconds,
                                const std::atomic<bool> *cancel = nullptr);
};
