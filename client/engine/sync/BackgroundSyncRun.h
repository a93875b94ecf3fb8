#pragma once

#include "engine/sync/RunStop.h"
#include "engine/sync/SyncRun.h"

#include "db/DatabaseLocation.h"

#include <QObject>
#include <QString>

#include <memory>

class Prompter;
class QThread;
class SyncStepExecutor;
struct SyncRunState;

// One synchronisation run on a worker thread of its own, with its own database connection
// and its own web calls; the window only observes it. The run's stages arrive as queued
// signals on this object's thread, its questions are put to the window's prompter there
// (CrossThreadPrompter), and `finished` comes once the worker thread has ended.
class BackgroundSyncRun : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString iniPath;
        DatabaseLocation location;
        // Lent to the run until `finished`: the window does not touch it meanwhile.
        SyncRunState *state = nullptr;
        // Answers the run's questions on this object's thread; outlives the run.
        Prompter *prompter = nullptr;
        // The outdated-version question is not put again (VersionQuestionGate).
        bool versionQuestionClosed = false;
        // Plays the steps (tests); the web service's steps when null. Outlives the run.
        SyncStepExecutor *executor = nullptr;
        // A pause on the worker before the run begins (after a full resynchronisation was
        // prepared), so the window never sleeps.
        int delayMs = 0;
    };
    struct Result
    {
        SyncRun::Outcome outcome = SyncRun::Outcome::Failed;
        // The failure that ended the run (a database failure outside the steps' handling);
        // none when it ended by itself.
        Failure failure;
    };

    explicit BackgroundSyncRun(QObject *parent = nullptr);
    // A run still under way is stopped (the program is ending) and waited for.
    ~BackgroundSyncRun() override;
    BackgroundSyncRun(const BackgroundSyncRun &) = delete;
    BackgroundSyncRun &operator=(const BackgroundSyncRun &) = delete;

    // Starts a run; false (and nothing happens) while one is under way.
    bool start(const Request &request);
    // Asks the run under way to stop at its next safe point; nothing without one.
    void stop(RunStop::Reason reason);
    bool active() const { return m_thread != nullptr; }
    bool stopRequested() const { return m_stop && m_stop->requested(); }
    // The last run's end, valid from `finished` on.
    const Result &result() const { return m_result; }

signals:
    void runStarted();
    void stepsStarting(int count);
    void stepStarted(int number, int count);
    // The share (0 to 1) of the step under way that is done.
    void stepProgress(double share);
    // A line the run added to its processing log.
    void logLine(const QString &line);
    // The run and its thread have ended; result() says how.
    void finished();

private:
    void work(const Request &request);
    void threadEnded();

    QThread *m_thread = nullptr;
    std::unique_ptr<RunStop> m_stop;
    Result m_result;
};
