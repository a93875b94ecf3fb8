/*
 * Checks the making of a station's database and INI file and the adding of its users, partly by
 * calling StationProvisioner in this process and partly by running the korvdb program as a child.
 * Each test function builds its own TestStation; its paths go into validSetup for direct calls or
 * into korvdbArguments for the program. The outcome is then read back through SQL, the INI file,
 * the exit code or the printed text. Refusals are followed, in many tests, by a look at what is
 * left on disk, since a failed create must leave the earlier state. A function with a _data
 * partner runs once for each row of it.
 */
#include "fixtures/HeldTransaction.h"
#include "fixtures/StuckEngine.h"
#include "fixtures/TestStation.h"

#include "korvdb/StationProvisioner.h"
#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "security/PasswordVerifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// Whether the call succeeded, its failure's reason put in `reason` for the checks that read it.
bool succeeds(const Result<void> &result, QString *reason)
{
    *reason = result.failure().reason;
    return result.ok();
}

// A setup that passes validation, from which tests spoil or change one thing at a time. The four
// ids differ (12, 34, 5, 3), so two of them written to each other's place would show up in
// provisionedStationOpens. The accents and the comma in the names are there to be read back
// unchanged. Tests that want a forced replacement set `overwrite` themselves.
StationSetup validSetup(const TestStation &station)
{
    StationSetup setup;
    setup.iniPath = station.iniPath();
    setup.databasePath = station.databasePath();
    setup.unitId = 12;
    setup.unitKey = QStringLiteral("UNIKEY");
    setup.unitDatabaseId = 34;
    setup.unitName = QStringLiteral("Unidade São João");
    setup.companyId = 5;
    setup.companyName = QStringLiteral("Empresa Ação");
    setup.stationId = 3;
    setup.stationKey = QStringLiteral("EST-3");
    setup.stationName = QStringLiteral("Recepção, sala 2");
    return setup;
}

// The command comes first and each option is followed by its value, so callers can append further
// options at the end. "12" is a whole element just once, which commandLine relies on when it swaps
// that value for a word. The names are shorter than those of validSetup, so the two sources of a
// station are not interchangeable in checks on names.
QStringList korvdbArguments(const TestStation &station)
{
    return {"create",
            "--ini",
            station.iniPath(),
            "--db",
            station.databasePath(),
            "--unit-id",
            "12",
            "--unit-key",
            "K",
            "--unit-db-id",
            "34",
            "--unit-name",
            "Unidade",
            "--company-id",
            "5",
            "--company-name",
            "Empresa",
            "--station-id",
            "3",
            "--station-key",
            "E",
            "--station-name",
            "Caixa"};
}

// Files that a create leaves beside the target while it builds the new database.
QStringList stagingFiles(const TestStation &station)
{
    // The names begin with a dot, so without QDir::Hidden the list would be empty on Unix. The
    // pattern must follow the real staging name: if it stopped matching, forceRefusals would still
    // pass its check for leftovers, while killedCreate would never see the build begin.
    return QDir(station.folder()).entryList({".korvcon.fdb.novo-*"}, QDir::Files | QDir::Hidden);
}

} // namespace

