#pragma once

#include <QString>

#include <chrono>

// The connectivity check: a worker thread makes real connection attempts (TCP and TLS
// handshake) to the probe address, one after another, while the calling thread waits for
// `wait`; the answer is the outcome of the latest attempt finished by then. An attempt
// slower than the wait therefore counts as offline. Each call has its own worker and its
// own result; a worker still in an attempt when its call returns abandons it at once.
bool checa_conexao_web(std::chrono::milliseconds wait, const QString &probeAddress, const QString &caFile = {});

namespace ConnectivityCheck {
// Probe workers still running (they end shortly after their call returns).
int runningWorkers();
} // namespace ConnectivityCheck
