#include "engine/sync/ImportTransaction.h"

#include "db/DatabaseErrorText.h"
#include "db/DatabaseWait.h"
#include "db/LockWaitLimit.h"

#include <QSqlError>

ImportTransaction::ImportTransaction(QSqlDatabase db, int lockTimeoutSeconds, int statementsPerCommit)
    : m_db(std::move(db))
    , m_lockTimeoutSeconds(lockTimeoutSeconds)
    , m_statementsPerCommit(statementsPerCommit)
{
    // A transaction that could not begin is not open: its first statement, or its finish,
    // fails with the database's reason.
    (void)begin();
}

ImportTransaction::~ImportTransaction()
{
    const DatabaseWait serverWait;
    dropStatements();
    if (m_open)
        m_db.rollback(); // only reached when finish() was not: nothing is kept by accident
}

Result<void> ImportTransaction::begin()
{
    const DatabaseWait serverWait;
    if (!m_db.transaction()) {
        m_beginFailure = databaseFailure(m_db.lastError());
        return m_beginFailure;
    }
    m_open = true;
    return {};
}

void ImportTransaction::dropStatements()
{
    m_statements.clear();
    m_built.clear();
}

namespace {

// The statement prepared, or why the database refused it.
Result<void> prepare(QSqlQuery &query, const QString &sql)
{
    const DatabaseWait serverWait;
    if (!query.prepare(sql))
        return databaseFailure(query.lastError());
    return {};
}

} // namespace

Result<QSqlQuery *> ImportTransaction::prepared(const char *sql)
{
    if (!m_open && m_beginFailure.failed())
        return m_beginFailure;
    auto &slot = m_statements[sql];
    if (!slot) {
        auto query = std::make_unique<QSqlQuery>(m_db);
        if (Result<void> done = prepare(*query, QString::fromUtf8(sql)); !done) {
            m_statements.erase(sql);
            return done.failure();
        }
        slot = std::move(query);
    }
    return slot.get();
}

QSqlQuery *ImportTransaction::preparedIfAccepted(const QString &sql)
{
    auto &slot = m_built[sql];
    if (!slot) {
        auto query = std::make_shared<QSqlQuery>(m_db);
        const DatabaseWait serverWait;
        if (!query->prepare(sql)) {
            m_built.remove(sql);
            return nullptr;
        }
        slot = std::move(query);
    }
    return slot.get();
}

Result<QSqlQuery *> ImportTransaction::prepared(const QString &sql)
{
    if (!m_open && m_beginFailure.failed())
        return m_beginFailure;
    auto &slot = m_built[sql];
    if (!slot) {
        auto query = std::make_shared<QSqlQuery>(m_db);
        if (Result<void> done = prepare(*query, sql); !done) {
            m_built.remove(sql);
            return done.failure();
        }
        slot = std::move(query);
    }
    return slot.get();
}

Result<void> ImportTransaction::exec(QSqlQuery &query, int rows)
{
    const LockWaitLimit::Outcome outcome = LockWaitLimit::exec(query, m_lockTimeoutSeconds);
    if (outcome.rowInUse)
        return Failure::of(Failure::Kind::RowInUse, outcome.inUseMessage, query.lastError().text());
    if (!outcome.ok)
        return databaseFailure(query.lastError());
    m_pending += rows;
    return {};
}

Result<void> ImportTransaction::run(const char *sql)
{
    const Result<QSqlQuery *> statement = prepared(sql);
    if (!statement)
        return statement.failure();
    return exec(**statement, 0);
}

Result<void> ImportTransaction::commitIfDue()
{
    if (m_pending >= m_statementsPerCommit)
        return commit();
    return {};
}

Result<void> ImportTransaction::commitOrRollBack()
{
    dropStatements();
    // Committed through a statement: when the database refuses the commit (a commit trigger,
    // a full disk) the transaction stays open and the driver still holds it, so it is rolled
    // back here instead of living as long as the connection with the rows it holds. (The
    // driver's own commit forgets the transaction whether or not the database took it.)
    const DatabaseWait serverWait;
    QSqlQuery statement(m_db);
    const bool committed = statement.exec(QStringLiteral("COMMIT"));
    const QSqlError refused = statement.lastError();
    statement.finish();
    m_open = false;
    if (committed) {
        m_db.commit(); // the driver lets go of the transaction the statement ended
        return {};
    }
    m_db.rollback();
    return databaseFailure(refused);
}

Result<void> ImportTransaction::commit()
{
    if (m_beforeCommit)
        if (Result<void> ready = m_beforeCommit(); !ready)
            return ready;
    if (Result<void> committed = commitOrRollBack(); !committed)
        return committed;
    m_pending = 0;
    m_statementsPerCommit = qMin(m_statementsPerCommit * 2, MostStatementsPerCommit);
    if (m_onCommit)
        m_onCommit();
    return begin();
}

void ImportTransaction::rollBack()
{
    const DatabaseWait serverWait;
    dropStatements();
    if (m_open)
        m_db.rollback();
    m_open = false;
    m_pending = 0;
}

Result<void> ImportTransaction::finish()
{
    if (m_open && m_beforeCommit)
        if (Result<void> ready = m_beforeCommit(); !ready)
            return ready;
    if (!m_open) {
        dropStatements();
        if (m_beginFailure.failed())
            return m_beginFailure;
        return {};
    }
    if (Result<void> committed = commitOrRollBack(); !committed)
        return committed;
    m_pending = 0;
    if (m_onCommit)
        m_onCommit();
    return {};
}
