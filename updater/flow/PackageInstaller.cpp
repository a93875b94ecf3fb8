#include "updater/flow/PackageInstaller.h"

#include "platform/DurableFile.h"
#include "platform/TerminationDeadline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// An entry larger than this may expand at most kLargestRatio times its packed size.
constexpr zip_uint64_t kRatioFloor = 1024 * 1024;
constexpr zip_uint64_t kLargestRatio = 100;
// Room left free on the disk after unpacking, besides a twentieth of what is unpacked.
constexpr zip_uint64_t kSpareBytes = 16 * 1024 * 1024;

struct Entry
{
    zip_uint64_t index = 0;
    QString name;
    bool directory = false;
    zip_uint64_t size = 0; // as the package declares it
    zip_uint64_t compressedSize = 0;
    zip_uint32_t crc = 0;
};

struct ZipCloser
{
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

using Kind = Failure::Kind;

// A package that cannot be installed as it is.
Failure refused(const QString &text)
{
    return Failure::of(Kind::BadPackage, text);
}

QString sizeText(zip_uint64_t bytes)
{
    const qint64 size = qint64(qMin<zip_uint64_t>(bytes, INT64_MAX));
    return QLocale(QLocale::Portuguese, QLocale::Brazil).formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat);
}

// A write into the installation folder that failed, with DurableFile's reason: a full disk
// says so.
Failure writingFailure(const QString &path, const QString &reason, const QString &folder)
{
    if (reason == DurableFile::reasonFor(ENOSPC))
        return Failure::of(
            Kind::NoSpace,
            QStringLiteral("espaço insuficiente em disco em %1 para instalar a atualização (%2); nada foi instalado")
                .arg(folder, reason));
    return Failure::of(Kind::WriteFailed,
                       QStringLiteral("não foi possível gravar %1: %2; nada foi instalado").arg(path, reason));
}

// Free bytes for an unprivileged writer on the disk of `folder`; -1 when unknown.
qint64 freeBytes(const QString &folder)
{
    struct statvfs disk;
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0)
        return -1;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

// Every entry is judged before anything is written: names, links, declared sizes and how
// much each expands. Returns the entries and what they unpack to in all.
Result<std::vector<Entry>> judgedEntries(zip_t *archive, zip_uint64_t &totalBytes)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<Entry> entries;
    totalBytes = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            return refused(QStringLiteral("a entrada %1 do pacote não pôde ser lida").arg(i));
        Entry entry;
        entry.index = zip_uint64_t(i);
        entry.name = QString::fromUtf8(st.name);
        entry.directory = entry.name.endsWith(QLatin1Char('/'));
        const QString refusal = PackageInstaller::refusalOf(entry.name);
        if (!refusal.isEmpty())
            return refused(QStringLiteral("pacote recusado: a entrada \"%1\" tem %2").arg(entry.name, refusal));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, entry.index, 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16))
            return refused(QStringLiteral("pacote recusado: a entrada \"%1\" é um link").arg(entry.name));
        entry.size = st.size;
        entry.compressedSize = st.comp_size;
        entry.crc = st.crc;
        if ((st.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) != (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE))
            return refused(
                QStringLiteral("pacote recusado: a entrada \"%1\" não declara o seu tamanho; nada foi instalado")
                    .arg(entry.name));
        // No program or help page of a release shrinks this much: a package that would
        // unpack to many times its size is refused before it can fill the disk.
        if (!entry.directory && entry.size > kRatioFloor
            && entry.size / qMax<zip_uint64_t>(entry.compressedSize, 1) > kLargestRatio)
            return refused(
                QStringLiteral("pacote recusado: a entrada \"%1\" se expande de %2 para %3, mais de %4 vezes o "
                               "seu tamanho no pacote; nada foi instalado")
                    .arg(entry.name, sizeText(entry.compressedSize), sizeText(entry.size))
                    .arg(kLargestRatio));
        if (totalBytes + entry.size < totalBytes)
            return refused(QStringLiteral("pacote recusado: tamanhos declarados inválidos; nada foi instalado"));
        totalBytes += entry.size;
        entries.push_back(entry);
    }

    return entries;
}

