// The updater's two heavy steps against their yardsticks, in the same run:
//  - download of a 50 MB package from the local HTTPS service, against the curl program
//    fetching the same address (best of five each; target: at least 0.9x curl's rate);
//  - install of a 2,000-file package (staging, checks and moves), against "unzip -o" of
//    the same package into a scratch folder (best of five; target: at least 0.9x).
#include "korvpkg/PackageMaker.h"
#include "updater/flow/Download.h"
#include "updater/flow/PackageInstaller.h"
#include "websvc/LocalWebService.h"
#include "websvc/PackageServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray bytes(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = char(seed >> 24);
    }
    return data;
}

// `after` runs untimed after each round: what the program does later, not while one waits.
template <typename F, typename G = void (*)()>
double bestOf(
    int rounds, F work, G after = [] {})
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work())
            return -1;
        best = std::min(best, timer.nsecsElapsed() / 1e9);
        after();
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    LocalWebService service;
    PackageServer packages(service);
    if (!service.start())
        return 1;
    QTemporaryDir dir;

    // --- download
    const int size = 50 * 1024 * 1024;
    packages.serve("KORVCON_09000000.zip", bytes(size, 3).toStdString());
    const QString address = service.hostRoot() + "download/korvcon/KORVCON_09000000.zip";
    int reports = 0;
    const double ours = bestOf(5, [&] {
        const Result<void> done =
            Download::downloadFile(address, dir.filePath("ours.zip"), service.caFile(), [&](int) { ++reports; });
        if (!done) {
            std::fprintf(stderr, "download: %s\n", qUtf8Printable(done.failure().reason));
            return false;
        }
        return QFileInfo(dir.filePath("ours.zip")).size() == size;
    });
    const double curl = bestOf(5, [&] {
        return QProcess::execute("curl",
                                 {"-s", "-f", "--cacert", service.caFile(), "-o", dir.filePath("curl.zip"), address})
                   == 0
               && QFileInfo(dir.filePath("curl.zip")).size() == size;
    });
    if (ours < 0 || curl < 0)
        return 2;
    const double mb = size / 1048576.0;
    std::printf("download 50 MB: updater %.0f MB/s, curl %.0f MB/s, ratio %.2f (target >= 0.90)\n", mb / ours,
                mb / curl, curl / ours);

    // --- install
    const QString source = dir.filePath("release");
    QStringList files;
    for (int i = 0; i < 2000; ++i) {
        const QString name = QStringLiteral("help/part%1/page%2.html").arg(i / 100).arg(i);
        QDir().mkpath(QFileInfo(QDir(source).filePath(name)).absolutePath());
        QFile f(QDir(source).filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return 3;
        f.write(bytes(2000 + (i % 50) * 200, quint32(i)).toBase64());
        files << name;
    }
    const QString zip = dir.filePath("KORVCON_09000000-pages.zip");
    if (!PackageMaker::make(zip, source, files))
        return 4;
    const QString installation = dir.filePath("installation");
    const QString scratch = dir.filePath("scratch");
    QDir().mkpath(installation);
    QDir().mkpath(scratch);
    const double install = bestOf(
        5,
        [&] {
            const Result<void> installed = PackageInstaller(zip, installation).install();
            if (!installed)
                std::fprintf(stderr, "install: %s\n", qUtf8Printable(installed.failure().reason));
            return installed.ok();
        },
        [&] {
            // The updater drops the files it kept once the new client has proved its start.
            PackageInstaller::discardKept(installation);
        });
    const double unzip = bestOf(5, [&] { return QProcess::execute("unzip", {"-o", "-qq", zip, "-d", scratch}) == 0; });
    if (install < 0 || unzip < 0)
        return 5;
    std::printf("install 2,000 files: updater %.0f files/s, unzip -o %.0f files/s, ratio %.2f (target >= 0.90)\n",
                2000 / install, 2000 / unzip, unzip / install);
    return 0;
}
