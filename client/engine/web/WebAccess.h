#pragma once

#include "failure/Result.h"
#include "web/WebApi.h"

#include <functional>

class Tdm;

// The web service as this installation reaches it: its addresses and CA file from the
// installation settings of the client's INI file.
WebAddresses webAddressesOf(const Tdm &dm);

// The connectivity check with the database module's waiting time (m_connectivityWaitTimer).
// Offline is a failure of kind Unreachable whose reason is the check's own: the probe
// address and the cause.
Result<void> checkWebConnection(const Tdm &dm);
