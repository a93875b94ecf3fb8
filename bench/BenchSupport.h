#pragma once

// What the benchmarks share: a station made for the run, the clock and the process's memory.
#include "engine/db/Tdm.h"
#include "engine/users/SessionState.h"
#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "db/DatabaseCreator.h"
#include "websvc/LocalWebService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

inline double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
inline long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

// Lets the peak resident size (VmHWM) start again from the current size.
inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A configured station of its own: a database made from the schema (an embedded file in
// the station's folder, or `at` on a Firebird server), the INI file pointing at it and the
// web service's addresses, and the ready database module.
struct BenchStation
{
    QTemporaryDir dir;
    DatabaseLocation location;
    SessionState session;
    std::unique_ptr<Tdm> dm;

    QString iniPath() const { return dir.filePath(QStringLiteral("KORVCon.ini")); }

    bool open(const LocalWebService *service, const QStringList &statements = {}, const DatabaseLocation *at = nullptr)
    {
        return openWith(service ? Configure([service](const QString &ini) { return service->configure(ini); })
                                : Configure(),
                        statements, at);
    }

    // The same, with the web service's addresses written by `configure` (none when empty).
    using Configure = std::function<bool(const QString &iniPath)>;
    bool openWith(const Configure &configure, const QStringList &statements = {}, const DatabaseLocation *at = nullptr)
    {
        if (at) {
            location = *at;
        } else {
            location = DatabaseLocation();
            location.path = dir.filePath(QStringLiteral("bench.fdb"));
        }
        Result<void> created = DatabaseCreator::createWithSchema(location);
        if (created && !statements.isEmpty())
            created = DatabaseCreator::runStatements(location, statements);
        if (!created) {
            std::fprintf(stderr, "%s\n", qPrintable(created.failure().reason));
            return false;
        }
        const ConfigFile ini(iniPath());
        bool written = ini.writeString(QStringLiteral("InfoDispositivo"), QStringLiteral("ID_UNIDADE_ESTACAO"),
                                       QStringLiteral("1"))
                       && ini.writeString(QStringLiteral("Database"), QStringLiteral("HostDB"), location.host)
                       && ini.writeString(QStringLiteral("Database"), QStringLiteral("PathDB"), location.path);
        if (written && !location.host.isEmpty())
            written =
                ini.writeString(QString::fromLatin1(InstallSettings::Section), QStringLiteral("DatabaseUser"),
                                location.user)
                    .ok()
                && SecretStore(iniPath()).write(QString::fromLatin1(SecretStore::DatabasePassword), location.password);
        if (!written || (configure && !configure(iniPath()))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(iniPath()));
            return false;
        }
        dm = std::make_unique<Tdm>(iniPath(), session);
        return dm->start() == Tdm::StartResult::Ready;
    }
};
