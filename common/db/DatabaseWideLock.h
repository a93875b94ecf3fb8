#pragma once

#include "db/DatabaseLocation.h"
#include "failure/Result.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// A lock seen by every process attached to the station's database, on this computer or on
// other stations of a Firebird server: one PARAMETRO row of its own, updated by a
// transaction that stays open while the lock is held. When a holder dies, the engine ends
// its transaction, so the lock is never left held.
class DatabaseWideLock
{
public:
    DatabaseWideLock(DatabaseLocation location, QString key);
    ~DatabaseWideLock();
    DatabaseWideLock(const DatabaseWideLock &) = delete;
    DatabaseWideLock &operator=(const DatabaseWideLock &) = delete;

    // Tries for at most `wait`, in attempts of about a second each, running `between`
    // after each attempt that found the lock held elsewhere; a failure of `between` (a stop
    // asked for) ends the wait with it. A failure when the lock could not be had: of kind
    // RowInUse when it was held past the wait, Database when the database could not be
    // reached.
    Result<void> acquire(std::chrono::milliseconds wait, const std::function<Result<void>()> &between = {});
    void release();
    bool held() const;

    // The row a lock of `key` updates.
    static QString rowId(const QString &key);

private:
    Result<void> attach();
    Result<void> ensureRow();
    // Of kind RowInUse when another transaction holds the row.
    Result<void> tryOnce();

    struct Handles;
    DatabaseLocation m_location;
    QString m_key;
    std::unique_ptr<Handles> m_handles;
};
