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
// Removes an existing database (drops it through the engine, or deletes a local file
// that the engine cannot open). Returns true when nothing is left at the location.
bool drop(const DatabaseLocation &location, QString *error);
// Runs statements on the location, each committed at once.
bool runStatements(const DatabaseLocation &location, const QStringList &statements, QString *error);
// createEmpty + the schema script.
bool createWithSchema(const DatabaseLocation &location, QString *error);

} // namespace DatabaseCreator
