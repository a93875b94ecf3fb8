/*
 * Carries out whole synchronisation runs and checks what they leave behind: done flags in
 * SYNC_PATH, one LOGPROC entry per logged run, the marks in PARAMETRO and the station lock.
 * Station ties a database to a run state, a scripted step executor and an observer, so most tests
 * decide in a script how a step ends. Rows added as pending make a run skip the web; without them
 * it asks for the day list, and a reply must be queued beforehand. The last tests swap the script
 * for the real web executor and serve it from the demo's web service and file server.
 */
#include "fixtures/CannedPrompter.h"
#include "fixtures/ReadyStation.h"
#include "fixtures/DemoServices.h"
#include "fixtures/OtherProgram.h"
#include "fixtures/ScriptedSteps.h"
#include "fixtures/FirebirdServer.h"

#include "korvdb/StationOrders.h"
#include "websvc/LocalWebService.h"
#include "engine/sync/ProcessingLogReader.h"
#include "engine/sync/RunStop.h"
#include "engine/sync/StationSyncLock.h"
#include "engine/sync/SyncRun.h"
#include "engine/sync/WebStepExecutor.h"
#include "config/ConfigFile.h"
#include "db/DatabaseCreator.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QtTest>

namespace {

const std::string kDayList = "/ws/lstDiasRefreshar2.php";
// Has no period end either, so a run that gets it keeps whatever mark is staged in the INI file.
const char *kNothingNew = R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":0}])";

} // namespace

// The tests share one web service, while the stations, locks and demo servers are local to each
// test and are released when it returns.
class TestSyncRun : public QObject
{
    Q_OBJECT

    LocalWebService m_service;

    // A ready station, its run state, a scripted executor and the run.
    struct Station
    {
        ReadyStation ready;
        SyncRunState state;
        CannedPrompter prompter;
        // Built on the state declared above it, so state must stay first. The scripts change the
        // same counters from which the run writes its log.
        ScriptedSteps steps{state};
        RecordingObserver observer;

        bool open(LocalWebService &service) { return ready.openAgainst(service); }
        TestStation &db() { return ready.station; }
        ConfigFile ini() const { return ready.ini(); }
        // For tests that need just the outcome; attempt() keeps the Result for the one that looks
        // at the failure itself.
        SyncRun::Outcome run() { return outcomeOf(attempt()); }
        // A new SyncRun each time over the same state, so a second call also shows that a run
        // starts its log and counters afresh.
        Result<SyncRun::Outcome> attempt() { return SyncRun(*ready.dm, state, prompter, steps, &observer).execute(); }
        QStringList logLines() const { return state.syncLogText.split(QLatin1Char('\r')); }
        // The tests take empty text to mean that the mark was not written.
        QString parameter(const char *key)
        {
            return db()
                .scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = ?", {QString::fromLatin1(key)})
                .toString();
        }
        // Counts the entries of all stations, not just this one.
        int logRows() { return db().scalar("SELECT COUNT(*) FROM LOGPROC").toInt(); }
        // Reads through the engine's own log reader, so the text has made the round trip through
        // the database. A failed read and an empty table both give empty text.
        QString lastLog()
        {
            const QList<LogEntry> entries = latestLogs(*ready.dm, 1).valueOr({});
            return entries.isEmpty() ? QString() : entries[0].DS_LOGPROC;
        }
    };

    // A station of the demo unit served by the demo's web service and file server, holding
    // the demo's orders of 2026-12-01.
    static void openDemoStation(DemoServices &demo, Station &s)
    {
        // The checks in this helper return from the helper only. Callers therefore ask
        // currentTestFailed() right after it and stop there.
        QString error;
        QVERIFY2(demo.start(&error), qPrintable(error));
        // Opened against the demo's web service, not the shared one, so the requests have to be
        // read from demo.web.
        QVERIFY(s.open(demo.web));
        QVERIFY(demo.ftp.configure(s.db().iniPath()));
        // A ready station starts as unit 12 with the key UNIKEY. Number and key are both replaced,
        // since requests carry the pair.
        QVERIFY(s.db().exec("UPDATE PARAMETRO SET DS_PARAMETRO = '101' WHERE ID_PARAMETRO = 'pID_UNIDADE'"));
        QVERIFY(s.db().exec("UPDATE PARAMETRO SET DS_PARAMETRO = 'DEMO101' WHERE ID_PARAMETRO = 'pCD_KEY_UNIDADE'"));
        const Result<void> written = StationOrders::writeDemoOrders(s.db().iniPath(), QDate(2026, 12, 1));
        QVERIFY2(written.ok(), qPrintable(written.failure().reason));
    }

