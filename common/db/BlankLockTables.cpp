#include "db/BlankLockTables.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A table's header begins with its memory's type and versions; a blank one has only zeros
// there, or not even that much.
constexpr int kHeaderBytes = 8;

class Descriptor
{
public:
    explicit Descriptor(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW))
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// The exclusive lock on the open file, trying until the deadline: the lock of a program being
// ended goes within milliseconds, and nothing here may wait for ever.
bool lockBefore(int fd, const QDeadlineTimer &deadline)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
            return false;
        ::usleep(10000);
    }
}

bool isBlank(int fd)
{
    char header[kHeaderBytes] = {};
    const ssize_t read = ::pread(fd, header, sizeof header, 0);
    return read >= 0 && std::all_of(header, header + read, [](char byte) { return byte == 0; });
}

// Whether the path still names the open file (nothing put another in its place).
bool namesFile(const QString &path, int fd)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

void BlankLockTables::clear(const QString &lockFolder, int waitMs)
{
    // The engine's own start lock, as the engine takes it. It is not made here: with no such
    // file no engine has used the folder, and a folder we may not read is not ours to clear.
    const Descriptor start(lockFolder + QStringLiteral("/fb_init"));
    const QDeadlineTimer deadline(waitMs);
    if (!start.isOpen() || !lockBefore(start.fd(), deadline))
        return;
    // A table is named after its database's file ("fb_lock_" and hexadecimal digits); the
    // engine's other files there (a table's dump, say) are none of ours.
    static const QRegularExpression tableName(QStringLiteral("^fb_lock_[0-9a-fA-F]+$"));
    const QStringList names = QDir(lockFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!tableName.match(name).hasMatch())
            continue;
        const QString path = lockFolder + QLatin1Char('/') + name;
        const Descriptor table(path);
        // A table with a header is someone's, in use or not: the engine takes it up as it is.
        if (!table.isOpen() || !isBlank(table.fd()))
            continue;
        // Blank. While the start lock is ours no live engine is setting a table up, so a lock
        // held on a blank one is a killed program's, about to go (or that of a program that has
        // just read the blank header and is giving up). Once it has gone, the table goes too,
        // and the next attach sets up a new one.
        if (lockBefore(table.fd(), deadline) && isBlank(table.fd()) && namesFile(path, table.fd()))
            ::unlink(QFile::encodeName(path).constData());
    }
}
