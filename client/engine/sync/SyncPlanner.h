#pragma once

#include "engine/sync/SyncState.h"
#include "failure/Result.h"
#include "web/StationIdentity.h"

#include <QList>
#include <QString>

struct DayListReply;
class Prompter;
class RunStop;
class Tdm;

// Prepares every synchronisation run and, when no step is left pending, plans a new one:
// an export step per day with locally changed orders, then an import step per day (and
// pass) that the web service lists. Steps are rows of SYNC_PATH, reused from plan to plan.
class SyncPlanner
{
public:
    // `stop`, when given, ends the wait for the web once a stop is requested (a failure of
    // kind Stopped).
    SyncPlanner(Tdm &dm, SyncRunState &state, Prompter &prompter, const RunStop *stop = nullptr);

    // Resets the run state, reads the station identity, plans when nothing is pending, and
    // loads the pending steps into syncSteps unless a failure was recorded. A database
    // failure outside the web part, and a stop, are given to the caller.
    Result<void> prepareSync();
    // The station identity as prepareSync read it for this run.
    const StationIdentity &identity() const { return m_identity; }

private:
    Result<void> planSync(const StationIdentity &identity);
    Result<void> planImport(const StationIdentity &identity);
    // The days the web lists written as import steps; a failure is the run's "Erro: " line.
    Result<void> writeImportSteps(const DayListReply &answer);
    // Reuses the next spare row (or inserts one) as a pending step. `day` is a checked
    // "yyyy-mm-dd", `from` and `to` checked "yyyy-mm-dd hh:nn:ss" wall-clock texts.
    Result<void> writeStep(int direction, int pass, const QString &day, const QString &from, const QString &to);
    Result<QList<int>> stationIds(bool spareOnly);

    Tdm &m_dm;
    SyncRunState &m_state;
    Prompter &m_prompter;
    const RunStop *m_stop;
    int m_stationId = 0;
    StationIdentity m_identity;
    QList<int> m_reusable;
};
