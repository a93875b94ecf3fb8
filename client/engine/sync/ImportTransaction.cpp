#include "engine/sync/ImportTransaction.h"

#include "engine/db/SqlPair.h"

#include "db/DatabaseWait.h"
#include "db/LockWaitLimit.h"

#include <QSqlError>

ImportTransaction::ImportTransaction(QSqlDatabase db, int lockTimeoutSeconds, int statementsPerCommit)
    : m_db(std::move(db))
    , m_lockTimeoutSeconds(lockTimeoutSeconds)
    , m_statementsPerCommit(statementsPerCommit)
{
    begin();
}

ImportTransaction::~ImportTransaction()
{
    const DatabaseWait serverWait;
    dropStatements();
    if (m_open)
        m_db.rollback(); // only reached when finish() was not: nothing is kept by accident
}

void ImportTransaction::begin()
{
    const DatabaseWait serverWait;
    if (!m_db.transaction())
        throw DbError::from(m_db.lastError());
    m_open = true;
}

void ImportTransaction::dropStatements()
{
    m_statements.clear();
    m_built.clear();
}

namespace {

std::unique_ptr<QSqlQuery> prepare(const QSqlDatabase &db, const QString &sql)
{
    auto query = std::make_unique<QSqlQuery>(db);
    const DatabaseWait serverWait;
    if (!query->prepare(sql))
        throw DbError::from(query->lastError());
    return query;
}

} // namespace

QSqlQuery &ImportTransaction::prepared(const char *sql)
{
    auto &slot = m_statements[sql];
    if (!slot)
        slot = prepare(m_db, QString::fromUtf8(sql));
    return *slot;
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

QSqlQuery &ImportTransaction::prepared(const QString &sql)
{
    auto &slot = m_built[sql];
    if (!slot)
        slot = prepare(m_db, sql);
    return *slot;
}

void ImportTransaction::exec(QSqlQuery &query, int rows)
{
    const LockWaitLimit::Outcome outcome = LockWaitLimit::exec(query, m_lockTimeoutSeconds);
    if (outcome.rowInUse)
        throw DbError::fromText(outcome.inUseMessage);
    if (!outcome.ok)
        throw DbError::from(query.lastError());
    m_pending += rows;
}

void ImportTransaction::commitIfDue()
{
    if (m_pending >= m_statementsPerCommit)
        commit();
}

void ImportTransaction::commitOrRollBack()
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
        return;
    }
    m_db.rollback();
    throw DbError::from(refused);
}

void ImportTransaction::commit()
{
    if (m_beforeCommit)
        m_beforeCommit();
    commitOrRollBack();
    m_pending = 0;
    m_statementsPerCommit = qMin(m_statementsPerCommit * 2, MostStatementsPerCommit);
    if (m_onCommit)
        m_onCommit();
    begin();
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

void ImportTransaction::finish()
{
    if (m_open && m_beforeCommit)
        m_beforeCommit();
    if (!m_open) {
        dropStatements();
        return;
    }
    commitOrRollBack();
    m_pending = 0;
    if (m_onCommit)
        m_onCommit();
}
