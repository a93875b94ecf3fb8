#include "fixtures/HeldTransaction.h"
#include "fixtures/TestStation.h"

#include "engine/db/SqlPair.h"
#include "engine/sync/ImportTransaction.h"

#include "db/DatabaseWideLock.h"
#include "db/LockWaitLimit.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Makes the database refuse every commit of a transaction that sees the row `rowId`.
bool refuseCommitsSeeing(const TestStation &station, const QString &rowId)
{
    return station.exec(QStringLiteral("CREATE EXCEPTION COMMIT_RECUSADO 'commit recusado pelo banco'"))
           && station.exec(QStringLiteral("CREATE TRIGGER RECUSA_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                                          "IF (EXISTS (SELECT 1 FROM PARAMETRO WHERE ID_PARAMETRO = '%1')) "
                                          "THEN EXCEPTION COMMIT_RECUSADO; END")
                               .arg(rowId));
}

// Runs `sql` on a connection of its own (made, used and removed on the calling thread)
// through the lock-wait limit.
LockWaitLimit::Outcome execOnOwnConnection(const DatabaseLocation &location, const QString &sql, int seconds)
{
    const QString name = QStringLiteral("own-%1").arg(quintptr(&sql));
    LockWaitLimit::Outcome outcome;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        location.applyTo(db);
        if (db.open() && db.transaction()) {
            QSqlQuery query(db);
            query.prepare(sql);
            outcome = LockWaitLimit::exec(query, seconds);
            query.finish();
            db.rollback();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return outcome;
}

// Whether a connection of its own writes the row `rowId` without waiting for another
// transaction (it waits a second at most); nothing it does is kept.
bool rowIsFree(const DatabaseLocation &location, const QString &rowId)
{
    return execOnOwnConnection(location,
                               QStringLiteral("UPDATE OR INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) "
                                              "VALUES ('%1', 'segunda conexão') MATCHING (ID_PARAMETRO)")
                                   .arg(rowId),
                               1)
        .ok;
}

} // namespace

