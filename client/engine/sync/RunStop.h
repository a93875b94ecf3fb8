#pragma once

// Raised by a run's breath when the run has been asked to stop (the program is ending).
// It is no std::exception, so that no step takes it for a failure of its own: it passes
// every step's handling, the import's open transaction is rolled back rather than committed,
// the day is not marked done, and the run ends as stopped.
struct RunStopped
{
};
