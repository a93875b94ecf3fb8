#include "updater/flow/ClientStartProof.h"

#include "platform/ProcessLauncher.h"
#include "platform/StartProof.h"

#include <QElapsedTimer>

namespace ClientStartProof {

namespace {

constexpr int kLookEveryMs = 100;

} // namespace

Outcome run(const QString &clientPath, const QString &folder, const QString &code, int boundSeconds, const Wait &wait)
{
    // A mark of an earlier start never vouches for this one.
    StartProof::clear(folder);
    const qint64 pid = startWatchedProgram(clientPath);
    if (pid == 0)
        return Outcome::NotStarted;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // The mark is looked at before the process: a client may prove its start and end soon after.
        if (StartProof::read(folder) == code)
            return Outcome::Started;
        if (!processRunning(pid))
            return StartProof::read(folder) == code ? Outcome::Started : Outcome::EndedFirst;
        if (waited.elapsed() >= qint64(boundSeconds) * 1000) {
            endProcess(pid);
            return Outcome::NoProof;
        }
        wait(kLookEveryMs);
    }
}

QString reasonFor(Outcome outcome, int boundSeconds)
{
    switch (outcome) {
    case Outcome::Started:
        return {};
    case Outcome::NotStarted:
        return QStringLiteral("o programa não pôde ser iniciado");
    case Outcome::EndedFirst:
        return QStringLiteral("o programa terminou antes de abrir a sua janela e o banco de dados");
    case Outcome::NoProof:
        return QStringLiteral("o programa não abriu a sua janela e o banco de dados em %1 s e foi encerrado")
            .arg(boundSeconds);
    }
    return {};
}

} // namespace ClientStartProof
