#include "fixtures/CannedPrompter.h"
#include "fixtures/DemoServices.h"
#include "fixtures/ReadyStation.h"
#include "fixtures/SilentListener.h"
#include "fixtures/SmallDisk.h"

#include "engine/db/StatementPurpose.h"
#include "engine/sync/SyncRun.h"
#include "engine/sync/WebStepExecutor.h"
#include "korvdb/StationOrders.h"
#include "config/InstallSettings.h"
#include "log/ProgramLog.h"
#include "updater/flow/UpdaterTdm.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

namespace {

// The station's secrets: none of them may ever reach the log.
const QString kDatabasePassword = QStringLiteral("Db-Segredo-7781");
const QString kUnitKey = QStringLiteral("DEMO101");
const QString kStationKey = QStringLiteral("EST-KEY");

const QRegularExpression
    kLineShape(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [A-Za-z_]+\[\d+\] [a-z]+: .+$)"));

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString textOf(const QString &path)
{
    return linesOf(path).join(QLatin1Char('\n'));
}

// Lines that are not of the log's shape, for the failure message.
QStringList malformed(const QStringList &lines)
{
    QStringList bad;
    for (const QString &line : lines)
        if (!kLineShape.match(line).hasMatch())
            bad << line;
    return bad;
}

// A log of its own for one test case, closed again at its end.
struct OpenLog
{
    QTemporaryDir dir;
    explicit OpenLog(const ProgramLog::Limits &limits = {})
    {
        ProgramLog::open(QStringLiteral("tst_programlog"), dir.filePath(QStringLiteral("KORVCon.ini")), limits);
    }
    ~OpenLog() { ProgramLog::close(); }
    QString file() const { return ProgramLog::filePath(); }
};

} // namespace

// The installation's program log: its lines, its bound, a full disk under it, several threads
// at once, and what runs against the local web service leave in it.
class TestProgramLog : public QObject
{
    Q_OBJECT

    // A station of the demo unit, its secrets file holding the database and file-server
    // passwords, with the program log open beside its INI file.
    static void openDemoStation(DemoServices &demo, ReadyStation &ready)
    {
        QString error;
        QVERIFY2(demo.start(&error), qPrintable(error));
        QVERIFY(ready.openAgainst(demo.web));
        QVERIFY(demo.ftp.configure(ready.station.iniPath()));
        QVERIFY(SecretStore(ready.station.iniPath())
                    .write(QString::fromLatin1(SecretStore::DatabasePassword), kDatabasePassword));
        QVERIFY(ready.station.exec("UPDATE PARAMETRO SET DS_PARAMETRO = '101' WHERE ID_PARAMETRO = 'pID_UNIDADE'"));
        QVERIFY(ready.station.exec(
            QStringLiteral("UPDATE PARAMETRO SET DS_PARAMETRO = '%1' WHERE ID_PARAMETRO = 'pCD_KEY_UNIDADE'")
                .arg(kUnitKey)));
        const Result<void> written = StationOrders::writeDemoOrders(ready.station.iniPath(), QDate(2026, 12, 1));
        QVERIFY2(written.ok(), qPrintable(written.failure().reason));
        // Read again: the database password is now in the secrets file.
        QCOMPARE(ready.dm->start(), Tdm::StartResult::Ready);
        ProgramLog::open(QStringLiteral("tst_programlog"), ready.station.iniPath());
    }

    // korvsync on the station, this process's log closed first; the path of the log it writes.
    static QString startKorvsync(const ReadyStation &ready, QProcess &tool)
    {
        ProgramLog::close();
        tool.start(TestEnvironment::binaryDir() + "/korvsync", {"--ini", ready.station.iniPath()});
        return QDir(ready.station.folder()).filePath(QStringLiteral("logs/") + ProgramLog::FileName);
    }

    static QStringList secretsOf(const DemoServices &demo)
    {
        return {kDatabasePassword, kUnitKey, kStationKey, demo.ftp.password()};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    }
    void cleanup() { ProgramLog::close(); }

