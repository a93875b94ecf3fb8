#include "db/EmbeddedFirebird.h"

#include "db/BlankLockTables.h"

#include "platform/DurableFile.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QUuid>

#include <cstdlib>

namespace {

const char *const kSourceCandidates[] = {
    "/usr/lib/x86_64-linux-gnu/firebird/3.0",
    "/usr/lib/aarch64-linux-gnu/firebird/3.0",
    "/usr/lib/firebird/3.0",
    "/opt/firebird",
};

// Marks a prepared folder, with the engine it was copied from: a system update of the
// engine makes the copy stale and it is made again.
QByteArray stampFor(const QString &source)
{
    const QFileInfo engine(source + QStringLiteral("/plugins/libEngine12.so"));
    return QStringLiteral("korvcon-superclassic-2 %1 %2 %3")
        .arg(source)
        .arg(engine.size())
        .arg(engine.lastModified().toSecsSinceEpoch())
        .toUtf8();
}

QString findSource()
{
    const QByteArray fromEnv = qgetenv("KORV_FIREBIRD_SOURCE");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    for (const char *candidate : kSourceCandidates) {
        const QString dir = QString::fromLatin1(candidate);
        if (QFileInfo::exists(dir + QStringLiteral("/plugins/libEngine12.so")))
            return dir;
    }
    return {};
}

// Copies a folder with every link resolved. The engine folder's "include" link points at
// the system's header tree and is not needed at run time.
bool copyResolved(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() == QLatin1String("include"))
            continue;
        const QString target = to + QLatin1Char('/') + entry.fileName();
        const QFileInfo resolved(entry.canonicalFilePath());
        if (!resolved.exists())
            continue;
        if (resolved.isDir()) {
            if (!copyResolved(resolved.absoluteFilePath(), target))
                return false;
        } else if (!QFile::copy(resolved.absoluteFilePath(), target)) {
            return false;
        }
    }
    return true;
}

bool writeConfiguration(const QString &source, const QString &folder, const QByteArray &stamp)
{
    QFile original(QFileInfo(source + QStringLiteral("/firebird.conf")).canonicalFilePath());
    QByteArray text;
    if (original.open(QIODevice::ReadOnly))
        text = original.readAll();
    text += "\n# " + stamp + "\nServerMode = SuperClassic\n";
    return DurableFile::replace(folder + QStringLiteral("/firebird.conf"), text).ok();
}

bool isPrepared(const QString &folder, const QByteArray &stamp)
{
    QFile conf(folder + QStringLiteral("/firebird.conf"));
    return conf.open(QIODevice::ReadOnly) && conf.readAll().contains(stamp)
           && QFileInfo::exists(folder + QStringLiteral("/plugins/libEngine12.so"));
}

Failure folderFailure(const QString &folder)
{
    return Failure::of(Failure::Kind::WriteFailed,
                       QStringLiteral("cannot prepare the Firebird engine folder %1").arg(folder));
}

} // namespace

Result<QString> EmbeddedFirebird::prepare()
{
    // A lock table left blank by a program killed while it set the table up would refuse this
    // process's first attach for as long as the killed program's lock lingers.
    BlankLockTables::clear(lockFolder());

    const QByteArray current = qgetenv("FIREBIRD");
    if (!current.isEmpty())
        return QString::fromLocal8Bit(current);

    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::tempPath();
    const QString folder = cache + QStringLiteral("/korvcon/firebird-engine");

    const QString source = findSource();
    if (source.isEmpty())
        return Failure::of(Failure::Kind::Other,
                           QStringLiteral("Firebird engine not found (package firebird3.0-server-core)"));
    const QByteArray stamp = stampFor(source);
    if (!isPrepared(folder, stamp)) {
        // Built beside the final folder and renamed into place, so that two processes
        // starting together never see half a copy.
        const QString staging = folder + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128);
        if (!copyResolved(source, staging) || !writeConfiguration(source, staging, stamp)) {
            QDir(staging).removeRecursively();
            return folderFailure(folder);
        }
        if (QFileInfo::exists(folder) && !isPrepared(folder, stamp))
            QDir(folder).removeRecursively(); // a broken earlier copy
        if (!QDir().rename(staging, folder)) {
            // Another process finished its copy first: use that one.
            QDir(staging).removeRecursively();
            if (!isPrepared(folder, stamp))
                return folderFailure(folder);
        }
    }
    qputenv("FIREBIRD", QFile::encodeName(folder));
    return folder;
}

QString EmbeddedFirebird::lockFolder()
{
    const QString named = qEnvironmentVariable("FIREBIRD_LOCK");
    return named.isEmpty() ? QStringLiteral("/tmp/firebird") : named;
}
