#include "fixtures/LogViewerParts.h"
#include "fixtures/CannedPrompter.h"
#include "fixtures/DemoServices.h"
#include "fixtures/ReadyStation.h"
#include "fixtures/TestStation.h"
#include "fixtures/WindowFixture.h"

#include "engine/overview/OverviewReader.h"
#include "engine/overview/OwnConnection.h"
#include "engine/db/SqlPair.h"
#include "engine/overview/RunLog.h"
#include "korvdb/StationOrders.h"
#include "windows/StationOverview.h"
#include "windows/TfMMenu.h"
#include "windows/TfShowLog.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

namespace parts = MainWindowParts;

namespace {

// Day-first format shared by the last-update mark, the heading of a log text and the panel's
// last-run label. The test rows use year-first times, so the helpers convert between the two.
const QString kStamp = QStringLiteral("dd/MM/yyyy HH:mm:ss");

// An order as the order-entry software leaves it, changed on `day`.
bool addOrder(const TestStation &station, int id, int attendance, int changed = 1,
              const QString &day = QStringLiteral("2026-12-14"))
{
    // The id fills both the local id and ID_PEDVEN_LPK, while ID_PEDVEN_WPK is left unset, so the
    // order starts without a web id. OP_CHANGED_L, the last value, is what puts the order in the
    // waiting list: 1 lists it, 0 leaves it out.
    return station.exec(
        "INSERT INTO PEDVEN (ID_PEDVEN_L, ID_UNIDADE_DATABASE, ID_PEDVEN_LPK, TP_FRETE, DTHR_PEDVEN, ID_CLIFOR, "
        "OP_TROCO, VL_TROCO_PARA, OP_STATUS, OP_STATUS_ATEND, DT_ADD, DT_UPDATE, OP_CHANGED_L) "
        "VALUES (?, 1, ?, 0, ?, 1001, 0, 0, 1, ?, ?, ?, ?)",
        {id, id, day + " 09:00:00", attendance, day + " 09:00:00", day + " 10:00:00", changed});
}

// A run's LOGPROC row of station `station`, started at `start` ("yyyy-MM-dd hh:mm:ss").
bool addRun(const TestStation &station, int stationId, const QString &start, const QString &text)
{
    // The station number matters to the reader: the tests treat runs of station 7 as the station's
    // own and those of station 8 as another's.
    return station.exec("INSERT INTO LOGPROC (DT_LOGPROC, ID_UNIDADE_ESTACAO, DS_LOGPROC) VALUES (?, ?, ?)",
                        {start, stationId, text});
}

// The last-update mark a successful run started at `start` leaves.
bool markSuccess(const TestStation &station, const QString &start)
{
    // The mark is kept as text, so "2026-12-14 10:00:00" is stored as "14/12/2026 10:00:00".
    const QString mark = QDateTime::fromString(start, "yyyy-MM-dd HH:mm:ss").toString(kStamp);
    // MATCHING on the parameter's id lets this work whether or not the station already has a mark;
    // a second call replaces the first mark instead of adding a row.
    return station.exec("UPDATE OR INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES "
                        "('pDT_LAST_UPDT_PROCSE', ?) MATCHING (ID_PARAMETRO)",
                        {mark});
}

// Builds a log text with carriage returns between lines: heading, the given lines, end time,
// duration. The end time is fixed and unrelated to `start`, so only the duration line gives a
// meaningful length, 0.040 min or 2.4 s.
QString logText(const QString &start, const QStringList &lines)
{
    return QDateTime::fromString(start, "yyyy-MM-dd HH:mm:ss").toString(kStamp) + " - Recepção\r" + lines.join('\r')
           + "\rFinalizado em : 14/12/2026 10:00:05\rTempo de execução: 0,040 min.";
}

// One run described in a _data() row: "station|start|line;line".
struct RunRow
{
    int station;
    QString start;
    QStringList lines;
};

// Turns "7|2026-12-14 10:00:00|a;b" into station 7, that start and the lines a and b. Each row
// needs both bars, since three parts are indexed unchecked, and a log line can hold neither a bar
// nor a semicolon.
QList<RunRow> runs(const QStringList &rows)
{
    QList<RunRow> list;
    for (const QString &row : rows) {
        const QStringList parts = row.split('|');
        list.append({parts[0].toInt(), parts[1], parts[2].split(';', Qt::SkipEmptyParts)});
    }
    return list;
}

// Gives a column's texts from top to bottom, so comparing them checks row order as well. The
// column needs an item in every row, because QTableWidget::item() returns null for a cell that was
// never set.
QStringList tableColumn(const QTableWidget *table, int column)
{
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        cells << table->item(row, column)->text();
    return cells;
}

} // namespace

