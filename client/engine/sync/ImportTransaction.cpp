#include "engine/sync/ImportTransaction.h"

#include "engine/db/SqlPair.h"

#include <QSqlError>

ImportTransaction::ImportTransaction(QSqlDatabase db, int statementsPerCommit)
    : m_db(std::move(db))
    , m_statementsPerCommit(statementsPerCommit)
{
    begin();
}

ImportTransaction::~ImportTransaction()
{
    dropStatements();
    if (m_open)
        m_db.rollback(); // only reached when finish() was not: nothing is kept by accident
}

void ImportTransaction::begin()
{
    if (!m_db.transaction())
        throw DbError::fromText(m_db.lastError().text());
    m_open = true;
}

void ImportTransaction::dropStatements()
{
    m_once.reset();
    m_statements.clear();
}

QSqlQuery &ImportTransaction::prepared(const char *sql)
{
    const auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return *found->second;
    return prepared(sql, QString::fromUtf8(sql));
}

QSqlQuery &ImportTransaction::prepared(const void *key, const QString &sql)
{
    auto &slot = m_statements[key];
    if (!slot) {
        auto query = std::make_unique<QSqlQuery>(m_db);
        if (!query->prepare(sql))
            throw DbError::fromText(query->lastError().text());
        slot = std::move(query);
    }
    return *slot;
}

QSqlQuery &ImportTransaction::once(const QString &sql)
{
    m_once = std::make_unique<QSqlQuery>(m_db);
    if (!m_once->prepare(sql))
        throw DbError::fromText(m_once->lastError().text());
    return *m_once;
}

void ImportTransaction::exec(QSqlQuery &query)
{
    if (!query.exec())
        throw DbError::fromText(query.lastError().databaseText().isEmpty() ? query.lastError().text()
                                                                             : query.lastError().databaseText());
    ++m_pending;
}

void ImportTransaction::commitIfDue()
{
    if (m_pending >= m_statementsPerCommit)
        commit();
}

void ImportTransaction::commit()
{
    dropStatements();
    m_open = false;
    if (!m_db.commit())
        throw DbError::fromText(m_db.lastError().text());
    m_pending = 0;
    begin();
}

void ImportTransaction::finish()
{
    dropStatements();
    if (!m_open)
        return;
    m_open = false;
    if (!m_db.commit())
        throw DbError::fromText(m_db.lastError().text());
    m_pending = 0;
}
