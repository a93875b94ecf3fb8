#pragma once

#include "config/InstallSettings.h"
#include "failure/Result.h"

#include <QString>

// Where the unit-parameter files are: the installation's file server settings and its
// secret password (never logged, never part of an address or a message).
struct FileServer
{
    QString host; // "name" or "name:port"
    QString user;
    QString password;
    // Bounds of one transfer: the longest connection and stretch with less than a byte a
    // second, the longest transfer in all, the largest file.
    int stallSeconds = InstallSettings::DefaultWebStallSeconds;
    int transferSeconds = 300;
    qint64 maxBytes = 64LL * 1024 * 1024;

    static FileServer fromInstallation(const QString &iniPath);
};

namespace UnitParameterFiles {

inline const char *const LoginRefused = "Dados de login inválidos. Contate o administrador do sistema";

// A file name from the web is used only when it names a plain file: no path separator,
// no "." or "..", no drive ("C:"), no control character, not empty.
bool isPlainFileName(const QString &name);

// The folder of the unit's files on the server: "/" and the unit id on at least five
// digits ("/00042").
QString unitFolder(int unitId);

// The local folder of downloaded files: "TMP" beside the executable, created on demand.
QString downloadFolder();

// Fetches `fileName` from the unit's folder over plain FTP (passive, binary) into
// `localPath`, replacing any older copy. The file goes to disk as it arrives, into a
// temporary file beside `localPath` renamed over it once whole. The server's bounds hold:
// a silent or trickling server, a transfer too long, a file larger than the bound end it.
// A failed transfer leaves no local copy and gives the transfer's failure, its reason naming
// the server (the login refusal with LoginRefused).
Result<void> download(const FileServer &server, int unitId, const QString &fileName, const QString &localPath);

} // namespace UnitParameterFiles
