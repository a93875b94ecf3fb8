#pragma once

#include "windows/HelpSystem.h"
#include "engine/station/MainWindowModel.h"
#include "engine/users/SessionState.h"
#include "engine/sync/SyncState.h"
#include "engine/sync/SyncStepExecutor.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class Prompter;
class RunFailureView;
struct RunOutcomeMessage;
class StationOverview;
class StatusPanels;
class Tdm;

// The client's main window: sign-in panel while nobody is signed in, full menu and tool
// bars once somebody is, status bar and message bar always.
class TfMMenu : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int MinimumWidth = 971;
    static constexpr int MinimumHeight = 550;
    static constexpr int MessageInterval = 4000;
    static const QString IdleStatusText; // "F5 - Atualizar dados"
    static const QString HelpKeyword;    // "KORVCon/apres.html"

    // `prompter` answers the window's questions (a real dialog when null).
    TfMMenu(Tdm &dm, Prompter *prompter = nullptr, QWidget *parent = nullptr);
    ~TfMMenu() override;

    // How the program ends (the application's exit by default; tests observe it).
    void setExitHandler(std::function<void(int)> handler) { m_exit = std::move(handler); }
    // The executor of the synchronisation steps, made for the run state it reports to (the
    // web service's steps when none is given).
    using StepExecutorFactory = std::function<std::unique_ptr<SyncStepExecutor>(SyncRunState &state)>;
    void setStepExecutor(const StepExecutorFactory &make) { m_stepExecutor = make(m_runState); }
    // A synchronisation run is under way (on its worker thread, until the window has taken
    // in its end): commands that would conflict with it are refused.
    bool syncActive() const { return m_syncActive; }
    // Stops the run under way at its next safe point ("Parar", Esc during a run).
    void stopRun();
    // The program is asked to end (SIGTERM, the session ending): a run under way stops at
    // its next safe point, no run starts, and the window closes without asking.
    void terminate();

    static const QString RunBusyText;     // a refresh asked for during a run
    static const QString StationBusyText; // another program synchronises this station
    // The web service refused this version as outdated, the version window named it current.
    static const QString VersionAnswersDisagreeText;
    // The progress panel: its text and the green bar's width in a panel `width` wide, for
    // `done` parts of `total`.
    static QString textoProgresso(int done, int total);
    static int larguraProgresso(int width, int done, int total);

    // --- operations of the window ---
    // Shows the face of the session's state: unconfigured, signed out or signed in.
    void refreshStartScreen();
    // Shows a message in the message bar until the message timer clears it.
    void showBarMessage(const QString &text);
    // The outdated-version mode: refresh hidden and disabled for the rest of the run.
    void enterOutdatedMode();

    // The last run's state (the one under way while syncActive): its start, log and failure.
    const SyncRunState &lastRun() const { return m_runState; }
    // The share of the run done, in thousandths: the steps finished and the part of the
    // step under way. The panel shows it as "Atualizando... N%".
    int syncProgressDone() const;
    static constexpr int SyncProgressTotal = 1000;
    // The steps the progress panel counted for the run under way or the last one; 0 for a
    // run whose progress never showed.
    int shownStepCount() const { return m_stepCount; }
    // When the last run started if it failed; invalid after a run that succeeded.
    QDateTime failedRunStart() const;
    // The start-up version check is queued for the window loop and has not run yet.
    bool startupCheckPending() const { return m_startupCheckPending; }

public slots:
    // Menu and button commands.
    void refreshClicked();
    void signOutClicked();
    void exitClicked();
    void settingsClicked(int page = 0);
    void helpIndexClicked();
    void publishUpdateClicked();
    void aboutClicked();
    void stationCheckClicked();
    void diagnosticsArchiveClicked();
    virtual void versionWindowClicked();
    void runLogClicked();
    // The processing log viewer, at the run that started at `run` when it is listed.
    void showRunLog(const QDateTime &run);
    void recoverPasswordClicked();
    void signInClicked();
    void statusPanelDoubleClicked(const QPoint &position);
    // Ctrl + double-click on panel 4: synchronise everything again from the start.
    void runFullResync();

    // The start-up question to the web service whether this version is outdated.
    void checkStartupVersion();

    // Timer handlers.
    void clearMessage();
    void resetStatusPanel();
    void focusSignInEmail();
    void startStartupRun();

