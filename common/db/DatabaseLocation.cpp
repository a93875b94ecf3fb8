/*
 * Gathers a station's database address and credentials from the INI file and the secrets store,
 * then hands them to a Qt connection or joins them into an attachment string. An empty host runs
 * through it all: the path is then used alone and no server is probed or watched.
 */
#include "db/DatabaseLocation.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "db/DatabaseWait.h"
#include "db/FirebirdServerProbe.h"

#include <QSqlDatabase>

QString DatabaseLocation::attachmentName() const
{
    return host.isEmpty() ? path : host + QLatin1Char(':') + path;
}

void DatabaseLocation::applyTo(QSqlDatabase &db) const
{
    db.setHostName(host);
    db.setDatabaseName(path);
    db.setUserName(user);
    db.setPassword(password);
    // The watched server is one setting for the whole process, so the location applied last
    // decides the host and limit of later waits.
    DatabaseWait::watchServer(host, waitSeconds);
}

QString DatabaseLocation::serverSilence() const
{
    return FirebirdServerProbe::silenceOf(host, path, replySeconds);
}

DatabaseLocation DatabaseLocation::fromIni(const QString &iniPath)
{
    const ConfigSnapshot ini = ConfigFile(iniPath).read();
    DatabaseLocation location;
    location.host = ini.read(Settings::DatabaseHost);
    location.path = ini.read(Settings::DatabasePath);
    const InstallSettings settings = InstallSettings::load(ini);
    location.user = settings.databaseUser;
    location.lockTimeoutSeconds = settings.lockTimeoutSeconds;
    location.replySeconds = settings.databaseReplySeconds;
    location.waitSeconds = settings.databaseWaitSeconds;
    location.password = SecretStore(iniPath).read(QString::fromLatin1(SecretStore::DatabasePassword));
    return location;
}
