// The users' password verifiers of an import are made while its rows are applied: a user
// whose verifier is not made yet is written without one and given it before the commit.
// These cases hold every verifier back until a commit needs it (no background thread), on
// a real station database, with commits due after every row.
#include "fixtures/ReadyStation.h"

#include "engine/sync/ImportApplier.h"
#include "engine/sync/ImportTransaction.h"
#include "engine/sync/UserVerifiers.h"
#include "security/PasswordVerifier.h"
#include "web/JsonParts.h"

#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <system_error>

#include <sched.h>

namespace {

const char *const kStamps = R"("2024-03-01 08:00:00","2024-03-05 09:30:00")";

QString user(int id, const QString &password, const QString &status = QStringLiteral("1"))
{
    return QStringLiteral(R"(["","u%1@korv.com","","Usuário %1","%2","U-%1",%3,%4,%1])")
        .arg(id)
        .arg(password, status, QLatin1String(kStamps));
}

QString client(int id, const QString &idText = {})
{
    return QStringLiteral(R"([%1,"Cliente %2","",0,1,1,0,"",1,"","",0,"",1,"",%3])")
        .arg(idText.isEmpty() ? QString::number(id) : idText)
        .arg(id)
        .arg(QLatin1String(kStamps));
}

// Background threads that start only when the gate opens: until then nothing is made in
// the background.
class Gate
{
public:
    UserVerifiers::ThreadFactory factory()
    {
        return [this](std::function<void()> work) {
            return std::thread([this, work = std::move(work)] {
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [this] { return m_open; });
                }
                work();
            });
        };
    }
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

QHash<int, QString> somePasswords(int count)
{
    QHash<int, QString> passwords;
    for (int i = 0; i < count; ++i)
        passwords.insert(i, QStringLiteral("Senha %1").arg(i));
    return passwords;
}

class NoFiles : public ParameterFiles
{
public:
    Result<QByteArray> fetch(const QString &) override
    {
        return Failure::of(Failure::Kind::ReadFailed, QStringLiteral("sem arquivos"));
    }
    void committed() override {}
};

} // namespace

