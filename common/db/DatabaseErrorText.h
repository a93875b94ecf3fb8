#pragma once

#include <QSqlError>
#include <QString>

// A statement's failure as the station's user reads it: what the engine refused, in
// Portuguese, from the error's SQL code, then the names the engine's (English) message
// quotes — constraint, table, column — in parentheses:
// "valor repetido em chave primária ou única (PK_CLIFOR, CLIFOR)".
QString textoDoErroDoBanco(const QSqlError &error);

// When the engine's message says a write found no space left: "espaço insuficiente em disco
// em PASTA", PASTA being the folder of the file the engine was writing (the database, or a
// temporary file of its own). Empty for any other message.
QString textoDeDiscoCheio(const QString &engineMessage);

// A message alone (a connection's or a tool's): the full disk said as such, any other
// message as it is.
QString textoDaFalhaDoBanco(const QString &engineMessage);