    // The two lines every log ends with, in the workstation's formats (Brazilian here).
    static void verifyEndLines(const QStringList &lines)
    {
        // Guards the indexing below: a log of one line would otherwise be read before its
        // beginning.
        QVERIFY(lines.size() >= 2);
        const QString finished = lines[lines.size() - 2];
        const QString elapsed = lines.last();
        QVERIFY2(QRegularExpression(R"(^Finalizado em : \d\d/\d\d/\d{4} \d\d:\d\d:\d\d$)").match(finished).hasMatch(),
                 qPrintable(finished));
        // The decimal comma, as in "0,012 min.", comes from the default locale set in
        // initTestCase().
        QVERIFY2(QRegularExpression(R"(^Tempo de execução: \d+,\d{3} min\.$)").match(elapsed).hasMatch(),
                 qPrintable(elapsed));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        QVERIFY(m_service.start());
        // The end lines follow the default locale, so it is fixed here and not taken from the
        // computer that runs the tests.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void init() { m_service.clearRequests(); }

    void nothingNewOnTheWeb_data()
    {
        QTest::addColumn<QString>("stagedMark"); // INI Controls / pDT_LAST_UPDT
        QTest::addColumn<QString>("lastUpdate"); // PARAMETRO pDT_LAST_UPDT afterwards
        // The blanks around the mark must be gone when it reaches PARAMETRO.
        QTest::newRow("staged mark promoted") << " 2026-03-01 10:00:00 "
                                              << "2026-03-01 10:00:00";
        // A mark of blanks alone counts as none. Promoting it would wipe the old mark and with it
        // the point from which the next request starts.
        QTest::newRow("empty staged mark keeps the old one") << "  "
                                                             << "2025-02-02 02:02:02";
    }
    void nothingNewOnTheWeb()
    {
        QFETCH(QString, stagedMark);
        QFETCH(QString, lastUpdate);
        Station s;
        QVERIFY(s.open(m_service));
        // The older mark is there in both cases, so the test tells replacing it from keeping it.
        QVERIFY(s.db().exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT', '2025-02-02 02:02:02')"));
        (void)s.ini().writeString("Controls", "pDT_LAST_UPDT", stagedMark);
        m_service.enqueue(kDayList, {kNothingNew});

        QCOMPARE(s.run(), SyncRun::Outcome::Succeeded);
        const QStringList lines = s.logLines();
        // Four lines: the heading, the message and the two end lines.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], s.state.syncStart.toString("dd/MM/yyyy HH:mm:ss") + " - Recepção");
        QCOMPARE(lines[1], QStringLiteral("Sem atualizações."));
        verifyEndLines(lines);
        QVERIFY(s.steps.calls.isEmpty());
        // There is no "steps" event, because the plan was empty.
        QCOMPARE(s.observer.events, (QStringList{"started", "ended ok"}));

        // One LOGPROC row: the run's start, the station, the whole log (accents intact).
        QCOMPARE(s.logRows(), 1);
        QCOMPARE(s.db().scalar("SELECT ID_UNIDADE_ESTACAO FROM LOGPROC").toInt(), 7);
        // The entry is dated with the start of the run, not with the moment it is written.
        QCOMPARE(s.db().scalar("SELECT DT_LOGPROC FROM LOGPROC").toDateTime(), s.state.syncStart);
        QCOMPARE(s.lastLog(), s.state.syncLogText);
        // The two marks differ in kind: this one is the run's own start, written day first, while
        // pDT_LAST_UPDT is the period's end as the web sent it, year first.
        QCOMPARE(s.parameter("pDT_LAST_UPDT_PROCSE"), s.state.syncStart.toString("dd/MM/yyyy HH:mm:ss"));
        QCOMPARE(s.parameter("pDT_LAST_UPDT"), lastUpdate);
        QVERIFY(!s.ready.dm->connected());
    }

    void secondOfThreeStepsFails()
    {
        Station s;
        QVERIFY(s.open(m_service));
        QVERIFY(s.db().exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT', '2024-05-01 00:00:01')"));
        (void)s.ini().writeString("Controls", "pDT_LAST_UPDT", "2024-05-12 09:00:00"); // staged by the plan
        // Three pending rows take the place of a plan, so the run goes straight to its steps and
        // no reply is queued.
        for (const char *day : {"2024-05-10", "2024-05-11", "2024-05-12"})
            QVERIFY(SyncRows::addPending(s.db(), 1, day));
        // One entry per step, in order. The third step needs none, since the run must stop at the
        // second.
        s.steps.script = {[](SyncRunState &state) {
                              state.counters.USERS += 1;
                              state.counters.CIDADES += 2;
                              return true;
                          },
                          ScriptedSteps::fail("ERRO API WEB")};

        QCOMPARE(s.run(), SyncRun::Outcome::Failed);
        QCOMPARE(s.steps.calls.size(), 2);
        // Written as id, then OP_ATIVO and OP_EFETIVADO: "1:11" is done and "2:10" is still
        // pending. Each step is marked as it ends, which is what lets a later run resume at row 2.
        QCOMPARE(SyncRows::states(s.db()), (QStringList{"1:11", "2:10", "3:10"}));
        // A step is announced before it is carried out, so the failing one is in the list and the
        // third is not.
        QCOMPARE(s.observer.events, (QStringList{"started", "steps 3", "step 1/3", "step 2/3", "ended failed"}));
        const QStringList lines = s.lastLog().split('\r');
        // The heading, the error, two counter lines and the two end lines. What the first step
        // brought in is still reported after the failure.
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.mid(1, 3), (QStringList{"ERRO API WEB", "1 usuário atualizado", "2 cidades atualizadas"}));
        verifyEndLines(lines);
        // The staged mark must wait. Promoted now, it would make the web count from 2024-05-12,
        // although the days of steps 2 and 3 were not applied.
        QCOMPARE(s.parameter("pDT_LAST_UPDT"), QStringLiteral("2024-05-01 00:00:01"));
        QVERIFY(s.parameter("pDT_LAST_UPDT_PROCSE").isEmpty());

        // The next run carries out steps 2 and 3 only, without asking the web for days.
        s.steps.calls.clear();
        // Without a script the steps succeed.
        s.steps.script.clear();
        QCOMPARE(s.run(), SyncRun::Outcome::Succeeded);
        QCOMPARE(s.steps.calls.size(), 2);
        QCOMPARE(s.steps.calls[0].step.ID_SYNC_PATH, 2);
        QCOMPARE(s.steps.calls[1].step.ID_SYNC_PATH, 3);
        QVERIFY(m_service.requests(kDayList).empty());
        QCOMPARE(SyncRows::states(s.db()), (QStringList{"1:11", "2:11", "3:11"}));
        // The failed run has its entry too, so there are two.
        QCOMPARE(s.logRows(), 2);
        // The mark staged before the failed run is promoted only now that every day up to it has
        // been applied.
        QCOMPARE(s.parameter("pDT_LAST_UPDT"), QStringLiteral("2024-05-12 09:00:00"));
        QCOMPARE(s.parameter("pDT_LAST_UPDT_PROCSE"), s.state.syncStart.toString("dd/MM/yyyy HH:mm:ss"));
    }

    void stepsGetTheirDirectionAndArguments()
    {
        Station s;
        QVERIFY(s.open(m_service));
        // Pass 0, as planning gives to export rows.
        QVERIFY(SyncRows::addPending(s.db(), 0, "2024-05-01", 0));
        QVERIFY(s.db().exec("INSERT INTO SYNC_PATH (ID_UNIDADE_ESTACAO, OP_SENTIDO, NR_PASSADA, DT_MOVIMENTO, HR_FROM, "
                            "HR_TO, OP_ATIVO, OP_EFETIVADO) VALUES (7, 1, 2, '2024-05-10', '2024-05-10 14:22:05', "
                            "'2024-05-10 23:59:59', 1, 0)"));
        QVERIFY(SyncRows::addPending(s.db(), 2, "2024-05-11", 0));     // any direction but 1 exports
        QVERIFY(SyncRows::addPending(s.db(), 1, "2024-05-12", 1, 99)); // another station's row

        QCOMPARE(s.run(), SyncRun::Outcome::Succeeded);
        QCOMPARE(s.steps.calls.size(), 3);
        // Only direction 1 is an import; 0 and 2 both come out as exports.
        const QList<bool> imports = {s.steps.calls[0].import, s.steps.calls[1].import, s.steps.calls[2].import};
        QCOMPARE(imports, (QList<bool>{false, true, false}));
        // The unit and the station are the same for every step, whatever its direction.
        for (const ScriptedSteps::Call &call : s.steps.calls) {
            QCOMPARE(call.unitId, 12);
            QCOMPARE(call.unitKey, QStringLiteral("UNIKEY"));
            QCOMPARE(call.stationId, 7);
        }
        // The stamps reach the executor as they stand in the row, with the cut start at 14:22:05,
        // followed by row id 2, direction 1 and pass 2.
        QCOMPARE(s.steps.calls[1].step,
                 (SyncStep{"2024-05-10", "2024-05-10 14:22:05", "2024-05-10 23:59:59", 2, 1, 2}));
        // Row 4 is still pending: a run neither carries out nor closes the steps of station 99.
        QCOMPARE(SyncRows::states(s.db()), (QStringList{"1:11", "2:11", "3:11", "4:10"}));
    }

    void counterLines_data()
    {
        QTest::addColumn<QList<int>>("counts"); // in the counters' order
        QTest::addColumn<int>("orders");        // orders sent
        QTest::addColumn<QStringList>("lines");
        // The counts stand at positions 0 and 2, users and cities. A counter at zero leaves no
        // line.
        QTest::newRow("one user and two cities") << QList<int>{1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0} << 0
                                                 << QStringList{"1 usuário atualizado", "2 cidades atualizadas"};
        QTest::newRow("one order sent") << QList<int>(14, 0) << 1 << QStringList{"1 pedido enviado"};
        // Sent orders are not among the 14 counters and get their line after them.
        QTest::newRow("orders after the import's lines") << QList<int>{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0} << 3
                                                         << QStringList{"3 usuários atualizados", "3 pedidos enviados"};
        QTest::newRow("every counter once") << QList<int>(14, 1) << 0
                                            << QStringList{"1 usuário atualizado",
                                                           "1 estado atualizado",
                                                           "1 cidade atualizada",
                                                           "1 cliente atualizado",
                                                           "1 configuração da unidade atualizada",
                                                           "1 configuração de usuário atualizada",
                                                           "1 Divisão atualizada",
                                                           "1 Tabela de preço atualizada",
                                                           "1 Produto/serviço atualizado",
                                                           "1 Grupo de classificação atualizado",
                                                           "1 Classificação atualizada",
                                                           "1 Classificação de cliente atualizada",
                                                           "1 Especialidade atualizada",
                                                           "1 Colaborador atualizado"};
        // Plain digits: with a locale that groups thousands, 1234 must not turn into 1.234.
        QTest::newRow("every counter many times") << QList<int>(14, 1234) << 0
                                                  << QStringList{"1234 usuários atualizados",
                                                                 "1234 estados atualizados",
                                                                 "1234 cidades atualizadas",
                                                                 "1234 clientes atualizados",
                                                                 "1234 configurações da unidade atualizadas",
                                                                 "1234 configurações de usuário atualizadas",
                                                                 "1234 Divisões atualizadas",
                                                                 "1234 Tabelas de preço atualizadas",
                                                                 "1234 Produtos/serviços atualizados",
                                                                 "1234 Grupos de classificação atualizados",
                                                                 "1234 Classificações atualizados",
                                                                 "1234 Classificações cliente atualizadas",
                                                                 "1234 Especialidades atualizadas",
                                                                 "1234 Colaboradores atualizados"};
        QTest::newRow("only the last") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2} << 0
                                       << QStringList{"2 Colaboradores atualizados"};
    }
    void counterLines()
    {
        QFETCH(QList<int>, counts);
        QFETCH(int, orders);
        QFETCH(QStringList, lines);
        Station s;
        QVERIFY(s.open(m_service));
        QVERIFY(SyncRows::addPending(s.db(), 1, "2024-05-10"));
        // Captures the fetched data by reference, which holds because run() ends before these
        // variables go.
        s.steps.script = {[&](SyncRunState &state) {
            // all() gives pointers to members, so the position in counts picks the counter; this
            // ties the order of the counters to the order of the log lines.
            for (int i = 0; i < 14; ++i)
                state.counters.*SyncCounters::all()[size_t(i)] = counts[i];
            state.ordersSent = orders;
            return true;
        }};
        QCOMPARE(s.run(), SyncRun::Outcome::Succeeded);
        const QStringList logged = s.logLines();
        // Cuts off the heading and the two end lines. With two counters the log has 5 lines, and
        // mid(1, 2) leaves just those two.
        QCOMPARE(logged.mid(1, logged.size() - 3), lines);
    }

    // Orders went out while the web had nothing new: the log says what was sent, not that
    // there was nothing to do.
    void ordersSentOnAQuietDay()
    {
        Station s;
        QVERIFY(s.open(m_service));
        // Attended and changed, so the plan gets one export step although the web has no day to
        // offer.
        QVERIFY(s.db().exec(
            "INSERT INTO PEDVEN (ID_PEDVEN_L, ID_UNIDADE_DATABASE, ID_PEDVEN_LPK, TP_FRETE, DTHR_PEDVEN, ID_CLIFOR, "
            "OP_TROCO, VL_TROCO_PARA, OP_STATUS, OP_STATUS_ATEND, DT_ADD, DT_UPDATE, OP_CHANGED_L) VALUES "
            "(1, 1, 1, 0, '2024-05-03 08:00:00', 1, 0, 0, 1, 2, '2024-05-03 08:00:00', '2024-05-03 09:00:00', 1)"));
        m_service.enqueue(kDayList, {kNothingNew});
        // The line is written from this number, not from the single order in the table.
        s.steps.script = {[](SyncRunState &state) {
            state.ordersSent = 2;
            return true;
        }};

        QCOMPARE(s.run(), SyncRun::Outcome::Succeeded);
        QCOMPARE(s.steps.calls.size(), 1);
        QVERIFY(!s.steps.calls[0].import);
        const QStringList lines = s.logLines();
        // The same length as a quiet run, but the line about sent orders stands where "Sem
        // atualizações." would.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[1], QStringLiteral("2 pedidos enviados"));
        verifyEndLines(lines);
    }

    void aStepThatFailsSilentlyStillFailsTheRun()
    {
        Station s;
        QVERIFY(s.open(m_service));
        (void)s.ini().writeString("Controls", "pDT_LAST_UPDT", "2024-05-12 09:00:00");
        QVERIFY(SyncRows::addPending(s.db(), 1, "2024-05-10"));
        QVERIFY(SyncRows::addPending(s.db(), 1, "2024-05-11"));
        // Gives false without adding an error line, so the run has to name the day itself.
        s.steps.script = {[](SyncRunState &) { return false; }};
        QCOMPARE(s.run(), SyncRun::Outcome::Failed);
        // The second day is not tried after the first has failed.
        QCOMPARE(s.steps.calls.size(), 1);
        QCOMPARE(s.logLines().value(1), QStringLiteral("Falha ao atualizar o dia 2024-05-10"));
        // A silent failure also keeps the staged mark from being promoted.
        QVERIFY(s.parameter("pDT_LAST_UPDT").isEmpty());
        QVERIFY(s.parameter("pDT_LAST_UPDT_PROCSE").isEmpty());
    }

    void failedPlanningRunsNoStep()
    {
        Station s;
        QVERIFY(s.open(m_service));
        m_service.enqueue(kDayList, {R"([{"ID_ERRO":3,"DS_ERRO":"Unidade bloqueada"}])"});
        QCOMPARE(s.run(), SyncRun::Outcome::Failed);
        QVERIFY(s.steps.calls.isEmpty());
        // Planning failed, so no number of steps is announced, yet the end still is.
        QCOMPARE(s.observer.events, (QStringList{"started", "ended failed"}));
        const QStringList lines = s.lastLog().split('\r');
        // The refusal gets a full LOGPROC entry: heading, reason and the two end lines.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[1], QStringLiteral("ERRO API WEB: Unidade bloqueada"));
        QVERIFY(s.parameter("pDT_LAST_UPDT_PROCSE").isEmpty());
    }

    void anExceptionEndsTheRunWithoutAnEntry()
    {
        Station s;
        QVERIFY(s.open(m_service));
        QVERIFY(SyncRows::addPending(s.db(), 1, "2024-05-10"));
        // Unlike a step that gives false, a step that gives a Failure ends the run with that
        // failure: the caller gets its kind and reason, and no LOGPROC row is written.
        s.steps.script = {[](SyncRunState &) -> Result<bool> {
            return Failure::of(Failure::Kind::Database, QStringLiteral("lost the connection"));
        }};
        const Result<SyncRun::Outcome> ended = s.attempt();
        QVERIFY(!ended);
        QCOMPARE(ended.failure().kind, Failure::Kind::Database);
        QCOMPARE(ended.failure().reason, QStringLiteral("lost the connection"));
        QCOMPARE(s.logRows(), 0);
        QVERIFY(!s.ready.dm->connected());
        // The step is still pending, so it is not lost.
        QCOMPARE(SyncRows::states(s.db()), QStringList{"1:10"});
        // Nothing is left held: the next run carries the step out.
        s.steps.script.clear();
        // Succeeds only if the broken run gave back both the station lock and its connection.
        QCOMPARE(s.run(), SyncRun::Outcome::Succeeded);
        QCOMPARE(SyncRows::states(s.db()), QStringList{"1:11"});
    }

    void oneRunPerStation()
    {
        Station s;
        QVERIFY(s.open(m_service));
        QVERIFY(SyncRows::addPending(s.db(), 1, "2024-05-10"));
        {
            // Held by another object in the same process, which must be refused just like another
            // program. The lock goes at the end of this block, before the runs that follow.
            StationSyncLock other(s.ready.station.iniPath());
            QCOMPARE(other.tryLock(), StationSyncLock::Result::Acquired);
            QCOMPARE(s.run(), SyncRun::Outcome::StationBusy);
            // Resetting the marks takes the same lock, since it changes the rows and the mark that
            // a run works with.
            QCOMPARE(outcomeOf(SyncRun::markFullResyncDone(*s.ready.dm)), SyncRun::Outcome::StationBusy);
            QVERIFY(s.steps.calls.isEmpty());
            // A refused run leaves no trace: no event, no log entry and no mark.
            QVERIFY(s.observer.events.isEmpty());
            QCOMPARE(s.logRows(), 0);
            QVERIFY(s.parameter("pDT_LAST_UPDT").isEmpty());
        }
        // A run asked for from inside a run (a step letting events through) is refused too.
        SyncRunState innerState;
        // The inner run has its own state and steps, so that whatever it does cannot be mistaken
        // for the work of the outer one.
        ScriptedSteps innerSteps(innerState);
        SyncRun::Outcome inner = SyncRun::Outcome::Succeeded;
        s.steps.script = {[&](SyncRunState &) {
            inner = outcomeOf(SyncRun(*s.ready.dm, innerState, s.prompter, innerSteps).execute());
            return true;
        }};
        QCOMPARE(s.run(), SyncRun::Outcome::Succeeded);
        QCOMPARE(inner, SyncRun::Outcome::StationBusy);
        // Only the outer run is logged.
        QCOMPARE(s.logRows(), 1);

        // Another station's lock is its own.
        TestStation elsewhere;
        elsewhere.writeStation();
        StationSyncLock otherStation(elsewhere.iniPath());
        QCOMPARE(otherStation.tryLock(), StationSyncLock::Result::Acquired);
        m_service.enqueue(kDayList, {kNothingNew});
        QCOMPARE(s.run(), SyncRun::Outcome::Succeeded);
    }

    // The station is its database and its id, whatever INI file names them: a copy of the
    // client under another name ("KORVConB" with "KORVConB.ini"), or an INI file elsewhere
    // that reaches the database through a link, finds the station busy.
    void oneRunPerStationWhateverTheIni_data()
    {
        QTest::addColumn<QString>("other"); // how the second INI file names the station
        QTest::addColumn<int>("outcome");
        using O = SyncRun::Outcome;
        // The outcomes travel as int, because a test data column needs a type known to Qt's
        // meta-type system.
        QTest::newRow("another INI name beside the first") << "KORVConB.ini" << int(O::StationBusy);
        QTest::newRow("another folder, database through a link") << "link" << int(O::StationBusy);
        QTest::newRow("another station of the same database") << "station 8" << int(O::Succeeded);
        QTest::newRow("another database") << "database" << int(O::Succeeded);
    }
    void oneRunPerStationWhateverTheIni()
    {
        QFETCH(QString, other);
        QFETCH(int, outcome);
        Station s;
        QVERIFY(s.open(m_service));
        QTemporaryDir elsewhere;
        QString otherIni = elsewhere.filePath("KORVCon.ini");
        // The copy still names the first station's database and id; each case below then changes
        // one thing.
        QVERIFY(QFile::copy(s.ready.station.iniPath(), otherIni));
        const ConfigFile ini(otherIni);
        if (other == "KORVConB.ini") {
            // Here the lock is taken through a second INI file in the station's own folder, and
            // the copy made above plays no part.
            otherIni = QDir(s.ready.station.folder()).filePath(other);
            QVERIFY(QFile::copy(s.ready.station.iniPath(), otherIni));
        } else if (other == "link") {
            // Another path text for the same file. The lock has to go by the file reached, or the
            // two would not meet.
            QVERIFY(QFile::link(s.ready.station.databasePath(), elsewhere.filePath("ligada.fdb")));
            QVERIFY(ini.writeString("Database", "PathDB", elsewhere.filePath("ligada.fdb")));
        } else if (other == "station 8") {
            // The same database file under another id: both the database and the id must match for
            // a station to be busy.
            QVERIFY(ini.writeInteger("InfoDispositivo", "ID_UNIDADE_ESTACAO", 8));
        } else {
            // Nothing creates this database; the lock needs only the folder it would stand in.
            QVERIFY(ini.writeString("Database", "PathDB", elsewhere.filePath("outra.fdb")));
        }

        StationSyncLock held(otherIni);
        QCOMPARE(held.tryLock(), StationSyncLock::Result::Acquired);
        // A refused run sends no request, so a reply is queued only where the run will ask for it.
        if (outcome == int(SyncRun::Outcome::Succeeded))
            m_service.enqueue(kDayList, {kNothingNew});
        QCOMPARE(int(s.run()), outcome);
        QCOMPARE(s.logRows(), outcome == int(SyncRun::Outcome::Succeeded) ? 1 : 0);
        // After the refusal the lock is released, to show that it alone stood in the way.
        if (outcome == int(SyncRun::Outcome::StationBusy)) {
            QCOMPARE(int(outcomeOf(SyncRun::markFullResyncDone(*s.ready.dm))), outcome);
            QVERIFY(m_service.requests(kDayList).empty());
            held.unlock();
            m_service.enqueue(kDayList, {kNothingNew});
            QCOMPARE(s.run(), SyncRun::Outcome::Succeeded);
        }
    }

    void lockFileSitsBesideTheDatabase()
    {
        // The name is the whole database path with the station's id added, so two stations of one
        // database, such as 7 and 12, get two files.
        QCOMPARE(StationSyncLock::filePathFor("/srv/korv/korvcon.fdb", 7),
                 QStringLiteral("/srv/korv/korvcon.fdb.station-7.sync.lock"));
        QCOMPARE(StationSyncLock::filePathFor("/srv/korv/korvcon.fdb", 12),
                 QStringLiteral("/srv/korv/korvcon.fdb.station-12.sync.lock"));
        Station s;
        QVERIFY(s.open(m_service));
        StationSyncLock lock(s.ready.station.iniPath());
        QCOMPARE(lock.tryLock(), StationSyncLock::Result::Acquired);
        // The INI file leads to the database and the lock lies there; the check after next makes
        // sure that none is named after the INI file.
        QCOMPARE(lock.where(), s.ready.station.databasePath() + ".station-7.sync.lock");
        QVERIFY(QFile::exists(lock.where()));
        QVERIFY(!QFile::exists(QDir(s.ready.station.folder()).filePath("KORVCon.sync.lock")));

        // No lock file can be made in a folder that does not exist. That is Unavailable, not Busy:
        // waiting for another run to end would not help, so the reason names the path.
        DatabaseLocation missingFolder;
        missingFolder.path = "/nonexistent/folder/korvcon.fdb";
        StationSyncLock nowhere(missingFolder, 7);
        QCOMPARE(nowhere.tryLock(), StationSyncLock::Result::Unavailable);
        QVERIFY2(nowhere.reason().contains(nowhere.where()), qPrintable(nowhere.reason()));
        // With no INI file to read, there is no database to lock, and the answer is again
        // Unavailable.
        StationSyncLock noDatabase("/nonexistent/folder/KORVCon.ini");
        QCOMPARE(noDatabase.tryLock(), StationSyncLock::Result::Unavailable);
    }

    // On a Firebird server the station is locked in its database, so stations on other
    // computers (and INI files of any name) see it.
    void oneRunPerStationOnAServer()
    {
        // Skips where no server can be started, so the test passes over computers without one.
        if (const QString why = FirebirdServer::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // Declared before the locks, so it is destroyed after them and they can still let go in
        // their database.
        FirebirdServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        const DatabaseLocation database = server.location("estacoes.fdb");
        // On a server the lock lives inside the database, which must therefore exist with its
        // schema first.
        const Result<void> created = DatabaseCreator::createWithSchema(database);
        QVERIFY2(created, qPrintable(created.failure().reason));

        StationSyncLock first(database, 7);
        QCOMPARE(first.tryLock(), StationSyncLock::Result::Acquired);
        // There is no file to point at, so the place is given as the attachment and the name of
        // the lock within it.
        QCOMPARE(first.where(), database.attachmentName() + " (pLOCK_SYNC_STATION_7)");
        StationSyncLock again(database, 7);
        QCOMPARE(again.tryLock(), StationSyncLock::Result::Busy);
        StationSyncLock station8(database, 8);
        QCOMPARE(station8.tryLock(), StationSyncLock::Result::Acquired);
        // The object refused a moment ago can try again; Busy does not use it up.
        first.unlock();
        QCOMPARE(again.tryLock(), StationSyncLock::Result::Acquired);

        DatabaseLocation wrongPassword = database;
        wrongPassword.password = "errada";
        StationSyncLock refused(wrongPassword, 9);
        // A failed login must not pass for a busy station, so it gives Unavailable together with a
        // reason.
        QCOMPARE(refused.tryLock(), StationSyncLock::Result::Unavailable);
        QVERIFY(!refused.reason().isEmpty());
    }

    void fullResynchronisation_data()
    {
        QTest::addColumn<bool>("markExists");
        QTest::newRow("mark replaced") << true;
        QTest::newRow("mark missing") << false;
    }
    void fullResynchronisation()
    {
        QFETCH(bool, markExists);
        Station s;
        QVERIFY(s.open(m_service));
        // Without the row the mark has to be inserted, with it replaced; both must end in the same
        // value.
        if (markExists)
            QVERIFY(s.db().exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT', '2025-01-01 00:00:01')"));
        // Three rows to tell apart: one pending, one done and one pending for station 99.
        QVERIFY(SyncRows::addPending(s.db(), 1, "2024-05-10"));
        QVERIFY(SyncRows::addPending(s.db(), 1, "2024-05-11"));
        QVERIFY(s.db().exec("UPDATE SYNC_PATH SET OP_EFETIVADO = 1 WHERE ID_SYNC_PATH = 2"));
        QVERIFY(SyncRows::addPending(s.db(), 1, "2024-05-12", 1, 99));

        QCOMPARE(outcomeOf(SyncRun::markFullResyncDone(*s.ready.dm)), SyncRun::Outcome::Succeeded);
        QCOMPARE(s.parameter("pDT_LAST_UPDT"), QStringLiteral("2006-01-10 00:00:01"));
        // The station's own rows are now inactive and done, "01", whether they were pending or
        // not. A pending one left over would make the next run carry it out and skip the question
        // to the web. Row 3 belongs to station 99 and keeps its state.
        QCOMPARE(SyncRows::states(s.db()), (QStringList{"1:01", "2:01", "3:10"}));
        QVERIFY(!s.ready.dm->connected());

        // The run finds nothing pending and asks the web for everything since that mark.
        m_service.enqueue(kDayList, {kNothingNew});
        QCOMPARE(s.run(), SyncRun::Outcome::Succeeded);
        QVERIFY(s.steps.calls.isEmpty());
        const auto requests = m_service.requests(kDayList);
        QCOMPARE(requests.size(), size_t(1));
        // Searches the raw body for the field with its value, so the other fields do not matter
        // here.
        QVERIFY(requests[0].body.find(R"("DT_LAST_UPDT":"2006-01-10 00:00:01")") != std::string::npos);
    }

    void newestEntriesOfEveryStation()
    {
        Station s;
        QVERIFY(s.open(m_service));
        // Entries ten minutes apart, odd ones for station 7 and even ones for station 8. Entry 60
        // lies 600 minutes after 08:00, that is at 18:00.
        for (int i = 1; i <= 60; ++i)
            QVERIFY(s.db().exec("INSERT INTO LOGPROC (DT_LOGPROC, ID_UNIDADE_ESTACAO, DS_LOGPROC) VALUES (?, ?, ?)",
                                {QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(i * 600), i % 2 ? 7 : 8,
                                 QStringLiteral("run %1\rAção").arg(i)}));
        // Called without a number, it gives the newest 50 of the 60: ids 60 down to 11, from both
        // stations.
        const Result<QList<LogEntry>> read = latestLogs(*s.ready.dm);
        QVERIFY2(read, qPrintable(read.failure().reason));
        // Refers into read, which has to stay alive as long as the entries are used.
        const QList<LogEntry> &entries = *read;
        QCOMPARE(entries.size(), 50);
        QCOMPARE(entries.first().ID_LOGPROC, 60);
        QCOMPARE(entries.first().DS_LOGPROC, QStringLiteral("run 60\rAção"));
        QCOMPARE(entries.first().DT_LOGPROC, QDateTime(QDate(2026, 1, 1), QTime(18, 0)));
        QCOMPARE(entries.last().ID_LOGPROC, 11);
        QVERIFY(!s.ready.dm->connected());
    }

    // The order-entry software writes into the station's database while a run goes on: it
    // changes an order the export has already selected and adds one while the import
    // applies its day. Both programs finish, nothing is lost, and the next run sends both.
    void anotherProgramWritesOrdersDuringTheRun()
    {
        // Declared before the station, so the servers are still there when the station goes.
        DemoServices demo;
        Station s;
        openDemoStation(demo, s);
        if (QTest::currentTestFailed())
            return;

        const QString database = s.db().databasePath();
        // Set from the result of the other program's write, so each write happens once, a failed
        // one is tried again at the next request, and the checks after the run show whether it
        // ever succeeded.
        bool changedDuringExport = false;
        bool addedDuringImport = false;
        // The writes take place while the run waits for its answer. For the export this means
        // after order 1001 was read and before its web id is stored, which is the moment when a
        // change could be overwritten.
        demo.web.setFallback([&](const ReceivedRequest &request) {
            if (request.path == "/ws/refreshaDia_L2W.php" && !changedDuringExport)
                changedDuringExport = OtherProgram::run(
                    database, "UPDATE PEDVEN SET VL_TROCO_PARA = 20, DT_UPDATE = '2026-12-01 18:00:00', "
                              "OP_CHANGED_L = 1 WHERE ID_PEDVEN_L = 1001;");
            if (request.path == "/ws/refreshaDia_W2L.php" && !addedDuringImport)
                addedDuringImport = OtherProgram::run(
                    database,
                    "INSERT INTO PEDVEN (ID_PEDVEN_L, ID_UNIDADE_DATABASE, ID_PEDVEN_LPK, TP_FRETE, DTHR_PEDVEN, "
                    "ID_CLIFOR, OP_TROCO, VL_TROCO_PARA, OP_STATUS, OP_STATUS_ATEND, DT_ADD, DT_UPDATE, OP_CHANGED_L) "
                    "VALUES (1005, 1, 1005, 0, '2026-12-01 18:05:00', 1, 0, 0, 1, 2, '2026-12-01 18:05:00', "
                    "'2026-12-01 18:05:00', 1);\n"
                    "INSERT INTO PEDVEN_PRODSERV (ID_PEDVEN_PRODSERV_L, ID_PEDVEN_L, ID_PEDVEN_PRODSERV_LPK, "
                    "ID_PRODSERV, QT_VENDA, VL_UNITARIO, VL_TOTAL, VL_DESCONTO, VL_TOTAL_FINAL) "
                    "VALUES (2050, 1005, 2050, 1, 1, 10, 10, 0, 10);");
            // The demo unit answers as usual, so the run itself notices nothing of the write.
            return demo.unit.answer(request);
        });

        const auto web = makeWebStepExecutor(*s.ready.dm, s.state, {});
        // The run must not take the other program's writes for a conflict that fails it.
        QCOMPARE(outcomeOf(SyncRun(*s.ready.dm, s.state, s.prompter, *web).execute()), SyncRun::Outcome::Succeeded);
        QVERIFY(changedDuringExport);
        QVERIFY(addedDuringImport);
        // The changed order has its web id and still waits; the new one waits too.
        QCOMPARE(s.db()
                     .scalar("SELECT LIST(ID_PEDVEN_L || ':' || COALESCE(ID_PEDVEN_WPK, 0), ' ') FROM "
                             "(SELECT * FROM PEDVEN WHERE OP_CHANGED_L = 1 ORDER BY 1)")
                     .toString(),
                 QStringLiteral("1001:51001 1004:0 1005:0"));

        // Counted before the second run, which must add exactly one request: both waiting orders
        // were changed on the same day.
        const size_t exports = demo.web.requests("/ws/refreshaDia_L2W.php").size();
        QCOMPARE(outcomeOf(SyncRun(*s.ready.dm, s.state, s.prompter, *web).execute()), SyncRun::Outcome::Succeeded);
        const auto sent = demo.web.requests("/ws/refreshaDia_L2W.php");
        QCOMPARE(sent.size(), exports + 1);
        const nlohmann::json orders = nlohmann::json::parse(sent.back().body)["PEDVEN"];
        QCOMPARE(orders.size(), size_t(2));
        // This time 1001 goes out with the web id from the first run and with the changed amount,
        // 20.00, so the later write is the one that arrives.
        QCOMPARE(orders[0]["ID_PEDVEN_L"].get<int>(), 1001);
        QCOMPARE(orders[0]["ID_PEDVEN_WPK"].get<int>(), 51001);
        QCOMPARE(orders[0]["VL_TROCO_PARA"].get<std::string>(), std::string("20.00"));
        QCOMPARE(orders[1]["ID_PEDVEN_L"].get<int>(), 1005);
        QCOMPARE(s.db().scalar("SELECT LIST(ID_PEDVEN_L, ' ') FROM PEDVEN WHERE OP_CHANGED_L = 1").toString(),
                 QStringLiteral("1004"));
        // The line of the added order has its web id as well, so the answer was applied to the
        // order's lines and not just to the order.
        QCOMPARE(s.db()
                     .scalar("SELECT ID_PEDVEN_PRODSERV_WPK FROM PEDVEN_PRODSERV WHERE ID_PEDVEN_PRODSERV_L = 2050")
                     .toInt(),
                 72050);
    }

    // A run asked to stop (by its user, or the program ending) stops at its next safe point:
    // the import under way keeps nothing of its open transaction, its day is not marked
    // done, no later step begins, the log says who stopped it and the marks stay.
    void aStoppedRunKeepsNothingHalfApplied_data()
    {
        // The reason travels as int and is turned back into the enum where the stop is requested.
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("line");
        QTest::newRow("the user") << int(RunStop::Reason::User) << "Atualização interrompida pelo usuário";
        QTest::newRow("the program ending")
            << int(RunStop::Reason::Program) << "Atualização interrompida: o programa foi encerrado";
    }
    void aStoppedRunKeepsNothingHalfApplied()
    {
        QFETCH(int, reason);
        QFETCH(QString, line);
        DemoServices demo;
        Station s;
        openDemoStation(demo, s);
        if (QTest::currentTestFailed())
            return;

        // The stop comes once the first import has applied all of its rows.
        RunStop stop;
        bool allApplied = false;
        // A share of 1.0 means that the import has applied its rows but has not finished its day.
        // Asking for the stop here is the latest and hardest moment: everything is written and the
        // last transaction is still open.
        const auto web = makeWebStepExecutor(*s.ready.dm, s.state, &stop, [&](double share) {
            // The flag keeps a second full share from asking again, and shows afterwards that the
            // stop really came at this point.
            if (share >= 1.0 && !allApplied) {
                allApplied = true;
                stop.request(RunStop::Reason(reason));
            }
        });
        const QString markBefore = s.parameter("pDT_LAST_UPDT_PROCSE");
        // Both get the same stop: the executor so that it can break off within a step, the run so
        // that it begins no other.
        QCOMPARE(outcomeOf(SyncRun(*s.ready.dm, s.state, s.prompter, *web, nullptr, &stop).execute()),
                 SyncRun::Outcome::Stopped);
        QVERIFY(allApplied);
        QVERIFY2(s.lastLog().contains(line), qPrintable(s.lastLog()));
        // Unlike a run that ends in a Failure, a stopped one is logged.
        QCOMPARE(s.logRows(), 1);
        QCOMPARE(s.parameter("pDT_LAST_UPDT_PROCSE"), markBefore);
        // The collaborators come last, after the last commit (a parameter file's row): gone.
        QCOMPARE(s.db().scalar("SELECT COUNT(*) FROM COLAB").toInt(), 0);
        // No import day counts as done. The check after it makes sure that such days are there and
        // pending; without it, an empty plan would pass too.
        QCOMPARE(s.db().scalar("SELECT COUNT(*) FROM SYNC_PATH WHERE OP_SENTIDO = 1 AND OP_EFETIVADO = 1").toInt(), 0);
        QVERIFY(s.db().scalar("SELECT COUNT(*) FROM SYNC_PATH WHERE OP_SENTIDO = 1 AND OP_EFETIVADO = 0").toInt() > 0);
    }

    // A station's first real synchronisation against the demo unit's web service and file
    // server: its changed orders go out, the whole unit comes in, and the next run finds
    // nothing new.
    void firstRunAgainstTheDemoUnit()
    {
        DemoServices demo;
        Station s;
        openDemoStation(demo, s);
        if (QTest::currentTestFailed())
            return;

        // No stop is given, so nothing can interrupt these runs.
        const auto web = makeWebStepExecutor(*s.ready.dm, s.state, {});
        QCOMPARE(outcomeOf(SyncRun(*s.ready.dm, s.state, s.prompter, *web).execute()), SyncRun::Outcome::Succeeded);
        const QStringList lines = s.logLines();
        QVERIFY2(!s.state.syncError, qPrintable(lines.join('|')));
        QVERIFY2(lines.contains(QStringLiteral("3 usuários atualizados")), qPrintable(lines.join('|')));
        // The third line from the end, just before the two end lines: orders are reported after
        // what came in.
        QCOMPARE(lines[lines.size() - 3], QStringLiteral("3 pedidos enviados"));
        // Checks only that rows arrived in each table, so the demo's data may grow without
        // breaking the test.
        for (const char *table : {"USUARIO", "ESTADO", "CIDADE", "CLIFOR", "CLIFOR_FONE", "PRODSERV",
                                  "PRODSERV_TABPRECO", "COLAB", "COLAB_HORARIO", "PARAMETRO_UNI"})
            QVERIFY2(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt() > 0,
                     table);
        // Attended orders went out and carry their web ids; the unattended one stays as it was.
        QCOMPARE(s.db().scalar("SELECT COUNT(*) FROM PEDVEN WHERE OP_CHANGED_L = 1").toInt(), 1);
        QCOMPARE(
            s.db().scalar("SELECT COUNT(*) FROM PEDVEN WHERE OP_STATUS_ATEND > 1 AND ID_PEDVEN_WPK IS NULL").toInt(),
            0);
        // The lines of the sent orders must have web ids too. A missing one would leave a line
        // that cannot be matched with its copy on the web.
        QCOMPARE(s.db()
                     .scalar("SELECT COUNT(*) FROM PEDVEN_PRODSERV WHERE ID_PEDVEN_PRODSERV_WPK IS NULL "
                             "AND ID_PEDVEN_L IN (SELECT ID_PEDVEN_L FROM PEDVEN WHERE OP_STATUS_ATEND > 1)")
                     .toInt(),
                 0);
        QCOMPARE(s.parameter("pDT_LAST_UPDT"), QStringLiteral("2026-12-01 17:40:00"));
        QCOMPARE(s.logRows(), 1);

        // The second run has no pending rows, so it must ask for the day list again, once, and be
        // told that there is nothing new.
        const size_t dayLists = demo.web.requests(kDayList).size();
        QCOMPARE(outcomeOf(SyncRun(*s.ready.dm, s.state, s.prompter, *web).execute()), SyncRun::Outcome::Succeeded);
        QCOMPARE(demo.web.requests(kDayList).size(), dayLists + 1);
        // The state is the same as in the first run, so four lines also show that the old log and
        // its counter lines were cleared.
        QCOMPARE(s.logLines().size(), 4);
        QCOMPARE(s.logLines()[1], QStringLiteral("Sem atualizações."));
        QCOMPARE(s.logRows(), 2);
    }
};

// Runs without a display, as no window is opened; questions go to the prompter of the fixture.
QTEST_GUILESS_MAIN(TestSyncRun)
#include "tst_syncrun.moc"