// Nor may many small entries together make up a package that expands past reason, and what
// the package unpacks to must fit on the installation's disk.
Result<void> checkRoom(const QString &package, const QString &folder, zip_uint64_t totalBytes)
{
    const zip_uint64_t packageBytes = zip_uint64_t(qMax<qint64>(QFileInfo(package).size(), 1));
    if (totalBytes > kRatioFloor && totalBytes / packageBytes > kLargestRatio)
        return refused(
            QStringLiteral("pacote recusado: o pacote se expande de %1 para %2, mais de %3 vezes o seu tamanho; "
                           "nada foi instalado")
                .arg(sizeText(packageBytes), sizeText(totalBytes))
                .arg(kLargestRatio));

    // What the package unpacks to must fit in the free space of the installation's disk,
    // with room to spare for the station's own files (database, logs) meanwhile.
    const qint64 available = freeBytes(folder);
    const zip_uint64_t needed = totalBytes + kSpareBytes + totalBytes / 20;
    if (available >= 0 && needed > zip_uint64_t(available))
        return Failure::of(Kind::NoSpace,
                           QStringLiteral("espaço insuficiente em disco em %1: o pacote se expande para %2 e há %3 "
                                          "livres; nada foi instalado")
                               .arg(folder, sizeText(totalBytes), sizeText(zip_uint64_t(available))));
    return {};
}

// The folders made so far, so that each is made once.
struct Folders
{
    QSet<QString> made;
    void makeFor(const QString &path)
    {
        const QString folder = QFileInfo(path).absolutePath();
        if (!made.contains(folder)) {
            QDir().mkpath(folder);
            made.insert(folder);
        }
    }
};

// Share of the progress that unpacking takes; moving into place takes the rest.
constexpr double kUnpackShare = 90.0;

// Unpacks one entry into its staged file, checking its size (libzip checks its CRC as the
// last bytes are read). `wrote` hears of every piece written.
Result<void> stageEntry(zip_t *archive, const Entry &entry, const QString &staged, const QString &folder,
                        std::vector<char> &buffer, const std::function<void(zip_uint64_t)> &wrote)
{
    // Each thread reads the package through a handle of its own: the entry it finds there is
    // the one that was judged, or the package changed under the install.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, entry.index, 0, &st) != 0 || st.size != entry.size
        || st.comp_size != entry.compressedSize || st.crc != entry.crc || QString::fromUtf8(st.name) != entry.name)
        return refused(
            QStringLiteral("o pacote mudou durante a instalação (entrada \"%1\"); nada foi instalado").arg(entry.name));
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, entry.index, 0));
    if (!in)
        return refused(QStringLiteral("a entrada \"%1\" do pacote não pôde ser lida: %2")
                           .arg(entry.name, QString::fromUtf8(zip_strerror(archive))));
    const QByteArray path = QFile::encodeName(staged);
    const int out = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0)
        return writingFailure(staged, DurableFile::reasonFor(errno ? errno : EIO), folder);
    const auto closeFailing = [&](int failure) {
        ::close(out);
        return writingFailure(staged, DurableFile::reasonFor(failure), folder);
    };
    zip_uint64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            ::close(out);
            return refused(QStringLiteral("a entrada \"%1\" do pacote está corrompida: %2")
                               .arg(entry.name, QString::fromUtf8(zip_file_strerror(in.get()))));
        }
        if (n == 0)
            break;
        // An entry never writes more than it declared (the free space was judged by it).
        if (written + zip_uint64_t(n) > entry.size) {
            ::close(out);
            return refused(
                QStringLiteral("pacote recusado: a entrada \"%1\" se expande além dos %2 que declara; nada foi "
                               "instalado")
                    .arg(entry.name, sizeText(entry.size)));
        }
        if (!DurableFile::writeAll(out, buffer.data(), n))
            return closeFailing(errno);
        written += zip_uint64_t(n);
        wrote(zip_uint64_t(n));
    }
    // A file system may report a failed write only when the file is closed.
    if (::close(out) != 0)
        return writingFailure(staged, DurableFile::reasonFor(errno), folder);
    if (written != entry.size)
        return refused(
            QStringLiteral("a entrada \"%1\" do pacote está corrompida (tamanho não confere)").arg(entry.name));
    return {};
}

