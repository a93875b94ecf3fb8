#include "fixtures/TestStation.h"

#include "korvdb/StationProvisioner.h"
#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "security/PasswordVerifier.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {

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

} // namespace

class TestProvisioning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestEnvironment::prepareEngine()); }

    void badSpecificationsAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("no ini") << "ini" << "--ini";
        QTest::newRow("no database") << "db" << "--db";
        QTest::newRow("unit id zero") << "unitId" << "--unit-id";
        QTest::newRow("station id negative") << "stationId" << "--station-id";
        QTest::newRow("empty unit key") << "unitKey" << "--unit-key";
        QTest::newRow("blank station name") << "stationName" << "--station-name";
        QTest::newRow("line break in a name") << "newline" << "quebras de linha";
        QTest::newRow("unit key too long") << "longKey" << "300 caracteres";
    }
    void badSpecificationsAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, message);
        TestStation station;
        StationSetup setup = validSetup(station);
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
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(message), qPrintable(problems.first()));
        QString error;
        QVERIFY(!StationProvisioner::provision(setup, &error));
        QVERIFY(!QFileInfo::exists(station.databasePath()));
        QVERIFY(!QFileInfo::exists(station.iniPath()));
    }

    void provisionedStationOpens()
    {
        TestStation station;
        QString error;
        QVERIFY2(StationProvisioner::provision(validSetup(station), &error), qPrintable(error));
        const ConfigFile ini(station.iniPath());
        QCOMPARE(ini.readString("InfoDispositivo", "ID_UNIDADE_ESTACAO"), QStringLiteral("3"));
        QCOMPARE(ini.readString("InfoDispositivo", "CD_KEY_UNIDADE_ESTACAO"), QStringLiteral("EST-3"));
        QCOMPARE(ini.readString("InfoDispositivo", "NM_ESTACAO"), QStringLiteral("Recepção, sala 2"));
        QCOMPARE(ini.readString("Database", "HostDB", "absent"), QString(""));
        QCOMPARE(ini.readString("Database", "PathDB"), station.databasePath());
        const QList<QPair<QString, QString>> rows = {
            {"pID_UNIDADE", "12"},        {"pCD_KEY_UNIDADE", "UNIKEY"},
            {"pID_UNIDADE_DATABASE", "34"}, {"pNM_UNIDADE", "Unidade São João"},
            {"pID_EMPRESA", "5"},         {"pNM_EMPRESA", "Empresa Ação"},
            {"pID_UNIDADE_ESTACAO", "3"}, {"pCD_KEY_UNIDADE_ESTACAO", "EST-3"}};
        for (const auto &row : rows)
            QCOMPARE(station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = ?", {row.first}).toString(),
                     row.second);
    }

    void existingDatabaseIsKeptUnlessForced()
    {
        TestStation station;
        QString error;
        QVERIFY2(StationProvisioner::provision(validSetup(station), &error), qPrintable(error));
        QVERIFY(station.exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT', '2026-01-01 00:00:00')"));

        StationSetup again = validSetup(station);
        again.unitName = QStringLiteral("Outra");
        QVERIFY(!StationProvisioner::provision(again, &error));
        QVERIFY(error.contains("--force"));
        QCOMPARE(station.scalar("SELECT COUNT(*) FROM PARAMETRO WHERE ID_PARAMETRO = 'pDT_LAST_UPDT'").toInt(), 1);
        QCOMPARE(station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pNM_UNIDADE'").toString(),
                 QStringLiteral("Unidade São João"));

        again.overwrite = true;
        QVERIFY2(StationProvisioner::provision(again, &error), qPrintable(error));
        QCOMPARE(station.scalar("SELECT COUNT(*) FROM PARAMETRO WHERE ID_PARAMETRO = 'pDT_LAST_UPDT'").toInt(), 0);
        QCOMPARE(station.scalar("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pNM_UNIDADE'").toString(),
                 QStringLiteral("Outra"));
    }

    void localUsers()
    {
        TestStation station;
        QString error;
        QVERIFY2(StationProvisioner::provision(validSetup(station), &error), qPrintable(error));
        LocalUser user{station.iniPath(), 1, QStringLiteral("ana@demo.com.br"), QStringLiteral("Ana"), true,
                           QStringLiteral("Demo@2026")};
        QVERIFY2(StationProvisioner::addUser(user, &error), qPrintable(error));
        const QString stored = station.scalar("SELECT DS_SENHA FROM USUARIO WHERE ID_USUARIO_UNIDADE = 1").toString();
        QVERIFY(PasswordVerifier::isVerifier(stored));
        QVERIFY(PasswordVerifier::verify("Demo@2026", stored));
        user.active = false;
        QVERIFY(StationProvisioner::addUser(user, &error)); // replaces
        QCOMPARE(station.scalar("SELECT OP_STATUS FROM USUARIO WHERE ID_USUARIO_UNIDADE = 1").toInt(), 0);
        QCOMPARE(station.scalar("SELECT COUNT(*) FROM USUARIO").toInt(), 1);

        LocalUser bad = user;
        bad.email = " ana@demo.com.br";
        QVERIFY(!StationProvisioner::addUser(bad, &error));
        bad = user;
        bad.password.clear();
        QVERIFY(!StationProvisioner::addUser(bad, &error));
        bad = user;
        bad.iniPath = station.folder() + "/outro.ini";
        QVERIFY(!StationProvisioner::addUser(bad, &error));
        QVERIFY(error.contains("PathDB"));
    }

    void commandLine()
    {
        TestStation station;
        const QString tool = TestEnvironment::binaryDir() + "/korvdb";
        const auto run = [&](const QStringList &arguments, const QByteArray &input = {}) {
            QProcess process;
            process.start(tool, arguments);
            process.write(input);
            process.closeWriteChannel();
            process.waitForFinished(60000);
            return std::make_tuple(process.exitCode(), QString::fromUtf8(process.readAllStandardError()));
        };
        const QStringList good = {"create", "--ini", station.iniPath(), "--db", station.databasePath(),
                                  "--unit-id", "12", "--unit-key", "K", "--unit-db-id", "34",
                                  "--unit-name", "Unidade", "--company-id", "5", "--company-name", "Empresa",
                                  "--station-id", "3", "--station-key", "E", "--station-name", "Caixa"};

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
        const SecretStore secrets(station.iniPath());
        QCOMPARE(secrets.read(SecretStore::DatabasePassword), QStringLiteral("senha-do-banco"));
        QCOMPARE(QFileInfo(secrets.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        std::tie(code, err) = run(good);
        QCOMPARE(code, 1);
        QVERIFY(err.contains("já existe"));
    }
};

QTEST_GUILESS_MAIN(TestProvisioning)
#include "tst_provisioning.moc"
