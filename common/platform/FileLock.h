#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

// An exclusive lock on a file without waiting, held while the descriptor stays open: the
// system lets it go when the holder closes it or ends, a crash included.
namespace FileLock {

enum class Result {
    Acquired,
    Busy,
    Unavailable
};

struct Attempt
{
    Result result = Result::Unavailable;
    int fd = -1;         // the open, locked file when Acquired; close it to let the lock go
    int error = 0;       // errno of the open or the lock that failed
    bool opened = false; // false: the file could not be opened (or made)
};

// Opens the file, creating it with `mode`, and locks it. `openFlags` are added to the
// open (O_NOFOLLOW, say). With `readOnlyFallback`, a file another user made is opened for
// reading only: flock needs no more.
inline Attempt acquire(const QString &path, mode_t mode, int openFlags = 0, bool readOnlyFallback = false)
{
    const QByteArray name = QFile::encodeName(path);
    Attempt attempt;
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | openFlags, mode);
    if (fd < 0 && errno == EACCES && readOnlyFallback)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | openFlags);
    if (fd < 0) {
        attempt.error = errno;
        return attempt;
    }
    attempt.opened = true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        attempt.error = errno;
        ::close(fd);
        attempt.result = attempt.error == EWOULDBLOCK ? Result::Busy : Result::Unavailable;
        return attempt;
    }
    attempt.fd = fd;
    attempt.result = Result::Acquired;
    return attempt;
}

// Locks one byte (`offset`) of an existing file for writing, without waiting, through the
// open file itself: the lock belongs to the file (its device and inode), so every path to it
// (a hard link, a symbolic link, another mount) meets the same lock. Two opens in one
// process exclude each other too. Nothing is written; the byte may lie past the file's end.
inline Attempt lockByteOf(const QString &path, off_t offset)
{
    const QByteArray name = QFile::encodeName(path);
    Attempt attempt;
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        attempt.error = errno;
        return attempt;
    }
    attempt.opened = true;
    struct flock byte = {};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = offset;
    byte.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &byte) != 0) {
        attempt.error = errno;
        ::close(fd);
        attempt.result = (attempt.error == EAGAIN || attempt.error == EACCES) ? Result::Busy : Result::Unavailable;
        return attempt;
    }
    attempt.fd = fd;
    attempt.result = Result::Acquired;
    return attempt;
}

} // namespace FileLock
