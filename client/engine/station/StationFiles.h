#pragma once

#include "failure/Result.h"

#include <QString>

// Whether the station's INI file and its secrets file can be used before anything runs on
// them. A file that cannot be read whole would be written back shortened by the first write
// (FirstAccess, at once), and the station's setup would be lost. A secrets file that other
// users may read or change is not used, and the start says why instead of failing later for
// a reason that hides it.
namespace StationFiles {

// The user's text for a file that cannot be read whole.
QString damagedFileMessage(const QString &path, const QString &damage);

// A failure of kind ReadFailed whose reason is what the user reads.
Result<void> check(const QString &iniPath);

} // namespace StationFiles
