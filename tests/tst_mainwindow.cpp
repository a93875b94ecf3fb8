/*
 * Drives the client's main window on an offscreen screen and checks what a user would meet: menus,
 * panels, status bar, geometry, help, exit, synchronisation and the version check. A typical slot
 * builds a Fixture, lets open() make the window after optional callbacks have edited the INI file
 * or the database, acts by key, mouse or direct call, and then reads widgets, session and INI file
 * back. Subclasses put in through makeWindow before open() let a test steer or count the
 * synchronisation run and the version window. Modal windows block the call that opens them, so a
 * timer that closes them has to be started beforehand. A slot ending in _data supplies the rows
 * for the slot of the same name, which runs once per row.
 */
#include "fixtures/WindowFixture.h"

#include "windows/ClientStart.h"
#include "engine/station/StationFiles.h"
#include "windows/DialogPrompter.h"
#include "windows/GeneralImages.h"
#include "websvc/LocalWebService.h"
#include "windows/StatusPanels.h"
#include "engine/db/Tdm.h"
#include "windows/TfMMenu.h"
#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "db/DatabaseErrorText.h"
#include "platform/SingleInstance.h"
#include "platform/VersionInfo.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QThread>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace parts = MainWindowParts;

using Fixture = WindowFixture;

namespace {

// The window with the seams of the commands that later windows fill in: the version window
// and the run's answer from the web.
class SeamWindow : public Window
{
public:
    using Window::Window;
    // Counts calls of versionWindowClicked. No real version window opens with this class, so the
    // count is the proof that the command was reached.
    int versionWindows = 0;
    bool updateNow = false;        // the version window hands over to the updater and ends the client
    bool webAsksForUpdate = false; // the web refuses this version during the run, the user agrees
    bool cursorFreeAtVersionWindow = false;
    // Called at the start of startSyncRun, before the base class is called, so a test can act or
    // look around while the command that started the run is still on the stack.
    std::function<void()> duringRun;
    std::function<void()> whileVersionWindowOpen; // runs as the modal window's loop would

    // Replaces the version window without calling the base class. The count is raised and the
    // cursor noted before the callback runs, because the callback may spin an event loop of its
    // own. The exit comes last, as it would when a user decides after reading the window.
    void versionWindowClicked() override
    {
        ++versionWindows;
        cursorFreeAtVersionWindow = !QApplication::overrideCursor();
        if (whileVersionWindowOpen)
            whileVersionWindowOpen();
        if (updateNow)
            exitProgram(0);
    }
    // The flag is set before the base class is called, so it is in place when the run returns to
    // its caller. It is assigned in both cases, so a run without a request also clears what an
    // earlier run left behind.
    void startSyncRun(int delayMs) override
    {
        if (duringRun)
            duringRun();
        runState().syncNewVersionRequested = webAsksForUpdate;
        Window::startSyncRun(delayMs);
    }
};

// Factory for Fixture::makeWindow. It must be assigned before open(): the tests that use it cast
// f.window to SeamWindow with static_cast, which has no check at run time.
std::unique_ptr<Window> makeSeamWindow(Tdm &dm, Prompter *prompter)
{
    return std::make_unique<SeamWindow>(dm, prompter);
}

// The window with the real synchronisation run and version window, counting both.
class RealRunWindow : public Window
{
public:
    using Window::Window;
    int versionWindows = 0;
    // Names TfMMenu instead of Window, so the run is the real one even where Window overrides it.
    // The inherited counter has to be raised here for that reason.
    void startSyncRun(int delayMs) override
    {
        ++runs;
        TfMMenu::startSyncRun(delayMs);
    }
    // Counted before the call, because the real window is modal and the call returns only after it
    // was closed.
    void versionWindowClicked() override
    {
        ++versionWindows;
        TfMMenu::versionWindowClicked();
    }
};

// Reads the raw bytes without text translation, which a comparison of a file before and after a
// start needs. A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reply to the version question in the shape the client accepts: an array holding an array with
// one object. The version code is far above the program's own, so the client takes itself for
// outdated.
const QString outdatedReply = QStringLiteral(R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"99000000"}]])");

} // namespace

