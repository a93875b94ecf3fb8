/*
 * Runs one synchronisation on a thread of its own and reports it through signals. start() copies
 * the request into the worker, where work() builds the session, the database access and the steps,
 * and leaves the outcome in m_result. The end of the thread is queued back to threadEnded(), which
 * frees the object for another run before it emits finished. A non-null m_thread marks a run under
 * way, and m_stop carries stop requests to the worker.
 */
#include "engine/sync/BackgroundSyncRun.h"

#include "engine/db/Tdm.h"
#include "engine/prompt/CrossThreadPrompter.h"
#include "engine/prompt/VersionQuestionGate.h"
#include "engine/sync/WebStepExecutor.h"
#include "engine/users/SessionState.h"

#include <QThread>

#include <new>

namespace {

// Passes the run's stages on as signals of the run's object: emitted on the worker,
// delivered queued on the object's thread.
class SignallingObserver : public SyncRunObserver
{
public:
    explicit SignallingObserver(BackgroundSyncRun &run)
        : m_run(run)
    {
    }
    void runStarted() override { emit m_run.runStarted(); }
    void stepsStarting(int count) override { emit m_run.stepsStarting(count); }
    void stepStarted(int number, int count) override { emit m_run.stepStarted(number, count); }
    void stepProgress(double share) override { emit m_run.stepProgress(share); }

private:
    BackgroundSyncRun &m_run;
};

} // namespace

BackgroundSyncRun::BackgroundSyncRun(QObject *parent)
    : QObject(parent)
{
}

BackgroundSyncRun::~BackgroundSyncRun()
{
    if (!m_thread)
        return;
    // The worker uses this object's members and signals until it ends, so they must outlive it:
    // the wait comes before anything is destroyed.
    stop(RunStop::Reason::Program);
    m_thread->wait();
    delete m_thread;
}

bool BackgroundSyncRun::start(const Request &request)
{
    if (m_thread || !request.state || !request.prompter)
        return false;
    // A new RunStop for each run, so a stop asked of the previous one does not end this one; it is
    // kept afterwards, and stopRequested() still answers once the run is over.
    m_stop = std::make_unique<RunStop>();
    m_result = {};
    m_thread = QThread::create([this, request] { work(request); });
    m_thread->setObjectName(QStringLiteral("sync-run"));
    connect(m_thread, &QThread::finished, this, &BackgroundSyncRun::threadEnded, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

void BackgroundSyncRun::stop(RunStop::Reason reason)
{
    if (m_thread && m_stop)
        m_stop->request(reason);
}

void BackgroundSyncRun::work(const Request &request)
{
    if (request.delayMs > 0)
        QThread::msleep(unsigned(request.delayMs));
    // These locals hold references to one another and go in reverse order, so the steps are
    // destroyed before the observer and the database module they use.
    SessionState session;
    Tdm dm(request.iniPath, session);
    dm.useLocation(request.location);
    SignallingObserver observer(*this);
    CrossThreadPrompter asked(*request.prompter, this, m_stop.get());
    VersionQuestionGate prompter(asked, request.versionQuestionClosed);
    std::unique_ptr<SyncStepExecutor> webSteps;
    if (!request.executor)
        webSteps = makeWebStepExecutor(dm, *request.state, m_stop.get(),
                                       [&observer](double share) { observer.stepProgress(share); });
    request.state->lineAdded = [this](const QString &line) { emit logLine(line); };
    SyncRun run(dm, *request.state, prompter, request.executor ? *request.executor : *webSteps, &observer,
                m_stop.get());
    ::Result<SyncRun::Outcome> ran = SyncRun::Outcome::Failed;
    try {
        ran = run.execute();
    } catch (const std::bad_alloc &error) {
        // The memory ran out outside a step: the thread ends the run as failed.
        ran = Failure::of(Failure::Kind::TooLarge, QString::fromUtf8(error.what()));
    }
    if (ran) {
        m_result.outcome = *ran;
    } else {
        // A run that returned a failure, or ran out of memory, may have left the connection open.
        dm.disconnect();
        m_result.outcome = SyncRun::Outcome::Failed;
        m_result.failure = ran.failure();
    }
    // The callback captures this object, so it must not stay in a state that outlives the run.
    request.state->lineAdded = nullptr; // the state goes back to the window
}

void BackgroundSyncRun::threadEnded()
{
    if (!m_thread)
        return;
    m_thread->deleteLater();
    // Cleared before the signal, so a slot of finished can call start() again at once.
    m_thread = nullptr;
    emit finished();
}
