// korvpkg as a release manager uses it: a key pair, a package of a build's programs and help
// pages, its signature; the updater then verifies and installs that package.
#include "fixtures/TestClient.h"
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

// The exit code stays at -1, with both texts empty, when the tool could not start, crashed or ran
// out of time. No test expects -1, so each such run fails its exit code comparison.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a tool from the test programs' own folder and waits for it to end. An empty working folder
// leaves the child in the test's current folder. Both outputs are decoded as UTF-8 and trimmed, so
// a printed path can be compared without its line end.
Outcome run(const QString &tool, const QStringList &arguments, const QString &workingFolder = {})
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(TestEnvironment::binaryDir() + QLatin1Char('/') + tool, arguments);
    Outcome outcome;
    // The limit is 60 seconds. A tool still running then is killed when the local QProcess is
    // destroyed on return, so it does not outlive this call.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    outcome.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return outcome;
}

Outcome korvpkg(const QStringList &arguments, const QString &workingFolder = {})
{
    return run(QStringLiteral("korvpkg"), arguments, workingFolder);
}

// Creates the missing parent folders first, so callers can name nested paths such as
// help/img/tela.png in an empty temporary folder. A short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    // Execute permission is added to the permissions the new file already has, so its read and
    // write bits stay.
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// A file that is missing or cannot be read gives an empty array, the same as an empty file.
// Comparing with non-empty content therefore also proves that the file is there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A build folder: the two programs of version 1.2.3 (or others), the help pages and what
// must not ship (tools, tests).
bool makeBuildFolder(const QString &bin, const QString &clientCode = "01002003",
                     const QString &updaterCode = "01002003")
{
    // An empty client code gives a plain shell script that carries no version, for the case where
    // make must refuse such a client. The chain below stops at the first file that cannot be
    // written, and the caller's QVERIFY reports it.
    const QByteArray client = clientCode.isEmpty() ? QByteArray("#!/bin/sh\n") : TestClient::withVersion(clientCode);
    return !client.isEmpty() && writeFile(bin + "/KORVCon", client, true)
           && writeFile(bin + "/KORVCON_UPDATE", TestClient::withVersion(updaterCode), true)
           && writeFile(bin + "/korvcon.svg", "<svg/>") && writeFile(bin + "/help/apres.html", "<p>ajuda</p>")
           && writeFile(bin + "/help/img/tela.png", "png") && writeFile(bin + "/korvdb", "tool", true)
           && writeFile(bin + "/tst_schema", "test", true) && writeFile(bin + "/demo-unit.json", "{}");
}

} // namespace

