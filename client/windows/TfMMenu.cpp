#include "windows/TfMMenu.h"

#include "windows/GeneralImages.h"
#include "windows/MessageLine.h"
#include "windows/DialogPrompter.h"
#include "windows/StationOverview.h"
#include "windows/MainStatusPanels.h"
#include "windows/StatusPanels.h"
#include "windows/TfConfig.h"
#include "windows/TfRecuperarSenha.h"
#include "windows/TfAbout.h"
#include "windows/TfUpdateV.h"
#include "windows/TfVerificarEstacao.h"
#include "engine/db/Tdm.h"
#include "windows/WindowGuards.h"
#include "windows/WindowPlacement.h"
#include "engine/check/DiagnosticsArchive.h"
#include "engine/sync/BackgroundSyncRun.h"
#include "engine/update/StartupVersionCheck.h"
#include "engine/update/VersionCheck.h"
#include "engine/web/WebAccess.h"
#include "engine/users/SignIn.h"

#include "config/InstallSettings.h"
#include "platform/ProcessLauncher.h"
#include "platform/VersionInfo.h"
#include "text/Rounding.h"
#include "web/StationIdentity.h"
#include "web/WebReply.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

const QString TfMMenu::IdleStatusText = QStringLiteral("F5 - Atualizar dados");
const QString TfMMenu::HelpKeyword = QStringLiteral("KORVCon/apres.html");

namespace {

} // namespace

TfMMenu::TfMMenu(Tdm &dm, Prompter *prompter, QWidget *parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_prompter(prompter)
    , m_model(dm)
{
    if (!m_prompter) {
        m_ownPrompter = std::make_unique<DialogPrompter>(this);
        m_prompter = m_ownPrompter.get();
    }
    m_exit = [](int code) { QCoreApplication::exit(code); };
    setObjectName(QStringLiteral("fMMenu"));
    setWindowIcon(GeneralImages::icon(GeneralImages::About));

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pn_central"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    layout->addWidget(buildTopBar());
    m_overview = new StationOverview(m_dm.iniPath(), central);
    layout->addWidget(m_overview, 1);
    layout->addWidget(buildBottomPanel());
    buildSignInPanel();
    buildUnconfiguredPanel();
    buildStatusBar();
    buildMenus();
    m_overview->setRefreshAction(m_signedInRefresh);
    connect(m_overview, &StationOverview::logRequested, this, &TfMMenu::showRunLog);

    // The timers are the window's children, by name as the tests find them.
    const std::pair<QTimer *, const char *> timers[] = {{&m_messageTimer, "messageTimer"},
                                                        {&m_statusResetTimer, "statusResetTimer"},
                                                        {&m_focusTimer, "focusTimer"},
                                                        {&m_startupRunTimer, "startupRunTimer"}};
    for (const auto &[timer, name] : timers) {
        timer->setParent(this);
        timer->setObjectName(QLatin1String(name));
    }
    m_messageTimer.setInterval(MessageInterval);
    m_statusResetTimer.setInterval(1500);
    m_focusTimer.setInterval(600);
    m_startupRunTimer.setInterval(400);
    connect(&m_messageTimer, &QTimer::timeout, this, &TfMMenu::clearMessage);
    connect(&m_statusResetTimer, &QTimer::timeout, this, &TfMMenu::resetStatusPanel);
    connect(&m_focusTimer, &QTimer::timeout, this, &TfMMenu::focusSignInEmail);
    connect(&m_startupRunTimer, &QTimer::timeout, this, &TfMMenu::startStartupRun);

    // F1 anywhere in the window shows the window's help page.
    auto *helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, &TfMMenu::helpIndexClicked);

    qApp->installEventFilter(this);
    setUpForm();
}

TfMMenu::~TfMMenu()
{
    qApp->removeEventFilter(this);
    saveCoordinates();
}

SessionState &TfMMenu::session()
{
    return m_dm.session();
}

// ---------------------------------------------------------------- creation

