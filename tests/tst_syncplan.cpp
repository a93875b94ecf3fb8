/*
 * Plans synchronisations against a local web service and compares what planning leaves behind: the
 * SYNC_PATH rows, the steps held in memory, the log text and the INI values. A Planning bundles
 * one station with its run state and prompter, while the web service is shared by the whole class.
 * A test opens the station first, then adds orders, old rows or a queued reply, and calls run()
 * last, because planning reads them at that moment. Failed planning shows in state.syncError and
 * the log, not in the Result that run() checks.
 */
#include "fixtures/CannedPrompter.h"
#include "fixtures/ReadyStation.h"

#include "websvc/LocalWebService.h"
#include "engine/sync/SyncPlanner.h"
#include "config/ConfigFile.h"
#include "platform/DeviceId.h"
#include "platform/VersionInfo.h"

#include <QtTest>

#include <time.h>

namespace {

const std::string kDayList = "/ws/lstDiasRefreshar2.php";

// Pastes days in as raw JSON, so a test can pass a malformed list. Empty text leaves the
// DIAS_REFRESHAR key out altogether instead of sending an empty array. QT_DIAS_REFRESHAR stays 3
// however many days the list holds.
QString daysReply(const QString &from, const QString &to, const QString &days)
{
    return QStringLiteral(R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":3,"DT_PER_MIN":"%1","DT_PER_MAX":"%2"%3}])")
        .arg(from, to, days.isEmpty() ? QString() : QStringLiteral(",\"DIAS_REFRESHAR\":") + days);
}

// A SYNC_PATH row as "id:direction:pass:day:from:to:active:done".
QStringList planRows(const TestStation &station)
{
    // Lists the rows of every station in id order, so a test also sees rows that planning had to
    // leave alone.
    QStringList rows;
    const int count = station.scalar("SELECT COUNT(*) FROM SYNC_PATH").toInt();
    for (int i = 0; i < count; ++i) {
        // One query per row, since scalar() gives a single value. ROWS counts from 1 and includes
        // both ends, so i = 0 asks for ROWS 1 TO 1. LEFT(..., 19) keeps "2024-05-01 00:00:01" and
        // drops the fraction of a second that the cast adds.
        const QString row = station
                                .scalar("SELECT ID_SYNC_PATH || ':' || OP_SENTIDO || ':' || NR_PASSADA || ':' || "
                                        "DT_MOVIMENTO || ':' || LEFT(CAST(HR_FROM AS VARCHAR(32)), 19) || '~' || "
                                        "LEFT(CAST(HR_TO AS VARCHAR(32)), 19) || ':' || OP_ATIVO || OP_EFETIVADO "
                                        "FROM SYNC_PATH ORDER BY ID_SYNC_PATH ROWS ? TO ?",
                                        {i + 1, i + 1})
                                .toString();
        rows << row;
    }
    return rows;
}

// Runs the test process in another time zone for one scope.
class TimeZoneScope
{
public:
    // The old value is read in the initialisers, before the body overwrites TZ.
    explicit TimeZoneScope(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it has already worked out; tzset() makes it read TZ again.
        tzset();
    }
    ~TimeZoneScope()
    {
        // An empty TZ is not the same as none, so a variable that was absent is removed, not set
        // to empty text.
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Kept apart from the value because qgetenv() gives an empty array both for an empty variable
    // and for a missing one.
    bool m_had;
    QByteArray m_previous;
};

} // namespace

// The web service starts once in initTestCase() and serves the whole class; stations and run
// states belong to the single test.
class TestSyncPlan : public QObject
{
    Q_OBJECT

    LocalWebService m_service;

    // What one test plans with. The tests count on a new station having an empty SYNC_PATH whose
    // ids start at 1.
    struct Planning
    {
        ReadyStation ready;
        SyncRunState state;
        CannedPrompter prompter;

