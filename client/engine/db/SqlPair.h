#pragma once

#include "db/DatabaseErrorText.h"
#include "failure/Result.h"

#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

class Tdm;

// Values for a statement's named parameters, each name without its colon.
using SqlParameters = QList<std::pair<QString, QVariant>>;

// A statement of one piece of database work on the database module's connection, with the
// transaction it runs in. Each piece of work takes its own from the module for the block it
// runs (`SqlPair query(dm);`, one for each statement open at the same time); the module
// closes every pair still open before it closes the connection, so no statement outlives
// the attachment and no read transaction is left behind. Every use closes the previous
// statement and replaces its SQL; writes are committed at once. A failure is a Failure of
// kind Database in the station's language; a row held by another connection past the lock
// timeout is one of kind RowInUse, "registro em uso" and the driver's detail; a full disk
// one of kind NoSpace.
class SqlPair
{
public:
    explicit SqlPair(Tdm &dm);
    // Closes the statement.
    ~SqlPair();
    SqlPair(const SqlPair &) = delete;
    SqlPair &operator=(const SqlPair &) = delete;

    // Finishes the current statement (ends its read transaction).
    void close();
    // close, then prepares the new statement on the connection.
    Result<void> prepare(const QString &sql);
    // Text values are bound fitted to WIN1252 (characters it lacks become "?"). Binding
    // without a prepared statement is a fault of the code and ends the program.
    void bind(const QString &name, const QVariant &value);
    // Runs the prepared SELECT and positions on its first row (if any).
    Result<void> read();
    // prepare, every parameter bound, then read: a read in one call.
    Result<void> read(const QString &sql, const SqlParameters &parameters = {});
    // Runs the prepared statement that returns no rows (or one row through RETURNING).
    Result<void> exec();
    // Commits the connection's explicit transaction. Statements run outside one are already
    // committed by the driver; this is where an explicit one would end.
    void commit();

    bool isEmpty() const { return !m_onRow; }
    bool next();
    // The current row's value of a column the statement selects. Asking with no current row
    // (test isEmpty first), or for a column the statement does not select, is a fault of the
    // code and ends the program.
    QVariant value(const QString &column) const;
    QSqlQuery &query() { return *m_query; }

    // The form in which the client binds every value: texts fitted to WIN1252, so that
    // every program of the database can read them back.
    static QVariant bindable(const QVariant &value);

private:
    friend class Tdm;
    Result<void> run();
    // The statement's failure written to the program log with what it was for.
    Failure logged(const Failure &failure) const;

    Tdm *m_dm;         // null once the module is gone
    QString m_purpose; // of the statement last prepared, for the program log
    std::optional<QSqlQuery> m_query;
    QSqlRecord m_record; // the columns of the statement last run
    bool m_onRow = false;
};
