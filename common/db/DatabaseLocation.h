#pragma once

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

    // The attachment string the Firebird client sees: "host:path" or just "path".
    QString attachmentName() const;
    // Applies the location to a QIBASE connection (not opened here).
    void applyTo(QSqlDatabase &db) const;

    // Reads section "Database" of the INI file, the database user and the lock timeout of
    // the installation settings and the password from the owner-only secrets file beside it.
    static DatabaseLocation fromIni(const QString &iniPath);
};
