#pragma once

#include "engine/sync/SyncState.h"
#include "failure/Result.h"

#include <QStringList>

class Prompter;
class RunStop;
struct StationIdentity;
class SyncStepExecutor;
class Tdm;

// What a synchronisation run tells the face that shows it (the main window's status bar,
// korvsync's output). Every call comes from the run's own thread: a face on another thread
// passes them on by queued signals (BackgroundSyncRun).
class SyncRunObserver
{
public:
    virtual ~SyncRunObserver() = default;
    // The run begins (before its preparation).
    virtual void runStarted() {}
    // The plan holds `count` pending steps (> 0), about to be carried out.
    virtual void stepsStarting(int count) { Q_UNUSED(count); }
    // Step `number` (from 1) of `count` begins.
    virtual void stepStarted(int number, int count)
    {
        Q_UNUSED(number);
        Q_UNUSED(count);
    }
    // How far the current step is, when it knows (the share of an import's rows applied).
    virtual void stepProgress(double share) { Q_UNUSED(share); }
    // The run has written its processing log; `succeeded` when nothing failed.
    virtual void runEnded(bool succeeded) { Q_UNUSED(succeeded); }
};

// One synchronisation run of the station: prepare (and plan when nothing is pending),
// carry out the pending steps in order through the executor (direction 1 imports, any
// other exports), mark each successful step done, and finish by writing the processing
// log (LOGPROC) and, when nothing failed, the last-update marks. The station is locked for
// the whole run.
//
// A run whose stop is requested ends as Stopped at its next safe point: the step under way
// keeps nothing it had not committed (its day is not marked done), the steps after it are
// not begun, the processing log says who stopped it and the marks do not move.
//
// Database failures outside the steps' own handling (and a step's failure that ends the
// run) are given to the caller, which reports them; no LOGPROC row is written for such a
// run and the lock is released.
class SyncRun
{
public:
    enum class Outcome {
        Succeeded,
        Failed,
        StationBusy,
        LockUnavailable,
        Stopped
    };

    static constexpr int StepPauseMs = 100;
    static constexpr int FullResyncPauseMs = 400;
    // The last-update mark from which the web sends every day again.
    static const QString FullResyncMark; // "2006-01-10 00:00:01"

    SyncRun(Tdm &dm, SyncRunState &state, Prompter &prompter, SyncStepExecutor &executor,
            SyncRunObserver *observer = nullptr, const RunStop *stop = nullptr);

    // One whole run. StationBusy when another run of this station is under way (in this
    // process or another one); nothing is written then.
    Result<Outcome> execute();

    // Prepares the full resynchronisation: the last-update mark goes back to FullResyncMark
    // and every SYNC_PATH row of the station is retired, so that the next run plans afresh
    // and the web sends everything again. StationBusy while a run is under way.
    static Result<Outcome> markFullResyncDone(Tdm &dm);

    // Appends the counter lines, the end time and the elapsed time to the log, writes the
    // LOGPROC row and, when nothing failed, the last-update marks.
    Result<void> finishSync(int stationId, bool hadSteps);

    // One line per counter of 1 or more, in the counters' order, singular or plural.
    static QStringList counterLines(const SyncCounters &counters);
    // The orders the run sent: "1 pedido enviado", "3 pedidos enviados".
    static QString ordersLine(int orders);
    // "Finalizado em : " and "Tempo de execução: " lines for a run started at `start`.
    static QString finishedLine(const QDateTime &now);
    static QString durationLine(const QDateTime &start, const QDateTime &now);

private:
    // The planned steps in order, until the first failure.
    Result<void> carryOutSteps(const StationIdentity &identity);
    Result<void> markStepDone(int syncPathId);
    // Updates the PARAMETRO row of `key`, or inserts it; the connection must be open.
    static Result<void> writeParameter(Tdm &dm, const QString &key, const QString &value);

    Tdm &m_dm;
    SyncRunState &m_state;
    Prompter &m_prompter;
    SyncStepExecutor &m_executor;
    SyncRunObserver *m_observer;
    const RunStop *m_stop;
};
