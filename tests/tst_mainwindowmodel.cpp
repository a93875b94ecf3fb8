#include "fixtures/ReadyStation.h"

#include "engine/station/MainWindowModel.h"
#include "config/ConfigFile.h"
#include "text/Version.h"

#include <QtTest>

namespace {

const QStringList kGeometryKeys = {"MainForm_Top", "MainForm_Left", "MainForm_Width", "MainForm_Height"};

} // namespace

// What the main window reads and keeps of its station, without a window: the stored place
// and size, the start-up flags, the station's face in the status bar and the installed
// version, against a real station database and INI file.
class TestMainWindowModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestEnvironment::prepareEngine()); }

    void storedGeometry_data()
    {
        QTest::addColumn<QStringList>("stored"); // top, left, width, height; "" for an absent key
        QTest::addColumn<QRect>("expected");     // on a screen of 1280 x 1024
        QTest::newRow("nothing stored") << QStringList{"", "", "", ""} << QRect(2, 5, 1262, 944);
        QTest::newRow("stored") << QStringList{"40", "30", "1100", "700"} << QRect(30, 40, 1100, 700);
        QTest::newRow("some stored") << QStringList{"40", "", "", "700"} << QRect(2, 40, 1262, 700);
        QTest::newRow("not integers") << QStringList{"x", "1.5", "wide", " 12 "} << QRect(2, 5, 1262, 12);
        // Taken as stored: the window brings it inside the screen.
        QTest::newRow("off the screen") << QStringList{"-300", "2600", "100000", "-10"}
                                        << QRect(2600, -300, 100000, -10);
    }
    void storedGeometry()
    {
        QFETCH(QStringList, stored);
        QFETCH(QRect, expected);
        ReadyStation s;
        QVERIFY(s.open());
        for (int i = 0; i < 4; ++i)
            if (!stored[i].isEmpty())
                (void)s.ini().writeString("Preferences", kGeometryKeys[i], stored[i]);
        MainWindowModel model(*s.dm);
        model.load();
        QCOMPARE(model.storedGeometry(QSize(1280, 1024)), expected);
    }

    // What the window applied is stored over what was stored; an absent key stays absent and
    // one already right is not written.
    void appliedGeometryIsKept()
    {
        ReadyStation s;
        QVERIFY(s.open());
        (void)s.ini().writeString("Preferences", "MainForm_Top", "3000");
        (void)s.ini().writeString("Preferences", "MainForm_Width", "1100");
        (void)s.ini().writeString("Preferences", "MainForm_Height", "abc");
        MainWindowModel model(*s.dm);
        model.load();
        model.keepAppliedGeometry(QRect(10, 324, 1100, 944));
        QCOMPARE(s.ini().readString("Preferences", "MainForm_Top"), QStringLiteral("324"));
        QCOMPARE(s.ini().readString("Preferences", "MainForm_Left", "absent"), QStringLiteral("absent"));
        QCOMPARE(s.ini().readString("Preferences", "MainForm_Width"), QStringLiteral("1100"));
        QCOMPARE(s.ini().readString("Preferences", "MainForm_Height"), QStringLiteral("944"));

        model.saveGeometry(QRect(33, 44, 1001, 601)); // as the window goes: all four
        const QStringList saved = {"44", "33", "1001", "601"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(s.ini().readString("Preferences", kGeometryKeys[i]), saved[i]);
    }

    void startSettings_data()
    {
        QTest::addColumn<QString>("verNVini");
        QTest::addColumn<QString>("firstSync");
        QTest::addColumn<bool>("checksVersion");
        QTest::addColumn<int>("expectedFirstSync");
        QTest::newRow("absent: defaults") << ""
                                          << "" << false << 1;
        QTest::newRow("set") << "1"
                             << "0" << true << 0;
        QTest::newRow("not an integer: default") << "0"
                                                 << "sim" << false << 1;
    }
    void startSettings()
    {
        QFETCH(QString, verNVini);
        QFETCH(QString, firstSync);
        QFETCH(bool, checksVersion);
        QFETCH(int, expectedFirstSync);
        ReadyStation s;
        QVERIFY(s.open());
        if (!verNVini.isEmpty())
            (void)s.ini().writeString("Preferences", "verNVini", verNVini);
        if (!firstSync.isEmpty())
            (void)s.ini().writeString("Controls", "FirstSync", firstSync);
        MainWindowModel model(*s.dm);
        model.load();
        QCOMPARE(model.checksVersionAtStart(), checksVersion);
        QCOMPARE(model.stationId(), 7);
        QCOMPARE(model.firstSync(), expectedFirstSync);

        // The start-up run's preference is read afresh, as "Configurações" leaves it.
        QVERIFY(!model.syncsOnStart());
        (void)s.ini().writeString("Preferences", "syncOnStart", "1");
        QVERIFY(model.syncsOnStart());
    }

    void installedVersionIsRecorded()
    {
        ReadyStation s;
        QVERIFY(s.open());
        (void)s.ini().writeString("Sobre", "vAtual", "01000000");
        MainWindowModel(*s.dm).recordInstalledVersion(ProgramVersion{2, 3, 45});
        QCOMPARE(s.ini().readString("Sobre", "vAtual"), QStringLiteral("02003045"));
    }

    void stationFace_data()
    {
        QTest::addColumn<QString>("mark"); // pDT_LAST_UPDT_PROCSE; "-" for no row
        QTest::addColumn<QString>("lastUpdate");
        QTest::newRow("never updated") << "-"
                                       << "Sem atualizações";
        QTest::newRow("blank mark") << "   "
                                    << "Sem atualizações";
        QTest::newRow("a run's mark, to the minute") << "03/02/2026 10:11:12"
                                                     << "Dados atualizados em 03/02/2026 10:11";
        QTest::newRow("another text, as it is") << " ontem "
                                                << "Dados atualizados em ontem";
    }
    void stationFace()
    {
        QFETCH(QString, mark);
        QFETCH(QString, lastUpdate);
        ReadyStation s;
        QVERIFY(s.open(true));
        if (mark != "-")
            QVERIFY(s.station.exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT_PROCSE', ?)", {mark}));
        const MainWindowModel::StationFace face = MainWindowModel(*s.dm).stationFace();
        QCOMPARE(face.unit, QStringLiteral("Unidade São João"));
        QCOMPARE(face.station, QStringLiteral("00007-Recepção"));
        QCOMPARE(face.lastUpdate, lastUpdate);
        QVERIFY(!s.dm->connected()); // read in one block, the connection closed again
    }
};

QTEST_GUILESS_MAIN(TestMainWindowModel)
#include "tst_mainwindowmodel.moc"