protected:
    // Ends the program through the exit handler.
    void exitProgram(int code);
    // Starts the synchronisation run beside the window, after `delayMs`; its end comes to
    // syncRunEnded from the window loop.
    virtual void startSyncRun(int delayMs);
    // The window's part once a run has ended (or was refused): the overview, the failure's
    // place, the outdated-version question, and a close or exit that waited for the run.
    void syncRunEnded(bool succeeded);
    // The state the run under way writes; a run that stands in for the worker's fills it.
    SyncRunState &runState() { return m_runState; }

    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SessionState &session();
    void resizeSignInPanel();
    void saveCoordinates();
    void showStation();
    // Status panel 3: the signed-in user's e-mail.
    void showSignedInUser();
    // E-mail completion at every key release in the e-mail edit.
    void completeEmail();
    // The help menu's windows: centred across this window, 120 pixels below its top.
    void placeOverThisWindow(QWidget &window) const;
    void setUpForm();
    QFrame *buildTopBar();
    void buildSignInPanel();
    void buildUnconfiguredPanel();
    QFrame *buildBottomPanel();
    void buildStatusBar();
    void buildMenus();
    void useMenu(const QList<QMenu *> &menus);
    void setToolBarsShown(bool shown);
    void showSignInPanel();
    void drawStatusPanel(QPainter &painter, int index, const QRect &rect);
    void confirmClose(bool &canClose);
    // Closes the window without asking and ends the program (the program is asked to end).
    void endForTermination();
    // Enter signs in, Esc is swallowed, any character clears the message bar.
    bool signInKeyPress(QLineEdit *edit, QKeyEvent *key);
    // The stored place and size, brought inside the screen; what was applied is stored.
    void restoreGeometry();
    // Steps 8 and 9 of the creation, run from the window loop.
    void startupCheck();

    // What the window does once the run under way has ended.
    enum class AfterRun {
        Nothing,
        Exit, // the program ends ("Sair", or "Atualizar ao sair")
        Close // the window closes
    };
    void beginRun(int delayMs);
    void showRunSteps(int count);
    void showRunProgress();
    void placeStopButton();
    void backgroundRunFinished();
    // The status bar after a run, or after a run refused before it began.
    void showRunEnd(const RunOutcomeMessage &shown);
    // Closing or leaving during a run: asks whether to stop the run and go, or keep waiting.
    void askToStopAndLeave(AfterRun then);

    // Controls: the top bar's panels (shown signed in), sign-in panel, the panel of a station
    // not configured yet, the signed-in face's overview, message bar, status bar and menus.
    QFrame *m_commandPanel = nullptr;
    QFrame *m_topMiddlePanel = nullptr;
    QFrame *m_registerPanel = nullptr;
    QFrame *m_signInPanel = nullptr;
    QLineEdit *m_emailEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QPushButton *m_signInButton = nullptr;
    QFrame *m_unconfiguredPanel = nullptr;
    StationOverview *m_overview = nullptr;
    QLabel *m_messageLabel = nullptr;
    StatusPanels *m_statusPanels = nullptr;
    QList<QMenu *> m_signedOutMenus;
    QList<QMenu *> m_signedInMenus;
    QAction *m_signedOutRefresh = nullptr; // "Atualizar" of the start menu
    QAction *m_signedOutLog = nullptr;     // "Log de atualizações" of the start menu
    QAction *m_signedInRefresh = nullptr;  // "Atuali&zar" of the signed-in menu
    QToolButton *m_stopButton = nullptr;   // "Parar": beside the progress while a run lasts
    QTimer m_messageTimer;
    QTimer m_statusResetTimer;
    QTimer m_focusTimer;
    QTimer m_startupRunTimer;

    // The synchronisation run's state: one per client, kept from one run to the next.
    SyncRunState m_runState;
    // Synchronisation progress shown by the owner-drawn panel 5: the step under way (from
    // 1), the steps of the run, and how far the step under way is (0 to 1, when it knows).
    int m_stepIndex = 0;
    int m_stepCount = 0;
    double m_stepShare = 0;

    Tdm &m_dm;
    Prompter *m_prompter;
    std::unique_ptr<Prompter> m_ownPrompter;
    MainWindowModel m_model;
    HelpSystem m_help;
    std::function<void(int)> m_exit;
    bool m_closingAfterSync = false;
    bool m_terminating = false;
    // The e-mail edit's text as the last completion left it (or as last looked up).
    QString m_emailAtLastCompletion;
    bool m_startupCheckPending = false;
    bool m_exitHourglass = false; // the exit path's hourglass, which m_messageTimer takes away
    std::unique_ptr<SyncStepExecutor> m_stepExecutor;
    class BackgroundSyncRun *m_run = nullptr;
    bool m_syncActive = false;
    bool m_runStoppedByUser = false; // the run that just ended was stopped by "Parar"
    AfterRun m_afterRun = AfterRun::Nothing;
    bool m_runRefused = false; // the last refresh did not run (station busy)
    // The web service refused this version as outdated while the version window found it
    // current: said once, the outdated question is not put again in this run of the client.
    bool m_versionAnswersDisagree = false;
    bool m_versionWindowFoundCurrent = false; // the last version window's finding
    // Where the last run's failure shows (message bar, hint of the last panel) and opens its log.
    RunFailureView *m_failureView = nullptr;
};
