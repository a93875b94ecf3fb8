#pragma once

#include "engine/sync/SyncState.h"
#include "failure/Result.h"
#include "web/StationIdentity.h"

// Carries out one planned step of a synchronisation run. An import step brings one day
// (window and pass) of web changes into the local tables; an export step sends the sales
// orders changed locally on that day. Each gives true on success; false on a failure of
// the step, after setting the run's error and appending its line to the processing log;
// and a failure when the run cannot go on: of kind Stopped for a stop at a safe point (the
// run ends as stopped), any other when the run ends at once, without its entry.
class SyncStepExecutor
{
public:
    virtual ~SyncStepExecutor() = default;
    virtual Result<bool> importStep(const StationIdentity &identity, const SyncStep &step) = 0; // OP_SENTIDO == 1
    virtual Result<bool> exportStep(const StationIdentity &identity, const SyncStep &step) = 0; // anything else
};
