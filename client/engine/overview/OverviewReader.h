#pragma once

#include "engine/overview/PendingOrders.h"
#include "failure/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The station's last synchronisation run, as its processing log and the last-update mark tell it.
struct LastRun
{
    bool exists = false;
    QDateTime start; // DT_LOGPROC, as the log viewer lists it
    bool succeeded = false;
    double durationSeconds = -1; // -1 when its log does not say
    QString firstError;          // the first failure line of a failed run
    bool stopped = false;        // stopped on purpose (its user, the program ending)
};

// Why an order is still here.
enum class WaitReason {
    NextRun,     // "será enviado na próxima atualização"
    Attendance,  // "aguardando atendimento" (status 1 or less: never sent)
    ExportError, // the last export failure that names it
};

struct WaitingOrder
{
    PendingOrder order;
    WaitReason reason = WaitReason::NextRun;
    QString error; // the failure line, for ExportError

    QString reasonText() const;
};

// What the signed-in window shows of the station.
struct StationOverviewData
{
    LastRun lastRun;
    QString lastUpdate; // PARAMETRO "pDT_LAST_UPDT_PROCSE", empty before the first successful run
    bool syncOnStart = false;
    bool syncOnQuit = false;
    QList<WaitingOrder> orders; // ascending local id
    int users = 0;
    int clients = 0;  // clients and suppliers (CLIFOR)
    int products = 0; // products and services (PRODSERV)
    int priceTables = 0;
    int collaborators = 0;
    QString unitName; // PARAMETRO "pNM_UNIDADE"
    int stationId = 0;
    QString stationName; // INI InfoDispositivo / NM_ESTACAO
};

// Reads the overview of the station of an INI file on a connection of its own, so that it
// never disturbs the database module's connection (nor a run that holds it). Reads only,
// in one read-only transaction.
class OverviewReader
{
public:
    // How many of the station's newest runs are searched for export failures naming an order.
    static constexpr int RunsSearched = 20;

    explicit OverviewReader(QString iniPath);

    // Fails when the database cannot be reached or read.
    Result<StationOverviewData> read() const;

    // The reason of each order: status 1 or less waits for attendance; otherwise the newest
    // export failure naming it since the last successful run, or the next run.
    // `runs`: the station's newest logs, newest first, with whether each succeeded.
    static QList<WaitingOrder> motivos(const QList<PendingOrder> &orders, const QList<QPair<QString, bool>> &runs);
    // Whether a run succeeded: the last-update mark holds its start ("dd/mm/yyyy hh:nn:ss")
    // when it was the latest successful run; a later mark (another station's run) leaves
    // the answer to its log's failure lines.
    static bool runSucceeded(const QDateTime &start, const QString &logText, const QString &lastUpdateMark);

private:
    QString m_iniPath;
};
