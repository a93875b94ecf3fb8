#include "fixtures/TestStation.h"

#include "db/DatabaseWideLock.h"

#include <QProcess>
#include <QtTest>

using namespace std::chrono_literals;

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

        QString error;
        QVERIFY2(first.acquire(5s, {}, &error), qPrintable(error));
        int waits = 0;
        QVERIFY(!second.acquire(
            1500ms, [&] { ++waits; }, &error));
        QVERIFY(waits >= 1);
        QVERIFY2(error.contains(QStringLiteral("registro em uso")), qPrintable(error));
        QVERIFY(!second.held());
        // Another key is another lock.
        QVERIFY2(other.acquire(2s, {}, &error), qPrintable(error));

        first.release();
        QVERIFY2(second.acquire(5s, {}, &error), qPrintable(error));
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
            const bool got = waiting.acquire(300ms);
            waiting.release();
            return !got;
        };
        QTRY_VERIFY_WITH_TIMEOUT(heldElsewhere(), 20000);
        QString error;

        holder.kill();
        QVERIFY(holder.waitForFinished());
        QVERIFY2(waiting.acquire(20s, {}, &error), qPrintable(error));
    }

    void anUnreachableDatabaseIsAnError()
    {
        DatabaseLocation nowhere;
        nowhere.path = QStringLiteral("/nonexistent/folder/base.fdb");
        DatabaseWideLock lock(nowhere, QStringLiteral("EXPORTACAO"));
        QString error;
        QVERIFY(!lock.acquire(5s, {}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!error.contains(QStringLiteral("registro em uso")));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseLock)
#include "tst_dblock.moc"
