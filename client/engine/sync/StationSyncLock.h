#pragma once

#include "db/DatabaseLocation.h"

#include <QString>

#include <memory>

#include <sys/types.h>

class DatabaseWideLock;

// Keeps two synchronisations of one station from running at once, whichever programs
// start them (the client, korvsync, a copy of the client under another name with an INI
// file of its own). The station is its database and its id, so the lock belongs to them
// and not to an INI file:
// - a database file opened in-process: a byte of the database file itself, locked through
//   its open file (so a hard link or any other path to the file meets the same lock), and a
//   lock file beside it named after the station ("korvcon.fdb.station-7.sync.lock"), locked
//   with flock, which also holds while the file is not there yet;
// - a database on a Firebird server: a row of its own in PARAMETRO ("pLOCK_SYNC_STATION_7")
//   held by an open transaction, seen by every computer that reaches that server.
// Either way the lock goes when its holder ends, however it ends, so a crashed process
// never leaves the station busy. Two holders in one process exclude each other as well.
class StationSyncLock
{
public:
    enum class Result {
        Acquired,
        Busy,
        Unavailable
    };

    // The station an INI file describes: its Database section and InfoDispositivo's id.
    explicit StationSyncLock(const QString &iniPath);
    StationSyncLock(DatabaseLocation database, int stationId);
    ~StationSyncLock();
    StationSyncLock(const StationSyncLock &) = delete;
    StationSyncLock &operator=(const StationSyncLock &) = delete;

    // Busy: another run holds the station. Unavailable: the lock cannot be made (no
    // database named, a folder that takes no file, a server that cannot be reached);
    // reason() says why.
    Result tryLock();
    void unlock();
    bool held() const;
    // The lock file, or "HOST:PATH (pLOCK_SYNC_STATION_7)" for a server's database.
    QString where() const;
    const QString &reason() const { return m_reason; }

    // "/srv/korv/korvcon.fdb", 7 -> "/srv/korv/korvcon.fdb.station-7.sync.lock" (links resolved).
    static QString filePathFor(const QString &databasePath, int stationId);
    // The key of the server lock (its PARAMETRO row is DatabaseWideLock::rowId of it).
    static QString databaseKeyFor(int stationId);

private:
    Result lockFile();
    Result lockBesideDatabase();
    void closeDatabaseFd();

    // Where the stations' bytes begin in the database file: far past any database's end.
    static constexpr off_t kStationBytes = off_t(1) << 62;
    Result lockDatabase();

    DatabaseLocation m_database;
    int m_stationId = 0;
    int m_fd = -1;
    int m_databaseFd = -1; // the database file, holding the station's byte
    std::unique_ptr<DatabaseWideLock> m_databaseLock;
    QString m_reason;
};
