#pragma once

#include "failure/Result.h"
#include "web/StationIdentity.h"

class Tdm;

// Reads the station identity afresh: station id, key and name from the INI file, the last
// update mark through the parameter lookup, and the unit id, unit key and unit-database id
// in one statement. Fails when the database cannot be read (a non-numeric unit id, no
// connection); the connection is closed on return either way.
Result<StationIdentity> loadStationIdentity(Tdm &dm);
