#include "platform/TerminationDeadline.h"

#include "platform/ProgramEnd.h"

#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Orderly = void (*)(int);

std::atomic<Orderly> g_orderly[NSIG];
std::atomic<bool> g_received[NSIG];
std::atomic<int> g_firstSignal{0};
std::atomic<int> g_wakeDeadline{-1}; // write end of the deadline thread's pipe
std::atomic<int> g_holds{0};

bool isOwnHandler(int signal);

// Only async-signal-safe calls, and errno as the interrupted code left it.
void onSignal(int signal)
{
    const int savedErrno = errno;
    g_received[signal].store(true);
    int none = 0;
    if (g_firstSignal.compare_exchange_strong(none, signal)) {
        const int wake = g_wakeDeadline.load();
        const char byte = 1;
        if (wake >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(wake, &byte, 1);
        }
    }
    if (const Orderly orderly = g_orderly[signal].load()) {
        orderly(signal);
    } else if (isOwnHandler(signal)) {
        // Nobody else reacts to it: its default action, as if this handler were not there.
        ::signal(signal, SIG_DFL);
        ::raise(signal); // delivered as the handler returns
    }
    // Otherwise the engine's library called it from its own handler and shuts the engine down.
    errno = savedErrno;
}

bool isOwnHandler(int signal)
{
    struct sigaction current = {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == onSignal;
}

void install(int signal)
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(signal);
    }
}

void awaitDeadline(int wake)
{
    char byte = 0;
    while (::read(wake, &byte, 1) < 0 && errno == EINTR) {
    }
    const int signal = g_firstSignal.load();
    // The program has Seconds after the signal, and again Seconds after the last work that
    // held the deadline, to end on its own.
    std::this_thread::sleep_for(std::chrono::seconds(TerminationDeadline::Seconds));
    while (g_holds.load() > 0) {
        while (g_holds.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::seconds(TerminationDeadline::Seconds));
    }
    ProgramEnd::now("signal",
                    QStringLiteral("não terminou em %1 s depois do sinal %2 e foi encerrado sem esperar mais")
                        .arg(TerminationDeadline::Seconds)
                        .arg(signalName(signal)),
                    128 + signal);
}

} // namespace

void TerminationDeadline::arm()
{
    static std::once_flag armed;
    std::call_once(armed, [] {
        int pipe[2] = {-1, -1};
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return;
        // Lives as long as the process; never joined.
        std::thread([wake = pipe[0]] { awaitDeadline(wake); }).detach();
        g_wakeDeadline.store(pipe[1]);
        for (const int signal : {SIGTERM, SIGINT})
            install(signal);
    });
}

void TerminationDeadline::handle(int signal, void (*orderly)(int))
{
    if (signal <= 0 || signal >= NSIG)
        return;
    g_orderly[signal].store(orderly);
    install(signal);
    if (orderly && g_received[signal].load())
        orderly(signal);
}

TerminationDeadline::Hold::Hold()
{
    ++g_holds;
}

TerminationDeadline::Hold::~Hold()
{
    --g_holds;
}
