#pragma once

#include "db/DatabaseLocation.h"
#include "failure/Result.h"

#include <QString>
#include <QStringList>

// Creates a station database and its tables from the schema script.
namespace DatabaseCreator {

// The schema script shipped with the programs.
QString schemaScript();
// Splits a script into statements: "--" comments dropped, ";" at a line's end closes one.
QStringList splitStatements(const QString &script);

// Creates an empty UTF8 database at the location. Fails when it exists already.
Result<void> createEmpty(const DatabaseLocation &location);
// Drops an existing database through the engine (which refuses while other connections
// are attached). A local file the engine cannot open is left alone and reported.
// Succeeds when nothing is left at the location.
Result<void> drop(const DatabaseLocation &location);

// Where a local database is built before it replaces `path`: a new name beside it, so
// that the rename over the old file is a single step on the same file system.
QString stagingPathFor(const QString &path);
// Shuts the database down for every connection, refusing (and changing nothing) while
// any connection is attached or when the engine cannot open it. Until it is replaced or
// brought back with reopen, nobody can attach.
Result<void> closeToOthers(const DatabaseLocation &location);
// Brings a database shut by closeToOthers back online.
Result<void> reopen(const DatabaseLocation &location);
// Runs statements on the location, each committed at once.
Result<void> runStatements(const DatabaseLocation &location, const QStringList &statements);
// createEmpty + the schema script.
Result<void> createWithSchema(const DatabaseLocation &location);

} // namespace DatabaseCreator
