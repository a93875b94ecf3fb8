// KORVCON_UPDATE: checks the client's version, downloads and installs its new package.
#include "updater/TfMain.h"
#include "updater/flow/UpdaterTdm.h"

#include "config/ConfigFile.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KORVCON_UPDATE"));
    const QString folder = QCoreApplication::applicationDirPath();

    UpdaterTdm dm(ConfigFile::updaterPathFor(QCoreApplication::applicationFilePath()));
    if (dm.DataModuleCreate() == UpdaterTdm::StartResult::DatabaseUnreachable) {
        QString text = UpdaterTdm::DatabaseNotFoundMessage;
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QMessageBox::critical(nullptr, QStringLiteral("KORV Contratos - Atualização de Versão"), text);
        return 1;
    }
    TfMain window(folder, dm);
    window.show();
    window.activateWindow(); // the flow starts with the first activation
    return app.exec();
}
