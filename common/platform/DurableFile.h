#pragma once

#include "failure/Result.h"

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
// is untouched and the failure's reason says what went wrong, in the station's language
// ("disco cheio", "permissão negada" …). Where the folder takes no new file but the file
// itself is writable, the file is rewritten in place, its old bytes put back on failure.
Result<void> replace(const QString &path, const QByteArray &bytes, int newFileMode = 0644);

// Flushes an open file's buffers and syncs it to disk; a failure when either fails. For
// files written piece by piece before they are renamed into place.
Result<void> sync(QFileDevice &file);

// Makes everything written on the file system that holds `path` durable at once, where
// syncing each file would cost one flush per file; a failure when the flush reports a
// failed write.
Result<void> syncFileSystem(const QString &path);

// Syncs a folder's entries, so that renames into or out of it survive a power cut.
Result<void> syncFolder(const QString &folder);

// Writes all of `size` bytes to `fd`, again after an interrupted or partial write; false
// (errno set) when a write fails.
bool writeAll(int fd, const char *data, qint64 size);

// A station user's text for an errno value of a failed write.
QString reasonFor(int errorNumber);

// A failed write as a Failure: of kind NoSpace for a full disk or quota, WriteFailed for
// anything else, its reason reasonFor's text.
Failure failureFor(int errorNumber);

} // namespace DurableFile