// Each test, or each data row of it, works in its own QTemporaryDir and runs the built tools as
// separate processes. No keys or packages pass from one case to another, so they can run in any
// order.
class TestKorvpkg : public QObject
{
    Q_OBJECT

private slots:
    // One release followed from key to installed files. The steps depend on each other: sign needs
    // the key and the package, and the later checks reuse the same package under other names and
    // codes.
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
        // Masks out the owner's bits and expects nothing left: a file with mode 0600 gives an
        // empty set, while 0640 would leave ReadGroup and fail.
        QCOMPARE(QFileInfo(key).permissions()
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(!readAll(key).contains(publicKey.toLatin1()));

        // Folders named relative to where it runs, as a release script names them.
        const Outcome make = korvpkg({"make", "bin", "out", "01002003"}, dir.path());
        QVERIFY2(make.exitCode == 0, qPrintable(make.err));
        const QString package = dir.filePath("out/KORVCON_01002003.zip");
        // The tool prints the path as it was given, relative to its working folder, while the
        // variable above holds the absolute path of the same file for the calls that run
        // elsewhere.
        QCOMPARE(make.out, QStringLiteral("out/KORVCON_01002003.zip"));

        const Outcome sign = korvpkg({"sign", package, key});
        QVERIFY2(sign.exitCode == 0, qPrintable(sign.err));
        // The statement lies beside the package under the package's full name plus ".release".
        // Whoever moves or copies a package must take the statement along under the matching name.
        const QString statement = package + ".release";
        QCOMPARE(sign.out, statement);

        // The updater takes the package as the code it was released as, with the printed
        // public key, and no other.
        const Result<void> taken = PackageSignature::verify(package, statement, "01002003", publicKey);
        QVERIFY2(taken, qPrintable(taken.failure().reason));
        // A second pair made in this process. Package, statement and code stay the same and only
        // the public key differs, so the refusal must be of kind BadSignature.
        QByteArray otherPublic, otherSecret;
        QVERIFY(PackageSignature::makeKeyPair(otherPublic, otherSecret));
        const Result<void> otherKey =
            PackageSignature::verify(package, statement, "01002003", PackageSignature::toBase64(otherPublic));
        QCOMPARE(int(otherKey.failure().kind), int(Failure::Kind::BadSignature));
        QVERIFY2(otherKey.failure().reason.contains("não confere"), qPrintable(otherKey.failure().reason));
        // The same bytes and statement offered as a newer release are refused.
        const QString replayed = dir.filePath("out/KORVCON_01002005.zip");
        // The copy changes only the file name. The key is the right one and the bytes still match,
        // so what refuses it is the code held in the statement, 01002003, against the 01002005
        // asked for.
        QVERIFY(QFile::copy(package, replayed));
        QVERIFY(QFile::copy(statement, replayed + ".release"));
        const Result<void> replay = PackageSignature::verify(replayed, replayed + ".release", "01002005", publicKey);
        QVERIFY(!replay);
        const QString refusal = replay.failure().reason;
        QVERIFY2(refusal.contains("é da versão 01002003, não da versão 01002005"), qPrintable(refusal));
        // Signed again as that code (a release published under it on purpose), it is taken.
        const Outcome again = korvpkg({"sign", replayed, key});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        // No code was passed to sign, so it came from the file name: KORVCON_01002005.zip gives
        // 01002005. The statement copied earlier to this path has been replaced, or the refusal
        // above would repeat.
        const Result<void> resigned = PackageSignature::verify(replayed, replayed + ".release", "01002005", publicKey);
        QVERIFY2(resigned, qPrintable(resigned.failure().reason));
        // A code given as the third argument wins over the one in the file name: the package is
        // still named 01002003, yet its new statement, written over the first, says 01002007.
        const Outcome named = korvpkg({"sign", package, key, "01002007"});
        QVERIFY2(named.exitCode == 0, qPrintable(named.err));
        const Result<void> renamed = PackageSignature::verify(package, statement, "01002007", publicKey);
        QVERIFY2(renamed, qPrintable(renamed.failure().reason));

        // Installed over an older installation: the programs and help pages, nothing else.
        const QString install = dir.filePath("install");
        // The old client has other content than the packaged one, so the comparison after the
        // installation shows that it was replaced. The ini file is not in the package and must
        // keep its bytes.
        QVERIFY(writeFile(install + "/KORVCon", "client 1.0.0", true));
        QVERIFY(writeFile(install + "/KORVCon.ini", "[Database]\nPathDB=x\n"));
        const Result<void> installed = PackageInstaller(package, install).install();
        QVERIFY2(installed, qPrintable(installed.failure().reason));
        QCOMPARE(readAll(install + "/KORVCon"), TestClient::withVersion("01002003"));
        QCOMPARE(readAll(install + "/KORVCON_UPDATE"), TestClient::withVersion("01002003"));
        QCOMPARE(readAll(install + "/help/apres.html"), QByteArray("<p>ajuda</p>"));
        QCOMPARE(readAll(install + "/help/img/tela.png"), QByteArray("png"));
        QCOMPARE(readAll(install + "/KORVCon.ini"), QByteArray("[Database]\nPathDB=x\n"));
        // The execute permission has to survive both packing and unpacking; equal bytes alone
        // would not give a program that starts.
        QVERIFY(QFileInfo(install + "/KORVCon").isExecutable());
        QVERIFY(QFileInfo(install + "/KORVCON_UPDATE").isExecutable());
        // All three lay in the build folder beside the programs, so make must have left them out
        // of the package.
        for (const char *absent : {"korvdb", "tst_schema", "demo-unit.json"})
            QVERIFY2(!QFileInfo::exists(install + "/" + absent), absent);
    }

