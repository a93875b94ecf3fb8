#pragma once

#include "db/DatabaseLocation.h"

#include <QString>
#include <QStringList>

// Creates a station database and its tables from the schema script.
namespace DatabaseCreator {

// The schema script shipped with the programs.
QString schemaScript();
// Splits a script into statements: "--" comments dropped, ";" at a line's end closes one.
QStringList splitStatements(const QString &script);

// Creates an empty UTF8 database at the location. Fails when it exists already.
bool createEmpty(const DatabaseLocation &location, QString *error);
// Drops an existing database through the engine (which refuses while other connections
// are attached). A local file the engine cannot open is left alone and reported.
// Returns true when nothing is left at the location.
bool drop(const DatabaseLocation &location, QString *error);

// Where a local database is built before it replaces `path`: a new name beside it, so
// that the rename over the old file is a single step on the same file system.
QString stagingPathFor(const QString &path);
// Shuts the database down for every connection, refusing (and changing nothing) while
// any connection is attached or when the engine cannot open it. Until it is replaced or
// brought back with reopen, nobody can attach.
bool closeToOthers(const DatabaseLocation &location, QString *error);
// Brings a database shut by closeToOthers back online.
bool reopen(const DatabaseLocation &location, QString *error);
// Runs statements on the location, each committed at once.
bool runStatements(const DatabaseLocation &location, const QStringList &statements, QString *error);
// createEmpty + the schema script.
bool createWithSchema(const DatabaseLocation &location, QString *error);

} // namespace DatabaseCreator
