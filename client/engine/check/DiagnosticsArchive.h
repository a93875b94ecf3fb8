#pragma once

#include "engine/check/CheckReport.h"
#include "failure/Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The diagnostics archive a user sends to support: one zip with the station check's result,
// the INI file with every secret value replaced by "***", the program log, the last 50
// processing-log entries of this station, the versions (client, updater, database engine,
// Qt, system), the station's identity (unit, station, database location without password),
// the pending orders as `korvdb pending-orders` lists them and the row counts of the
// station's tables. It never holds the secrets file, the database, a password or a key:
// besides leaving them out, every text is searched for the station's known secrets, which
// become "***".
class DiagnosticsArchive
{
public:
    // The archive's entries, by name, in order.
    using Entries = QList<QPair<QString, QByteArray>>;

    // Gathers the entries. Never fails: what cannot be read says so in its entry.
    static Entries gather(const QString &iniPath, const CheckReport &report);

    // Gathers and writes the zip at `zipPath` (written whole or not at all: a full disk
    // leaves no half archive). Otherwise a failure of kind WriteFailed whose reason, in the
    // station's language, says why.
    static Result<void> write(const QString &iniPath, const CheckReport &report, const QString &zipPath);

    // "diagnostico-<estação>-aaaammdd-hhmmss.zip" in the program log's folder.
    static QString defaultPath(const QString &iniPath);

    // The INI file's text with the value of every key that holds a secret (a key, a password,
    // a token) replaced by "***", and any of `secrets` wherever it appears.
    static QByteArray redactedIni(const QByteArray &ini, const QStringList &secrets);

    // The station's known secrets: the secrets file's values, the station key, the unit key.
    static QStringList knownSecrets(const QString &iniPath);
};
