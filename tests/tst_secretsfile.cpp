// The station's secrets file as korvsync meets it: one that other users may read or change,
// or that another user owns, stops the run with the file and the command that fixes it.
#include "fixtures/TestStation.h"

#include "websvc/LocalWebService.h"
#include "config/InstallSettings.h"

#include <QProcess>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same path is used to queue the answer and to count the requests, so the two cannot drift
// apart.
const std::string kDayList = "/ws/lstDiasRefreshar2.php";
// An answer with no error and zero days, which gives an accepted run no day to fetch.
const char *kNothingNew = R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":0}])";

} // namespace

// One web service serves all the rows, while each row creates its own station and secrets file.
class TestSecretsFile : public QObject
{
    Q_OBJECT

    LocalWebService m_service;

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        QVERIFY(m_service.start());
    }

    // The modes are octal, and @ stands for the secrets file's path. Mode 0644 is refused although
    // others could only read the file, and 0600 does not help when the owner is wrong. That fix
    // names root because the test runs as root.
    void korvsyncRefusesSecretsOthersMayReach_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("nobodysFile");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("fix"); // empty: the run goes on
        QTest::newRow("0600, own") << 0600 << false << 0 << "";
        QTest::newRow("0644") << 0644 << false << 2 << "chmod 600 @";
        QTest::newRow("0666") << 0666 << false << 2 << "chmod 600 @";
        QTest::newRow("another user's") << 0600 << true << 2 << "chown root @";
    }
    void korvsyncRefusesSecretsOthersMayReach()
    {
        QFETCH(int, mode);
        QFETCH(bool, nobodysFile);
        QFETCH(int, exitCode);
        QFETCH(QString, fix);
        // Root can open the file whatever its mode and owner, so a refusal below comes from
        // korvsync's own check and not from the system denying access.
        if (::geteuid() != 0)
            QSKIP("giving the file to another user and reading it as root needs root");
        TestStation station;
        QVERIFY(station.createDatabase());
        QVERIFY(station.writeUnitParameters());
        station.writeStation();
        QVERIFY(m_service.configure(station.iniPath()));
        const SecretStore secrets(station.iniPath());
        QVERIFY(secrets.write(SecretStore::FileServerPassword, "ftp"));
        // The mode is changed after the write, because the file has to exist by then and the write
        // must not replace the mode under test.
        QVERIFY(::chmod(QFile::encodeName(secrets.path()).constData(), mode_t(mode)) == 0);
        if (nobodysFile) {
            const passwd *nobody = ::getpwnam("nobody");
            // getpwnam returns null for an unknown user, so the row stops here before the pointer
            // is used. The record belongs to the C library and is not freed.
            QVERIFY(nobody);
            QVERIFY(::chown(QFile::encodeName(secrets.path()).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        }
        // Queued before korvsync starts, so its first request finds the answer waiting.
        m_service.enqueue(kDayList, {kNothingNew});

        QProcess korvsync;
        korvsync.start(TestEnvironment::binaryDir() + "/korvsync", {"--ini", station.iniPath()});
        QVERIFY(korvsync.waitForFinished(120000));
        const QString err = QString::fromUtf8(korvsync.readAllStandardError());
        QCOMPARE(korvsync.exitCode(), exitCode);
        if (fix.isEmpty()) {
            QVERIFY2(!err.contains("arquivo de senhas"), qPrintable(err));
            QCOMPARE(m_service.requests(kDayList).size(), size_t(1));
        } else {
            QVERIFY2(err.contains("O arquivo de senhas " + secrets.path()), qPrintable(err));
            // The command must close the message, ready to be copied. replace changes its string
            // in place, so it works on a copy of the fetched value.
            QVERIFY2(err.trimmed().endsWith("Corrija com: " + QString(fix).replace('@', secrets.path())),
                     qPrintable(err));
            QVERIFY(m_service.requests(kDayList).empty()); // nothing ran
            // The refusal comes before the run writes its first log row to the database.
            QCOMPARE(station.scalar("SELECT COUNT(*) FROM LOGPROC").toInt(), 0);
        }
    }
    // Runs before each row, so requests counted in one row do not carry over to the next.
    void init() { m_service.clearRequests(); }
};

QTEST_GUILESS_MAIN(TestSecretsFile)
#include "tst_secretsfile.moc"