        // Comes first in every test: station(), ini() and ready.dm are used only once it has
        // returned true.
        bool open(LocalWebService &service) { return ready.openAgainst(service); }
        TestStation &station() { return ready.station; }
        ConfigFile ini() const { return ready.ini(); }
        // QVERIFY2 returns from this helper only, so the test goes on after a failure here. A
        // refusal by the web still counts as prepared; the tests read it from state.syncError.
        void run()
        {
            const Result<void> prepared = SyncPlanner(*ready.dm, state, prompter).prepareSync();
            QVERIFY2(prepared, qPrintable(prepared.failure().reason));
        }
        // Log lines are parted by a lone carriage return. An empty log still splits into one
        // element, so a size of 1 means that nothing follows the first line.
        QStringList logLines() const { return state.syncLogText.split(QLatin1Char('\r')); }
        // The one stamp serves as order time, creation and last change. With the defaults,
        // attended (2) and changed (1), the order is due for export; attendance 1 or changed 0
        // keeps it out of the plan.
        bool addOrder(int id, const char *updated, int attendance = 2, int changed = 1)
        {
            return ready.station.exec(
                "INSERT INTO PEDVEN (ID_PEDVEN_L, ID_UNIDADE_DATABASE, ID_PEDVEN_LPK, TP_FRETE, DTHR_PEDVEN, "
                "ID_CLIFOR, "
                "OP_TROCO, VL_TROCO_PARA, OP_STATUS, OP_STATUS_ATEND, DT_ADD, DT_UPDATE, OP_CHANGED_L) "
                "VALUES (?, 34, ?, 0, ?, 1, 0, 0, 1, ?, ?, ?, ?)",
                {id, id, QString::fromLatin1(updated), attendance, QString::fromLatin1(updated),
                 QString::fromLatin1(updated), changed});
        }
        // Adds rows of station 7 that are already done (OP_EFETIVADO 1), which planning may
        // overwrite. On a new station they get the ids 1 to count.
        bool addRows(int count)
        {
            for (int i = 0; i < count; ++i)
                if (!ready.station.exec(
                        "INSERT INTO SYNC_PATH (ID_UNIDADE_ESTACAO, OP_SENTIDO, NR_PASSADA, DT_MOVIMENTO, "
                        "HR_FROM, HR_TO, OP_ATIVO, OP_EFETIVADO) VALUES (7, 1, 1, '2020-01-01', "
                        "'2020-01-01 00:00:01', '2020-01-01 23:59:59', 1, 1)"))
                    return false;
            return true;
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        QVERIFY(m_service.start());
        // Dates must not depend on the workstation's locale.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    // The service outlives a test, so its record is emptied first; otherwise the request counts
    // would include those of earlier tests.
    void init() { m_service.clearRequests(); }

    void nothingToDo()
    {
        Planning p;
        QVERIFY(p.open(m_service));
        (void)p.ini().writeString("Controls", "pDT_LAST_UPDT", "2026-01-01 00:00:00");
        // No days and no period end, so planning has nothing to stage and the INI mark of 2026
        // must come through unchanged.
        m_service.enqueue(kDayList, {R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":0}])"});
        p.run();
        QVERIFY(!p.state.syncError);
        QCOMPARE(p.logLines().size(), 2);
        QCOMPARE(p.logLines()[0], p.state.syncStart.toString("dd/MM/yyyy HH:mm:ss") + " - Recepção");
        QCOMPARE(p.logLines()[1], QStringLiteral("Sem atualizações."));
        QVERIFY(p.state.syncSteps.isEmpty());
        // Both flags go to 0 even though no day was planned: an answer of "nothing" is a completed
        // contact with the web.
        QCOMPARE(p.ini().readString("Preferences", "FirstAccess"), QStringLiteral("0"));
        QCOMPARE(p.ini().readString("Controls", "FirstSync"), QStringLiteral("0"));
        QCOMPARE(p.ini().readString("Controls", "pDT_LAST_UPDT"), QStringLiteral("2026-01-01 00:00:00"));
        QCOMPARE(p.station().scalar("SELECT COUNT(*) FROM SYNC_PATH").toInt(), 0);

        const auto requests = m_service.requests(kDayList);
        QCOMPARE(requests.size(), size_t(1));
        // The body is compared as one text, which fixes the order and spelling of the fields as
        // well as their values. DT_LAST_UPDT is not the 2026 mark from the INI file: a staged mark
        // is not sent.
        QCOMPARE(QString::fromStdString(requests[0].body),
                 QStringLiteral(
                     R"({"ID_UNIDADE":12,"CD_KEY_UNIDADE":"UNIKEY","ID_UNIDADE_ESTACAO":7,)"
                     R"("CD_KEY_UNIDADE_ESTACAO":"EST-KEY","ID_ESTACAO":"%1","DT_LAST_UPDT":"2005-01-01 00:00:01",)"
                     R"("ID_UE":7,"ID_UDB":34,"OP_FA":1,"NR_V_DSK":"%2"})")
                     .arg(deviceIdentifier(), TVersionInfo().fileVersion().code()));
    }

    void exportsThenImportsReusingRows()
    {
        Planning p;
        QVERIFY(p.open(m_service));
        // Six steps will be needed, three out and three in. Rows 1 to 5 take the first five, row 6
        // belongs to station 99 and is passed over, and the sixth step gets a new row 7.
        QVERIFY(p.addRows(5));
        // This row is pending, yet must not stop the planning: only the station's own pending rows
        // make it skip the web.
        QVERIFY(p.station().exec("INSERT INTO SYNC_PATH (ID_UNIDADE_ESTACAO, OP_SENTIDO, NR_PASSADA, DT_MOVIMENTO, "
                                 "HR_FROM, HR_TO, OP_ATIVO, OP_EFETIVADO) VALUES (99, 1, 1, '2020-01-01', "
                                 "'2020-01-01 00:00:01', '2020-01-01 23:59:59', 1, 0)")); // another station's row
        // Three changed days (two orders on one), one not attended yet, one not changed.
        QVERIFY(p.addOrder(1, "2024-05-03 10:00:00"));
        // Added out of date order on purpose: the plan must come out sorted by day, with orders 1
        // and 3 sharing the row of 2024-05-03.
        QVERIFY(p.addOrder(2, "2024-05-01 09:00:00"));
        QVERIFY(p.addOrder(3, "2024-05-03 18:00:00"));
        QVERIFY(p.addOrder(4, "2024-05-02 12:00:00"));
        QVERIFY(p.addOrder(5, "2024-05-07 12:00:00", 1));
        QVERIFY(p.addOrder(6, "2024-05-08 12:00:00", 2, 0));
        // Each element is a day and its pass. The first day begins at the period's start,
        // 14:22:05, the last ends at its end, 09:00:00, and the day between runs from 00:00:01 to
        // 23:59:59.
        m_service.enqueue(kDayList, {daysReply("2024-05-10 14:22:05", "2024-05-12 09:00:00",
                                               R"([["2024-05-10",1],["2024-05-11",1],["2024-05-12",2]])")
                                         .toStdString()});
        p.run();
        QVERIFY2(!p.state.syncError, qPrintable(p.state.syncLogText));
        // The closing "10" is OP_ATIVO 1 and OP_EFETIVADO 0: a reused row is made pending again,
        // with its old dates replaced.
        const QStringList expected = {
            "1:0:0:2024-05-01:2024-05-01 00:00:01~2024-05-01 23:59:59:10",
            "2:0:0:2024-05-02:2024-05-02 00:00:01~2024-05-02 23:59:59:10",
            "3:0:0:2024-05-03:2024-05-03 00:00:01~2024-05-03 23:59:59:10",
            "4:1:1:2024-05-10:2024-05-10 14:22:05~2024-05-10 23:59:59:10",
            "5:1:1:2024-05-11:2024-05-11 00:00:01~2024-05-11 23:59:59:10",
            "6:1:1:2020-01-01:2020-01-01 00:00:01~2020-01-01 23:59:59:10", // the other station's, untouched
            "7:1:2:2024-05-12:2024-05-12 00:00:01~2024-05-12 09:00:00:10",
        };
        QCOMPARE(planRows(p.station()), expected);
        QCOMPARE(p.state.syncSteps.size(), 6);
        QCOMPARE(p.state.syncSteps[0], (SyncStep{"2024-05-01", "2024-05-01 00:00:01", "2024-05-01 23:59:59", 1, 0, 0}));
        // The fields are day, from, to, row id, direction and pass. The last step has index 5 but
        // row id 7, so marking a step done has to go by the id and not by its position.
        QCOMPARE(p.state.syncSteps[5], (SyncStep{"2024-05-12", "2024-05-12 00:00:01", "2024-05-12 09:00:00", 7, 1, 2}));
        QCOMPARE(p.state.syncPerMax, QStringLiteral("2024-05-12 09:00:00"));
        // The period's end is only staged in the INI file here; planning alone does not carry out
        // the days it covers.
        QCOMPARE(p.ini().readString("Controls", "pDT_LAST_UPDT"), QStringLiteral("2024-05-12 09:00:00"));
        QCOMPARE(p.ini().readString("Controls", "FirstSync"), QStringLiteral("0"));
    }

    // Stamps are wall-clock texts: a day whose clock jumps (at midnight or later) plans
    // like any other, whatever the workstation's zone.
    void clockJumps_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("nextDay");
        QTest::addColumn<QString>("periodStart"); // inside the skipped hour
        QTest::newRow("Sao Paulo, jump at midnight") << QByteArray("America/Sao_Paulo") << "2018-11-04"
                                                     << "2018-11-05"
                                                     << "2018-11-04 00:20:00";
        // The skipped hour begins at midnight, so even the 00:00:01 at which a full day starts
        // does not exist on this date.
        QTest::newRow("Havana, jump at midnight") << QByteArray("America/Havana") << "2019-03-10"
                                                  << "2019-03-11"
                                                  << "2019-03-10 00:00:01";
        // Midnight exists here; of the stamps planned, only the period's start falls in the gap
        // between two and three.
        QTest::newRow("Berlin, jump at two") << QByteArray("Europe/Berlin") << "2024-03-31"
                                             << "2024-04-01"
                                             << "2024-03-31 02:30:00";
    }
    void clockJumps()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, day);
        QFETCH(QString, nextDay);
        QFETCH(QString, periodStart);
        // Declared before the Planning, so the zone is in force for the whole plan and is put back
        // last, also when a failed check returns early.
        const TimeZoneScope inZone(zone);
        // Checks the premise: a local time in the gap is not valid. Had the zone not taken effect,
        // the time would be valid and the rest would prove nothing about clock jumps.
        QVERIFY2(!QDateTime(QDate::fromString(periodStart.left(10), "yyyy-MM-dd"),
                            QTime::fromString(periodStart.mid(11), "HH:mm:ss"))
                      .isValid(),
                 "the period must start inside the zone's skipped hour");

