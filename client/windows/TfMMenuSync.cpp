/*
 * Starts a background run, mirrors its signals in the status panels and the overview, and turns
 * its result into a message. refreshClicked and runFullResync both reach beginRun, which raises
 * m_syncActive; the flag drops only in syncRunEnded, and until then both refuse another run. Step
 * signals set m_stepIndex, m_stepCount and m_stepShare, from which syncProgressDone derives the
 * progress. When the run finishes, the panels are restored first, the message comes next, and
 * syncRunEnded then handles a pending exit, the failure view or the version question.
 */
#include "windows/TfMMenu.h"

#include "windows/StationOverview.h"
#include "windows/MainStatusPanels.h"
#include "windows/RunFailureView.h"
#include "windows/StatusPanels.h"
#include "windows/TfShowLog.h"
#include "windows/WindowGuards.h"
#include "engine/db/Tdm.h"
#include "engine/prompt/Prompter.h"
#include "engine/sync/BackgroundSyncRun.h"
#include "engine/sync/RunOutcomeMessage.h"
#include "engine/sync/RunStop.h"
#include "engine/sync/SyncRun.h"

#include "text/Rounding.h"

#include <QGuiApplication>
#include <QScreen>
#include <QLabel>

#include <utility>
#include <QToolButton>

// The main window's face of the synchronisation run: the refresh command, the run shown in
// the status bar, the full resynchronisation and the processing log viewer.

const QString TfMMenu::RunBusyText = QStringLiteral("ATUALIZAÇÃO EM ANDAMENTO, AGUARDE O TÉRMINO");
const QString TfMMenu::VersionAnswersDisagreeText =
    QStringLiteral("O serviço web recusou esta versão como desatualizada, mas a pesquisa de versão a informa como "
                   "atual: não há outra versão a instalar.\r\rA sincronização fica indisponível até que o serviço "
                   "web aceite esta versão; avise o suporte da unidade.");
// Shared with RunOutcomeMessage, so a station found busy by runFullResync is reported in the same
// words as one found busy by a run.
const QString TfMMenu::StationBusyText = RunOutcomeMessage::stationBusyText();

namespace {

const QString LockUnavailableText = RunOutcomeMessage::lockUnavailableText();
const QString kRefreshing = QStringLiteral("Atualizando...");

} // namespace

// Integer division drops the fraction: 1 of 3 shows 33%. A total of zero or less shows 0% instead
// of dividing by it.
QString TfMMenu::textoProgresso(int done, int total)
{
    return QStringLiteral("Atualizando... %1%").arg(total > 0 ? done * 100 / total : 0);
}

// The width becomes a double before the division, so no fraction is lost until the rounding: 180
// pixels at 1 of 4 gives 45. A total of zero or less gives no width.
int TfMMenu::larguraProgresso(int width, int done, int total)
{
    return total > 0 ? roundHalfEven(double(width) * done / total) : 0;
}

// Steps count from 1, so the finished ones are m_stepIndex - 1, plus the share of the current one.
// Halfway through step 3 of 4 that is 2.5 / 4, or 62.5% of SyncProgressTotal, truncated to an int.
// Before the first step, or with no steps, the result is 0.
int TfMMenu::syncProgressDone() const
{
    if (m_stepCount <= 0 || m_stepIndex <= 0)
        return 0;
    const double steps = double(m_stepIndex - 1) + qBound(0.0, m_stepShare, 1.0);
    return qBound(0, int(steps * SyncProgressTotal / m_stepCount), SyncProgressTotal);
}

void TfMMenu::refreshClicked()
{
    if (m_terminating)
        return; // the program is ending: no run starts now
    if (m_syncActive) {
        showBarMessage(RunBusyText);
        return;
    }
    beginRun(0);
}

void TfMMenu::beginRun(int delayMs)
{
    // Raised before the worker starts, so a click during the delay is already refused as busy.
    m_syncActive = true;
    m_runRefused = false;
    m_statusPanels->setPanelText(StatusPanel::Status, kRefreshing);
    m_overview->setRunProgress(0);
    startSyncRun(delayMs);
}