void TfMMenu::setUpForm()
{
    // Title and an empty message bar.
    setWindowTitle(QStringLiteral("GESTÃO DE CONTRATOS"));
    m_messageLabel->clear();
    m_messageLabel->setVisible(true);

    // The INI file is read once for the whole creation; the geometry comes first.
    m_model.load();
    restoreGeometry();

    // The smallest size (applied with the geometry, which is never smaller).
    setMinimumSize(MinimumWidth, MinimumHeight);

    // The installed version: in the INI file for tools outside, and in the status bar.
    const ProgramVersion version = TVersionInfo().fileVersion();
    m_model.recordInstalledVersion(version);
    m_statusPanels->setPanelTextFitted(StatusPanel::Version, QStringLiteral("Versão ") + version.text());

    // The signed-out face with the update hint, nobody signed in.
    m_statusPanels->setPanelWidth(StatusPanel::Status, 180);
    m_statusPanels->setPanelWidth(StatusPanel::Progress, 0);
    m_statusPanels->setPanelWidth(StatusPanel::Offline, 0);
    // A start-up synchronisation waits for the start-up version question to be answered:
    // none runs beneath the outdated-version window.
    m_startupCheckPending = m_model.checksVersionAtStart() && session().screenState != ScreenState::Unconfigured;
    refreshStartScreen();
    m_statusPanels->update();
    session().currentUserId = 0;

    // The start-up version check, then the face again. The version window may end the program, which only works from
    // inside a running window loop: the check waits for it. Without a check nothing happens between the two
    // applications of the state, so the second one would change nothing.
    if (m_startupCheckPending) {
        QTimer::singleShot(0, this, &TfMMenu::startupCheck);
    } else {
        session().ctrlHeld = false;
    }
}

void TfMMenu::startupCheck()
{
    checkStartupVersion();
    m_startupCheckPending = false;
    refreshStartScreen();
    m_statusPanels->update();
    session().currentUserId = 0;
    session().ctrlHeld = false;
}

void TfMMenu::restoreGeometry()
{
    const QRect screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    const QRect wanted = m_model.storedGeometry(screen.size());
    // Whatever the file says, the window fits the screen it is on: a size larger than the
    // screen (or a place off it) would leave it unreachable, or exhaust the memory.
    const QRect applied = placeOnScreen(wanted, QSize(MinimumWidth, MinimumHeight), availableAreaAt(wanted.topLeft()));
    move(applied.topLeft());
    resize(applied.size());
    m_model.keepAppliedGeometry(applied);
}

// ---------------------------------------------------------------- faces

void TfMMenu::refreshStartScreen()
{
    m_overview->setVisible(session().screenState == ScreenState::SignedIn);
    switch (session().screenState) {
    case ScreenState::Unconfigured:
        useMenu(m_signedOutMenus);
        m_signInPanel->hide();
        m_signInPanel->setEnabled(false);
        setToolBarsShown(false);
        // Only what is known: the version and that the station has no identity yet.
        m_statusPanels->setPanelText(StatusPanel::Unit, QString());
        m_statusPanels->setPanelWidth(StatusPanel::Unit, 0);
        m_statusPanels->setPanelTextFitted(StatusPanel::Station, QStringLiteral("Estação não configurada"));
        m_statusPanels->setPanelText(StatusPanel::User, QString());
        m_statusPanels->setPanelText(StatusPanel::Status, QString());
        m_statusPanels->setPanelWidth(StatusPanel::Status, 0);
        m_statusPanels->setPanelText(StatusPanel::Updated, QString());
        m_statusPanels->setPanelWidth(StatusPanel::Updated, 0);
        m_unconfiguredPanel->show();
        m_unconfiguredPanel->raise();
        // Without a station there is nothing to synchronise and no log of it.
        m_signedOutRefresh->setEnabled(false);
        m_signedOutLog->setEnabled(false);
        break;
    case ScreenState::SignedOut: {
        const bool syncOnStart = m_model.syncsOnStart();
        useMenu(m_signedOutMenus);
        showStation();
        m_statusPanels->setPanelText(StatusPanel::Status, QString());
        m_statusPanels->setPanelText(StatusPanel::User, QString());
        m_statusPanels->update();
        if (syncOnStart) {
            m_startupRunTimer.stop();
            if (!m_startupCheckPending)
                m_startupRunTimer.start();
        } else {
            showSignInPanel();
        }
        break;
    }
    case ScreenState::SignedIn: {
        WaitCursor wait;
        UpdatesSuspended frozen(this);
        m_signInPanel->hide();
        m_signInPanel->setEnabled(false);
        setToolBarsShown(true);
        useMenu(m_signedInMenus);
        showSignedInUser();
        m_overview->refresh();
        break;
    }
    }
    resizeSignInPanel();
    m_statusPanels->update();
}

