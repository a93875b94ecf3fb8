#pragma once

#include "web/WebApi.h"

// The program log's line for a web exchange that did not complete: the host, the failure's
// kind, its reason as the user saw it and the transport's own (libcurl's, English) detail.
// Nothing for a completed exchange.
void logWebFailure(const QString &host, const WebFailure &failure, const QString &transportDetail);

// The kind's name as the log writes it ("Unreachable", "Tls" ...).
const char *webFailureKindName(WebFailure::Kind kind);
