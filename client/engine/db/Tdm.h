#pragma once

#include "engine/users/SessionState.h"
#include "engine/db/SqlPair.h"
#include "db/DatabaseLocation.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

#include <vector>

// The client's database module: the one connection `connection()` to the station's local
// database, the statements (SqlPair) each piece of work takes from it, and the small
// helpers that open and close the connection around each block of work.
class Tdm : public QObject
{
    Q_OBJECT
    QString m_iniPath;
    SessionState &m_session;
    QString m_connectionName;

public:
    enum class StartResult {
        NoStation,
        Ready,
        DatabaseUnreachable
    };

    static const QString DatabaseNotFoundMessage;

    Tdm(QString iniPath, SessionState &session, QObject *parent = nullptr);
    ~Tdm() override;

    // Creation: writes FirstAccess, reads the station and the database location and
    // proves once that the database opens. The caller reports DatabaseUnreachable with
    // DatabaseNotFoundMessage and ends the program.
    StartResult start();
    // Points the connection at `location` without opening it or writing anything: a second
    // module on the station's database for a thread of its own (a connection belongs to the
    // thread that made it) takes the first one's location.
    void useLocation(const DatabaseLocation &location);
    // The message shown when the database cannot be opened at creation: the fixed text
    // (DatabaseNotFoundMessage for a server), then the reason on a line of its own.
    QString databaseNotFoundText() const;
    // That reason alone.
    const QString &attachFailure() const { return m_attachFailure; }
    // Why the start could not record FirstAccess in the INI file ("disco cheio"), empty
    // when it could. The file is then left as it was and the start goes on.
    const QString &iniWriteFailure() const { return m_iniWriteFailure; }
    // The warning for the user when it could not: the file, the reason, and that nothing
    // of it was lost. Empty when the write succeeded.
    QString iniWriteWarning() const;

    // Open the connection if closed / close it if open.
    Result<void> connect();
    void disconnect();
    bool connected() const;

    // The value of a PARAMETRO key, or `defaultValue` on any failure (missing key, NULL,
    // a value the 300-character cast rejects, no database). Always leaves the
    // connection closed.
    QString parameterValue(const QString &key, const QString &defaultValue);

    QSqlDatabase connection() const;
    const QString &iniPath() const { return m_iniPath; }
    const DatabaseLocation &location() const { return m_location; }
    SessionState &session() { return m_session; }

    // Runs one statement that returns no rows with its parameters and commits it at once:
    // every "statement, parameters, execute, commit" goes through here. (Statements that
    // share a transaction of their own, as an order's write-back, run on SqlPairs inside
    // it.) The connection must be open.
    Result<void> execute(const QString &sql, const SqlParameters &parameters = {});

    // One block of database work: connects on entry and always disconnects on the way out,
    // however the block ends. The block's work runs only when it connected:
    //     Tdm::ConnectedBlock block(dm);
    //     if (!block.connected())
    //         return block.failure();
    class ConnectedBlock
    {
    public:
        explicit ConnectedBlock(Tdm &dm)
            : m_dm(dm)
            , m_connected(dm.connect())
        {
        }
        ~ConnectedBlock() { m_dm.disconnect(); }
        ConnectedBlock(const ConnectedBlock &) = delete;
        ConnectedBlock &operator=(const ConnectedBlock &) = delete;

        bool connected() const { return m_connected.ok(); }
        const Failure &failure() const { return m_connected.failure(); }

    private:
        Tdm &m_dm;
        Result<void> m_connected;
    };
    // Never runs: its interval is the waiting time of the connectivity check.
    QTimer m_connectivityWaitTimer;

private:
    friend class SqlPair;
    void closeAllQueries();

    std::vector<SqlPair *> m_openPairs; // every SqlPair taken from this module and not yet gone
    DatabaseLocation m_location;
    QString m_attachFailure;
    QString m_iniWriteFailure;
};