// The files split into contiguous shares of about the same number of bytes, one per thread
// that unpacks: each share then writes mostly into folders of its own.
std::vector<std::vector<const Entry *>> sharesOf(const std::vector<const Entry *> &files, zip_uint64_t totalBytes)
{
    // Below this a second thread costs more than it saves.
    constexpr zip_uint64_t kBytesPerShare = 4 * 1024 * 1024;
    const int threads = qBound(1, QThread::idealThreadCount(), 4);
    const int count = int(qBound<zip_uint64_t>(1, totalBytes / kBytesPerShare, zip_uint64_t(threads)));
    std::vector<std::vector<const Entry *>> shares(static_cast<size_t>(count));
    zip_uint64_t done = 0;
    for (const Entry *entry : files) {
        const size_t share = qMin(size_t(count) - 1, size_t(totalBytes ? done * zip_uint64_t(count) / totalBytes : 0));
        shares[share].push_back(entry);
        done += entry->size;
    }
    return shares;
}

// Unpacks the entries into the staging folder, then makes them all durable with one flush
// of the file system. The work is shared by as many threads as the machine has cores (up to
// four), each with its own handle on the package; the first failure stops them all and is
// returned once every thread has ended. Returns the files, in the package's order.
Result<std::vector<const Entry *>> unpack(zip_t *archive, const QString &package, const std::vector<Entry> &entries,
                                          const QString &stagingPath, zip_uint64_t totalBytes, const QString &folder,
                                          Folders &folders, const std::function<void(double)> &report)
{
    std::vector<const Entry *> files;
    for (const Entry &entry : entries) {
        const QString staged = QDir(stagingPath).filePath(entry.name);
        if (entry.directory) {
            QDir().mkpath(staged);
            continue;
        }
        folders.makeFor(staged);
        files.push_back(&entry);
    }

    std::atomic<zip_uint64_t> doneBytes = 0;
    std::atomic<bool> stopped = false;
    std::mutex failureMutex;
    Failure failure; // the first one; kind None while every share goes on
    const auto stopWith = [&](Failure why) {
        std::lock_guard lock(failureMutex);
        if (!failure.failed())
            failure = std::move(why);
        stopped = true;
    };
    const auto stageShare = [&](zip_t *handle, const std::vector<const Entry *> &share, bool reports) {
        try {
            std::vector<char> buffer(256 * 1024);
            const auto wrote = [&](zip_uint64_t n) {
                const zip_uint64_t done = doneBytes += n;
                if (reports)
                    report(totalBytes ? kUnpackShare * double(done) / double(totalBytes) : kUnpackShare);
            };
            for (const Entry *entry : share) {
                if (stopped)
                    return;
                if (Result<void> staged =
                        stageEntry(handle, *entry, QDir(stagingPath).filePath(entry->name), folder, buffer, wrote);
                    !staged) {
                    stopWith(staged.failure());
                    return;
                }
            }
        } catch (const std::bad_alloc &error) {
            stopWith(Failure::of(Kind::Other, QString::fromUtf8(error.what())));
        }
    };

    const std::vector<std::vector<const Entry *>> shares = sharesOf(files, totalBytes);
    {
        std::vector<std::jthread> helpers;
        for (size_t i = 1; i < shares.size(); ++i) {
            const auto helper = [&, i] {
                int zipError = 0;
                std::unique_ptr<zip_t, ZipCloser> own(
                    zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY, &zipError));
                if (!own) {
                    stopWith(Failure::of(Kind::ReadFailed,
                                         QStringLiteral("o pacote %1 não pôde ser aberto de novo para instalar")
                                             .arg(QFileInfo(package).fileName())));
                    return;
                }
                stageShare(own.get(), shares[i], false);
            };
            // A thread that cannot start stops the install like any other failure.
            try {
                helpers.emplace_back(helper);
            } catch (const std::system_error &error) {
                stopWith(Failure::of(Kind::Other, QString::fromUtf8(error.what())));
                break;
            } catch (const std::bad_alloc &error) {
                stopWith(Failure::of(Kind::Other, QString::fromUtf8(error.what())));
                break;
            }
        }
        // This thread unpacks the first share and reports the progress of all of them.
        if (!stopped)
            stageShare(archive, shares[0], true);
    } // the helpers are joined here
    if (failure.failed())
        return failure;
    report(kUnpackShare);

    // Every staged byte is on the disk before the first file moves into place: after a
    // power cut the installation holds the old files or the new ones, never a short one.
    if (const Result<void> synced = DurableFile::syncFileSystem(stagingPath); !synced)
        return writingFailure(stagingPath, synced.failure().reason, folder);
    return files;
}