void TfMMenu::showSignInPanel()
{
    m_emailEdit->clear();
    m_passwordEdit->clear();
    m_signInPanel->setEnabled(true);
    m_signInPanel->show();
    m_signInPanel->raise();
    setToolBarsShown(false);
    if (!m_syncActive) // a start-up run goes on beside the panel and keeps its status
        m_statusPanels->setPanelText(StatusPanel::Status, IdleStatusText);
    m_focusTimer.stop();
    m_focusTimer.start();
}

void TfMMenu::resizeSignInPanel()
{
    const QSize outer = size();
    for (QFrame *p : {m_signInPanel, m_unconfiguredPanel}) {
        if (!p || p->isHidden())
            continue;
        const int x = roundHalfEven((outer.width() - 20) * 0.5) - roundHalfEven(p->width() * 0.5);
        const int y = roundHalfEven((outer.height() - 80) * 0.5) - roundHalfEven(p->height() * 0.5);
        p->move(x, y);
        p->update();
    }
}

void TfMMenu::showStation()
{
    const MainWindowModel::StationFace face = m_model.stationFace();
    m_statusPanels->setPanelTextFitted(StatusPanel::Unit, face.unit);
    m_statusPanels->setPanelTextFitted(StatusPanel::Station, face.station);
    m_statusPanels->setPanelTextFitted(StatusPanel::Updated, face.lastUpdate);
}

void TfMMenu::saveCoordinates()
{
    m_model.saveGeometry(QRect(pos(), size()));
}

void TfMMenu::showBarMessage(const QString &text)
{
    MessageLine::show(m_messageLabel, m_messageTimer, text, MessageLine::Red, false);
}

void TfMMenu::enterOutdatedMode()
{
    m_statusPanels->setPanelWidth(StatusPanel::Status, 0);
    m_statusPanels->setPanelWidth(StatusPanel::Offline, 180);
    for (QAction *item : {m_signedOutRefresh, m_signedInRefresh}) {
        item->setVisible(false);
        item->setEnabled(false);
    }
    m_messageTimer.setInterval(8000);
    showBarMessage(QStringLiteral("VERSÃO NÃO ATUALIZADA, ACESSANDO EM MODO OFF-LINE (SOMENTE LEITURA BASE LOCAL)."));
}

// ---------------------------------------------------------------- status bar

void TfMMenu::drawStatusPanel(QPainter &painter, int index, const QRect &rect)
{
    const auto centredText = [&painter, &rect](const QString &text, const QColor &colour) {
        painter.setPen(colour);
        const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    };
    if (index == StatusPanel::Offline) {
        if (m_stopButton->isHidden()) // during a run "Parar" stands here
            centredText(QStringLiteral("MODO OFF-LINE"), QColor(255, 0, 0));
        return;
    }
    if (index != StatusPanel::Progress)
        return;
    painter.fillRect(rect, QColor(128, 128, 128));
    painter.fillRect(rect.adjusted(1, 1, -1, -1), Qt::white);
    const QRect inner = rect.adjusted(2, 2, -2, -2);
    QLinearGradient gradient(inner.topLeft(), inner.topRight());
    gradient.setColorAt(0, QColor(252, 252, 252));
    gradient.setColorAt(1, QColor(200, 200, 200));
    painter.fillRect(inner, gradient);
    if (m_stepCount <= 0)
        return;
    const int done = syncProgressDone();
    if (done > 0) {
        // From left + 2 up to (not including) left + bar - 2, two pixels in from top and bottom.
        const int bar = larguraProgresso(rect.width(), done, SyncProgressTotal);
        if (bar > 4)
            painter.fillRect(QRect(rect.left() + 2, rect.top() + 2, bar - 4, rect.height() - 4), QColor(13, 166, 36));
    }
    centredText(textoProgresso(done, SyncProgressTotal), Qt::black);
}

