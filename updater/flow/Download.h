#pragma once

#include "config/InstallSettings.h"
#include "failure/Result.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

// The updater's download through the transfer layer: one file over HTTPS, HEAD then GET on
// one connection, only status 200 accepted, redirects not followed, certificates verified
// (system store plus the optional CA file).
namespace Download {

// Called after every write with the percentage received so far (0..100).
using Progress = std::function<void(int percent)>;

// The expected size from the response's header lines: the first line that contains
// "CONTENT-LENGTH:" (in upper case, anywhere in the line) gives everything after its first
// colon, read as a signed 32-bit integer with leading blanks allowed; 0 when no line has
// it, the value cannot be read or does not fit 32 bits. Later lines are not looked at.
qint64 expectedSizeFrom(const std::vector<std::string> &headerLines);

// The percentage after `received` bytes when `expected` were announced: the integer part
// of 100 * received / max(expected, received); 100 when nothing usable was announced.
int percentOf(qint64 received, qint64 expected);

// Downloads `url` into `target`. The body goes to target + ".part" first, which is
// renamed to `target` only when the whole transfer succeeded: a broken transfer never
// leaves a file under the package's name (the ".part" stays and is truncated by the next
// try). The connection and every stretch without a byte are bounded by `stallSeconds`
// (Installation/WebStallSeconds); a slow download that keeps moving is not. A failure's
// reason is a Portuguese text that names the step and the cause, its detail libcurl's text
// for the log; a file that cannot be written fails as WriteFailed.
Result<void> downloadFile(const QString &url, const QString &target, const QString &caFile, const Progress &progress,
                          int stallSeconds = InstallSettings::DefaultWebStallSeconds);

QString partialPath(const QString &target);

} // namespace Download
