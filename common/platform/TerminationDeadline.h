#pragma once

// Every program of the station ends within Seconds of SIGTERM or SIGINT, whatever holds it.
// The program's own orderly stop comes first (a run that stops at its next safe point, a
// window that closes); a program that is still there Seconds after the first signal is ended
// by a thread of its own (ProgramEnd: the reason on standard error and in the program log,
// exit code 128 + the signal), since a thread waiting inside the database engine can neither
// be freed nor joined.
//
// The engine's client library takes SIGINT and SIGTERM at the process's first attach or
// create, before the call goes into the engine (it replaces the default action and even an
// ignored signal). Its handler calls a handler installed before it, then shuts the engine
// down on a thread of its own, which waits on the engine's shared locks like any other call,
// and does not end the process. A handler installed after that first call replaces the
// library's for good; later attaches leave it in place.
namespace TerminationDeadline {

inline constexpr int Seconds = 5;

// First thing in main, before the engine is loaded: from then on the first SIGTERM or SIGINT
// starts the deadline. Until the program takes a signal with handle(), the signal keeps its
// default action, or, once the engine's library took it, the library's shutdown.
void arm();

// The program's orderly reaction to `signal`, run from the signal handler (so async-signal-
// safe only: an atomic store, a byte written to a pipe); nullptr gives the signal back its
// default action. Takes the signal back from the engine's library: call once the engine is
// loaded (after the first attach). A signal that came earlier is handed to `orderly` at once.
// Works without arm() as well, without the deadline.
void handle(int signal, void (*orderly)(int));

// Work that the deadline must not cut once begun, because stopping it half-way loses what a
// peer already took (the orders the web service may have stored, whose web ids must be
// written back). While a Hold lives the deadline waits for it; such work is bounded by its
// own limits (the web exchange's, the database's).
class Hold
{
public:
    Hold();
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
};

} // namespace TerminationDeadline