class TestImportVerifiers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestEnvironment::prepareEngine()); }

    void usersGetTheirVerifiersBeforeAnyCommit_data()
    {
        QTest::addColumn<QString>("members");
        QTest::addColumn<unsigned>("threads");
        QTest::addColumn<QString>("error");       // what apply() raises, empty when nothing
        QTest::addColumn<QStringList>("signIns"); // "id:password" that must verify
        QTest::addColumn<QStringList>("refused"); // "id:password" that must not
        QTest::addColumn<QString>("users");       // the ids in USUARIO
        QTest::addColumn<int>("clients");         // rows in CLIFOR
        QTest::addColumn<int>("usersCounted");

        const auto users = [](const QStringList &rows) {
            return QStringLiteral(R"("USERS":[%1])").arg(rows.join(QLatin1Char(',')));
        };
        const auto clients = [](const QStringList &rows) {
            return QStringLiteral(R"("CLIFORS":[%1])").arg(rows.join(QLatin1Char(',')));
        };

        const QString usersAndClients = users({user(21, "Ana#1"), user(22, "Bia#2"), user(23, "Caio#3")}) + ","
                                        + clients({client(1001), client(1002)});
        QTest::newRow("none made in the background")
            << usersAndClients << 0u << QString() << QStringList{"21:Ana#1", "22:Bia#2", "23:Caio#3"}
            << QStringList{"21:Bia#2"} << "21,22,23" << 2 << 3;
        QTest::newRow("made in the background")
            << usersAndClients << UserVerifiers::DefaultThreads << QString()
            << QStringList{"21:Ana#1", "22:Bia#2", "23:Caio#3"} << QStringList{} << "21,22,23" << 2 << 3;
        QTest::newRow("a user sent twice keeps the later password")
            << users({user(21, "Primeira"), user(22, "Bia#2"), user(21, "Segunda")}) << 0u << QString()
            << QStringList{"21:Segunda", "22:Bia#2"} << QStringList{"21:Primeira"} << "21,22" << 0 << 3;
        QTest::newRow("a failing row after the users keeps them with their verifiers")
            << users({user(21, "Ana#1"), user(22, "Bia#2")}) + "," + clients({client(1001), client(1002, "\"x\"")})
            << 0u << "CLIFORS, linha 2, posição 0 (ID_CLIFOR)" << QStringList{"21:Ana#1", "22:Bia#2"} << QStringList{}
            << "21,22" << 1 << 2;
        QTest::newRow("a failing user row gives its user nothing")
            << users({user(21, "Ana#1"), user(21, "Bia#2", "\"ativo\""), user(23, "Caio#3")}) << 0u
            << "USERS, linha 2, posição 6 (OP_STATUS)" << QStringList{"21:Ana#1"} << QStringList{"21:Bia#2"} << "21"
            << 0 << 1;
    }

    void usersGetTheirVerifiersBeforeAnyCommit()
    {
        QFETCH(QString, members);
        QFETCH(unsigned, threads);
        QFETCH(QString, error);
        QFETCH(QStringList, signIns);
        QFETCH(QStringList, refused);
        QFETCH(QString, users);
        QFETCH(int, clients);
        QFETCH(int, usersCounted);

        ReadyStation ready;
        QVERIFY(ready.open());
        const std::string reply = QStringLiteral("{%1}").arg(members).toStdString();
        const auto object = JsonParts::objectMembers(reply);
        QVERIFY(object);

        // Another connection looks at the users after every batch of the import: a user
        // without its verifier must never be seen there.
        int looks = 0;
        QStringList seenWithout;
        const auto look = [&] {
            ++looks;
            const QString without =
                ready.station.scalar("SELECT LIST(ID_USUARIO_UNIDADE) FROM USUARIO WHERE DS_SENHA IS NULL").toString();
            if (!without.isEmpty())
                seenWithout << without;
        };

        SyncCounters counters;
        NoFiles files;
        QString raised;
        QVERIFY(ready.dm->connect());
        {
            const Result<QHash<int, QString>> passwords = userPasswords(*object);
            QVERIFY(passwords);
            UserVerifiers verifiers(*passwords, threads);
            ImportTransaction transaction(ready.dm->connection(), ready.dm->location().lockTimeoutSeconds, 1);
            ImportApplier applier(transaction, counters, files);
            applier.setVerifiers(&verifiers);
            applier.setOnRow([&](qsizetype, qsizetype) { look(); });
            if (const Result<void> applied = applier.apply(*object); !applied)
                raised = applied.failure().reason;
            QVERIFY(transaction.finish());
        }
        ready.dm->disconnect();

        QVERIFY2(error.isEmpty() ? raised.isEmpty() : raised.startsWith(error), qPrintable(raised));
        if (error.isEmpty())
            QVERIFY(looks > 0); // a row that fails first leaves no batch to look after
        QCOMPARE(seenWithout, QStringList());
        QCOMPARE(ready.station
                     .scalar("SELECT LIST(ID_USUARIO_UNIDADE) FROM (SELECT ID_USUARIO_UNIDADE FROM USUARIO "
                             "ORDER BY 1)")
                     .toString(),
                 users);
        QCOMPARE(ready.station.scalar("SELECT COUNT(*) FROM USUARIO WHERE DS_SENHA IS NULL").toInt(), 0);
        QCOMPARE(ready.station.scalar("SELECT COUNT(*) FROM CLIFOR").toInt(), clients);
        QCOMPARE(counters.CLIFORS, clients);
        QCOMPARE(counters.USERS, usersCounted);
        const auto verifies = [&](const QString &pair) {
            const QString id = pair.section(QLatin1Char(':'), 0, 0);
            const QString stored =
                ready.station.scalar("SELECT DS_SENHA FROM USUARIO WHERE ID_USUARIO_UNIDADE = ?", {id.toInt()})
                    .toString();
            return PasswordVerifier::isVerifier(stored)
                   && PasswordVerifier::verify(pair.section(QLatin1Char(':'), 1), stored);
        };
        for (const QString &pair : signIns)
            QVERIFY2(verifies(pair), qPrintable(pair));
        for (const QString &pair : refused)
            QVERIFY2(!verifies(pair), qPrintable(pair));
    }

    // The maker alone: every verifier made once, whoever makes it, and none after stop().
    void makerGivesEachPasswordItsVerifier_data()
    {
        QTest::addColumn<unsigned>("threads");
        QTest::newRow("no background thread") << 0u;
        QTest::newRow("one") << 1u;
        QTest::newRow("the default") << UserVerifiers::DefaultThreads;
    }

    void makerGivesEachPasswordItsVerifier()
    {
        QFETCH(unsigned, threads);
        QHash<int, QString> passwords;
        for (int i = 0; i < 6; ++i)
            passwords.insert(i * 3, QStringLiteral("Senha %1").arg(i));
        UserVerifiers maker(passwords, threads);
        QVERIFY(!maker.ready(1)); // no password at that index
        QCOMPARE(maker.take(1), QString());
        int breaths = 0;
        for (int i = 5; i >= 0; --i) {
            const QString made = maker.take(i * 3, [&] {
                ++breaths;
                return true;
            });
            QVERIFY(PasswordVerifier::verify(QStringLiteral("Senha %1").arg(i), made));
            QCOMPARE(maker.ready(i * 3), std::optional<QString>(made));
        }
        if (threads == 0)
            QVERIFY(breaths >= 6); // the caller made them all, breathing after each

        UserVerifiers stopped(passwords, 0);
        stopped.stop();
        QCOMPARE(stopped.take(0), QString());
    }

    // Each hash holds tens of MiB: however many CPUs the machine has, a few threads make
    // them, never more than the CPUs this process may run on.
    void makerThreadsAreCapped()
    {
        QVERIFY(UserVerifiers::defaultThreads() >= 1);
        QVERIFY(UserVerifiers::defaultThreads() <= UserVerifiers::MostThreads);
        UserVerifiers many(somePasswords(20), 64);
        QCOMPARE(many.threads(), UserVerifiers::MostThreads);

        // Held to one CPU, the process makes them on one background thread.
        cpu_set_t before;
        QCOMPARE(::sched_getaffinity(0, sizeof(before), &before), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &one);
                break;
            }
        QCOMPARE(::sched_setaffinity(0, sizeof(one), &one), 0);
        const unsigned held = UserVerifiers::defaultThreads();
        ::sched_setaffinity(0, sizeof(before), &before);
        QCOMPARE(held, 1u);
    }

    // A thread the system refuses stops the starting cleanly: the threads started do the
    // work, or, with none, the caller makes every verifier itself, even when it would not
    // have helped.
    void refusedThreadsLeaveTheWorkToTheCaller_data()
    {
        QTest::addColumn<int>("granted");
        QTest::newRow("none granted") << 0;
        QTest::newRow("one granted") << 1;
    }
    void refusedThreadsLeaveTheWorkToTheCaller()
    {
        QFETCH(int, granted);
        int asked = 0;
        const auto refusing = [&](std::function<void()> work) {
            if (++asked > granted)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(work));
        };
        UserVerifiers maker(somePasswords(5), 3, refusing);
        QCOMPARE(maker.threads(), unsigned(granted));
        QCOMPARE(asked, granted + 1); // no more asked after the refusal
        for (int i = 0; i < 5; ++i)
            QVERIFY(PasswordVerifier::verify(QStringLiteral("Senha %1").arg(i), maker.take(i, {}, false)));
    }

    // A commit that is due does not wait for the background: the committing thread makes
    // the verifiers still awaited, and every group is committed as it is due, users or not.
    void dueCommitsMakeTheAwaitedVerifiers()
    {
        ReadyStation ready;
        QVERIFY(ready.open());
        const std::string reply =
            QStringLiteral(R"({"USERS":[%1,%2,%3],"CLIFORS":[%4,%5]})")
                .arg(user(21, "Ana#1"), user(22, "Bia#2"), user(23, "Caio#3"), client(1001), client(1002))
                .toStdString();
        const auto object = JsonParts::objectMembers(reply);
        QVERIFY(object);

        // At every row, another connection sees every row applied so far committed.
        QList<int> lagging;
        const auto committed = [&] {
            return ready.station
                .scalar("SELECT (SELECT COUNT(*) FROM USUARIO) + (SELECT COUNT(*) FROM CLIFOR) "
                        "FROM RDB$DATABASE")
                .toInt();
        };
        SyncCounters counters;
        NoFiles files;
        Gate gate;
        QVERIFY(ready.dm->connect());
        {
            const Result<QHash<int, QString>> passwords = userPasswords(*object);
            QVERIFY(passwords);
            UserVerifiers verifiers(*passwords, 1, gate.factory());
            const auto opened = qScopeGuard([&gate] { gate.open(); }); // before the maker stops
            ImportTransaction transaction(ready.dm->connection(), ready.dm->location().lockTimeoutSeconds, 1);
            ImportApplier applier(transaction, counters, files);
            applier.setVerifiers(&verifiers);
            applier.setOnRow([&](qsizetype applied, qsizetype) {
                if (committed() != int(applied))
                    lagging << int(applied);
            });
            QVERIFY(applier.apply(*object));
            QVERIFY(transaction.finish());
        }
        ready.dm->disconnect();
        QCOMPARE(lagging, QList<int>());
        QCOMPARE(ready.station.scalar("SELECT COUNT(*) FROM USUARIO WHERE DS_SENHA IS NULL").toInt(), 0);
        QCOMPARE(counters.USERS, 3);
    }
};

QTEST_GUILESS_MAIN(TestImportVerifiers)
#include "tst_importverifiers.moc"