void TfMMenu::startSyncRun(int delayMs)
{
    // The run object is made once and reused. Connecting inside this branch keeps each signal from
    // reaching its slot several times after several runs.
    if (!m_run) {
        m_run = new BackgroundSyncRun(this);
        connect(m_run, &BackgroundSyncRun::stepsStarting, this, &TfMMenu::showRunSteps);
        connect(m_run, &BackgroundSyncRun::stepStarted, this, [this](int number, int) {
            // The share goes back to 0 with the new number; otherwise the new step would begin
            // with the share its predecessor ended on.
            m_stepIndex = number;
            m_stepShare = 0;
            showRunProgress();
        });
        connect(m_run, &BackgroundSyncRun::stepProgress, this, [this](double share) {
            m_stepShare = qBound(0.0, share, 1.0);
            showRunProgress();
        });
        connect(m_run, &BackgroundSyncRun::logLine, m_overview, &StationOverview::setRunLine);
        connect(m_run, &BackgroundSyncRun::finished, this, &TfMMenu::backgroundRunFinished);
    }
    BackgroundSyncRun::Request request;
    request.iniPath = m_dm.iniPath();
    request.location = m_dm.location();
    // The run gets a pointer to the member, not a copy: backgroundRunFinished and syncRunEnded
    // read the start, the first failure and the new version request from it afterwards.
    request.state = &m_runState;
    request.prompter = m_prompter;
    // Carries over what syncRunEnded learned earlier, when the version question contradicted the
    // service's refusal.
    request.versionQuestionClosed = m_versionAnswersDisagree;
    request.executor = m_stepExecutor.get();
    request.delayMs = delayMs;
    m_run->start(request);
}

void TfMMenu::showRunSteps(int count)
{
    m_statusPanels->setPanelWidth(StatusPanel::Status, 0);
    m_statusPanels->setPanelWidth(StatusPanel::Progress, 180);
    // "Parar" stands where the outdated mode's sign would, beside the progress.
    m_statusPanels->setPanelWidth(StatusPanel::Offline, m_stopButton->sizeHint().width() + 4);
    // Index 0 keeps syncProgressDone at 0 until the first stepStarted arrives.
    m_stepIndex = 0;
    m_stepCount = count;
    m_stepShare = 0;
    m_stopButton->setEnabled(true);
    m_stopButton->show();
    // Comes after the widths and show(): placeStopButton reads the Offline cell's rectangle and
    // does nothing for a hidden button.
    placeStopButton();
    showRunProgress();
}

void TfMMenu::showRunProgress()
{
    m_statusPanels->update();
    m_overview->setRunProgress(syncProgressDone() * 100 / SyncProgressTotal);
}

// Leaves 2 pixels on each side of the cell, which are the 4 that showRunSteps added to the
// button's preferred width.
void TfMMenu::placeStopButton()
{
    if (!m_stopButton || m_stopButton->isHidden())
        return;
    const QRect cell = m_statusPanels->panelRect(StatusPanel::Offline);
    m_stopButton->setGeometry(cell.left() + 2, 1, cell.width() - 4, m_statusPanels->height() - 2);
}

// Only requests the stop. m_syncActive stays set and the panels stay as they are until the
// finished signal arrives; the disabled button prevents a second request and is enabled again by
// showRunSteps.
void TfMMenu::stopRun()
{
    if (!m_syncActive || !m_run || !m_run->active())
        return;
    m_run->stop(RunStop::Reason::User);
    m_stopButton->setEnabled(false);
    m_statusPanels->setPanelTextFitted(StatusPanel::Updated, QStringLiteral("Interrompendo a atualização..."));
}

