#include "fixtures/ReadyStation.h"

#include "engine/db/ParameterBlock.h"
#include "engine/db/Tdm.h"
#include "config/ConfigFile.h"

#include <QFile>
#include <QtTest>

class TestTdm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestEnvironment::prepareEngine()); }

    void creation_data()
    {
        QTest::addColumn<QString>("stationId");
        QTest::addColumn<QString>("pathKind"); // "good", "empty", "missing", "notadatabase"
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state");
        QTest::newRow("no station") << "" << "good" << int(Tdm::StartResult::NoStation)
                                    << int(ScreenState::Unconfigured);
        QTest::newRow("station, database ready") << "7" << "good" << int(Tdm::StartResult::Ready)
                                                 << int(ScreenState::SignedOut);
        QTest::newRow("station, empty path") << "7" << "empty" << int(Tdm::StartResult::DatabaseUnreachable)
                                             << int(ScreenState::Unconfigured);
        QTest::newRow("station, no such file") << "7" << "missing" << int(Tdm::StartResult::DatabaseUnreachable)
                                               << int(ScreenState::Unconfigured);
        QTest::newRow("station, not a database") << "7" << "notadatabase"
                                                 << int(Tdm::StartResult::DatabaseUnreachable)
                                                 << int(ScreenState::Unconfigured);
    }
    void creation()
    {
        QFETCH(QString, stationId);
        QFETCH(QString, pathKind);
        QFETCH(int, result);
        QFETCH(int, state);

        TestStation station;
        QVERIFY(station.createDatabase());
        const ConfigFile ini(station.iniPath());
        ini.writeString("Preferences", "FirstAccess", "0");
        if (!stationId.isEmpty())
            ini.writeString("InfoDispositivo", "ID_UNIDADE_ESTACAO", stationId);
        QString path = station.databasePath();
        if (pathKind == "empty")
            path.clear();
        else if (pathKind == "missing")
            path = station.folder() + "/nada.fdb";
        else if (pathKind == "notadatabase") {
            path = station.folder() + "/texto.fdb";
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("isto não é uma base de dados");
        }
        ini.writeString("Database", "PathDB", path);
        QFile before(station.iniPath());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray textBefore = before.readAll();
        before.close();

        SessionState session;
        Tdm dm(station.iniPath(), session);
        QCOMPARE(int(dm.DataModuleCreate()), result);
        QCOMPARE(int(session.screenState), state);
        QCOMPARE(dm.tmr_chkweb.interval(), 900);
        QVERIFY(!dm.tmr_chkweb.isActive());
        QVERIFY(!dm.connected());
        // FirstAccess is the one thing creation writes.
        QCOMPARE(ini.readString("Preferences", "FirstAccess"), QStringLiteral("1"));
        QFile after(station.iniPath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), QByteArray(textBefore).replace("FirstAccess=0", "FirstAccess=1"));
    }

    void connectAndDisconnectAreIdempotent()
    {
        ReadyStation ready;
        QVERIFY(ready.open());
        Tdm &dm = *ready.dm;
        dm.desconectaire();
        QVERIFY(!dm.connected());
        dm.conectaire();
        QVERIFY(dm.connected());
        dm.MySQL1.setSQL("SELECT COUNT(*) AS N FROM PARAMETRO");
        dm.MySQL1.open();
        dm.conectaire(); // already connected: the open statement is untouched
        QVERIFY(dm.connected());
        QCOMPARE(dm.MySQL1.field("N").toInt(), 0);
        dm.desconectaire();
        dm.desconectaire();
        QVERIFY(!dm.connected());
        QVERIFY_THROWS_EXCEPTION(DbError, dm.MySQL1.setSQL("SELECT 1 FROM RDB$DATABASE"));
    }

    void conectaireRaisesWhenTheDatabaseIsGone()
    {
        ReadyStation ready;
        QVERIFY(ready.open());
        TestStation &station = ready.station;
        Tdm &dm = *ready.dm;
        QVERIFY(QFile::remove(station.databasePath()));
        QVERIFY_THROWS_EXCEPTION(DbError, dm.conectaire());
        QVERIFY(!dm.connected());
    }

    void parameterLookup_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("openOnEntry");
        QTest::newRow("present") << "pNM_UNIDADE" << QStringLiteral("Unidade São João") << false;
        QTest::newRow("present, connection open on entry") << "pNM_UNIDADE" << QStringLiteral("Unidade São João")
                                                           << true;
        QTest::newRow("missing key") << "pNAO_EXISTE" << QStringLiteral("padrão") << false;
        QTest::newRow("NULL value") << "pNULO" << QStringLiteral("padrão") << false;
        QTest::newRow("empty value is a value") << "pVAZIO" << QString("") << false;
        QTest::newRow("exactly 300 characters") << "p300" << QString(300, QChar(u'ã')) << false;
        QTest::newRow("301 characters fails the cast") << "p301" << QStringLiteral("padrão") << true;
        QTest::newRow("quote in the key is only text") << "pNM_UNIDADE' OR '1'='1" << QStringLiteral("padrão")
                                                       << false;
    }
    void parameterLookup()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(bool, openOnEntry);
        TestStation station;
        QVERIFY(station.createDatabase());
        station.writeStation();
        QVERIFY(station.writeUnitParameters());
        QVERIFY(station.exec("INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES ('pNULO', NULL)"));
        QVERIFY(station.exec("INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES ('pVAZIO', '')"));
        QVERIFY(station.exec("INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES ('p300', ?)",
                             {QString(300, QChar(u'ã'))}));
        QVERIFY(station.exec("INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES ('p301', ?)",
                             {QString(301, QChar(u'a'))}));

        SessionState session;
        Tdm dm(station.iniPath(), session);
        QCOMPARE(dm.DataModuleCreate(), Tdm::StartResult::Ready);
        if (openOnEntry)
            dm.conectaire();
        QCOMPARE(dm.veire_parametro(key, QStringLiteral("padrão")), expected);
        QVERIFY(!dm.connected()); // always closed on return

        // Among other keys in one block of work: each key keeps its own answer, and a
        // statement that fails spoils none of the others.
        if (openOnEntry)
            dm.conectaire();
        QCOMPARE(veire_parametros(dm, {{"pNM_UNIDADE", "x"}, {key, "padrão"}, {"pID_UNIDADE", "y"}}),
                 (QStringList{QStringLiteral("Unidade São João"), expected, QStringLiteral("12")}));
        QVERIFY(!dm.connected());
    }

    void parameterLookupWithoutDatabaseGivesDefault()
    {
        TestStation station;
        station.writeStation(); // names a database file that was never created
        SessionState session;
        Tdm dm(station.iniPath(), session);
        QCOMPARE(dm.DataModuleCreate(), Tdm::StartResult::DatabaseUnreachable);
        QCOMPARE(dm.veire_parametro("pID_UNIDADE", "9999"), QStringLiteral("9999"));
        QVERIFY(!dm.connected());
    }
};

QTEST_GUILESS_MAIN(TestTdm)
#include "tst_tdm.moc"
