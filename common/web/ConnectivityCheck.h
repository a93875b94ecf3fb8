#pragma once

#include "failure/Result.h"

#include <QString>

#include <chrono>

// The connectivity check: a real connection attempt (TCP and TLS handshake) to the probe
// address, bounded by `wait`. Reachable when an attempt succeeds within the wait; an attempt
// that fails early is made once more while the wait lasts, never more, and never two at a
// time, so that a check costs the probed server one connection (two at most). An attempt
// slower than the wait counts as offline and is abandoned when the wait ends: nothing of
// a check goes on after it returns. The check runs on the calling thread, which it holds
// for the wait at most (less when the answer is known earlier).
// A failure's reason says why the check failed: the probe address and the cause
// ("https://…/: o certificado não é deste endereço"); its kind is the last attempt's
// (RefusedAddress for an address that is not https://, NoReply when the wait ran out).
Result<void> checkWebConnection(std::chrono::milliseconds wait, const QString &probeAddress,
                                const QString &caFile = {});
