#pragma once

#include "engine/sync/SyncStepExecutor.h"

#include <functional>
#include <memory>

class Tdm;

// The executor of a real run: import and export steps against the station's web service.
// `breathe` lets the window process pending events once after each file the import
// downloads; it may be empty.
std::unique_ptr<SyncStepExecutor> makeWebStepExecutor(Tdm &dm, SyncRunState &state, std::function<void()> breathe);
