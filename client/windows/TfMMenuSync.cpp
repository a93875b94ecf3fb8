#include "windows/TfMMenu.h"

#include "windows/StationOverview.h"
#include "windows/MainStatusPanels.h"
#include "windows/StatusPanels.h"
#include "windows/TfShowLog.h"
#include "windows/WindowGuards.h"
#include "engine/db/Tdm.h"
#include "engine/prompt/Prompter.h"
#include "engine/prompt/VersionQuestionGate.h"
#include "engine/sync/RunStop.h"
#include "engine/sync/SyncRun.h"
#include "engine/sync/WebStepExecutor.h"

#include "text/Rounding.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QThread>
#include <QToolTip>

// The main window's face of the synchronisation run: the refresh command, the run shown in
// the status bar, the full resynchronisation and the processing log viewer.

const QString TfMMenu::RunBusyText = QStringLiteral("ATUALIZAÇÃO EM ANDAMENTO, AGUARDE O TÉRMINO");
const QString TfMMenu::VersionAnswersDisagreeText =
    QStringLiteral("O serviço web recusou esta versão como desatualizada, mas a pesquisa de versão a informa como "
                   "atual: não há outra versão a instalar.\r\rA sincronização fica indisponível até que o serviço "
                   "web aceite esta versão; avise o suporte da unidade.");
const QString TfMMenu::StationBusyText =
    QStringLiteral("ESTAÇÃO OCUPADA: OUTRA ATUALIZAÇÃO DESTA ESTAÇÃO ESTÁ EM ANDAMENTO");

namespace {

const QString LockUnavailableText = QStringLiteral("NÃO FOI POSSÍVEL RESERVAR A ESTAÇÃO PARA ATUALIZAR");
const QString kRefreshing = QStringLiteral("Atualizando...");
const QString kRunFailed = QStringLiteral("FALHA AO ATUALIZAR");

// The status bar follows the run's stages; it is repainted at once because the window
// processes events only while a step waits or applies rows.
class StatusBarRunView : public SyncRunObserver
{
public:
    explicit StatusBarRunView(TfMMenu &window)
        : m_window(window)
    {
    }

    void runStarted() override
    {
        bar()->setPanelText(StatusPanel::Status, kRefreshing);
        bar()->repaint();
    }
    void stepsStarting(int count) override
    {
        bar()->setPanelWidth(StatusPanel::Status, 0);
        bar()->setPanelWidth(StatusPanel::Progress, 180);
        m_window.syncStepIndex = 0;
        m_window.syncStepCount = count;
        bar()->repaint();
    }
    void stepStarted(int number, int) override
    {
        m_window.syncStepIndex = number;
        m_window.syncStepShare = 0;
        bar()->repaint();
    }
    void stepProgress(double share) override
    {
        m_window.syncStepShare = qBound(0.0, share, 1.0);
        bar()->repaint();
    }
    void runEnded(bool succeeded) override
    {
        bar()->setPanelWidth(StatusPanel::Progress, 0);
        bar()->setPanelWidth(StatusPanel::Status, 180);
        if (!succeeded) {
            bar()->setPanelText(StatusPanel::Status, TfMMenu::IdleStatusText);
            bar()->setPanelTextFitted(StatusPanel::Updated, kRunFailed);
            bar()->repaint();
        } else {
            bar()->setPanelText(StatusPanel::Status, QStringLiteral("Atualização concluída"));
            bar()->setPanelTextFitted(StatusPanel::Updated,
                                      QStringLiteral("Dados atualizados em ")
                                          + m_window.syncState.syncStart.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
            m_window.Timer1_sb_pn4_rst.stop();
            m_window.Timer1_sb_pn4_rst.start();
        }
        bar()->repaint();
    }
    void breathe() override
    {
        QCoreApplication::processEvents();
        if (m_window.terminating())
            throw RunStopped{};
    }

    // After an exception the bar shows a failed, finished run, never a frozen progress.
    void runAborted()
    {
        m_window.syncStepIndex = 0;
        runEnded(false);
    }

private:
    StatusPanels *bar() const { return m_window.StatusBar1; }
    TfMMenu &m_window;
};

} // namespace

// The last run's failure, where the user meets it: the message bar says it (a click there
// opens the run's log) and the last status panel's hint keeps it.
class RunFailureView : public QObject
{
public:
    explicit RunFailureView(TfMMenu &window)
        : QObject(&window)
        , m_window(window)
    {
        window.lbl_msg->installEventFilter(this);
        window.StatusBar1->installEventFilter(this);
    }

    static QString messageFor(const QString &reason)
    {
        const QString text = QStringLiteral("HOUVE FALHA NA ATUALIZAÇÃO");
        return reason.isEmpty() ? text : text + QStringLiteral(" - ") + reason;
    }