void TfMMenu::statusPanelDoubleClicked(const QPoint &position)
{
    switch (m_statusPanels->panelAt(position.x(), StatusPanel::Updated)) {
    case StatusPanel::Version:
        aboutClicked();
        break;
    case StatusPanel::User:
        if (session().screenState == ScreenState::SignedIn)
            settingsClicked(1);
        break;
    case StatusPanel::Status:
    case StatusPanel::Progress:
    case StatusPanel::Offline:
        if (m_syncActive)
            showBarMessage(RunBusyText); // one run at a time
        else if (session().ctrlHeld)
            runFullResync();
        else
            refreshClicked();
        break;
    case StatusPanel::Updated:
        showRunLog(failedRunStart());
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- commands

void TfMMenu::checkStartupVersion()
{
    const StartupVersionResult result =
        ::checkStartupVersion(m_dm, m_model.stationId(), m_model.firstSync(), TVersionInfo().fileVersion());
    switch (result.outcome) {
    case StartupVersionResult::Outcome::Offline:
    case StartupVersionResult::Outcome::UpToDate:
        break;
    case StartupVersionResult::Outcome::Failed:
    case StartupVersionResult::Outcome::FailedBefore:
        showBarMessage(result.message);
        break;
    case StartupVersionResult::Outcome::Outdated:
        versionWindowClicked();
        enterOutdatedMode();
        break;
    }
}

void TfMMenu::signOutClicked()
{
    if (m_syncActive) {
        showBarMessage(RunBusyText); // the run ends first
        return;
    }
    WaitCursor wait;
    session().screenState = ScreenState::SignedOut;
    session().currentUserId = 0;
    refreshStartScreen();
}

void TfMMenu::exitClicked()
{
    if (m_syncActive) {
        askToStopAndLeave(AfterRun::Exit);
        return;
    }
    m_dm.disconnect();
    if (!m_terminating && syncsOnExit(session(), m_dm.iniPath())) {
        if (!m_exitHourglass) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_exitHourglass = true;
        }
        m_afterRun = AfterRun::Exit; // once the run at exit has ended
        beginRun(0);
        return;
    }
    m_closingAfterSync = true; // the work at exit is done: the window may close
    exitProgram(0);
}

void TfMMenu::exitProgram(int code)
{
    if (m_exit)
        m_exit(code);
}

void TfMMenu::terminate()
{
    m_terminating = true;
    // A question or dialog open now has nobody to answer it: each is ended as not accepted,
    // without the questions its own closing would ask (Configurações' changes not applied are
    // dropped, as the session that made them ends).
    for (int open = 0; open < 8; ++open) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->done(QDialog::Rejected);
        else if (!modal->close())
            break;
    }
    if (!m_syncActive)
        endForTermination();
    else if (m_run)
        m_run->stop(RunStop::Reason::Program); // the window closes once the run has stopped
}

void TfMMenu::endForTermination()
{
    close();
    exitProgram(0);
}

void TfMMenu::confirmClose(bool &canClose)
{
    canClose = true;
    if (m_closingAfterSync || (m_terminating && !m_syncActive))
        return;
    if (m_syncActive) {
        canClose = false; // the run ends first, or is stopped
        if (!m_terminating)
            askToStopAndLeave(AfterRun::Close);
        return;
    }
    if (syncsOnExit(session(), m_dm.iniPath())) {
        canClose = false;
        m_afterRun = AfterRun::Exit; // once the run at exit has ended
        beginRun(0);
    }
}

