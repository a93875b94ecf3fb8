#include "windows/ClientStart.h"
#include "windows/DialogPrompter.h"
#include "windows/TfMMenu.h"

#include "config/ConfigFile.h"
#include "log/ProgramLog.h"
#include "platform/FirstCopy.h"
#include "platform/ProgramEnd.h"
#include "platform/SingleInstance.h"
#include "platform/StartProof.h"
#include "platform/TerminationDeadline.h"
#include "platform/VersionInfo.h"
#include "text/StationLocale.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Ending the client (SIGTERM, SIGINT) closes its window; if that has not ended it within
    // seconds (a thread held in the database engine), it is ended at once.
    TerminationDeadline::arm();
    // A second copy of the same executable shows nothing of its own: it asks the running
    // copy to bring its window to the front and ends with 1.
    SingleInstance instance(SingleInstance::nameForExecutable(QString::fromLocal8Bit(argv[0])));
    bool answered = false;
    const SingleInstance::Result guard = takeFirstCopy(instance, argc, argv, &answered);
    if (guard == SingleInstance::Result::AlreadyRunning && answered)
        return 1;

    QApplication app(argc, argv);
    useStationLocale();
    ClientStart::nameApplication();
    ProgramLog::Session log(QStringLiteral("KORVCon"), ConfigFile::clientPath());
    ProgramEnd::identify(QStringLiteral("KORVCon"), ConfigFile::clientPath());
    DialogPrompter prompter;
    // The running copy did not come forward: the start says why it shows nothing else.
    if (guard == SingleInstance::Result::AlreadyRunning) {
        const QString text = notAnsweredText(ClientStart::ApplicationTitle, QCoreApplication::applicationDirPath());
        fprintf(stderr, "%s\n", qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
        prompter.inform(ClientStart::ApplicationTitle, text, Prompter::Severity::Error);
        return 1;
    }
    // A lock file that may not be used says so: the guard is not skipped.
    if (guard == SingleInstance::Result::Refused) {
        prompter.inform(ClientStart::ApplicationTitle, instance.problem(), Prompter::Severity::Error);
        return 1;
    }
    return log.ended(ClientStart::run(ConfigFile::clientPath(), prompter, [&instance](TfMMenu &window) {
        instance.listen([&window] { ClientStart::bringToFront(window); });
        // The window is up and the database opened: an updater waiting for this version's
        // start learns that it started.
        StartProof::write(QCoreApplication::applicationDirPath(), TVersionInfo().fileVersion().code());
    }));
}