    // One line per event: time, program, pid, topic; line breaks folded; secrets hidden even
    // when a Qt warning carries them.
    void linesAndSecrets()
    {
        OpenLog log;
        QCOMPARE(QFileInfo(log.file()).absolutePath(), QFileInfo(log.dir.filePath("logs")).absoluteFilePath());
        ProgramLog::addSecret(QStringLiteral("Sup3r-Segredo"));
        ProgramLog::addSecret(QStringLiteral("ab")); // too short to hide: ignored
        ProgramLog::write("web", QStringLiteral("first\nsecond\r\nthird"));
        qWarning("a warning that holds Sup3r-Segredo and ab");
        ProgramLog::writeOnce("file", QStringLiteral("refused once"));
        ProgramLog::writeOnce("file", QStringLiteral("refused once"));
        const QStringList lines = linesOf(log.file());
        QCOMPARE(lines.size(), 3);
        QVERIFY2(malformed(lines).isEmpty(), qPrintable(malformed(lines).join('\n')));
        QVERIFY(lines[0].contains(
            QStringLiteral("tst_programlog[%1] web: first | second | third").arg(QCoreApplication::applicationPid())));
        QVERIFY2(lines[1].endsWith("warning: a warning that holds *** and ab"), qPrintable(lines[1]));
        QVERIFY(lines[2].endsWith("file: refused once"));
        QVERIFY(!textOf(log.file()).contains("Sup3r-Segredo"));
    }

    // An installation folder that cannot take the log: the user's state folder does.
    void folderOfTheUserWhenTheInstallationRefuses()
    {
        QTemporaryDir installation;
        QFile blocker(installation.filePath("logs")); // a file where the folder would go
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString ini = installation.filePath("KORVCon.ini");
        const QString folder = ProgramLog::folderFor(ini);
        QVERIFY2(folder.startsWith(m_state.path() + "/korvcon/"), qPrintable(folder));
        QCOMPARE(ProgramLog::folderFor(ini), folder); // the same installation, the same folder
        ProgramLog::open(QStringLiteral("tst_programlog"), ini);
        ProgramLog::write("start", QStringLiteral("in the state folder"));
        QVERIFY(textOf(QDir(folder).filePath(ProgramLog::FileName)).contains("in the state folder"));
    }

    // The bound: never more than maxFiles files, none past maxFileBytes, the newest lines
    // kept and the oldest gone.
    void rotationKeepsTheBound_data()
    {
        QTest::addColumn<int>("maxFiles");
        QTest::newRow("three files") << 3;
        QTest::newRow("seven files") << 7;
        QTest::newRow("one file") << 1;
    }
    void rotationKeepsTheBound()
    {
        QFETCH(int, maxFiles);
        const qint64 maxBytes = 4096;
        OpenLog log({maxBytes, maxFiles});
        const int lines = 1000; // about 100 bytes each: far more than the bound holds
        for (int number = 0; number < lines; ++number)
            ProgramLog::write("sync",
                              QStringLiteral("line %1 %2").arg(number, 5, 10, QLatin1Char('0')).arg(QString(40, 'x')));
        const QDir folder(ProgramLog::folder());
        const QStringList files = folder.entryList({"korvcon*.log"}, QDir::Files);
        QCOMPARE(files.size(), maxFiles);
        QStringList kept;
        for (int number = maxFiles - 1; number >= 0; --number) {
            const QString name =
                number == 0 ? QStringLiteral("korvcon.log") : QStringLiteral("korvcon.%1.log").arg(number);
            QVERIFY2(files.contains(name), qPrintable(files.join(' ')));
            QVERIFY(QFileInfo(folder.filePath(name)).size() <= maxBytes);
            kept << linesOf(folder.filePath(name));
        }
        QVERIFY2(malformed(kept).isEmpty(), qPrintable(malformed(kept).join('\n')));
        // Oldest file first: the kept lines are the last ones written, in order, none missing.
        QVERIFY(kept.last().contains(QStringLiteral("line %1").arg(lines - 1, 5, 10, QLatin1Char('0'))));
        int expected = kept.first().section(' ', 5, 5).toInt();
        QVERIFY(expected > 0);
        for (const QString &line : kept)
            QCOMPARE(line.section(' ', 5, 5).toInt(), expected++);
        QCOMPARE(expected, lines);
    }