// The private slots are what Qt Test finds and runs. The class has no fields, so nothing passes
// from one test to the next through it, and tests can be run singly by name.
class TestProvisioning : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions altogether, so an engine that cannot be
    // prepared is reported once and not as a failure of each test.
    void initTestCase() { QVERIFY(TestEnvironment::prepareEngine()); }

    // `field` is a key for the chain of ifs in the test, not always a member's name. A new row
    // needs its own branch there; without one the setup stays valid and the test fails on finding
    // 0 problems where it expects 1.
    void badSpecificationsAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("no ini") << "ini"
                                << "--ini";
        QTest::newRow("no database") << "db"
                                     << "--db";
        QTest::newRow("unit id zero") << "unitId"
                                      << "--unit-id";
        QTest::newRow("station id negative") << "stationId"
                                             << "--station-id";
        QTest::newRow("empty unit key") << "unitKey"
                                        << "--unit-key";
        QTest::newRow("blank station name") << "stationName"
                                            << "--station-name";
        // A line break would let a name start a line of its own in the INI file; the value used,
        // "Unidade\n[Database]", would read as a new section header.
        QTest::newRow("line break in a name") << "newline"
                                              << "quebras de linha";
        // The test builds a key of 301 characters, one more than the 300 that the message must
        // mention.
        QTest::newRow("unit key too long") << "longKey"
                                           << "300 caracteres";
    }
    // Spoils one field, then asks both validate and provision, since provision has to refuse by
    // itself even when the caller never validated.
    void badSpecificationsAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, message);
        TestStation station;
        StationSetup setup = validSetup(station);
        // Shows that the starting point has no problem, so the single one found later comes from
        // the spoiled field.
        QVERIFY(StationProvisioner::validate(setup).isEmpty());
        if (field == "ini")
            setup.iniPath.clear();
        else if (field == "db")
            setup.databasePath = "  ";
        else if (field == "unitId")
            setup.unitId = 0;
        else if (field == "stationId")
            setup.stationId = -4;
        else if (field == "unitKey")
            setup.unitKey.clear();
        else if (field == "stationName")
            setup.stationName = "   ";
        else if (field == "newline")
            setup.unitName = "Unidade\n[Database]";
        else if (field == "longKey")
            setup.unitKey = QString(301, 'k');
        const QStringList problems = StationProvisioner::validate(setup);
        // Exactly one problem: a bad field must not also set off a second message that would
        // mislead the administrator.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(message), qPrintable(problems.first()));
        QString error;
        QVERIFY(!succeeds(StationProvisioner::provision(setup), &error));
        // These look at the station's own paths, not those in `setup`, which the "ini" and "db"
        // rows have blanked.
        QVERIFY(!QFileInfo::exists(station.databasePath()));
        QVERIFY(!QFileInfo::exists(station.iniPath()));
    }

    // Reads back what provision wrote to both places, the INI file and the PARAMETRO table.
    void provisionedStationOpens()
    {
        TestStation station;
        QString error;
        QVERIFY2(succeeds(StationProvisioner::provision(validSetup(station)), &error), qPrintable(error));
        const ConfigFile ini(station.iniPath());
        QCOMPARE(ini.readString("InfoDispositivo", "ID_UNIDADE_ESTACAO"), QStringLiteral("3"));
        QCOMPARE(ini.readString("InfoDispositivo", "CD_KEY_UNIDADE_ESTACAO"), QStringLiteral("EST-3"));
        QCOMPARE(ini.readString("InfoDispositivo", "NM_ESTACAO"), QStringLiteral("Recepção, sala 2"));
        // With "absent" as the default, a key that was never written would give "absent" and fail,
        // so this tells a written key from a missing one.
        QCOMPARE(ini.readString("Database", "HostDB", "absent"), QString(""));
        QCOMPARE(ini.readString("Database", "PathDB"), station.databasePath());
        // Parameters are compared as text, so the number 12 given in the setup is expected back as
        // "12".
        const QList<QPair<QString, QString>> rows = {
            {"pID_UNIDADE", "12"},          {"pCD_KEY_UNIDADE", "UNIKEY"},
            {"pID_UNIDADE_DATABASE", "34"}, {"pNM_UNIDADE", "Unidade São João"},
            {"pID_EMPRESA", "5"},           {"pNM_EMPRESA", "Empresa Ação"},
            {"pID_UNIDADE_ESTACAO", "3"},   {"pCD_KEY_UNIDADE_ESTACAO", "EST-3"}};
        // The first mismatch leaves the whole function, because QCOMPARE returns on failure; later
        // rows are then not looked at.
        for (const auto &row : rows)
            QCOMPARE(
                station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = ?", {row.first}).toString(),
                row.second);
    }

    // Three rounds on the same station: create, create again without force, create again with
    // force. Each round needs the database left by the one before.
    void existingDatabaseIsKeptUnlessForced()
    {
        TestStation station;
        QString error;
        QVERIFY2(succeeds(StationProvisioner::provision(validSetup(station)), &error), qPrintable(error));
        // A marker row added after provisioning. It is how the later checks tell the old database
        // from a new one, which the unit's name alone could not do if provision merely updated
        // rows in place.
        QVERIFY(station.exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT', '2026-01-01 00:00:00')"));

        StationSetup again = validSetup(station);
        again.unitName = QStringLiteral("Outra");
        // The name differs from the first round, so a refusal that had written something anyway
        // would show as "Outra". The reason must point the administrator to --force.
        QVERIFY(!succeeds(StationProvisioner::provision(again), &error));
        QVERIFY(error.contains("--force"));
        QCOMPARE(station.scalar("SELECT COUNT(*) FROM PARAMETRO WHERE ID_PARAMETRO = 'pDT_LAST_UPDT'").toInt(), 1);
        QCOMPARE(station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pNM_UNIDADE'").toString(),
                 QStringLiteral("Unidade São João"));

        again.overwrite = true;
        QVERIFY2(succeeds(StationProvisioner::provision(again), &error), qPrintable(error));
        // The marker is gone, so the forced create put a new database in place and did not just
        // rewrite the parameters of the old one.
        QCOMPARE(station.scalar("SELECT COUNT(*) FROM PARAMETRO WHERE ID_PARAMETRO = 'pDT_LAST_UPDT'").toInt(), 0);
        QCOMPARE(station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pNM_UNIDADE'").toString(),
                 QStringLiteral("Outra"));
    }

    // --force never loses a database it cannot safely replace: one in use, one the engine
    // cannot open; and nothing is made when the INI file cannot be written.
    void forceRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        // The first two rows differ in who holds the database: a transaction in this very process,
        // or an attachment from a separate isql-fb. Both must end in the same "em uso" message.
        QTest::newRow("database in use here") << "inUse"
                                              << "em uso";
        QTest::newRow("database in use by another process") << "inUseElsewhere"
                                                            << "em uso";
        QTest::newRow("file the engine cannot open") << "notADatabase"
                                                     << "nada foi alterado";
        QTest::newRow("INI file cannot be written") << "iniUnwritable"
                                                    << "arquivo de configuração";
    }
    // Sets up one obstacle, forces a create over it and expects a refusal, then lets go of the
    // database and checks that the old content is still there. The ifs pick the obstacle by the
    // row's `situation`.
    void forceRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        TestStation station;
        QString error;
        StationSetup setup = validSetup(station);
        QByteArray strayBytes = "dados de outro programa";
        // Declared outside the ifs so that the transaction is still open when provision runs; it
        // is ended by the reset further down.
        std::unique_ptr<HeldTransaction> user;
        // This row starts from a plain file in the database's place, so there is nothing to
        // provision first. `stray` closes at the end of the block, which puts the bytes on disk
        // before the create meets them.
        if (situation == "notADatabase") {
            QFile stray(station.databasePath());
            QVERIFY(stray.open(QIODevice::WriteOnly));
            stray.write(strayBytes);
        } else {
            QVERIFY2(succeeds(StationProvisioner::provision(setup), &error), qPrintable(error));
            QVERIFY(station.exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT', '2026-01-01 00:00:00')"));
        }
        // A transaction that just reads a system table is enough to count as use; no row of the
        // station has to be locked.
        if (situation == "inUse")
            user = std::make_unique<HeldTransaction>(station.location(), "SELECT 1 FROM RDB$DATABASE");
        QProcess otherProgram; // attached until its input closes
        if (situation == "inUseElsewhere") {
            otherProgram.start("isql-fb", {"-q", "-user", "SYSDBA", station.databasePath()});
            QVERIFY2(otherProgram.waitForStarted(), "isql-fb (firebird3.0-utils) is needed");
            otherProgram.write("SELECT 'ATTACHED' FROM RDB$DATABASE;\n");
            // waitForStarted tells that the process runs, not that it has opened the database. The
            // answer to the query proves the attachment, so the forced create cannot get there
            // first. Each wait for output is limited to 30 s.
            while (!otherProgram.readAllStandardOutput().contains("ATTACHED"))
                QVERIFY(otherProgram.waitForReadyRead(30000));
        }
        // Needs no change of permissions, so it also holds when the tests run as root. The
        // database path still points at the provisioned database, which must survive although the
        // failure concerns the INI file.
        if (situation == "iniUnwritable") {
            QFile file(station.folder() + "/arquivo");
            QVERIFY(file.open(QIODevice::WriteOnly));
            setup.iniPath = station.folder() + "/arquivo/KORVCon.ini"; // under a file: never writable
        }

        setup.overwrite = true;
        // A new name makes a replacement visible: had the old database been swapped, the last
        // check would read "Outra".
        setup.unitName = QStringLiteral("Outra");
        QVERIFY(!succeeds(StationProvisioner::provision(setup), &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // A refused create must also take away what it had begun to build beside the target.
        QVERIFY(stagingFiles(station).isEmpty());
        // Both holders let go before the content is read. Closing isql-fb's input makes it end,
        // and waiting for that end ensures its attachment is gone.
        user.reset();
        if (otherProgram.state() != QProcess::NotRunning) {
            otherProgram.closeWriteChannel();
            QVERIFY(otherProgram.waitForFinished(30000));
        }
        if (situation == "notADatabase") {
            QFile stray(station.databasePath());
            QVERIFY(stray.open(QIODevice::ReadOnly));
            // Compared byte for byte: a file that the engine cannot open may belong to some other
            // program, so it must not be touched.
            QCOMPARE(stray.readAll(), strayBytes);
        } else {
            // The old database is intact and open to everyone.
            QCOMPARE(
                station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pDT_LAST_UPDT'").toString(),
                QStringLiteral("2026-01-01 00:00:00"));
            QCOMPARE(station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pNM_UNIDADE'").toString(),
                     QStringLiteral("Unidade São João"));
        }
    }

    // A create killed half-way leaves nothing at a new target, and the old database when
    // it was forced over one.
    void killedCreate_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new target") << false;
        QTest::newRow("forced over a database") << true;
    }
    // Uses the korvdb program and not a direct call, because the create has to die in the middle
    // without taking the test down with it.
    void killedCreate()
    {
        QFETCH(bool, existing);
        TestStation station;
        QStringList arguments = korvdbArguments(station);
        if (existing) {
            QString error;
            QVERIFY2(succeeds(StationProvisioner::provision(validSetup(station)), &error), qPrintable(error));
            // The marker row identifies the old database afterwards, as a new one would not hold
            // it.
            QVERIFY(station.exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT', '2026-01-01 00:00:00')"));
            arguments << "--force";
        }
        QProcess tool;
        tool.start(TestEnvironment::binaryDir() + "/korvdb", arguments);
        QVERIFY(tool.waitForStarted());
        // Killed as soon as the new database is being built.
        bool building = false;
        // Looks for a staging file every 200 microseconds, since the time in which the database is
        // being built may be short. The appearance of that file is the sign that the create is
        // under way and the target not yet replaced.
        while (!building && tool.state() != QProcess::NotRunning) {
            building = !stagingFiles(station).isEmpty();
            if (!building)
                QThread::usleep(200);
        }
        // Without this check a create that was never seen building would go on to the assertions
        // below and prove nothing about an interrupted one.
        QVERIFY2(building, "korvdb ended before it was caught building");
        // On Unix this sends SIGKILL, which a process cannot catch, so korvdb gets no chance to
        // tidy up. Staging files may therefore remain, and the test looks just at the target
        // itself.
        tool.kill();
        // The process must be gone before the database is opened or its absence checked.
        QVERIFY(tool.waitForFinished(10000));
        if (existing)
            QCOMPARE(
                station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pDT_LAST_UPDT'").toString(),
                QStringLiteral("2026-01-01 00:00:00"));
        else
            QVERIFY(!QFileInfo::exists(station.databasePath()));
    }

    // The embedded engine stuck on its shared memory (a program killed inside CREATE
    // DATABASE left the engine's mutex locked) never holds korvdb for ever: past
    // Installation/DatabaseWaitSeconds it says what is wrong, naming the engine's lock folder,
    // and ends with 1; a stop signal ends it within seconds even while it waits in there.
    void aStuckEngineNeverHoldsTheTool_data()
    {
        // Each command reaches the engine another way: "create" makes a database, "pending-orders"
        // opens one that exists. The signal rows use create.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("signal"); // 0: the wait's bound ends it
        QTest::newRow("create, bound") << "create" << 0;
        QTest::newRow("create, SIGTERM") << "create" << SIGTERM;
        QTest::newRow("create, SIGINT") << "create" << SIGINT;
        QTest::newRow("attach, bound") << "pending-orders" << 0;
    }
    // Runs korvdb against an engine held by StuckEngine and checks how it ends: its exit code, its
    // message on standard error and the same message in the station's log.
    void aStuckEngineNeverHoldsTheTool()
    {
        QFETCH(QString, command);
        QFETCH(int, signal);
        TestStation station;
        QStringList arguments = korvdbArguments(station);
        // Opening needs a database to open, so one is provisioned here, before the engine is
        // stuck.
        if (command != "create") {
            QString error;
            QVERIFY2(succeeds(StationProvisioner::provision(validSetup(station)), &error), qPrintable(error));
            arguments = QStringList{command, "--ini", station.iniPath()};
        }
        // The signal rows wait up to 600 s, far beyond the 30 s allowed below, so the wait's bound
        // cannot be what ends them. The other rows use 2 s, the figure that their message must
        // quote.
        QVERIFY(ConfigFile(station.iniPath()).write(Settings::DatabaseWaitSeconds, signal ? "600" : "2"));
        const StuckEngine engine;
        QVERIFY(engine.isStuck());

        QProcess tool;
        // The stuck engine reaches the tool through its environment, so this must be set before
        // the start.
        tool.setProcessEnvironment(engine.environment());
        tool.start(TestEnvironment::binaryDir() + "/korvdb", arguments);
        QVERIFY(tool.waitForStarted());
        if (signal) {
            // The signal must arrive while the tool is waiting inside the engine. Sent earlier it
            // might end a program that is still starting, which would not test the wait.
            QTRY_VERIFY_WITH_TIMEOUT(engine.isInside(tool.processId()), 30000);
            QCOMPARE(::kill(pid_t(tool.processId()), signal), 0);
        }
        // 30 s leaves room for the 2 s bound or the 5 s after a signal, with time for start and
        // end, and is still short enough to expose a tool that hangs.
        QVERIFY2(tool.waitForFinished(30000), "korvdb still waits on the engine");
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QFile logFile(station.folder() + "/logs/korvcon.log");
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(logFile.readAll());
        // A process killed by a signal is reported as CrashExit. NormalExit shows that korvdb
        // handled the signal and ended with a code of its own.
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        if (signal) {
            // The shell's convention for an end by signal: SIGTERM, 15, gives 143 and SIGINT, 2,
            // gives 130.
            QCOMPARE(tool.exitCode(), 128 + signal);
            const QString said =
                QStringLiteral("não terminou em 5 s depois do sinal %1 e foi encerrado sem esperar mais")
                    .arg(signal == SIGTERM ? "SIGTERM" : "SIGINT");
            QVERIFY2(err.contains("korvdb: " + said), qPrintable(err));
            QVERIFY2(log.contains(said), qPrintable(log));
        } else {
            QCOMPARE(tool.exitCode(), 1);
            // For create the text begins "o motor da base de dados não respondeu em 2 s ao criar
            // ", for pending-orders it ends in "abrir ". What follows up to `why` is left
            // unchecked.
            const QString said = QStringLiteral("o motor da base de dados não respondeu em 2 s ao %1 ")
                                     .arg(command == "create" ? "criar" : "abrir");
            const QString why = QStringLiteral(": a memória compartilhada do motor em %1 pode ter ficado travada por "
                                               "um processo encerrado; feche os programas da estação e tente de novo")
                                    .arg(engine.lockFolder());
            QVERIFY2(err.startsWith("korvdb: " + said) && err.contains(why), qPrintable(err));
            QVERIFY2(log.contains(said) && log.contains(why), qPrintable(log));
        }
        // A create that was given up must leave nothing at the target. The attach row is left out
        // because its database was provisioned on purpose.
        if (command == "create")
            QVERIFY(!QFileInfo::exists(station.databasePath()));
    }

    // The e-mail signs a user in, so it names one user only.
    void userEmailsAreUnique()
    {
        TestStation station;
        QString error;
        QVERIFY2(succeeds(StationProvisioner::provision(validSetup(station)), &error), qPrintable(error));
        // Filled by position: INI path, id, e-mail, name, active, password. A field added or moved
        // in LocalUser changes what these values mean.
        LocalUser ana{station.iniPath(),     1,    QStringLiteral("ana@demo.com.br"),
                      QStringLiteral("Ana"), true, QStringLiteral("Demo@2026")};
        QVERIFY2(succeeds(StationProvisioner::addUser(ana), &error), qPrintable(error));
        LocalUser other = ana;
        other.userId = 2;
        // Differs from the first address in upper and lower case alone, so the comparison has to
        // ignore case.
        other.email = QStringLiteral("Ana@Demo.com.br");
        QVERIFY(!succeeds(StationProvisioner::addUser(other), &error));
        QVERIFY2(error.contains("já pertence ao usuário 1"), qPrintable(error));
        QCOMPARE(station.scalar("SELECT COUNT(*) FROM USUARIO").toInt(), 1);
        ana.name = QStringLiteral("Ana Souza"); // the same user keeps her e-mail
        QVERIFY2(succeeds(StationProvisioner::addUser(ana), &error), qPrintable(error));
        // User 2 gets in once the address is different, which shows that the refusal above was due
        // to the e-mail and not to the id or another field.
        other.email = QStringLiteral("bia@demo.com.br");
        QVERIFY2(succeeds(StationProvisioner::addUser(other), &error), qPrintable(error));
        QCOMPARE(station.scalar("SELECT COUNT(*) FROM USUARIO").toInt(), 2);
    }

    // Adding a user whose row another transaction has changed must end in a refusal, not in an
    // endless wait. The timeout of 1 s, written to the INI file, keeps the test short.
    void addUserGivesUpOnAHeldRow()
    {
        TestStation station;
        QString error;
        QVERIFY2(succeeds(StationProvisioner::provision(validSetup(station)), &error), qPrintable(error));
        (void)ConfigFile(station.iniPath()).writeString("Installation", "LockTimeoutSeconds", "1");
        LocalUser ana{station.iniPath(),     1,    QStringLiteral("ana@demo.com.br"),
                      QStringLiteral("Ana"), true, QStringLiteral("Demo@2026")};
        QVERIFY2(succeeds(StationProvisioner::addUser(ana), &error), qPrintable(error));
        // An update that is not committed keeps the row locked against other writers until the
        // transaction ends.
        HeldTransaction held(station.location(),
                             "UPDATE USUARIO SET NM_USUARIO = 'outro' WHERE ID_USUARIO_UNIDADE = 1");
        // Without the lock in place addUser would simply succeed, and the failure would point at
        // the wrong cause.
        QVERIFY(held.isHolding());
        // Changes something that can be read back, so the last check can tell that the call made
        // after the release took effect.
        ana.active = false;
        // The Result is kept because two parts of the failure are checked: its kind, which code
        // can act on, and its reason, which people read.
        const Result<void> refused = StationProvisioner::addUser(ana);
        QVERIFY(!succeeds(refused, &error));
        QCOMPARE(refused.failure().kind, Failure::Kind::RowInUse);
        QVERIFY2(error.startsWith("registro em uso"), qPrintable(error));
        held.release();
        // The same call works as soon as the row is free, so the refusal was a passing state.
        QVERIFY2(succeeds(StationProvisioner::addUser(ana), &error), qPrintable(error));
        QCOMPARE(station.scalar("SELECT OP_STATUS FROM USUARIO WHERE ID_USUARIO_UNIDADE = 1").toInt(), 0);
    }

    void localUsers()
    {
        TestStation station;
        QString error;
        QVERIFY2(succeeds(StationProvisioner::provision(validSetup(station)), &error), qPrintable(error));
        LocalUser user{station.iniPath(),     1,    QStringLiteral("ana@demo.com.br"),
                       QStringLiteral("Ana"), true, QStringLiteral("Demo@2026")};
        QVERIFY2(succeeds(StationProvisioner::addUser(user), &error), qPrintable(error));
        // The column holds a verifier made from the password, so the check is made through
        // PasswordVerifier::verify and not by comparing texts.
        const QString stored = station.scalar("SELECT DS_SENHA FROM USUARIO WHERE ID_USUARIO_UNIDADE = 1").toString();
        QVERIFY(PasswordVerifier::isVerifier(stored));
        QVERIFY(PasswordVerifier::verify("Demo@2026", stored));
        user.active = false;
        QVERIFY(succeeds(StationProvisioner::addUser(user), &error)); // replaces
        QCOMPARE(station.scalar("SELECT OP_STATUS FROM USUARIO WHERE ID_USUARIO_UNIDADE = 1").toInt(), 0);
        // Still one row: adding the same id again updated the user and did not create a second.
        QCOMPARE(station.scalar("SELECT COUNT(*) FROM USUARIO").toInt(), 1);

        // Each bad case starts from a new copy of the good user, so just one thing is wrong at a
        // time. The first has a space before the address.
        LocalUser bad = user;
        bad.email = " ana@demo.com.br";
        QVERIFY(!succeeds(StationProvisioner::addUser(bad), &error));
        bad = user;
        bad.password.clear();
        QVERIFY(!succeeds(StationProvisioner::addUser(bad), &error));
        bad = user;
        bad.iniPath = station.folder() + "/outro.ini";
        QVERIFY(!succeeds(StationProvisioner::addUser(bad), &error));
        QCOMPARE(error, QStringLiteral("arquivo INI não encontrado: ") + bad.iniPath);
        // Writing any key makes the file exist but still without Database/PathDB, so the same call
        // moves on from "not found" to the second message.
        QVERIFY(ConfigFile(bad.iniPath).writeString("InfoDispositivo", "NM_ESTACAO", "Outra"));
        QVERIFY(!succeeds(StationProvisioner::addUser(bad), &error));
        QCOMPARE(error, QStringLiteral("O arquivo %1 não indica a base de dados (Database/PathDB).").arg(bad.iniPath));
    }

    // Runs the real program and checks its exit codes: 2 for a command line that it cannot accept,
    // 1 for an operation refused, 0 for success. The order matters, because the last run needs the
    // database made by the successful one.
    void commandLine()
    {
        TestStation station;
        const QString tool = TestEnvironment::binaryDir() + "/korvdb";
        // Standard input is closed after `input` is written, so a program that reads it to the end
        // does not wait for more. Gives back the exit code and the text of standard error.
        const auto run = [&](const QStringList &arguments, const QByteArray &input = {}) {
            QProcess process;
            process.start(tool, arguments);
            process.write(input);
            process.closeWriteChannel();
            process.waitForFinished(60000);
            return std::make_tuple(process.exitCode(), QString::fromUtf8(process.readAllStandardError()));
        };
        const QStringList good = korvdbArguments(station);

        // The anchors restrict the change to the element that is exactly "12", so a path that
        // happens to contain those digits stays as it is. A copy is changed because
        // replaceInStrings works in place and `good` is used again.
        auto [code, err] = run(QStringList(good).replaceInStrings(QRegularExpression("^12$"), "doze"));
        QCOMPARE(code, 2);
        QVERIFY2(err.contains("--unit-id"), qPrintable(err));
        std::tie(code, err) = run({"apagar"});
        QCOMPARE(code, 2);
        QVERIFY(err.contains("create"));

        std::tie(code, err) = run(QStringList(good) << "--password-stdin", "senha-do-banco\n");
        // The embedded engine takes any password; it is stored apart from the INI file.
        QVERIFY2(code == 0, qPrintable(err));
        QFile iniFile(station.iniPath());
        QVERIFY(iniFile.open(QIODevice::ReadOnly));
        QVERIFY(!iniFile.readAll().contains("senha-do-banco"));
        // The store is found from the INI file's path, so no separate setting is needed to read
        // the password back.
        const SecretStore secrets(station.iniPath());
        QCOMPARE(secrets.read(SecretStore::DatabasePassword), QStringLiteral("senha-do-banco"));
        // Neither the group nor other users may read the file that holds the password.
        QCOMPARE(QFileInfo(secrets.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        // The same arguments that worked a moment ago, now without a free target: the database
        // exists and --force is not given.
        std::tie(code, err) = run(good);
        QCOMPARE(code, 1);
        QVERIFY(err.contains("já existe"));
    }

    // Every text korvdb prints is Portuguese, its own help and its refusals of bad options
    // included; a missing INI file or database is named. "INI" and "DB" in the expected
    // texts stand for the station's INI file and database.
    void messagesForTheAdministrator_data()
    {
        // Standard error is compared whole, standard output just searched for a part, so the help
        // can grow without breaking these rows. "{ini}" and "{db}" are filled in by the test, as
        // the station's paths are not known when the rows are made.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out"); // standard output contains it
        QTest::addColumn<QString>("err"); // standard error, whole
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Uso: korvdb COMANDO [opções]"
                              << "";
        QTest::newRow("help, short") << QStringList{"-h"} << 0 << "  -h, --help, -?  "
                                     << "";
        QTest::newRow("help lists the options") << QStringList{"--help"} << 0 << "--ini <arquivo>"
                                                << "";
        QTest::newRow("unknown option") << QStringList{"create", "--bogus"} << 2 << ""
                                        << "korvdb: opção desconhecida: --bogus (korvdb --help mostra as opções).\n";
        // A single dash before a long name is read as a long option, which is why the message
        // shows two.
        QTest::newRow("unknown option, one dash")
            << QStringList{"-bogus"} << 2 << ""
            << "korvdb: opção desconhecida: --bogus (korvdb --help mostra as opções).\n";
        QTest::newRow("two unknown options") << QStringList{"--bogus", "--outra"} << 2 << ""
                                             << "korvdb: opções desconhecidas: --bogus, --outra (korvdb --help mostra "
                                                "as opções).\n";
        QTest::newRow("value missing") << QStringList{"pending-orders", "--ini"} << 2 << ""
                                       << "korvdb: a opção --ini precisa de um valor (--ini arquivo).\n";
        QTest::newRow("value where none goes") << QStringList{"create", "--force=sim"} << 2 << ""
                                               << "korvdb: a opção --force não recebe valor.\n";
        // Ends with 1 and not 2: the options themselves are well formed, and what is lacking is
        // the station to work on.
        QTest::newRow("no INI file given") << QStringList{"pending-orders"} << 1 << ""
                                           << "korvdb: informe o arquivo INI da estação com --ini ARQUIVO.\n";
        // Nothing creates the INI file for this row, so the path given is a valid one with no file
        // behind it.
        QTest::newRow("INI file missing") << QStringList{"pending-orders", "--ini", "{ini}"} << 1 << ""
                                          << "korvdb: arquivo INI não encontrado: {ini}\n";
        QTest::newRow("INI file missing, add-user")
            << QStringList{"add-user", "--ini", "{ini}", "--id", "1", "--email", "a@b.c"} << 1 << ""
            << "korvdb: arquivo INI não encontrado: {ini}\n";
        QTest::newRow("database missing") << QStringList{"pending-orders", "--ini", "{ini}", "{db}"} << 1 << ""
                                          << "korvdb: base de dados não encontrada: {db}\n";
        QTest::newRow("database missing, add-user")
            << QStringList{"add-user", "--ini", "{ini}", "--id", "1", "--email", "a@b.c", "{db}"} << 1 << ""
            << "korvdb: base de dados não encontrada: {db}\n";
    }
    // Fills in the paths, runs korvdb once and compares both outputs and the exit code.
    void messagesForTheAdministrator()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TestStation station;
        // A trailing "{db}" asks for an INI file that names a database file that is not there.
        if (arguments.last() == QStringLiteral("{db}")) {
            // The marker is an instruction to the test, not an argument, so it is taken off before
            // the program runs.
            arguments.removeLast();
            (void)ConfigFile(station.iniPath()).writeString("Database", "PathDB", station.databasePath());
            QVERIFY(!QFile::exists(station.databasePath()));
        }
        arguments.replaceInStrings(QStringLiteral("{ini}"), station.iniPath());
        err.replace(QStringLiteral("{ini}"), station.iniPath()).replace(QStringLiteral("{db}"), station.databasePath());

        QProcess process;
        process.start(TestEnvironment::binaryDir() + "/korvdb", arguments);
        // A line is offered on standard input whatever the command is, and the input is then
        // closed, so a command that reads a password there is not left waiting.
        process.write("Senha#1\n");
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(process.readAllStandardError());
        // Compared first because, when something goes wrong, the text says more than a differing
        // exit code.
        QCOMPARE(stdErr, err);
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        QCOMPARE(process.exitCode(), code);
        // The search heeds upper and lower case and covers the station's paths too where a message
        // names them, so a test folder with one of these words in its path would fail here.
        for (const char *english : {"Usage", "Options", "Displays", "Unknown", "Missing", "error"})
            QVERIFY2(!stdOut.contains(QLatin1String(english)) && !stdErr.contains(QLatin1String(english)), english);
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc file has to be included below
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestProvisioning)
#include "tst_provisioning.moc"
