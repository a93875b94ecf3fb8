#pragma once

#include "engine/sync/SyncRun.h"

// The program log's line for a synchronisation run that ended (or was refused): its outcome,
// how long it took, its steps, the orders sent and its first failure.
void logRunOutcome(SyncRun::Outcome outcome, const SyncRunState &state);

// The outcome's name as the log writes it ("succeeded", "station busy" ...).
const char *runOutcomeName(SyncRun::Outcome outcome);
