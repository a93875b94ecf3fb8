#pragma once

#include "failure/Result.h"

#include <QByteArray>
#include <QString>

// The first installation of a station from the same signed package it later updates
// from: the programs, the help pages and a desktop entry through which the station's
// menu finds the client.
namespace FirstInstall {

// Installs `package` (KORVCON_<code>.zip) into `folder`. With a public key the release
// statement beside the package (.zip.release) must verify and name the package's code and
// bytes. The installed client must be of that code. The desktop entry is written into
// `folder` and, unless `menuFolder` is empty, into `menuFolder` too. A failure's reason
// (Portuguese) says why nothing was installed, or that the desktop entry was not written.
Result<void> install(const QString &package, const QString &folder, const QString &publicKey,
                     const QString &menuFolder);

// The freedesktop entry of the client installed in `folder`.
QByteArray desktopEntry(const QString &folder);

// "korvcon.desktop".
QString desktopFileName();

} // namespace FirstInstall
