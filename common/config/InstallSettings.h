#pragma once

#include <QString>

class ConfigFile;
class ConfigSnapshot;

// Installation settings that have no key of their own in the shared sections of the INI
// file: where the web service, the update host and the file server are, the publisher
// program and the database user. They live in the section "Installation" of the same
// file. Nothing here is built into the programs; an absent key is simply empty (or the
// documented default).
struct InstallSettings
{
    static constexpr const char *Section = "Installation";

    QString webBaseAddress;        // "https://host/ws/"
    QString webHostRoot;           // "https://host/"
    QString probeAddress;          // connectivity probe, "https://site/"
    QString updateAddress;         // root of the update download, "https://host/"
    QString releaseHistoryAddress; // the release-history page
    QString fileServerHost;
    QString fileServerUser;
    QString publisherPath;      // empty: "KORVCon_DISPUPDT" beside the client
    QString databaseUser;       // default "SYSDBA"
    QString caFile;             // optional CA bundle for a private certificate authority
    int lockTimeoutSeconds = 5; // LockTimeoutSeconds: longest wait for a row another program holds; 0 no limit
    // Bound on the decoded body of one web reply: reading stops past it and the exchange
    // fails. The default holds a day of the biggest unit many times over.
    static constexpr qint64 DefaultMaxReplyBytes = 256LL * 1024 * 1024;
    qint64 maxReplyBytes = DefaultMaxReplyBytes;
    // WebStallSeconds: the longest stretch of a web exchange in which less than a byte a
    // second arrives, and the longest connection with its TLS handshake, before it gives up.
    static constexpr int DefaultWebStallSeconds = 60;
    int webStallSeconds = DefaultWebStallSeconds;
    // DatabaseReplySeconds: how long a database server that accepts the connection may take to
    // answer the first step of its protocol before the attach gives up.
    static constexpr int DefaultDatabaseReplySeconds = 20;
    int databaseReplySeconds = DefaultDatabaseReplySeconds;
    // DatabaseWaitSeconds: how long any later call may wait for a database server's answer
    // (a statement, a commit, a fetch, the detach) before the connection is given up; with the
    // embedded engine, how long an open, create or close may wait for it (EngineWait).
    static constexpr int DefaultDatabaseWaitSeconds = 60;
    int databaseWaitSeconds = DefaultDatabaseWaitSeconds;

    // FileServerMaxBytes, FileServerSeconds: bounds of one file-server transfer (its stall
    // limit is WebStallSeconds, as for the web).
    qint64 fileServerMaxBytes = 0;
    int fileServerSeconds = 0;

    static InstallSettings load(const ConfigFile &ini);
    static InstallSettings load(const ConfigSnapshot &ini);
};

// Secrets (database and file-server passwords) sit in a file of their own beside the INI
// file, readable by its owner only, because the INI file itself is read by every user of
// the station. They are never logged or shown. A secrets file that other users may read or
// change, or that another user owns, is not used at all (as ssh does with its keys): its
// secrets read as empty and problem() says why and how to put it right.
class SecretStore
{
public:
    static constexpr const char *Section = "Secrets";
    static constexpr const char *DatabasePassword = "DatabasePassword";
    static constexpr const char *FileServerPassword = "FileServerPassword";

    explicit SecretStore(const QString &iniPath);

    const QString &path() const { return m_path; }
    // Empty when the file may not be used (see problem()) or has no such key.
    QString read(const QString &key) const;
    // Creates the file owner-only (0600) or puts an existing one back to 0600, then writes.
    bool write(const QString &key, const QString &value) const;

    // Why the file is refused, in the station's language, naming the file and the command
    // that puts it right ("chmod 600 …", "chown …"); empty when it may be used or does not
    // exist.
    QString problem() const;

    static QString pathFor(const QString &iniPath);

private:
    QString m_path;
};