// Qt Test calls the private slots in the order of their declaration. A failing QVERIFY or QCOMPARE
// returns from its slot at once, so whatever has to be undone must sit in a destructor or be done
// before the check.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots. If it fails, Qt Test runs none of them, so no test meets
    // an unprepared engine.
    void initTestCase() { QVERIFY(TestEnvironment::prepareEngine()); }

    void signedOutFace()
    {
        Fixture f;
        QVERIFY(f.open());
        Window &w = *f.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("GESTÃO DE CONTRATOS"));
        QCOMPARE(f.menuTitles(), (QStringList{"&Arquivo", "Aj&uda"}));
        // isHidden() is asked here because the window itself was not shown: isVisible() would be
        // false for each child, whatever the window had decided about it.
        QVERIFY(!parts::signInPanel(w)->isHidden());
        QVERIFY(parts::signInPanel(w)->isEnabled());
        QVERIFY(parts::unconfiguredPanel(w)->isHidden());
        // Hiding a widget in Qt does not disable it, so the two states are checked apart.
        for (QFrame *p : parts::toolPanels(w)) {
            QVERIFY(p->isHidden());
            QVERIFY(!p->isEnabled());
        }
        QCOMPARE(parts::signInPanel(w)->size(), QSize(288, 240));
        QCOMPARE(parts::passwordEdit(w)->echoMode(), QLineEdit::Password);
        QVERIFY(parts::signInButton(w)->font().bold());
        QCOMPARE(f.session.currentUserId, 0);
        QVERIFY(!f.session.ctrlHeld);
    }

    void statusPanels()
    {
        Fixture f;
        QVERIFY(f.open());
        StatusPanels *bar = f.bar();
        const ProgramVersion version = TVersionInfo().fileVersion();
        // The panel shows three parts of the version with dots, while the INI file gets the form
        // from code(), which is checked at the end of this slot to be eight characters long.
        const QString versionText =
            QStringLiteral("Versão %1.%2.%3").arg(version.major).arg(version.minor).arg(version.release);
        QCOMPARE(bar->count(), 9);
        QCOMPARE(bar->panelText(0), versionText);
        // The panel is set to the measured text plus 18 pixels: a text 82 pixels wide makes a
        // panel of 100. The expectation is computed from textWidth so that it holds with whatever
        // font is installed.
        QCOMPARE(bar->panelWidth(0), bar->textWidth(versionText) + 18);
        QCOMPARE(bar->panelText(1), QStringLiteral("Unidade São João"));
        QCOMPARE(bar->panelWidth(1), bar->textWidth(QStringLiteral("Unidade São João")) + 18);
        QCOMPARE(bar->panelText(2), QStringLiteral("00007-Recepção"));
        QCOMPARE(bar->panelText(3), QString());
        QCOMPARE(bar->panelText(4), QStringLiteral("F5 - Atualizar dados"));
        QCOMPARE(bar->panelWidth(4), 180);
        // Panels 5 and 6 exist from the start but take no room. Outdated mode later gives panel 6
        // the 180 pixels that panel 4 has here.
        QCOMPARE(bar->panelWidth(5), 0);
        QCOMPARE(bar->panelWidth(6), 0);
        QCOMPARE(bar->panelText(7), QStringLiteral("Sem atualizações"));
        QCOMPARE(bar->panelWidth(8), 50);
        QCOMPARE(f.ini().readString("Sobre", "vAtual"), version.code());
        QCOMPARE(f.ini().readString("Sobre", "vAtual").size(), 8);
    }

    void lastUpdateInStatusBar()
    {
        Fixture f;
        // The second argument, the callback for the INI file, is left empty. The third works on
        // the station's database and must do so before the window is made, since the panel text is
        // read from it. The stored time 10:11:12 is shown as 10:11, without seconds.
        QVERIFY(f.open(true, {}, [](TestStation &station) {
            return station.exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT_PROCSE', '03/02/2026 10:11:12')");
        }));
        QCOMPARE(f.bar()->panelText(7),
                 QStringLiteral("Dados atualizados em 03/02/2026 10:11")); // as after a run of this window
    }

    void signedInFaceAndBack()
    {
        Fixture f;
        QVERIFY(f.open());
        Window &w = *f.window;
        f.signIn();
        QCOMPARE(f.menuTitles(), (QStringList{"&Arquivo", "&Cadastro", "R&elatórios", "&Ferramentas", "Aj&uda"}));
        QVERIFY(parts::signInPanel(w)->isHidden());
        QVERIFY(!parts::signInPanel(w)->isEnabled());
        // The reverse of the signed-out face: the tool panels are now both shown and enabled, and
        // the sign-in panel is both hidden and disabled.
        for (QFrame *p : parts::toolPanels(w)) {
            QVERIFY(!p->isHidden());
            QVERIFY(p->isEnabled());
        }
        // Typed in while signed in, so that the check after signing out proves the field is
        // cleared and does not merely show that it was never filled.
        parts::emailEdit(w)->setText("x@y.z");
        w.signOutClicked();
        QCOMPARE(f.session.screenState, ScreenState::SignedOut);
        QCOMPARE(f.session.currentUserId, 0);
        QCOMPARE(f.menuTitles(), (QStringList{"&Arquivo", "Aj&uda"}));
        QVERIFY(!parts::signInPanel(w)->isHidden());
        QVERIFY(parts::emailEdit(w)->text().isEmpty());
        QCOMPARE(f.bar()->panelText(4), QStringLiteral("F5 - Atualizar dados"));
    }

    // Each row names a menu by its object name and lists its actions in the order shown. The
    // ampersands belong to the text, so a lost or moved mnemonic fails the row as well.
    void menuItems_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items"); // "text|shortcut", "-" for a separator
        // "|off": an item without a command, shown disabled.
        QTest::newRow("start file") << "mnu_stt_arquivo" << QStringList{"Recuperar senha|Alt+H",
                                                                        "Atualizar|F5",
                                                                        "Conectar||off",
                                                                        "Log de atualizações|",
                                                                        "-",
                                                                        "Sai&r|Ctrl+Q"};
        QTest::newRow("start help") << "mnu_stt_ajuda" << QStringList{"Índice|",
                                                                      "FAQ||off",
                                                                      "Pesquisar novas atualizações|",
                                                                      "Verificar estação|",
                                                                      "Gerar arquivo de diagnóstico|",
                                                                      "-",
                                                                      "Sobre|"};
        QTest::newRow("signed-in file") << "mnu_log_arquivo"
                                        << QStringList{"&Novo agendamento|Alt+N|off",
                                                       "Novo &tratamento|Alt+T|off",
                                                       "-",
                                                       "Atuali&zar|F5",
                                                       "L&og de atualizações|",
                                                       "-",
                                                       "&Logout (sair da conta)|Ctrl+L",
                                                       "Sai&r|Ctrl+Q"};
        QTest::newRow("registers") << "mnu_log_cadastro" << QStringList{"Especialidades||off",
                                                                        "Tabelas de preços||off",
                                                                        "Convênios||off",
                                                                        "-",
                                                                        "&Usuários||off",
                                                                        "Profissionais||off",
                                                                        "Clientes e fornecedores||off"};
        QTest::newRow("reports") << "mnu_log_relatorios" << QStringList{"Lançamentos|Ctrl+R|off"};
        QTest::newRow("tools") << "mnu_log_ferramentas" << QStringList{"Configurações|", "-", "Alterar senha||off"};
        QTest::newRow("signed-in help") << "mnu_log_ajuda"
                                        << QStringList{"Í&ndice|", "FAQ||off", "Pesquisar atualização de versão|",
                                                       // no publishing program here
                                                       "Disponibilizar atualização|hidden", "Verificar estação|",
                                                       "Gerar arquivo de diagnóstico|", "-", "Sobre|"};
    }
    // Nobody signs in here, yet the menus of the signed-in face are found. They exist from the
    // making of the window on, and signing in decides only which of them the menu bar shows.
    void menuItems()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        Fixture f;
        QVERIFY(f.open());
        auto *m = f.window->findChild<QMenu *>(menu);
        QVERIFY(m);
        QStringList actual;
        for (QAction *action : m->actions()) {
            // Separators are handled first because they have neither a text nor an icon to check.
            if (action->isSeparator()) {
                actual << "-";
                continue;
            }
            // A hidden action is compared by its text alone. Its shortcut, enabled state and icon
            // are left out, so the row reads "text|hidden".
            if (!action->isVisible()) {
                actual << action->text() + "|hidden";
                continue;
            }
            // An enabled item with a key gives "Atualizar|F5", and a disabled one without a key
            // gives "Conectar||off". The portable form of the shortcut keeps the expected text the
            // same on each platform and in each language.
            actual << action->text() + "|" + action->shortcut().toString(QKeySequence::PortableText)
                          + (action->isEnabled() ? "" : "|off");
            QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
        }
        QCOMPARE(actual, items);
    }

    // Sends F5 in both faces and again after enterOutdatedMode(). Since runs counts started runs,
    // a count that stays at 2 shows that the key no longer reaches the command.
    void f5RunsUnlessOutdated()
    {
        Fixture f;
        QVERIFY(f.open());
        Window &w = *f.window;
        w.show();
        // Shortcuts work only in a shown, active window. Without this wait the key could arrive
        // too early and be lost.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClick(&w, Qt::Key_F5); // signed out, as the status bar says
        QCOMPARE(w.runs, 1);
        f.signIn();
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(w.runs, 2);
        // Outdated mode takes the refresh command out of both menus. The sign-in and sign-out
        // below switch the menus again, and neither switch may bring the command back.
        w.enterOutdatedMode();
        QTest::keyClick(&w, Qt::Key_F5);
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(w.runs, 2);
        f.signIn(); // and the signed-out menu stays without it too
        w.signOutClicked();
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(w.runs, 2);
        QVERIFY(!parts::action(w, "mnu_log_refreshar")->isVisible());
        QVERIFY(!parts::action(w, "mnu_stt_atualizar")->isEnabled());
        // The hint about F5 gives its room to the outdated notice: panel 4 goes from 180 to 0 and
        // panel 6 from 0 to 180.
        QCOMPARE(f.bar()->panelWidth(4), 0);
        QCOMPARE(f.bar()->panelWidth(6), 180);
        QCOMPARE(parts::messageBar(w)->text(),
                 QStringLiteral("VERSÃO NÃO ATUALIZADA, ACESSANDO EM MODO OFF-LINE (SOMENTE LEITURA BASE LOCAL)."));
        // The outdated message stays twice as long as a normal one. clearMessage() sets the
        // interval back to 4000, or the next ordinary message would last 8 seconds too.
        QCOMPARE(parts::timer(w, "messageTimer")->interval(), 8000);
        w.clearMessage();
        QCOMPARE(parts::timer(w, "messageTimer")->interval(), 4000);
    }

    // Every command of the start menu does what the signed-in menu's counterpart does, chosen
    // with the mouse.
    void menuCommandsInBothFaces_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("effect"); // "run", "log" (the viewer opened) or "version"
        QTest::newRow("signed out: refresh") << false << "mnu_stt_arquivo"
                                             << "mnu_stt_atualizar"
                                             << "run";
        QTest::newRow("signed in: refresh") << true << "mnu_log_arquivo"
                                            << "mnu_log_refreshar"
                                            << "run";
        QTest::newRow("signed out: log") << false << "mnu_stt_arquivo"
                                         << "mnu_stt_logatu"
                                         << "log";
        QTest::newRow("signed in: log") << true << "mnu_log_arquivo"
                                        << "mnu_log_logatu"
                                        << "log";
        QTest::newRow("signed out: version") << false << "mnu_stt_ajuda"
                                             << "mnu_stt_pesquisar"
                                             << "version";
        QTest::newRow("signed in: version") << true << "mnu_log_ajuda"
                                            << "mnu_hlp_atu"
                                            << "version";
    }
    // Opens the menu and picks the item with real mouse clicks, so the menu's place in the bar,
    // its layout and the connection of the action are all part of what is tested.
    void menuCommandsInBothFaces()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, effect);
        Fixture f;
        f.makeWindow = makeSeamWindow;
        QVERIFY(f.open());
        // Valid only because makeWindow was set before open().
        auto &w = static_cast<SeamWindow &>(*f.window);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (signedIn)
            f.signIn();
        auto *m = w.findChild<QMenu *>(menu);
        auto *action = w.findChild<QAction *>(item);
        QVERIFY(m && action);
        QVERIFY(action->isEnabled());

        // A modal window that opens is noted and closed with Esc.
        QString modalTitle;
        // The log viewer runs its own event loop inside the mouse click below, so nothing after
        // that click could close it. The timer fires inside that loop. The open menu is a popup
        // and not a modal widget, so the timer leaves it alone.
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                modalTitle = modal->windowTitle();
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        closer.start();
        QMenuBar *bar = w.menuBar();
        // The click on the bar opens the menu and returns. The geometry of an item is asked for
        // only after that, when the menu has been laid out.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(m->menuAction()).center());
        QVERIFY(m->isVisible());
        // If the command opens a modal window, this call comes back only when the timer has closed
        // it, so modalTitle is filled in by the time it is compared.
        QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(action).center());
        closer.stop();

        // Each row expects one effect and checks that the other two are absent. An item connected
        // to the wrong command therefore fails twice, and one that also signs the user in or out
        // fails on the screen state.
        QCOMPARE(w.runs, effect == "run" ? 1 : 0);
        QCOMPARE(modalTitle, effect == "log" ? QStringLiteral("Log de atualizações") : QString());
        QCOMPARE(w.versionWindows, effect == "version" ? 1 : 0);
        QCOMPARE(f.session.screenState, signedIn ? ScreenState::SignedIn : ScreenState::SignedOut);
    }

    void ctrlQEnds_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("signed in") << true;
    }
    void ctrlQEnds()
    {
        QFETCH(bool, signedIn);
        Fixture f;
        QVERIFY(f.open());
        Window &w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (signedIn)
            f.signIn();
        // The window notes the exit code in exits and the process goes on, so the test can still
        // look at the database connection, which must be closed by then.
        QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(w.exits, QList<int>{0});
        QVERIFY(!f.dm->connected());
    }

    // No tool button of the top bar and not the bottom help picture has a command: none of
    // them can be clicked.
    void buttonsWithoutCommandsAreDisabled()
    {
        Fixture f;
        QVERIFY(f.open());
        Window &w = *f.window;
        f.signIn();
        // Hidden buttons have to be disabled as well, but only those shown are counted, so the
        // toolbars can carry further hidden actions without changing the expected 3.
        int visible = 0;
        for (QToolBar *bar : parts::toolBars(w)) {
            for (QAction *action : bar->actions()) {
                QVERIFY2(!action->isEnabled(), qPrintable(action->toolTip()));
                visible += action->isVisible() ? 1 : 0;
            }
        }
        QCOMPARE(visible, 3);
        auto *help = w.findChild<QToolButton *>("btn_bottom_help");
        QVERIFY(help);
        QVERIFY(!help->isEnabled());
    }

    // A later start of the client calls the running one: its minimised main window comes
    // back, in front and active.
    void secondStartBringsTheWindowForward()
    {
        Fixture f;
        QVERIFY(f.open());
        Window &w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.showMinimized();
        QVERIFY(w.isMinimized());

        // The name is new for each run, so neither a client nor another test running on the same
        // machine can be taken for the first instance.
        const QString name = QStringLiteral("tst_mainwindow-") + QUuid::createUuid().toString(QUuid::Id128);
        SingleInstance running(name);
        QCOMPARE(running.acquire(), SingleInstance::Result::First);
        QVERIFY(running.listen([&w] { ClientStart::bringToFront(w); }));
        // A second object of the same name in this process plays the later start. It must report
        // AlreadyRunning while the first one is alive.
        SingleInstance later(name);
        QCOMPARE(later.acquire(), SingleInstance::Result::AlreadyRunning);
        bool answered = false;
        // callRunning blocks its thread for up to 30 seconds, and the callback it leads to touches
        // the window, which belongs to this thread. The call is therefore made from another thread
        // while the wait below keeps events going here.
        std::unique_ptr<QThread> caller(QThread::create([&later, &answered] { answered = later.callRunning(30000); }));
        caller->start();
        // The limit of 60 seconds is longer than the call's own 30, so the thread has ended before
        // unique_ptr destroys it. Destroying a QThread that still runs aborts the program. The
        // wait also makes it sound to read answered, which the other thread writes.
        QTRY_VERIFY_WITH_TIMEOUT(caller->isFinished(), 60000);
        QVERIFY(answered);
        QVERIFY(!w.isMinimized());
        QVERIFY(w.isVisible());
        // The window system reports activation later through an event, so this check has to wait
        // while the ones before it do not.
        QTRY_VERIFY(w.isActiveWindow());
    }

    // At the narrowest window the status and the last update show whole; unit, station and
    // user give up width (their whole text as a tool tip) when the panels are too wide.
    void statusPanelsAtTheNarrowestWindow_data()
    {
        QTest::addColumn<QString>("email"); // empty: signed out
        QTest::newRow("signed out") << "";
        QTest::newRow("signed in") << "ana.souza@demo.korv.com.br";
        QTest::newRow("a long e-mail") << "maria.aparecida.nascimento.figueiredo@unidade-demonstracao.korv.com.br";
    }
    // Seeds the database with a last update, a longer unit name and a user, then shows the window
    // at its minimum size. User 3 is inserted for the signed-out row too, with any address, which
    // keeps the statement the same for all rows.
    void statusPanelsAtTheNarrowestWindow()
    {
        QFETCH(QString, email);
        Fixture f;
        QVERIFY(f.open(true, {}, [&email](TestStation &station) {
            return station.exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT_PROCSE', '14/12/2026 13:10:00')")
                   && station.exec(
                       "UPDATE PARAMETRO SET DS_PARAMETRO = 'Unidade Demonstração' WHERE ID_PARAMETRO = 'pNM_UNIDADE'")
                   && station.exec("INSERT INTO USUARIO (ID_USUARIO_UNIDADE, DS_EMAIL, OP_STATUS) VALUES (3, ?, 1)",
                                   {email.isEmpty() ? QStringLiteral("x@y.z") : email});
        }));
        Window &w = *f.window;
        w.resize(TfMMenu::MinimumWidth, TfMMenu::MinimumHeight);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The empty address marks the signed-out row. Otherwise user 3, inserted above, signs in
        // and brings the address of the row with it.
        if (!email.isEmpty())
            f.signIn(3);
        StatusPanels *bar = f.bar();
        QCOMPARE(w.width(), TfMMenu::MinimumWidth);
        QCOMPARE(bar->panelText(7), QStringLiteral("Dados atualizados em 14/12/2026 13:10"));
        // Panels 0, 4 and 7 carry the version, the F5 hint and the last update. They must keep
        // their full set width and also end inside the bar: a panel can have its full width and
        // still be pushed past the right edge.
        for (int panel : {0, 4, 7}) {
            QCOMPARE(bar->shownWidth(panel), bar->panelWidth(panel));
            QVERIFY2(bar->panelRect(panel).right() < bar->width(), qPrintable(bar->panelText(panel)));
        }
        // Shown width equal to set width would also hold for a panel set too narrow, so the text
        // itself is measured here.
        QVERIFY(bar->shownWidth(7) >= bar->textWidth(bar->panelText(7)) + 9);
        // The floor is 60 pixels, or the panel's own width where that is smaller: a panel set to
        // 40 has to keep 40 and need not grow to 60.
        for (int panel : {1, 2, 3})
            QVERIFY(bar->shownWidth(panel) >= qMin(60, bar->panelWidth(panel)));
        // Double-clicks go to the panel under the mouse as shown.
        QCOMPARE(bar->panelAt(bar->panelRect(7).center().x(), 7), 7);
        QCOMPARE(bar->panelAt(bar->panelRect(4).center().x(), 7), 4);
    }

    // Only shrinkable panels give up width, in proportion, never below their floor; with
    // room enough nothing is shortened.
    void statusPanelsGiveUpWidth_data()
    {
        // The four panels need 100 + 200 + 160 + 100 = 560 pixels together, and the two in the
        // middle may shrink. The rows go from more room than that to less than the floors leave.
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<bool>("lastEmpty");   // the last panel shows nothing
        QTest::addColumn<QList<int>>("shown"); // panels of 100, 200 (shrinkable), 160 (shrinkable), 100
        QTest::newRow("room enough") << 600 << false << QList<int>{100, 200, 160, 100};
        QTest::newRow("exactly enough") << 560 << false << QList<int>{100, 200, 160, 100};
        // 40 pixels are missing. The expected widths fit a split by the room above the floor of
        // 60, which is 140 and 100: shares of 23.3 and 16.7 become 24 and 16 in whole pixels, so
        // 200 turns into 176 and 160 into 144.
        QTest::newRow("40 short") << 520 << false << QList<int>{100, 176, 144, 100};
        // With both shrinkable panels at their floor the four still take 320 pixels, 20 more than
        // the bar has. The fixed panels are not shortened for that, so the last one runs past the
        // edge.
        QTest::newRow("down to the floor") << 300 << false << QList<int>{100, 60, 60, 100};
        // An empty last panel is left out of the sum: 560 - 100 = 460 is enough for the rest. It
        // still reports its width of 100, though it lies beyond the edge.
        QTest::newRow("an empty last panel may go") << 460 << true << QList<int>{100, 200, 160, 100};
        // 420 is 40 short of the 460 needed without the empty panel, so the split is the same as
        // in the row with 520.
        QTest::newRow("40 short before an empty last panel") << 420 << true << QList<int>{100, 176, 144, 100};
    }
    void statusPanelsGiveUpWidth()
    {
        QFETCH(int, barWidth);
        QFETCH(bool, lastEmpty);
        QFETCH(QList<int>, shown);
        // The bar stands alone, without a window, and is not shown. The widths have to come from
        // its size and panel settings and not from a layout pass.
        StatusPanels bar(4);
        const int widths[4] = {100, 200, 160, 100};
        for (int i = 0; i < 4; ++i) {
            bar.setPanelWidth(i, widths[i]);
            // Only the text of panel 3 changes between the rows. Its set width stays at 100, so
            // the rows differ by emptiness alone.
            bar.setPanelText(i, i == 3 && lastEmpty ? QString() : QStringLiteral("texto"));
        }
        bar.setPanelShrinkable(1, true);
        bar.setPanelShrinkable(2, true);
        bar.resize(barWidth, 22);
        QList<int> actual;
        for (int i = 0; i < 4; ++i) {
            actual << bar.shownWidth(i);
            QCOMPARE(bar.panelWidth(i), widths[i]); // the set widths stay
        }
        QCOMPARE(actual, shown);
    }

    // The help picture at the bottom stays at the left whether a message shows or not.
    void helpPictureStaysPut()
    {
        Fixture f;
        QVERIFY(f.open());
        Window &w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *help = w.findChild<QToolButton *>("btn_bottom_help");
        QVERIFY(help);
        // Mapped to the window and not to the parent, so a shift of any layout in between is
        // noticed as well.
        const QPoint place = help->mapTo(&w, QPoint(0, 0));
        QVERIFY(place.x() < 10);
        // The fixture starts with an empty but visible message bar, so the place is compared in
        // three states: bar empty, bar with text and bar hidden.
        w.showBarMessage(QStringLiteral("INFORME EMAIL E SENHA"));
        QCOMPARE(help->mapTo(&w, QPoint(0, 0)), place);
        w.clearMessage(); // the message goes
        QVERIFY(parts::messageBar(w)->isHidden());
        QCOMPARE(help->mapTo(&w, QPoint(0, 0)), place);
        // Return in the password field starts the sign-in. Both fields are empty, so the sign-in
        // stops with the same message as above and the hidden bar comes back.
        QTest::keyClick(parts::passwordEdit(w), Qt::Key_Return); // and comes again from the keyboard
        QCOMPARE(parts::messageBar(w)->text(), QStringLiteral("INFORME EMAIL E SENHA"));
        QCOMPARE(help->mapTo(&w, QPoint(0, 0)), place);
    }

    void failedRefreshIsReported()
    {
        Fixture f;
        QVERIFY(f.open());
        // runResult is what the window's run reports back, so this makes the refresh command see a
        // failed run without any web service.
        f.window->runResult = false;
        f.window->refreshClicked();
        QCOMPARE(parts::messageBar(*f.window)->text(), QStringLiteral("HOUVE FALHA NA ATUALIZAÇÃO"));
        // The failed path has to give the normal cursor back too. Override cursors belong to the
        // application, so one left behind would also reach the tests that follow.
        QVERIFY(!QApplication::overrideCursor());
    }

    void messageBar()
    {
        Fixture f;
        QVERIFY(f.open());
        Window &w = *f.window;
        // Before the first message the bar is empty but visible. It is hidden only once a message
        // has expired, as the end of this slot shows.
        QVERIFY(!parts::messageBar(w)->isHidden());
        QVERIFY(parts::messageBar(w)->text().isEmpty());
        w.showBarMessage("Senha inválida");
        QCOMPARE(parts::messageBar(w)->text(), QStringLiteral("Senha inválida"));
        QCOMPARE(parts::messageBar(w)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(!parts::messageBar(w)->font().bold());
        QVERIFY(parts::timer(w, "messageTimer")->isActive());
        QCOMPARE(parts::timer(w, "messageTimer")->interval(), 4000);
        // The message expires after 4 seconds, and the limit of 10 leaves slack for a slow
        // machine. The window need not be shown for this: the wait runs the event loop, and the
        // timer needs no more than that.
        QTRY_VERIFY_WITH_TIMEOUT(parts::messageBar(w)->isHidden(), 10000);
        QVERIFY(parts::messageBar(w)->text().isEmpty());
        // The timer must not go on repeating, or it would cut short a message shown later.
        QVERIFY(!parts::timer(w, "messageTimer")->isActive());
    }

    void configurationNeedsASignedInUser()
    {
        Fixture f;
        QVERIFY(f.open());
        // The fixture starts signed out, so the command has to stop at the message before it opens
        // a modal dialog, which would block this test.
        f.window->settingsClicked(0);
        QCOMPARE(parts::messageBar(*f.window)->text(), QStringLiteral("ERRO: USUÁRIO NÃO LOGADO"));
    }

    void unconfiguredStation()
    {
        Fixture f;
        // Passing false opens a station without its configuration, which leads to the third screen
        // state beside signed out and signed in.
        QVERIFY(f.open(false));
        Window &w = *f.window;
        QCOMPARE(f.session.screenState, ScreenState::Unconfigured);
        QVERIFY(parts::signInPanel(w)->isHidden());
        QVERIFY(!parts::signInPanel(w)->isEnabled());
        QVERIFY(!parts::unconfiguredPanel(w)->isHidden());
        auto *title = w.findChild<QLabel *>("lbl_nao_configurado");
        QCOMPARE(title->text(), QStringLiteral("Estação não configurada"));
        QCOMPARE(f.bar()->panelText(2), QStringLiteral("Estação não configurada"));
        QCOMPARE(f.menuTitles(), (QStringList{"&Arquivo", "Aj&uda"}));
        // Nothing to synchronise and no log without a station.
        QVERIFY(!parts::action(w, "mnu_stt_atualizar")->isEnabled());
        QVERIFY(!parts::action(w, "mnu_stt_logatu")->isEnabled());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The shortcut belongs to a disabled action, so the key must have no effect even with the
        // window shown and active.
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(w.runs, 0);
    }

    // Covers absent, unreadable, too small, too large and off-screen values. Position and size are
    // corrected apart from each other, so a row may expect one of them stored and the other
    // changed.
    void geometry_data()
    {
        QTest::addColumn<QStringList>("stored"); // top, left, width, height
        QTest::addColumn<QRect>("expected");     // -1 stands for the screen-based default
        QTest::newRow("empty file") << QStringList{"", "", "", ""} << QRect(2, 5, -1, -1);
        // The stored order is top, left, width, height, while QRect takes left first: "40" and
        // "30" become QRect(30, 40, ...).
        QTest::newRow("stored") << QStringList{"40", "30", "1100", "700"} << QRect(30, 40, 1100, 700);
        // The smallest size is 971 x 550. Zero is a valid position and is not taken for an absent
        // value.
        QTest::newRow("below the minimum") << QStringList{"0", "0", "300", "200"} << QRect(0, 0, 971, 550);
        QTest::newRow("not integers") << QStringList{"x", "1.5", "wide", ""} << QRect(2, 5, -1, -1);
        // The screen is 1280 x 1024.
        QTest::newRow("larger than the screen") << QStringList{"5", "2", "100000", "100000"} << QRect(0, 0, 1280, 1024);
        // The window is pulled back until it fits: a screen width of 1280 less 1100 gives a left
        // edge of 180. The top of 40 already fits and stays.
        QTest::newRow("off the right edge") << QStringList{"40", "2600", "1100", "700"} << QRect(180, 40, 1100, 700);
        // The same for the height: 1024 - 700 = 324, while the left edge stays at 10.
        QTest::newRow("below the bottom edge") << QStringList{"3000", "10", "1100", "700"} << QRect(10, 324, 1100, 700);
        QTest::newRow("above and left of the screen")
            << QStringList{"-300", "-500", "1100", "700"} << QRect(0, 0, 1100, 700);
        // A negative size counts as too small and becomes the minimum. It does not bring in the
        // screen-based default as an absent value does.
        QTest::newRow("negative size") << QStringList{"5", "2", "-10", "-10"} << QRect(2, 5, 971, 550);
    }
    void geometry()
    {
        QFETCH(QStringList, stored);
        QFETCH(QRect, expected);
        Fixture f;
        const QStringList keys = {"MainForm_Top", "MainForm_Left", "MainForm_Width", "MainForm_Height"};
        // Empty strings are not written at all, so the row "empty file" really tests absent keys
        // and not keys with an empty value.
        QVERIFY(f.open(true, [&](const ConfigFile &ini) {
            for (int i = 0; i < 4; ++i)
                if (!stored[i].isEmpty())
                    (void)ini.writeString("Preferences", keys[i], stored[i]);
        }));
        // On the screen of 1280 x 1024 set up in main() the defaults come to 1280 - 18 = 1262 and
        // 1024 - 80 = 944. The minimum takes over only on a smaller screen.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const int width = expected.width() < 0 ? qMax(971, screen.width() - 18) : expected.width();
        const int height = expected.height() < 0 ? qMax(550, screen.height() - 80) : expected.height();
        Window &w = *f.window;
        QCOMPARE(w.pos(), expected.topLeft());
        QCOMPARE(w.size(), QSize(width, height));
        QCOMPARE(w.minimumSize(), QSize(971, 550));
        // What was applied is what the file holds now; keys that were absent stay absent.
        const int applied[4] = {w.pos().y(), w.pos().x(), w.width(), w.height()};
        // In the row "not integers" the stored top "x" reads back as 5, the value that was
        // applied, while the height, which had no key, still reads as an empty string.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f.ini().readString("Preferences", keys[i]),
                     stored[i].isEmpty() ? QString() : QString::number(applied[i]));
        // The minimum also binds later changes of size, not only the start.
        w.resize(100, 100);
        QCOMPARE(w.size(), QSize(971, 550));
    }

    void geometryIsStoredWhenTheWindowGoes()
    {
        Fixture f;
        QVERIFY(f.open());
        f.window->move(33, 44);
        f.window->resize(1001, 601);
        // Destroying the window is what stores its place. The fixture and its INI file live on, so
        // the values can be read back afterwards, with top taken from y = 44 and left from x = 33.
        f.window.reset();
        QCOMPARE(f.ini().readString("Preferences", "MainForm_Top"), QStringLiteral("44"));
        QCOMPARE(f.ini().readString("Preferences", "MainForm_Left"), QStringLiteral("33"));
        QCOMPARE(f.ini().readString("Preferences", "MainForm_Width"), QStringLiteral("1001"));
        QCOMPARE(f.ini().readString("Preferences", "MainForm_Height"), QStringLiteral("601"));
    }

    void signInPanelIsCentred_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("position");
        // left = round((W - 20) / 2) - 144, top = round((H - 80) / 2) - 120, halves to even
        QTest::newRow("even") << QSize(1000, 600) << QPoint(346, 140);
        // Left: (1025 - 20) / 2 = 502.5, rounded to the even 502, less 144 gives 358. Top: (651 -
        // 80) / 2 = 285.5, rounded to the even 286, less 120 gives 166. The 144 and 120 are half
        // of the panel's 288 x 240.
        QTest::newRow("odd, half down to even") << QSize(1025, 651) << QPoint(358, 166);
        // Left: 1007 / 2 = 503.5 becomes 504, less 144 gives 360. Top: 573 / 2 = 286.5 becomes
        // 286, less 120 gives 166. Rounding halves upwards would give 167 here, so this row tells
        // the two ways apart.
        QTest::newRow("odd, half up to even") << QSize(1027, 653) << QPoint(360, 166);
    }
    void signInPanelIsCentred()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, position);
        Fixture f;
        QVERIFY(f.open());
        f.window->show();
        // Qt holds back the resize event of a widget that is not shown. With the window exposed,
        // the resize below reaches the code that places the panel at once.
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.window->resize(size);
        QCOMPARE(f.window->size(), size);
        QCOMPARE(parts::signInPanel(*f.window)->pos(), position);
    }

    // The right edges of the panels add up to 100, 150, 200, 250, 430, 430, 430, 490 and 540. A
    // position belongs to the first panel whose right edge is not left of it, so 100 is still
    // panel 0 and 101 is panel 1.
    void panelUnderTheMouse_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("panel");
        // widths: 0 = 100, 1 = 50, 2 = 50, 3 = 50, 4 = 180, 5 = 0, 6 = 0, 7 = 60, 8 = 50
        QTest::newRow("first pixel") << 0 << 0;
        QTest::newRow("right edge of 0") << 100 << 0;
        QTest::newRow("just past 0") << 101 << 1;
        QTest::newRow("inside 3") << 220 << 3;
        // Panels 4, 5 and 6 all end at 430. The first match wins, so the empty panels can never be
        // hit.
        QTest::newRow("right edge of 4 (5 and 6 are empty)") << 430 << 4;
        QTest::newRow("inside 7") << 431 << 7;
        // 500 lies between 490 and 540 and so in panel 8, but the second argument of panelAt
        // limits the answer to 7. The same limit catches positions beyond the last panel.
        QTest::newRow("panel 8 counts as 7") << 500 << 7;
        QTest::newRow("past every panel") << 2000 << 7;
    }
    void panelUnderTheMouse()
    {
        QFETCH(int, x);
        QFETCH(int, panel);
        StatusPanels bar(9);
        const int widths[9] = {100, 50, 50, 50, 180, 0, 0, 60, 50};
        for (int i = 0; i < 9; ++i)
            bar.setPanelWidth(i, widths[i]);
        QCOMPARE(bar.panelAt(x, 7), panel);
    }

    void doubleClickOnPanels()
    {
        Fixture f;
        QVERIFY(f.open());
        Window &w = *f.window;
        // Taken once and used for both double-clicks. The click point is in the bar's own
        // coordinates, as panelRect gives it.
        const QPoint onPanel4 = f.bar()->panelRect(4).center();
        w.statusPanelDoubleClicked(onPanel4);
        QCOMPARE(w.runs, 1);
        // With the flag set the double-click must take another path than startSyncRun, so the
        // count stays at 1. The flag is used up by it, and the next double-click is an ordinary
        // one again.
        f.session.ctrlHeld = true; // the full resynchronisation, not a normal run
        w.statusPanelDoubleClicked(onPanel4);
        QCOMPARE(w.runs, 1);
        QVERIFY(!f.session.ctrlHeld);
        w.statusPanelDoubleClicked(f.bar()->panelRect(3).center()); // signed out: nothing
        QVERIFY(parts::messageBar(w)->text().isEmpty());
        // User id 0 gives the signed-in face, but the configuration command still refuses it. Its
        // message proves that the double-click reached the command, and no modal dialog opens to
        // block the test.
        f.signIn(0);
        w.statusPanelDoubleClicked(f.bar()->panelRect(3).center()); // configuration, page 1
        QCOMPARE(parts::messageBar(w)->text(), QStringLiteral("ERRO: USUÁRIO NÃO LOGADO"));
    }

    // Follows the flag that decides between a normal run and a full resynchronisation on a
    // double-click of the status bar.
    void ctrlKeyOverTheWindow()
    {
        Fixture f;
        QVERIFY(f.open());
        Window &w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The key goes to a child with its own key handling. The window has to notice it there as
        // well, not only when it gets the key itself as further down.
        QTest::keyPress(parts::emailEdit(w), Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(f.session.ctrlHeld);
        QTest::keyRelease(parts::emailEdit(w), Qt::Key_Control);
        QVERIFY(!f.session.ctrlHeld);
        QTest::keyPress(&w, Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(f.session.ctrlHeld);
        // If Ctrl is released while another window is active, this window does not see the
        // release. Clearing the flag on activation keeps it from staying set, which would turn the
        // next double-click into a full resynchronisation.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&w, &activate);
        QVERIFY(!f.session.ctrlHeld);
    }

    void synchronisationAtStartAndAfterSignOut()
    {
        Fixture f;
        // The setting has to be in the file before the window is made, because the timer is
        // already running when open() returns.
        QVERIFY(f.open(true, [](const ConfigFile &ini) { (void)ini.writeString("Preferences", "syncOnStart", "1"); }));
        Window &w = *f.window;
        QVERIFY(parts::signInPanel(w)->isHidden()); // shown only once the run has ended
        QVERIFY(parts::timer(w, "startupRunTimer")->isActive());
        // Waiting runs the event loop, which lets the start-up timer fire. Up to here no run can
        // have started.
        QTRY_COMPARE(w.runs, 1);
        QVERIFY(!parts::signInPanel(w)->isHidden());
        QCOMPARE(f.bar()->panelText(4), QStringLiteral("F5 - Atualizar dados"));
        f.signIn();
        // Signing out goes through the same sequence as the start: the sign-in panel stays away
        // until the second run has ended.
        w.signOutClicked();
        QVERIFY(parts::signInPanel(w)->isHidden());
        QTRY_COMPARE(w.runs, 2);
        QVERIFY(!parts::signInPanel(w)->isHidden());
    }

    void closing_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("syncOnQuit");
        QTest::addColumn<int>("runs");
        QTest::newRow("signed in, sync at exit") << true << "1" << 1;
        QTest::newRow("signed in, no sync at exit") << true << "0" << 0;
        QTest::newRow("signed out, sync at exit") << false << "1" << 0;
    }
    // A run at exit needs both a signed-in user and the setting. Each row is tried twice, by
    // closing the window and by the exit command, since the two must agree on the run.
    void closing()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, syncOnQuit);
        QFETCH(int, runs);
        // The fixture is made inside the loop because leaving closes the window and the database
        // connection, so the second way needs a fresh pair.
        for (const bool byCommand : {false, true}) {
            Fixture f;
            QVERIFY(f.open(
                true, [&](const ConfigFile &ini) { (void)ini.writeString("Preferences", "syncOnQuit", syncOnQuit); }));
            Window &w = *f.window;
            w.show();
            if (signedIn)
                f.signIn();
            if (byCommand) {
                w.exitClicked();
                QCOMPARE(w.exits, QList<int>{0});
                QVERIFY(!f.dm->connected());
                // The exit path leaves the hourglass up, as the program would be ending. Override
                // cursors form one stack for the whole process, so it is emptied here before the
                // next round.
                while (QApplication::overrideCursor())
                    QApplication::restoreOverrideCursor();
            } else {
                w.close();
                // Closing calls the exit handler itself only when a run was made first. Without a
                // run the list stays empty, while the exit command above notes a 0 in both cases.
                QCOMPARE(w.exits, runs ? QList<int>{0} : QList<int>{});
            }
            QCOMPARE(w.runs, runs);
        }
    }

    void help()
    {
        Fixture f;
        QVERIFY(f.open());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTest::keyClick(f.window.get(), Qt::Key_F1);
        // A missing page would be reported through the prompter, so an empty list shows that the
        // page was found.
        QVERIFY(f.prompter.notices.isEmpty());
        auto *browser = f.window->findChild<QTextBrowser *>(QStringLiteral("helpBrowser"));
        QVERIFY(browser);
        // The viewer is a child of the main window, which is how findChild reaches it, and yet a
        // top-level window of its own. The comparison below checks the second part.
        QWidget *viewer = browser->window();
        QVERIFY(viewer != f.window.get() && viewer->isVisible());
        QVERIFY(browser->source().toLocalFile().endsWith("/apres.html"));
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Gestão de Contratos")));
        viewer->close();
    }

    void helpThatCannotBeShownIsReported()
    {
        QTemporaryDir empty;
        const QByteArray saved = qgetenv("KORV_HELP_DIR");
        qputenv("KORV_HELP_DIR", empty.path().toLocal8Bit());
        Fixture f;
        // The result is kept and checked only after the variable is back. A failing check returns
        // at once and would leave the later tests with an empty help folder.
        const bool opened = f.open();
        qputenv("KORV_HELP_DIR", saved);
        QVERIFY(opened);
        // The variable has its old value again by now. The command still fails, because the help
        // folder was settled while the window was being made.
        f.window->helpIndexClicked();
        QCOMPARE(f.prompter.notices.size(), 1);
        QVERIFY(f.prompter.notices.first().contains("KORVCon/apres.html"));
        QVERIFY(!f.window->findChild<QTextBrowser *>(QStringLiteral("helpBrowser")));
    }

    void helpKeywordsStayInsideTheHelpFolder_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("start page") << "KORVCon/apres.html" << true;
        QTest::newRow("other prefix") << "Outro/apres.html" << false;
        // This keyword starts with the right prefix and leaves the folder all the same, so looking
        // at the prefix alone is not enough.
        QTest::newRow("climbing out") << "KORVCon/../../etc/passwd" << false;
        QTest::newRow("no page") << "KORVCon/" << false;
    }
    void helpKeywordsStayInsideTheHelpFolder()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, accepted);
        HelpSystem help(QStringLiteral("/opt/korv/help"));
        // An empty result is how pageFor refuses a keyword.
        QCOMPARE(!help.pageFor(keyword).isEmpty(), accepted);
    }

    void publisher_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("programExists");
        QTest::addColumn<bool>("started");
        QTest::newRow("no") << false << true << false;
        QTest::newRow("yes") << true << true << true;
        QTest::newRow("yes, program missing") << true << false << false;
    }
    void publisher()
    {
        QFETCH(bool, answer);
        QFETCH(bool, programExists);
        QFETCH(bool, started);
        Fixture f;
        // The script's one action is to create this file, so its presence proves that the program
        // ran and not merely that a start was attempted.
        const QString marker = f.station.folder() + "/publisher-ran";
        const QString program = f.station.folder() + "/publisher.sh";
        if (programExists) {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
            // Closed before it is run: the content must be on disk, and Linux refuses to execute a
            // file that is still open for writing.
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QVERIFY(f.open(
            true, [&](const ConfigFile &ini) { (void)ini.writeString("Installation", "PublisherPath", program); }));
        // The command is offered only where its program is installed.
        QAction *command = f.window->findChild<QAction *>("mnu_hlp_dis");
        QVERIFY(command);
        QCOMPARE(command->isVisible(), programExists);
        f.prompter.answer = answer;
        // Called directly and not through the menu, because the menu item is hidden when the
        // program is missing and that case has to be reached too.
        f.window->publishUpdateClicked();
        // The question comes first in all rows, even when there is no program to start.
        QCOMPARE(f.prompter.questions, QStringList{"Confirmação|Disponibilizar uma nova versão na WEB?"});
        // The client ends only after a successful start. A refusal or a missing program leaves it
        // running.
        QCOMPARE(f.window->exits, started ? QList<int>{0} : QList<int>{});
        // The program runs in a process of its own, so its file may appear a little later. Where
        // nothing was started there is nothing to wait for.
        if (started)
            QTRY_VERIFY(QFile::exists(marker));
        else
            QVERIFY(!QFile::exists(marker));
        // Answering no is not an error: the one notice belongs to the row with "yes" and no
        // program.
        QCOMPARE(f.prompter.notices.size(), answer && !programExists ? 1 : 0);
    }

    void versionCheckAtStart_data()
    {
        QTest::addColumn<QString>("reply"); // "-" for a probe that cannot connect
        QTest::addColumn<QString>("message");
        // The test empties FirstSync before the start. It becomes "0" only after a well-formed
        // reply without an error. A refusal, a broken reply or no connection leaves it empty, and
        // the next start counts as the first again.
        QTest::addColumn<QString>("firstSync");
        QTest::addColumn<bool>("outdatedMode");
        const QString current = TVersionInfo().fileVersion().code();
        QTest::newRow("same version")
            << QStringLiteral(R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"%1"}]])").arg(current) << ""
            << "0" << false;
        QTest::newRow("newer on the web")
            << R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"99000000"}]])"
            << "VERSÃO NÃO ATUALIZADA, ACESSANDO EM MODO OFF-LINE (SOMENTE LEITURA BASE LOCAL)."
            << "0" << true;
        // A client newer than the web service's current version is not outdated.
        QTest::newRow("older on the web") << R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"00000001"}]])"
                                          << ""
                                          << "0" << false;
        // A version the updater had to undo here is not offered again by itself.
        QTest::newRow("the version that did not start here")
            << R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"99000009"}]])"
            << "A versão 99.0.9 não iniciou nesta estação e não é oferecida de novo até que o serviço web ofereça "
               "outra versão"
            << "0" << false;
        // A non-zero ID_ERRO puts the service's own text into the message bar and does not make
        // the client outdated.
        QTest::newRow("refused") << R"([[{"ID_ERRO":2,"DS_ERRO":"Licença inválida"}]])"
                                 << "Licença inválida"
                                 << "" << false;
        // An empty body has its own message, apart from the one for a body that is there but
        // cannot be used.
        QTest::newRow("empty reply") << ""
                                     << "Erro ao carregar informações"
                                     << "" << false;
        QTest::newRow("not JSON") << "<html>erro</html>"
                                  << "Erro ao carregar informações (json inválido)"
                                  << "" << false;
        // Valid JSON with one level of arrays too few is refused like broken JSON, although the
        // version member is present.
        QTest::newRow("one array only") << R"([{"ID_ERRO":0,"VERSAO_ATUAL":"00000001"}])"
                                        << "Erro ao carregar informações (json inválido)"
                                        << "" << false;
        QTest::newRow("no version member") << R"([[{"ID_ERRO":0,"DS_ERRO":""}]])"
                                           << "Erro ao carregar informações (json inválido)"
                                           << "" << false;
        QTest::newRow("offline") << "-"
                                 << ""
                                 << "" << false;
    }
    void versionCheckAtStart()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QFETCH(QString, firstSync);
        QFETCH(bool, outdatedMode);
        LocalWebService service;
        QVERIFY(service.start());
        // In the offline row this reply is queued but never fetched, as the count of requests
        // further down shows.
        service.enqueue("/ws/infoVersion.php", {reply.toStdString()});
        // An outdated client opens the version check window: close it as a user would.
        QString versionWindow;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                versionWindow = modal->objectName();
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        // Started before the window exists, because the version check runs from the event loop as
        // soon as one turns, and the modal window it opens would otherwise hold the wait below.
        closer.start(20);
        Fixture f;
        QVERIFY(f.open(true, [&](const ConfigFile &ini) {
            service.configure(ini.path());
            (void)ini.writeString("Preferences", "verNVini", "1");
            (void)ini.writeString("Controls", "FirstSync", "");
            (void)ini.writeString("InfoDispositivo", "ID_UNIDADE_ESTACAO", "7");
            (void)ini.write(Settings::FailedVersion, "99000009");
            // The probe is pointed at an address that gives no connection, so the client goes on
            // as offline and does not ask for the version.
            if (reply == "-")
                (void)ini.writeString("Installation", "ProbeAddress", "https://127.0.0.1:1/");
        }));
        // The check runs from the event loop, and this wait is what lets it run. None of the
        // values below is settled before it has ended.
        QTRY_VERIFY(!f.window->startupCheckPending());
        QCOMPARE(parts::messageBar(*f.window)->text(), message);
        QCOMPARE(f.ini().readString("Controls", "FirstSync"), firstSync);
        QCOMPARE(f.bar()->panelWidth(6), outdatedMode ? 180 : 0);
        QCOMPARE(parts::action(*f.window, "mnu_log_refreshar")->isVisible(), !outdatedMode);
        QCOMPARE(versionWindow, outdatedMode ? QStringLiteral("fUpdateV") : QString());
        // Requests are counted per row: none offline, two when outdated and one otherwise.
        const auto requests = service.requests("/ws/infoVersion.php");
        // The version window asks once more for itself.
        QCOMPARE(requests.size(), size_t(reply == "-" ? 0 : outdatedMode ? 2 : 1));
        // The list is empty in the offline row, so its first entry may be read only behind this
        // check. OP_FIRST_SYNC is 1 here because FirstSync was empty before the start.
        if (!requests.empty())
            QCOMPARE(
                QString::fromStdString(requests[0].body),
                QStringLiteral(
                    R"({"ID_LIC":12,"KEY_LIC":"UNIKEY","ID_UNIDADE_ESTACAO":7,"ID_UNIDADE_DATABASE":34,"OP_FIRST_SYNC":1})"));
    }

    void versionCheckWithoutUnitParametersSendsPlaceholders()
    {
        LocalWebService service;
        QVERIFY(service.start());
        service.enqueue("/ws/infoVersion.php", {R"([[{"ID_ERRO":3,"DS_ERRO":"x"}]])"});
        Fixture f;
        // The station is put together by hand and not by f.open(), leaving out the unit parameters
        // that the request would normally take its values from.
        QVERIFY(f.station.createDatabase());
        f.station.writeStation(7);
        service.configure(f.station.iniPath());
        (void)f.ini().writeString("Preferences", "verNVini", "1");
        (void)f.ini().writeString("Controls", "FirstSync", "0");
        // Order matters from here on: the INI file is complete first, then Tdm is made from it and
        // started, and the window comes last because it works on a Tdm that is ready.
        f.dm = std::make_unique<Tdm>(f.station.iniPath(), f.session);
        QCOMPARE(f.dm->start(), Tdm::StartResult::Ready);
        f.window = std::make_unique<Window>(*f.dm, &f.prompter);
        QTRY_VERIFY(!f.window->startupCheckPending());
        const auto requests = service.requests("/ws/infoVersion.php");
        QCOMPARE(requests.size(), size_t(1));
        // Licence and database unit go out as 9999 and the key as PADRAO. The station number comes
        // from the INI file and is still the real 7, and OP_FIRST_SYNC is 0 because FirstSync was
        // stored as "0".
        QCOMPARE(
            QString::fromStdString(requests[0].body),
            QStringLiteral(
                R"({"ID_LIC":9999,"KEY_LIC":"PADRAO","ID_UNIDADE_ESTACAO":7,"ID_UNIDADE_DATABASE":9999,"OP_FIRST_SYNC":0})"));
    }

    void outdatedVersionDialog_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter takes the default, No") << int(Qt::Key_Return) << false;
        QTest::newRow("Yes") << -1 << true;
    }
    // Uses the prompter with real dialogs, so the text, the icon and the default button are those
    // a user gets.
    void outdatedVersionDialog()
    {
        QFETCH(int, key);
        QFETCH(bool, answer);
        DialogPrompter prompter;
        QString seen;
        // askNewVersion blocks until the box is closed. A timer of 0 ms fires in the box's own
        // event loop, when it is already the active modal widget.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Title, text, detail, icon and default button are joined into one string, so one
            // comparison covers them all. The last field is 1 when No is the default button.
            seen = QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(box->windowTitle(), box->text(), box->informativeText())
                       .arg(int(box->icon()))
                       .arg(box->defaultButton() == box->button(QMessageBox::No));
            if (key < 0)
                box->button(QMessageBox::Yes)->click();
            else
                QTest::keyClick(box, Qt::Key(key));
        });
        QCOMPARE(prompter.askNewVersion(), answer);
        QCOMPARE(seen, QStringLiteral("ERRO AO ATUALIZAR|Versão desatualizada|"
                                      "Existe uma nova versão deste sistema disponível.\n"
                                      "Não será possível sincronizar os dados até que a nova versão seja instalada.\n\n"
                                      "Deseja processar a atualização de versão agora?|%1|1")
                           .arg(int(QMessageBox::Warning)));
    }

    // The pictures the windows carry are those of the commands that open them, each one
    // drawn and told apart from the others.
    void iconsOfTheWindows()
    {
        Fixture f;
        QVERIFY(f.open());
        f.signIn();
        // Converted to one format because QImage compares formats as well as pixels: the same
        // picture held in two formats could otherwise count as different.
        const auto image = [](const QIcon &icon) {
            return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        // Gives an empty icon when no action has the text, which then fails the comparison with
        // the real picture.
        const auto actionIcon = [&f](const QString &text) {
            for (QAction *action : f.window->findChildren<QAction *>())
                if (action->text() == text)
                    return action->icon();
            return QIcon();
        };
        // Password recovery: the picture of the sign-in panel's link button (15).
        QCOMPARE(image(namedChild<QToolButton>(*f.window, "btn_recuperarsenha")->icon()),
                 image(GeneralImages::icon(GeneralImages::RecoverPassword)));
        // Configuration dialog (11) and version check (128): the pictures of their menu items.
        QCOMPARE(image(actionIcon("Configurações")), image(GeneralImages::icon(GeneralImages::Settings)));
        const QList<int> windows = {GeneralImages::About, GeneralImages::VersionCheck, GeneralImages::Settings,
                                    GeneralImages::RecoverPassword};
        QList<QImage> seen;
        for (const int index : windows) {
            const QImage picture = image(GeneralImages::icon(index));
            QCOMPARE(picture.size(), QSize(16, 16));
            // Counts the pixels that are not fully transparent. More than 64 of the 256 are asked
            // for, a quarter of the square.
            int opaque = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    opaque += qAlpha(picture.pixel(x, y)) > 0;
            QVERIFY2(opaque > 64, qPrintable(QString::number(index))); // a drawn picture, not an empty square
            QVERIFY2(!seen.contains(picture), qPrintable(QString::number(index)));
            seen << picture;
        }
        // An index without a picture gives an empty icon and not the picture of another command.
        QVERIFY(GeneralImages::icon(999).isNull());
    }

    // The platform appends an application display name to every caption ("GESTÃO DE
    // CONTRATOS — …"): the client names itself without one.
    void captionIsTheWindowsOwn()
    {
        const QString before = QCoreApplication::applicationName();
        ClientStart::nameApplication();
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("KORV - Gestão de Contratos"));
        // Qt returns the application name as the display name as long as none was set. With the
        // name changed to "probe", a display name set by nameApplication() would show up as a
        // different text.
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        const QString displayName = QGuiApplication::applicationDisplayName(); // follows the name unless set apart
        // The old name is put back before the comparison, which would return from the slot if it
        // failed.
        QCoreApplication::setApplicationName(before);
        QCOMPARE(displayName, QStringLiteral("probe"));
        Fixture f;
        QVERIFY(f.open());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // Asks the platform window for its title and not the widget, since this is the caption
        // handed on to the window system.
        QCOMPARE(f.window->windowHandle()->title(), QStringLiteral("GESTÃO DE CONTRATOS"));
    }

    // The start-up version check runs from the window loop: only there can the version
    // window end the client (an exit asked for before the loop runs is ignored).
    void updateChosenAtStartEndsTheClient_data()
    {
        QTest::addColumn<bool>("updateNow");
        QTest::addColumn<int>("exitCode"); // 99: the client kept running until the test ended it
        QTest::newRow("update now") << true << 0;
        QTest::newRow("not now") << false << 99;
    }
    void updateChosenAtStartEndsTheClient()
    {
        QFETCH(bool, updateNow);
        QFETCH(int, exitCode);
        LocalWebService service;
        QVERIFY(service.start());
        service.enqueue("/ws/infoVersion.php", {outdatedReply.toStdString()});
        Fixture f;
        f.makeWindow = makeSeamWindow;
        QVERIFY(f.open(true, [&](const ConfigFile &ini) {
            service.configure(ini.path());
            (void)ini.writeString("Preferences", "verNVini", "1");
        }));
        auto &w = static_cast<SeamWindow &>(*f.window);
        w.updateNow = updateNow;
        QList<int> exits;
        // Takes the place of the fixture's handler, which only notes the code. This one really
        // ends the event loop, as the test is about whether the exit takes effect.
        w.setExitHandler([&exits](int code) {
            exits << code;
            QCoreApplication::exit(code); // the program's own way out
        });
        // Nothing was asked while the window was being made.
        QVERIFY(w.startupCheckPending());
        QVERIFY(service.requests("/ws/infoVersion.php").empty());

        w.show();
        // Without this timer the row "not now" would stay in exec() for ever. It ends the loop
        // with 99 only when the check is over and no exit was asked for, so it cannot get ahead of
        // a real exit.
        QTimer guard;
        connect(&guard, &QTimer::timeout, [&] {
            if (!w.startupCheckPending() && exits.isEmpty())
                QCoreApplication::exit(99);
        });
        guard.start(200);
        // The code tells who ended the loop: 0 is the client's own exit and 99 is the timer above.
        QCOMPARE(QCoreApplication::exec(), exitCode);
        QCOMPARE(w.versionWindows, 1);
        // One request is enough here because the version window of SeamWindow asks nothing. The
        // real window would add a second one.
        QCOMPARE(service.requests("/ws/infoVersion.php").size(), size_t(1));
        QCOMPARE(exits, updateNow ? QList<int>{0} : QList<int>{});
    }

    // The start-up synchronisation waits for the start-up version question: no run starts
    // beneath the outdated-version window (its nested loop runs the timers), and one starts
    // once the question was answered.
    void startupRunWaitsForTheVersionQuestion_data()
    {
        QTest::addColumn<bool>("outdated");
        QTest::newRow("outdated: the window is shown") << true;
        QTest::newRow("current: no window") << false;
    }
    void startupRunWaitsForTheVersionQuestion()
    {
        QFETCH(bool, outdated);
        LocalWebService service;
        QVERIFY(service.start());
        service.enqueue("/ws/infoVersion.php",
                        {outdated ? outdatedReply.toStdString()
                                  : QStringLiteral(R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"%1"}]])")
                                        .arg(TVersionInfo().fileVersion().code())
                                        .toStdString()});
        Fixture f;
        f.makeWindow = makeSeamWindow;
        QVERIFY(f.open(true, [&](const ConfigFile &ini) {
            service.configure(ini.path());
            (void)ini.writeString("Preferences", "verNVini", "1");
            (void)ini.writeString("Preferences", "syncOnStart", "1");
        }));
        auto &w = static_cast<SeamWindow &>(*f.window);
        // Starts at -1 so that a version window that never opened is not mistaken for one beneath
        // which no run was started.
        int runsBeneath = -1;
        // Keeps the window "open" for 1200 ms, three times the delay of the start-up timer. A run
        // that did not wait would have started by then and be seen in the count.
        w.whileVersionWindowOpen = [&] {
            // Longer than the start-up timer's 400 ms, as a user reading the window would be.
            QEventLoop loop;
            QTimer::singleShot(1200, &loop, &QEventLoop::quit);
            loop.exec();
            runsBeneath = w.runs;
        };
        // Nothing has turned the event loop yet, so neither the check nor the run can have begun.
        QCOMPARE(w.runs, 0);
        QTRY_VERIFY(!w.startupCheckPending());
        QCOMPARE(w.versionWindows, outdated ? 1 : 0);
        if (outdated)
            QCOMPARE(runsBeneath, 0);
        else
            QTRY_COMPARE(w.runs, 1); // the start-up run, after the answer
    }

    // The synchronisation refuses this version as outdated while the version question names it
    // current: the client says so once and does not offer the same update again.
    void disagreeingVersionAnswersSaidOnce()
    {
        LocalWebService service;
        QVERIFY(service.start());
        Fixture f;
        // This test needs the real run and the real version window, as the contradiction arises
        // from the answers the two get from the service.
        f.makeWindow = [](Tdm &dm, Prompter *prompter) { return std::make_unique<RealRunWindow>(dm, prompter); };
        QVERIFY(f.open(true, [&](const ConfigFile &ini) { service.configure(ini.path()); }));
        f.signIn();
        auto &w = static_cast<RealRunWindow &>(*f.window);
        f.prompter.answer = true; // "update now" whenever asked
        QTimer closer;            // the version window, closed as a user would
        connect(&closer, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                QTest::keyClick(modal, Qt::Key_Escape);
        });
        closer.start(20);
        const QString current = QStringLiteral(R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"%1"}]])")
                                    .arg(TVersionInfo().fileVersion().code());
        // Each round queues a refusal for the run and a "current" answer for the version window.
        // In the first round the client asks, opens the window and tells the user of the
        // contradiction. In the later two the run is refused again, but neither question nor
        // window may come back.
        for (int run = 0; run < 3; ++run) {
            service.enqueue("/ws/lstDiasRefreshar2.php", {R"([{"ID_ERRO":5,"DS_ERRO":"Versão desatualizada"}])"});
            service.enqueue("/ws/infoVersion.php", {current.toStdString()});
            // Waits for the end of the run before the next replies are queued, so the rounds
            // cannot mix.
            QVERIFY(refreshAndWait(w));
        }
        QCOMPARE(w.runs, 3);
        QCOMPARE(f.prompter.questions.count(Prompter::NewVersionCaption + "|" + Prompter::NewVersionTitle), 1);
        QCOMPARE(w.versionWindows, 1);
        QCOMPARE(f.prompter.notices,
                 QStringList{Prompter::NewVersionTitle + "|" + TfMMenu::VersionAnswersDisagreeText});
        // Three requests prove that the later runs really reached the service and were not just
        // left out.
        QCOMPARE(service.requests("/ws/lstDiasRefreshar2.php").size(), size_t(3));
    }

    // After a run in which the web refused this version and the user agreed to update,
    // the refresh command opens the version window, with the normal cursor back.
    void refreshOpensTheVersionWindowWhenAsked_data()
    {
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("runOk");
        QTest::newRow("update asked, run failed") << true << false;
        QTest::newRow("update asked, run ended") << true << true;
        QTest::newRow("no update asked") << false << false;
    }
    void refreshOpensTheVersionWindowWhenAsked()
    {
        QFETCH(bool, requested);
        QFETCH(bool, runOk);
        Fixture f;
        f.makeWindow = makeSeamWindow;
        QVERIFY(f.open());
        f.signIn();
        auto &w = static_cast<SeamWindow &>(*f.window);
        // Set before the command, because the seam copies it into the run's state when the run
        // starts.
        w.webAsksForUpdate = requested;
        w.runResult = runOk;
        w.refreshClicked();
        QCOMPARE(w.runs, 1);
        // The request alone decides: the version window opens after a failed run and after one
        // that ended well.
        QCOMPARE(w.versionWindows, requested ? 1 : 0);
        if (requested)
            QVERIFY(w.cursorFreeAtVersionWindow);
        // The failure message does not depend on the version window. The first row expects both
        // and the last one the message alone.
        QCOMPARE(parts::messageBar(w)->text(), runOk ? QString() : QStringLiteral("HOUVE FALHA NA ATUALIZAÇÃO"));
    }

    // m_messageTimer takes away only the hourglass the exit path put up.
    void timer1AndTheHourglass_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("message expires during a run") << "run";
        QTest::newRow("after the exit path") << "exit";
        QTest::newRow("no hourglass at all") << "none";
    }
    void timer1AndTheHourglass()
    {
        QFETCH(QString, when);
        Fixture f;
        f.makeWindow = makeSeamWindow;
        QVERIFY(f.open(true, [](const ConfigFile &ini) { (void)ini.writeString("Preferences", "syncOnQuit", "1"); }));
        f.signIn();
        auto &w = static_cast<SeamWindow &>(*f.window);
        // The cursor belongs to the whole application. This makes sure that no earlier test left
        // an hourglass, which would spoil all three cases.
        QVERIFY(!QApplication::overrideCursor());
        if (when == "run") {
            // The run goes on beside a usable window: no hourglass during it, and m_messageTimer's
            // end of a message takes none away.
            bool hourglassDuringRun = true;
            // The flag starts as true, so a callback that was never called, or that stopped early
            // at its own check, fails the test as well.
            w.duringRun = [&] {
                // 20 ms in place of the usual 4000 lets the message expire while the run is still
                // going on.
                parts::timer(w, "messageTimer")->setInterval(20);
                w.showBarMessage(QStringLiteral("Importando"));
                QTRY_VERIFY(parts::messageBar(w)->isHidden());
                hourglassDuringRun = QApplication::overrideCursor() != nullptr;
            };
            w.refreshClicked();
            QVERIFY(!hourglassDuringRun);
        } else if (when == "exit") {
            w.exitClicked();
            QCOMPARE(w.exits, QList<int>{0});
            // The exit path has put the hourglass up and left it there, so the following
            // clearMessage() has one to take away.
            QVERIFY(QApplication::overrideCursor());
            w.clearMessage();
        } else {
            w.clearMessage();
        }
        QVERIFY(!QApplication::overrideCursor());
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    // A file that cannot be read whole stops the start with a message naming it; nothing
    // is written to either file.
    void damagedFileAtStart_data()
    {
        QTest::addColumn<QString>("damaged"); // "ini", "secrets" or "" for whole files
        QTest::newRow("NUL byte in the INI file") << "ini";
        QTest::newRow("NUL byte in the secrets file") << "secrets";
        QTest::newRow("secrets file others may read") << "open";
        QTest::newRow("whole files") << "";
    }
    // Builds the station without the Fixture, because ClientStart::run makes the window and all it
    // needs itself.
    void damagedFileAtStart()
    {
        QFETCH(QString, damaged);
        TestStation station;
        QVERIFY(station.createDatabase());
        QVERIFY(station.writeUnitParameters());
        station.writeStation(7, "EST", "Recepção");
        const QString secrets = SecretStore::pathFor(station.iniPath());
        // Something must be stored for the secrets file to exist, since the rows damage it or
        // change its permissions.
        QVERIFY(SecretStore(station.iniPath()).write(SecretStore::FileServerPassword, "ftp"));
        const QString target = damaged == "ini" ? station.iniPath() : secrets;
        // Here the content stays whole and only the permissions change: group and others may read
        // the file, which is enough to stop the start.
        if (damaged == "open") {
            QVERIFY(QFile::setPermissions(secrets,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        } else if (!damaged.isEmpty()) {
            QByteArray bytes = contentOf(target);
            bytes.insert(bytes.indexOf('\n') + 1, QByteArray("\0\n", 2));
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        // Taken after the damage was done, so the comparison at the end shows what the start
        // itself wrote.
        const QByteArray iniBefore = contentOf(station.iniPath());
        const QByteArray secretsBefore = contentOf(secrets);

        CannedPrompter prompter;
        // The callback gets the finished window and ends the loop on its first turn. It matters
        // only when the start succeeds, as a refused start returns before there is a loop to end.
        const int code = ClientStart::run(station.iniPath(), prompter, [](TfMMenu &window) {
            QTimer::singleShot(0, &window, [] { QCoreApplication::exit(0); });
        });
        if (damaged.isEmpty()) {
            QCOMPARE(code, 0);
            QVERIFY(prompter.notices.isEmpty());
            // A good start does write to the INI file. That makes the unchanged files in the other
            // rows a real result.
            QCOMPARE(ConfigFile(station.iniPath()).readString("Preferences", "FirstAccess"), QStringLiteral("1"));
            return;
        }
        QCOMPARE(code, 1);
        // The expected text comes from the code that judges each case: the secret store for its
        // permissions, the station files for a damaged line.
        const QString message = damaged == "open" ? SecretStore(station.iniPath()).problem()
                                                  : StationFiles::damagedFileMessage(target, "byte nulo na linha 2");
        QVERIFY(!message.isEmpty());
        QCOMPARE(prompter.notices, QStringList{"KORV - Gestão de Contratos|" + message});
        QVERIFY(prompter.notices.first().contains(target));
        QCOMPARE(contentOf(station.iniPath()), iniBefore);
        QCOMPARE(contentOf(secrets), secretsBefore);
    }

    // A station whose database file was renamed away: the start says so in Portuguese,
    // naming the file, and sends nobody to check the network.
    void missingLocalDatabaseAtStart()
    {
        // createDatabase() is left out on purpose, so the station is configured but its database
        // file does not exist.
        TestStation station;
        station.writeStation(7, "EST", "Recepção");
        QVERIFY(!QFile::exists(station.databasePath()));
        CannedPrompter prompter;
        // No callback is passed: the start has to stop before a window exists, and the code 1 says
        // that it did.
        const int code = ClientStart::run(station.iniPath(), prompter);
        QCOMPARE(code, 1);
        // The message breaks its lines with \r, so the comparison covers the layout of the text as
        // well as the words.
        QCOMPARE(prompter.notices,
                 QStringList{"KORV - Gestão de Contratos|" + DatabaseNotFound::Local
                             + QStringLiteral("\rO arquivo %1 não existe.\r\rSe necessário, contate o administrador do "
                                              "sistema.")
                                   .arg(station.databasePath())});
        // A hint at the network, or the raw wording of the system or the database driver, would
        // send the user looking in the wrong place.
        for (const char *misleading : {"rede", "I/O", "No such"})
            QVERIFY2(!prompter.notices.first().contains(QLatin1String(misleading)), misleading);
    }
};

int main(int argc, char *argv[])
{
    // One screen of 1280 x 1024, a station's monitor.
    QTemporaryDir platform;
    // The screen is described in a file because the geometry tests count on its exact size. The
    // temporary folder lives until main() returns and so outlasts the application.
    const QString screens = platform.filePath(QStringLiteral("screens.json"));
    QFile config(screens);
    if (!config.open(QIODevice::WriteOnly))
        return 2;
    config.write(R"({"screens":[{"name":"station","x":0,"y":0,"width":1280,"height":1024,)"
                 R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    config.close();
    // Qt reads this variable when QApplication is made, so the file has to be complete and closed
    // and the variable set before that. Later it would have no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
