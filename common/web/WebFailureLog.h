#pragma once

#include "failure/Failure.h"

// The program log's line for a web exchange that did not complete: the host, the failure's
// kind, its reason as the user saw it and the transport's own (libcurl's, English) detail.
// Nothing for a completed exchange.
void logWebFailure(const QString &host, const Failure &failure);