void TfMMenu::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    confirmClose(canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TfMMenu::settingsClicked(int page)
{
    if (page > 100)
        page = 0;
    if (session().currentUserId == 0) {
        showBarMessage(QStringLiteral("ERRO: USUÁRIO NÃO LOGADO"));
        return;
    }
    TfConfig dialog(m_dm, session().currentUserId, this);
    dialog.setBusy([this] { return m_syncActive; }, RunBusyText);
    dialog.setWindowTitle(TfConfig::Caption);
    dialog.setWindowIcon(GeneralImages::icon(GeneralImages::Settings));
    dialog.move(x() + 2, y() + 90);
    dialog.openAtPage(page);
    dialog.exec();
    if (dialog.configApplied()) {
        UpdatesSuspended suspended(this);
        repaint();
    }
}

void TfMMenu::helpIndexClicked()
{
    if (const Result<void> shown = m_help.show(this, HelpKeyword); !shown)
        m_prompter->inform(QStringLiteral("Ajuda"), shown.failure().reason, Prompter::Severity::Error);
}

void TfMMenu::publishUpdateClicked()
{
    if (!m_prompter->confirm(QStringLiteral("Confirmação"), QStringLiteral("Disponibilizar uma nova versão na WEB?")))
        return;
    const QString program = publisherProgramPath(m_dm, QCoreApplication::applicationDirPath());
    if (!startDetachedProgram(program)) {
        m_prompter->inform(QStringLiteral("Disponibilizar atualização"),
                           QStringLiteral("Não foi possível iniciar o programa de publicação:\r%1").arg(program),
                           Prompter::Severity::Error);
        return;
    }
    exitProgram(0);
}

// Windows of the help and start menus.
void TfMMenu::placeOverThisWindow(QWidget &window) const
{
    window.move(x() + roundHalfEven(width() * 0.5) - roundHalfEven(window.width() * 0.5), y() + 120);
}
void TfMMenu::aboutClicked()
{
    TfAbout about(m_dm, *m_prompter, this);
    about.setWindowIcon(GeneralImages::icon(GeneralImages::About));
    placeOverThisWindow(about);
    about.exec();
}
// The station check, and the diagnostics archive that holds it, run beside the window.
void TfMMenu::stationCheckClicked()
{
    TfVerificarEstacao(m_dm.iniPath(), {}, this).exec();
}
void TfMMenu::diagnosticsArchiveClicked()
{
    TfVerificarEstacao(m_dm.iniPath(), DiagnosticsArchive::defaultPath(m_dm.iniPath()), this).exec();
}
void TfMMenu::versionWindowClicked()
{
    TfUpdateV check(m_dm, *m_prompter, this);
    check.setWindowIcon(GeneralImages::icon(GeneralImages::VersionCheck));
    placeOverThisWindow(check); // over the window, also when it fills the screen
    bool handedOver = false;
    connect(&check, &TfUpdateV::terminationRequested, this, [&handedOver] { handedOver = true; });
    check.exec();
    m_versionWindowFoundCurrent = check.result().outcome == VersionCheckOutcome::UpToDate
                                  || check.result().outcome == VersionCheckOutcome::InstalledNewer;
    if (handedOver)
        exitProgram(0); // the updater replaces this program's files
}
void TfMMenu::recoverPasswordClicked()
{
    TfRecuperarSenha dialog(m_dm, *m_prompter, this);
    dialog.setWindowTitle(TfRecuperarSenha::Caption);
    dialog.setWindowIcon(GeneralImages::icon(GeneralImages::RecoverPassword));
    const QRect main = frameGeometry();
    dialog.move(main.left() + (main.width() - dialog.width()) / 2, main.top() + (main.height() - dialog.height()) / 2);
    dialog.setEmail(m_emailEdit->text().toLower().trimmed());
    dialog.exec();
}

void TfMMenu::signInClicked()
{
    SignIn::Result result;
    {
        WaitCursor wait;
        session().currentUserId = 0;
        result = SignIn(m_dm).acessar(m_emailEdit->text(), m_passwordEdit->text());
    }
    if (!result.signedIn) {
        showBarMessage(result.message);
        return;
    }
    m_passwordEdit->clear(); // the password leaves the screen with the panel
    session().currentUserId = result.userId;
    session().screenState = ScreenState::SignedIn;
    refreshStartScreen();
}

void TfMMenu::showSignedInUser()
{
    m_statusPanels->setPanelTextFitted(StatusPanel::User, SignIn(m_dm).emailOfUser(session().currentUserId));
}

void TfMMenu::completeEmail()
{
    const QString typed = m_emailEdit->text();
    // A release that typed nothing (Shift, or the second of two overlapping keys) would
    // otherwise complete the completed text again and drop its selection.
    if (typed == m_emailAtLastCompletion)
        return;
    m_emailAtLastCompletion = typed;
    const QString first = SignIn(m_dm).firstEmail(typed);
    if (first.isEmpty())
        return;
    const int n = int(typed.size());
    m_emailEdit->setText(typed + first.mid(n));
    m_emailEdit->setSelection(n, int(m_emailEdit->text().size()) - n);
    m_emailAtLastCompletion = m_emailEdit->text();
}

bool TfMMenu::signInKeyPress(QLineEdit *edit, QKeyEvent *key)
{
    if (!key->text().isEmpty())
        m_messageLabel->setText(QString()); // typing clears the last message
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (edit == m_emailEdit)
            m_signInButton->click();
        else
            signInClicked();
        return true;
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- timers

void TfMMenu::clearMessage()
{
    m_messageLabel->clear();
    m_messageLabel->setVisible(false);
    m_messageTimer.stop();
    // Only the exit path's hourglass: one that a running command holds stays until it ends.
    if (m_exitHourglass) {
        m_exitHourglass = false;
        QApplication::restoreOverrideCursor();
    }
    m_messageTimer.setInterval(MessageInterval);
}

void TfMMenu::resetStatusPanel()
{
    m_statusPanels->setPanelText(StatusPanel::Status, IdleStatusText);
    m_statusPanels->update();
    m_statusResetTimer.stop();
}

void TfMMenu::focusSignInEmail()
{
    if (session().screenState == ScreenState::SignedOut && m_emailEdit->isVisible())
        m_emailEdit->setFocus(Qt::OtherFocusReason);
    m_focusTimer.stop();
}

void TfMMenu::startStartupRun()
{
    m_startupRunTimer.stop();
    // The run goes on beside the window: the sign-in panel is there at once.
    refreshClicked();
    UpdatesSuspended frozen(this);
    showSignInPanel();
    resizeSignInPanel();
}

// ---------------------------------------------------------------- events

void TfMMenu::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    resizeSignInPanel();
}

bool TfMMenu::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        session().ctrlHeld = false; // onActivated
    return QMainWindow::event(event);
}