void TfMMenu::backgroundRunFinished()
{
    const BackgroundSyncRun::Result result = m_run->result();
    const RunOutcomeMessage shown =
        RunOutcomeMessage::of(result.outcome, result.failure.reason, m_runState.syncStart, m_terminating);
    // Both flags are stored before syncRunEnded, which chooses its branch by them.
    m_runRefused = !shown.ran;
    m_runStoppedByUser = shown.stoppedByUser;
    showRunEnd(shown);
    switch (shown.place) {
    case RunOutcomeMessage::Place::StatusPanel:
        break;
    case RunOutcomeMessage::Place::MessageBar:
        showBarMessage(shown.text);
        break;
    case RunOutcomeMessage::Place::MessageBox:
        m_prompter->inform(shown.title, shown.text, shown.severity);
        break;
    }
    // Last, because it may close the window. A refresh asked for before this point is still
    // refused.
    syncRunEnded(shown.succeeded);
}

void TfMMenu::showRunEnd(const RunOutcomeMessage &shown)
{
    m_stopButton->hide();
    m_statusPanels->setPanelWidth(StatusPanel::Offline, 0);
    m_statusPanels->setPanelWidth(StatusPanel::Progress, 0);
    m_statusPanels->setPanelWidth(StatusPanel::Status, 180);
    // A run that never took place leaves the Updated panel's text alone, so the previous result
    // remains readable.
    if (!shown.ran) {
        m_statusPanels->setPanelText(StatusPanel::Status, IdleStatusText);
    } else if (!shown.succeeded) {
        m_stepIndex = 0;
        m_statusPanels->setPanelText(StatusPanel::Status, IdleStatusText);
        m_statusPanels->setPanelTextFitted(StatusPanel::Updated, shown.panelText);
    } else {
        m_statusPanels->setPanelText(StatusPanel::Status, QStringLiteral("Atualização concluída"));
        m_statusPanels->setPanelTextFitted(StatusPanel::Updated, shown.panelText);
        // Restarting gives this result the full interval, even if the timer of an earlier success
        // is still counting.
        m_statusResetTimer.stop();
        m_statusResetTimer.start();
    }
    m_statusPanels->update();
}

// Clears the run's state before any early return, so nothing of it leaks into the next run.
// Termination takes precedence over an exit the user asked for, and both skip the failure view and
// the version question.
void TfMMenu::syncRunEnded(bool succeeded)
{
    m_syncActive = false;
    const bool stoppedByUser = m_runStoppedByUser;
    m_runStoppedByUser = false;
    // -1 lies outside the 0 to 100 passed during a run, and so stands for no run.
    m_overview->setRunProgress(-1);
    if (m_terminating) {
        endForTermination(); // the run stopped for it
        return;
    }
    m_overview->refresh();
    // The request is taken and reset in one step, so it is carried out once.
    switch (std::exchange(m_afterRun, AfterRun::Nothing)) {
    case AfterRun::Nothing:
        break;
    case AfterRun::Exit:
        m_closingAfterSync = true; // the work at exit is done: the window may close
        exitProgram(0);
        return;
    case AfterRun::Close:
        m_closingAfterSync = true;
        close();
        exitProgram(0);
        return;
    }
    if (m_runRefused)
        return; // the reason is in the message bar already
    // Created at the first run that gets this far; until then failedRunStart returns an invalid
    // date.
    if (!m_failureView)
        m_failureView = new RunFailureView(
            *m_messageLabel, *m_statusPanels, [this](const QString &text) { showBarMessage(text); },
            [this](const QDateTime &run) { showRunLog(run); }, this);
    if (succeeded) {
        m_failureView->clear();
    } else if (stoppedByUser) {
        m_failureView->clear();
        showBarMessage(
            QStringLiteral("ATUALIZAÇÃO INTERROMPIDA PELO USUÁRIO: o dia em andamento será retomado na próxima "
                           "atualização"));
    } else {
        m_failureView->show(m_runState.syncStart, m_runState.firstFailure);
    }
    if (m_runState.syncNewVersionRequested) {
        // Cleared first, so that a true value read below can only come from this call and not from
        // an earlier visit to the version window.
        m_versionWindowFoundCurrent = false;
        versionWindowClicked();
        if (m_versionWindowFoundCurrent) {
            // Refused as outdated, named current by the version question: said once, and the
            // same update is not offered again.
            m_versionAnswersDisagree = true;
            m_prompter->inform(Prompter::NewVersionTitle, VersionAnswersDisagreeText, Prompter::Severity::Warning);
        }
    }
}

