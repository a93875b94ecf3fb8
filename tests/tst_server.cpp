#include "fixtures/FirebirdServer.h"
#include "fixtures/TestStation.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "engine/db/Tdm.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

// Stations whose database lives on a Firebird server (HostDB set), against a real server.
class TestServer : public QObject
{
    Q_OBJECT

    FirebirdServer server;

    // korvdb create for station `stationId` of the unit, database `fileName` on the server.
    int provision(const TestStation &station, int stationId, const QString &fileName, const QString &password,
                  QString *output = nullptr)
    {
        QProcess korvdb;
        korvdb.setProcessChannelMode(QProcess::MergedChannels);
        korvdb.start(TestEnvironment::binaryDir() + QStringLiteral("/korvdb"),
                     {QStringLiteral("create"), QStringLiteral("--ini"), station.iniPath(), QStringLiteral("--db"),
                      QDir(server.dataFolder()).filePath(fileName), QStringLiteral("--host"), server.host(),
                      QStringLiteral("--user"), server.user(), QStringLiteral("--password-stdin"),
                      QStringLiteral("--unit-id"), QStringLiteral("12"), QStringLiteral("--unit-key"),
                      QStringLiteral("UNIKEY"), QStringLiteral("--unit-db-id"), QStringLiteral("34"),
                      QStringLiteral("--unit-name"), QStringLiteral("Unidade Centro"), QStringLiteral("--company-id"),
                      QStringLiteral("5"), QStringLiteral("--company-name"), QStringLiteral("Empresa"),
                      QStringLiteral("--station-id"), QString::number(stationId), QStringLiteral("--station-key"),
                      QStringLiteral("EST-%1").arg(stationId), QStringLiteral("--station-name"),
                      QStringLiteral("Estação %1").arg(stationId)});
        korvdb.waitForStarted();
        korvdb.write(password.toUtf8() + "\n");
        korvdb.closeWriteChannel();
        korvdb.waitForFinished(120000);
        if (output)
            *output = QString::fromUtf8(korvdb.readAll());
        return korvdb.exitStatus() == QProcess::NormalExit ? korvdb.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
    }
    void init()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error)); // a case may have stopped it
    }

    void stationIsProvisionedOnTheServerAndAttaches()
    {
        TestStation station;
        QString output;
        QCOMPARE(provision(station, 1, QStringLiteral("unit.fdb"), server.password(), &output), 0);

        const ConfigFile ini(station.iniPath());
        QCOMPARE(ini.readString(QStringLiteral("Database"), QStringLiteral("HostDB")), server.host());
        QCOMPARE(InstallSettings::load(ini).databaseUser, server.user());
        // The password sits in the owner-only secrets file, never in the shared INI file.
        QFile iniFile(station.iniPath());
        QVERIFY(iniFile.open(QIODevice::ReadOnly));
        QVERIFY(!iniFile.readAll().contains(server.password().toUtf8()));
        QCOMPARE(SecretStore(station.iniPath()).read(QString::fromLatin1(SecretStore::DatabasePassword)),
                 server.password());

        SessionState session;
        Tdm dm(station.iniPath(), session);
        QCOMPARE(dm.DataModuleCreate(), Tdm::StartResult::Ready);
        QCOMPARE(dm.veire_parametro(QStringLiteral("pID_UNIDADE"), QStringLiteral("0")), QStringLiteral("12"));
        QVERIFY(!dm.connected());
    }

    void aSecondStationSharesTheDatabase()
    {
        TestStation first;
        TestStation second;
        QCOMPARE(provision(first, 1, QStringLiteral("shared.fdb"), server.password()), 0);
        // The second station joins the existing database: it is provisioned by pointing its
        // INI file at the same server database.
        const ConfigFile firstIni(first.iniPath());
        const ConfigFile secondIni(second.iniPath());
        secondIni.writeString(QStringLiteral("InfoDispositivo"), QStringLiteral("ID_UNIDADE_ESTACAO"), QStringLiteral("2"));
        for (const char *key : {"HostDB", "PathDB"})
            secondIni.writeString(QStringLiteral("Database"), QLatin1String(key),
                                  firstIni.readString(QStringLiteral("Database"), QLatin1String(key)));
        secondIni.writeString(QStringLiteral("Installation"), QStringLiteral("DatabaseUser"), server.user());
        SecretStore(second.iniPath()).write(QString::fromLatin1(SecretStore::DatabasePassword), server.password());

        SessionState s1, s2;
        Tdm dm1(first.iniPath(), s1);
        Tdm dm2(second.iniPath(), s2);
        QCOMPARE(dm1.DataModuleCreate(), Tdm::StartResult::Ready);
        QCOMPARE(dm2.DataModuleCreate(), Tdm::StartResult::Ready);
        // Both attached at once, each sees what the other wrote.
        dm1.conectaire();
        dm2.conectaire();
        dm1.MySQL3.setSQL(QStringLiteral("UPDATE OR INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) "
                                         "VALUES ('pTESTE', 'da estação 1') MATCHING (ID_PARAMETRO);"));
        dm1.MySQL3.execSQL();
        dm1.MySQL3.commit();
        dm1.desconectaire();
        dm2.desconectaire();
        QCOMPARE(dm2.veire_parametro(QStringLiteral("pTESTE"), QString()), QStringLiteral("da estação 1"));
    }

    void attachFailuresEndTheStart_data()
    {
        QTest::addColumn<bool>("wrongPassword");
        QTest::addColumn<bool>("serverDown");
        QTest::newRow("wrong password") << true << false;
        QTest::newRow("server down") << false << true;
    }
    void attachFailuresEndTheStart()
    {
        QFETCH(bool, wrongPassword);
        QFETCH(bool, serverDown);
        TestStation station;
        QCOMPARE(provision(station, 1, QStringLiteral("failures-%1.fdb").arg(QTest::currentDataTag()).replace(' ', '-'),
                           server.password()),
                 0);
        if (wrongPassword)
            SecretStore(station.iniPath()).write(QString::fromLatin1(SecretStore::DatabasePassword),
                                                 QStringLiteral("not-the-password"));
        if (serverDown)
            server.stop();
        SessionState session;
        Tdm dm(station.iniPath(), session);
        QCOMPARE(dm.DataModuleCreate(), Tdm::StartResult::DatabaseUnreachable);
        QCOMPARE(session.screenState, ScreenState::Unconfigured);
        QVERIFY(!dm.connected());
    }

    void provisioningWithAWrongPasswordFails()
    {
        TestStation station;
        QString output;
        QCOMPARE(provision(station, 1, QStringLiteral("refused.fdb"), QStringLiteral("wrong"), &output), 1);
        QVERIFY2(!QFileInfo::exists(QDir(server.dataFolder()).filePath(QStringLiteral("refused.fdb"))),
                 qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
