#pragma once

#include <QSqlError>
#include <QString>

// A statement's failure as the station's user reads it: what the engine refused, in
// Portuguese, from the error's SQL code, then the names the engine's (English) message
// quotes — constraint, table, column — in parentheses:
// "valor repetido em chave primária ou única (PK_CLIFOR, CLIFOR)".
QString textoDoErroDoBanco(const QSqlError &error);
