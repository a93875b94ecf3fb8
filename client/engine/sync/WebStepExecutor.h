#pragma once

#include "engine/sync/SyncStepExecutor.h"

#include <functional>
#include <memory>

class RunStop;
class Tdm;

// The executor of a real run: import and export steps against the station's web service.
// `stop`, when given, ends an import at its next safe point and the wait for the export's
// turn; `progress` hears the share of an import's rows applied. Either may be empty.
std::unique_ptr<SyncStepExecutor> makeWebStepExecutor(Tdm &dm, SyncRunState &state, const RunStop *stop = nullptr,
                                                      std::function<void(double)> progress = {});
