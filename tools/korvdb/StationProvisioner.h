#pragma once

#include "failure/Result.h"

#include <QString>
#include <QStringList>

// Prepares a station: creates its database from the schema, writes the unit's and the
// station's rows of PARAMETRO and the station's sections of the INI file.
struct StationSetup
{
    QString iniPath;
    QString host; // empty: a local file opened with the embedded engine
    QString databasePath;
    QString databaseUser; // empty: keep the installation's user (default SYSDBA)
    QString databasePassword;
    bool storePassword = false;
    int unitId = 0;
    QString unitKey;
    int unitDatabaseId = 0;
    QString unitName;
    int companyId = 0;
    QString companyName;
    int stationId = 0;
    QString stationKey;
    QString stationName;
    bool overwrite = false;
};

// A local user written by hand (a station that is used before its first synchronisation
// brings the unit's users, such as the demo). The password is stored as a verifier only.
struct LocalUser
{
    QString iniPath;
    int userId = 0;
    QString email;
    QString name;
    bool active = true;
    QString password;
};

class StationProvisioner
{
public:
    // Adds or replaces the user; a failure on bad values or a database that cannot be
    // written.
    static Result<void> addUser(const LocalUser &user);

    // Every problem of the setup, in Portuguese, one per line; empty when valid.
    static QStringList validate(const StationSetup &setup);
    // Creates everything; the first failure stops it. An existing database is kept unless
    // `overwrite` is set.
    static Result<void> provision(const StationSetup &setup);
};
