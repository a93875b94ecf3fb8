#pragma once

#include "db/DatabaseLocation.h"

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
    // after each attempt that found the lock held elsewhere. False with the reason when the
    // lock could not be had (held past the wait, or the database could not be reached).
    bool acquire(std::chrono::milliseconds wait, const std::function<void()> &between = {}, QString *error = nullptr);
    void release();
    bool held() const;

    // The row a lock of `key` updates.
    static QString rowId(const QString &key);

private:
    bool attach(QString *error);
    bool ensureRow(QString *error);
    bool tryOnce(bool *busy, QString *error);

    struct Handles;
    DatabaseLocation m_location;
    QString m_key;
    std::unique_ptr<Handles> m_handles;
};