bool TfMMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The sign-in edits: Enter, Esc and typing, and the e-mail's completion.
    if (event->type() == QEvent::KeyPress && (watched == m_emailEdit || watched == m_passwordEdit)) {
        if (signInKeyPress(static_cast<QLineEdit *>(watched), static_cast<QKeyEvent *>(event)))
            return true;
    } else if (event->type() == QEvent::KeyRelease && watched == m_emailEdit) {
        completeEmail();
    }
    if (watched == m_statusPanels && event->type() == QEvent::Resize)
        placeStopButton();
    // Esc in this window during a run stops it, as "Parar" does; in the sign-in edits Esc
    // keeps its own meaning there.
    if (event->type() == QEvent::KeyPress && m_syncActive && watched != m_emailEdit && watched != m_passwordEdit) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && widget && widget->window() == this) {
            stopRun();
            return true;
        }
    }
    // Alt+A on the sign-in panel is "Acessar", as the help says, although the menu
    // "&Arquivo" has the same letter: the key goes to the panel, never to the shortcut map
    // that would only move the focus between the two. The menu keeps F10 and the mouse.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::AltModifier && widget && widget->window() == this
            && m_signInButton->isVisible() && m_signInButton->isEnabled()) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                m_signInButton->click();
            return true;
        }
    }
    // handleKey / FormKeyUp: Ctrl pressed or released anywhere in this window.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_Control && widget && widget->window() == this && !key->isAutoRepeat())
            session().ctrlHeld = event->type() == QEvent::KeyPress;
    }
    return QMainWindow::eventFilter(watched, event);
}
