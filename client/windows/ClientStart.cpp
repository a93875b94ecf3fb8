#include "windows/ClientStart.h"

#include "engine/db/Tdm.h"
#include "engine/prompt/Prompter.h"
#include "engine/station/StationFiles.h"
#include "engine/users/SessionState.h"
#include "windows/TfMMenu.h"

#include "db/EmbeddedFirebird.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

const QString ClientStart::ApplicationTitle = QStringLiteral("KORV - Gestão de Contratos");

void ClientStart::nameApplication()
{
    QApplication::setApplicationName(ApplicationTitle);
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
    // Nothing runs on a station file that cannot be read whole or that others may change.
    if (const Result<void> usable = StationFiles::check(iniPath); !usable) {
        prompter.inform(ApplicationTitle, usable.failure().reason, Prompter::Severity::Error);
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
