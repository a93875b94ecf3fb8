#pragma once

#include "db/DatabaseLocation.h"
#include "failure/Result.h"

#include <QString>

// Finding a station's database from its INI file, and saying in Portuguese why it cannot
// be opened: the messages name the file or the database the administrator has to look at.
namespace StationDatabase {

// The database named by the INI file. A failure when no file is named, the file does not
// exist or names no database.
Result<DatabaseLocation> locate(const QString &iniPath);

// The reason a connection to `location` failed, from the engine's text: a database file
// that cannot be opened is named as not found; anything else is the engine's own text.
QString openFailure(const DatabaseLocation &location, const QString &engineText);

} // namespace StationDatabase
