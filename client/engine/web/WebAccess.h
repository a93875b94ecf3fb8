#pragma once

#include "web/WebApi.h"

#include <functional>

class Tdm;

// The web service as this installation reaches it: its addresses and CA file from the
// installation settings of the client's INI file.
WebAddresses webAddressesOf(const Tdm &dm);

// The connectivity check with the database module's waiting time (m_connectivityWaitTimer); `why` as
// the check's own.
bool checkWebConnection(const Tdm &dm, QString *why = nullptr);
