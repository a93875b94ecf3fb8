#include "engine/sync/DayStep.h"

#include "engine/db/Tdm.h"
#include "engine/sync/ErrorText.h"
#include "engine/sync/RunLogLines.h"
#include "engine/sync/RunStop.h"
#include "engine/sync/SyncState.h"

bool runDayStep(Tdm &dm, SyncRunState &state, const QString &day, const std::function<void()> &step)
{
    if (state.syncError)
        return false;
    try {
        step();
    } catch (const RunStopped &) {
        dm.disconnect();
        throw; // not a failure of the day: the run ends here
    } catch (const std::exception &error) {
        state.fail(RunLogLines::dayError(day, textOfError(error)));
    } catch (...) {
        state.fail(RunLogLines::dayError(day, RunLogLines::UnknownError));
    }
    dm.disconnect();
    return !state.syncError;
}
