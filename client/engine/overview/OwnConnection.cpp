/*
 * Lends a block of work a private connection and takes it down again through scope guards, which
 * run in reverse order of declaration. Failures of the server check, of opening and of the work
 * all end in one Failure, which is logged and returned after the connection has been removed.
 */
#include "engine/overview/OwnConnection.h"

#include "db/DatabaseLocation.h"
#include "db/EngineWait.h"
#include "log/ProgramLog.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QUuid>

Result<void> withOwnConnection(const DatabaseLocation &location,
                               const std::function<Result<void>(QSqlDatabase &db)> &work)
{
    // Qt replaces a connection added under a name already in use, so each call needs a name of its
    // own.
    const QString name = QStringLiteral("korv-overview-") + QUuid::createUuid().toString(QUuid::Id128);
    // Removed last, once nothing uses the connection any more.
    const auto removed = qScopeGuard([&name] { QSqlDatabase::removeDatabase(name); });
    Failure failure;
    {
        // The inner block ends the life of db before removeDatabase() runs, which Qt requires;
        // work must not keep a copy of the handle either.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        const auto closed = qScopeGuard([&db, &location] {
            if (db.isOpen()) {
                db.rollback(); // nothing was written
                const EngineWait engineWait(location, EngineWait::Call::Detach);
                db.close();
            }
        });
        location.applyTo(db);
        // Asked before opening: a server found silent is reported as NoReply and open() is not
        // tried.
        if (const QString silence = location.serverSilence(); !silence.isEmpty()) {
            failure = Failure::of(Failure::Kind::NoReply, silence);
        } else if (const EngineWait engineWait(location, EngineWait::Call::Attach); !db.open()) {
            const QString engineText = db.lastError().text();
            failure = Failure::of(Failure::Kind::Database, engineText, engineText);
        }
        if (!failure.failed()) {
            // One snapshot: everything read agrees with everything else.
            db.transaction();
            if (Result<void> done = work(db); !done)
                failure = done.failure();
        }
    }
    if (!failure.failed())
        return {};
    ProgramLog::write("db", QStringLiteral("read on a connection of its own to %1 failed: %2")
                                .arg(location.attachmentName(), failure.reason));
    return failure;
}
