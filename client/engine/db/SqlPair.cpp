#include "engine/db/SqlPair.h"

#include "db/DatabaseWait.h"
#include "engine/db/StatementPurpose.h"
#include "engine/db/Tdm.h"
#include "db/LockWaitLimit.h"
#include "log/ProgramLog.h"
#include "text/Win1252.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>

DbError DbError::logged(const QString &purpose, const QString &text)
{
    ProgramLog::write("db", QStringLiteral("%1 failed: %2").arg(purpose, text));
    return fromText(text);
}

SqlPair::SqlPair(Tdm &dm)
    : m_dm(&dm)
{
    m_dm->m_openPairs.push_back(this);
}

SqlPair::~SqlPair()
{
    close();
    if (m_dm)
        std::erase(m_dm->m_openPairs, this);
}

void SqlPair::close()
{
    const DatabaseWait serverWait;
    if (m_query)
        m_query->finish();
    m_query.reset();
    m_record = QSqlRecord();
    m_onRow = false;
}

void SqlPair::setSQL(const QString &sql)
{
    close();
    const QSqlDatabase db = m_dm ? m_dm->Conn() : QSqlDatabase();
    if (!db.isOpen())
        throw DbError("base de dados não conectada");
    m_query.emplace(db);
    const DatabaseWait serverWait;
    m_purpose = statementPurpose(sql);
    if (!m_query->prepare(sql))
        throw DbError::logged(m_purpose, textoDoErroDoBanco(m_query->lastError()));
}

void SqlPair::setParam(const QString &name, const QVariant &value)
{
    if (!m_query)
        throw DbError("nenhum comando preparado");
    // Texts are bound in the form every program of the database can read.
    m_query->bindValue(QLatin1Char(':') + name, bindable(value));
}

QVariant SqlPair::bindable(const QVariant &value)
{
    if (value.userType() == QMetaType::QString)
        return Win1252::fitToWin1252(value.toString());
    return value;
}

void SqlPair::open()
{
    if (!m_query)
        throw DbError("nenhum comando preparado");
    m_query->setForwardOnly(true);
    run();
    const DatabaseWait serverWait;
    m_onRow = m_query->next();
    if (!m_onRow && m_query->lastError().isValid())
        throw DbError::logged(m_purpose, textoDoErroDoBanco(m_query->lastError()));
}

void SqlPair::open(const QString &sql, const SqlParameters &parameters)
{
    setSQL(sql);
    for (const auto &[name, value] : parameters)
        setParam(name, value);
    open();
}

void SqlPair::execSQL()
{
    if (!m_query)
        throw DbError("nenhum comando preparado");
    run();
    m_onRow = m_query->isSelect() && m_query->next();
}

void SqlPair::run()
{
    const LockWaitLimit::Outcome outcome = LockWaitLimit::exec(*m_query, m_dm->location().lockTimeoutSeconds);
    if (outcome.rowInUse)
        throw DbError::logged(m_purpose, outcome.inUseMessage);
    if (!outcome.ok)
        throw DbError::logged(m_purpose, textoDoErroDoBanco(m_query->lastError()));
    // The driver describes a row by asking the catalogue: once per statement is enough.
    m_record = m_query->record();
}

void SqlPair::commit()
{
    QSqlDatabase db = m_dm ? m_dm->Conn() : QSqlDatabase();
    const DatabaseWait serverWait;
    if (db.isOpen())
        db.commit(); // no-op when no explicit transaction is open
}

bool SqlPair::next()
{
    const DatabaseWait serverWait;
    m_onRow = m_query && m_query->next();
    return m_onRow;
}

QVariant SqlPair::field(const QString &name) const
{
    if (!m_query || !m_onRow)
        throw DbError("nenhuma linha atual");
    const int index = m_record.indexOf(name);
    if (index < 0)
        throw DbError::fromText(QStringLiteral("campo %1 não encontrado").arg(name));
    return m_query->value(index);
}
