#pragma once

#include "failure/Result.h"

#include <QString>
#include <QStringList>

// Builds an update package: a zip file whose entries are paths relative to the
// installation folder ("KORVCon", "help/apres.html"), files only, no links.
namespace PackageMaker {

// The files of a release found in `binFolder`: the two programs, the icon of the desktop
// entry and the help pages.
QStringList releaseFiles(const QString &binFolder);

// Writes `zipPath` with `files` (relative to `folder`); a failure when it cannot.
Result<void> make(const QString &zipPath, const QString &folder, const QStringList &files);

} // namespace PackageMaker
