#include "fixtures/LogViewerParts.h"
#include "fixtures/CannedPrompter.h"
#include "fixtures/DemoServices.h"
#include "fixtures/MainWindowParts.h"
#include "fixtures/RunWait.h"
#include "fixtures/ScriptedSteps.h"
#include "fixtures/TestStation.h"

#include "websvc/LocalWebService.h"
#include "windows/StationOverview.h"
#include "windows/StatusPanels.h"
#include "windows/TfConfig.h"
#include "windows/TfMMenu.h"
#include "windows/TfShowLog.h"
#include "engine/db/Tdm.h"
#include "engine/sync/StationSyncLock.h"
#include "config/ConfigFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <cmath>

namespace parts = MainWindowParts;

namespace {

const std::string kDayList = "/ws/lstDiasRefreshar2.php";

bool near(QRgb pixel, const QColor &colour, int tolerance = 6)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Pixels of `image` inside `area` that are near `colour`.
int countNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 6)
{
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            found += near(image.pixel(x, y), colour, tolerance) ? 1 : 0;
    return found;
}

// The overview's "Resultado:" value, which follows the run.
QLabel *runResult(const QWidget &window)
{
    return namedChild<QLabel>(*parts::overview(window), QStringLiteral("lbl_resultado"));
}

// The rectangle an owner-drawn panel paints in: inside the panel's lowered frame.
QRect drawnRect(const StatusPanels *bar, int index)
{
    const QRect cell = bar->panelRect(index);
    return QRect(cell.left() + 1, 2, cell.width() - 3, bar->height() - 4);
}

} // namespace

// The real main window with its steps played from a script.
struct SyncWindow
{
    TestStation station;
    SessionState session;
    CannedPrompter prompter;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TfMMenu> window;
    ScriptedSteps *steps = nullptr;
    QList<int> exits;

