#include "platform/ProgramEnd.h"

#include "log/ProgramLog.h"

#include <cstdlib>
#include <mutex>

#include <unistd.h>

namespace {

struct State
{
    std::mutex mutex;
    QString program;
    QString iniPath;
    bool exitHandlerRegistered = false;
    bool logTornDown = false; // the process is ending: the log's own state is going away
};

// Never destroyed: an end may come while the process runs its exit handlers.
State &state()
{
    static State *const whole = new State;
    return *whole;
}

void markLogTornDown()
{
    const std::lock_guard lock(state().mutex);
    state().logTornDown = true;
}

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written <= 0)
            return;
        done += written;
    }
}

} // namespace

void ProgramEnd::identify(const QString &program, const QString &iniPath)
{
    // The log is made before the exit handler is registered, so that the handler runs before
    // the log is torn down at exit.
    ProgramLog::isOpen();
    State &whole = state();
    const std::lock_guard lock(whole.mutex);
    whole.program = program;
    whole.iniPath = iniPath;
    if (!whole.exitHandlerRegistered) {
        std::atexit(markLogTornDown);
        whole.exitHandlerRegistered = true;
    }
}

void ProgramEnd::now(const char *topic, const QString &reason, int exitCode)
{
    State &whole = state();
    // Held until the end: a second end waits here and never runs.
    whole.mutex.lock();
    const QString prefix = whole.program.isEmpty() ? QString() : whole.program + QStringLiteral(": ");
    writeAll(STDERR_FILENO, (prefix + reason + QLatin1Char('\n')).toUtf8());
    if (!whole.logTornDown) {
        if (!ProgramLog::isOpen() && !whole.iniPath.isEmpty())
            ProgramLog::open(whole.program, whole.iniPath);
        ProgramLog::write(topic, reason);
        ProgramLog::write("end", QStringLiteral("ended at once, exit code %1").arg(exitCode));
    }
    ::_exit(exitCode);
}
