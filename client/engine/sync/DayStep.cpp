#include "engine/sync/DayStep.h"

#include "engine/db/Tdm.h"
#include "engine/sync/ErrorText.h"
#include "engine/sync/RunLogLines.h"
#include "engine/sync/SyncState.h"

#include <new>

namespace {

// The failure the run has recorded, its line as the reason.
Failure recorded(const SyncRunState &state)
{
    return Failure::of(Failure::Kind::Other, state.firstFailure);
}

} // namespace

Result<void> runDayStep(Tdm &dm, SyncRunState &state, const QString &day, const std::function<Result<void>()> &step)
{
    if (state.syncError)
        return recorded(state);
    Result<void> done;
    try {
        done = step();
    } catch (const std::bad_alloc &error) {
        // The memory ran out somewhere in the day's work.
        done = Failure::of(Failure::Kind::TooLarge, textOfError(error));
    }
    dm.disconnect();
    if (!done && done.failure().kind == Failure::Kind::Stopped)
        return done; // not a failure of the day: the run ends here
    if (!done) {
        state.fail(RunLogLines::dayError(day, done.failure().reason));
        return done;
    }
    if (state.syncError)
        return recorded(state);
    return {};
}
