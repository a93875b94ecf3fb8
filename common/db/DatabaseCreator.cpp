#include "db/DatabaseCreator.h"

#include "db/DatabaseErrorText.h"
#include "db/EngineWait.h"
#include "db/FirebirdStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <ibase.h>

// The schema travels inside the static library as a resource; libraries register
// their resources explicitly.
static void initSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace {

QByteArray quoted(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return "'" + doubled.toUtf8() + "'";
}

// After the call that opened `db`: its failure is said, or the database is closed again.
bool detachUnlessFailed(const DatabaseLocation &location, ISC_STATUS *status, isc_db_handle *db, QString *error)
{
    if (FirebirdStatus::failed(status)) {
        if (error)
            *error = FirebirdStatus::text(status);
        return false;
    }
    const EngineWait engineWait(location, EngineWait::Call::Detach);
    isc_detach_database(status, db);
    return true;
}

// Attaches with the extra parameters and detaches at once (the parameters do the work).
bool attachOnce(const DatabaseLocation &location, const QByteArray &extra, QString *error)
{
    const QByteArray name = location.attachmentName().toUtf8();
    const QByteArray dpb = FirebirdStatus::attachParameters(location, extra);
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    {
        const EngineWait engineWait(location, EngineWait::Call::Attach);
        isc_attach_database(status, short(name.size()), name.constData(), &db, short(dpb.size()), dpb.constData());
    }
    return detachUnlessFailed(location, status, &db, error);
}

} // namespace

QString DatabaseCreator::schemaScript()
{
    initSchemaResource();
    QFile file(QStringLiteral(":/db/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList DatabaseCreator::splitStatements(const QString &script)
{
    QStringList statements;
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (QString line : lines) {
        const qsizetype comment = line.indexOf(QStringLiteral("--"));
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (!current.isEmpty())
            current += QLatin1Char('\n');
        current += line;
        if (current.endsWith(QLatin1Char(';'))) {
            current.chop(1);
            statements << current.trimmed();
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

bool DatabaseCreator::createEmpty(const DatabaseLocation &location, QString *error)
{
    QByteArray sql = "CREATE DATABASE " + quoted(location.attachmentName()) + " USER " + quoted(location.user);
    if (!location.password.isEmpty())
        sql += " PASSWORD " + quoted(location.password);
    sql += " PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";

    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    {
        const EngineWait engineWait(location, EngineWait::Call::Create);
        isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr);
    }
    return detachUnlessFailed(location, status, &db, error);
}

bool DatabaseCreator::drop(const DatabaseLocation &location, QString *error)
{
    const QByteArray name = location.attachmentName().toUtf8();
    const QByteArray dpb = FirebirdStatus::attachParameters(location);
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    {
        const EngineWait engineWait(location, EngineWait::Call::Attach);
        isc_attach_database(status, short(name.size()), name.constData(), &db, short(dpb.size()), dpb.constData());
    }
    if (!FirebirdStatus::failed(status)) {
        const EngineWait engineWait(location, EngineWait::Call::Drop);
        isc_drop_database(status, &db);
        if (!FirebirdStatus::failed(status))
            return true;
        isc_detach_database(status, &db);
    }
    if (location.host.isEmpty() && !QFileInfo::exists(location.path))
        return true; // nothing there
    if (error)
        *error = FirebirdStatus::text(status);
    return false;
}

QString DatabaseCreator::stagingPathFor(const QString &path)
{
    const QFileInfo target(path);
    return target.absoluteDir().filePath(
        QStringLiteral(".%1.novo-%2").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));
}

bool DatabaseCreator::closeToOthers(const DatabaseLocation &location, QString *error)
{
    // Full shutdown that waits for nobody: refused while any attachment exists, in this
    // process or another (the engine's own lock, shared by every process using the file).
    QByteArray shutdown;
    shutdown.append(char(isc_dpb_shutdown)).append(char(1)).append(char(isc_dpb_shut_attachment | isc_dpb_shut_full));
    shutdown.append(char(isc_dpb_shutdown_delay)).append(char(2)).append(char(0)).append(char(0));
    return attachOnce(location, shutdown, error);
}

bool DatabaseCreator::reopen(const DatabaseLocation &location, QString *error)
{
    QByteArray online;
    online.append(char(isc_dpb_online)).append(char(1)).append(char(isc_dpb_shut_normal));
    return attachOnce(location, online, error);
}

bool DatabaseCreator::runStatements(const DatabaseLocation &location, const QStringList &statements, QString *error)
{
    const QString connectionName = QStringLiteral("korv-create-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
        location.applyTo(db);
        const auto opened = [&] {
            const EngineWait engineWait(location, EngineWait::Call::Attach);
            return db.open();
        };
        if (!opened()) {
            ok = false;
            if (error)
                *error = databaseMessageText(db.lastError().text());
        }
        for (const QString &statement : statements) {
            if (!ok)
                break;
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                ok = false;
                if (error)
                    *error = QStringLiteral("%1\n%2").arg(databaseMessageText(query.lastError().text()),
                                                          statement.left(200));
            }
        }
        const EngineWait engineWait(location, EngineWait::Call::Detach);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return ok;
}

bool DatabaseCreator::createWithSchema(const DatabaseLocation &location, QString *error)
{
    const QString script = schemaScript();
    if (script.isEmpty()) {
        if (error)
            *error = QStringLiteral("schema script missing from the program");
        return false;
    }
    return createEmpty(location, error) && runStatements(location, splitStatements(script), error);
}
