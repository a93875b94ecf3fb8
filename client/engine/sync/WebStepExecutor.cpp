#include "engine/sync/WebStepExecutor.h"

#include "engine/sync/RunLogLines.h"
#include "engine/db/Tdm.h"
#include "engine/sync/LocalToWebExport.h"
#include "engine/sync/RunStop.h"
#include "engine/sync/WebToLocalImport.h"

#include "db/DatabaseWideLock.h"

#include <chrono>

namespace {

// Stations that share one database take turns at sending orders: the selection of the
// changed orders, the post and the write-back of their web ids happen under a lock of the
// whole database, so a station that waited finds the marks already cleared and never sends
// an order a second time. The wait outlasts the longest export (one post of up to 90 s).
const QString kExportLock = QStringLiteral("EXPORTACAO");
constexpr std::chrono::minutes kExportLockWait{5};

// A day's result as the run takes it: a stop ends the run, any other failure is the
// step's own, already in the log.
Result<bool> dayDone(const Result<void> &day)
{
    if (!day && day.failure().kind == Failure::Kind::Stopped)
        return day.failure();
    return day.ok();
}

class WebStepExecutor : public SyncStepExecutor
{
public:
    WebStepExecutor(Tdm &dm, SyncRunState &state, const RunStop *stop, std::function<void(double)> progress)
        : m_dm(dm)
        , m_state(state)
        , m_stop(stop)
        , m_progress(std::move(progress))
    {
    }

    Result<bool> importStep(const StationIdentity &identity, const SyncStep &step) override
    {
        return dayDone(importDay(m_dm, m_state, identity.ID_UNIDADE, identity.CD_KEY_UNIDADE, step.DT_MOVIMENTO,
                                 step.HR_FROM, step.HR_TO, step.NR_PASSADA, m_stop, m_progress));
    }

    Result<bool> exportStep(const StationIdentity &identity, const SyncStep &step) override
    {
        if (m_state.syncError)
            return false;
        DatabaseWideLock lock(m_dm.location(), kExportLock);
        const Result<void> locked = lock.acquire(kExportLockWait, [this] { return RunStop::atSafePoint(m_stop); });
        if (!locked) {
            if (locked.failure().kind == Failure::Kind::Stopped)
                return locked.failure();
            m_state.fail(RunLogLines::dayError(step.DT_MOVIMENTO, locked.failure().reason));
            return false;
        }
        return dayDone(
            exportDay(m_dm, m_state, identity.ID_UNIDADE, identity.CD_KEY_UNIDADE, step.DT_MOVIMENTO, step.NR_PASSADA));
    }

private:
    Tdm &m_dm;
    SyncRunState &m_state;
    const RunStop *m_stop;
    std::function<void(double)> m_progress;
};

} // namespace

std::unique_ptr<SyncStepExecutor> makeWebStepExecutor(Tdm &dm, SyncRunState &state, const RunStop *stop,
                                                      std::function<void(double)> progress)
{
    return std::make_unique<WebStepExecutor>(dm, state, stop, std::move(progress));
}
