#pragma once

#include "db/DatabaseLocation.h"
#include "failure/Result.h"

#include <QString>

// The updater's own database module: one connection to the station's database named by
// the shared INI file ("Database"/"HostDB", "PathDB"), with the same credential settings
// as the client and nothing built in. Without a PathDB the updater runs without a
// database.
class UpdaterTdm
{
public:
    enum class StartResult {
        NoDatabase,
        Ready,
        DatabaseUnreachable
    };

    static const QString DatabaseNotFoundMessage;
    // The message when the database did not open: the fixed text, then the reason.
    QString databaseNotFoundText() const;

    explicit UpdaterTdm(QString iniPath);
    ~UpdaterTdm();
    UpdaterTdm(const UpdaterTdm &) = delete;
    UpdaterTdm &operator=(const UpdaterTdm &) = delete;

    // Reads the location and proves once that the database opens.
    StartResult start();

    // Fails with the database's message (said in the program log as well).
    Result<void> connect();
    void disconnect();

    struct UnitIdentity
    {
        int id = 0;  // pID_UNIDADE, required and an integer
        QString key; // pCD_KEY_UNIDADE, empty when missing
    };
    // The unit's id and key, in one query.
    Result<UnitIdentity> unitIdentity();

    const QString &iniPath() const { return m_iniPath; }

private:
    QString m_iniPath;
    QString m_connectionName;
    DatabaseLocation m_location;
    QString m_attachFailure;
};
