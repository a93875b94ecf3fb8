#include "engine/sync/StationSyncLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

StationSyncLock::StationSyncLock(const QString &iniPath)
    : m_path(pathFor(iniPath))
{
}

StationSyncLock::~StationSyncLock()
{
    unlock();
}

QString StationSyncLock::pathFor(const QString &iniPath)
{
    QFileInfo ini(iniPath);
    // A link to the INI file locks beside the file itself.
    if (ini.exists())
        ini = QFileInfo(ini.canonicalFilePath());
    return ini.absoluteDir().filePath(ini.completeBaseName() + QStringLiteral(".sync.lock"));
}

StationSyncLock::Result StationSyncLock::tryLock()
{
    if (m_fd >= 0)
        return Result::Acquired;
    const QByteArray path = QFile::encodeName(m_path);
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A file made by another user (korvsync run by an administrator) is locked through
    // read access: flock needs no more.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::Busy : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

void StationSyncLock::unlock()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // closing the descriptor drops the lock
    m_fd = -1;
}
