#pragma once

#include "db/DatabaseLocation.h"

#include <QByteArray>
#include <QString>

#include <ibase.h>

// Small pieces of Firebird's own client interface, for the work that Qt's driver cannot do
// (creating and shutting down databases, transactions with a lock time-out).
namespace FirebirdStatus {

// True when a call reported an error in its status vector.
bool failed(const ISC_STATUS *status);
// The engine's messages of a status vector, joined by " - ".
QString text(const ISC_STATUS *status);
// Attach parameters with the location's user and password (and any further raw ones).
QByteArray attachParameters(const DatabaseLocation &location, const QByteArray &extra = {});

} // namespace FirebirdStatus
