#include "platform/TerminationSignals.h"
#include "platform/TerminationDeadline.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

// Only async-signal-safe calls, and errno as the interrupted code left it. The write never
// blocks: when the pipe is full, a wake-up is pending already.
void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::send(g_pipe[0], &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = savedErrno;
}
} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Every pending wake-up at once: many signals make one request.
        char bytes[256];
        while (::read(g_pipe[1], bytes, sizeof bytes) > 0) {
        }
        emit terminationRequested();
    });
    // Through the deadline, which ends the program if the quit has not ended it in time.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        TerminationDeadline::handle(signal, onSignal);
}

TerminationSignals::~TerminationSignals()
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        TerminationDeadline::handle(signal, nullptr);
}