    // Without a code, the package takes its client's.
    void codeFromTheClient()
    {
        // The out folder is given as an absolute path here, so the printed package path is
        // absolute too. The code in its name can only come from the client, as the arguments hold
        // none.
        QTemporaryDir dir;
        QVERIFY(makeBuildFolder(dir.filePath("bin"), "01002003"));
        const Outcome make = korvpkg({"make", dir.filePath("bin"), dir.filePath("out")});
        QVERIFY2(make.exitCode == 0, qPrintable(make.err));
        QCOMPARE(make.out, dir.filePath("out/KORVCON_01002003.zip"));
    }

    // A station's first installation from the package it later updates from: programs, help
    // pages and a desktop entry, the release statement verified when a key is given.
    void firstInstallation_data()
    {
        // The fault names the change made between signing and installing; a text that no branch of
        // the test matches changes nothing. An empty message marks the rows that must install.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message"); // empty: installed
        QTest::newRow("signed, verified") << ""
                                          << "";
        QTest::newRow("no key given") << "no key"
                                      << "";
        QTest::newRow("package changed after signing") << "tampered"
                                                       << "SHA-256 não confere";
        QTest::newRow("statement missing") << "no statement"
                                           << "não tem declaração de versão assinada";
        QTest::newRow("renamed to another code") << "renamed"
                                                 << "é da versão 01002003, não da versão 01002009";
    }
    void firstInstallation()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(makeBuildFolder(dir.filePath("bin")));
        const Outcome keygen = korvpkg({"keygen", dir.filePath("release.key")});
        QCOMPARE(keygen.exitCode, 0);
        QCOMPARE(korvpkg({"make", dir.filePath("bin"), dir.filePath("out")}).exitCode, 0);
        // Not const, because the renamed case points it at the new file before the installation.
        QString package = dir.filePath("out/KORVCON_01002003.zip");
        QCOMPARE(korvpkg({"sign", package, dir.filePath("release.key")}).exitCode, 0);
        if (fault == "tampered") {
            QFile file(package);
            // One more byte changes the package's digest, while the statement and its signature
            // stay intact, hence the SHA-256 message. The file is flushed and closed at the end of
            // this block, before korvpkg reads it.
            QVERIFY(file.open(QIODevice::Append));
            file.write("x");
        } else if (fault == "no statement") {
            QVERIFY(QFile::remove(package + ".release"));
        } else if (fault == "renamed") {
            // The statement moves along with the package, so it is found and its signature holds.
            // Only the code differs: the new name says 01002009, the statement 01002003.
            const QString renamed = dir.filePath("out/KORVCON_01002009.zip");
            QVERIFY(QFile::rename(package, renamed));
            QVERIFY(QFile::rename(package + ".release", renamed + ".release"));
            package = renamed;
        }
        const QString station = dir.filePath("opt korv"); // a blank in the path, as Exec must quote it
        QStringList arguments{"install", package, station, "--menu-folder", dir.filePath("menu")};
        // Leaving the option out is a case of its own: the installation must succeed without a
        // public key.
        if (fault != "no key")
            arguments << "--public-key" << keygen.out;
        const Outcome install = korvpkg(arguments);
        // A refusal must come before anything is put in place: neither the client nor the menu
        // entry may exist afterwards.
        if (!message.isEmpty()) {
            QCOMPARE(install.exitCode, 1);
            QVERIFY2(install.err.contains(message), qPrintable(install.err));
            QVERIFY(!QFileInfo::exists(station + "/KORVCon"));
            QVERIFY(!QFileInfo::exists(dir.filePath("menu/korvcon.desktop")));
            return;
        }
        QVERIFY2(install.exitCode == 0, qPrintable(install.err));
        QCOMPARE(readAll(station + "/KORVCon"), TestClient::withVersion("01002003"));
        QVERIFY(QFileInfo(station + "/KORVCon").isExecutable());
        QCOMPARE(readAll(station + "/help/apres.html"), QByteArray("<p>ajuda</p>"));
        QVERIFY(QFileInfo(station + "/korvcon.svg").size() > 0);
        QVERIFY(!QFileInfo::exists(station + "/.korv-anterior"));
        const QByteArray entry = readAll(dir.filePath("menu/korvcon.desktop"));
        // The entry is written twice, in the station's folder and in the menu folder, and both
        // copies must be identical.
        QCOMPARE(readAll(station + "/korvcon.desktop"), entry);
        QVERIFY2(entry.startsWith("[Desktop Entry]\nType=Application\n"), entry.constData());
        QVERIFY(entry.contains("\nName=KORV - Gestão de Contratos\n"));
        // The line breaks on both sides pin the whole line. The path in Exec is quoted because of
        // its blank; Icon below takes the same path without quotes.
        QVERIFY(entry.contains("\nExec=\"" + station.toUtf8() + "/KORVCon\"\n"));
        QVERIFY(entry.contains("\nIcon=" + station.toUtf8() + "/korvcon.svg\n"));
        // The validator is optional: where it is not installed, the checks above stand alone.
        if (QFileInfo::exists("/usr/bin/desktop-file-validate")) {
            QProcess validate;
            validate.start("/usr/bin/desktop-file-validate", {dir.filePath("menu/korvcon.desktop")});
            QVERIFY(validate.waitForFinished(30000));
            QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
        }
    }

    // In the arguments, a leading @ stands for a path in the row's temporary folder; in the
    // messages, %bin and %mixed stand for those folders. Exit code 2 answers a command that is
    // wrong as written, 1 a command refused for the files it finds.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList() << 2 << "Uso: korvpkg";
        QTest::newRow("unknown command") << QStringList{"publish", "x"} << 2 << "Uso: korvpkg";
        QTest::newRow("version code not eight digits")
            << QStringList{"make", "@bin", "@out", "1.2.3"} << 2 << "um código de versão tem oito dígitos: 1.2.3";
        QTest::newRow("no client in the folder")
            << QStringList{"make", "@empty", "@out", "01002003"} << 1 << "não há KORVCon em";
        // A package labelled with another version than its client's would be offered again
        // at every start of every station that installed it.
        QTest::newRow("code is not the client's")
            << QStringList{"make", "@bin", "@out", "01002000"} << 1
            << "o KORVCon em %bin é a versão 1.2.3 (01002003), não a versão 1.2.0 (01002000); nenhum pacote foi feito";
        // No code is passed, so the client's own, 01002003, is the one the updater's 01002004 is
        // measured against.
        QTest::newRow("updater of another version")
            << QStringList{"make", "@mixed", "@out"} << 1
            << "o KORVCON_UPDATE em %mixed é a versão 1.2.4 (01002004), não a versão 1.2.3 (01002003)";
        QTest::newRow("client without a version")
            << QStringList{"make", "@unversioned", "@out"} << 1 << "não traz versão; nenhum pacote foi feito";
        QTest::newRow("key file exists") << QStringList{"keygen", "@key"} << 1 << "já existe; não foi sobrescrito";
        // These rows also fix the order of sign's checks. Neither this one nor the next has a
        // code, yet both report the unreadable file, so the files are read before the code is
        // looked for. The code in turn comes before the key's content: the same unusable key gives
        // exit code 2 without a code and 1 with one.
        QTest::newRow("missing key") << QStringList{"sign", "@key", "@missing"} << 1 << "não foi possível ler";
        QTest::newRow("missing package") << QStringList{"sign", "@missing", "@key"} << 1 << "não foi possível ler";
        QTest::newRow("package without a code in its name")
            << QStringList{"sign", "@key", "@key"} << 2 << "informe o código da versão em que o pacote é publicado";
        QTest::newRow("code not eight digits") << QStringList{"sign", "@key", "@key", "1.2.3"} << 2
                                               << "informe o código da versão em que o pacote é publicado";
        QTest::newRow("not a secret key")
            << QStringList{"sign", "@key", "@key", "01002003"} << 1 << "não é uma chave secreta do korvpkg keygen";
    }
    // Help on --help (-h, -?) is Portuguese, on the standard output, with exit code 0, like
    // korvsync's and korvdb's.
    void helpInPortuguese_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("start");
        // Three spellings for two tools make six rows. addRow formats the row's name in printf
        // style, which newRow does not.
        for (const char *option : {"--help", "-h", "-?"}) {
            QTest::addRow("korvpkg %s", option) << "korvpkg" << option << "Uso: korvpkg keygen";
            QTest::addRow("korvwebsvc %s", option) << "korvwebsvc" << option << "Uso: korvwebsvc [opções]";
        }
    }
    void helpInPortuguese()
    {
        QFETCH(QString, tool);
        QFETCH(QString, option);
        QFETCH(QString, start);
        const Outcome outcome = run(tool, {option});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(outcome.err.isEmpty());
        QVERIFY2(outcome.out.startsWith(start), qPrintable(outcome.out));
        QVERIFY(outcome.out.contains(QStringLiteral("mostra esta ajuda")));
        // The search is case-sensitive, so "usage" is listed in both spellings. A single English
        // word left in the help fails the row and is named in the message.
        for (const char *english : {"usage", "Usage", "Options", "Displays", "cannot", "version"})
            QVERIFY2(!outcome.out.contains(QLatin1String(english)), english);
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(makeBuildFolder(dir.filePath("bin")));
        QVERIFY(makeBuildFolder(dir.filePath("mixed"), "01002003", "01002004"));
        QVERIFY(makeBuildFolder(dir.filePath("unversioned"), ""));
        QVERIFY(QDir().mkpath(dir.filePath("empty")));
        // This one file plays several parts: the key that keygen must not overwrite, a package
        // without a code in its name, and a file that is no secret key.
        QVERIFY(writeFile(dir.filePath("key"), "existing key"));
        // The loop changes the fetched list in place: "@out" becomes the path of out in the
        // temporary folder, while "sign" or "01002003" passes unchanged.
        for (QString &argument : arguments)
            if (argument.startsWith('@'))
                argument = dir.filePath(argument.mid(1));

        // Only these two folders appear in expected messages. A new row that names another one
        // must add it here, or its placeholder stays in the text and never matches.
        for (const char *folder : {"bin", "mixed"})
            message.replace(QStringLiteral("%") + folder, dir.filePath(folder));
        const Outcome outcome = korvpkg(arguments);
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        // Nothing was made, and the existing key is as it was.
        QVERIFY(!QFileInfo::exists(dir.filePath("out")) || QDir(dir.filePath("out")).isEmpty());
        QCOMPARE(readAll(dir.filePath("key")), QByteArray("existing key"));
        QVERIFY(!QFileInfo::exists(dir.filePath("key.sig")));
        // The rows that sign "@key" would leave their statement under this name, so its absence
        // shows that the refusal came before any writing.
        QVERIFY(!QFileInfo::exists(dir.filePath("key.release")));
    }
};

// The guiless main creates a QCoreApplication, which is enough for running processes and needs no
// display.
QTEST_GUILESS_MAIN(TestKorvpkg)
#include "tst_korvpkg.moc"