    void show(const QDateTime &run, const QString &reason)
    {
        m_run = run;
        m_reason = reason;
        m_message = messageFor(reason);
        m_window.mostra_msg(m_message);
        m_window.lbl_msg->setCursor(Qt::PointingHandCursor);
        m_window.lbl_msg->setToolTip(QStringLiteral("Clique para ver o log desta atualização"));
    }
    void clear()
    {
        m_run = {};
        m_reason.clear();
        m_message.clear();
        m_window.lbl_msg->unsetCursor();
        m_window.lbl_msg->setToolTip({});
    }
    const QDateTime &run() const { return m_run; }
    // The hint of the last status panel while it shows the failure.
    QString hint() const
    {
        return m_reason.isEmpty() ? QString()
                                  : m_reason + QStringLiteral("\n(clique duas vezes para ver o log desta atualização)");
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window.lbl_msg && event->type() == QEvent::MouseButtonRelease && m_run.isValid()
            && m_window.lbl_msg->isVisible() && m_window.lbl_msg->text() == m_message) {
            const QDateTime run = m_run;
            QTimer::singleShot(0, &m_window, [this, run] { m_window.mostra_log_execucao(run); });
            return true;
        }
        if (watched == m_window.StatusBar1 && event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            if (!hint().isEmpty()
                && m_window.StatusBar1->panelAt(help->pos().x(), StatusPanel::Updated) == StatusPanel::Updated)
                QToolTip::showText(help->globalPos(), hint(), m_window.StatusBar1);
            else
                QToolTip::hideText();
            return true;
        }
        return false;
    }

private:
    TfMMenu &m_window;
    QDateTime m_run;
    QString m_reason;
    QString m_message;
};

namespace {

// While a run is under way the window takes no command: every key, click and shortcut
// given to it is answered with the busy message and dropped. Input that the window had
// no chance to read during the run (while it waited for the web) is read and dropped
// before the guard goes, so nothing the user did during the run starts work after it.
class RunInputGuard : public QObject
{
public:
    explicit RunInputGuard(TfMMenu &window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~RunInputGuard() override
    {
        QCoreApplication::processEvents();
        qApp->removeEventFilter(this);
    }
    RunInputGuard(const RunInputGuard &) = delete;
    RunInputGuard &operator=(const RunInputGuard &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Shortcut:
            if (ours(watched)) {
                busy();
                return true;
            }
            return false;
        case QEvent::ShortcutOverride:
            if (ours(watched)) {
                event->accept(); // the key reaches the widget (and this guard), not a shortcut
                return true;
            }
            return false;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            const bool modifier = key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt
                                  || key == Qt::Key_Meta || key == Qt::Key_AltGr;
            if (!ours(watched) || modifier)
                return false; // Ctrl's state is still tracked
            busy();
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (!ours(watched))
                return false;
            busy();
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return ours(watched);
        default:
            return false;
        }
    }

private:
    // A widget of the main window, or one of its actions.
    bool ours(QObject *watched) const
    {
        if (qobject_cast<QAction *>(watched))
            for (QObject *owner = watched->parent(); owner; owner = owner->parent())
                if (qobject_cast<QWidget *>(owner)) {
                    watched = owner;
                    break;
                }
        auto *widget = qobject_cast<QWidget *>(watched);
        return widget && widget->window() == &m_window;
    }
    void busy() { m_window.mostra_msg(TfMMenu::RunBusyText); }