void TfMMenu::askToStopAndLeave(AfterRun then)
{
    if (m_afterRun != AfterRun::Nothing)
        return; // asked already: the window goes once the run has stopped
    const bool stop = m_prompter->confirm(
        QStringLiteral("ATUALIZAÇÃO EM ANDAMENTO"),
        QStringLiteral("Uma atualização está em andamento.\r\rInterromper a atualização e fechar o programa?\r"
                       "(Não: a atualização continua e o programa fica aberto.)"));
    if (!stop)
        return; // keep waiting
    // Checked again because the run can finish while the question is open; a stop request would
    // then have no finished signal to follow it.
    if (m_syncActive) {
        // Set before stopRun, so that the end of the run finds the request waiting.
        m_afterRun = then;
        stopRun();
        return;
    }
    // The run ended while the question was open: the window goes now, without another run.
    m_closingAfterSync = true;
    if (then == AfterRun::Close)
        close();
    exitProgram(0);
}

// Marks the full resynchronisation in the database first and starts the run only if that
// succeeded. ctrlHeld is cleared on every path: busy, declined or confirmed.
void TfMMenu::runFullResync()
{
    if (m_syncActive) {
        showBarMessage(RunBusyText);
        session().ctrlHeld = false;
        return;
    }
    const bool confirmed = m_prompter->confirm(
        QStringLiteral("PROCESSAR ATUALIZAÇÃO COMPLETA"),
        QStringLiteral("Esta ação irá executar o sincronismo das informações web de forma COMPLETA.\r"
                       "Este processo poderá ser demorado.\r\rConfirma?"));
    session().ctrlHeld = false;
    if (!confirmed)
        return;

    const Result<SyncRun::Outcome> marked = SyncRun::markFullResyncDone(m_dm);
    if (!marked) {
        m_dm.disconnect();
        m_prompter->inform(QStringLiteral("ERRO AO ATUALIZAR"),
                           QStringLiteral("Falha ao atualizar:\r") + marked.failure().reason,
                           Prompter::Severity::Error);
        return;
    }
    // The call itself worked but did not get to mark anything. Every outcome other than
    // StationBusy is reported as the lock being unavailable.
    if (*marked != SyncRun::Outcome::Succeeded) {
        showBarMessage(*marked == SyncRun::Outcome::StationBusy ? StationBusyText : LockUnavailableText);
        return;
    }
    // Termination may have begun while the question was open.
    if (m_terminating)
        return;
    // The pause before the run is the worker's: the window stays live.
    beginRun(SyncRun::FullResyncPauseMs);
}

QDateTime TfMMenu::failedRunStart() const
{
    return m_failureView ? m_failureView->run() : QDateTime();
}

void TfMMenu::runLogClicked()
{
    showRunLog({});
}

void TfMMenu::showRunLog(const QDateTime &run)
{
    // The hourglass stays until the viewer is closed.
    WaitCursor wait;
    TfShowLog viewer(m_dm, this);
    const QRect screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    const QSize frame = viewer.frameGeometry().size();
    // Centres the viewer, rounding each half separately: a 454 pixel frame on a 1024 pixel screen
    // starts at 512 - 227 = 285.
    viewer.move(roundHalfEven(screen.width() * 0.5) - roundHalfEven(frame.width() * 0.5),
                roundHalfEven(screen.height() * 0.5) - roundHalfEven(frame.height() * 0.5));
    if (const Result<void> loaded = viewer.loadLogs(); !loaded) {
        m_dm.disconnect();
        m_prompter->inform(QStringLiteral("Log de atualizações"),
                           QStringLiteral("Não foi possível ler o log de atualizações:\r") + loaded.failure().reason,
                           Prompter::Severity::Error);
        return;
    }
    // Must follow loadLogs, which fills the rows and selects the first. An invalid date, as from
    // runLogClicked, or a start not among the loaded rows keeps that selection.
    if (run.isValid())
        viewer.selectRun(run);
    viewer.exec();
    // exec() returns only when the viewer is closed, so the disconnect waits until then.
    m_dm.disconnect();
}
