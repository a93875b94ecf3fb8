#pragma once

#include "db/DatabaseErrorText.h"

#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <stdexcept>

// A database failure raised by the database module's queries.
class DbError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    static DbError fromText(const QString &text) { return DbError(text.toStdString()); }
    // A statement's failure, in the station's language (see textoDoErroDoBanco).
    static DbError from(const QSqlError &error) { return fromText(textoDoErroDoBanco(error)); }
    // The same, once written to the program log with what the statement was for.
    static DbError logged(const QString &purpose, const QString &text);
};

class Tdm;

// Values for a statement's named parameters, each name without its colon.
using SqlParameters = QList<std::pair<QString, QVariant>>;

// A statement of one piece of database work on the database module's connection, with the
// transaction it runs in. Each piece of work takes its own from the module for the block it
// runs (`SqlPair query(dm);`, one for each statement open at the same time); the module
// closes every pair still open before it closes the connection, so no statement outlives
// the attachment and no read transaction is left behind. Every use closes the previous
// statement and replaces its SQL; writes are committed at once. Failures raise DbError; a
// row held by another connection past the lock timeout raises DbError with the text
// "registro em uso" and the driver's detail.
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
    void setSQL(const QString &sql);
    // Text values are bound fitted to WIN1252 (characters it lacks become "?").
    void setParam(const QString &name, const QVariant &value);
    // Runs a SELECT and positions on its first row (if any).
    void open();
    // setSQL, every parameter bound, then open: a read in one call.
    void open(const QString &sql, const SqlParameters &parameters = {});
    // Runs a statement that returns no rows (or one row through RETURNING).
    void execSQL();
    // Commits the connection's explicit transaction. Statements run outside one are already
    // committed by the driver; this is where an explicit one would end.
    void commit();

    bool isEmpty() const { return !m_onRow; }
    bool next();
    QVariant field(const QString &name) const;
    QSqlQuery &query() { return *m_query; }

    // The form in which the client binds every value: texts fitted to WIN1252, so that
    // every program of the database can read them back.
    static QVariant bindable(const QVariant &value);

private:
    friend class Tdm;
    void run();

    Tdm *m_dm;         // null once the module is gone
    QString m_purpose; // of the statement last prepared, for the program log
    std::optional<QSqlQuery> m_query;
    QSqlRecord m_record; // the columns of the statement last run
    bool m_onRow = false;
};
