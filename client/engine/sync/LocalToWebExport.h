#pragma once

#include "engine/sync/SyncState.h"
#include "failure/Result.h"

#include <QString>

#include <functional>

class Tdm;

// One export step: posts the day's changed orders (pass 0 only) to "refreshaDia_L2W.php"
// and writes back the web ids of the reply. Succeeds when the step ran to its end without a
// failure; a failure sets syncError, appends its log line and is given back. Does nothing
// and fails when syncError is already set. Leaves the database disconnected on every way
// out. The step's window is not sent: a day's changed orders go whole. Once posted, the
// orders' exchange is never cancelled: a stop waits for their web ids to be written back.
Result<void> exportDay(Tdm &dm, SyncRunState &state, int unitId, const QString &unitKey, const QString &day, int pass);
