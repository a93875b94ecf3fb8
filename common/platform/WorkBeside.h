#pragma once

#include <functional>

class QObject;

// Runs `work` on a thread of its own while the calling thread (a window's) goes on serving
// its events in a local event loop: the window moves, repaints and takes input meanwhile.
// Returns once the work has ended; what the work raised is raised here. The work must not
// touch widgets: it reports through `toWindow`, which queues a call to `context`'s thread.
void runBesideWindow(const std::function<void()> &work);

// Queues `call` to run on `context`'s thread (from any thread); dropped if `context` is gone.
void toWindow(QObject *context, std::function<void()> call);
