/*
 * Maps the way a run ended to one RunOutcomeMessage. A raised failure is handled first, then the
 * outcome is switched on, and what leaves the switch without returning becomes the general failure
 * panel. Two helpers fill the common shapes: a text on the status panel, or a refusal on the
 * message bar.
 */
#include "engine/sync/RunOutcomeMessage.h"

#include "engine/station/MainWindowModel.h"

namespace {

const QString kRunFailed = QStringLiteral("FALHA AO ATUALIZAR");
const QString kRunStopped = QStringLiteral("ATUALIZAÇÃO INTERROMPIDA");

RunOutcomeMessage onPanel(const QString &text, Prompter::Severity severity)
{
    RunOutcomeMessage shown;
    shown.panelText = text;
    shown.text = text;
    shown.severity = severity;
    return shown;
}

RunOutcomeMessage refused(const QString &text, Prompter::Severity severity)
{
    // panelText stays empty and ran is false, so the caller can tell that there is no new text for
    // the last panel.
    RunOutcomeMessage shown;
    shown.ran = false;
    shown.place = RunOutcomeMessage::Place::MessageBar;
    shown.text = text;
    shown.severity = severity;
    return shown;
}

} // namespace

QString RunOutcomeMessage::stationBusyText()
{
    return QStringLiteral("ESTAÇÃO OCUPADA: OUTRA ATUALIZAÇÃO DESTA ESTAÇÃO ESTÁ EM ANDAMENTO");
}

QString RunOutcomeMessage::lockUnavailableText()
{
    return QStringLiteral("NÃO FOI POSSÍVEL RESERVAR A ESTAÇÃO PARA ATUALIZAR");
}

RunOutcomeMessage RunOutcomeMessage::of(SyncRun::Outcome outcome, const QString &failure, const QDateTime &runStart,
                                        bool programEnding)
{
    // Tested before the outcome: even Succeeded with a failure text gives the error box, and
    // succeeded stays false. The panel gets the short text, the box the full one.
    if (!failure.isEmpty()) {
        RunOutcomeMessage shown = onPanel(kRunFailed, Prompter::Severity::Error);
        shown.place = Place::MessageBox;
        shown.title = QStringLiteral("ERRO AO ATUALIZAR");
        shown.text = QStringLiteral("Falha ao atualizar:\r") + failure;
        return shown;
    }
    switch (outcome) {
    case SyncRun::Outcome::Succeeded: {
        RunOutcomeMessage shown = onPanel(MainWindowModel::updatedAt(runStart), Prompter::Severity::Information);
        shown.succeeded = true;
        return shown;
    }
    case SyncRun::Outcome::Failed:
        break;
    case SyncRun::Outcome::Stopped: {
        // Leaves the switch for the last return, so the panel reads as for Failed and
        // stoppedByUser stays false.
        if (programEnding)
            break; // the run stopped for the program's end: it did not finish
        RunOutcomeMessage shown = onPanel(kRunStopped, Prompter::Severity::Warning);
        shown.stoppedByUser = true;
        return shown;
    }
    case SyncRun::Outcome::StationBusy:
        return refused(stationBusyText(), Prompter::Severity::Warning);
    case SyncRun::Outcome::LockUnavailable:
        return refused(lockUnavailableText(), Prompter::Severity::Error);
    }
    return onPanel(kRunFailed, Prompter::Severity::Error);
}
