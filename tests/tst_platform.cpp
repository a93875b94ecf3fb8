#include "fixtures/StuckEngine.h"
#include "fixtures/TestStation.h"
#include "fixtures/Unprivileged.h"
#include "websvc/LocalWebService.h"

#include "config/ConfigFile.h"
#include "db/EngineWait.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/VersionInfo.h"
#include "text/Version.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

class TestPlatform : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;

    // Starts a copy of the client under `name` in `folder`, with its own (station-less) INI.
    std::unique_ptr<QProcess> startClient(const QString &folder, const QString &name)
    {
        const QString program = folder + QLatin1Char('/') + name;
        if (!QFile::exists(program))
            QFile::copy(TestEnvironment::binaryDir() + QStringLiteral("/KORVCon"), program);
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        process->setProcessEnvironment(env);
        process->setProgram(program);
        process->start();
        return process;
    }
    // The client has passed the instance check once its window wrote the version.
    static bool clientIsUp(const QString &iniPath)
    {
        return !ConfigFile(iniPath).readString(QStringLiteral("Sobre"), QStringLiteral("vAtual")).isEmpty();
    }

private slots:
    void versionForms_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("release");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.2.3") << 1 << 2 << 3 << "01002003"
                               << "1.2.3";
        QTest::newRow("10.0.45") << 10 << 0 << 45 << "10000045"
                                 << "10.0.45";
        QTest::newRow("2.120.999") << 2 << 120 << 999 << "02120999"
                                   << "2.120.999";
    }
    void versionForms()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, release);
        QFETCH(QString, code);
        QFETCH(QString, text);
        ProgramVersion version{major, minor, release, 77};
        QCOMPARE(version.code(), code);
        QCOMPARE(version.text(), text);
        ProgramVersion back;
        QVERIFY(ProgramVersion::fromCode(code, back));
        QCOMPARE(back.text(), text);
        QCOMPARE(ProgramVersion::textOfCode(code), text);
    }

    void unreadableVersionCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("short") << "0100200";
        QTest::newRow("letters") << "01a02003";
        QTest::newRow("version text") << "1.0.0";
        QTest::newRow("empty") << "";
    }
    void unreadableVersionCodes()
    {
        QFETCH(QString, code);
        ProgramVersion version;
        QVERIFY(!ProgramVersion::fromCode(code, version));
        QCOMPARE(ProgramVersion::textOfCode(code), code);
    }

    // The running client reports the version its executable carries, and that is the
    // project's version: the code it writes at start is the project version's code.
    void runningClientReportsTheProjectVersion()
    {
        QTemporaryDir folder;
        auto client = startClient(folder.path(), QStringLiteral("KORVCon"));
        QVERIFY(client->waitForStarted());
        const QString ini = folder.filePath(QStringLiteral("KORVCon.ini"));
        QTRY_VERIFY_WITH_TIMEOUT(clientIsUp(ini), 60000);
        const QString written = ConfigFile(ini).readString(QStringLiteral("Sobre"), QStringLiteral("vAtual"));
        client->kill();
        client->waitForFinished(10000);
        const QStringList parts = QStringLiteral(KORV_PROJECT_VERSION).split(QLatin1Char('.'));
        QVERIFY(parts.size() >= 3);
        const ProgramVersion project{parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), 0};
        QCOMPARE(written, project.code());
        QCOMPARE(embeddedVersionCode(folder.filePath(QStringLiteral("KORVCon"))), written);
    }

    void buildInfoOfAnotherExecutable()
    {
        const QString client = TestEnvironment::binaryDir() + QStringLiteral("/KORVCon");
        QCOMPARE(embeddedVersionCode(client), TVersionInfo().fileVersion().code());
    }

    void buildInfoWithoutVersion_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: the file does not exist
        QTest::newRow("no such file") << QByteArray();
        QTest::newRow("text file") << QByteArray("#!/bin/sh\necho KORVVER1\n");
        QFile tool(QStringLiteral("/bin/true"));
        QTest::newRow("executable without version")
            << (tool.open(QIODevice::ReadOnly) ? tool.readAll() : QByteArray("x"));
        QFile client(TestEnvironment::binaryDir() + QStringLiteral("/KORVCon"));
        QTest::newRow("truncated executable")
            << (client.open(QIODevice::ReadOnly) ? client.read(4096) : QByteArray("y"));
    }
    void buildInfoWithoutVersion()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KORVCon"));
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(embeddedVersionCode(path), QStringLiteral("1.0.0"));
    }

    void secondCopyEndsWithCodeOne()
    {
        QTemporaryDir folder;
        auto first = startClient(folder.path(), QStringLiteral("KORVCon"));
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(clientIsUp(folder.filePath(QStringLiteral("KORVCon.ini"))), 60000);

        auto second = startClient(folder.path(), QStringLiteral("KORVCon"));
        QVERIFY(second->waitForFinished(60000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        QVERIFY(second->readAllStandardOutput().isEmpty());
        QCOMPARE(first->state(), QProcess::Running);

        // A copy under another name has a lock of its own.
        auto renamed = startClient(folder.path(), QStringLiteral("KORVCon2"));
        QTRY_VERIFY_WITH_TIMEOUT(clientIsUp(folder.filePath(QStringLiteral("KORVCon2.ini"))), 60000);
        QCOMPARE(renamed->state(), QProcess::Running);

        for (QProcess *p : {first.get(), renamed.get()}) {
            p->kill();
            p->waitForFinished(10000);
        }
        // Once the first copy is gone the name is free again.
        SingleInstance again(QStringLiteral("KORVCon"));
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        QCOMPARE(again.acquire(), SingleInstance::Result::First);
        SingleInstance twice(QStringLiteral("KORVCon"));
        QCOMPARE(twice.acquire(), SingleInstance::Result::AlreadyRunning);
    }

    // A second start calls the copy that holds the lock (here this test), is answered, and
    // ends with 1; the lock decides, not the socket.
    void secondStartCallsTheRunningCopy()
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        QTemporaryDir folder;
        const QString program = QStringLiteral("KORVConCall");
        const QString name = SingleInstance::nameForExecutable(folder.filePath(program));
        int calls = 0;
        {
            SingleInstance running(name);
            QCOMPARE(running.acquire(), SingleInstance::Result::First);
            QVERIFY(running.listen([&calls] { ++calls; }));
            auto second = startClient(folder.path(), program);
            QVERIFY(second->waitForStarted());
            QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 60000);
            QCOMPARE(second->exitStatus(), QProcess::NormalExit);
            QCOMPARE(second->exitCode(), 1);
            QCOMPARE(calls, 1);
            QVERIFY(!QFile::exists(folder.filePath(program + QStringLiteral(".ini")))); // it started nothing
            QVERIFY(second->readAllStandardError().isEmpty());
        }
        // Lock released, socket file left behind (as after a crash): the next copy starts.
        QFile stale(SingleInstance::socketPathFor(name));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        auto next = startClient(folder.path(), program);
        QTRY_VERIFY_WITH_TIMEOUT(clientIsUp(folder.filePath(program + QStringLiteral(".ini"))), 60000);
        // It answers a later start's call once its window is up.
        QTRY_VERIFY_WITH_TIMEOUT(SingleInstance(name).callRunning(), 60000);
        QCOMPARE(next->state(), QProcess::Running);
        next->kill();
        next->waitForFinished(10000);
        QCOMPARE(calls, 1);
    }

    // One copy per installation: the same user starts a second station's client from
    // another folder and it runs; a start refused because this installation's client runs
    // but does not come forward says so instead of ending without a word.
    void oneCopyPerInstallation()
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        QTemporaryDir first;
        QTemporaryDir second;
        auto one = startClient(first.path(), QStringLiteral("KORVCon"));
        QTRY_VERIFY_WITH_TIMEOUT(clientIsUp(first.filePath(QStringLiteral("KORVCon.ini"))), 60000);
        auto other = startClient(second.path(), QStringLiteral("KORVCon"));
        QTRY_VERIFY_WITH_TIMEOUT(clientIsUp(second.filePath(QStringLiteral("KORVCon.ini"))), 60000);
        QCOMPARE(one->state(), QProcess::Running);
        QCOMPARE(other->state(), QProcess::Running);
        for (QProcess *p : {one.get(), other.get()}) {
            p->kill();
            p->waitForFinished(10000);
        }

        // This test holds the installation's lock and never answers a call.
        QTemporaryDir silent;
        QVERIFY(QFile::copy(TestEnvironment::binaryDir() + QStringLiteral("/KORVCon"),
                            silent.filePath(QStringLiteral("KORVCon"))));
        SingleInstance holder(SingleInstance::nameForExecutable(silent.filePath(QStringLiteral("KORVCon"))));
        QCOMPARE(holder.acquire(), SingleInstance::Result::First);
        auto refused = startClient(silent.path(), QStringLiteral("KORVCon"));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += refused->readAllStandardError()).contains("não respondeu"), 60000);
        QVERIFY2(QString::fromUtf8(said).contains(
                     QStringLiteral("O KORV - Gestão de Contratos desta instalação (%1) já está em execução")
                         .arg(QFileInfo(silent.path()).canonicalFilePath())),
                 said.constData());
        // Its message box is up (nobody answers it here): the start did not end silently.
        QCOMPARE(refused->state(), QProcess::Running);
        QVERIFY(!QFile::exists(silent.filePath(QStringLiteral("KORVCon.ini"))));
        refused->kill();
        refused->waitForFinished(10000);
    }

    // SIGTERM during a run ends the client within seconds: the run stops at its next safe
    // point (its log says so), no run starts because of the signal, the window closes
    // without asking.
    void terminationDuringARunEndsTheClient()
    {
        LocalWebService service;
        const Result<void> started = service.start();
        QVERIFY2(started, qPrintable(started.failure().reason));
        const std::string dayList = "/ws/lstDiasRefreshar2.php";
        service.enqueue(dayList, ScriptedReply{R"([{"ID_ERRO":0,"QT_DIAS_REFRESHAR":0}])", 200, 20000});
        TestStation station;
        QVERIFY(station.createDatabase());
        station.writeStation();
        QVERIFY(station.writeUnitParameters());
        QVERIFY(service.configure(station.iniPath()));
        const ConfigFile ini(station.iniPath());
        QVERIFY(ini.writeString("Preferences", "syncOnStart", "1"));
        QVERIFY(ini.writeString("Preferences", "syncOnQuit", "1"));

        auto client = startClient(station.folder(), QStringLiteral("KORVCon"));
        QVERIFY(client->waitForStarted());
        // The start-up run waits for the day list.
        QTRY_VERIFY_WITH_TIMEOUT(service.requests(dayList).size() == 1, 60000);
        client->terminate();
        QVERIFY2(client->waitForFinished(10000), "the client did not end on SIGTERM");
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->exitCode(), 0);
        QCOMPARE(service.requests(dayList).size(), size_t(1));
        QCOMPARE(station.scalar(QStringLiteral("SELECT COUNT(*) FROM LOGPROC")).toInt(), 1);
        const QString log = station.scalar(QStringLiteral("SELECT DS_LOGPROC FROM LOGPROC")).toString();
        QVERIFY2(log.contains(QStringLiteral("Atualização interrompida")), qPrintable(log));
    }

    // A lock file that may not be used refuses the start with a reason instead of letting a
    // second copy run: a link in its place (never followed), and another user's file.
    void unusableLockFileSaysWhy_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a symbolic link") << true;
        QTest::newRow("another user's file") << false;
    }
    void unusableLockFileSaysWhy()
    {
        QFETCH(bool, link);
        QTemporaryDir runtime;
        // Everybody may make files there, as in /tmp.
        QVERIFY(::chmod(QFile::encodeName(runtime.path()).constData(), 01777) == 0);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        const QString name = QStringLiteral("KORVCon-trava");
        const QString lockPath = SingleInstance::lockPathFor(name);
        const QString target = runtime.filePath(QStringLiteral("alvo"));
        if (link) {
            QVERIFY(QFile::link(target, lockPath));
            SingleInstance instance(name);
            QCOMPARE(instance.acquire(), SingleInstance::Result::Refused);
            QVERIFY2(instance.problem().contains(QStringLiteral("link simbólico")), qPrintable(instance.problem()));
            QVERIFY(instance.problem().contains(lockPath));
            QVERIFY(!QFile::exists(target)); // the link was not followed
        } else {
            if (::geteuid() != 0)
                QSKIP("another user's file needs root to make it");
            SingleInstance owner(name);
            QCOMPARE(owner.acquire(), SingleInstance::Result::First); // root's file, mode 0600
            QCOMPARE(runUnprivileged([name, lockPath] {
                         SingleInstance other(name);
                         return other.acquire() == SingleInstance::Result::Refused
                                && other.problem().contains(QStringLiteral("pertence a outro usuário"))
                                && other.problem().contains(lockPath);
                     }),
                     1);
        }
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }

    // The client and the updater end within seconds of SIGTERM even while the database
    // engine holds them (its shared memory left locked by a program killed inside CREATE
    // DATABASE), the wait past Installation/DatabaseWaitSeconds written to the program log
    // meanwhile; and so does the updater on an engine that answers, whose library took the
    // signal at the updater's first attach.
    void windowProgramsEndOnASignal_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("stuck");
        QTest::newRow("client, engine stuck") << "KORVCon" << true;
        QTest::newRow("updater, engine stuck") << "KORVCON_UPDATE" << true;
        QTest::newRow("updater, database open") << "KORVCON_UPDATE" << false;
    }
    void windowProgramsEndOnASignal()
    {
        QFETCH(QString, program);
        QFETCH(bool, stuck);
        QVERIFY(TestEnvironment::prepareEngine());
        TestStation station;
        QVERIFY(station.createDatabase());
        station.writeStation();
        QVERIFY(ConfigFile(station.iniPath()).write(Settings::DatabaseWaitSeconds, "1"));
        const QString executable = station.folder() + "/" + program;
        QVERIFY(QFile::copy(TestEnvironment::binaryDir() + "/" + program, executable));
        std::unique_ptr<StuckEngine> engine;
        if (stuck) {
            engine = std::make_unique<StuckEngine>();
            QVERIFY(engine->isStuck());
        }
        QProcessEnvironment environment = engine ? engine->environment() : QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(executable);
        QVERIFY(process.waitForStarted());
        const auto log = [&station] {
            QFile file(station.folder() + "/logs/korvcon.log");
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        if (stuck) {
            const QString stall =
                EngineWait::stallText(1, EngineWait::Call::Attach, station.databasePath(), engine->lockFolder());
            QTRY_VERIFY_WITH_TIMEOUT(log().contains(stall), 30000);
        } else {
            // Its window answers once the database was opened.
            qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
            QTRY_VERIFY_WITH_TIMEOUT(SingleInstance(SingleInstance::nameForExecutable(executable)).callRunning(200),
                                     30000);
        }
        QCOMPARE(process.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
        QVERIFY2(process.waitForFinished(30000), "still running after SIGTERM");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + SIGTERM);
        QVERIFY2(log().contains("não terminou em 5 s depois do sinal SIGTERM"), qPrintable(log()));
    }

    // The signal handler only wakes the event loop: it never blocks, even when more
    // signals come than the wake-up channel holds, and leaves errno as it found it.
    void terminationHandlerNeverBlocksAndKeepsErrno()
    {
        TerminationSignals termination;
        QSignalSpy requested(&termination, &TerminationSignals::terminationRequested);
        for (int i = 0; i < 100000; ++i)
            ::raise(SIGTERM);
        errno = EDOM;
        ::raise(SIGTERM);
        QCOMPARE(errno, EDOM);
        QTRY_VERIFY(requested.count() >= 1);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