    TfMMenu &m_window;
};

// Sets a flag for the length of a block.
class FlagSet
{
public:
    explicit FlagSet(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~FlagSet() { m_flag = false; }

private:
    bool &m_flag;
};

} // namespace

QString TfMMenu::textoProgresso(int done, int total)
{
    return QStringLiteral("Atualizando... %1%").arg(total > 0 ? done * 100 / total : 0);
}

int TfMMenu::larguraProgresso(int width, int done, int total)
{
    return total > 0 ? roundHalfEven(double(width) * done / total) : 0;
}

int TfMMenu::syncProgressDone() const
{
    if (syncStepCount <= 0 || syncStepIndex <= 0)
        return 0;
    const double steps = double(syncStepIndex - 1) + qBound(0.0, syncStepShare, 1.0);
    return qBound(0, int(steps * SyncProgressTotal / syncStepCount), SyncProgressTotal);
}

void TfMMenu::mnu_log_refresharClick()
{
    if (m_terminating)
        return; // the program is ending: no run starts now
    if (m_syncActive) {
        mostra_msg(RunBusyText);
        return;
    }
    bool ok = false;
    m_runRefused = false;
    {
        FlagSet active(m_syncActive);
        RunInputGuard guard(*this);
        WaitCursor wait;
        ok = mm_refreshaWeb();
    }
    if (m_terminating) {
        endForTermination(); // the run stopped for it
        return;
    }
    pn_VisaoGeral->refresh();
    if (m_runRefused)
        return; // the reason is in the message bar already
    if (!m_failureView)
        m_failureView = new RunFailureView(*this);
    if (ok)
        m_failureView->clear();
    else
        m_failureView->show(syncState.syncStart, syncState.firstFailure);
    if (syncState.syncNewVersionRequested) {
        m_versionWindowFoundCurrent = false;
        mnu_hlp_atuClick();
        if (m_versionWindowFoundCurrent) {
            // Refused as outdated, named current by the version question: said once, and the
            // same update is not offered again.
            m_versionAnswersDisagree = true;
            m_prompter->inform(Prompter::NewVersionTitle, VersionAnswersDisagreeText, Prompter::Severity::Warning);
        }
    }
}

bool TfMMenu::mm_refreshaWeb()
{
    StatusBarRunView view(*this);
    std::unique_ptr<SyncStepExecutor> webSteps;
    if (!m_stepExecutor)
        webSteps = makeWebStepExecutor(
            m_dm, syncState, [&view] { view.breathe(); }, [&view](double share) { view.stepProgress(share); });
    VersionQuestionGate prompter(*m_prompter, m_versionAnswersDisagree);
    SyncRun run(m_dm, syncState, prompter, m_stepExecutor ? *m_stepExecutor : *webSteps, &view);
    SyncRun::Outcome outcome = SyncRun::Outcome::Failed;
    try {
        outcome = run.execute();
    } catch (const std::exception &error) {
        view.runAborted();
        m_prompter->inform(QStringLiteral("ERRO AO ATUALIZAR"),
                           QStringLiteral("Falha ao atualizar:\r") + QString::fromUtf8(error.what()),
                           Prompter::Severity::Error);
        return false;
    }
    switch (outcome) {
    case SyncRun::Outcome::Succeeded:
        return true;
    case SyncRun::Outcome::Failed:
    case SyncRun::Outcome::Stopped:
        return false;
    case SyncRun::Outcome::StationBusy:
        m_runRefused = true;
        mostra_msg(StationBusyText);
        return false;
    case SyncRun::Outcome::LockUnavailable:
        m_runRefused = true;
        mostra_msg(LockUnavailableText);
        return false;
    }
    return false;
}

void TfMMenu::processa_atualizacao_completa()
{
    if (m_syncActive) {
        mostra_msg(RunBusyText);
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

    SyncRun::Outcome marked = SyncRun::Outcome::Failed;
    try {
        marked = SyncRun::marca_atualizacao_completa(m_dm);
    } catch (const std::exception &error) {
        m_dm.desconectaire();
        m_prompter->inform(QStringLiteral("ERRO AO ATUALIZAR"),
                           QStringLiteral("Falha ao atualizar:\r") + QString::fromUtf8(error.what()),
                           Prompter::Severity::Error);
        return;
    }
    if (marked != SyncRun::Outcome::Succeeded) {
        mostra_msg(marked == SyncRun::Outcome::StationBusy ? StationBusyText : LockUnavailableText);
        return;
    }
    QThread::msleep(SyncRun::FullResyncPauseMs);
    repaint();
    mnu_log_refresharClick();
}

QDateTime TfMMenu::failedRunStart() const
{
    return m_failureView ? m_failureView->run() : QDateTime();
}

void TfMMenu::mnu_log_logatuClick()
{
    mostra_log_execucao({});
}

void TfMMenu::mostra_log_execucao(const QDateTime &run)
{
    // The hourglass stays until the viewer is closed.
    WaitCursor wait;
    TfShowLog viewer(m_dm, this);
    const QRect screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    const QSize frame = viewer.frameGeometry().size();
    viewer.move(roundHalfEven(screen.width() * 0.5) - roundHalfEven(frame.width() * 0.5),
                roundHalfEven(screen.height() * 0.5) - roundHalfEven(frame.height() * 0.5));
    try {
        viewer.load_logs();
    } catch (const std::exception &error) {
        m_dm.desconectaire();
        m_prompter->inform(QStringLiteral("Log de atualizações"),
                           QStringLiteral("Não foi possível ler o log de atualizações:\r")
                               + QString::fromUtf8(error.what()),
                           Prompter::Severity::Error);
        return;
    }
    if (run.isValid())
        viewer.selectRun(run);
    viewer.exec();
    m_dm.desconectaire();
}