    // `scriptedSteps` false keeps the window's own steps, which talk to the web service.
    bool open(LocalWebService *service = nullptr, bool scriptedSteps = true)
    {
        if (!station.createDatabase() || !station.writeUnitParameters())
            return false;
        station.writeStation(7, QStringLiteral("EST"), QStringLiteral("Recepção"));
        if (service)
            service->configure(station.iniPath());
        dm = std::make_unique<Tdm>(station.iniPath(), session);
        if (dm->start() != Tdm::StartResult::Ready)
            return false;
        dm->m_connectivityWaitTimer.setInterval(1500);
        window = std::make_unique<TfMMenu>(*dm, &prompter);
        window->setExitHandler([this](int code) { exits << code; });
        if (scriptedSteps) {
            window->setStepExecutor([this](SyncRunState &state) {
                auto scripted = std::make_unique<ScriptedSteps>(state);
                steps = scripted.get();
                return scripted;
            });
        }
        window->resize(1200, 600);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    StatusPanels *bar() const { return parts::statusPanels(*window); }
    // Somebody is signed in, and the window has the keyboard.
    bool signIn()
    {
        session.screenState = ScreenState::SignedIn;
        session.currentUserId = 3;
        window->refreshStartScreen();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
    bool addSteps(int count)
    {
        for (int i = 0; i < count; ++i)
            if (!SyncRows::addPending(station, 1, QDate(2024, 5, 10).addDays(i).toString("yyyy-MM-dd")))
                return false;
        return true;
    }
    QString parameter(const char *key) const
    {
        return station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = ?", {QString::fromLatin1(key)})
            .toString();
    }
    int logRows() const { return station.scalar("SELECT COUNT(*) FROM LOGPROC").toInt(); }
    // Starts a run whose steps play `before`, then a step held until `released`; true once
    // the held step has begun (the run is then under way beside the window).
    bool startHeldRun(const std::atomic<bool> &released, QList<ScriptedSteps::Action> before = {})
    {
        const qsizetype held = before.size() + 1;
        steps->script = before;
        steps->script << ScriptedSteps::heldUntil(released);
        window->refreshClicked();
        return QTest::qWaitFor([this, held] { return steps->begun() == held; }, 30000);
    }
};

class TestSyncWindow : public QObject
{
    Q_OBJECT

    LocalWebService m_service;

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        QVERIFY(m_service.start());
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void init() { m_service.clearRequests(); }

    void successfulRunInTheStatusBar_data()
    {
        QTest::addColumn<int>("stepCount");
        QTest::addColumn<QStringList>("progress");
        // Each step starts at the share of the steps already done: never 100% while one runs.
        QTest::newRow("four steps") << 4
                                    << QStringList{"Atualizando... 0%", "Atualizando... 25%", "Atualizando... 50%",
                                                   "Atualizando... 75%"};
        QTest::newRow("three steps") << 3
                                     << QStringList{"Atualizando... 0%", "Atualizando... 33%", "Atualizando... 66%"};
        QTest::newRow("one step") << 1 << QStringList{"Atualizando... 0%"};
    }
    void successfulRunInTheStatusBar()
    {
        QFETCH(int, stepCount);
        QFETCH(QStringList, progress);
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(stepCount));
        TfMMenu &w = *f.window;
        QStringList seen;
        for (int i = 0; i < stepCount; ++i)
            f.steps->script << ScriptedSteps::onWindowThread(&w, [&] {
                seen << TfMMenu::textoProgresso(w.syncProgressDone(), TfMMenu::SyncProgressTotal);
                // The progress bar takes panel 4's place while the steps run, "Parar" beside it.
                return f.bar()->panelWidth(4) == 0 && f.bar()->panelWidth(5) == 180 && parts::stopButton(w)->isVisible()
                       && w.syncActive();
            });

        QVERIFY(refreshAndWait(w));
        QCOMPARE(seen, progress);
        QVERIFY(parts::stopButton(w)->isHidden());
        QCOMPARE(f.steps->calls.size(), stepCount);
        QCOMPARE(f.bar()->panelText(4), QStringLiteral("Atualização concluída"));
        QCOMPARE(f.bar()->panelWidth(4), 180);
        QCOMPARE(f.bar()->panelWidth(5), 0);
        const QString shown = "Dados atualizados em " + w.lastRun().syncStart.toString("dd/MM/yyyy HH:mm");
        QCOMPARE(f.bar()->panelText(7), shown);
        QCOMPARE(f.bar()->panelWidth(7), f.bar()->textWidth(shown) + 18);
        QVERIFY(parts::messageBar(w)->text().isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!w.syncActive());
        QCOMPARE(f.logRows(), 1);
        // 1.5 s later panel 4 invites the next run again.
        QVERIFY(parts::timer(w, "statusResetTimer")->isActive());
        QTRY_COMPARE(f.bar()->panelText(4), TfMMenu::IdleStatusText);
        QVERIFY(!parts::timer(w, "statusResetTimer")->isActive());
    }

    // The window's own steps against the demo unit's web service and file server: the first
    // run brings the unit in, panel 7 says when, and the viewer's newest entry is its log.
    void firstRealRunFillsPanel7()
    {
        DemoServices demo;
        QString error;
        QVERIFY2(demo.start(&error), qPrintable(error));
        SyncWindow f;
        QVERIFY(f.open(nullptr, false));
        QVERIFY(demo.configure(f.station.iniPath()));
        QVERIFY(f.station.exec("UPDATE PARAMETRO SET DS_PARAMETRO = '101' WHERE ID_PARAMETRO = 'pID_UNIDADE'"));
        QVERIFY(f.station.exec("UPDATE PARAMETRO SET DS_PARAMETRO = 'DEMO101' WHERE ID_PARAMETRO = 'pCD_KEY_UNIDADE'"));
        TfMMenu &w = *f.window;

        QVERIFY(refreshAndWait(w));
        QVERIFY2(!w.lastRun().syncError, qPrintable(w.lastRun().syncLogText));
        QCOMPARE(f.bar()->panelText(4), QStringLiteral("Atualização concluída"));
        const QString shown = "Dados atualizados em " + w.lastRun().syncStart.toString("dd/MM/yyyy HH:mm");
        QCOMPARE(f.bar()->panelText(7), shown);
        QCOMPARE(f.bar()->panelWidth(7), f.bar()->textWidth(shown) + 18);
        QCOMPARE(f.station.scalar("SELECT COUNT(*) FROM USUARIO").toInt(), 3);
        QCOMPARE(f.parameter("pDT_LAST_UPDT"), QStringLiteral("2026-12-01 17:40:00"));
        const QList<LogEntry> entries = latestLogs(*f.dm, 1).valueOr({});
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].DS_LOGPROC, w.lastRun().syncLogText);
        QVERIFY(entries[0].DS_LOGPROC.contains(QStringLiteral("\r3 usuários atualizados\r")));
    }

    void nothingNewOnTheWeb()
    {
        SyncWindow f;
        QVERIFY(f.open(&m_service));
        m_service.enqueue(kDayList, {R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":0}])"});
        QVERIFY(refreshAndWait(*f.window));
        QCOMPARE(f.bar()->panelText(4), QStringLiteral("Atualização concluída"));
        QCOMPARE(f.bar()->panelText(7),
                 "Dados atualizados em " + f.window->lastRun().syncStart.toString("dd/MM/yyyy HH:mm"));
        QCOMPARE(f.window->lastRun().syncLogText.split('\r').size(), 4);
        QCOMPARE(f.window->shownStepCount(), 0); // no steps: the progress bar never showed
    }

    void progressPanelIsPainted()
    {
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(4));
        QImage shot;
        QRect r;
        f.steps->script = {ScriptedSteps::succeed(), ScriptedSteps::succeed(),
                           ScriptedSteps::onWindowThread(f.window.get(), [&] {
                               shot = f.bar()->grab().toImage();
                               r = drawnRect(f.bar(), 5);
                               return true;
                           })};
        QVERIFY(refreshAndWait(*f.window));
        QVERIFY(!shot.isNull());
        QCOMPARE(r.width(), 180 - 3);
        const QColor green(13, 166, 36);
        const int bar = std::lrint(r.width() * 0.5);                        // half the panel at step 3 of 4: two done
        const int y = r.top() + 2;                                          // the bar's top row, clear of the text
        QVERIFY(near(shot.pixel(r.left(), y), QColor(128, 128, 128), 0));   // outer frame
        QVERIFY(near(shot.pixel(r.left() + 1, y), Qt::white, 0));           // inner frame
        QVERIFY(near(shot.pixel(r.left() + 2, r.top() + 1), Qt::white, 0)); // the bar leaves 2 px at the top
        QVERIFY(near(shot.pixel(r.left() + 2, y), green, 0));               // the bar starts 2 px in
        QVERIFY(near(shot.pixel(r.left() + bar - 3, y), green, 0));         // ... and ends 2 px short
        QVERIFY(!near(shot.pixel(r.left() + bar - 2, y), green, 40));
        QVERIFY(near(shot.pixel(r.left() + 2, r.bottom() - 2), green, 0));
        QVERIFY(!near(shot.pixel(r.left() + 2, r.bottom() - 1), green, 40));
        QVERIFY(near(shot.pixel(r.right() - 2, y), QColor(200, 200, 200), 8));      // the gradient's right end
        QVERIFY(near(shot.pixel(r.left() + bar, y), QColor(226, 226, 226), 8));     // ... and its middle
        QVERIFY(countNear(shot, r, Qt::black, 60) > 20);                            // the percentage text
        QCOMPARE(countNear(shot, drawnRect(f.bar(), 6), QColor(255, 0, 0), 40), 0); // panel 6 is not shown
    }

    void offlineSignIsPainted()
    {
        SyncWindow f;
        QVERIFY(f.open());
        f.window->enterOutdatedMode();
        const QImage shot = f.bar()->grab().toImage();
        const QRect r = drawnRect(f.bar(), 6);
        QVERIFY(countNear(shot, r, QColor(255, 0, 0), 40) > 20);
        // Centred: as much red left of the middle as right of it, give or take a glyph.
        const int left = countNear(shot, QRect(r.left(), r.top(), r.width() / 2, r.height()), QColor(255, 0, 0), 40);
        const int right =
            countNear(shot, QRect(r.center().x(), r.top(), r.width() / 2, r.height()), QColor(255, 0, 0), 40);
        QVERIFY2(qAbs(left - right) < (left + right) / 3, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    }

    void failedRunInTheStatusBar()
    {
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(3));
        f.steps->script = {ScriptedSteps::succeed(), ScriptedSteps::fail("ERRO API WEB")};
        QVERIFY(refreshAndWait(*f.window));
        QCOMPARE(f.steps->calls.size(), 2);
        QCOMPARE(f.bar()->panelText(4), TfMMenu::IdleStatusText);
        QCOMPARE(f.bar()->panelWidth(4), 180);
        QCOMPARE(f.bar()->panelWidth(5), 0);
        QCOMPARE(f.bar()->panelText(7), QStringLiteral("FALHA AO ATUALIZAR"));
        QCOMPARE(f.bar()->panelWidth(7), f.bar()->textWidth("FALHA AO ATUALIZAR") + 18);
        QCOMPARE(parts::messageBar(*f.window)->text(), QStringLiteral("HOUVE FALHA NA ATUALIZAÇÃO - ERRO API WEB"));
        QVERIFY(!parts::timer(*f.window, "statusResetTimer")->isActive());
        QCOMPARE(SyncRows::states(f.station), (QStringList{"1:11", "2:10", "3:10"}));
    }

    // The reason of a failed run is where the failure shows, and a click on it opens the
    // log viewer at that run, even when newer runs (another station's) are listed above it.
    void failureShowsItsReasonAndOpensItsLog()
    {
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(2));
        const QString reason = QStringLiteral("ERRO [2024-05-11]: registro em uso");
        f.steps->script = {ScriptedSteps::succeed(), ScriptedSteps::fail(reason), ScriptedSteps::fail("depois")};
        QVERIFY(refreshAndWait(*f.window));
        QCOMPARE(parts::messageBar(*f.window)->text(), QStringLiteral("HOUVE FALHA NA ATUALIZAÇÃO - ") + reason);
        QCOMPARE(f.window->failedRunStart(), f.window->lastRun().syncStart);
        QVERIFY(f.station.exec("INSERT INTO LOGPROC (DT_LOGPROC, ID_UNIDADE_ESTACAO, DS_LOGPROC) VALUES "
                               "('2030-01-01 10:00:00', 8, 'outra estação')"));

        // The hint of the last panel keeps the reason after the message bar is cleared.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QHelpEvent hint(QEvent::ToolTip, f.bar()->panelRect(7).center(),
                        f.bar()->mapToGlobal(f.bar()->panelRect(7).center()));
        QApplication::sendEvent(f.bar(), &hint);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().startsWith(reason), qPrintable(QToolTip::text()));
        QToolTip::hideText();

        QString shownLog;
        int rows = 0;
        QTimer::singleShot(200, [&] {
            if (auto *log = qobject_cast<TfShowLog *>(QApplication::activeModalWidget())) {
                shownLog = LogViewerParts::logText(*log)->toPlainText();
                rows = LogViewerParts::runList(*log)->count();
                LogViewerParts::closeButton(*log)->click();
            }
        });
        QTest::mouseClick(parts::messageBar(*f.window), Qt::LeftButton);
        QTRY_COMPARE(rows, 2);
        QVERIFY2(shownLog.contains(reason), qPrintable(shownLog));
        QVERIFY(!shownLog.contains(QStringLiteral("outra estação")));

        // A run that succeeds takes the failure away.
        f.steps->script.clear();
        QVERIFY(refreshAndWait(*f.window));
        QVERIFY(!f.window->failedRunStart().isValid());
    }

    // A panel too narrow for its text shows it whole as its hint, after a run as before
    // one, whether or not a failure is on display in the last panel.
    void shortenedPanelKeepsItsHintAfterARun_data()
    {
        QTest::addColumn<bool>("runFails");
        QTest::newRow("after a successful run") << false;
        QTest::newRow("while a failure shows") << true;
    }
    void shortenedPanelKeepsItsHintAfterARun()
    {
        QFETCH(bool, runFails);
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(1));
        const QString name = QStringLiteral("Recepção do bloco administrativo, segundo andar, ala norte, "
                                            "junto ao balcão de atendimento ao público");
        f.station.writeStation(7, QStringLiteral("EST"), name);
        f.window->refreshStartScreen();
        const QString stationText = QStringLiteral("00007-") + name;
        QCOMPARE(f.bar()->panelText(2), stationText);
        QVERIFY(f.bar()->shownWidth(2) < f.bar()->textWidth(stationText));
        if (runFails)
            f.steps->script = {ScriptedSteps::fail("ERRO API WEB")};
        QVERIFY(refreshAndWait(*f.window));
        QCOMPARE(f.window->failedRunStart().isValid(), runFails);

        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        const QPoint inStation = f.bar()->panelRect(2).center();
        QHelpEvent hint(QEvent::ToolTip, inStation, f.bar()->mapToGlobal(inStation));
        QApplication::sendEvent(f.bar(), &hint);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), stationText);
        QToolTip::hideText();
    }

    void exceptionLeavesNoFrozenStatusBar()
    {
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(2));
        f.steps->script = {[](SyncRunState &) -> Result<bool> {
            return Failure::of(Failure::Kind::Database, QStringLiteral("connection lost"));
        }};
        QVERIFY(refreshAndWait(*f.window));
        QCOMPARE(f.bar()->panelText(4), TfMMenu::IdleStatusText);
        QCOMPARE(f.bar()->panelWidth(4), 180);
        QCOMPARE(f.bar()->panelWidth(5), 0);
        QCOMPARE(f.bar()->panelText(7), QStringLiteral("FALHA AO ATUALIZAR"));
        QCOMPARE(f.prompter.notices, QStringList{"ERRO AO ATUALIZAR|Falha ao atualizar:\rconnection lost"});
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!f.dm->connected());
        QCOMPARE(f.logRows(), 0);
        // The window is free for the next run.
        f.steps->script.clear();
        QVERIFY(refreshAndWait(*f.window));
        QCOMPARE(f.bar()->panelText(4), QStringLiteral("Atualização concluída"));
        QCOMPARE(f.prompter.notices.size(), 1);
    }

    // Every way to ask for another run, sign out or leave arrives while a step works: a second
    // run is refused with the busy message, leaving asks whether to stop the run (answered
    // No here: the run goes on), and the one run ends with one log entry.
    void conflictingCommandsDuringARun()
    {
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(1));
        TfMMenu &w = *f.window;
        QVERIFY(f.signIn());
        (void)ConfigFile(f.station.iniPath()).writeString("Preferences", "syncOnQuit", "1");
        std::atomic<bool> released{false};
        QVERIFY(f.startHeldRun(released));

        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(parts::messageBar(w)->text(), TfMMenu::RunBusyText);
        parts::messageBar(w)->clear();
        w.statusPanelDoubleClicked(f.bar()->panelRect(5).center()); // the progress stands in panel 4's place
        QCOMPARE(parts::messageBar(w)->text(), TfMMenu::RunBusyText);
        f.session.ctrlHeld = true;
        w.statusPanelDoubleClicked(f.bar()->panelRect(5).center());
        w.startStartupRun();
        parts::messageBar(w)->clear();
        w.signOutClicked();
        QCOMPARE(parts::messageBar(w)->text(), TfMMenu::RunBusyText);
        QCOMPARE(f.session.screenState, ScreenState::SignedIn);
        f.prompter.answer = false; // keep waiting
        w.exitClicked();
        w.close();
        const QString stopQuestion = QStringLiteral("ATUALIZAÇÃO EM ANDAMENTO|Uma atualização está em andamento.\r\r"
                                                    "Interromper a atualização e fechar o programa?\r(Não: a "
                                                    "atualização continua e o programa fica aberto.)");
        QCOMPARE(f.prompter.questions, (QStringList{stopQuestion, stopQuestion})); // no full resynchronisation
        QVERIFY(w.isVisible());
        QVERIFY(w.syncActive());

        released = true;
        QVERIFY(waitForRunEnd(w));
        QCOMPARE(f.steps->calls.size(), 1);
        QVERIFY(f.exits.isEmpty());
        QVERIFY(w.isVisible());
        QCOMPARE(f.logRows(), 1);
        QCOMPARE(f.bar()->panelText(4), QStringLiteral("Atualização concluída"));
    }

    // Closing during a run, answered Yes: the run stops at its next safe point, the rest of
    // the plan is left for the next run, and the window closes without a run at exit.
    void closingDuringARunStopsIt()
    {
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(2));
        QVERIFY(f.signIn());
        (void)ConfigFile(f.station.iniPath()).writeString("Preferences", "syncOnQuit", "1");
        TfMMenu &w = *f.window;
        std::atomic<bool> released{false};
        QVERIFY(f.startHeldRun(released));
        f.prompter.answer = true;
        w.close();
        QVERIFY(w.isVisible()); // the run ends first
        released = true;
        QTRY_COMPARE(f.exits, QList<int>{0});
        QVERIFY(!w.isVisible());
        QVERIFY(!w.syncActive());
        QCOMPARE(f.steps->calls.size(), 1); // the second step never began, no run at exit
        QCOMPARE(f.logRows(), 1);
        const QString log = f.station.scalar("SELECT DS_LOGPROC FROM LOGPROC").toString();
        QVERIFY2(log.contains(QStringLiteral("Atualização interrompida pelo usuário")), qPrintable(log));
        QCOMPARE(SyncRows::states(f.station), (QStringList{"1:11", "2:10"}));
    }

    // "Parar" (or Esc) stops the run at its next safe point: the step under way ends, the next
    // one never begins, the log, the status bar, the message bar and the overview say so, and
    // the next run takes up what is left.
    void stopRun_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Parar") << false;
        QTest::newRow("Esc") << true;
    }
    void stopRun()
    {
        QFETCH(bool, byEscape);
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(3));
        QVERIFY(f.signIn());
        TfMMenu &w = *f.window;
        std::atomic<bool> released{false};
        QVERIFY(f.startHeldRun(released, {[](SyncRunState &state) {
                                   state.appendLog(QStringLiteral("dia 2024-05-10 importado"));
                                   return true;
                               }}));
        QTRY_VERIFY(parts::stopButton(w)->isVisible());
        QTRY_COMPARE(runResult(w)->text(), QStringLiteral("Atualizando… 33%"));
        // The run's log lines reach the window as it writes them.
        QTRY_COMPARE(runResult(w)->toolTip(), QStringLiteral("dia 2024-05-10 importado"));
        // The overview reads on its own connection while the run goes on.
        parts::overview(w)->refresh();
        QVERIFY2(parts::overview(w)->readFailure().isEmpty(), qPrintable(parts::overview(w)->readFailure()));
        if (byEscape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            QTest::mouseClick(parts::stopButton(w), Qt::LeftButton);
        QVERIFY(!parts::stopButton(w)->isEnabled());
        released = true;
        QVERIFY(waitForRunEnd(w));
        QCOMPARE(f.steps->calls.size(), 2);
        QCOMPARE(SyncRows::states(f.station), (QStringList{"1:11", "2:11", "3:10"}));
        const QString log = f.station.scalar("SELECT DS_LOGPROC FROM LOGPROC").toString();
        QVERIFY2(log.contains(QStringLiteral("\rAtualização interrompida pelo usuário\r")), qPrintable(log));
        QCOMPARE(f.bar()->panelText(7), QStringLiteral("ATUALIZAÇÃO INTERROMPIDA"));
        QVERIFY(parts::messageBar(w)->text().startsWith(QStringLiteral("ATUALIZAÇÃO INTERROMPIDA PELO USUÁRIO")));
        QVERIFY(parts::stopButton(w)->isHidden());
        QCOMPARE(runResult(w)->text(), QStringLiteral("Interrompida"));
        QVERIFY(!w.failedRunStart().isValid()); // a stop is no failure to click on

        // The next run does the rest.
        f.steps->script.clear();
        QVERIFY(refreshAndWait(w));
        QCOMPARE(f.steps->calls.size(), 3);
        QCOMPARE(SyncRows::states(f.station), (QStringList{"1:11", "2:11", "3:11"}));
        QCOMPARE(runResult(w)->text(), QStringLiteral("Concluída"));
    }

    // The program asked to end (SIGTERM) closes the window without asking and starts no
    // run, not even with "Atualizar ao sair" set; a run under way stops at its next safe
    // point first.
    void terminationClosesWithoutARun_data()
    {
        QTest::addColumn<bool>("duringARun");
        QTest::newRow("idle") << false;
        QTest::newRow("during a run") << true;
    }
    void terminationClosesWithoutARun()
    {
        QFETCH(bool, duringARun);
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(2));
        QVERIFY(f.signIn());
        (void)ConfigFile(f.station.iniPath()).writeString("Preferences", "syncOnQuit", "1");
        TfMMenu &w = *f.window;
        if (duringARun) {
            std::atomic<bool> released{false};
            QVERIFY(f.startHeldRun(released));
            w.terminate();
            released = true;
            QTRY_COMPARE(f.exits, QList<int>{0});
            QCOMPARE(f.steps->calls.size(), 1); // the second step never began
            QCOMPARE(f.logRows(), 1);
            const QString log = f.station.scalar("SELECT DS_LOGPROC FROM LOGPROC").toString();
            QVERIFY2(log.contains(QStringLiteral("Atualização interrompida: o programa foi encerrado")),
                     qPrintable(log));
        } else {
            w.terminate();
            QVERIFY(f.steps->calls.isEmpty());
            QCOMPARE(f.logRows(), 0);
        }
        QVERIFY(!w.isVisible());
        QCOMPARE(f.exits, QList<int>{0});
        QVERIFY(f.prompter.questions.isEmpty());
        QVERIFY(!w.syncActive());
    }

    // A question open when the program is asked to end is dismissed (nobody is there to
    // answer it), and the window closes.
    void terminationDismissesAnOpenQuestion()
    {
        SyncWindow f;
        QVERIFY(f.open());
        TfMMenu &w = *f.window;
        QMessageBox box(QMessageBox::Question, QStringLiteral("Pergunta"), QStringLiteral("Confirma?"),
                        QMessageBox::Yes | QMessageBox::No, &w);
        bool leftOpen = false;
        QTimer::singleShot(0, &w, [&] { w.terminate(); });
        QTimer::singleShot(20000, &box, [&] {
            leftOpen = true;
            box.done(QMessageBox::No);
        });
        const int answer = box.exec();
        QVERIFY(!leftOpen);
        QVERIFY(answer != QMessageBox::Yes);
        QVERIFY(!w.isVisible());
        QCOMPARE(f.exits, QList<int>{0});
    }

    // Configurações with a change not applied and its closing question open when the program
    // is asked to end: both are ended without an answer, the change is not applied, and the
    // program ends on its own (before, the dialog asked again and the program waited).
    void terminationEndsASettingsDialogWithItsQuestion()
    {
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.signIn());
        TfMMenu &w = *f.window;
        const QString before = ConfigFile(f.station.iniPath()).readString("Preferences", "syncOnStart");
        TfConfig dialog(*f.dm, f.session.currentUserId, &w);
        dialog.openAtPage(0);
        bool asked = false;
        bool leftOpen = false;
        QTimer::singleShot(0, &dialog, [&] {
            namedChild<QCheckBox>(dialog, "cb_syncOnStart")->click();
            // The closing question runs its own loop; the program is asked to end inside it.
            QTimer::singleShot(0, &w, [&] {
                asked = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
                w.terminate();
            });
            dialog.reject();
        });
        QTimer::singleShot(20000, &dialog, [&] {
            leftOpen = true;
            for (QWidget *modal; (modal = QApplication::activeModalWidget());)
                static_cast<QDialog *>(modal)->done(QDialog::Rejected);
        });
        const int result = dialog.exec();
        QVERIFY(asked);
        QVERIFY(!leftOpen);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!w.isVisible());
        QCOMPARE(f.exits, QList<int>{0});
        QCOMPARE(ConfigFile(f.station.iniPath()).readString("Preferences", "syncOnStart"), before);
    }

    // While a step works the window takes input at once: a menu opens, the log viewer and
    // About open and close, F5 gets the busy message; nothing of it starts a run afterwards.
    void menusAndViewersDuringARun()
    {
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(1));
        TfMMenu &w = *f.window;
        QVERIFY(f.signIn());
        std::atomic<bool> released{false};
        QVERIFY(f.startHeldRun(released));

        QMenuBar *bar = w.menuBar();
        QVERIFY(bar && !bar->actions().isEmpty());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().first()).center());
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);

        QStringList opened;
        const auto closeWhenOpen = [&opened] {
            QTimer::singleShot(50, [&opened] {
                if (QWidget *modal = QApplication::activeModalWidget()) {
                    opened << QString::fromLatin1(modal->metaObject()->className());
                    modal->close();
                }
            });
        };
        closeWhenOpen();
        w.runLogClicked();
        closeWhenOpen();
        w.aboutClicked();
        QCOMPARE(opened, (QStringList{"TfShowLog", "TfAbout"}));
        QVERIFY(w.syncActive());
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(parts::messageBar(w)->text(), TfMMenu::RunBusyText);

        released = true;
        QVERIFY(waitForRunEnd(w));
        QTest::qWait(200);
        QCOMPARE(f.steps->calls.size(), 1);
        QCOMPARE(f.logRows(), 1);
        QVERIFY(!w.syncActive());

        // Afterwards F5 runs again.
        QTest::keyClick(&w, Qt::Key_F5);
        QTRY_COMPARE(f.logRows(), 2);
    }

    // While the run waits for the web the window stays live: it repaints, and a refresh
    // asked for meanwhile gets the busy message at once, during the run.
    void windowAnswersWhileTheWebIsAwaited()
    {
        SyncWindow f;
        QVERIFY(f.open(&m_service, false));
        TfMMenu &w = *f.window;
        QVERIFY(f.signIn());
        ScriptedReply slow{R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":0}])"};
        slow.delayMs = 2500;
        m_service.enqueue(kDayList, slow);
        bool answeredDuringRun = false;
        QTimer::singleShot(800, &w, [&] {
            QTest::keyClick(&w, Qt::Key_F5);
            answeredDuringRun = w.syncActive() && parts::messageBar(w)->text() == TfMMenu::RunBusyText;
        });
        QVERIFY(refreshAndWait(w));
        QVERIFY(answeredDuringRun);
        QCOMPARE(f.logRows(), 1);
        QCOMPARE(m_service.requests(kDayList).size(), size_t(1));
    }

    void busyStationIsShown()
    {
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(1));
        StationSyncLock korvsync(f.station.iniPath());
        QCOMPARE(korvsync.tryLock(), StationSyncLock::Result::Acquired);
        QVERIFY(refreshAndWait(*f.window));
        QCOMPARE(parts::messageBar(*f.window)->text(), TfMMenu::StationBusyText);
        QVERIFY(f.steps->calls.isEmpty());
        QCOMPARE(f.bar()->panelText(4), TfMMenu::IdleStatusText);
        QCOMPARE(f.logRows(), 0);
        korvsync.unlock();
        QVERIFY(refreshAndWait(*f.window));
        QCOMPARE(f.steps->calls.size(), 1);
    }

    void fullResynchronisation_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void fullResynchronisation()
    {
        QFETCH(bool, answer);
        SyncWindow f;
        QVERIFY(f.open(&m_service));
        QVERIFY(f.station.exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT', '2025-01-01 00:00:01')"));
        QVERIFY(f.addSteps(2));
        QVERIFY(f.station.exec("UPDATE SYNC_PATH SET OP_EFETIVADO = 1 WHERE ID_SYNC_PATH = 1"));
        f.prompter.answer = answer;
        m_service.enqueue(kDayList, {R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":0}])"});

        f.session.ctrlHeld = true;
        f.window->statusPanelDoubleClicked(f.bar()->panelRect(4).center());
        QVERIFY(waitForRunEnd(*f.window));
        QCOMPARE(f.prompter.questions,
                 QStringList{"PROCESSAR ATUALIZAÇÃO COMPLETA|Esta ação irá executar o sincronismo das informações web "
                             "de forma COMPLETA.\rEste processo poderá ser demorado.\r\rConfirma?"});
        QVERIFY(!f.session.ctrlHeld);
        if (answer) {
            // Retired, then made spare by the fresh plan; the pending step did not run.
            QCOMPARE(SyncRows::states(f.station), (QStringList{"1:00", "2:00"}));
            QVERIFY(f.steps->calls.isEmpty());
            QCOMPARE(f.parameter("pDT_LAST_UPDT"), QStringLiteral("2006-01-10 00:00:01"));
            const auto requests = m_service.requests(kDayList);
            QCOMPARE(requests.size(), size_t(1));
            QVERIFY(requests[0].body.find(R"("DT_LAST_UPDT":"2006-01-10 00:00:01")") != std::string::npos);
            QCOMPARE(f.bar()->panelText(4), QStringLiteral("Atualização concluída"));
        } else {
            QCOMPARE(SyncRows::states(f.station), (QStringList{"1:11", "2:10"}));
            QCOMPARE(f.parameter("pDT_LAST_UPDT"), QStringLiteral("2025-01-01 00:00:01"));
            QVERIFY(m_service.requests(kDayList).empty());
            QCOMPARE(f.logRows(), 0);
        }
    }

    void doubleClickOpensTheRunOrTheViewer_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<QString>("window"); // the class of another window it opens
        QTest::newRow("panel 0") << 0 << false << false << "TfAbout";
        QTest::newRow("panel 3") << 3 << false << false << "";
        QTest::newRow("panel 4") << 4 << true << false << "";
        QTest::newRow("panel 7") << 7 << false << true << "";
        QTest::newRow("panel 8 counts as 7") << 8 << false << true << "";
        QTest::newRow("panel 2") << 2 << false << false << "";
    }
    void doubleClickOpensTheRunOrTheViewer()
    {
        QFETCH(int, panel);
        QFETCH(bool, runs);
        QFETCH(bool, viewer);
        QFETCH(QString, window);
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.addSteps(1));
        bool viewerShown = false;
        QString opened;
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *log = qobject_cast<TfShowLog *>(modal)) {
                viewerShown = true;
                LogViewerParts::closeButton(*log)->click();
            } else if (modal) {
                opened = QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        f.window->statusPanelDoubleClicked(f.bar()->panelRect(panel).center());
        QVERIFY(waitForRunEnd(*f.window));
        QCOMPARE(viewerShown, viewer);
        QCOMPARE(opened, window);
        QCOMPARE(f.steps->calls.size(), runs ? 1 : 0);
        QVERIFY(!QApplication::overrideCursor());
    }

    void viewerFromTheMenu()
    {
        SyncWindow f;
        QVERIFY(f.open());
        QVERIFY(f.station.exec("INSERT INTO LOGPROC (DT_LOGPROC, ID_UNIDADE_ESTACAO, DS_LOGPROC) VALUES "
                               "('2026-02-03 10:11:12', 7, 'um\rdois')"));
        QPoint place;
        QSize size;
        int items = -1;
        bool hourglass = false;
        QTimer::singleShot(0, [&] {
            auto *log = qobject_cast<TfShowLog *>(QApplication::activeModalWidget());
            if (!log)
                return;
            place = log->pos();
            size = log->size(); // the outer size is not known before the window is shown
            items = LogViewerParts::runList(*log)->count();
            hourglass = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            QTest::keyClick(LogViewerParts::logText(*log), Qt::Key_Escape);
        });
        f.window->runLogClicked();
        QCOMPARE(items, 1);
        QVERIFY(hourglass);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto half = [](int length) { return int(std::lrint(length * 0.5)); }; // halves to even
        QCOMPARE(place, QPoint(half(screen.width()) - half(size.width()), half(screen.height()) - half(size.height())));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!f.dm->connected());
    }

    // The designed layout, with the list as wide as the station's font needs (at least the
    // designed 120 px): margins, gaps and the button's corner as designed.
    void viewerLayout()
    {
        SyncWindow f;
        QVERIFY(f.open());
        TfShowLog log(*f.dm);
        QCOMPARE(log.windowTitle(), QStringLiteral("Log de atualizações"));
        const QSize base = log.size();
        QCOMPARE(base.height(), 229);
        QVERIFY(base.width() >= 454);
        QCOMPARE(log.minimumSize(), base);
        QVERIFY(!(log.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(log.windowFlags() & Qt::WindowMinMaxButtonsHint));
        const auto verifyLayout = [&log](int height) {
            const QRect list = LogViewerParts::runList(log)->geometry();
            const QRect text = LogViewerParts::logText(log)->geometry();
            const QRect close = LogViewerParts::closeButton(log)->geometry();
            QCOMPARE(list.topLeft(), QPoint(8, 8));
            QVERIFY(list.width() >= 120);
            QCOMPARE(list.height(), height - 47);
            QCOMPARE(text.left(), list.right() + 1 + 8);
            QCOMPARE(text.top(), 8);
            QCOMPARE(text.height(), list.height());
            QCOMPARE(log.width() - text.right() - 1, 9);
            QCOMPARE(log.width() - close.right() - 1, 8);
            QCOMPARE(close.top(), height - 34);
            QCOMPARE(close.height(), 30);
        };
        verifyLayout(229);
        QCOMPARE(LogViewerParts::closeButton(log)->text(), QStringLiteral("Fecha&r"));
        QVERIFY(!(LogViewerParts::closeButton(log)->focusPolicy() & Qt::TabFocus));
        QVERIFY(LogViewerParts::logText(log)->isReadOnly());
        // Growing: the list grows in height and a little in width, the text both ways, the
        // button keeps its corner; it never gets smaller than at first.
        const int listWidth = LogViewerParts::runList(log)->width();
        const int textWidth = LogViewerParts::logText(log)->width();
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        log.resize(base.width() + 146, 400);
        QTRY_COMPARE(log.size(), QSize(base.width() + 146, 400));
        verifyLayout(400);
        QVERIFY(LogViewerParts::runList(log)->width() > listWidth
                && LogViewerParts::runList(log)->width() < listWidth + 146);
        QCOMPARE(LogViewerParts::runList(log)->width() - listWidth + LogViewerParts::logText(log)->width() - textWidth,
                 146);
        log.resize(300, 100);
        QTRY_COMPARE(log.size(), base);
    }

    void viewerLists50NewestOfEveryStation()
    {
        SyncWindow f;
        QVERIFY(f.open());
        for (int i = 1; i <= 60; ++i)
            QVERIFY(f.station.exec("INSERT INTO LOGPROC (DT_LOGPROC, ID_UNIDADE_ESTACAO, DS_LOGPROC) VALUES (?, ?, ?)",
                                   {QDateTime(QDate(2026, 1, 1), QTime(8, 0, 30)).addSecs((i / 2) * 60), i % 2 ? 7 : 8,
                                    QStringLiteral("Execução %1\r2\r3\r4\r5\r6\r7\r8").arg(i)}));
        TfShowLog log(*f.dm);
        QVERIFY(log.loadLogs());
        QVERIFY(!f.dm->connected());
        QCOMPARE(LogViewerParts::runList(log)->count(), 50);
        QCOMPARE(log.runs().size(), 50);
        QCOMPARE(LogViewerParts::runList(log)->item(0)->text(), QStringLiteral("01/01/2026  08:30  ok"));  // run 60
        QCOMPARE(LogViewerParts::runList(log)->item(49)->text(), QStringLiteral("01/01/2026  08:05  ok")); // run 11
        QCOMPARE(LogViewerParts::runList(log)->currentRow(), 0);
        QCOMPARE(LogViewerParts::logText(log)->toPlainText(), QStringLiteral("Execução 60\n2\n3\n4\n5\n6\n7\n8"));
        QCOMPARE(LogViewerParts::logText(log)->document()->blockCount(), 8);
        // Runs 59 and 58 started in the same minute: same text, each its own log.
        QCOMPARE(LogViewerParts::runList(log)->item(1)->text(), LogViewerParts::runList(log)->item(2)->text());
        LogViewerParts::runList(log)->setCurrentRow(2);
        QVERIFY(LogViewerParts::logText(log)->toPlainText().startsWith("Execução 58\n"));
        LogViewerParts::runList(log)->setCurrentRow(1);
        QVERIFY(LogViewerParts::logText(log)->toPlainText().startsWith("Execução 59\n"));
        // Read-only: typing changes nothing.
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        LogViewerParts::logText(log)->setFocus();
        QTest::keyClicks(LogViewerParts::logText(log), "xyz");
        QVERIFY(LogViewerParts::logText(log)->toPlainText().startsWith("Execução 59\n"));
        QTest::keyClick(LogViewerParts::runList(log), Qt::Key_Escape);
        QVERIFY(!log.isVisible());
    }

    void viewerOfAnEmptyLog()
    {
        SyncWindow f;
        QVERIFY(f.open());
        TfShowLog log(*f.dm);
        QVERIFY(log.loadLogs());
        QCOMPARE(LogViewerParts::runList(log)->count(), 0);
        QVERIFY(LogViewerParts::logText(log)->toPlainText().isEmpty());
    }
};

QTEST_MAIN(TestSyncWindow)
#include "tst_syncwindow.moc"
