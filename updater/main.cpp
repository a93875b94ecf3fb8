// KORVCON_UPDATE: checks the client's version, downloads and installs its new package.
#include "updater/TfMain.h"
#include "updater/flow/UpdaterTdm.h"

#include "config/ConfigFile.h"
#include "log/ProgramLog.h"
#include "platform/ProcessLauncher.h"
#include "platform/FirstCopy.h"
#include "platform/ProgramEnd.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationDeadline.h"
#include "text/StationLocale.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    // The engine's own shutdown is what SIGTERM and SIGINT do once the database is open; the
    // updater is ended a few seconds later all the same.
    TerminationDeadline::arm();
    // Two updaters over one installation would replace each other's files: a second copy
    // brings the running one forward and ends with 1.
    SingleInstance instance(SingleInstance::nameForExecutable(QString::fromLocal8Bit(argv[0])));
    bool answered = false;
    const SingleInstance::Result guard = takeFirstCopy(instance, argc, argv, &answered);
    if (guard == SingleInstance::Result::AlreadyRunning && answered)
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KORVCON_UPDATE"));
    useStationLocale();
    const QString folder = QCoreApplication::applicationDirPath();
    ProgramLog::Session log(QStringLiteral("KORVCON_UPDATE"),
                            ConfigFile::updaterPathFor(QCoreApplication::applicationFilePath()));
    ProgramEnd::identify(QStringLiteral("KORVCON_UPDATE"),
                         ConfigFile::updaterPathFor(QCoreApplication::applicationFilePath()));
    if (guard == SingleInstance::Result::AlreadyRunning) {
        QMessageBox::critical(
            nullptr, TfMain::FlowCaption,
            notAnsweredText(QStringLiteral("KORVCON_UPDATE"), folder).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        return 1;
    }
    // A lock file that may not be used says so; the station keeps its client.
    if (guard == SingleInstance::Result::Refused) {
        QMessageBox::critical(nullptr, TfMain::FlowCaption, instance.problem());
        startDetachedProgram(QDir(folder).filePath(QStringLiteral("KORVCon")));
        return 1;
    }

    UpdaterTdm dm(ConfigFile::updaterPathFor(QCoreApplication::applicationFilePath()));
    if (dm.start() == UpdaterTdm::StartResult::DatabaseUnreachable) {
        QString text = dm.databaseNotFoundText();
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QMessageBox::critical(nullptr, QStringLiteral("KORV Contratos - Atualização de Versão"), text);
        return 1;
    }
    TfMain window(folder, dm);
    instance.listen([&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    window.activateWindow(); // the flow starts with the first activation
    return log.ended(app.exec());
}
