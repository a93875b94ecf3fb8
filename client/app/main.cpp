#include "windows/DialogPrompter.h"
#include "engine/users/SessionState.h"
#include "engine/db/Tdm.h"
#include "windows/TfMMenu.h"

#include "config/ConfigFile.h"
#include "db/EmbeddedFirebird.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    // A second copy of the same executable ends at once, showing nothing.
    SingleInstance instance(SingleInstance::nameForExecutable(QString::fromLocal8Bit(argv[0])));
    if (instance.acquire() == SingleInstance::Result::AlreadyRunning)
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KORVCon"));
    QApplication::setApplicationDisplayName(QStringLiteral("KORV - Gestão de Contratos"));

    QString engineError;
    EmbeddedFirebird::prepare(&engineError);

    SessionState session;
    Tdm dm(ConfigFile::clientPath(), session);
    if (dm.DataModuleCreate() == Tdm::StartResult::DatabaseUnreachable) {
        QString text = DialogPrompter::displayText(dm.databaseNotFoundText());
        if (!engineError.isEmpty())
            text += QStringLiteral("\n\n(%1)").arg(engineError);
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), text);
        return 1;
    }

    TfMMenu window(dm);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, &QApplication::quit);
    window.show();
    return app.exec();
}
