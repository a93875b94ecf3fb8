#include "windows/ClientStart.h"

#include "engine/db/Tdm.h"
#include "engine/prompt/Prompter.h"
#include "engine/users/SessionState.h"
#include "windows/TfMMenu.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "db/EmbeddedFirebird.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

const QString ClientStart::ApplicationTitle = QStringLiteral("KORV - Gestão de Contratos");

void ClientStart::nameApplication()
{
    QApplication::setApplicationName(ApplicationTitle);
}

QString ClientStart::damagedFileMessage(const QString &path, const QString &damage)
{
    return QStringLiteral("O arquivo de configuração está danificado e não pode ser lido por inteiro:\r%1\r(%2)\r\r"
                          "Nada foi gravado nele. Corrija o arquivo ou contate o administrador do sistema.")
        .arg(path, damage);
}

void ClientStart::bringToFront(QWidget &window)
{
    // Un-minimised to the state it had (a maximised window comes back maximised).
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

int ClientStart::run(const QString &iniPath, Prompter &prompter, const std::function<void(TfMMenu &)> &shown)
{
    // A file that cannot be read whole would be written back shortened by the first write
    // (FirstAccess, at once): the station's setup would be lost. Nothing runs on it.
    for (const QString &path : {iniPath, SecretStore::pathFor(iniPath)}) {
        const ConfigSnapshot file = ConfigFile(path).read();
        if (file.isDamaged()) {
            prompter.inform(ApplicationTitle, damagedFileMessage(path, file.damage()), Prompter::Severity::Error);
            return 1;
        }
    }
    // A secrets file that other users may read or change is not used, and the start says
    // why instead of failing later for a reason that hides it.
    if (const QString refused = SecretStore(iniPath).problem(); !refused.isEmpty()) {
        prompter.inform(ApplicationTitle, refused, Prompter::Severity::Error);
        return 1;
    }

    const Result<QString> engine = EmbeddedFirebird::prepare();
    const QString engineError = engine ? QString() : engine.failure().reason;

    SessionState session;
    Tdm dm(iniPath, session);
    const Tdm::StartResult started = dm.start();
    if (!dm.iniWriteWarning().isEmpty())
        prompter.inform(ApplicationTitle, dm.iniWriteWarning(), Prompter::Severity::Warning);
    if (started == Tdm::StartResult::DatabaseUnreachable) {
        QString text = dm.databaseNotFoundText();
        if (!engineError.isEmpty())
            text += QStringLiteral("\r\r(%1)").arg(engineError);
        prompter.inform(ApplicationTitle, text, Prompter::Severity::Error);
        return 1;
    }

    TfMMenu window(dm);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window, &TfMMenu::terminate);
    window.show();
    if (shown)
        shown(window);
    // The start-up version check waits for this loop: from inside it the version window
    // can end the program.
    return QCoreApplication::exec();
}
