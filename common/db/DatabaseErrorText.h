#pragma once

#include "failure/Failure.h"

#include <QSqlError>
#include <QString>

struct DatabaseLocation;

// A statement's failure as the station's user reads it: what the engine refused, in
// Portuguese, from the error's SQL code, then the names the engine's (English) message
// quotes — constraint, table, column — in parentheses:
// "valor repetido em chave primária ou única (PK_CLIFOR, CLIFOR)".
QString databaseErrorText(const QSqlError &error);

// When the engine's message says a write found no space left: "espaço insuficiente em disco
// em PASTA", PASTA being the folder of the file the engine was writing (the database, or a
// temporary file of its own). Empty for any other message.
QString diskFullText(const QString &engineMessage);

// A message alone (a connection's or a tool's): the full disk said as such, any other
// message as it is.
QString databaseMessageText(const QString &engineMessage);

// The same as a Failure: of kind NoReply for a server that went silent, NoSpace for a full
// disk, Database for anything else; the driver's own text in its detail.
Failure databaseFailure(const QSqlError &error);
Failure databaseFailure(const QString &engineMessage);

// A database failure said in the program log with what the work was for ("PURPOSE failed:
// REASON"), then returned as it is.
Failure loggedDatabaseFailure(const QString &purpose, const Failure &failure);

// The start's message when the station's database does not open. A database on a server:
// the fixed text that points at the local network, the reason on a last line of its own. A
// file of this computer: no network in it; its first line, then the reason as a sentence,
// then whom to ask.
namespace DatabaseNotFound {
extern const QString OnServer;
extern const QString Local;
QString text(const DatabaseLocation &location, const QString &reason);
// Why a local database file cannot be opened before the engine tries ("o arquivo PASTA não
// existe"), empty when it is there or on a server.
QString missingFile(const DatabaseLocation &location);
} // namespace DatabaseNotFound
