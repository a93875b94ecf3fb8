#pragma once

#include "engine/sync/SyncState.h"
#include "failure/Result.h"

#include <QString>

#include <functional>

class RunStop;
class Tdm;

// One import step: asks the web service for the day's changes ("refreshaDia_W2L.php")
// and applies them to the local tables. Succeeds when the day was applied; otherwise the
// day's failure, whose line is in the run's log. `stop`, when given, is seen while the web
// is awaited (the exchange is cancelled), between the batches of rows applied (the open
// transaction is rolled back) and after each file download: a failure of kind Stopped
// then leaves the day as it was, with no line. `progress` hears the share of the day's
// rows applied (0 to 1) as they go. Either may be empty. Leaves the database disconnected
// on every way out once past the entry check.
Result<void> importDay(Tdm &dm, SyncRunState &state, int unitId, const QString &unitKey, const QString &day,
                       const QString &from, const QString &to, int pass, const RunStop *stop = nullptr,
                       const std::function<void(double)> &progress = {});
