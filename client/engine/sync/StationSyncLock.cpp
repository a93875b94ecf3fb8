#include "engine/sync/StationSyncLock.h"

#include "config/ConfigFile.h"
#include "db/DatabaseWideLock.h"
#include "platform/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int stationIdOf(const QString &iniPath)
{
    return ConfigFile(iniPath).read(Settings::StationId);
}

} // namespace

StationSyncLock::StationSyncLock(const QString &iniPath)
    : StationSyncLock(DatabaseLocation::fromIni(iniPath), stationIdOf(iniPath))
{
}

StationSyncLock::StationSyncLock(DatabaseLocation database, int stationId)
    : m_database(std::move(database))
    , m_stationId(stationId)
{
    m_database.host = m_database.host.trimmed();
    m_database.path = m_database.path.trimmed();
}

StationSyncLock::~StationSyncLock()
{
    unlock();
}

QString StationSyncLock::filePathFor(const QString &databasePath, int stationId)
{
    QFileInfo database(databasePath);
    // Two INI files may name one database differently (a link, a relative path): the lock
    // sits beside the file itself.
    if (database.exists())
        database = QFileInfo(database.canonicalFilePath());
    return database.absoluteDir().filePath(
        QStringLiteral("%1.station-%2.sync.lock").arg(database.fileName()).arg(stationId));
}

QString StationSyncLock::databaseKeyFor(int stationId)
{
    return QStringLiteral("SYNC_STATION_%1").arg(stationId);
}

QString StationSyncLock::where() const
{
    if (m_database.host.isEmpty())
        return filePathFor(m_database.path, m_stationId);
    return QStringLiteral("%1 (%2)").arg(m_database.attachmentName(),
                                         DatabaseWideLock::rowId(databaseKeyFor(m_stationId)));
}

bool StationSyncLock::held() const
{
    return m_fd >= 0 || (m_databaseLock && m_databaseLock->held());
}

StationSyncLock::Result StationSyncLock::tryLock()
{
    if (held())
        return Result::Acquired;
    m_reason.clear();
    if (m_database.path.isEmpty()) {
        m_reason = QStringLiteral("a estação não tem base de dados (Database/PathDB)");
        return Result::Unavailable;
    }
    return m_database.host.isEmpty() ? lockFile() : lockDatabase();
}

StationSyncLock::Result StationSyncLock::lockFile()
{
    // The database file itself carries the station's lock, one byte per station far past
    // anything the engine writes: a second path to the same file (a hard link) meets it.
    if (QFileInfo::exists(m_database.path)) {
        const FileLock::Attempt byte = FileLock::lockByteOf(m_database.path, kStationBytes + m_stationId);
        if (byte.result == FileLock::Result::Busy)
            return Result::Busy;
        m_databaseFd = byte.fd; // a file this user cannot write is locked by the lock file alone
    }
    const Result result = lockBesideDatabase();
    if (result != Result::Acquired)
        closeDatabaseFd();
    return result;
}

StationSyncLock::Result StationSyncLock::lockBesideDatabase()
{
    const QString path = filePathFor(m_database.path, m_stationId);
    // A file made by another user (korvsync run by an administrator) is locked through
    // read access.
    const FileLock::Attempt attempt = FileLock::acquire(path, 0644, O_NOFOLLOW, true);
    switch (attempt.result) {
    case FileLock::Result::Acquired:
        m_fd = attempt.fd;
        return Result::Acquired;
    case FileLock::Result::Busy:
        return Result::Busy;
    case FileLock::Result::Unavailable:
        break;
    }
    if (!attempt.opened)
        m_reason = QStringLiteral("não foi possível criar o arquivo de bloqueio %1 (%2)")
                       .arg(path, QString::fromLocal8Bit(strerror(attempt.error)));
    return Result::Unavailable;
}

StationSyncLock::Result StationSyncLock::lockDatabase()
{
    const QString key = databaseKeyFor(m_stationId);
    m_databaseLock = std::make_unique<DatabaseWideLock>(m_database, key);
    // One attempt: a run that finds the station busy is refused at once.
    const ::Result<void> taken = m_databaseLock->acquire(std::chrono::milliseconds(0));
    if (taken)
        return Result::Acquired;
    m_databaseLock.reset();
    if (taken.failure().kind == Failure::Kind::RowInUse)
        return Result::Busy;
    m_reason = taken.failure().reason;
    return Result::Unavailable;
}

void StationSyncLock::closeDatabaseFd()
{
    if (m_databaseFd >= 0) {
        ::close(m_databaseFd);
        m_databaseFd = -1;
    }
}

void StationSyncLock::unlock()
{
    closeDatabaseFd();
    if (m_fd >= 0) {
        ::close(m_fd); // closing the descriptor drops the lock
        m_fd = -1;
    }
    m_databaseLock.reset(); // ends the transaction that holds the row
}
