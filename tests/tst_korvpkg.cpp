// korvpkg as a release manager uses it: a key pair, a package of a build's programs and help
// pages, its signature; the updater then verifies and installs that package.
#include "fixtures/TestStation.h"

#include "updater/flow/PackageInstaller.h"
#include "updater/flow/PackageSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome korvpkg(const QStringList &arguments, const QString &workingFolder = {})
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(TestEnvironment::binaryDir() + QStringLiteral("/korvpkg"), arguments);
    Outcome outcome;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    outcome.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return outcome;
}

bool writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A build folder: the two programs, the help pages and what must not ship (tools, tests).
bool makeBuildFolder(const QString &bin)
{
    return writeFile(bin + "/KORVCon", "client 1.2.3", true)
           && writeFile(bin + "/KORVCON_UPDATE", "updater 1.2.3", true)
           && writeFile(bin + "/help/apres.html", "<p>ajuda</p>") && writeFile(bin + "/help/img/tela.png", "png")
           && writeFile(bin + "/korvdb", "tool", true) && writeFile(bin + "/tst_schema", "test", true)
           && writeFile(bin + "/demo-unit.json", "{}");
}

} // namespace

class TestKorvpkg : public QObject
{
    Q_OBJECT

private slots:
    void releaseReachesAnInstallation()
    {
        QTemporaryDir dir;
        const QString bin = dir.filePath("bin");
        QVERIFY(makeBuildFolder(bin));

        const QString key = dir.filePath("release.key");
        const Outcome keygen = korvpkg({"keygen", key});
        QCOMPARE(keygen.exitCode, 0);
        const QString publicKey = keygen.out;
        QVERIFY(!publicKey.isEmpty());
        QCOMPARE(QFileInfo(key).permissions()
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(!readAll(key).contains(publicKey.toLatin1()));

        // Folders named relative to where it runs, as a release script names them.
        const Outcome make = korvpkg({"make", "bin", "out", "01002003"}, dir.path());
        QVERIFY2(make.exitCode == 0, qPrintable(make.err));
        const QString package = dir.filePath("out/KORVCON_01002003.zip");
        QCOMPARE(make.out, QStringLiteral("out/KORVCON_01002003.zip"));

        const Outcome sign = korvpkg({"sign", package, key});
        QVERIFY2(sign.exitCode == 0, qPrintable(sign.err));
        const QString statement = package + ".release";
        QCOMPARE(sign.out, statement);

        // The updater takes the package as the code it was released as, with the printed
        // public key, and no other.
        PackageSignature::verify(package, statement, "01002003", publicKey);
        QByteArray otherPublic, otherSecret;
        QVERIFY(PackageSignature::makeKeyPair(otherPublic, otherSecret));
        QVERIFY_THROWS_EXCEPTION(
            PackageSignature::Error,
            PackageSignature::verify(package, statement, "01002003", PackageSignature::toBase64(otherPublic)));
        // The same bytes and statement offered as a newer release are refused.
        const QString replayed = dir.filePath("out/KORVCON_01002005.zip");
        QVERIFY(QFile::copy(package, replayed));
        QVERIFY(QFile::copy(statement, replayed + ".release"));
        QString refusal;
        try {
            PackageSignature::verify(replayed, replayed + ".release", "01002005", publicKey);
        } catch (const PackageSignature::Error &e) {
            refusal = QString::fromUtf8(e.what());
        }
        QVERIFY2(refusal.contains("é da versão 01002003, não da versão 01002005"), qPrintable(refusal));
        // Signed again as that code (a release published under it on purpose), it is taken.
        const Outcome again = korvpkg({"sign", replayed, key});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        PackageSignature::verify(replayed, replayed + ".release", "01002005", publicKey);
        const Outcome named = korvpkg({"sign", package, key, "01002007"});
        QVERIFY2(named.exitCode == 0, qPrintable(named.err));
        PackageSignature::verify(package, statement, "01002007", publicKey);

        // Installed over an older installation: the programs and help pages, nothing else.
        const QString install = dir.filePath("install");
        QVERIFY(writeFile(install + "/KORVCon", "client 1.0.0", true));
        QVERIFY(writeFile(install + "/KORVCon.ini", "[Database]\nPathDB=x\n"));
        PackageInstaller(package, install).install();
        QCOMPARE(readAll(install + "/KORVCon"), QByteArray("client 1.2.3"));
        QCOMPARE(readAll(install + "/KORVCON_UPDATE"), QByteArray("updater 1.2.3"));
        QCOMPARE(readAll(install + "/help/apres.html"), QByteArray("<p>ajuda</p>"));
        QCOMPARE(readAll(install + "/help/img/tela.png"), QByteArray("png"));
        QCOMPARE(readAll(install + "/KORVCon.ini"), QByteArray("[Database]\nPathDB=x\n"));
        QVERIFY(QFileInfo(install + "/KORVCon").isExecutable());
        QVERIFY(QFileInfo(install + "/KORVCON_UPDATE").isExecutable());
        for (const char *absent : {"korvdb", "tst_schema", "demo-unit.json"})
            QVERIFY2(!QFileInfo::exists(install + "/" + absent), absent);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList() << 2 << "usage: korvpkg";
        QTest::newRow("unknown command") << QStringList{"publish", "x"} << 2 << "usage: korvpkg";
        QTest::newRow("version code not eight digits")
            << QStringList{"make", "@bin", "@out", "1.2.3"} << 2 << "a version code has eight digits: 1.2.3";
        QTest::newRow("no client in the folder")
            << QStringList{"make", "@empty", "@out", "01002003"} << 1 << "no KORVCon in";
        QTest::newRow("key file exists") << QStringList{"keygen", "@key"} << 1 << "exists; not overwritten";
        QTest::newRow("missing key") << QStringList{"sign", "@key", "@missing"} << 1 << "cannot read";
        QTest::newRow("missing package") << QStringList{"sign", "@missing", "@key"} << 1 << "cannot read";
        QTest::newRow("package without a code in its name")
            << QStringList{"sign", "@key", "@key"} << 2 << "name the version code the package is released as";
        QTest::newRow("code not eight digits")
            << QStringList{"sign", "@key", "@key", "1.2.3"} << 2 << "name the version code the package is released as";
        QTest::newRow("not a secret key")
            << QStringList{"sign", "@key", "@key", "01002003"} << 1 << "not a secret key of korvpkg keygen";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(makeBuildFolder(dir.filePath("bin")));
        QVERIFY(QDir().mkpath(dir.filePath("empty")));
        QVERIFY(writeFile(dir.filePath("key"), "existing key"));
        for (QString &argument : arguments)
            if (argument.startsWith('@'))
                argument = dir.filePath(argument.mid(1));

        const Outcome outcome = korvpkg(arguments);
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        // Nothing was made, and the existing key is as it was.
        QVERIFY(!QFileInfo::exists(dir.filePath("out")) || QDir(dir.filePath("out")).isEmpty());
        QCOMPARE(readAll(dir.filePath("key")), QByteArray("existing key"));
        QVERIFY(!QFileInfo::exists(dir.filePath("key.sig")));
        QVERIFY(!QFileInfo::exists(dir.filePath("key.release")));
    }
};

QTEST_GUILESS_MAIN(TestKorvpkg)
#include "tst_korvpkg.moc"
