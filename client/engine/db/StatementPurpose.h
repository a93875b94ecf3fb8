#pragma once

#include <QString>

// What a statement is for, as the program log names it: its verb and the table it works on
// ("UPDATE SYNC_PATH", "INSERT INTO LOGPROC", "SELECT FROM PARAMETRO", "EXECUTE BLOCK").
// Built from the statement's text alone, never from the values bound to it.
QString statementPurpose(const QString &sql);
