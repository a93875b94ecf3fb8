#pragma once

#include "failure/Result.h"

#include <QString>

// The signed release statement of one version code, fetched from the station's update
// host before anything of that version is trusted: by the updater before it downloads
// the package, and by the client before it hands over to the updater.
namespace ReleaseStatement {

// The package's address: UpdateAddress + "/download/korvcon/KORVCON_<code>.zip".
QString packageAddress(const QString &iniPath, const QString &code);

// The station's public key (Installation/UpdatePublicKey); empty: packages are not signed.
QString publicKey(const QString &iniPath);

// Downloads the statement of `code` into `target` and checks its signature and that it
// names `code`. A failure has a Portuguese reason (a statement that cannot be downloaded
// keeps the download's kind); `target` is then removed. Requires a public key.
Result<void> fetchVerified(const QString &iniPath, const QString &code, const QString &target);

} // namespace ReleaseStatement
