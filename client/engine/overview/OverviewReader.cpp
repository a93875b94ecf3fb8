/*
 * Gathers what the signed-in window shows of a station: INI settings, table counts, orders marked
 * as changed and the newest processing logs. read() collects the raw rows in one block on a
 * private connection and draws its conclusions only after that connection is gone. Each log is
 * first judged against the last-update mark by runSucceeded(), and motivos() then uses those
 * verdicts to give each order its reason. Both judging methods are static and work on their
 * arguments alone, without a database. A failed query ends the whole read, so the caller gets
 * complete data or a failure.
 */
#include "engine/overview/OverviewReader.h"

#include "engine/overview/OwnConnection.h"
#include "engine/overview/RunLog.h"

#include "config/ConfigFile.h"
#include "db/DatabaseErrorText.h"
#include "db/DatabaseLocation.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kLogStamp = QStringLiteral("dd/MM/yyyy HH:mm:ss");
// Largest unit first and fixed width, so comparing two such strings compares the times:
// "20240309235959" sorts before "20240310000000".
const QString kSortable = QStringLiteral("yyyyMMddHHmmss");

QString blobText(const QVariant &value)
{
    return value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
}

// Runs `query` (on its connection) with `values` bound in order, positioned before its first row.
Result<void> run(QSqlQuery &query, const QString &sql, const QVariantList &values = {})
{
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return databaseFailure(query.lastError());
    // Values fill the "?" marks by position, so they must be listed in the order the statement
    // uses them.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return databaseFailure(query.lastError());
    return {};
}

// One log row, copied out of the query so that it can be judged after the connection is closed.
struct StoredRun
{
    QDateTime start;
    QString text;
};

} // namespace

QString WaitingOrder::reasonText() const
{
    switch (reason) {
    case WaitReason::NextRun:
        return QStringLiteral("será enviado na próxima atualização");
    case WaitReason::Attendance:
        return QStringLiteral("aguardando atendimento");
    case WaitReason::ExportError:
        return error;
    }
    // Reached only by a value outside the enumeration; with no default case the compiler can warn
    // when a new reason is left out above.
    return {};
}

OverviewReader::OverviewReader(QString iniPath)
    : m_iniPath(std::move(iniPath))
{
}

bool OverviewReader::runSucceeded(const QDateTime &start, const QString &logText, const QString &lastUpdateMark)
{
    // An empty or unreadable mark gives an invalid date, and then every run counts as not
    // succeeded.
    const QDateTime mark = QDateTime::fromString(lastUpdateMark.trimmed(), kLogStamp);
    if (!mark.isValid() || !start.isValid())
        return false; // no run has succeeded yet
    // Both times are cut to whole seconds, the precision of the mark, so a start that carries
    // milliseconds can still equal it.
    const QString runAt = start.toString(kSortable);
    const QString markAt = mark.toString(kSortable);
    if (runAt == markAt)
        return true;
    // For example, a run started at 10:00:00 with the mark still at 09:00:00 did not succeed.
    if (markAt < runAt)
        return false; // a success would have moved the mark to its start
    // A later run (of another station sharing the database) moved the mark since.
    return RunLog(logText).failureLines().isEmpty();
}

QList<WaitingOrder> OverviewReader::motivos(const QList<PendingOrder> &orders, const QList<QPair<QString, bool>> &runs)
{
    // The export failures since the last successful run, the newest naming an order first.
    QHash<int, QString> named;
    // Relies on newest-first order. With a failed run naming 17, an older failed run naming 17 and
    // 18, then a success, then a failure naming 19: 17 keeps the newest line, 18 comes from the
    // second run and 19 is never looked at.
    for (const auto &[text, succeeded] : runs) {
        if (succeeded)
            break;
        const QHash<int, QString> inRun = RunLog(text).ordersNamedInErrors();
        for (auto it = inRun.cbegin(); it != inRun.cend(); ++it)
            if (!named.contains(it.key()))
                named.insert(it.key(), it.value());
    }
    QList<WaitingOrder> waiting;
    waiting.reserve(orders.size());
    for (const PendingOrder &order : orders) {
        WaitingOrder entry;
        entry.order = order;
        // Attendance is tested before the failures, so an order of status 1 that an export error
        // names is still shown as waiting for attendance.
        if (!goesToExport(order.attendance)) {
            entry.reason = WaitReason::Attendance;
        } else if (const auto it = named.constFind(order.localId); it != named.cend()) {
            entry.reason = WaitReason::ExportError;
            entry.error = *it;
        }
        waiting.append(entry);
    }
    return waiting;
}

