#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// Writes that either reach the disk whole or leave the old file as it was. A full disk, a
// quota or an I/O error half-way never puts a short file in place of a good one: every
// write's result is checked, the new bytes are flushed and synced before the rename, and
// a file that could not be completed is removed instead of renamed.
namespace DurableFile {

// Replaces `path` with `bytes` through a temporary file beside it. An existing file keeps
// its permissions; a new one gets `newFileMode` (less the umask). On failure the old file
// is untouched and `why` (when given) says what went wrong, in the station's language
// ("disco cheio", "permissão negada" …). Where the folder takes no new file but the file
// itself is writable, the file is rewritten in place, its old bytes put back on failure.
bool replace(const QString &path, const QByteArray &bytes, QString *why = nullptr, int newFileMode = 0644);

// Flushes an open file's buffers and syncs it to disk; false (with `why`) when either
// fails. For files written piece by piece before they are renamed into place.
bool sync(QFileDevice &file, QString *why = nullptr);

// Makes everything written on the file system that holds `path` durable at once, where
// syncing each file would cost one flush per file; false (with `why`) when the flush
// reports a failed write.
bool syncFileSystem(const QString &path, QString *why = nullptr);

// Syncs a folder's entries, so that renames into or out of it survive a power cut.
bool syncFolder(const QString &folder, QString *why = nullptr);

// Writes all of `size` bytes to `fd`, again after an interrupted or partial write; false
// (errno set) when a write fails.
bool writeAll(int fd, const char *data, qint64 size);

// A station user's text for an errno value of a failed write.
QString reasonFor(int errorNumber);

} // namespace DurableFile
