#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// Bounds on waits that nothing inside the waiting call can end (a socket without a timeout,
// a lock of another process). One thread of the process watches every deadline armed here;
// once one passes before it is disarmed, that thread runs its function, outside the watch's
// own lock. The thread lives as long as the process: it is never joined, so that its state is
// never destroyed under it.
namespace DeadlineWatch {

// Watches one wait; returns its ticket.
std::uint64_t arm(std::chrono::steady_clock::duration after, std::function<void()> onPassed);
// Ends the watch of a wait; true when its deadline had passed.
bool disarm(std::uint64_t ticket);
// True when the deadline of a wait still watched has passed.
bool passed(std::uint64_t ticket);

} // namespace DeadlineWatch