        Planning p;
        QVERIFY(p.open(m_service));
        QVERIFY(p.addOrder(1, qPrintable(day + " 10:00:00")));
        const QString periodEnd = nextDay + " 08:00:00";
        m_service.enqueue(kDayList,
                          {daysReply(periodStart, periodEnd, QStringLiteral(R"([["%1",1],["%2",1]])").arg(day, nextDay))
                               .toStdString()});
        p.run();
        QVERIFY2(!p.state.syncError, qPrintable(p.state.syncLogText));
        // For Sao Paulo the second row reads 2018-11-04 00:20:00~2018-11-04 23:59:59. Passing the
        // stamp through local time would move it out of the gap, to another hour.
        const QStringList expected = {
            QStringLiteral("1:0:0:%1:%1 00:00:01~%1 23:59:59:10").arg(day),
            QStringLiteral("2:1:1:%1:%2~%1 23:59:59:10").arg(day, periodStart),
            QStringLiteral("3:1:1:%1:%1 00:00:01~%2:10").arg(nextDay, periodEnd),
        };
        QCOMPARE(planRows(p.station()), expected);
        QCOMPARE(p.state.syncSteps.size(), 3);
        QCOMPARE(p.state.syncSteps[0], (SyncStep{day, day + " 00:00:01", day + " 23:59:59", 1, 0, 0}));
        QCOMPARE(p.state.syncSteps[1], (SyncStep{day, periodStart, day + " 23:59:59", 2, 1, 1}));
        QCOMPARE(p.state.syncSteps[2], (SyncStep{nextDay, nextDay + " 00:00:01", periodEnd, 3, 1, 1}));
        QCOMPARE(p.ini().readString("Controls", "pDT_LAST_UPDT"), periodEnd);
    }

