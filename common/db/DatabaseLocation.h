#pragma once

#include "config/InstallSettings.h"

#include <QString>

class QSqlDatabase;

// Where a station's database is and who connects to it. An empty host opens the file
// with the embedded engine; a host name reaches that Firebird server.
struct DatabaseLocation
{
    QString host;
    QString path;
    QString user = QStringLiteral("SYSDBA");
    QString password;
    // Longest wait of a statement for a row another connection holds (0: no limit).
    int lockTimeoutSeconds = 5;
    // Longest wait for a server to answer the first step of an attach (see FirebirdServerProbe).
    int replySeconds = InstallSettings::DefaultDatabaseReplySeconds;
    // Longest wait of any later call for the server's answer (see DatabaseWait); with the
    // embedded engine, of an open, create or close (see EngineWait).
    int waitSeconds = InstallSettings::DefaultDatabaseWaitSeconds;

    // The attachment string the Firebird client sees: "host:path" or just "path".
    QString attachmentName() const;
    // Applies the location to a QIBASE connection (not opened here); a server's calls are
    // bounded from then on (DatabaseWait).
    void applyTo(QSqlDatabase &db) const;
    // Before an attach: empty when it may go on (embedded, or the server answers), otherwise
    // "o servidor de banco de dados HOST não respondeu em N s" (see FirebirdServerProbe).
    QString serverSilence() const;

    // Reads section "Database" of the INI file, the database user, the lock timeout and the
    // server's reply limit of the installation settings, and the password from the
    // owner-only secrets file beside it.
    static DatabaseLocation fromIni(const QString &iniPath);
};
