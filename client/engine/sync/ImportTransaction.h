#pragma once

#include "failure/Result.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>

// Groups the import's statements into transactions, because a commit costs a few
// synchronous page writes and every statement must be prepared again after it. The first
// group is a few hundred rows' statements; each group after a commit may be twice as large,
// up to some tens of thousands, so that a small day commits as it goes and a large one
// commits a few dozen times. Qt's Firebird driver binds a prepared
// statement to the transaction it was prepared in, so statements are prepared inside the
// open transaction, kept for reuse while it lasts and prepared again after each commit.
// A statement that fails is undone by the database alone; the transaction stays usable,
// and commit() keeps every statement that ran before it.
class ImportTransaction
{
public:
    // `lockTimeoutSeconds`: how long a statement may wait for a row another connection holds.
    // `statementsPerCommit`: the first group's size, counted in rows' statements.
    explicit ImportTransaction(QSqlDatabase db, int lockTimeoutSeconds, int statementsPerCommit = 400);
    ~ImportTransaction();
    ImportTransaction(const ImportTransaction &) = delete;
    ImportTransaction &operator=(const ImportTransaction &) = delete;

    // A statement of fixed text, prepared once per transaction (keyed by the text's address).
    // A statement the database refuses to prepare is a failure of kind Database.
    Result<QSqlQuery *> prepared(const char *sql);
    // A statement whose text is built from parts, prepared once per transaction per text.
    Result<QSqlQuery *> prepared(const QString &sql);
    // The same, or nullptr when the database refuses to prepare it (a statement too large).
    QSqlQuery *preparedIfAccepted(const QString &sql);
    // Runs a prepared statement; a failure carries the database's message (of kind RowInUse,
    // "registro em uso", when a row held elsewhere kept it waiting past the limit).
    // `rows`: how many rows' statements it stands for (a batch of rows counts each row,
    // a savepoint none), for the size of the group.
    Result<void> exec(QSqlQuery &query, int rows = 1);
    // prepared, then exec: a statement of fixed text that stands for no row (a savepoint).
    Result<void> run(const char *sql);

    // Called after every commit that succeeded (not after a failed one).
    void setOnCommit(std::function<void()> onCommit) { m_onCommit = std::move(onCommit); }
    // Runs inside the transaction before every commit; a failure of it stops the commit (the
    // transaction stays open) and is the commit's failure.
    void setBeforeCommit(std::function<Result<void>()> beforeCommit) { m_beforeCommit = std::move(beforeCommit); }

    // Commits when enough statements have run since the last commit.
    Result<void> commitIfDue();
    // Commits now (when anything ran) and opens the next transaction. A commit the database
    // refuses is rolled back first, so no row stays held, and no next one is opened.
    Result<void> commit();
    // Commits what ran and ends; no further statement may run.
    Result<void> finish();
    // Undoes everything since the last commit and ends: for a failure that could not be
    // undone alone (a savepoint the database could not roll back to), so that nothing half
    // written is committed. finish() after it keeps nothing.
    void rollBack();

private:
    Result<void> begin();
    void dropStatements();
    Result<void> commitOrRollBack();

    QSqlDatabase m_db;
    int m_lockTimeoutSeconds;
    int m_statementsPerCommit;
    static constexpr int MostStatementsPerCommit = 25600;
    int m_pending = 0;
    std::function<void()> m_onCommit;
    std::function<Result<void>()> m_beforeCommit;
    bool m_open = false;
    Failure m_beginFailure; // why the last transaction could not begin
    std::unordered_map<const char *, std::unique_ptr<QSqlQuery>> m_statements;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_built;
};