    void singleDayGetsBothExactEnds()
    {
        Planning p;
        QVERIFY(p.open(m_service));
        // The only day is both first and last, so it takes the period's start and its end. The
        // blanks around the stamps and the day must be trimmed before they are read.
        m_service.enqueue(
            kDayList,
            {daysReply(" 2024-05-10 08:00:00", "2024-05-10 17:30:00 ", R"([[" 2024-05-10",3]])").toStdString()});
        p.run();
        QVERIFY2(!p.state.syncError, qPrintable(p.state.syncLogText));
        QCOMPARE(planRows(p.station()), QStringList{"1:1:3:2024-05-10:2024-05-10 08:00:00~2024-05-10 17:30:00:10"});
    }

    void pendingRowsRunWithoutAskingTheWeb()
    {
        Planning p;
        QVERIFY(p.open(m_service));
        QVERIFY(p.addRows(2));
        // Row 1 stays done and row 2 becomes pending, which is enough for planning to take up the
        // existing rows and leave the web alone.
        QVERIFY(p.station().exec("UPDATE SYNC_PATH SET OP_EFETIVADO = 0 WHERE ID_SYNC_PATH = 2"));
        p.run();
        QVERIFY(!p.state.syncError);
        QVERIFY(m_service.requests(kDayList).empty());
        QCOMPARE(p.state.syncSteps.size(), 1);
        QCOMPARE(p.state.syncSteps[0].ID_SYNC_PATH, 2);
        QCOMPARE(p.logLines().size(), 1);
    }