// One generation of replaced files, kept inside the installation until the new client has
// proved that it starts. Its manifest says, for every file of the package, whether it
// replaced an older file (kept here under the same relative path) or was added.
const QString kGenerationFolder = QStringLiteral(".korv-anterior");
const QString kManifestName = QStringLiteral("manifesto");
const QByteArray kManifestHeader = QByteArrayLiteral("KORVCON-ANTERIOR 1");

struct Moved
{
    QString name;
    bool kept = false; // an older file was kept aside
};

QString keptPath(const QString &generation, const QString &name)
{
    return QDir(generation).filePath(QStringLiteral("arquivos/") + name);
}

// Puts the kept files back and removes the added ones, last moved first.
bool putBack(const std::vector<Moved> &moved, const QString &folder, const QString &generation,
             const PackageInstaller::MoveFile &move)
{
    bool whole = true;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        const QString target = QDir(folder).filePath(it->name);
        QFile::remove(target);
        if (it->kept && !move(keptPath(generation, it->name), target))
            whole = false;
    }
    return whole;
}

// Writes the manifest of the generation before anything is moved: a full disk here stops
// the install with nothing changed.
Result<void> writeManifest(const QString &generation, const std::vector<Moved> &plan, const QString &folder)
{
    QByteArray text = kManifestHeader + '\n';
    for (const Moved &entry : plan)
        text += (entry.kept ? "K " : "A ") + entry.name.toUtf8() + '\n';
    QDir().mkpath(generation);
    if (const Result<void> written = DurableFile::replace(QDir(generation).filePath(kManifestName), text, 0600);
        !written) {
        const QString &why = written.failure().reason;
        QDir(generation).removeRecursively();
        if (why == DurableFile::reasonFor(ENOSPC))
            return Failure::of(Kind::NoSpace,
                               QStringLiteral("espaço insuficiente em disco em %1 para guardar a versão anterior antes "
                                              "de instalar (%2); nada foi instalado")
                                   .arg(folder, why));
        return Failure::of(Kind::WriteFailed,
                           QStringLiteral("não foi possível guardar a versão anterior em %1: %2; nada foi instalado")
                               .arg(generation, why));
    }
    return {};
}

std::vector<Moved> readManifest(const QString &generation, bool *readable)
{
    std::vector<Moved> entries;
    QFile file(QDir(generation).filePath(kManifestName));
    *readable = file.open(QIODevice::ReadOnly);
    if (!*readable)
        return entries;
    const QList<QByteArray> lines = file.readAll().split('\n');
    *readable = !lines.isEmpty() && lines[0] == kManifestHeader;
    for (int i = 1; *readable && i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.isEmpty())
            continue;
        const QString name = QString::fromUtf8(line.mid(2));
        if (line.size() < 3 || (line[0] != 'K' && line[0] != 'A') || line[1] != ' '
            || !PackageInstaller::refusalOf(name).isEmpty()) {
            *readable = false;
            break;
        }
        entries.push_back({name, line[0] == 'K'});
    }
    return entries;
}

// Moves the staged files into place, keeping each replaced file in the generation folder;
// a failed move puts everything back as it was.
Result<void> moveIntoPlace(const std::vector<const Entry *> &files, const QString &stagingPath,
                           const QString &generation, const QString &folder, Folders &folders,
                           const PackageInstaller::MoveFile &move, const std::function<void(double)> &report)
{
    std::vector<Moved> plan;
    for (const Entry *entry : files) {
        struct stat existing;
        const QByteArray targetName = QFile::encodeName(QDir(folder).filePath(entry->name));
        plan.push_back({entry->name, ::lstat(targetName.constData(), &existing) == 0});
    }
    if (Result<void> written = writeManifest(generation, plan, folder); !written)
        return written;

    std::vector<Moved> moved;
    QSet<QString> changed;
    const auto undo = [&](const QString &text) {
        putBack(moved, folder, generation, move);
        QDir(generation).removeRecursively();
        return Failure::of(Kind::WriteFailed, text);
    };
    for (size_t i = 0; i < plan.size(); ++i) {
        const Moved &record = plan[i];
        const QString staged = QDir(stagingPath).filePath(record.name);
        const QString target = QDir(folder).filePath(record.name);
        folders.makeFor(target);
        if (record.kept) {
            const QString kept = keptPath(generation, record.name);
            folders.makeFor(kept);
            if (!move(target, kept))
                return undo(QStringLiteral("o arquivo %1 não pôde ser substituído (em uso?); nada foi instalado")
                                .arg(record.name));
        }
        if (!move(staged, target)) {
            if (record.kept)
                move(keptPath(generation, record.name), target);
            return undo(QStringLiteral("o arquivo %1 não pôde ser gravado; nada foi instalado").arg(record.name));
        }
        moved.push_back(record);
        changed.insert(QFileInfo(target).absolutePath());
        if (record.kept)
            changed.insert(QFileInfo(keptPath(generation, record.name)).absolutePath());
        report(kUnpackShare + (100.0 - kUnpackShare) * double(i + 1) / double(plan.size()));
    }
    // The moves themselves survive a power cut once the folders they changed are synced.
    for (const QString &changedFolder : std::as_const(changed))
        if (const Result<void> synced = DurableFile::syncFolder(changedFolder); !synced)
            return undo(QStringLiteral("a pasta %1 não pôde ser gravada no disco: %2; nada foi instalado")
                            .arg(changedFolder, synced.failure().reason));
    return {};
}

} // namespace