// The database-wide lock between processes and stations sharing one database.
class TestDatabaseLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestEnvironment::prepareEngine()); }

    void aHeldLockMakesOthersWaitUntilReleased()
    {
        TestStation station;
        QVERIFY(station.createDatabase());
        DatabaseWideLock first(station.location(), QStringLiteral("EXPORTACAO"));
        DatabaseWideLock second(station.location(), QStringLiteral("EXPORTACAO"));
        DatabaseWideLock other(station.location(), QStringLiteral("OUTRA"));

        const Result<void> firstTaken = first.acquire(5s);
        QVERIFY2(firstTaken, qPrintable(firstTaken.failure().reason));
        int waits = 0;
        // One attempt waits on the row for one to two seconds (the engine looks at its lock
        // timeout once a second): the wait leaves room for more than one attempt.
        const Result<void> secondTaken = second.acquire(3000ms, [&] {
            ++waits;
            return Result<void>();
        });
        QVERIFY(!secondTaken);
        QVERIFY(waits >= 1);
        QCOMPARE(secondTaken.failure().kind, Failure::Kind::RowInUse);
        QVERIFY2(secondTaken.failure().reason.contains(QStringLiteral("registro em uso")),
                 qPrintable(secondTaken.failure().reason));
        QVERIFY(!second.held());
        // Another key is another lock.
        const Result<void> otherTaken = other.acquire(2s);
        QVERIFY2(otherTaken, qPrintable(otherTaken.failure().reason));

        first.release();
        const Result<void> secondRetaken = second.acquire(5s);
        QVERIFY2(secondRetaken, qPrintable(secondRetaken.failure().reason));
        QVERIFY(second.held());
        // Holding changes nothing that others read.
        QCOMPARE(station
                     .scalar(QStringLiteral("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = ?"),
                             {DatabaseWideLock::rowId(QStringLiteral("EXPORTACAO"))})
                     .toString(),
                 QString());
    }

    void aKilledHolderLeavesNoLock()
    {
        TestStation station;
        QVERIFY(station.createDatabase());
        {
            DatabaseWideLock makeRow(station.location(), QStringLiteral("EXPORTACAO"));
            QVERIFY(makeRow.acquire(2s));
        }
        // Another program holds the row in an open transaction, then dies without a word.
        QProcess holder;
        holder.setProcessChannelMode(QProcess::MergedChannels);
        holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), station.databasePath()});
        QVERIFY(holder.waitForStarted());
        holder.write(QStringLiteral("UPDATE PARAMETRO SET DS_PARAMETRO = 'x' WHERE ID_PARAMETRO = '%1';\n")
                         .arg(DatabaseWideLock::rowId(QStringLiteral("EXPORTACAO")))
                         .toUtf8());
        DatabaseWideLock waiting(station.location(), QStringLiteral("EXPORTACAO"));
        const auto heldElsewhere = [&waiting] {
            const bool got = waiting.acquire(300ms).ok();
            waiting.release();
            return !got;
        };
        QTRY_VERIFY_WITH_TIMEOUT(heldElsewhere(), 20000);

        holder.kill();
        QVERIFY(holder.waitForFinished());
        const Result<void> taken = waiting.acquire(20s);
        QVERIFY2(taken, qPrintable(taken.failure().reason));
    }

    // A commit the database refuses is rolled back and reported: the row it wrote is free
    // for another connection at once, not held until the process ends.
    void aRefusedCommitHoldsNoRow_data()
    {
        QTest::addColumn<bool>("importTransaction"); // false: the lock's own row
        QTest::newRow("database-wide lock") << false;
        QTest::newRow("import transaction") << true;
    }
    void aRefusedCommitHoldsNoRow()
    {
        QFETCH(bool, importTransaction);
        TestStation station;
        QVERIFY(station.createDatabase());
        const QString key = QStringLiteral("RECUSADO");
        const QString row = DatabaseWideLock::rowId(key);
        QVERIFY(refuseCommitsSeeing(station, row));
        QString error;
        if (importTransaction) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("import"));
                station.location().applyTo(db);
                QVERIFY(db.open());
                {
                    ImportTransaction transaction(db, 5);
                    const Result<QSqlQuery *> insert = transaction.prepared(
                        "INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES (:ID, 'importado')");
                    QVERIFY(insert);
                    (*insert)->bindValue(QStringLiteral(":ID"), row);
                    QVERIFY(transaction.exec(**insert));
                    const Result<void> committed = transaction.commit();
                    QVERIFY(!committed);
                    error = committed.failure().reason;
                    // The connection stays usable and holds nothing; the import ends there.
                    QVERIFY(rowIsFree(station.location(), row));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("import"));
        } else {
            DatabaseWideLock lock(station.location(), key);
            const Result<void> taken = lock.acquire(2s);
            QVERIFY(!taken);
            error = taken.failure().reason;
            QVERIFY(!lock.held());
        }
        QVERIFY2(error.contains(QStringLiteral("commit recusado pelo banco")), qPrintable(error));
        QVERIFY(rowIsFree(station.location(), row));
    }

    // While the watchdog cancels one statement past its limit, the statements of other
    // connections start and end: the cancellation holds no lock they need.
    void aSlowCancellationHoldsNobodyElse()
    {
        TestStation station;
        QVERIFY(station.createDatabase());
        QVERIFY(station.exec(QStringLiteral("INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES ('pX', '')")));
        HeldTransaction held(station.location(),
                             QStringLiteral("UPDATE PARAMETRO SET DS_PARAMETRO = 'h' WHERE ID_PARAMETRO = 'pX'"));
        QVERIFY(held.isHolding());

        std::mutex mutex;
        std::condition_variable changed;
        bool cancelling = false;
        bool release = false;
        LockWaitLimit::setBeforeCancel([&] {
            std::unique_lock lock(mutex);
            cancelling = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        });
        const auto releaseCancel = [&] {
            {
                const std::lock_guard lock(mutex);
                release = true;
            }
            changed.notify_all();
        };
        std::jthread waiting;
        std::jthread other;
        // Whatever happens below, the cancellation goes on before the threads are joined.
        const auto cleanUp = qScopeGuard([&] {
            releaseCancel();
            if (waiting.joinable())
                waiting.join();
            if (other.joinable())
                other.join();
            LockWaitLimit::setBeforeCancel({});
        });
        LockWaitLimit::Outcome waited;
        waiting = std::jthread([&] {
            waited = execOnOwnConnection(
                station.location(), QStringLiteral("UPDATE PARAMETRO SET DS_PARAMETRO = 'w' WHERE ID_PARAMETRO = 'pX'"),
                1);
        });
        {
            std::unique_lock lock(mutex);
            QVERIFY(changed.wait_for(lock, std::chrono::seconds(30), [&] { return cancelling; }));
        }
        std::atomic<bool> otherDone{false};
        other = std::jthread([&] {
            execOnOwnConnection(station.location(), QStringLiteral("SELECT 1 FROM RDB$DATABASE"), 5);
            otherDone = true;
        });
        // The other connection's statement ends while the cancellation is still held back.
        QTRY_VERIFY_WITH_TIMEOUT(otherDone.load(), 20000);
        releaseCancel();
        waiting.join();
        QVERIFY(waited.rowInUse);
    }

    void anUnreachableDatabaseIsAnError()
    {
        DatabaseLocation nowhere;
        nowhere.path = QStringLiteral("/nonexistent/folder/base.fdb");
        DatabaseWideLock lock(nowhere, QStringLiteral("EXPORTACAO"));
        const Result<void> taken = lock.acquire(5s);
        QVERIFY(!taken);
        QCOMPARE(taken.failure().kind, Failure::Kind::Database);
        QVERIFY(!taken.failure().reason.isEmpty());
        QVERIFY(!taken.failure().reason.contains(QStringLiteral("registro em uso")));
    }

    // An import's transaction that could not begin runs nothing: its first statement, and
    // its end, give the database's failure rather than passing for an empty import.
    void anImportTransactionThatCannotBeginFails()
    {
        TestStation station;
        QVERIFY(station.createDatabase());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("closed"));
            station.location().applyTo(db); // never opened
            ImportTransaction transaction(db, 5);
            const Result<QSqlQuery *> statement = transaction.prepared("SELECT 1 FROM RDB$DATABASE");
            QVERIFY(!statement);
            QCOMPARE(statement.failure().kind, Failure::Kind::Database);
            const Result<void> finished = transaction.finish();
            QVERIFY(!finished);
            QCOMPARE(finished.failure().kind, Failure::Kind::Database);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("closed"));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseLock)
#include "tst_dblock.moc"