    void failures_data()
    {
        // firstAccess is the flag expected afterwards: "0" where the reply was accepted and a date
        // in it failed later, "1" where the reply itself was missing or refused.
        QTest::addColumn<QString>("reply"); // "-" for a probe that cannot connect
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("firstAccess");
        QTest::newRow("no connection") << "-"
                                       << "Falha ao atualizar (sem conexão web) - https://127.0.0.1:1/: conexão "
                                          "recusada ou sem rota até o servidor"
                                       << "1";
        QTest::newRow("empty reply") << ""
                                     << "ERRO API WEB"
                                     << "1";
        QTest::newRow("refusal") << R"([{"ID_ERRO":3,"DS_ERRO":"Unidade bloqueada"}])"
                                 << "ERRO API WEB: Unidade bloqueada"
                                 << "1";
        QTest::newRow("not JSON") << "<html>erro 502</html>"
                                  << "Erro: o texto recebido não é JSON válido (byte 1)"
                                  << "1";
        // The comparison is by prefix, so "Erro: " alone leaves the rest of the message open.
        QTest::newRow("no ID_ERRO") << R"([{"QT_DIAS_REFRESHAR":0}])"
                                    << "Erro: "
                                    << "1";
        QTest::newRow("bad day in the list")
            << daysReply("2024-05-10 14:22:05", "2024-05-12 09:00:00", R"([["2024-05-10",1],["10/05/2024",1]])")
            << "Erro: \"10/05/2024\" não é uma data válida"
            << "0";
        // The first day takes its start from this stamp, so the failure comes before any import
        // row is written.
        QTest::newRow("hour that no day has")
            << daysReply("2024-05-10 24:00:00", "2024-05-12 09:00:00", R"([["2024-05-10",1]])")
            << "Erro: \"2024-05-10 24:00:00\" não é uma data e hora válida"
            << "0";
        // Well-formed JSON, but the number is beyond the range of a double.
        QTest::newRow("ID_ERRO 1e999") << R"([{"ID_ERRO":1e999}])"
                                       << "Erro: "
                                       << "1";
        // Nesting this deep must end as an ordinary failure with a log line, not exhaust the
        // stack.
        QTest::newRow("nested 100000 deep")
            << R"([{"ID_ERRO":0,"X":)" + QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']')) + "}]"
            << "Erro: "
            << "1";
        // A pass that does not fit fails the whole reply before anything is planned.
        QTest::newRow("pass 2^32") << daysReply("2024-05-10 14:22:05", "2024-05-12 09:00:00",
                                                R"([["2024-05-10",1],["2024-05-11",4294967296]])")
                                   << "Erro: "
                                   << "1";
    }
    void failures()
    {
        QFETCH(QString, reply);
        QFETCH(QString, logLine);
        QFETCH(QString, firstAccess);
        Planning p;
        QVERIFY(p.open(m_service));
        // Gives the plan an export step, to show that it outlives the failure of the import half.
        QVERIFY(p.addOrder(1, "2024-05-01 09:00:00"));
        // The probe goes to a port where nothing is expected to listen, and no reply is queued
        // because the day list must not be requested at all.
        if (reply == "-")
            (void)p.ini().writeString("Installation", "ProbeAddress", "https://127.0.0.1:1/");
        else
            m_service.enqueue(kDayList, {reply.toStdString(), 200, 0, reply.isEmpty()});
        p.run();
        QVERIFY(p.state.syncError);
        QCOMPARE(p.logLines().size(), 2);
        QVERIFY2(p.logLines()[1].startsWith(logLine), qPrintable(p.logLines()[1]));
        // The export row is in the table, but a failed plan hands no steps to the caller.
        QVERIFY(p.state.syncSteps.isEmpty());
        QCOMPARE(p.ini().readString("Preferences", "FirstAccess"), firstAccess);
        // Reading with the default "absent" tells a key never written from one holding "0".
        QCOMPARE(p.ini().readString("Controls", "FirstSync", "absent"), QStringLiteral("absent"));
        QVERIFY(!p.ready.dm->connected());
        // The export step stays pending for the next run; an import row written before a
        // bad element stays too.
        QStringList rows = planRows(p.station());
        QCOMPARE(rows.value(0), QStringLiteral("1:0:0:2024-05-01:2024-05-01 00:00:01~2024-05-01 23:59:59:10"));
        // With "10/05/2024" second in the list, the first day is already written: one export and
        // one import row. In the other cases, the 2^32 pass included, only the export row is
        // there.
        QCOMPARE(rows.size(), reply.contains("10/05/2024") ? 2 : 1);
        QCOMPARE(m_service.requests(kDayList).size(), size_t(reply == "-" ? 0 : 1));
    }

    void outdatedVersion_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void outdatedVersion()
    {
        QFETCH(bool, answer);
        Planning p;
        QVERIFY(p.open(m_service));
        // Set before run(), because the question is put during planning.
        p.prompter.answer = answer;
        m_service.enqueue(kDayList, {R"([{"ID_ERRO":5,"DS_ERRO":"versão"}])"});
        p.run();
        QVERIFY(p.state.syncError);
        // The answer decides only whether a new version is requested; the run counts as failed
        // either way.
        QCOMPARE(p.state.syncNewVersionRequested, answer);
        QCOMPARE(p.logLines().value(1), QStringLiteral("Versao desatualizada"));
        QCOMPARE(p.prompter.questions, QStringList{"ERRO AO ATUALIZAR|Versão desatualizada"});
        QCOMPARE(p.ini().readString("Preferences", "FirstAccess"), QStringLiteral("1"));
    }

    void daysAbsentStillMoveTheStagedMark()
    {
        Planning p;
        QVERIFY(p.open(m_service));
        // The reply announces 3 days but has no list. That is not an error: nothing is planned,
        // and the period's end is staged all the same.
        m_service.enqueue(kDayList, {daysReply("2024-05-10 14:22:05", "2024-05-12 09:00:00", QString()).toStdString()});
        p.run();
        QVERIFY(!p.state.syncError);
        QCOMPARE(p.station().scalar("SELECT COUNT(*) FROM SYNC_PATH").toInt(), 0);
        QCOMPARE(p.ini().readString("Controls", "pDT_LAST_UPDT"), QStringLiteral("2024-05-12 09:00:00"));
    }

    void secondRunAfterAFailedPlanSendsNoRequest()
    {
        Planning p;
        QVERIFY(p.open(m_service));
        QVERIFY(p.addOrder(1, "2024-05-01 09:00:00"));
        m_service.enqueue(kDayList, {"", 200, 0, true});
        p.run();
        QVERIFY(p.state.syncError);
        // The same state is used again, so this run must also clear the error left by the first.
        // It finds the export row pending and goes ahead with it, which is why one request is
        // counted over both runs.
        p.run();
        QVERIFY(!p.state.syncError);
        QCOMPARE(m_service.requests(kDayList).size(), size_t(1));
        QCOMPARE(p.state.syncSteps.size(), 1);
        QCOMPARE(p.state.syncSteps[0].OP_SENTIDO, 0);
    }
};

// No window is needed, so the tests also run without a display. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSyncPlan)
#include "tst_syncplan.moc"
