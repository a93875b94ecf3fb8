#pragma once

#include "failure/Result.h"

#include <QSqlDatabase>

#include <functional>

struct DatabaseLocation;

// Runs `work` on a connection of its own to the station's database, in one read-only
// transaction, and closes it. However `work` ends (a failure it returns, or an exception a
// library raised in it), the transaction is rolled back and the connection closed and
// removed before it goes on to the caller. A failure of `work`, or of opening, is written to
// the program log and returned.
Result<void> withOwnConnection(const DatabaseLocation &location,
                               const std::function<Result<void>(QSqlDatabase &db)> &work);