PackageInstaller::PackageInstaller(QString packagePath, QString installFolder)
    : m_package(std::move(packagePath))
    , m_folder(QDir(installFolder).absolutePath())
    , m_move([](const QString &from, const QString &to) {
        // A plain rename on one file system: it replaces nothing here (the target was moved
        // aside first) and needs none of QFile's checks.
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    })
{
}

void PackageInstaller::report(double percent)
{
    if (m_progress)
        m_progress(percent);
}

QString PackageInstaller::refusalOf(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("nome vazio");
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return QStringLiteral("caminho absoluto");
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return QStringLiteral("caminho com unidade de disco");
    if (name.contains(QChar(0)))
        return QStringLiteral("nome inválido");
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            return QStringLiteral("caminho que sai da pasta de instalação");
    return {};
}

Result<void> PackageInstaller::install()
{
    report(0);
    int zipError = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(m_package).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zipError));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, zipError);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return refused(QStringLiteral("o pacote %1 não pôde ser aberto: %2").arg(QFileInfo(m_package).fileName(), why));
    }

    zip_uint64_t totalBytes = 0;
    const Result<std::vector<Entry>> entries = judgedEntries(archive.get(), totalBytes);
    if (!entries)
        return entries.failure();
    if (Result<void> room = checkRoom(m_package, m_folder, totalBytes); !room)
        return room;

    const auto progress = [this](double percent) { report(percent); };
    Folders folders;
    // Staging and backup folders sit in the installation folder: the same file system, so
    // every move is a rename.
    QTemporaryDir staging(QDir(m_folder).filePath(QStringLiteral(".korv-staging-XXXXXX")));
    if (!staging.isValid())
        return Failure::of(Kind::WriteFailed,
                           QStringLiteral("não foi possível criar a pasta temporária em %1").arg(m_folder));
    const Result<std::vector<const Entry *>> files =
        unpack(archive.get(), m_package, *entries, staging.path(), totalBytes, m_folder, folders, progress);
    if (!files)
        return files.failure();
    report(kUnpackShare);

    // One generation only: what an earlier install kept is given up now.
    QDir(generationFolder(m_folder)).removeRecursively();
    // The moves are not cut short by the program's end after a signal: half of them would
    // leave old and new files side by side.
    const TerminationDeadline::Hold whileMoving;
    if (Result<void> moved =
            moveIntoPlace(*files, staging.path(), generationFolder(m_folder), m_folder, folders, m_move, progress);
        !moved)
        return moved;
    report(100);
    return {};
}

QString PackageInstaller::generationFolder(const QString &installFolder)
{
    return QDir(installFolder).filePath(kGenerationFolder);
}

bool PackageInstaller::hasKeptGeneration(const QString &installFolder)
{
    return QFileInfo::exists(QDir(generationFolder(installFolder)).filePath(kManifestName));
}

bool PackageInstaller::restoreKept(const QString &installFolder)
{
    const QString generation = generationFolder(installFolder);
    bool readable = false;
    const std::vector<Moved> entries = readManifest(generation, &readable);
    if (!readable)
        return false;
    const bool whole = putBack(entries, installFolder, generation, [](const QString &from, const QString &to) {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    });
    if (whole)
        QDir(generation).removeRecursively();
    return whole;
}

void PackageInstaller::discardKept(const QString &installFolder)
{
    QDir(generationFolder(installFolder)).removeRecursively();
}