    // Several threads at once: every line whole, none lost, across rotations.
    void threadsWriteWholeLines()
    {
        OpenLog log({64 * 1024, 7});
        const int threads = 4;
        const int perThread = 500;
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([t] {
                for (int number = 0; number < perThread; ++number)
                    ProgramLog::write("sync", QStringLiteral("thread %1 line %2").arg(t).arg(number));
            });
        for (std::thread &writer : writers)
            writer.join();
        QStringList all;
        for (const QString &name : QDir(ProgramLog::folder()).entryList({"korvcon*.log"}, QDir::Files))
            all << linesOf(QDir(ProgramLog::folder()).filePath(name));
        QCOMPARE(all.size(), threads * perThread);
        QVERIFY2(malformed(all).isEmpty(), qPrintable(malformed(all).mid(0, 5).join('\n')));
        for (int t = 0; t < threads; ++t)
            QCOMPARE(all.filter(QStringLiteral("thread %1 line ").arg(t)).size(), perThread);
    }

    // A full disk under the log: the program goes on, and once there is room again the log
    // says how many lines it lost.
    void fullDiskNeverStopsTheProgram()
    {
        SmallDisk disk(256 * 1024);
        if (!disk.available())
            QSKIP(qPrintable(disk.problem()));
        ProgramLog::open(QStringLiteral("tst_programlog"), disk.filePath("KORVCon.ini"), {64 * 1024, 3});
        ProgramLog::write("start", QStringLiteral("before the disk filled"));
        disk.fill();
        for (int number = 0; number < 50; ++number)
            ProgramLog::write("sync", QStringLiteral("while full %1 %2").arg(number).arg(QString(200, 'y')));
        disk.release();
        ProgramLog::write("sync", QStringLiteral("room again"));
        const QStringList lines = linesOf(ProgramLog::filePath());
        QVERIFY2(malformed(lines).isEmpty(), qPrintable(malformed(lines).join('\n')));
        QVERIFY(lines.first().endsWith("start: before the disk filled"));
        QVERIFY(lines.last().endsWith("sync: room again"));
        const QStringList lost = lines.filter("could not be written");
        QCOMPARE(lost.size(), 1);
        const int count = lost[0].section("log: ", 1).section(' ', 0, 0).toInt();
        QCOMPARE(count + lines.filter("while full").size(), 50);
        ProgramLog::close();
    }

