#pragma once

#include <QString>

// Keeps two synchronisations of one station from running at once, whichever programs
// start them (the client, korvsync). The lock is a file beside the station's INI file,
// locked with flock: the system drops it when the holder ends, however it ends, so a
// crashed process never leaves the station busy. Two holders in one process exclude each
// other as well.
class StationSyncLock
{
public:
    enum class Result { Acquired, Busy, Unavailable };

    explicit StationSyncLock(const QString &iniPath);
    ~StationSyncLock();
    StationSyncLock(const StationSyncLock &) = delete;
    StationSyncLock &operator=(const StationSyncLock &) = delete;

    // Busy: another run holds the station. Unavailable: the lock file cannot be made.
    Result tryLock();
    void unlock();
    bool held() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }

    // "KORVCon.ini" -> "KORVCon.sync.lock" in the same folder.
    static QString pathFor(const QString &iniPath);

private:
    QString m_path;
    int m_fd = -1;
};
