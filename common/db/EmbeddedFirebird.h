#pragma once

#include "failure/Result.h"

#include <QString>

// Prepares the Firebird engine configuration used when a database file is opened
// in-process (empty host name). The engine's default mode locks a file to one process;
// the client, the updater, the provisioning tool and the order-entry software must be
// able to attach at once, so the engine runs as SuperClassic from a configuration folder
// of our own (a copy of the system's engine folder with that one setting changed).
//
// Call once per process before the first database connection. When the environment
// already names an engine folder (FIREBIRD), that folder is used as it is. Either way the
// lock folder's blank lock tables are cleared first (BlankLockTables).
namespace EmbeddedFirebird {

// The folder in use; fails when no engine was found or its folder could not be made.
Result<QString> prepare();

// Where the engine keeps the memory that every process using it on this machine shares (its
// lock tables, its trace and mapping memory): FIREBIRD_LOCK, or the engine's default.
QString lockFolder();

} // namespace EmbeddedFirebird