Result<StationOverviewData> OverviewReader::read() const
{
    StationOverviewData data;
    const ConfigSnapshot ini = ConfigFile(m_iniPath).read();
    data.stationId = ini.read(Settings::StationId);
    data.stationName = ini.read(Settings::StationName);
    data.syncOnStart = ini.read(Settings::SyncOnStart);
    data.syncOnQuit = ini.read(Settings::SyncOnQuit);

    QList<PendingOrder> orders;
    QList<StoredRun> runs;
    // The block fills data, orders and runs by reference. Its queries are local to it, so they are
    // destroyed before the connection is closed and removed.
    const Result<void> readAll =
        withOwnConnection(DatabaseLocation::fromIni(m_iniPath), [&](QSqlDatabase &db) -> Result<void> {
            QSqlQuery counts(db);
            if (Result<void> ran =
                    run(counts,
                        QStringLiteral(
                            "SELECT (SELECT COUNT(*) FROM USUARIO), (SELECT COUNT(*) FROM CLIFOR), (SELECT COUNT(*) "
                            "FROM PRODSERV), "
                            "(SELECT COUNT(*) FROM TABPRECO), (SELECT COUNT(*) FROM COLAB), "
                            "(SELECT P.DS_PARAMETRO FROM PARAMETRO P WHERE P.ID_PARAMETRO = 'pNM_UNIDADE'), "
                            "(SELECT P.DS_PARAMETRO FROM PARAMETRO P WHERE P.ID_PARAMETRO = 'pDT_LAST_UPDT_PROCSE') "
                            "FROM RDB$DATABASE"));
                !ran)
                return ran;
            // RDB$DATABASE holds exactly one row, so the subselects come back together as one row,
            // read by position. A parameter that is missing gives NULL, which becomes an empty
            // string here.
            if (counts.next()) {
                data.users = counts.value(0).toInt();
                data.clients = counts.value(1).toInt();
                data.products = counts.value(2).toInt();
                data.priceTables = counts.value(3).toInt();
                data.collaborators = counts.value(4).toInt();
                data.unitName = counts.value(5).toString();
                data.lastUpdate = counts.value(6).toString().trimmed();
            }
            // Ends the cursor before the next statement runs on the same connection.
            counts.finish();

            Result<QList<PendingOrder>> pending = ordersAwaitingUpload(db);
            if (!pending)
                return Result<void>(pending.failure());
            orders = std::move(*pending);

            // Descending id with FIRST takes the newest logs, and that order is what motivos() and
            // the use of runs.first() below depend on.
            QSqlQuery logs(db);
            if (Result<void> ran = run(logs,
                                       QStringLiteral("SELECT FIRST %1 L.DT_LOGPROC, L.DS_LOGPROC FROM LOGPROC L "
                                                      "WHERE L.ID_UNIDADE_ESTACAO = ? ORDER BY L.ID_LOGPROC DESC")
                                           .arg(RunsSearched),
                                       {data.stationId});
                !ran)
                return ran;
            while (logs.next())
                runs.append({logs.value(0).toDateTime(), blobText(logs.value(1))});
            logs.finish();
            return Result<void>();
        });
    if (!readAll)
        return readAll.failure();

    // Same length and order as runs, so outcomes.first() is the verdict on runs.first().
    QList<QPair<QString, bool>> outcomes;
    for (const StoredRun &stored : runs)
        outcomes.append({stored.text, runSucceeded(stored.start, stored.text, data.lastUpdate)});
    data.orders = motivos(orders, outcomes);

    // A station without logs keeps the defaults of LastRun, with exists false.
    if (!runs.isEmpty()) {
        const RunLog log(runs.first().text);
        data.lastRun.exists = true;
        data.lastRun.start = runs.first().start;
        data.lastRun.succeeded = outcomes.first().second;
        data.lastRun.durationSeconds = log.durationSeconds();
        if (!data.lastRun.succeeded) {
            const QStringList failures = log.failureLines();
            const QString stop = log.stopLine();
            data.lastRun.stopped = !stop.isEmpty();
            // The first text available wins: a failure line, then the stop line, then the line
            // after the header, then nothing. A run that logged a failure and was also stopped
            // shows the failure here while stopped is still true.
            data.lastRun.firstError = !failures.isEmpty()      ? failures.first()
                                      : !stop.isEmpty()        ? stop
                                      : log.lines().size() > 1 ? log.lines().at(1)
                                                               : QString();
        }
    }
    return data;
}
