#include "platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>


#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance(const QString &name)
    : m_name(name)
{
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the descriptor drops the lock
}

QString SingleInstance::nameForExecutable(const QString &executablePath)
{
    return QFileInfo(executablePath).completeBaseName();
}

QString SingleInstance::lockPathFor(const QString &name)
{
    QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (dir.isEmpty() || !QFileInfo(dir).isWritable())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("%1.instance.lock").arg(name));
}

SingleInstance::Result SingleInstance::acquire()
{
    if (m_fd >= 0)
        return Result::First;
    const QByteArray path = QFile::encodeName(lockPathFor(m_name));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::AlreadyRunning : Result::Unavailable;
    }
    m_fd = fd;
    return Result::First;
}
