/*
 * Tests how the station's INI file and its secrets file are read and written, mostly through the
 * real files on disk. The tests share one temporary folder, and init() empties it of both files
 * before each test, so no case depends on another. Many tests write through one ConfigFile and
 * read through a second one or from the raw bytes, which proves that the value reached the disk.
 * Cases about permissions run their check in an unprivileged child, because root would pass over
 * the permission bits, and the full disk has a small disk of its own.
 */
#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one, so a comparison with
// the expected bytes cannot pass by accident.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestConfigFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name = QStringLiteral("KORVCon.ini")) const { return m_dir.filePath(name); }
    // Replaces the whole file without going through ConfigFile, so a test can set up bytes that
    // the class itself would not write. The file is closed on return, so the next reader sees the
    // full content. A failed QVERIFY here leaves this helper only; the calling test is marked as
    // failed but goes on.
    void writeRaw(const QByteArray &bytes)
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    // Qt Test calls this before each test function and before each data row, so every row starts
    // without either file.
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
        // Checked before writeRaw() below makes the file, as afterwards the test could no longer
        // tell who created it.
        QVERIFY(!QFileInfo::exists(path())); // reading never creates the file

        // The next reads cover the other two gaps: a section that is absent, and a key that is
        // absent from a section that exists.
        writeRaw("[Database]\nPathDB=/x.fdb\n");
        QCOMPARE(ini.readString("Preferences", "FirstAccess", "1"), QStringLiteral("1"));
        QCOMPARE(ini.readString("Database", "HostDB", "none"), QStringLiteral("none"));
        QCOMPARE(ini.readString("Database", "PathDB"), QStringLiteral("/x.fdb"));
    }

    // The values hold characters that INI readers often treat as syntax: commas, quotes,
    // semicolons, hash signs, brackets and backslashes. Each has to come back without escaping or
    // splitting.
    void valuesSurviveVerbatim_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("comma") << QStringLiteral("Recepção, sala 2");
        QTest::newRow("accents") << QStringLiteral("Gestão Ação Ônibus çãõ");
        QTest::newRow("equals and semicolon") << QStringLiteral("a=b; c#d");
        QTest::newRow("quotes") << QStringLiteral("\"entre aspas\" e 'simples'");
        QTest::newRow("brackets") << QStringLiteral("[não é seção]");
        QTest::newRow("windows path") << QStringLiteral("C:\\KORV\\dados\\korv.fdb");
        // A key that is present but empty must read as empty text and not as the default, which is
        // why the test below reads with the default "absent".
        QTest::newRow("empty") << QString();
    }
    void valuesSurviveVerbatim()
    {
        QFETCH(QString, value);
        const ConfigFile ini(path());
        QVERIFY(ini.writeString("InfoDispositivo", "NM_ESTACAO", value));
        // The second write makes the class read the first value back and save it again, so a value
        // that changes on each round trip would show here.
        QVERIFY(ini.writeString("InfoDispositivo", "ID_UNIDADE_ESTACAO", "3"));
        QCOMPARE(ConfigFile(path()).readString("InfoDispositivo", "NM_ESTACAO", "absent"), value);
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Looks at the bytes as well as the value read, since an escape added on writing and
        // removed on reading would pass the comparison above. The text must be stored as UTF-8.
        QVERIFY(file.readAll().contains(("NM_ESTACAO=" + value).toUtf8()));
    }

    void windows1252FileStillReadsAccents()
    {
        // The bytes E7 and E3 are ç and ã in Windows-1252. They are not valid UTF-8 here, because
        // E7 has to be followed by a continuation byte and E3 is none, so the reader can tell the
        // two encodings apart.
        writeRaw("[InfoDispositivo]\nNM_ESTACAO=Recep\xe7\xe3o\n");
        QCOMPARE(ConfigFile(path()).readString("InfoDispositivo", "NM_ESTACAO"), QStringLiteral("Recepção"));
    }

    // 99 is the default passed by the test, so a row that expects 99 is a text refused as a whole:
    // "12abc" does not read as 12, nor "1.5" as 1. The last row exceeds the largest 32-bit
    // integer, 2147483647, and must not wrap round.
    void integerReading_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << "42" << 42;
        QTest::newRow("negative") << "-7" << -7;
        QTest::newRow("spaces around") << " 12 " << 12;
        // An empty number falls back to the default, unlike an empty text, which is returned as it
        // is.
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

    // A flag is stored as the text 1 and read as a number. The default is false throughout, so a
    // true result can only come from the file.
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

    // A file that cannot be read whole reads as all defaults and is never written: the
    // first write would save only what was read. Files the reader keeps whole are written.
    void damagedFileIsNeverWritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("damage"); // empty: the file is whole
        const QByteArray setup = "[InfoDispositivo]\nID_UNIDADE_ESTACAO=7\n";
        const QByteArray rest = "[Database]\nPathDB=/dados/korv.fdb\n";
        // The length is given because a QByteArray made from a plain literal would end at the NUL
        // byte and the damage would be lost.
        QTest::newRow("NUL byte between sections") << setup + QByteArray("\0\n", 2) + rest << "byte nulo na linha 3";
        QTest::newRow("NUL byte inside a value")
            << setup + QByteArray("NM_ESTACAO=Rec\0ep\n", 18) + rest << "byte nulo na linha 3";
        QTest::newRow("NUL byte at the very end") << setup + rest + QByteArray("\0", 1) << "byte nulo na linha 5";
        QTest::newRow("line without equals sign") << setup + "lixo do editor\n" + rest << "linha 3 ilegível";
        QTest::newRow("section never closed") << setup + "[Database\nPathDB=/dados/korv.fdb\n"
                                              << "linha 3 ilegível";
        QTest::newRow("text after a section name") << setup + "[Database] x\nPathDB=/dados/korv.fdb\n"
                                                   << "linha 3 ilegível";
        QTest::newRow("key without a name") << setup + "=5\n" + rest << "linha 3 ilegível";
        // Here the section header is indented by a tab and a line of spaces stands before it, and
        // neither counts as damage.
        QTest::newRow("comments, blank lines and spaces")
            << "; instalador\n\n" + setup + "# nota\n   \n\t" + rest << "";
        QTest::newRow("Windows line ends and BOM")
            << QByteArray("\xEF\xBB\xBF[InfoDispositivo]\r\nID_UNIDADE_ESTACAO=7\r\n"
                          "[Database]\r\nPathDB=/dados/korv.fdb\r\n")
            << "";
        // An empty file is whole: nothing can be lost by writing to it.
        QTest::newRow("empty file") << QByteArray() << "";
    }
    void damagedFileIsNeverWritten()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, damage);
        writeRaw(content);
        const ConfigFile ini(path());
        const ConfigSnapshot snapshot = ini.read();
        // The flag and the message have to agree, so the message is empty exactly when the file is
        // whole.
        QCOMPARE(snapshot.isDamaged(), !damage.isEmpty());
        QCOMPARE(snapshot.damage(), damage);
        // False for the empty file alone, which is undamaged but has no station id to return.
        const bool hasStation = content.contains("ID_UNIDADE_ESTACAO");
        QCOMPARE(ini.readString("InfoDispositivo", "ID_UNIDADE_ESTACAO", "none"),
                 damage.isEmpty() && hasStation ? QStringLiteral("7") : QStringLiteral("none"));

        // The write has to succeed or fail exactly as the file is whole or damaged, so both
        // directions are tested by one comparison.
        QCOMPARE(ini.writeString("Preferences", "FirstAccess", "1").ok(), damage.isEmpty());
        if (!damage.isEmpty()) {
            QCOMPARE(contentOf(path()), content); // byte for byte as it was
            return;
        }
        QCOMPARE(ini.readString("Preferences", "FirstAccess"), QStringLiteral("1"));
        // A write to a whole file must also keep the sections it did not touch.
        if (hasStation)
            QCOMPARE(ini.readString("Database", "PathDB"), QStringLiteral("/dados/korv.fdb"));
    }

    // Permission bits stop the unprivileged reader, not only a NUL byte.
    void fileThatCannotBeOpenedIsNeverWritten()
    {
        writeRaw("[Database]\nPathDB=/dados/korv.fdb\n");
        // The file may be written but not read. A writer that took the failed read for an empty
        // file could replace the content with its single new value.
        QVERIFY(QFile::setPermissions(path(), QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ExeGroup
                                                        | QFile::ExeOther)); // the child reaches the file
        // The path is copied into the lambda, so the child does not need the test object.
        const QString file = path();
        // The result is 1 when the lambda returns true in the child, so the file has to count as
        // damaged and the write has to fail.
        QCOMPARE(runUnprivileged([file] {
                     const ConfigFile ini(file);
                     return ini.read().isDamaged() && !ini.writeString("Preferences", "FirstAccess", "1");
                 }),
                 1);
        // The owner's read permission comes back first, as contentOf() could not open the file
        // otherwise when the test runs without root.
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(contentOf(path()), QByteArray("[Database]\nPathDB=/dados/korv.fdb\n"));
    }

    // A folder that takes no new file (installation folder read-only for the station's
    // users) but a file that may be written: the write goes into the file itself.
    void readOnlyFolder_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("fileWritable");
        QTest::addColumn<bool>("written");
        QTest::newRow("writable file") << true << true << true;
        QTest::newRow("read-only file") << true << false << false;
        QTest::newRow("no file yet") << false << false << false;
    }
    void readOnlyFolder()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, fileWritable);
        QFETCH(bool, written);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("KORVCon.ini"));
        const QByteArray before = "; instalador\n[InfoDispositivo]\nID_UNIDADE_ESTACAO=7\n";
        if (fileExists) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(before);
            // Closed here so that the content is on the disk before the permissions change and the
            // child reads it.
            out.close();
            const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
            const QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
            QVERIFY(QFile::setPermissions(file, fileWritable ? readable | writable : readable)); // 0666 / 0444
        }
        const QFile::Permissions readOnlyFolder = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther; // 0555
        QVERIFY(QFile::setPermissions(folder.path(), readOnlyFolder));
        // The folder needs its write permission back, or QTemporaryDir could not delete the file
        // in it. The guard is declared after the folder, so it runs before the folder's
        // destructor, also when a check returns early.
        const auto restore =
            qScopeGuard([&] { QFile::setPermissions(folder.path(), readOnlyFolder | QFile::WriteOwner); });

        // The case is real: the writer cannot create a file in the folder.
        const QString probe = folder.filePath(QStringLiteral("probe"));
        QCOMPARE(runUnprivileged([probe] { return QFile(probe).open(QIODevice::WriteOnly); }), 0);

        // Two writes in a row show that the file is still complete after the first one went into
        // it directly. The second has to find and keep the first value.
        QCOMPARE(runUnprivileged([file] {
                     const ConfigFile ini(file);
                     return ini.writeString("Controls", "pDT_LAST_UPDT", "2026-02-03 10:11:12")
                            && ini.writeString("Controls", "FirstSync", "0");
                 }),
                 written ? 1 : 0);
        const ConfigFile ini(file);
        QCOMPARE(ini.readString("Controls", "pDT_LAST_UPDT"),
                 written ? QStringLiteral("2026-02-03 10:11:12") : QString());
        QCOMPARE(ini.readString("Controls", "FirstSync"), written ? QStringLiteral("0") : QString());
        // The id written at the start has to be readable in both rows that have a file, whether
        // the write was taken or refused.
        QCOMPARE(ini.readString("InfoDispositivo", "ID_UNIDADE_ESTACAO"), fileExists ? QStringLiteral("7") : QString());
        if (fileExists && !written)
            QCOMPARE(contentOf(file), before);
        if (written)
            QVERIFY(contentOf(file).contains("; instalador"));
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 fileExists ? QStringList{QStringLiteral("KORVCon.ini")} : QStringList()); // no leftovers
    }

    // One snapshot is one reading: later changes to the file show in the next one.
    void snapshotIsOneReading()
    {
        const ConfigFile ini(path());
        QVERIFY(ini.writeString("Preferences", "syncOnStart", "1"));
        const ConfigSnapshot first = ini.read();
        QVERIFY(ini.writeString("Preferences", "syncOnStart", "0"));
        // With the file gone, the first snapshot can answer only from what it holds itself.
        QVERIFY(QFile::remove(path()));
        QCOMPARE(first.readFlag("Preferences", "syncOnStart", false), true);
        QCOMPARE(ini.read().readFlag("Preferences", "syncOnStart", true), true); // gone: the default
        // The stored value is now the opposite of the default in the next line, so the false
        // result must come from the file. In the check before it, true could come from the default
        // alone.
        QVERIFY(ini.writeString("Preferences", "syncOnStart", "0"));
        QCOMPARE(ini.read().readFlag("Preferences", "syncOnStart", true), false);
        QCOMPARE(first.readString("Preferences", "syncOnStart"), QStringLiteral("1"));
    }

    void unwritableLocationReportsFailure()
    {
        // The folder "sem-pasta" does not exist and writing must not make it. The write reports a
        // failure, while reading still gives the default.
        const ConfigFile ini(m_dir.filePath(QStringLiteral("sem-pasta/KORVCon.ini")));
        QVERIFY(!ini.writeString("Preferences", "verNVini", "1"));
        QCOMPARE(ini.readString("Preferences", "verNVini", "0"), QStringLiteral("0"));
    }

    // Each writer of the station's files on a disk that fills up: the write is refused and
    // says so, and the file keeps every byte it had.
    void fullDiskLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<bool>("secrets");
        QTest::newRow("INI file") << false;
        QTest::newRow("secrets file") << true;
    }
    void fullDiskLeavesTheFileAsItWas()
    {
        QFETCH(bool, secrets);
        SmallDisk disk;
        // Where the small disk cannot be set up, the row is skipped with the reason and does not
        // fail.
        if (!disk.available())
            QSKIP(qPrintable(disk.problem()));
        const QString iniPath = disk.filePath(QStringLiteral("KORVCon.ini"));
        const ConfigFile ini(iniPath);
        // Both files are filled while there is still room, so the refused write has earlier
        // content that it could harm.
        QVERIFY(ini.writeString("InfoDispositivo", "ID_UNIDADE_ESTACAO", "7"));
        QVERIFY(ini.writeString("Database", "PathDB", "/srv/korv/korvcon.fdb"));
        const SecretStore store(iniPath);
        QVERIFY(store.write(SecretStore::DatabasePassword, "s3cr3t"));
        const QString target = secrets ? store.path() : iniPath;
        const QByteArray before = contentOf(target);
        const QFile::Permissions modeBefore = QFileInfo(target).permissions();

        // From here until release() the disk has no room, and the same kind of write that worked
        // above has to fail.
        disk.fill();
        if (secrets) {
            // The 4000 characters make the new content far larger than the old, so the write
            // cannot pass by fitting into the space of the old file.
            QVERIFY(!store.write(SecretStore::FileServerPassword, QString(4000, QLatin1Char('p'))));
        } else {
            const Result<void> written = ini.writeString("Preferences", "FirstAccess", "1");
            QVERIFY(!written);
            // The caller gets a kind it can act on and a text it can show, so both are fixed here.
            QCOMPARE(written.failure().kind, Failure::Kind::NoSpace);
            QCOMPARE(written.failure().reason, QStringLiteral("disco cheio"));
        }
        QCOMPARE(contentOf(target), before);
        // Replacing a file can change its mode even where the bytes are equal, so the permissions
        // are compared separately.
        QCOMPARE(QFileInfo(target).permissions(), modeBefore);
        // No half-written temporary file is left behind to take the space.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);

        disk.release();
        // With room again the same write succeeds, which shows that the lack of space was the
        // cause. The older values in both files must have survived the refused attempt.
        QVERIFY(ini.writeString("Preferences", "FirstAccess", "1"));
        QCOMPARE(ini.readString("InfoDispositivo", "ID_UNIDADE_ESTACAO"), QStringLiteral("7"));
        QCOMPARE(store.read(SecretStore::DatabasePassword), QStringLiteral("s3cr3t"));
    }

    // The client's file follows the name of its executable, so a renamed copy has settings of its
    // own. The updater's path is KORVCon.ini in the same folder for each of these names.
    void filePaths_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("updater");
        QTest::newRow("windows name") << "/opt/korv/KORVCon.exe"
                                      << "/opt/korv/KORVCon.ini"
                                      << "/opt/korv/KORVCon.ini";
        QTest::newRow("linux name") << "/opt/korv/KORVCon"
                                    << "/opt/korv/KORVCon.ini"
                                    << "/opt/korv/KORVCon.ini";
        QTest::newRow("renamed copy") << "/opt/korv/Caixa2.exe"
                                      << "/opt/korv/Caixa2.ini"
                                      << "/opt/korv/KORVCon.ini";
        QTest::newRow("updater") << "/opt/korv/KORVCON_UPDATE"
                                 << "/opt/korv/KORVCON_UPDATE.ini"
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
        // The file does not exist yet, so these two checks show what load() gives without any
        // settings: a default user name and an empty address.
        QCOMPARE(InstallSettings::load(ini).databaseUser, QStringLiteral("SYSDBA"));
        QVERIFY(InstallSettings::load(ini).webBaseAddress.isEmpty());
        // The spaces around the address must be gone after loading, although ConfigFile itself
        // would keep them.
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
        // The mask keeps the group and world bits, and comparing them with an empty set demands
        // that none is on. The owner's bits are left open.
        QCOMPARE(QFileInfo(secrets.path()).permissions()
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // A second write (rename over the file) keeps the permissions.
        QVERIFY(secrets.write(SecretStore::FileServerPassword, "ftp"));
        QCOMPARE(QFileInfo(secrets.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // Writing one secret must keep the others in the file, so the first password is read again
        // after the second was stored.
        QCOMPARE(secrets.read(SecretStore::DatabasePassword), QStringLiteral("s3cr3t"));
        // Storing secrets must not create the INI file as a side effect.
        QVERIFY(!QFileInfo::exists(path()));
    }

    // A secrets file that others may read or change, or that another user owns, is not used:
    // its secrets read as empty and the problem names the file and the command that fixes it.
    void secretsOthersMayReachAreRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("owner");  // who owns the file
        QTest::addColumn<QString>("reader"); // who reads it
        QTest::addColumn<QString>("fix");    // empty: the secrets are used
        // The modes are octal, and the @ in a fix stands for the path of the secrets file, which
        // is known only when the test runs.
        QTest::newRow("0600, own") << 0600 << "root"
                                   << "root"
                                   << "";
        QTest::newRow("0400, own") << 0400 << "root"
                                   << "root"
                                   << "";
        QTest::newRow("0644, own") << 0644 << "root"
                                   << "root"
                                   << "chmod 600 @";
        QTest::newRow("0666, own") << 0666 << "root"
                                   << "root"
                                   << "chmod 600 @";
        QTest::newRow("0640, own") << 0640 << "root"
                                   << "root"
                                   << "chmod 600 @";
        // In this row and the next the others may write but not read. That is refused as well,
        // since they could replace a password without seeing it.
        QTest::newRow("0620, own") << 0620 << "root"
                                   << "root"
                                   << "chmod 600 @";
        QTest::newRow("0602, own") << 0602 << "root"
                                   << "root"
                                   << "chmod 600 @";
        // The mode is right and only the owner is wrong, so the fix is a chown without a chmod.
        QTest::newRow("0600, another user's") << 0600 << "nobody"
                                              << "root"
                                              << "chown root @";
        QTest::newRow("0600, own, unprivileged") << 0600 << "nobody"
                                                 << "nobody"
                                                 << "";
        QTest::newRow("0644, own, unprivileged") << 0644 << "nobody"
                                                 << "nobody"
                                                 << "chmod 600 @";
        // Both owner and mode are wrong, so the fix has two commands. The new owner is the user
        // who reads the file, not root.
        QTest::newRow("0644, root's, unprivileged") << 0644 << "root"
                                                    << "nobody"
                                                    << "chown nobody @ && chmod 600 @";
    }
    void secretsOthersMayReachAreRefused()
    {
        QFETCH(int, mode);
        QFETCH(QString, owner);
        QFETCH(QString, reader);
        QFETCH(QString, fix);
        // Only root may give a file away, so the rows are skipped for other users, including those
        // that would need no change of owner.
        if (::geteuid() != 0)
            QSKIP("giving the file to another user needs root");
        const passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        const SecretStore secrets(path());
        // The file is made by the class first and spoiled afterwards, so its content is valid and
        // a refusal can come only from its mode or owner.
        QVERIFY(secrets.write(SecretStore::DatabasePassword, "s3cr3t"));
        QVERIFY(::chmod(QFile::encodeName(secrets.path()).constData(), mode_t(mode)) == 0);
        if (owner == "nobody")
            QVERIFY(::chown(QFile::encodeName(secrets.path()).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ExeGroup
                                                        | QFile::ExeOther)); // the child reaches the file
        const QString expectedFix = QString(fix).replace('@', secrets.path());
        // Returns a single yes or no because it may run in a child, where only that result comes
        // back. An accepted file must report no problem and give the password; a refused one must
        // name itself and the fix, and give an empty password.
        const auto judged = [&secrets, expectedFix] {
            const QString problem = secrets.problem();
            const QString password = secrets.read(SecretStore::DatabasePassword);
            if (expectedFix.isEmpty())
                return problem.isEmpty() && password == QStringLiteral("s3cr3t");
            const bool said = problem.startsWith(QStringLiteral("O arquivo de senhas ") + secrets.path())
                              && problem.endsWith(QStringLiteral("Corrija com: ") + expectedFix);
            if (!said)
                qWarning() << problem;
            return said && password.isEmpty();
        };
        // The rows read by root call the check directly in this process, which runs as root by
        // now, and the others go through the unprivileged child.
        QCOMPARE(reader == "nobody" ? runUnprivileged(judged) : int(judged()), 1);
    }

    // Files the programs make are never writable by group or world, whatever the umask;
    // the secrets file is owner-only from its creation.
    void newFilesWithoutGroupOrWorldWrite()
    {
        // A umask of 0 removes no bits, so the modes seen below are those the code asked for. The
        // umask belongs to the whole process, so the guard puts the old one back even when a check
        // fails.
        const mode_t before = ::umask(0);
        const auto restore = qScopeGuard([before] { ::umask(before); });
        QVERIFY(ConfigFile(path()).writeString("Preferences", "FirstAccess", "1"));
        // The INI file may be readable by others, so only the write bits are tested here, while
        // the secrets file below is tested for reading too.
        QCOMPARE(QFileInfo(path()).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
        QVERIFY(SecretStore(path()).write(SecretStore::DatabasePassword, "s3cr3t"));
        QCOMPARE(QFileInfo(SecretStore::pathFor(path())).permissions()
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(SecretStore(path()).problem().isEmpty());
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
