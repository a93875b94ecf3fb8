#pragma once

#include <QSqlDatabase>

#include <functional>

struct DatabaseLocation;

// Runs `work` on a connection of its own to the station's database, in one read-only
// transaction, and closes it. Whatever leaves `work` (a database error, any other
// exception), the transaction is rolled back and the connection closed and removed before
// it goes on to the caller; a database error, or one of opening, is raised as DbError.
void withOwnConnection(const DatabaseLocation &location, const std::function<void(QSqlDatabase &db)> &work);
