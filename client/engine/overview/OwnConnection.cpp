#include "engine/overview/OwnConnection.h"

#include "engine/db/SqlPair.h"

#include "db/DatabaseLocation.h"
#include "db/EngineWait.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QUuid>

void withOwnConnection(const DatabaseLocation &location, const std::function<void(QSqlDatabase &db)> &work)
{
    const QString name = QStringLiteral("korv-overview-") + QUuid::createUuid().toString(QUuid::Id128);
    // Removed last, once nothing uses the connection any more.
    const auto removed = qScopeGuard([&name] { QSqlDatabase::removeDatabase(name); });
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        const auto closed = qScopeGuard([&db, &location] {
            if (db.isOpen()) {
                db.rollback(); // nothing was written
                const EngineWait engineWait(location, EngineWait::Call::Detach);
                db.close();
            }
        });
        location.applyTo(db);
        if (const QString silence = location.serverSilence(); !silence.isEmpty())
            failure = silence;
        else if (const EngineWait engineWait(location, EngineWait::Call::Attach); !db.open())
            failure = db.lastError().text();
        if (failure.isEmpty()) {
            // One snapshot: everything read agrees with everything else.
            db.transaction();
            try {
                work(db);
            } catch (const DbError &error) {
                failure = QString::fromUtf8(error.what());
            }
        }
    }
    if (!failure.isEmpty())
        throw DbError::logged(QStringLiteral("read on a connection of its own to %1").arg(location.attachmentName()),
                              failure);
}
