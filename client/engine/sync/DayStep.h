#pragma once

#include <QString>

#include <functional>

class Tdm;
struct SyncRunState;

// One day's import or export as the run makes it: nothing when the run has already failed;
// whatever the step raises becomes the run's "ERRO [day]: …" line; the database is left
// disconnected on every way out. True when the run has no failure.
bool runDayStep(Tdm &dm, SyncRunState &state, const QString &day, const std::function<void()> &step);
