/*
 * Takes the updater through its whole path against a local HTTPS service: version query, download,
 * signed statement, installation, start of the new client, and the way back when one of these
 * fails. The helpers at the top build zip packages, including damaged and lying ones, and take
 * snapshots of a folder so that a refused update can be compared byte for byte with the state
 * before it. Early tests call Download and PackageInstaller directly; later ones use UpdateFlow,
 * whose check() gives the code that download(), install() and startNewClient() need in that order.
 * The web service and the package server are shared by the tests, so replies are queued before the
 * call that consumes them and packages are served under the name that will be asked for.
 */
#include "fixtures/FailingWebHost.h"
#include "fixtures/ReadyStation.h"
#include "fixtures/SilentListener.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/TestClient.h"

#include "updater/flow/Download.h"
#include "updater/flow/PackageInstaller.h"
#include "updater/flow/PackageSignature.h"
#include "updater/flow/ReleaseStatement.h"
#include "updater/flow/UpdateFlow.h"
#include "updater/flow/UpdaterTdm.h"
#include "websvc/DemoUnit.h"
#include "websvc/LocalWebService.h"
#include "websvc/PackageServer.h"

#include "config/ConfigFile.h"
#include "engine/update/VersionCheck.h"
#include "platform/ProcessLauncher.h"
#include "platform/StartProof.h"
#include "platform/VersionInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sodium.h>
#include <zip.h>

#include <sys/stat.h>

namespace {

// One entry for makeZip(). A name that ends in "/" becomes a folder and its content is ignored.
struct ZipEntry
{
    QString name;
    QByteArray content;
    // For a link the content is the path it points to, as zip files made on Unix store it.
    bool link = false;
    bool stored = false; // no compression: the bytes stand in the file as they are
};

// Writes a zip file with libzip.
bool makeZip(const QString &path, const QList<ZipEntry> &entries)
{
    // Starts from no file at all, so entries of an earlier package cannot remain in the new one.
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ZipEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (entry.name.endsWith('/')) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads the data at zip_close(), not here, so every entry gets a heap copy that
            // lives until then. At least one byte is allocated because malloc(0) may return null,
            // even though an empty entry is still declared with size 0.
            auto *copy = static_cast<char *>(malloc(size_t(qMax<qsizetype>(1, entry.content.size()))));
            memcpy(copy, entry.content.constData(), size_t(entry.content.size()));
            // The last argument, 1, hands the copy to libzip, which frees it when it is done with
            // the source.
            zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(entry.content.size()), 1);
            // The overwrite flag lets a later entry replace an earlier one of the same name, where
            // libzip would otherwise report an error.
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        if (index < 0)
            return false;
        // A stored entry keeps its bytes readable in the finished file. Tests that damage one
        // chosen byte depend on finding them there.
        if (entry.stored)
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        // On Unix the file mode stands in the upper 16 bits of the external attributes. S_IFLNK
        // with 0777 is A1FF in hex, so the value written is A1FF0000.
        if (entry.link)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // The file is written at this point, so errors of the disk or of an entry's data come out here
    // and not in the loop.
    return zip_close(archive) == 0;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Callers that care
// compare with content that is not empty or check that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders first, and counts a short write as a failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Every file and folder below `folder`, with the files' bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // The map is sorted by relative path, so two snapshots can be compared with == whatever order
    // the file system lists its entries in.
    QMap<QString, QByteArray> files;
    // Hidden entries are included so that a staging or backup folder whose name begins with a dot
    // would also be noticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        // The marker gives folders an entry too. A folder left behind empty therefore makes the
        // snapshots differ.
        files[relative] = it.fileInfo().isDir() ? QByteArray("<dir>") : readAll(path);
    }
    return files;
}

// A linear congruential generator: the state wraps at 32 bits and its top byte is the output. The
// same seed gives the same bytes on each run, and they hardly compress. With seed 0 the first
// state is 3C6EF35F in hex, so the first byte is 3C.
QByteArray pseudoRandom(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

// Changes the size an entry declares (in its local and central headers) without touching
// its data: a package that lies about what it unpacks to. The entry is the zip's only one.
bool declareSize(const QString &path, quint32 size)
{
    // Both headers are found by their signatures, taking the first match of each. This is why the
    // zip may hold one entry only.
    QByteArray bytes = readAll(path);
    const qsizetype local = bytes.indexOf(QByteArrayLiteral("PK\x03\x04"));
    const qsizetype central = bytes.indexOf(QByteArrayLiteral("PK\x01\x02"));
    if (local < 0 || central < 0)
        return false;
    // The unpacked size stands 22 bytes into the local header and 24 bytes into the central one,
    // lowest byte first. A size of 1000, 3E8 in hex, is written as E8 03 00 00.
    for (const qsizetype at : {local + 22, central + 24})
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((size >> (8 * i)) & 0xff);
    return writeFile(path, bytes);
}

// Bytes that deflate about eight times: a random eighth, then zeros, over and over.
QByteArray eighthRandom(int size, quint32 seed)
{
    // In each full block of 512 KiB the first 64 KiB are random and the remaining 448 KiB stay
    // zero. The zeros shrink to almost nothing, which leaves about an eighth.
    QByteArray bytes(size, '\0');
    const int block = 512 * 1024;
    for (int at = 0; at < size; at += block) {
        // The offset is added to the seed so that the blocks differ from each other. qMin shortens
        // the random part when less than that is left at the end.
        const QByteArray random = pseudoRandom(qMin(block / 8, size - at), seed + quint32(at));
        // The replaced range and its replacement have the same length, so the array keeps its
        // size.
        bytes.replace(at, random.size(), random);
    }
    return bytes;
}

// A successful answer of the version service: a list within a list holding one object, with error
// number 0 and the offered code.
QString versionReply(const QString &code)
{
    return QStringLiteral(R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"%1"}]])").arg(code);
}

} // namespace

// Holds what outlives a single test: the local web service and the package server attached to it.
// What differs between stations lives in temporary folders that the tests make for themselves.
class TestUpdater : public QObject
{
    Q_OBJECT

    LocalWebService m_service;
    // A pointer because the package server is made in initTestCase(), once the test environment is
    // ready.
    std::unique_ptr<PackageServer> m_packages;

    // The address at which a package is fetched, built from the service's own root since its port
    // is known only at run time.
    QString url(const QString &name) const { return m_service.hostRoot() + QStringLiteral("download/korvcon/") + name; }

    // An installation folder using the local service, with the updater's INI file.
    void configure(const QString &folder, bool withDatabaseSection = false)
    {
        // The later readers, UpdaterTdm among them, are given this same file name inside the
        // installation folder.
        const ConfigFile ini(QDir(folder).filePath("KORVCon.ini"));
        QVERIFY(m_service.configure(ini.path()));
        (void)ini.writeString("Installation", "UpdateAddress", m_service.hostRoot());
        // An empty PathDB makes UpdaterTdm::start() answer NoDatabase. With withDatabaseSection
        // set, the path already in the file stays and the station's database is used.
        if (!withDatabaseSection)
            (void)ini.writeString("Database", "PathDB", "");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        // The package server is attached to the service before the service starts to listen.
        m_packages = std::make_unique<PackageServer>(m_service);
        QVERIFY(m_service.start());
    }
    // Runs before each test function and each data row, so counts of requests begin at zero.
    void init() { m_service.clearRequests(); }

    // ------------------------------------------------------------------ download

