#include "fixtures/ScriptedSteps.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/StuckEngine.h"
#include "fixtures/TestStation.h"

#include "websvc/LocalWebService.h"
#include "engine/sync/StationSyncLock.h"
#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "db/EngineWait.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QtTest>

#include <csignal>

namespace {

// Path under which replies are queued and under which the received requests are looked up.
const std::string kDayList = "/ws/lstDiasRefreshar2.php";
// ID_ERRO 0 with zero days: the run succeeds with "Sem atualizações.". Other ID_ERRO values, as in
// runs_data, make it fail.
const char *kNothingNew = R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":0}])";

// What a run of the tool gave back.
struct ToolRun
{
    int code = -1;
    QStringList out; // standard output, by line
    QString err;
};

} // namespace

// korvsync as an administrator's timer runs it: a separate process on a station's INI file.
class TestKorvsync : public QObject
{
    Q_OBJECT

    LocalWebService m_service;

    static QString tool() { return TestEnvironment::binaryDir() + QStringLiteral("/korvsync"); }

    static ToolRun run(const QStringList &arguments)
    {
        QProcess process;
        process.start(tool(), arguments);
        ToolRun result;
        if (!process.waitForFinished(120000))
            return result;
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // korvsync started on `station` while the web holds the day list for a minute: true once
    // the run is caught holding the station, waiting for the reply.
    bool startHeldRun(const TestStation &station, QProcess &process)
    {
        m_service.enqueue(kDayList, {kNothingNew, 200, 60000});
        process.start(tool(), {"--ini", station.iniPath()});
        return process.waitForStarted()
               && QTest::qWaitFor([this] { return !m_service.requests(kDayList).empty(); }, 60000);
    }

    // A station served by the local web service.
    bool prepare(TestStation &station)
    {
        // The database and its parameters come first, then the INI file that names them, and last
        // the service is set up for that INI file. False means the station is not usable and the
        // test must not go on.
        if (!station.createDatabase() || !station.writeUnitParameters())
            return false;
        station.writeStation();
        return m_service.configure(station.iniPath());
    }

    // Whether the program, having come to the file, waits for a lock on it held by another:
    // in the lock's queue (/proc/locks), or holding the engine's start lock (fb_init) while it
    // has the file open.
    static bool waitsOnLock(qint64 pid, const QString &lockFolder, const QString &path)
    {
        // As /proc/locks names a file: major:minor:inode.
        const auto fileId = [](const QString &file) {
            struct stat status = {};
            if (::stat(QFile::encodeName(file).constData(), &status) != 0)
                return QStringLiteral("-");
            return QStringLiteral("%1:%2:%3")
                .arg(major(status.st_dev), 2, 16, QLatin1Char('0'))
                .arg(minor(status.st_dev), 2, 16, QLatin1Char('0'))
                .arg(status.st_ino);
        };
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        bool queued = false;
        bool holdsStart = false;
        const QString start = fileId(lockFolder + QStringLiteral("/fb_init"));
        const QString table = fileId(path);
        for (const QByteArray &line : locks.readAll().split('\n')) {
            QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const bool blocked = fields.size() > 1 && fields[1] == QLatin1String("->");
            if (blocked)
                fields.removeAt(1);
            if (fields.size() < 6 || fields[4] != QString::number(pid))
                continue;
            queued = queued || (blocked && fields[5] == table);
            holdsStart = holdsStart || (!blocked && fields[5] == start);
        }
        if (queued)
            return true;
        if (!holdsStart)
            return false;
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::Files | QDir::System))
            if (descriptor.symLinkTarget() == QFileInfo(path).absoluteFilePath())
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        QVERIFY(m_service.start());
        // A tool that was not built is reported here once, instead of as a -1 in every test.
        QVERIFY(QFileInfo(tool()).isExecutable());
    }
    // Runs before every test and every data row, so request counts cover the current row alone.
    void init() { m_service.clearRequests(); }

    void setupErrors_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("no arguments") << "none"
                                      << "uso: korvsync --ini";
        QTest::newRow("unknown option") << "unknown"
                                        << "opção desconhecida: frobnicate";
        QTest::newRow("option without its value") << "novalue"
                                                  << "argumentos inválidos";
        QTest::newRow("missing INI") << "missing"
                                     << "arquivo INI não encontrado";
        QTest::newRow("station not configured") << "unconfigured"
                                                << "estação não configurada";
        QTest::newRow("database unreachable") << "nodatabase"
                                              << "base de dados inacessível";
    }
    void setupErrors()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        TestStation station;
        QStringList arguments = {"--ini", station.iniPath()};
        if (situation == "none")
            arguments.clear();
        else if (situation == "unknown")
            arguments << "--frobnicate";
        else if (situation == "novalue")
            arguments = {"--ini"};
        else if (situation == "unconfigured")
            (void)ConfigFile(station.iniPath()).writeString("Preferences", "syncOnStart", "0");
        else if (situation == "nodatabase")
            station.writeStation(); // names a database file that does not exist
        const ToolRun result = run(arguments);
        QCOMPARE(result.code, 2);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
        QVERIFY(m_service.requests(kDayList).empty());
    }

    // An administrator reads the help in Portuguese, whichever way it is asked for.
    void helpInPortuguese_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << "--help";
        QTest::newRow("-h") << "-h";
        QTest::newRow("-?") << "-?";
    }
    void helpInPortuguese()
    {
        QFETCH(QString, option);
        const ToolRun result = run({option});
        QCOMPARE(result.code, 0);
        const QString text = result.out.join('\n');
        QVERIFY2(text.startsWith(QStringLiteral("Uso: korvsync --ini ARQUIVO")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("mostra esta ajuda")));
        for (const char *english : {"Usage", "Options", "Displays", "help on"})
            QVERIFY2(!text.contains(QLatin1String(english)), english);
    }

    void runs_data()
    {
        QTest::addColumn<QString>("reply"); // of the day-list request; empty: none expected
        QTest::addColumn<bool>("pendingStep");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("secondLine");
        QTest::newRow("nothing new") << kNothingNew << false << 0 << "Sem atualizações.";
        QTest::newRow("refused") << R"([{"ID_ERRO":3,"DS_ERRO":"Unidade bloqueada"}])" << false << 1
                                 << "ERRO API WEB: Unidade bloqueada";
        QTest::newRow("outdated version answered No")
            << R"([{"ID_ERRO":5,"DS_ERRO":"versão"}])" << false << 1 << "Versao desatualizada";
        QTest::newRow("a step that fails") << "" << true << 1 << "ERRO API WEB";
    }
    void runs()
    {
        QFETCH(QString, reply);
        QFETCH(bool, pendingStep);
        QFETCH(int, code);
        QFETCH(QString, secondLine);
        TestStation station;
        QVERIFY(prepare(station));
        if (pendingStep)
            QVERIFY(SyncRows::addPending(station, 1, "2024-05-10"));
        if (!reply.isEmpty())
            m_service.enqueue(kDayList, {reply.toStdString()});

        const ToolRun result = run({"--ini", station.iniPath()});
        QCOMPARE(result.code, code);
        // The processing log, one line per line, as stored in LOGPROC.
        QVERIFY2(result.out.size() >= 4, qPrintable(result.out.join('|') + result.err));
        QVERIFY(result.out[0].endsWith(" - Recepção"));
        QCOMPARE(result.out[1], secondLine);
        QVERIFY(result.out.last().startsWith("Tempo de execução: "));
        QCOMPARE(station.scalar("SELECT DS_LOGPROC FROM LOGPROC").toString(), result.out.join('\r'));
        QCOMPARE(m_service.requests(kDayList).size(), size_t(reply.isEmpty() ? 0 : 1));
        QCOMPARE(result.err.contains("respondida Não"), secondLine == "Versao desatualizada");
        QCOMPARE(
            !station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pDT_LAST_UPDT_PROCSE'").isNull(),
            code == 0);
    }

    // A run that finds no connection says, after the fixed line, which address it tried and
    // why: a closed port, or a certificate made for another name.
    void offlineSaysWhereAndWhy_data()
    {
        QTest::addColumn<QString>("probe"); // {port}: the local web service's
        QTest::addColumn<QString>("cause");
        QTest::newRow("closed port") << "https://127.0.0.1:1/"
                                     << "conexão recusada ou sem rota até o servidor";
        QTest::newRow("certificate for another name") << "https://[::ffff:127.0.0.1]:{port}/"
                                                      << "o certificado não é deste endereço";
    }
    void offlineSaysWhereAndWhy()
    {
        QFETCH(QString, probe);
        QFETCH(QString, cause);
        TestStation station;
        QVERIFY(prepare(station));
        probe.replace(QStringLiteral("{port}"), QString::number(QUrl(m_service.hostRoot()).port()));
        QVERIFY(ConfigFile(station.iniPath()).writeString("Installation", "ProbeAddress", probe));
        const ToolRun result = run({"--ini", station.iniPath()});
        QCOMPARE(result.code, 1);
        QVERIFY2(result.out.size() >= 2, qPrintable(result.out.join('|') + result.err));
        QCOMPARE(result.out[1], QStringLiteral("Falha ao atualizar (sem conexão web) - %1: %2").arg(probe, cause));
        QVERIFY(m_service.requests(kDayList).empty());
    }

    // On a workstation without a configured locale the log's dates are Portuguese all
    // through: "Finalizado em" as the first line's "dd/mm/yyyy hh:nn:ss".
    void portugueseDatesUnderTheCLocale()
    {
        TestStation station;
        QVERIFY(prepare(station));
        m_service.enqueue(kDayList, {kNothingNew});
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LANG", "LANGUAGE", "LC_ALL", "LC_TIME", "LC_NUMERIC"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process.setProcessEnvironment(env);
        process.start(tool(), {"--ini", station.iniPath()});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        const QStringList out = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d"));
        QVERIFY2(!out.isEmpty() && stamp.match(out.first()).hasMatch(), qPrintable(out.join('|')));
        const QStringList finished = out.filter(QStringLiteral("Finalizado em : "));
        QCOMPARE(finished.size(), 1);
        QVERIFY2(stamp.match(finished.first().mid(QStringLiteral("Finalizado em : ").size())).hasMatch(),
                 qPrintable(finished.first()));
        QVERIFY2(out.filter(QStringLiteral("Tempo de execução: ")).value(0).contains(QLatin1Char(',')),
                 qPrintable(out.join('|')));
    }

    void fullResynchronisationWithoutAsking()
    {
        TestStation station;
        QVERIFY(prepare(station));
        QVERIFY(station.exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT', '2025-01-01 00:00:01')"));
        QVERIFY(SyncRows::addPending(station, 1, "2024-05-10"));
        m_service.enqueue(kDayList, {kNothingNew});
        const ToolRun result = run({"--ini", station.iniPath(), "--full"});
        QCOMPARE(result.code, 0);
        const auto requests = m_service.requests(kDayList);
        QCOMPARE(requests.size(), size_t(1));
        QVERIFY(requests[0].body.find(R"("DT_LAST_UPDT":"2006-01-10 00:00:01")") != std::string::npos);
        QCOMPARE(SyncRows::states(station), QStringList{"1:00"});
    }

    // A start on a full disk cannot record FirstAccess: the INI file keeps every byte (the
    // station's setup with it), korvsync says why, and the next start, with space again, runs.
    void fullDiskKeepsTheStationSetup()
    {
        SmallDisk disk;
        if (!disk.available())
            QSKIP(qPrintable(disk.problem()));
        TestStation station;
        QVERIFY(prepare(station));
        const QString ini = disk.filePath(QStringLiteral("KORVCon.ini"));
        QVERIFY(QFile::copy(station.iniPath(), ini));
        QVERIFY(QFile::copy(SecretStore::pathFor(station.iniPath()), SecretStore::pathFor(ini))
                || !QFile::exists(SecretStore::pathFor(station.iniPath())));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        m_service.enqueue(kDayList, {kNothingNew});

        disk.fill();
        const ToolRun full = run({"--ini", ini});
        QVERIFY2(full.err.contains(QStringLiteral("disco cheio")), qPrintable(full.err));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close();

        disk.release();
        m_service.enqueue(kDayList, {kNothingNew});
        const ToolRun freed = run({"--ini", ini});
        QCOMPARE(freed.code, 0);
        QVERIFY2(!freed.err.contains(QStringLiteral("disco cheio")), qPrintable(freed.err));
        QCOMPARE(ConfigFile(ini).readString("InfoDispositivo", "ID_UNIDADE_ESTACAO"), QStringLiteral("7"));
    }

    void busyStation()
    {
        TestStation station;
        QVERIFY(prepare(station));
        StationSyncLock client(station.iniPath());
        QCOMPARE(client.tryLock(), StationSyncLock::Result::Acquired);
        for (const QStringList &extra : {QStringList(), QStringList{"--full"}}) {
            const ToolRun result = run(QStringList{"--ini", station.iniPath()} + extra);
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains("estação ocupada"), qPrintable(result.err));
        }
        QVERIFY(m_service.requests(kDayList).empty());
        QCOMPARE(station.scalar("SELECT COUNT(*) FROM LOGPROC").toInt(), 0);
    }

    // Another INI file reaches the same database through a hard link in another folder:
    // the station is the file, so its run is refused while the first one holds it, and
    // runs once it is let go.
    void busyThroughAHardLink()
    {
        TestStation station;
        QVERIFY(prepare(station));
        TestStation other;
        const QString link = QDir(other.folder()).filePath(QStringLiteral("outro-nome.fdb"));
        QCOMPARE(::link(QFile::encodeName(station.databasePath()).constData(), QFile::encodeName(link).constData()), 0);
        QVERIFY(QFile::copy(station.iniPath(), other.iniPath()));
        QVERIFY(QFile::copy(SecretStore::pathFor(station.iniPath()), SecretStore::pathFor(other.iniPath()))
                || !QFile::exists(SecretStore::pathFor(station.iniPath())));
        QVERIFY(ConfigFile(other.iniPath()).writeString("Database", "PathDB", link));

        StationSyncLock client(station.iniPath());
        QCOMPARE(client.tryLock(), StationSyncLock::Result::Acquired);
        const ToolRun busy = run({"--ini", other.iniPath()});
        QCOMPARE(busy.code, 1);
        QVERIFY2(busy.err.contains("estação ocupada"), qPrintable(busy.err));
        QVERIFY(m_service.requests(kDayList).empty());

        client.unlock();
        m_service.enqueue(kDayList, {kNothingNew});
        const ToolRun free = run({"--ini", other.iniPath()});
        QCOMPARE(free.code, 0);
    }

    void aKilledRunLeavesTheStationFree()
    {
        TestStation station;
        QVERIFY(prepare(station));
        QProcess process;
        QVERIFY(startHeldRun(station, process));
        StationSyncLock probe(station.iniPath());
        QCOMPARE(probe.tryLock(), StationSyncLock::Result::Busy);
        process.kill();
        QVERIFY(process.waitForFinished());

        QCOMPARE(probe.tryLock(), StationSyncLock::Result::Acquired);
        probe.unlock();
        m_service.enqueue(kDayList, {kNothingNew});
        QCOMPARE(run({"--ini", station.iniPath()}).code, 0);
    }

    // SIGTERM or SIGINT while the web holds the day list: the run stops at once at that
    // safe point, says so, writes its log entry, frees the station and exits with 3; the
    // marks stay, and the next run works.
    // The embedded engine stuck on its shared memory (a program killed inside CREATE
    // DATABASE left the engine's mutex locked) never holds a run for ever: past
    // Installation/DatabaseWaitSeconds korvsync ends as with an unreachable database (2),
    // saying why; a stop signal ends it within seconds while it waits in there.
    void aStuckEngineNeverHoldsTheRun_data()
    {
        QTest::addColumn<int>("signal"); // 0: the wait's bound ends it
        QTest::newRow("bound") << 0;
        QTest::newRow("SIGTERM") << SIGTERM;
    }
    void aStuckEngineNeverHoldsTheRun()
    {
        QFETCH(int, signal);
        TestStation station;
        QVERIFY(prepare(station));
        QVERIFY(ConfigFile(station.iniPath()).write(Settings::DatabaseWaitSeconds, signal ? "600" : "2"));
        const StuckEngine engine;
        QVERIFY(engine.isStuck());
        QProcess process;
        process.setProcessEnvironment(engine.environment());
        process.start(tool(), {"--ini", station.iniPath()});
        QVERIFY(process.waitForStarted());
        if (signal) {
            QTRY_VERIFY_WITH_TIMEOUT(engine.isInside(process.processId()), 30000);
            QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        }
        QVERIFY2(process.waitForFinished(30000), "korvsync still waits on the engine");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), signal ? 128 + signal : 2);
        const QString said =
            signal ? QStringLiteral("não terminou em 5 s depois do sinal SIGTERM")
                   : EngineWait::stallText(2, EngineWait::Call::Attach, station.databasePath(), engine.lockFolder());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.startsWith("korvsync: " + said), qPrintable(err));
        QFile log(station.folder() + "/logs/korvcon.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(said));
        QVERIFY(m_service.requests(kDayList).empty());
    }

    // A run killed while the engine sets up a file of its shared memory (its first attach on
    // the machine) leaves that file blank in the lock folder; the next run opens the database
    // as usual. The system does not drop all of a killed program's locks at the same moment:
    // for a while the engine's start lock can be free while the killed run's lock on the blank
    // lock table is still held ("lingering"); a run starting then waits for that lock to go.
    void aRunKilledInItsFirstAttachHoldsUpNoOther_data()
    {
        QTest::addColumn<QString>("file"); // how the file's name begins
        QTest::addColumn<bool>("lingering");
        QTest::newRow("lock table") << "fb_lock_" << false;
        QTest::newRow("lock table, its lock lingering") << "fb_lock_" << true;
        QTest::newRow("monitoring memory") << "fb12_monitor_" << false;
        QTest::newRow("trace memory") << "fb12_trace" << false;
    }
    void aRunKilledInItsFirstAttachHoldsUpNoOther()
    {
        QFETCH(QString, file);
        QFETCH(bool, lingering);
        TestStation station;
        QVERIFY(prepare(station));
        QTemporaryDir lockFolder;
        QVERIFY(lockFolder.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), lockFolder.path());

        QProcess killed;
        QProcessEnvironment preloaded = environment;
        preloaded.insert(QStringLiteral("LD_PRELOAD"),
                         TestEnvironment::binaryDir() + QStringLiteral("/libkorv_dies_setting_up_engine_memory.so"));
        preloaded.insert(QStringLiteral("KORV_DIE_SETTING_UP"), file);
        killed.setProcessEnvironment(preloaded);
        killed.start(tool(), {"--ini", station.iniPath()});
        QVERIFY(killed.waitForFinished(60000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        const QFileInfoList left = QDir(lockFolder.path()).entryInfoList({file + "*"}, QDir::Files);
        QCOMPARE(left.size(), 1);
        QFile blank(left.first().filePath());
        QVERIFY(blank.open(QIODevice::ReadOnly));
        QCOMPARE(blank.read(64), QByteArray(64, '\0'));
        // The killed run's lock, held here in its stead.
        if (lingering)
            QCOMPARE(::flock(blank.handle(), LOCK_EX | LOCK_NB), 0);
        else
            blank.close();

        QProcess next;
        next.setProcessEnvironment(environment);
        m_service.enqueue(kDayList, {kNothingNew});
        next.start(tool(), {"--ini", station.iniPath()});
        QVERIFY(next.waitForStarted());
        if (lingering) {
            QTRY_VERIFY_WITH_TIMEOUT(waitsOnLock(next.processId(), lockFolder.path(), blank.fileName()), 30000);
            blank.close();
        }
        QVERIFY(next.waitForFinished(60000));
        const QString err = QString::fromUtf8(next.readAllStandardError());
        QVERIFY2(next.exitStatus() == QProcess::NormalExit && next.exitCode() == 0, qPrintable(err));
        QCOMPARE(m_service.requests(kDayList).size(), size_t(1));
    }

    void aSignalStopsTheRunCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void aSignalStopsTheRunCleanly()
    {
        QFETCH(int, signal);
        TestStation station;
        QVERIFY(prepare(station));
        QProcess process;
        QVERIFY(startHeldRun(station, process));
        QElapsedTimer stopping;
        stopping.start();
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(stopping.elapsed() < 30000, "the stop waited for the web");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 3);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains("interrompida"), qPrintable(err));
        const QString log = station.scalar("SELECT DS_LOGPROC FROM LOGPROC").toString();
        QVERIFY2(log.contains("Atualização interrompida: o programa foi encerrado"), qPrintable(log));
        QVERIFY(
            station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pDT_LAST_UPDT_PROCSE'").isNull());
        StationSyncLock probe(station.iniPath());
        QCOMPARE(probe.tryLock(), StationSyncLock::Result::Acquired);
        probe.unlock();
        m_service.enqueue(kDayList, {kNothingNew});
        QCOMPARE(run({"--ini", station.iniPath()}).code, 0);
    }
};

QTEST_GUILESS_MAIN(TestKorvsync)
#include "tst_korvsync.moc"
