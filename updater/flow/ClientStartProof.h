#pragma once

#include <QString>

#include <functional>

// Starts a newly installed client and waits for it to prove that it started: the start
// mark (platform/StartProof) naming its version code. The client is watched, not owned:
// it keeps running when the updater ends.
namespace ClientStartProof {

enum class Outcome {
    Started,    // the mark names the code
    NotStarted, // the program could not be started at all
    EndedFirst, // the client ended before it left the mark
    NoProof,    // no mark within the bound; the client was ended
};

// Keeps the caller's window alive while it waits `ms` milliseconds.
using Wait = std::function<void(int ms)>;

Outcome run(const QString &clientPath, const QString &folder, const QString &code, int boundSeconds, const Wait &wait);

// A station user's text for an outcome other than Started ("terminou ao iniciar" …).
QString reasonFor(Outcome outcome, int boundSeconds);

} // namespace ClientStartProof