    void expectedSize_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("plain") << QStringList{"HTTP/1.1 200 OK", "Content-Length: 1048576"} << qint64(1048576);
        QTest::newRow("any case, blanks") << QStringList{"content-length:    42"} << qint64(42);
        // The name is searched for inside the line, so a longer header name that ends in
        // Content-Length matches too. Being the first match, its 7 is taken and the 9 is not
        // looked at.
        QTest::newRow("prefixed name first")
            << QStringList{"X-Orig-Content-Length: 7", "Content-Length: 9"} << qint64(7);
        QTest::newRow("missing") << QStringList{"HTTP/1.1 200 OK", "Transfer-Encoding: chunked"} << qint64(0);
        QTest::newRow("not a number") << QStringList{"Content-Length: 12ab"} << qint64(0);
        // 3000000000 is above 2147483647, the largest signed 32-bit number, and is treated as if
        // no length had been announced.
        QTest::newRow("over 32 bits") << QStringList{"Content-Length: 3000000000"} << qint64(0);
        // The first matching line decides even when its value is no number: the result is 0, not
        // the 9 of the next line.
        QTest::newRow("first line wins even when bad")
            << QStringList{"A-Content-Length: x", "Content-Length: 9"} << qint64(0);
    }
    void expectedSize()
    {
        QFETCH(QStringList, lines);
        QFETCH(qint64, expected);
        std::vector<std::string> headers;
        for (const QString &line : lines)
            headers.push_back(line.toStdString());
        QCOMPARE(Download::expectedSizeFrom(headers), expected);
    }

    // A row combines a server behaviour with an optional extra header. An empty failure means the
    // download succeeds, and then the progress column says which pattern of reports to expect.
    void download_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("failure");  // empty: succeeds
        QTest::addColumn<QString>("progress"); // "counted", "all100", "half"
        using B = PackageServer::Behaviour;
        QTest::newRow("Content-Length 1048576") << int(B::Normal) << ""
                                                << ""
                                                << "counted";
        // Without a length there is nothing to divide by, so the reports all say 100.
        QTest::newRow("chunked, no length") << int(B::Chunked) << ""
                                            << ""
                                            << "all100";
        // The extra header announces 524288 bytes while 1048576 are sent, so 100 is reached when
        // half of the file has arrived.
        QTest::newRow("prefixed length first") << int(B::Normal) << "Alt-Content-Length: 524288"
                                               << ""
                                               << "half";
        // Chunked transfer keeps the true length out of the headers, which leaves the oversized
        // one alone to be judged. It counts as zero, and the reports are those of an unknown
        // length.
        QTest::newRow("length over 32 bits") << int(B::Chunked) << "Alt-Content-Length: 3000000000"
                                             << ""
                                             << "all100";
        // The download asks with HEAD before it fetches, so a refused HEAD already ends it with
        // the status in the reason.
        QTest::newRow("HEAD refused") << int(B::HeadRefused) << ""
                                      << "405"
                                      << "";
        // A redirect is not followed: it ends the download like any other unexpected status.
        QTest::newRow("redirect") << int(B::Redirect) << ""
                                  << "302"
                                  << "";
        QTest::newRow("GET 404") << int(B::GetNotFound) << ""
                                 << "404"
                                 << "";
        QTest::newRow("dropped connection") << int(B::Drop) << ""
                                            << "falha ao baixar"
                                            << "";
    }
    void download()
    {
        QFETCH(int, behaviour);
        QFETCH(QString, header);
        QFETCH(QString, failure);
        QFETCH(QString, progress);
        // Random bytes make sure that a lost, repeated or reordered piece shows in the comparison
        // with the finished file.
        const QByteArray content = pseudoRandom(1048576, 7);
        m_packages->serve("KORVCON_01002003.zip", content.toStdString(), PackageServer::Behaviour(behaviour),
                          header.toStdString());
        QTemporaryDir dir;
        const QString target = dir.filePath("KORVCON_01002003.zip");
        QList<int> reports;
        const Result<void> done = Download::downloadFile(url("KORVCON_01002003.zip"), target, m_service.caFile(),
                                                         [&](int percent) { reports << percent; });
        const QString error = done.failure().reason;
        if (!failure.isEmpty()) {
            QVERIFY(!done);
            QVERIFY2(error.contains(failure), qPrintable(error));
            QVERIFY(!QFile::exists(target)); // never under the package's name
            if (behaviour == int(PackageServer::Behaviour::Drop)) {
                // What had arrived stays under the partial name, so a broken transfer is not
                // mistaken for a package.
                QVERIFY(QFile::exists(Download::partialPath(target)));
                QVERIFY(QFileInfo(Download::partialPath(target)).size() < content.size());
                // The next try replaces the partial file.
                m_packages->serve("KORVCON_01002003.zip", content.toStdString());
                // Serving the content again without a behaviour brings back the normal answer. The
                // retry passes no progress function, which is allowed.
                const Result<void> again =
                    Download::downloadFile(url("KORVCON_01002003.zip"), target, m_service.caFile(), {});
                QVERIFY2(again, qPrintable(again.failure().reason));
                QCOMPARE(readAll(target), content);
                QVERIFY(!QFile::exists(Download::partialPath(target)));
            }
            return;
        }
        QVERIFY2(done, qPrintable(error));
        QCOMPARE(readAll(target), content);
        QVERIFY(!QFile::exists(Download::partialPath(target)));
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last(), 100);
        // Reports may repeat a value but must not go back.
        QVERIFY(std::is_sorted(reports.begin(), reports.end()));
        const QSet<int> distinct(reports.begin(), reports.end());
        if (progress == "counted") {
            // Whole percentages from 0 to 100 give at most 101 different values. More than two of
            // them show that progress was really counted and did not just jump from start to end.
            QVERIFY(distinct.size() <= 101);
            QVERIFY(distinct.size() > 2);
            QVERIFY(reports.first() < 100);
        } else if (progress == "all100") {
            QCOMPARE(distinct, QSet<int>{100});
        } else { // half announced: 100 once half has arrived, and it stays there
            QVERIFY(reports.first() < 100);
            // Pieces keep coming after the announced half, and each is still reported as 100. More
            // than one such report shows that the value is held there.
            QVERIFY(reports.count(100) > 1);
        }
        m_packages->remove("KORVCON_01002003.zip");
    }

    // Nobody but the updater's user may change the package between its download and its
    // installation, whatever the umask and whatever an earlier try left behind.
    void downloadedPackageKeptFromOthers()
    {
        m_packages->serve("KORVCON_01002003.zip", pseudoRandom(4096, 9).toStdString());
        QTemporaryDir dir;
        const QString target = dir.filePath("KORVCON_01002003.zip");
        // The leftover is open to everyone on purpose. Opening an existing file for writing keeps
        // its permissions, so a download that merely reused it would end up with a package that
        // others can write to.
        QVERIFY(writeFile(Download::partialPath(target), "an earlier try"));
        QVERIFY(QFile::setPermissions(Download::partialPath(target), QFile::ReadOwner | QFile::WriteOwner
                                                                         | QFile::ReadGroup | QFile::WriteGroup
                                                                         | QFile::ReadOther | QFile::WriteOther));
        // With a umask of 0 nothing is taken from the permissions a new file asks for, so the
        // download has to set narrow ones itself. The umask belongs to the whole process and is
        // put back right after the call, before a failing check could return.
        const mode_t umaskBefore = ::umask(0);
        const Result<void> done = Download::downloadFile(url("KORVCON_01002003.zip"), target, m_service.caFile(), {});
        ::umask(umaskBefore);
        m_packages->remove("KORVCON_01002003.zip");
        QVERIFY2(done, qPrintable(done.failure().reason));
        QCOMPARE(readAll(target), pseudoRandom(4096, 9));
        // Just the write bits of group and others are examined. Whether they may read the package
        // is left open.
        QCOMPARE(QFileInfo(target).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    }

    // A host that takes the connection and then goes quiet is given up at the stall limit,
    // and the reason says so in the station's language; nothing is left under the
    // package's name.
    void downloadFromASilentHostEnds()
    {
        SilentListener silent;
        QTemporaryDir dir;
        const QString target = dir.filePath("KORVCON_01002003.zip");
        const QString address =
            QStringLiteral("https://127.0.0.1:%1/download/korvcon/KORVCON_01002003.zip").arg(silent.port());
        // The last argument is the stall limit in seconds, and it returns in the expected reason
        // as "em 2 s". Without a short limit the test would wait as long as a real station does.
        const Result<void> done = Download::downloadFile(address, target, m_service.caFile(), {}, 2);
        QCOMPARE(int(done.failure().kind), int(Failure::Kind::NoReply));
        QCOMPARE(done.failure().reason, QStringLiteral("falha na conexão com %1: sem resposta em 2 s").arg(address));
        QVERIFY(!QFile::exists(target));
    }

    // ------------------------------------------------------------------ install

    void installReplacesAndKeeps()
    {
        // The installation holds three kinds of file: some that the package replaces, one folder
        // that gains a file, and an INI file that the package does not contain and that must stay
        // as it is.
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("KORVCon"), "old client"));
        QVERIFY(writeFile(dir.filePath("help/apres.html"), "old page"));
        QVERIFY(writeFile(dir.filePath("KORVCon.ini"), "[Database]\nPathDB=x\n"));
        const QString package = dir.filePath("KORVCON_01002003.zip");
        QVERIFY(makeZip(package, {{"KORVCon", "new client"},
                                  {"help/", {}},
                                  {"help/apres.html", "new page"},
                                  {"help/nova.html", "added page"}}));
        QList<double> progress;
        // The installer gets the package and the folder. The progress function is set before
        // install(), because the reports are made during that call.
        PackageInstaller installer(package, dir.path());
        installer.setProgress([&](double p) { progress << p; });
        const Result<void> installed = installer.install();
        QVERIFY2(installed, qPrintable(installed.failure().reason));
        QCOMPARE(readAll(dir.filePath("KORVCon")), QByteArray("new client"));
        QCOMPARE(readAll(dir.filePath("help/apres.html")), QByteArray("new page"));
        QCOMPARE(readAll(dir.filePath("help/nova.html")), QByteArray("added page"));
        QCOMPARE(readAll(dir.filePath("KORVCon.ini")), QByteArray("[Database]\nPathDB=x\n"));
        // Neither writeFile() nor makeZip() sets an execute permission, so the client can be
        // executable only because the installer made it so.
        QVERIFY(QFileInfo(dir.filePath("KORVCon")).isExecutable());
        // The scale is fixed at both ends: the first report is 0 and the last is 100, with no step
        // back in between.
        QCOMPARE(progress.first(), 0.0);
        QCOMPARE(progress.last(), 100.0);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // No staging folder is left behind; the replaced files are kept, one generation, until
        // the new client proves its start.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 5);
        QVERIFY(PackageInstaller::hasKeptGeneration(dir.path()));
        // Discarding gives up the way back and leaves the installed files alone, as the last line
        // of this test confirms.
        PackageInstaller::discardKept(dir.path());
        // The client, the help folder, the INI file and the package remain. The fifth entry
        // counted before was the kept generation.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 4);
        QCOMPARE(readAll(dir.filePath("KORVCon")), QByteArray("new client"));
    }

    // The kept generation puts the installation back as it was: replaced files return, added
    // ones go; a later install gives up an earlier generation.
    void keptGenerationRestores()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("KORVCon"), "old client"));
        QVERIFY(writeFile(dir.filePath("help/apres.html"), "old page"));
        QVERIFY(writeFile(dir.filePath("KORVCon.ini"), "[Database]\nPathDB=x\n"));
        const auto before = snapshot(dir.path());
        // The package lies outside the installation, so it appears in neither snapshot and they
        // compare the installed files alone.
        const QString package = QDir(dir.path()).filePath("../korv-gen-test.zip");
        QVERIFY(makeZip(package,
                        {{"KORVCon", "new client"}, {"help/apres.html", "new page"}, {"help/nova.html", "added"}}));
        const Result<void> installed = PackageInstaller(package, dir.path()).install();
        QVERIFY2(installed, qPrintable(installed.failure().reason));
        QCOMPARE(readAll(dir.filePath("help/nova.html")), QByteArray("added"));
        // Restoring uses up the kept generation, which is why a second call at the end must report
        // that there is nothing to restore.
        QVERIFY(PackageInstaller::restoreKept(dir.path()));
        QFile::remove(package);
        // Equality covers both directions: the two replaced files have their old bytes again, and
        // help/nova.html, which the package added, is gone.
        QCOMPARE(snapshot(dir.path()), before);
        QVERIFY(!PackageInstaller::restoreKept(dir.path())); // nothing kept any more
    }

    // For the first four rows the fault is itself the entry name put into the package, and the
    // message has to quote that name. The other rows use a keyword that the test function turns
    // into a special package.
    void installRefusesAndKeepsOld_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("parent folder") << "../x"
                                       << "\"../x\"";
        QTest::newRow("absolute path") << "/etc/x"
                                       << "\"/etc/x\"";
        // The name begins harmlessly and leaves the folder further on: a/../../x goes down one
        // level and up two. A check of the first characters alone would let it pass.
        QTest::newRow("climbing inside") << "a/../../x"
                                         << "\"a/../../x\"";
        QTest::newRow("drive") << "C:/x"
                               << "\"C:/x\"";
        QTest::newRow("link") << "link"
                              << "\"atalho\" é um link";
        QTest::newRow("corrupt entry") << "corrupt"
                                       << "corrompida";
        // A package large enough to be unpacked by several threads, the damaged entry last.
        QTest::newRow("corrupt entry of a large package") << "corrupt large"
                                                          << "corrompida";
        // This package is sound. The failure comes from the function that moves files, after some
        // of them are already in place.
        QTest::newRow("move fails half way") << "move"
                                             << "nada foi instalado";
        QTest::newRow("not a zip") << "garbage"
                                   << "não pôde ser aberto";
    }
    // Whatever is wrong with the package, the result is the same: install() fails with a fitting
    // reason, and the whole tree around the installation is byte for byte what it was.
    void installRefusesAndKeepsOld()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QTemporaryDir root;
        // The installation is one level below the temporary root, so an entry that climbs out of
        // it would land in the root, where the snapshot sees it.
        const QString dir = root.filePath("inst");
        QVERIFY(writeFile(dir + "/KORVCon", "old client"));
        QVERIFY(writeFile(dir + "/help/apres.html", "old page"));
        QVERIFY(writeFile(dir + "/zz.dat", "old data"));
        const QString package = root.filePath("pkg.zip");
        // Two good entries come first, so a fault found late finds work already begun that has to
        // be taken back.
        QList<ZipEntry> entries{{"KORVCon", "new client"}, {"help/apres.html", "new page"}};
        // Twelve files of 1 MiB that hardly compress make the package large enough for unpacking
        // by several threads.
        if (fault == "corrupt large")
            for (int i = 0; i < 12; ++i)
                entries << ZipEntry{QStringLiteral("help/p%1.html").arg(i), pseudoRandom(1024 * 1024, quint32(i))};
        // The link points outside the installation. In the branches after it, zz.dat is stored
        // uncompressed and the path rows use the fault text as the entry name.
        if (fault == "link")
            entries << ZipEntry{"atalho", "/etc/passwd", true};
        else if (fault == "corrupt" || fault == "corrupt large" || fault == "move")
            entries << ZipEntry{"zz.dat", QByteArray(4000, 'Q'), false, true};
        else if (fault != "garbage")
            entries << ZipEntry{fault, "escaped"};
        if (fault == "garbage")
            QVERIFY(writeFile(package, "this is not a zip file at all"));
        else
            QVERIFY(makeZip(package, entries));
        if (fault.startsWith("corrupt")) {
            QByteArray bytes = readAll(package);
            // The run of 4000 Q can be found in the zip because the entry was stored. Changing one
            // byte in its middle keeps all sizes right but breaks the entry's checksum, so nothing
            // but unpacking it can show the damage.
            const int at = bytes.indexOf(QByteArray(4000, 'Q'));
            QVERIFY(at > 0);
            bytes[at + 2000] = 'R';
            QVERIFY(writeFile(package, bytes));
        }
        // Taken from the root, not just the installation, so files written beside it count too,
        // and the package itself must also be left alone.
        const auto before = snapshot(root.path());
        PackageInstaller installer(package, dir);
        // Counts the calls of the replaced move function. The first two really rename, the third
        // returns false without touching the file, and those after it rename again.
        int moves = 0;
        if (fault == "move") // the third move (the second new file) fails
            installer.setMoveFile(
                [&](const QString &from, const QString &to) { return ++moves != 3 && QFile::rename(from, to); });
        const Result<void> installed = installer.install();
        QVERIFY(!installed);
        const QString error = installed.failure().reason;
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(snapshot(root.path()), before);
        // Both ../x and a/../../x, seen from the installation folder, lead to this file.
        QVERIFY(!QFile::exists(root.filePath("x")));
        QVERIFY(!QFile::exists("/etc/x"));
    }

    // A station with UpdatePublicKey installs only what a signed release statement vouches
    // for: the code the web service offers and the package's bytes. The whole flow runs
    // over HTTPS: version query, statement, package, install.
    void releaseStatement_data()
    {
        QTest::addColumn<QString>("offered"); // VERSAO_ATUAL
        QTest::addColumn<QString>("package"); // the release served under the offered name
        QTest::addColumn<QString>("beside");  // what stands beside it
        QTest::addColumn<QString>("message"); // empty: installed
        QTest::addColumn<bool>("fetched");    // the package was requested (else refused before it)
        // The plain case: name, statement and package all belong to the same code.
        QTest::newRow("statement of the offered code") << "99000005"
                                                       << "99000005"
                                                       << "statement"
                                                       << "" << true;
        // What counts is that the statement names the offered code. A lower code than in the other
        // rows is no obstacle when it is the one on offer.
        QTest::newRow("older code offered on purpose, its own statement") << "99000002"
                                                                          << "99000002"
                                                                          << "statement"
                                                                          << "" << true;
        // Both the old package and its statement are genuine, so the signature holds. The code
        // inside the statement gives the replay away, before the package is asked for.
        QTest::newRow("old release replayed under a newer code")
            << "99000005"
            << "99000002"
            << "statement"
            << "é da versão 99000002, não da versão 99000005" << false;
        // Refused as soon as the download ends, before it is called ready.
        QTest::newRow("statement of the code, another package") << "99000005"
                                                                << "99000002"
                                                                << "statement of 99000005"
                                                                << "SHA-256 não confere" << true;
        // Changing the code in a signed statement makes it name the right version, but the
        // signature was made over the old text and no longer fits.
        QTest::newRow("statement edited to the offered code")
            << "99000005"
            << "99000002"
            << "edited"
            << "declaração de versão KORVCON_99000005.zip.release não confere" << false;
        QTest::newRow("statement signed with another key") << "99000005"
                                                           << "99000005"
                                                           << "other key"
                                                           << "não confere" << false;
        // A signature file of the other kind beside the package is no substitute: without a
        // statement the release counts as unsigned.
        QTest::newRow("old detached signature only") << "99000005"
                                                     << "99000005"
                                                     << "sig"
                                                     << "não tem declaração de versão assinada" << false;
        QTest::newRow("old detached signature as the statement") << "99000005"
                                                                 << "99000005"
                                                                 << "sig as statement"
                                                                 << "não está no formato" << false;
        // Without UpdatePublicKey in the INI file the update goes ahead with no statement served
        // at all.
        QTest::newRow("no key configured") << "99000005"
                                           << "99000005"
                                           << "unsigned"
                                           << "" << true;
    }
    void releaseStatement()
    {
        QFETCH(QString, offered);
        QFETCH(QString, package);
        QFETCH(QString, beside);
        QFETCH(QString, message);
        QFETCH(bool, fetched);
        QTemporaryDir dir;
        configure(dir.path());
        // The station starts at 98000001, below both codes used in the rows, so each offer leads
        // to a download.
        QVERIFY(TestClient::place(dir.filePath("KORVCon"), "98000001"));
        const QByteArray oldClient = readAll(dir.filePath("KORVCon"));
        // The station knows one of the two key pairs. The other signs the statement in the row
        // where the signature must not be accepted.
        QByteArray publicKey, secretKey, otherPublic, otherSecret;
        QVERIFY(PackageSignature::makeKeyPair(publicKey, secretKey));
        QVERIFY(PackageSignature::makeKeyPair(otherPublic, otherSecret));
        if (beside != "unsigned")
            (void)ConfigFile(dir.filePath("KORVCon.ini"))
                .writeString("Installation", "UpdatePublicKey", PackageSignature::toBase64(publicKey));

        // The release as it was published: its package and its statement.
        QTemporaryDir published;
        // Builds the package for a code and signs a statement that ties this code to the SHA-256
        // of the zip file. The results come back through the pointers.
        const auto release = [&](const QString &code, QByteArray *zip, QByteArray *statement, const QByteArray &key) {
            const QString path = published.filePath(QStringLiteral("KORVCON_%1.zip").arg(code));
            QVERIFY(makeZip(path, {{"KORVCon", TestClient::withVersion(code)}}));
            *zip = readAll(path);
            *statement = PackageSignature::makeStatement(code, PackageSignature::sha256Of(path), key);
            QVERIFY(!statement->isEmpty());
        };
        QByteArray zip, statement, offeredZip, offeredStatement;
        // Two releases are made because the rows mix them: the package and statement of one code
        // can be served under the name of another. When both codes are equal, the second call just
        // writes the same release again.
        release(package, &zip, &statement, beside == "other key" ? otherSecret : secretKey);
        release(offered, &offeredZip, &offeredStatement, secretKey);
        const std::string name = QStringLiteral("KORVCON_%1.zip").arg(offered).toStdString();
        // The bytes are those of the package column, while the name is that of the offered code.
        // Rows where these differ imitate a service that hands out something else than it
        // announces.
        m_packages->serve(name, zip.toStdString());
        QByteArray detached(crypto_sign_BYTES, '\0');
        // A bare signature over the zip's bytes, made with the right key. It vouches for the
        // content but says nothing about the version.
        crypto_sign_detached(reinterpret_cast<unsigned char *>(detached.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(zip.constData()), quint64(zip.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        if (beside == "statement" || beside == "other key")
            m_packages->serve(name + ".release", statement.toStdString());
        else if (beside == "statement of 99000005")
            m_packages->serve(name + ".release", offeredStatement.toStdString());
        else if (beside == "edited")
            m_packages->serve(name + ".release",
                              QByteArray(statement)
                                  .replace("code=" + package.toLatin1(), "code=" + offered.toLatin1())
                                  .toStdString());
        else if (beside == "sig")
            m_packages->serve(name + ".sig", detached.toStdString());
        else if (beside == "sig as statement")
            m_packages->serve(name + ".release", detached.toStdString());
        // One reply is queued, for the single version query that check() makes.
        m_service.enqueue("/ws/infoVersion.php", {versionReply(offered).toStdString()});

        UpdaterTdm dm(dir.filePath("KORVCon.ini"));
        QCOMPARE(dm.start(), UpdaterTdm::StartResult::NoDatabase);
        UpdateFlow flow(dir.path(), dm);
        const Result<UpdateFlow::Check> check = flow.check();
        QVERIFY2(check, qPrintable(check.failure().reason));
        QCOMPARE(int(check->verdict), int(UpdateFlow::Verdict::Download));
        QCOMPARE(check->vweb, offered);
        // Forgets the version query, so that requested() further down speaks about the download
        // and install steps.
        m_service.clearRequests();
        const Result<void> downloadDone = flow.download(check->vweb, {});
        const bool downloaded = downloadDone.ok();
        // Installation is tried only after a successful download. The reason of a successful
        // result is empty, so error stays empty exactly when both steps worked.
        const QString error =
            downloaded ? flow.install(check->vweb, {}).failure().reason : downloadDone.failure().reason;
        // Removed before the checks, because a failing check returns from the test and the next
        // row would still find these names on the shared server.
        for (const std::string &served : {name, name + ".release", name + ".sig"})
            m_packages->remove(served);
        // Nothing of a download stays in the installation: a refused one is removed at once, an
        // installed one once it is in place.
        for (const QString &left :
             {flow.packagePath(offered), flow.statementPath(offered), Download::partialPath(flow.packagePath(offered))})
            QVERIFY2(!QFile::exists(left), qPrintable(left));
        // Tells when a refusal came: false means that the statement alone was enough to stop and
        // the package was not requested.
        QCOMPARE(m_packages->requested(name), fetched);
        if (message.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // Compared with the code of the package column, since those are the bytes that were
            // served.
            QCOMPARE(readAll(dir.filePath("KORVCon")), TestClient::withVersion(package));
        } else {
            QVERIFY(!downloaded); // never called ready to install
            QVERIFY2(error.contains(message), qPrintable(error));
            QVERIFY2(error.contains("nada foi"), qPrintable(error));
            QCOMPARE(readAll(dir.filePath("KORVCon")), oldClient);
        }
    }

    // What a package unpacks to is bounded before anything is written: by the free space of
    // the installation's disk and by how far its entries may expand; an entry that writes
    // more than it declared is stopped, and a disk that fills meanwhile says so. Each case
    // goes through the whole flow over HTTPS; the installation is left as it was.
    void unpackedSizeBound_data()
    {
        // Two limits are tried, expansion and free space, each at the start and while the work is
        // under way. A row with a disk size runs in a small disk of its own, so the free space is
        // known.
        QTest::addColumn<QString>("package");
        QTest::addColumn<int>("diskMiB"); // 0: the temporary folder's own disk
        QTest::addColumn<QString>("message");
        // The message names the entry, since a single one is out of proportion here. The next row
        // stays small per entry and is caught by the total.
        QTest::newRow("one huge declared entry") << "huge" << 0 << "a entrada \"KORVCon\" se expande de";
        QTest::newRow("many small entries") << "many" << 0 << "o pacote se expande de";
        QTest::newRow("entry writes more than it declares") << "liar" << 0 << "se expande além dos";
        QTest::newRow("does not fit the disk") << "large" << 24 << "espaço insuficiente em disco em";
        QTest::newRow("disk fills during the install") << "fills" << 64 << "espaço insuficiente em disco em";
        QTest::newRow("disk fills while several threads unpack")
            << "fills large" << 64 << "espaço insuficiente em disco em";
        // The space runs out after unpacking, when the old files are put aside, and this step has
        // its own wording.
        QTest::newRow("disk full while keeping the old files")
            << "fills when kept" << 64 << "para guardar a versão anterior antes de instalar";
    }
    void unpackedSizeBound()
    {
        QFETCH(QString, package);
        QFETCH(int, diskMiB);
        QFETCH(QString, message);
        std::unique_ptr<SmallDisk> disk;
        QTemporaryDir temporary;
        QString folder = temporary.path();
        if (diskMiB > 0) {
            disk = std::make_unique<SmallDisk>(qint64(diskMiB) * 1024 * 1024);
            // Where such a disk cannot be set up, the row is skipped with the reason instead of
            // failing.
            if (!disk->available())
                QSKIP(qPrintable(disk->problem()));
            folder = disk->path();
        }
        configure(folder);
        QVERIFY(writeFile(folder + "/KORVCon", "old client"));
        QVERIFY(writeFile(folder + "/help/apres.html", "old page"));

        // The package is built in the temporary folder, not on the small disk, so that building it
        // takes no space from the case being tested.
        const QString built = temporary.filePath("built.zip");
        QList<ZipEntry> entries{{"help/apres.html", "new page"}};
        // These two cases have a single entry because declareSize() changes the first header it
        // finds. Four MiB of zeros shrink to a few kilobytes. In the large case 30 MiB shrink to
        // about 4 MiB, so the package fits on a disk of 24 MiB while its content does not.
        if (package == "huge" || package == "liar")
            entries = {{"KORVCon", QByteArray(4 * 1024 * 1024, '\0')}};
        else if (package == "many")
            for (int i = 0; i < 40; ++i)
                entries << ZipEntry{QStringLiteral("help/p%1.html").arg(i), QByteArray(1024 * 1024, ' ')};
        else if (package == "large")
            entries << ZipEntry{"KORVCon", eighthRandom(30 * 1024 * 1024, 3)};
        else if (package == "fills large")
            for (int i = 0; i < 12; ++i)
                entries << ZipEntry{QStringLiteral("help/p%1.html").arg(i), pseudoRandom(1024 * 1024, quint32(i))};
        else
            entries << ZipEntry{"KORVCon", pseudoRandom(1024 * 1024, 5), false, true};
        QVERIFY(makeZip(built, entries));
        // In the first case the declared size is far too large for the packed bytes. In the second
        // it says 1000 while 4194304 bytes come out, which shows only while the entry is being
        // written.
        if (package == "huge")
            QVERIFY(declareSize(built, 0xF0000000u)); // 3.75 GiB from a few kilobytes
        else if (package == "liar")
            QVERIFY(declareSize(built, 1000));
        m_packages->serve("KORVCON_01009000.zip", readAll(built).toStdString());
        m_service.enqueue("/ws/infoVersion.php", {versionReply("01009000").toStdString()});

        UpdaterTdm dm(folder + "/KORVCon.ini");
        UpdateFlow flow(folder, dm);
        const Result<UpdateFlow::Check> check = flow.check();
        QVERIFY2(check, qPrintable(check.failure().reason));
        QCOMPARE(int(check->verdict), int(UpdateFlow::Verdict::Download));
        // The download succeeds in each row: the size is judged when the package is installed.
        const Result<void> downloaded = flow.download(check->vweb, {});
        QVERIFY2(downloaded, qPrintable(downloaded.failure().reason));
        // Taken after the download, so the package is part of it and has to be removed from the
        // expected state later.
        const auto before = snapshot(folder);
        // The progress function is used as a clock. Any value above 0 means that unpacking has
        // begun, and from 90 on the old files are being kept, so filling the disk at these points
        // hits the intended step.
        const Result<void> installed = flow.install(check->vweb, [&](double percent) {
            // Once the space was judged (or everything was unpacked), something else takes it.
            if (((package == "fills" || package == "fills large") && percent > 0)
                || (package == "fills when kept" && percent >= 90))
                disk->fill();
        });
        const QString error = installed.failure().reason;
        // The filled space is given back before the folder is compared, so that it cannot count as
        // a difference.
        if (disk)
            disk->release();
        m_packages->remove("KORVCON_01009000.zip");
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY2(error.contains("nada foi instalado"), qPrintable(error));
        // The two messages about missing space belong to NoSpace, those about expansion to
        // BadPackage. A caller can so tell a full disk from a package that will not work anywhere.
        QCOMPARE(int(installed.failure().kind),
                 int(message.startsWith("espaço") || message.startsWith("para guardar") ? Failure::Kind::NoSpace
                                                                                        : Failure::Kind::BadPackage));
        // As it was, less the refused package, which does not stay.
        auto expected = before;
        expected.remove("KORVCON_01009000.zip");
        QCOMPARE(snapshot(folder), expected);
    }

    // ------------------------------------------------------------------ flow

    void flowCheck_data()
    {
        // These rows give a verdict even when the service reports an error or sends nothing. Such
        // an outcome is a successful check with a message, not a failed Result.
        QTest::addColumn<bool>("database"); // PathDB names the station's database
        QTest::addColumn<bool>("client");   // this build's client beside the updater
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("installed");
        // The version of the running test program stands for that of the client copied beside the
        // updater.
        const QString own = TVersionInfo().fileVersion().code();
        const QString ownText = TVersionInfo().fileVersion().text();
        using V = UpdateFlow::Verdict;
        // With no client in the folder the installed version is given as 1.0.0, and the offered
        // one is taken as newer.
        QTest::newRow("no PathDB, no client")
            << false << false << versionReply("01009000") << int(V::Download) << "Baixando atualização"
            << "1.0.0";
        QTest::newRow("database identity, up to date")
            << true << true << versionReply(own) << int(V::UpToDate)
            << QStringLiteral("A versão mais recente (%1) já está instalada").arg(ownText) << own;
        // In a raw string both backslashes are kept, and JSON reads them as one backslash followed
        // by the letter n. The message shows this pair as a carriage return.
        QTest::newRow("web error") << false << true << R"([[{"ID_ERRO":4,"DS_ERRO":"Unidade\\nbloqueada"}]])"
                                   << int(V::WebError) << "Unidade\rbloqueada" << own;
        // No reason follows the fixed text here, unlike in the rows where the connection itself
        // fails.
        QTest::newRow("empty reply") << false << true << "" << int(V::WebUnreachable)
                                     << "Erro ao acessar web. Tente novamente mais tarde" << own;
    }
    void flowCheck()
    {
        QFETCH(bool, database);
        QFETCH(bool, client);
        QFETCH(QString, reply);
        QFETCH(int, verdict);
        QFETCH(QString, message);
        QFETCH(QString, installed);
        ReadyStation s;
        QVERIFY(s.open(true));
        const QString folder = s.station.folder();
        configure(folder, database);
        // Without the copy the updater stands alone in the folder, and the check has to do without
        // an installed version.
        if (client)
            QVERIFY(QFile::copy(TestEnvironment::binaryDir() + "/KORVCon", folder + "/KORVCon"));
        m_service.enqueue("/ws/infoVersion.php", {reply.toStdString()});
        s.dm.reset(); // the client's module lets go of the database
        UpdaterTdm dm(folder + "/KORVCon.ini");
        // The start result confirms that the database was found or left out as the row wants,
        // before the identity in the request is judged.
        QCOMPARE(dm.start(), database ? UpdaterTdm::StartResult::Ready : UpdaterTdm::StartResult::NoDatabase);
        UpdateFlow flow(folder, dm);
        const Result<UpdateFlow::Check> check = flow.check();
        QVERIFY2(check, qPrintable(check.failure().reason));
        QCOMPARE(int(check->verdict), verdict);
        QCOMPARE(check->message, message);
        QCOMPARE(check->installed, installed);
        // A check asks the service exactly once, so a silent repeat would be noticed here.
        const auto requests = m_service.requests("/ws/infoVersion.php");
        QCOMPARE(requests.size(), size_t(1));
        // The body is compared as text, spacing and key order included. With a database the unit
        // is 12 with its own key; without one the defaults 9999 and PADRAO are sent.
        QCOMPARE(QString::fromStdString(requests[0].body),
                 QStringLiteral("{\n  \"ID_LIC\": %1,\n  \"KEY_LIC\": \"%2\",\n  \"ID_UNIDADE_ESTACAO\": 0,\n"
                                "  \"ID_UNIDADE_DATABASE\": 0,\n  \"OP_FIRST_SYNC\": 0,\n  \"ID_MODULO\": 2\n}")
                     .arg(database ? "12" : "9999", database ? "UNIKEY" : "PADRAO"));
    }

    // A unit identity the database cannot give ends the check before anything is asked.
    void flowCheckNeedsTheUnitIdentity_data()
    {
        // In these rows the database is reachable but the unit number is missing or is no number.
        // Falling back to 9999 here would ask the service in the name of another unit.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no pID_UNIDADE") << "DELETE FROM PARAMETRO WHERE ID_PARAMETRO = 'pID_UNIDADE'"
                                        << "o parâmetro pID_UNIDADE não existe na base de dados";
        QTest::newRow("not a number") << "UPDATE PARAMETRO SET DS_PARAMETRO = 'doze' WHERE ID_PARAMETRO = 'pID_UNIDADE'"
                                      << "o parâmetro pID_UNIDADE não é um número (\"doze\")";
    }
    void flowCheckNeedsTheUnitIdentity()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        ReadyStation s;
        QVERIFY(s.open(true));
        const QString folder = s.station.folder();
        // The second argument keeps the path of the station's database in the INI file, which
        // makes the updater read the identity from there.
        configure(folder, true);
        QVERIFY(s.station.exec(sql));
        s.dm.reset(); // the client's module lets go of the database
        UpdaterTdm dm(folder + "/KORVCon.ini");
        QCOMPARE(dm.start(), UpdaterTdm::StartResult::Ready);
        UpdateFlow flow(folder, dm);
        const Result<UpdateFlow::Check> check = flow.check();
        // This is a failed Result and not a verdict: nothing was asked, so there is nothing to say
        // about versions.
        QVERIFY(!check);
        QCOMPARE(int(check.failure().kind), int(Failure::Kind::BadValue));
        QCOMPARE(check.failure().reason, reason);
        // No request arrived, which proves that the identity is read before the service is
        // contacted.
        QVERIFY(m_service.requests("/ws/infoVersion.php").empty());
    }

    // A version question that brings no reply says why after its fixed text, as the
    // synchronisation's failure lines do.
    void flowCheckSaysWhyNoReplyCame_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("reason"); // PORT stands for the port reached
        QTest::addColumn<int>("kind");       // of the failure the check carries
        using K = Failure::Kind;
        // The two seconds come from the settings that FailingWebHost writes for its silent peer,
        // not from a default of the updater.
        QTest::newRow("silent socket") << "silent"
                                       << "sem resposta do serviço web em 2 s" << int(K::NoReply);
        QTest::newRow("refused certificate") << "stranger"
                                             << "certificado do serviço web não confiável: 127.0.0.1:PORT (emitido "
                                                "por uma autoridade que a estação não reconhece)"
                                             << int(K::Tls);
        // The server did answer, so there is no connection failure to carry and the kind is None.
        // The status still appears in the text.
        QTest::newRow("HTTP 500 without a body") << "status 500"
                                                 << "resposta vazia (HTTP 500)" << int(K::None);
        QTest::newRow("closed port") << "closed"
                                     << "não foi possível conectar a 127.0.0.1:PORT (conexão recusada ou sem rota até "
                                        "o servidor)"
                                     << int(K::Unreachable);
    }
    void flowCheckSaysWhyNoReplyCame()
    {
        QFETCH(QString, peer);
        QFETCH(QString, reason);
        QFETCH(int, kind);
        QTemporaryDir folder;
        configure(folder.path());
        const ConfigFile ini(QDir(folder.path()).filePath("KORVCon.ini"));
        const FailingWebHost failing(m_service, peer);
        // Runs after configure(), so its values replace the working service's address with the
        // failing one.
        QVERIFY(failing.configure(ini));
        UpdaterTdm dm(ini.path());
        QCOMPARE(dm.start(), UpdaterTdm::StartResult::NoDatabase);
        UpdateFlow flow(folder.path(), dm);
        const Result<UpdateFlow::Check> check = flow.check();
        // The check itself counts as done although nobody replied. The outcome is in the verdict,
        // and the cause is in both the message and the unreachable field.
        QVERIFY2(check, qPrintable(check.failure().reason));
        QCOMPARE(int(check->verdict), int(UpdateFlow::Verdict::WebUnreachable));
        // withPort() puts the real port in place of PORT, which is not known when the rows are
        // built.
        QCOMPARE(check->message,
                 QStringLiteral("Erro ao acessar web. Tente novamente mais tarde - ") + failing.withPort(reason));
        QCOMPARE(int(check->unreachable.kind), kind);
    }

    // A reply that arrives but makes no sense is a failure, unlike an error number or an empty
    // reply. No version can be taken from it, so no verdict is given.
    void flowBadReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << "<html/>"
                                  << "não é JSON";
        // The error number is 0, so the reply claims success. It is refused because the code is
        // missing.
        QTest::newRow("no VERSAO_ATUAL") << R"([[{"ID_ERRO":0}]])"
                                         << "VERSAO_ATUAL";
        // The dotted form is for people to read. The service has to send the code with digits
        // only, such as 01009000.
        QTest::newRow("version text") << versionReply("1.2.3") << "código de versão inválido";
    }
    void flowBadReplies()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QTemporaryDir dir;
        configure(dir.path());
        m_service.enqueue("/ws/infoVersion.php", {reply.toStdString()});
        UpdaterTdm dm(dir.filePath("KORVCon.ini"));
        UpdateFlow flow(dir.path(), dm);
        const Result<UpdateFlow::Check> check = flow.check();
        QVERIFY(!check);
        QVERIFY2(check.failure().reason.contains(message), qPrintable(check.failure().reason));
    }

    // From this build to a newer package whose client, once started, proves it; then the kept
    // files and the package go.
    void endToEnd()
    {
        QTemporaryDir dir;
        configure(dir.path());
        // The real client of this build is the starting point, so check() has to read the
        // installed version out of a genuine program file.
        QVERIFY(QFile::copy(TestEnvironment::binaryDir() + "/KORVCon", dir.filePath("KORVCon")));
        const QString built = dir.filePath("built.zip");
        QVERIFY(makeZip(built, {{"KORVCon", TestClient::withVersion("01009000")}, {"help/apres.html", "nova ajuda"}}));
        m_packages->serve("KORVCON_01009000.zip", readAll(built).toStdString());
        // The package has to reach the folder through the download, so the copy built here is
        // removed first.
        QFile::remove(built);
        m_service.enqueue("/ws/infoVersion.php", {versionReply("01009000").toStdString()});

        UpdaterTdm dm(dir.filePath("KORVCon.ini"));
        QCOMPARE(dm.start(), UpdaterTdm::StartResult::NoDatabase);
        UpdateFlow flow(dir.path(), dm);
        const Result<UpdateFlow::Check> check = flow.check();
        QVERIFY2(check, qPrintable(check.failure().reason));
        QCOMPARE(int(check->verdict), int(UpdateFlow::Verdict::Download));
        QCOMPARE(check->installed, TVersionInfo().fileVersion().code());
        // Starts at -1, a value no report can have, so that a download without any report would
        // fail the comparison with 100.
        int last = -1;
        const Result<void> downloaded = flow.download(check->vweb, [&](int percent) { last = percent; });
        QVERIFY2(downloaded, qPrintable(downloaded.failure().reason));
        QCOMPARE(last, 100);
        QVERIFY(QFile::exists(dir.filePath("KORVCON_01009000.zip")));
        const Result<void> installed = flow.install(check->vweb, {});
        QVERIFY2(installed, qPrintable(installed.failure().reason));
        QCOMPARE(readAll(dir.filePath("help/apres.html")), QByteArray("nova ajuda"));
        QVERIFY(!QFile::exists(dir.filePath("KORVCON_01009000.zip"))); // installed: the package goes
        // At this point the update can still be undone: the old files are given up only once the
        // new client has proved its start.
        QVERIFY(PackageInstaller::hasKeptGeneration(dir.path()));
        // The flow waits through the function it is given. Here it really sleeps, because the
        // client is a separate process that needs time to start and write its proof.
        const UpdateFlow::Start start = flow.startNewClient(check->vweb, [](int ms) { QThread::msleep(ulong(ms)); });
        QVERIFY2(start.proved, qPrintable(start.message + " " + start.reason));
        // Exactly one start is on record, so the client was neither started twice nor replaced by
        // the previous one.
        QCOMPARE(TestClient::starts(dir.path()), QStringList{"01009000"});
        QCOMPARE(StartProof::read(dir.path()), QStringLiteral("01009000"));
        QVERIFY(!PackageInstaller::hasKeptGeneration(dir.path()));
        QVERIFY(!QFileInfo::exists(PackageInstaller::generationFolder(dir.path())));
        // A successful update leaves no code marked as failed, so this version would not be held
        // back later.
        QCOMPARE(ConfigFile(dir.filePath("KORVCon.ini")).read(Settings::FailedVersion), QString());
        m_packages->remove("KORVCON_01009000.zip");
    }

    // A release that does not start on the station is undone: the kept files go back, the
    // previous client is started and says it started, and the code is remembered so that
    // neither check offers it again by itself, until the web service offers another code.
    // Every case over HTTPS with a signed release.
    void rollBack_data()
    {
        // The first two rows fail after installation, when the client is started. The third is
        // refused within install(), before anything runs.
        QTest::addColumn<QString>("packed");    // the code of the client inside the package
        QTest::addColumn<QString>("behaviour"); // what that client does when started
        QTest::addColumn<QString>("message");   // of the install (version) or of the start
        QTest::newRow("client exits at once")
            << "99000002"
            << "exit"
            << "A versão 99.0.2 não iniciou nesta estação; a versão 98.0.1 foi restaurada";
        QTest::newRow("client never proves its start")
            << "99000002"
            << "silent"
            << "A versão 99.0.2 não iniciou nesta estação; a versão 98.0.1 foi restaurada";
        // The statement is valid here because it covers the package's bytes and the offered code.
        // It cannot show that the client inside reports another version, so this is found after
        // the files are in place.
        QTest::newRow("installed client is another version") << "99000003"
                                                             << "prove"
                                                             << "o KORVCon instalado é da versão 99.0.3, não da versão "
                                                                "99.0.2 oferecida; a versão anterior foi restaurada";
    }
    void rollBack()
    {
        QFETCH(QString, packed);
        QFETCH(QString, behaviour);
        QFETCH(QString, message);
        QTemporaryDir dir;
        configure(dir.path());
        // The time allowed for the proof is set to 2 seconds below, which keeps the row with the
        // silent client short.
        const ConfigFile ini(dir.filePath("KORVCon.ini"));
        (void)ini.write(Settings::StartProofSeconds, 2);
        QVERIFY(TestClient::place(dir.filePath("KORVCon"), "98000001"));
        QVERIFY(writeFile(dir.filePath("help/apres.html"), "ajuda 98"));
        // The behaviour is chosen by version code. The old client is told to prove its start, so
        // the one that comes back after the failure can be recognised.
        QVERIFY(TestClient::setBehaviour(dir.path(), {{packed, behaviour}, {"98000001", "prove"}}));
        // Taken once the behaviours are set, so that whatever was written for them belongs to the
        // state before the update.
        const auto before = snapshot(dir.path());

        QByteArray publicKey, secretKey;
        QVERIFY(PackageSignature::makeKeyPair(publicKey, secretKey));
        (void)ini.writeString("Installation", "UpdatePublicKey", PackageSignature::toBase64(publicKey));
        const QString built = QDir(dir.path()).filePath("../korv-rollback.zip");
        QVERIFY(makeZip(built, {{"KORVCon", TestClient::withVersion(packed)},
                                {"help/apres.html", "ajuda 99"},
                                {"help/nova.html", "nova"}}));
        m_packages->serve("KORVCON_99000002.zip", readAll(built).toStdString());
        // The statement needs the SHA-256 of the built file, so it has to be made before that file
        // is deleted.
        m_packages->serve(
            "KORVCON_99000002.zip.release",
            PackageSignature::makeStatement("99000002", PackageSignature::sha256Of(built), secretKey).toStdString());
        QFile::remove(built);
        m_service.enqueue("/ws/infoVersion.php", {versionReply("99000002").toStdString()});

        UpdaterTdm dm(ini.path());
        UpdateFlow flow(dir.path(), dm);
        const Result<UpdateFlow::Check> check = flow.check();
        QVERIFY2(check, qPrintable(check.failure().reason));
        QCOMPARE(check->installed, QStringLiteral("98000001"));
        const Result<void> downloaded = flow.download(check->vweb, {});
        QVERIFY2(downloaded, qPrintable(downloaded.failure().reason));
        QString outcome;
        // There are two ways to fail, and both end in outcome: a refusal by install() gives its
        // reason, while a client that does not start gives the message of startNewClient().
        if (const Result<void> installed = flow.install(check->vweb, {}); installed) {
            const UpdateFlow::Start start =
                flow.startNewClient(check->vweb, [](int ms) { QThread::msleep(ulong(ms)); });
            QVERIFY(!start.proved);
            QVERIFY(!start.reason.isEmpty());
            outcome = start.message;
        } else {
            QCOMPARE(int(installed.failure().kind), int(Failure::Kind::BadPackage));
            outcome = installed.failure().reason;
        }
        m_packages->remove("KORVCON_99000002.zip");
        m_packages->remove("KORVCON_99000002.zip.release");
        QCOMPARE(outcome, message);
        // The previous client is back, started, and proved its start.
        if (packed == "99000003") {
            QVERIFY(TestClient::starts(dir.path()).isEmpty()); // refused before any start
        } else {
            // Polls instead of comparing once, because the restored client is a process of its own
            // and may record its start and its proof a little later. The order shows the failed
            // version first and the previous one after it.
            QTRY_COMPARE(TestClient::starts(dir.path()), (QStringList{"99000002", "98000001"}));
            QTRY_COMPARE(StartProof::read(dir.path()), QStringLiteral("98000001"));
        }
        // The log, the proof of start and the INI file change through running the clients and
        // noting the failure. They are left out, and the rest must match the snapshot.
        auto now = snapshot(dir.path());
        for (const char *made : {"testclient.log", "KORVCon.started", "KORVCon.ini"})
            now.remove(QString::fromLatin1(made));
        auto expected = before;
        expected.remove("KORVCon.ini");
        QCOMPARE(now, expected);
        // The offered code is remembered, not the one found inside the package: in the third row
        // that would be 99000003.
        QCOMPARE(ini.read(Settings::FailedVersion), QStringLiteral("99000002"));
        QCOMPARE(embeddedVersionCode(dir.filePath("KORVCon")), QStringLiteral("98000001"));
        // Not offered again by itself; another code is, and then the failed one is forgotten.
        QVERIFY(failedBefore(ini.path(), "99000002"));
        // The question has a side effect: asking about a different code clears the remembered one.
        // The failed code is therefore asked about first.
        QVERIFY(!failedBefore(ini.path(), "99000004"));
        QCOMPARE(ini.read(Settings::FailedVersion), QString());
    }

    // The release statement is fetched and checked on its own, as the client does before it
    // hands over to the updater.
    void statementBeforeHandOver()
    {
        // No package is served in this test. The statement can be judged without one, which lets a
        // release be refused before anything large is fetched.
        QTemporaryDir dir;
        configure(dir.path());
        const ConfigFile ini(dir.filePath("KORVCon.ini"));
        QByteArray publicKey, secretKey;
        QVERIFY(PackageSignature::makeKeyPair(publicKey, secretKey));
        (void)ini.writeString("Installation", "UpdatePublicKey", PackageSignature::toBase64(publicKey));
        const QString target = dir.filePath("s.release");
        // Nothing is served under this name yet, so the service answers 404 and the reason has to
        // mention it.
        const Result<void> refused = ReleaseStatement::fetchVerified(ini.path(), "99000007", target);
        QVERIFY(!refused);
        const QString refusal = refused.failure().reason;
        QVERIFY2(refusal.contains("não tem declaração de versão assinada") && refusal.contains("404"),
                 qPrintable(refusal));
        QVERIFY(!QFile::exists(target));
        // The digest is 32 times the letter a and belongs to no real file. It passes because only
        // the code and the signature are checked at this stage; the digest matters once a package
        // is there.
        m_packages->serve("KORVCON_99000007.zip.release",
                          PackageSignature::makeStatement("99000007", QByteArray(32, 'a'), secretKey).toStdString());
        const Result<void> verified = ReleaseStatement::fetchVerified(ini.path(), "99000007", target);
        QVERIFY2(verified, qPrintable(verified.failure().reason));
        QVERIFY(QFile::exists(target));
        m_packages->remove("KORVCON_99000007.zip.release");
    }

    // The demo service offering a package accepts that version at synchronisation, and any
    // newer one: a station updated through it synchronises again.
    void demoUnitAcceptsTheOfferedVersion_data()
    {
        // Error number 0 accepts the station's version and 5 refuses it. Equal and newer codes
        // pass, a lower one does not.
        QTest::addColumn<QString>("installed"); // NR_V_DSK
        QTest::addColumn<int>("idErro");
        QTest::newRow("the offered version") << "99000002" << 0;
        QTest::newRow("a newer one") << "99001000" << 0;
        QTest::newRow("an older one") << "98000001" << 5;
        // The dotted form of the offered version is refused as well: the comparison wants a code
        // and does not translate the text.
        QTest::newRow("not a version code") << "99.0.2" << 5;
    }
    void demoUnitAcceptsTheOfferedVersion()
    {
        QFETCH(QString, installed);
        QFETCH(int, idErro);
        DemoUnit unit;
        const Result<void> loaded = unit.load(TestEnvironment::binaryDir() + "/demo-unit.json");
        QVERIFY2(loaded, qPrintable(loaded.failure().reason));
        // Sets the version against which the synchronisation request below is measured, so it has
        // to come before answer().
        unit.offerVersion("99000002");
        QCOMPARE(unit.currentVersion(), QStringLiteral("99000002"));
        // Two raw strings are joined into one request, and %1 takes the version that the station
        // reports.
        const std::string body = QStringLiteral(R"({"ID_UNIDADE":101,"CD_KEY_UNIDADE":"DEMO101",)"
                                                R"("DT_LAST_UPDT":"2005-01-01 00:00:01","NR_V_DSK":"%1"})")
                                     .arg(installed)
                                     .toStdString();
        // The unit is asked directly, without a server or a connection, so the rows test nothing
        // but its decision.
        const std::string reply = unit.answer({"/ws/lstDiasRefreshar2.php", "POST", {}, body}).body;
        QVERIFY2(QString::fromStdString(reply).contains(QStringLiteral("\"ID_ERRO\":%1").arg(idErro)), reply.c_str());
    }

    // README "Publishing an update", literally: korvpkg keygen, make, sign; the demo web
    // service offers the package with its statement; the station with the public key
    // updates, and its client proves its start.
    void readmePathThroughTheDemoService()
    {
        QTemporaryDir dir;
        // This folder plays the build output from which a release is made: client, updater and
        // help page, the programs carrying the new version.
        const QString bin = dir.filePath("bin");
        QVERIFY(QDir().mkpath(bin + "/help"));
        QVERIFY(TestClient::place(bin + "/KORVCon", "99000002"));
        QVERIFY(TestClient::place(bin + "/KORVCON_UPDATE", "99000002"));
        QVERIFY(writeFile(bin + "/help/apres.html", "ajuda 99"));
        // Runs the tool and returns what it printed, without surrounding blanks. An empty string
        // stands for a failure to start, a timeout or a nonzero exit code, so callers just check
        // that the text is not empty.
        const auto korvpkg = [&](const QStringList &arguments) {
            QProcess process;
            process.start(TestEnvironment::binaryDir() + "/korvpkg", arguments);
            const bool ended = process.waitForFinished(60000) && process.exitCode() == 0;
            const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
            return ended ? out : QString();
        };
        // The printed text is the public key, which goes into the station's INI file. The file
        // named in the call is the one that later signs.
        const QString publicKey = korvpkg({"keygen", dir.filePath("release.key")});
        QVERIFY(!publicKey.isEmpty());
        // The tool prints the path of the package it made. The name carries 99000002, the version
        // of the client in the folder.
        QCOMPARE(korvpkg({"make", bin, dir.filePath("out")}), dir.filePath("out/KORVCON_99000002.zip"));
        QVERIFY(!korvpkg({"sign", dir.filePath("out/KORVCON_99000002.zip"), dir.filePath("release.key")}).isEmpty());

        const QString station = dir.filePath("station");
        QVERIFY(QDir().mkpath(station));
        QVERIFY(TestClient::place(station + "/KORVCon", "98000001"));
        const ConfigFile ini(station + "/KORVCon.ini");
        (void)ini.writeString("Installation", "UpdatePublicKey", publicKey);
        QProcess service;
        // The service is given the station's INI file, and it is started before the test adds the
        // update address, which is not known until the service reports it.
        service.start(TestEnvironment::binaryDir() + "/korvwebsvc",
                      {"--update-package", dir.filePath("out/KORVCON_99000002.zip"), "--ini", ini.path()});
        QVERIFY(service.waitForStarted());
        QString line;
        // Output can arrive in pieces, so each try appends what is new to line. The text "(CA "
        // comes after the address, and waiting for it makes sure that the address has been read
        // completely.
        QTRY_VERIFY_WITH_TIMEOUT((line += QString::fromUtf8(service.readAllStandardOutput())).contains("(CA "), 30000);
        // Takes the word after the program's prefix. From "korvwebsvc: ROOT (CA file)" the first
        // section() gives "ROOT (CA file)" and the second gives ROOT.
        const QString hostRoot = line.section("korvwebsvc: ", 1).section(' ', 0, 0);
        (void)ini.writeString("Installation", "UpdateAddress", hostRoot);
        (void)ini.writeString("Database", "PathDB", "");

        UpdaterTdm dm(ini.path());
        UpdateFlow flow(station, dm);
        // Failures of the steps are collected here instead of ending the test at once, so that the
        // service is stopped before they are reported.
        QString error;
        UpdateFlow::Start start;
        if (const Result<UpdateFlow::Check> check = flow.check(); !check) {
            error = check.failure().reason;
        } else {
            QCOMPARE(check->vweb, QStringLiteral("99000002"));
            if (const Result<void> downloaded = flow.download(check->vweb, {}); !downloaded)
                error = downloaded.failure().reason;
            else if (const Result<void> installed = flow.install(check->vweb, {}); !installed)
                error = installed.failure().reason;
            else
                start = flow.startNewClient(check->vweb, [](int ms) { QThread::msleep(ulong(ms)); });
        }
        // The service is a separate process, so it is asked to end and is given up to ten seconds
        // for it.
        service.terminate();
        service.waitForFinished(10000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // If a step before the start had failed, start would still hold its initial value. The
        // check of error comes first so that the real cause is shown.
        QVERIFY2(start.proved, qPrintable(start.message + " " + start.reason));
        // The version is read from the installed program file itself, so it does not depend on
        // what the flow claims to have done.
        QCOMPARE(embeddedVersionCode(station + "/KORVCon"), QStringLiteral("99000002"));
        QCOMPARE(readAll(station + "/help/apres.html"), QByteArray("ajuda 99"));
        // Once installed, neither the package nor its statement stays in the station's folder.
        QVERIFY(!QFile::exists(station + "/KORVCON_99000002.zip"));
        QVERIFY(!QFile::exists(station + "/KORVCON_99000002.zip.release"));
    }
};

// A core application object is enough for these tests, and it gives the polling macros an event
// loop to run while they wait.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