    void statementPurposes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("purpose");
        QTest::newRow("update") << "UPDATE SYNC_PATH SET OP_EFETIVADO = 1 WHERE ID_SYNC_PATH = :IDSP;"
                                << "UPDATE SYNC_PATH";
        QTest::newRow("insert") << "insert into LOGPROC (DT_LOGPROC) values (:DT)"
                                << "INSERT INTO LOGPROC";
        QTest::newRow("upsert") << "UPDATE OR INSERT INTO PARAMETRO (ID_PARAMETRO) VALUES (:I) MATCHING (ID_PARAMETRO)"
                                << "UPDATE OR INSERT INTO PARAMETRO";
        QTest::newRow("select") << "SELECT COALESCE(X, 0) AS A\n  FROM USUARIO WHERE DS_SENHA = :S"
                                << "SELECT FROM USUARIO";
        QTest::newRow("delete") << "DELETE FROM CLIFOR_FONE WHERE ID = :ID"
                                << "DELETE FROM CLIFOR_FONE";
        QTest::newRow("block") << "EXECUTE BLOCK (A INTEGER = :A) AS BEGIN END"
                               << "EXECUTE BLOCK";
    }
    void statementPurposes()
    {
        QFETCH(QString, sql);
        QFETCH(QString, purpose);
        QCOMPARE(statementPurpose(sql), purpose);
    }

    // Runs of the demo station against the local web service: each leaves its outcome and
    // what failed, and none of the station's secrets.
    void runsLeaveTheirLines_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("expected"); // regular expressions, each matching a line
        QTest::newRow("success") << "success"
                                 << QStringList{
                                        R"(sync: run succeeded in [\d.]+ s, \d+ step\(s\), 3 order\(s\) sent$)"};
        QTest::newRow("silent web service")
            << "silent"
            << QStringList{
                   R"(web: exchange with 127\.0\.0\.1:\d+ failed \(NoReply\): sem resposta do serviço web em 2 s \[libcurl: .+\]$)",
                   R"(sync: run failed in [\d.]+ s, )"};
        QTest::newRow("refused certificate")
            << "certificate"
            << QStringList{
                   R"(web: exchange with 127\.0\.0\.1:\d+ failed \(Tls\): certificado do serviço web não confiável: .+ \[libcurl: .+\]$)",
                   R"(sync: run failed in [\d.]+ s, )"};
        QTest::newRow("database error") << "database" << QStringList{R"(db: INSERT INTO LOGPROC failed: .+)"};
    }
    void runsLeaveTheirLines()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, expected);
        DemoServices demo;
        ReadyStation ready;
        openDemoStation(demo, ready);
        if (QTest::currentTestFailed())
            return;
        const ConfigFile ini = ready.ini();
        SilentListener silent;
        LocalWebService stranger; // a service whose certificate the station does not trust
        if (situation == "silent") {
            const QString address = QStringLiteral("https://127.0.0.1:%1/").arg(silent.port());
            QVERIFY(ini.write(Settings::WebBaseAddress, address + "ws/") && ini.write(Settings::WebHostRoot, address));
            QVERIFY(ini.write(Settings::WebStallSeconds, QStringLiteral("2")));
        } else if (situation == "certificate") {
            QVERIFY(stranger.start());
            QVERIFY(ini.write(Settings::WebBaseAddress, stranger.baseAddress())
                    && ini.write(Settings::WebHostRoot, stranger.hostRoot()));
        } else if (situation == "database") {
            QVERIFY(ready.station.exec("DROP TABLE LOGPROC"));
        }

        SyncRunState state;
        CannedPrompter prompter;
        const auto web = makeWebStepExecutor(*ready.dm, state, {});
        if (const Result<SyncRun::Outcome> ran = SyncRun(*ready.dm, state, prompter, *web).execute(); !ran)
            QCOMPARE(situation, QStringLiteral("database")); // only this one ends the run with a failure
        const QStringList lines = linesOf(ProgramLog::filePath());
        QVERIFY2(malformed(lines).isEmpty(), qPrintable(malformed(lines).join('\n')));
        for (const QString &pattern : expected) {
            const QRegularExpression shape(pattern);
            QVERIFY2(std::any_of(lines.begin(), lines.end(),
                                 [&](const QString &line) { return shape.match(line).hasMatch(); }),
                     qPrintable(pattern + "\n---\n" + lines.join('\n')));
        }
        const QString all = lines.join('\n');
        for (const QString &secret : secretsOf(demo))
            QVERIFY2(!secret.isEmpty() && !all.contains(secret), qPrintable(secret));
    }

    // korvsync's stay in the log: its start with version and pid, its run, its end.
    void korvsyncStartsAndEnds()
    {
        DemoServices demo;
        ReadyStation ready;
        openDemoStation(demo, ready);
        if (QTest::currentTestFailed())
            return;
        QProcess tool;
        const QString log = startKorvsync(ready, tool);
        QVERIFY(tool.waitForFinished(120000));
        QCOMPARE(tool.exitCode(), 0);
        const QStringList lines = linesOf(log);
        const QStringList own = lines.filter(QRegularExpression(R"( korvsync\[\d+\] )"));
        QVERIFY2(own.size() >= 3, qPrintable(lines.join('\n')));
        QVERIFY(QRegularExpression(
                    R"(start: korvsync \d+\.\d+\.\d+ started, pid \d+, INI .+KORVCon\.ini, log folder .+/logs$)")
                    .match(own.first())
                    .hasMatch());
        QVERIFY(own.filter("sync: run succeeded").size() == 1);
        QVERIFY2(own.last().endsWith("end: ended, exit code 0"), qPrintable(own.last()));
        const QString all = lines.join('\n');
        for (const QString &secret : secretsOf(demo))
            QVERIFY2(!all.contains(secret), qPrintable(secret));
    }

    // The updater's database failures reach the log with what it was doing.
    void updaterDatabaseFailureIsLogged()
    {
        OpenLog log;
        const QString ini = log.dir.filePath(QStringLiteral("KORVCon.ini"));
        const QString missing = log.dir.filePath(QStringLiteral("nao-existe/korvcon.fdb"));
        QVERIFY(ConfigFile(ini).writeString("Database", "PathDB", missing));
        UpdaterTdm dm(ini);
        QCOMPARE(dm.start(), UpdaterTdm::StartResult::DatabaseUnreachable);
        const QStringList lines = linesOf(log.file()).filter(QStringLiteral(" db: attach to "));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(missing) && lines[0].contains(QStringLiteral(" failed: ")), qPrintable(lines[0]));
    }

    // A program killed in the middle of its work: what it wrote before is in the file, whole
    // (nothing waits in a buffer of the process), and no piece of a line is left.
    // SIGTERM while the web service holds the export's answer longer than the program's
    // deadline after a signal: korvsync waits for the answer, writes the web ids back and
    // stops at its next safe point (exit 3). Cut short, the orders the web stored would be
    // sent again as new ones by the next run.
    void aSignalDuringAnExportWaitsForItsWebIds()
    {
        DemoServices demo;
        ReadyStation ready;
        openDemoStation(demo, ready);
        if (QTest::currentTestFailed())
            return;
        std::atomic<bool> exportArrived{false};
        demo.web.setFallback([&](const ReceivedRequest &request) {
            if (request.path == "/ws/refreshaDia_L2W.php") {
                exportArrived = true;
                std::this_thread::sleep_for(std::chrono::seconds(8)); // past the 5 s after the signal
            }
            return demo.unit.answer(request);
        });
        QProcess tool;
        const QString log = startKorvsync(ready, tool);
        QVERIFY(tool.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(exportArrived, 60000);
        QCOMPARE(::kill(pid_t(tool.processId()), SIGTERM), 0);
        QVERIFY(tool.waitForFinished(60000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(tool.exitCode() == 3, qPrintable(QStringLiteral("exit code %1: %2").arg(tool.exitCode()).arg(err)));
        QVERIFY2(!err.contains(QStringLiteral("não terminou")), qPrintable(err));
        // Only the order not attended yet still waits; the others carry their web ids.
        QCOMPARE(ready.station.scalar("SELECT LIST(ID_PEDVEN_L, ' ') FROM PEDVEN WHERE OP_CHANGED_L = 1").toString(),
                 QStringLiteral("1004"));
        QCOMPARE(
            ready.station.scalar("SELECT COUNT(*) FROM PEDVEN WHERE OP_CHANGED_L = 0 AND ID_PEDVEN_WPK > 0").toInt(),
            3);
        QVERIFY(linesOf(log).filter(" korvsync[").filter("não terminou").isEmpty());
    }

    void aKilledProgramKeepsItsLines()
    {
        DemoServices demo;
        ReadyStation ready;
        openDemoStation(demo, ready);
        if (QTest::currentTestFailed())
            return;
        // The day list answers only after a while: korvsync is killed while it waits.
        demo.web.enqueue("/ws/lstDiasRefreshar2.php",
                         {R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":0}])", 200, 8000});
        QProcess tool;
        const QString log = startKorvsync(ready, tool);
        QVERIFY(tool.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!linesOf(log).filter(" korvsync[").isEmpty()
                                     && !demo.web.requests("/ws/lstDiasRefreshar2.php").empty(),
                                 60000);
        tool.kill();
        QVERIFY(tool.waitForFinished());
        const QStringList lines = linesOf(log);
        QVERIFY2(malformed(lines).isEmpty(), qPrintable(malformed(lines).join('\n')));
        QVERIFY(lines.filter(QRegularExpression(R"( korvsync\[\d+\] start: korvsync )")).size() == 1);
        QVERIFY(lines.filter(" korvsync[").filter("end: ").isEmpty()); // it never came to its end
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith('\n'));
    }

private:
    QTemporaryDir m_state; // the user's state folder of this run
};

QTEST_GUILESS_MAIN(TestProgramLog)
#include "tst_programlog.moc"
