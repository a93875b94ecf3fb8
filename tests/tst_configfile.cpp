#include "config/ConfigFile.h"
#include "config/InstallSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestConfigFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name = QStringLiteral("KORVCon.ini")) const { return m_dir.filePath(name); }
    void writeRaw(const QByteArray &bytes)
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    void init()
    {
        QFile::remove(path());
        QFile::remove(SecretStore::pathFor(path()));
    }

    void missingFileOrSectionReadsDefaults()
    {
        const ConfigFile ini(path());
        QCOMPARE(ini.readString("Database", "PathDB", "dflt"), QStringLiteral("dflt"));
        QCOMPARE(ini.readInteger("Preferences", "MainForm_Top", 5), 5);
        QCOMPARE(ini.readFlag("Preferences", "syncOnStart", false), false);
        QVERIFY(!QFileInfo::exists(path())); // reading never creates the file

        writeRaw("[Database]\nPathDB=/x.fdb\n");
        QCOMPARE(ini.readString("Preferences", "FirstAccess", "1"), QStringLiteral("1"));
        QCOMPARE(ini.readString("Database", "HostDB", "none"), QStringLiteral("none"));
        QCOMPARE(ini.readString("Database", "PathDB"), QStringLiteral("/x.fdb"));
    }

    void valuesSurviveVerbatim_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("comma") << QStringLiteral("Recepção, sala 2");
        QTest::newRow("accents") << QStringLiteral("Gestão Ação Ônibus çãõ");
        QTest::newRow("equals and semicolon") << QStringLiteral("a=b; c#d");
        QTest::newRow("quotes") << QStringLiteral("\"entre aspas\" e 'simples'");
        QTest::newRow("brackets") << QStringLiteral("[não é seção]");
        QTest::newRow("windows path") << QStringLiteral("C:\\KORV\\dados\\korv.fdb");
        QTest::newRow("empty") << QString();
    }
    void valuesSurviveVerbatim()
    {
        QFETCH(QString, value);
        const ConfigFile ini(path());
        QVERIFY(ini.writeString("InfoDispositivo", "NM_ESTACAO", value));
        QVERIFY(ini.writeString("InfoDispositivo", "ID_UNIDADE_ESTACAO", "3"));
        QCOMPARE(ConfigFile(path()).readString("InfoDispositivo", "NM_ESTACAO", "absent"), value);
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(("NM_ESTACAO=" + value).toUtf8()));
    }

    void windows1252FileStillReadsAccents()
    {
        writeRaw("[InfoDispositivo]\nNM_ESTACAO=Recep\xe7\xe3o\n");
        QCOMPARE(ConfigFile(path()).readString("InfoDispositivo", "NM_ESTACAO"), QStringLiteral("Recepção"));
    }

    void integerReading_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << "42" << 42;
        QTest::newRow("negative") << "-7" << -7;
        QTest::newRow("spaces around") << " 12 " << 12;
        QTest::newRow("empty") << "" << 99;
        QTest::newRow("letters") << "abc" << 99;
        QTest::newRow("trailing letters") << "12abc" << 99;
        QTest::newRow("decimal") << "1.5" << 99;
        QTest::newRow("hexadecimal") << "0x10" << 99;
        QTest::newRow("too large") << "99999999999" << 99;
    }
    void integerReading()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        const ConfigFile ini(path());
        QVERIFY(ini.writeString("Preferences", "MainForm_Width", stored));
        QCOMPARE(ini.readInteger("Preferences", "MainForm_Width", 99), expected);
    }

    void flags()
    {
        const ConfigFile ini(path());
        QVERIFY(ini.writeFlag("Preferences", "syncOnQuit", true));
        QCOMPARE(ini.readString("Preferences", "syncOnQuit"), QStringLiteral("1"));
        QVERIFY(ini.readFlag("Preferences", "syncOnQuit", false));
        QVERIFY(ini.writeString("Preferences", "syncOnQuit", "2"));
        QVERIFY(ini.readFlag("Preferences", "syncOnQuit", false)); // non-zero is true
        QVERIFY(ini.writeString("Preferences", "syncOnQuit", "sim"));
        QVERIFY(!ini.readFlag("Preferences", "syncOnQuit", false)); // unreadable: the default
    }

    void everyWriteReachesTheFileAtOnce()
    {
        const ConfigFile writer(path());
        QVERIFY(writer.writeString("Controls", "FirstSync", "0"));
        // Another reader (the updater, say) sees it without anything being closed or flushed.
        QCOMPARE(ConfigFile(path()).readString("Controls", "FirstSync"), QStringLiteral("0"));
        // A second write keeps the first and the rest of the file.
        writeRaw("; comentário do instalador\n[Database]\nPathDB=/a.fdb\n");
        QVERIFY(writer.writeString("Preferences", "FirstAccess", "1"));
        QCOMPARE(writer.readString("Database", "PathDB"), QStringLiteral("/a.fdb"));
        QCOMPARE(writer.readString("Preferences", "FirstAccess"), QStringLiteral("1"));
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("comentário do instalador"));
    }

    void unwritableLocationReportsFailure()
    {
        const ConfigFile ini(m_dir.filePath(QStringLiteral("sem-pasta/KORVCon.ini")));
        QVERIFY(!ini.writeString("Preferences", "verNVini", "1"));
        QCOMPARE(ini.readString("Preferences", "verNVini", "0"), QStringLiteral("0"));
    }

    void filePaths_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("updater");
        QTest::newRow("windows name") << "/opt/korv/KORVCon.exe" << "/opt/korv/KORVCon.ini" << "/opt/korv/KORVCon.ini";
        QTest::newRow("linux name") << "/opt/korv/KORVCon" << "/opt/korv/KORVCon.ini" << "/opt/korv/KORVCon.ini";
        QTest::newRow("renamed copy") << "/opt/korv/Caixa2.exe" << "/opt/korv/Caixa2.ini" << "/opt/korv/KORVCon.ini";
        QTest::newRow("updater") << "/opt/korv/KORVCON_UPDATE" << "/opt/korv/KORVCON_UPDATE.ini"
                                 << "/opt/korv/KORVCon.ini";
    }
    void filePaths()
    {
        QFETCH(QString, executable);
        QFETCH(QString, client);
        QFETCH(QString, updater);
        QCOMPARE(ConfigFile::clientPathFor(executable), client);
        QCOMPARE(ConfigFile::updaterPathFor(executable), updater);
    }

    void installationSettings()
    {
        const ConfigFile ini(path());
        QCOMPARE(InstallSettings::load(ini).databaseUser, QStringLiteral("SYSDBA"));
        QVERIFY(InstallSettings::load(ini).webBaseAddress.isEmpty());
        QVERIFY(ini.writeString("Installation", "WebBaseAddress", " https://svc.example/ws/ "));
        QVERIFY(ini.writeString("Installation", "DatabaseUser", "KORV"));
        const InstallSettings settings = InstallSettings::load(ini);
        QCOMPARE(settings.webBaseAddress, QStringLiteral("https://svc.example/ws/"));
        QCOMPARE(settings.databaseUser, QStringLiteral("KORV"));
    }

    void secretsStayOutOfTheIniFileAndPrivate()
    {
        const SecretStore secrets(path());
        QVERIFY(secrets.write(SecretStore::DatabasePassword, "s3cr3t"));
        QCOMPARE(secrets.read(SecretStore::DatabasePassword), QStringLiteral("s3cr3t"));
        QVERIFY(secrets.path() != path());
        QCOMPARE(QFileInfo(secrets.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                                             | QFile::WriteOther),
                 QFile::Permissions());
        // A second write (rename over the file) keeps the permissions.
        QVERIFY(secrets.write(SecretStore::FileServerPassword, "ftp"));
        QCOMPARE(QFileInfo(secrets.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        QCOMPARE(secrets.read(SecretStore::DatabasePassword), QStringLiteral("s3cr3t"));
        QVERIFY(!QFileInfo::exists(path()));
    }
};

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
