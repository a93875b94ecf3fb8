#pragma once

#include "engine/sync/SyncState.h"
#include "web/StationIdentity.h"

// Carries out one planned step of a synchronisation run. An import step brings one day
// (window and pass) of web changes into the local tables; an export step sends the sales
// orders changed locally on that day. Each returns true on success; on failure it sets
// the run's error and appends its line to the processing log.
class SyncStepExecutor
{
public:
    virtual ~SyncStepExecutor() = default;
    virtual bool importStep(const StationIdentity &identity, const SyncStep &step) = 0; // OP_SENTIDO == 1
    virtual bool exportStep(const StationIdentity &identity, const SyncStep &step) = 0; // anything else
};
