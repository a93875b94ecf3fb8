#pragma once

#include "failure/Result.h"

#include <QString>

#include <functional>

class Tdm;
struct SyncRunState;

// One day's import or export as the run makes it: nothing when the run has already failed;
// a failure of the step becomes the run's "ERRO [day]: …" line; the database is left
// disconnected on every way out. Succeeds when the run has no failure; otherwise the
// failure, of kind Stopped (and no line) for a stop at a safe point.
Result<void> runDayStep(Tdm &dm, SyncRunState &state, const QString &day, const std::function<Result<void>()> &step);