class TestOverview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        // Fixes number formatting whatever the machine's settings; windowAfterARealRun() formats
        // its expected counts with this default locale.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }

    // ------------------------------------------------------------ the engine's reading

    void whyEachOrderWaits_data()
    {
        QTest::addColumn<int>("attendance");
        QTest::addColumn<QStringList>("logs");  // newest last
        QTest::addColumn<QString>("succeeded"); // start of the run that moved the mark, or empty
        QTest::addColumn<QString>("reason");

        const QString error = "ERRO [2026-12-14]: pedido 15: ID_CLIFOR sem valor (NULL)";
        QTest::newRow("status 0") << 0 << QStringList() << ""
                                  << "aguardando atendimento";
        QTest::newRow("status 1") << 1 << QStringList() << ""
                                  << "aguardando atendimento";
        QTest::newRow("attended") << 2 << QStringList() << ""
                                  << "será enviado na próxima atualização";
        QTest::newRow("finished") << 3 << QStringList() << ""
                                  << "será enviado na próxima atualização";
        QTest::newRow("named by the last run's export error")
            << 3 << QStringList{"7|2026-12-14 10:00:00|" + error} << "" << error;
        QTest::newRow("named by an earlier failed run")
            << 3 << QStringList{"7|2026-12-14 10:00:00|" + error, "7|2026-12-14 10:30:00|ERRO API WEB"} << "" << error;
        QTest::newRow("a successful run since")
            << 3 << QStringList{"7|2026-12-14 10:00:00|" + error, "7|2026-12-14 10:30:00|Sem atualizações."}
            << "2026-12-14 10:30:00"
            << "será enviado na próxima atualização";
        QTest::newRow("another order's error")
            << 3 << QStringList{"7|2026-12-14 10:00:00|ERRO [2026-12-14]: pedido 150: ID_CLIFOR sem valor (NULL)"} << ""
            << "será enviado na próxima atualização";
        QTest::newRow("a write-back naming it")
            << 2
            << QStringList{"7|2026-12-14 10:00:00|ERRO [2026-12-14]: resposta, PEDVEN[0] (pedido 15): falta a posição "
                           "1"}
            << ""
            << "ERRO [2026-12-14]: resposta, PEDVEN[0] (pedido 15): falta a posição 1";
        QTest::newRow("another station's failure") << 3 << QStringList{"8|2026-12-14 10:00:00|" + error} << ""
                                                   << "será enviado na próxima atualização";
        QTest::newRow("not attended, named anyway") << 1 << QStringList{"7|2026-12-14 10:00:00|" + error} << ""
                                                    << "aguardando atendimento";
    }
    void whyEachOrderWaits()
    {
        QFETCH(int, attendance);
        QFETCH(QStringList, logs);
        QFETCH(QString, succeeded);
        QFETCH(QString, reason);
        ReadyStation s;
        QVERIFY(s.open(true));
        QVERIFY(addOrder(s.station, 15, attendance));
        for (const RunRow &run : runs(logs))
            QVERIFY(addRun(s.station, run.station, run.start, logText(run.start, run.lines)));
        if (!succeeded.isEmpty())
            QVERIFY(markSuccess(s.station, succeeded));

        const StationOverviewData data = *OverviewReader(s.station.iniPath()).read();
        QCOMPARE(data.orders.size(), 1);
        QCOMPARE(data.orders[0].order.localId, 15);
        QCOMPARE(data.orders[0].order.attendance, attendance);
        QCOMPARE(data.orders[0].reasonText(), reason);
    }

    // Only marked orders, in ascending local id: the same list korvdb pending-orders gives.
    void markedOrdersInAscendingId()
    {
        ReadyStation s;
        QVERIFY(s.open(true));
        QVERIFY(addOrder(s.station, 30, 3));
        QVERIFY(addOrder(s.station, 10, 1, 1, "2026-12-13"));
        QVERIFY(addOrder(s.station, 25, 3, 0)); // sent: no longer marked
        QVERIFY(addOrder(s.station, 20, 2));
        QVERIFY(s.station.exec("UPDATE PEDVEN SET ID_PEDVEN_WPK = 900 WHERE ID_PEDVEN_L = 30"));

        const StationOverviewData data = *OverviewReader(s.station.iniPath()).read();
        QList<int> ids;
        for (const WaitingOrder &w : data.orders)
            ids << w.order.localId;
        QCOMPARE(ids, (QList<int>{10, 20, 30}));
        QCOMPARE(data.orders[0].order.day, QStringLiteral("2026-12-13"));
        QCOMPARE(data.orders[2].order.webId, QStringLiteral("900"));

        const Result<QList<PendingOrder>> pending = StationOrders::pendingOrders(s.station.iniPath());
        QVERIFY2(pending.ok(), qPrintable(pending.failure().reason));
        const QList<PendingOrder> &listed = *pending;
        QCOMPARE(listed.size(), data.orders.size());
        for (int i = 0; i < listed.size(); ++i) {
            QCOMPARE(listed[i].localId, data.orders[i].order.localId);
            QCOMPARE(listed[i].day, data.orders[i].order.day);
            QCOMPARE(listed[i].webId, data.orders[i].order.webId);
        }
    }

    void lastRun_data()
    {
        QTest::addColumn<QStringList>("logs"); // newest last
        QTest::addColumn<QString>("succeeded");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("firstError");

        QTest::newRow("no run yet") << QStringList() << "" << false << "" << false << "";
        QTest::newRow("successful") << QStringList{"7|2026-12-14 10:00:00|3 usuários atualizados"}
                                    << "2026-12-14 10:00:00" << true << "2026-12-14 10:00:00" << true << "";
        QTest::newRow("failed after a success")
            << QStringList{"7|2026-12-14 09:00:00|Sem atualizações.",
                           "7|2026-12-14 10:00:00|1 usuário atualizado;ERRO API WEB;ERRO [2026-12-14]: outro"}
            << "2026-12-14 09:00:00" << true << "2026-12-14 10:00:00" << false << "ERRO API WEB";
        QTest::newRow("failed, never a success")
            << QStringList{"7|2026-12-14 10:00:00|Falha ao atualizar (sem conexão web)"} << "" << true
            << "2026-12-14 10:00:00" << false << "Falha ao atualizar (sem conexão web)";
        QTest::newRow("another station ran last")
            << QStringList{"7|2026-12-14 09:00:00|Sem atualizações.", "8|2026-12-14 10:00:00|ERRO API WEB"}
            << "2026-12-14 09:00:00" << true << "2026-12-14 09:00:00" << true << "";
        QTest::newRow("another station succeeded since")
            << QStringList{"7|2026-12-14 09:00:00|Sem atualizações.", "8|2026-12-14 10:00:00|Sem atualizações."}
            << "2026-12-14 10:00:00" << true << "2026-12-14 09:00:00" << true << "";
        QTest::newRow("another station succeeded after a failure")
            << QStringList{"7|2026-12-14 09:00:00|Versao desatualizada", "8|2026-12-14 10:00:00|Sem atualizações."}
            << "2026-12-14 10:00:00" << true << "2026-12-14 09:00:00" << false << "Versao desatualizada";
    }
    void lastRun()
    {
        QFETCH(QStringList, logs);
        QFETCH(QString, succeeded);
        QFETCH(bool, exists);
        QFETCH(QString, start);
        QFETCH(bool, ok);
        QFETCH(QString, firstError);
        ReadyStation s;
        QVERIFY(s.open(true));
        for (const RunRow &run : runs(logs))
            QVERIFY(addRun(s.station, run.station, run.start, logText(run.start, run.lines)));
        if (!succeeded.isEmpty())
            QVERIFY(markSuccess(s.station, succeeded));

        const LastRun run = OverviewReader(s.station.iniPath()).read()->lastRun;
        QCOMPARE(run.exists, exists);
        if (!exists)
            return;
        QCOMPARE(run.start.toString("yyyy-MM-dd HH:mm:ss"), start);
        QCOMPARE(run.succeeded, ok);
        QCOMPARE(run.firstError, firstError);
        QCOMPARE(durationText(run.durationSeconds), QStringLiteral("2 s")); // "0,040 min."
    }

    void durationTexts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("comma") << "Tempo de execução: 0,040 min."
                               << "2 s";
        QTest::newRow("point") << "Tempo de execução: 1.500 min."
                               << "1 min 30 s";
        QTest::newRow("hours") << "Tempo de execução: 62,000 min."
                               << "1 h 02 min";
        QTest::newRow("none") << "Finalizado em : 14/12/2026 10:00:05"
                              << "";
    }
    void durationTexts()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        const RunLog log("14/12/2026 10:00:00 - Recepção\r" + line);
        if (shown.isEmpty())
            QCOMPARE(log.durationSeconds(), -1.0);
        else
            QCOMPARE(durationText(log.durationSeconds()), shown);
    }

    // A station whose tables are all empty: nothing fails, everything reads zero.
    void emptyStation()
    {
        ReadyStation s;
        QVERIFY(s.open(false));
        (void)ConfigFile(s.station.iniPath()).writeString("Preferences", "syncOnQuit", "1");
        const StationOverviewData data = *OverviewReader(s.station.iniPath()).read();
        QVERIFY(!data.lastRun.exists);
        QVERIFY(data.orders.isEmpty());
        QVERIFY(data.lastUpdate.isEmpty());
        QVERIFY(data.unitName.isEmpty());
        QCOMPARE(data.users + data.clients + data.products + data.priceTables + data.collaborators, 0);
        QVERIFY(!data.syncOnStart);
        QVERIFY(data.syncOnQuit);
        QCOMPARE(data.stationId, 7);
        QCOMPARE(data.stationName, QStringLiteral("Recepção"));
    }

    // The reader's connection goes however its work ends, a failure or an exception: no
    // attachment, transaction or connection name stays behind.
    void readerConnectionGoesOnAnyException_data()
    {
        QTest::addColumn<bool>("databaseError");
        QTest::newRow("a database error") << true;
        QTest::newRow("another exception") << false;
    }
    void readerConnectionGoesOnAnyException()
    {
        QFETCH(bool, databaseError);
        TestStation station;
        QVERIFY(station.createDatabase());
        bool raised = false;
        Result<void> read;
        try {
            read = withOwnConnection(station.location(), [databaseError](QSqlDatabase &db) -> Result<void> {
                QSqlQuery query(db);
                query.exec(QStringLiteral("SELECT COUNT(*) FROM PARAMETRO"));
                if (databaseError)
                    return Failure::of(Failure::Kind::Database, QStringLiteral("falha lida"));
                throw std::runtime_error("falha de outro tipo");
            });
        } catch (const std::runtime_error &) {
            raised = true;
        }
        QCOMPARE(raised, !databaseError);
        if (databaseError) {
            QCOMPARE(read.failure().kind, Failure::Kind::Database);
            QCOMPARE(read.failure().reason, QStringLiteral("falha lida"));
        }
        for (const QString &name : QSqlDatabase::connectionNames())
            QVERIFY2(!name.startsWith(QStringLiteral("korv-overview-")), qPrintable(name));
        QCOMPARE(station
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 "
                                            "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"))
                     .toInt(),
                 0);
    }

    // ------------------------------------------------------------ the window

    // The demo station after a real korvsync run, then a run of the window itself.
    void windowAfterARealRun()
    {
        DemoServices demo;
        QString error;
        QVERIFY2(demo.start(&error), qPrintable(error));
        WindowFixture f;
        f.makeWindow = [](Tdm &dm, Prompter *prompter) {
            // The window's own run, talking to the web service.
            struct RealRun : Window
            {
                using Window::Window;
                void startSyncRun(int delayMs) override { TfMMenu::startSyncRun(delayMs); }
            };
            return std::unique_ptr<Window>(new RealRun(dm, prompter));
        };
        QVERIFY(f.open(true, {}, [&](TestStation &station) {
            return demo.configure(station.iniPath())
                   && station.exec("UPDATE PARAMETRO SET DS_PARAMETRO = '101' WHERE ID_PARAMETRO = 'pID_UNIDADE'")
                   && station.exec(
                       "UPDATE PARAMETRO SET DS_PARAMETRO = 'DEMO101' WHERE ID_PARAMETRO = 'pCD_KEY_UNIDADE'")
                   && StationOrders::writeDemoOrders(station.iniPath(), QDate::currentDate()).ok();
        }));
        f.dm->m_connectivityWaitTimer.setInterval(1500);

        QProcess korvsync;
        korvsync.start(TestEnvironment::binaryDir() + "/korvsync", {"--ini", f.station.iniPath()});
        QVERIFY(korvsync.waitForFinished(120000));
        QVERIFY2(korvsync.exitCode() == 0, korvsync.readAllStandardError().constData());
        // Changed after the run: the next one sends it.
        QVERIFY(addOrder(f.station, 1005, 2, 1, QDate::currentDate().toString("yyyy-MM-dd")));

        TfMMenu &w = *f.window;
        w.resize(1100, 650);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        StationOverview *o = parts::overview(w);
        QVERIFY(o->isHidden()); // signed out: the sign-in panel
        f.signIn();
        QVERIFY(o->isVisible());
        QVERIFY(o->updatesEnabled()); // the sign-in's suspended redrawing came back here too
        QVERIFY(namedChild<QTimer>(*o, "rereadTimer")->isActive());
        QVERIFY2(o->readFailure().isEmpty(), qPrintable(o->readFailure()));

        const QString mark = f.station
                                 .scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = "
                                         "'pDT_LAST_UPDT_PROCSE'")
                                 .toString();
        QCOMPARE(namedChild<QLabel>(*o, "lbl_ultima")->text(), mark); // korvsync's run is the last successful one
        QCOMPARE(namedChild<QLabel>(*o, "lbl_resultado")->text(), QStringLiteral("Concluída"));
        QVERIFY(namedChild<QLabel>(*o, "lbl_falha")->isHidden());
        QCOMPARE(namedChild<QLabel>(*o, "lbl_dados_atualizados")->text(), mark);
        QCOMPARE(namedChild<QLabel>(*o, "lbl_ao_iniciar")->text(), QStringLiteral("Não"));
        QCOMPARE(namedChild<QGroupBox>(*o, "gb_pedidos")->title(), QStringLiteral("Pedidos aguardando envio (2)"));
        QCOMPARE(tableColumn(namedChild<QTableWidget>(*o, "tbl_pedidos"), 0), (QStringList{"1004", "1005"}));
        QCOMPARE(tableColumn(namedChild<QTableWidget>(*o, "tbl_pedidos"), 1),
                 QStringList(2, QDate::currentDate().toString("dd/MM/yyyy")));
        QCOMPARE(tableColumn(namedChild<QTableWidget>(*o, "tbl_pedidos"), 3),
                 (QStringList{"aguardando atendimento", "será enviado na próxima atualização"}));
        const auto count = [&](const char *table) {
            return QLocale().toString(f.station.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt());
        };
        QCOMPARE(namedChild<QLabel>(*o, "lbl_usuarios")->text(), QStringLiteral("3"));
        QCOMPARE(namedChild<QLabel>(*o, "lbl_clientes")->text(), count("CLIFOR"));
        QCOMPARE(namedChild<QLabel>(*o, "lbl_produtos")->text(), count("PRODSERV"));
        QCOMPARE(namedChild<QLabel>(*o, "lbl_tabelas")->text(), count("TABPRECO"));
        QCOMPARE(namedChild<QLabel>(*o, "lbl_colaboradores")->text(), count("COLAB"));
        QVERIFY(namedChild<QLabel>(*o, "lbl_clientes")->text() != QStringLiteral("0"));
        QCOMPARE(namedChild<QLabel>(*o, "lbl_unidade")->text(),
                 f.station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pNM_UNIDADE'").toString());
        QCOMPARE(namedChild<QLabel>(*o, "lbl_estacao")->text(), QStringLiteral("00007 - Recepção"));

        // "Ver log": the viewer at korvsync's run.
        QString selected;
        QString shownLog;
        QTimer::singleShot(0, [&] {
            auto *log = qobject_cast<TfShowLog *>(QApplication::activeModalWidget());
            if (!log)
                return;
            selected = LogViewerParts::runList(*log)->currentItem()
                           ? LogViewerParts::runList(*log)->currentItem()->text()
                           : QString();
            shownLog = LogViewerParts::logText(*log)->toPlainText();
            QTest::keyClick(LogViewerParts::logText(*log), Qt::Key_Escape);
        });
        QTest::mouseClick(namedChild<QPushButton>(*o, "btn_verlog"), Qt::LeftButton);
        QCOMPARE(selected, o->data().lastRun.start.toString("dd/MM/yyyy  HH:mm") + "  ok");
        QVERIFY(shownLog.contains(QStringLiteral("3 pedidos enviados")));

        // "Atualizar agora (F5)": the window's run sends order 1005, and the area follows.
        QTest::mouseClick(namedChild<QPushButton>(*o, "btn_atualizar"), Qt::LeftButton);
        QVERIFY(waitForRunEnd(w));
        QVERIFY2(!w.lastRun().syncError, qPrintable(w.lastRun().syncLogText));
        QCOMPARE(namedChild<QLabel>(*o, "lbl_ultima")->text(), w.lastRun().syncStart.toString(kStamp));
        QCOMPARE(namedChild<QGroupBox>(*o, "gb_pedidos")->title(), QStringLiteral("Pedidos aguardando envio (1)"));
        QCOMPARE(tableColumn(namedChild<QTableWidget>(*o, "tbl_pedidos"), 0), QStringList{"1004"});

        // Signed out, the area is hidden and no longer read.
        w.signOutClicked();
        QVERIFY(o->isHidden());
        QVERIFY(!namedChild<QTimer>(*o, "rereadTimer")->isActive());
    }

    // A failed run of the window: its outcome and first error line, and the order it names.
    void windowAfterAFailedRun()
    {
        WindowFixture f;
        QVERIFY(f.open(true, {}, [](TestStation &station) {
            return addOrder(station, 15, 3)
                   && addRun(
                       station, 7, "2026-12-14 10:00:00",
                       logText("2026-12-14 10:00:00", {"ERRO [2026-12-14]: pedido 15: ID_CLIFOR sem valor (NULL)"}));
        }));
        f.window->resize(1100, 650);
        f.window->show();
        f.signIn();
        const StationOverview *o = parts::overview(*f.window);
        QCOMPARE(namedChild<QLabel>(*o, "lbl_resultado")->text(), QStringLiteral("Falhou"));
        QVERIFY(namedChild<QLabel>(*o, "lbl_falha")->isVisible());
        QCOMPARE(namedChild<QLabel>(*o, "lbl_falha")->text(),
                 QStringLiteral("ERRO [2026-12-14]: pedido 15: ID_CLIFOR sem valor (NULL)"));
        QCOMPARE(namedChild<QLabel>(*o, "lbl_dados_atualizados")->text(), QStringLiteral("Sem atualizações"));
        QCOMPARE(tableColumn(namedChild<QTableWidget>(*o, "tbl_pedidos"), 3),
                 QStringList{namedChild<QLabel>(*o, "lbl_falha")->text()});
    }

    // The buttons answer to their mnemonics and are reached with Tab; "Atualizar agora"
    // follows the refresh command, which the outdated-version mode disables.
    void buttonsFromTheKeyboard()
    {
        WindowFixture f;
        QVERIFY(f.open(true, {}, [](TestStation &station) {
            return addRun(station, 7, "2026-12-14 10:00:00", logText("2026-12-14 10:00:00", {"Sem atualizações."}));
        }));
        f.window->resize(1100, 650);
        f.window->show();
        f.signIn();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        StationOverview *o = parts::overview(*f.window);

        // A mnemonic clicks its button after the button's short press animation.
        QTest::keyClick(f.window.get(), Qt::Key_G, Qt::AltModifier);
        QTRY_COMPARE(f.window->runs, 1);

        bool viewerOpened = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (auto *log = qobject_cast<TfShowLog *>(QApplication::activeModalWidget())) {
                viewerOpened = true;
                QTest::keyClick(LogViewerParts::logText(*log), Qt::Key_Escape);
            }
        });
        watch.start(20);
        QTest::keyClick(f.window.get(), Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(viewerOpened);
        watch.stop();

        QSet<QWidget *> reached;
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        for (int i = 0; i < 30; ++i) {
            QWidget *focused = QApplication::focusWidget();
            QTest::keyClick(focused ? focused : f.window.get(), Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
        }
        QVERIFY(reached.contains(namedChild<QPushButton>(*o, "btn_atualizar")));
        QVERIFY(reached.contains(namedChild<QPushButton>(*o, "btn_verlog")));

        f.window->enterOutdatedMode();
        QVERIFY(!namedChild<QPushButton>(*o, "btn_atualizar")->isEnabled());
        QTest::mouseClick(namedChild<QPushButton>(*o, "btn_atualizar"), Qt::LeftButton);
        QCOMPARE(f.window->runs, 1);
    }

    // Read again every minute while shown: a change made meanwhile by the order-entry software appears.
    void readAgainWhileShown()
    {
        WindowFixture f;
        QVERIFY(f.open());
        f.window->show();
        f.signIn();
        StationOverview *o = parts::overview(*f.window);
        QCOMPARE(namedChild<QTimer>(*o, "rereadTimer")->interval(), 60 * 1000);
        QVERIFY(namedChild<QTimer>(*o, "rereadTimer")->isActive());
        QVERIFY(namedChild<QLabel>(*o, "lbl_sem_pedidos")->isVisible());
        QVERIFY(addOrder(f.station, 40, 2));
        namedChild<QTimer>(*o, "rereadTimer")->setInterval(10); // the minute, shortened
        namedChild<QTimer>(*o, "rereadTimer")->start();
        QTRY_COMPARE(namedChild<QGroupBox>(*o, "gb_pedidos")->title(), QStringLiteral("Pedidos aguardando envio (1)"));
        QVERIFY(namedChild<QTableWidget>(*o, "tbl_pedidos")->isVisible());
    }

    // A database that cannot be read shows in the area, not in a dialog.
    void databaseErrorInTheArea()
    {
        WindowFixture f;
        QVERIFY(f.open());
        f.window->show();
        f.signIn();
        StationOverview *o = parts::overview(*f.window);
        QVERIFY(namedChild<QLabel>(*o, "lbl_erro")->isHidden());
        (void)f.ini().writeString("Database", "PathDB", f.station.folder() + "/nao-existe.fdb");
        o->refresh();
        QVERIFY(namedChild<QLabel>(*o, "lbl_erro")->isVisible());
        QVERIFY2(namedChild<QLabel>(*o, "lbl_erro")
                     ->text()
                     .startsWith(QStringLiteral("Não foi possível ler a base de dados local: ")),
                 qPrintable(namedChild<QLabel>(*o, "lbl_erro")->text()));
        QVERIFY(!o->readFailure().isEmpty());
        QVERIFY(!namedChild<QGroupBox>(*o, "gb_pedidos")->isEnabled());
        QVERIFY(f.prompter.notices.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());

        (void)f.ini().writeString("Database", "PathDB", f.station.databasePath());
        o->refresh();
        QVERIFY(namedChild<QLabel>(*o, "lbl_erro")->isHidden());
        QVERIFY(namedChild<QGroupBox>(*o, "gb_pedidos")->isEnabled());
    }
};

// Creates the QApplication that the widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOverview)
#include "tst_overview.moc"
