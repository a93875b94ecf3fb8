/*
 * Runs the programs and the client's database classes against a real Firebird server. The shared
 * server is started before each test, korvdb provisions a new database on it, and a local web
 * service plays the web side while korvsync runs as a separate process. Some tests then stop,
 * freeze or misaddress the server and check the exit code, the message and what is left in the
 * database. Later tests cover the server probe, address parsing and the reply limit. The order of
 * steps matters in the failure tests: a web reply is held back until the server is in the wanted
 * state, then released.
 */
#include "fixtures/FirebirdServer.h"
#include "fixtures/SilentListener.h"
#include "fixtures/TestStation.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "db/FirebirdServerProbe.h"
#include "engine/db/Tdm.h"
#include "engine/sync/StationSyncLock.h"
#include "updater/flow/UpdaterTdm.h"
#include "websvc/DemoUnit.h"
#include "websvc/LocalWebService.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <map>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>

namespace {

// Where Debian's Firebird 3 server writes its log, whatever its configuration folder.
const char *const kServerLog = "/var/log/firebird/firebird3.0.log";

// Returns what was written to the file from the given offset on, or nothing if it cannot be opened
// or positioned there.
QByteArray readFrom(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.readAll();
}

} // namespace

// Stations whose database lives on a Firebird server (HostDB set), against a real server.
class TestServer : public QObject
{
    Q_OBJECT

    FirebirdServer server;

    // korvdb create for station `stationId` of the unit, database `fileName` on the server.
    int provision(const TestStation &station, int stationId, const QString &fileName, const QString &password,
                  QString *output = nullptr)
    {
        QProcess korvdb;
        // Error text joins normal output, so a caller that asks for the output gets korvdb's
        // complaints as well.
        korvdb.setProcessChannelMode(QProcess::MergedChannels);
        korvdb.start(TestEnvironment::binaryDir() + QStringLiteral("/korvdb"),
                     {QStringLiteral("create"),
                      QStringLiteral("--ini"),
                      station.iniPath(),
                      QStringLiteral("--db"),
                      QDir(server.dataFolder()).filePath(fileName),
                      QStringLiteral("--host"),
                      server.host(),
                      QStringLiteral("--user"),
                      server.user(),
                      QStringLiteral("--password-stdin"),
                      QStringLiteral("--unit-id"),
                      QStringLiteral("12"),
                      QStringLiteral("--unit-key"),
                      QStringLiteral("UNIKEY"),
                      QStringLiteral("--unit-db-id"),
                      QStringLiteral("34"),
                      QStringLiteral("--unit-name"),
                      QStringLiteral("Unidade Centro"),
                      QStringLiteral("--company-id"),
                      QStringLiteral("5"),
                      QStringLiteral("--company-name"),
                      QStringLiteral("Empresa"),
                      QStringLiteral("--station-id"),
                      QString::number(stationId),
                      QStringLiteral("--station-key"),
                      QStringLiteral("EST-%1").arg(stationId),
                      QStringLiteral("--station-name"),
                      QStringLiteral("Estação %1").arg(stationId)});
        // The password goes through standard input as one line, which keeps it out of the
        // process's argument list. Closing the channel then marks the end of input.
        korvdb.waitForStarted();
        korvdb.write(password.toUtf8() + "\n");
        korvdb.closeWriteChannel();
        korvdb.waitForFinished(120000);
        if (output)
            *output = QString::fromUtf8(korvdb.readAll());
        // A crash becomes -1, which cannot be mistaken for the 0 or 1 that callers expect.
        return korvdb.exitStatus() == QProcess::NormalExit ? korvdb.exitCode() : -1;
    }

    // Points a second station's INI file at the database the first one was provisioned on.
    void joinStation(const TestStation &first, const TestStation &second, int stationId)
    {
        // The first station must have been provisioned already, since its INI file is the source
        // of the database address. The second keeps its own id and name; nothing is written to the
        // database here.
        const ConfigFile firstIni(first.iniPath());
        const ConfigFile secondIni(second.iniPath());
        (void)secondIni.writeString(QStringLiteral("InfoDispositivo"), QStringLiteral("ID_UNIDADE_ESTACAO"),
                                    QString::number(stationId));
        (void)secondIni.writeString(QStringLiteral("InfoDispositivo"), QStringLiteral("NM_ESTACAO"),
                                    QStringLiteral("Estação %1").arg(stationId));
        // Host and path are copied as stored, so both stations name the same database in the same
        // way.
        for (const char *key : {"HostDB", "PathDB"})
            (void)secondIni.writeString(QStringLiteral("Database"), QLatin1String(key),
                                        firstIni.readString(QStringLiteral("Database"), QLatin1String(key)));
        (void)secondIni.writeString(QStringLiteral("Installation"), QStringLiteral("DatabaseUser"), server.user());
        // The password is not in the INI file, so copying settings is not enough: it has to go
        // into the second station's own secret store.
        SecretStore(second.iniPath()).write(QString::fromLatin1(SecretStore::DatabasePassword), server.password());
    }

    static int runKorvsync(const TestStation &station, QByteArray *output)
    {
        QProcess korvsync;
        korvsync.setProcessChannelMode(QProcess::MergedChannels);
        korvsync.start(TestEnvironment::binaryDir() + QStringLiteral("/korvsync"),
                       {QStringLiteral("--ini"), station.iniPath()});
        // Waiting ends with false on a timeout or if the program could not start, and both then
        // give -1, as a crash does.
        const bool finished = korvsync.waitForFinished(240000);
        *output = korvsync.readAll();
        return finished && korvsync.exitStatus() == QProcess::NormalExit ? korvsync.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
    }
    // QtTest calls this before each data row too, so start is often called on a running server and
    // must report success then.
    void init()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error)); // a case may have stopped it
    }

    void stationIsProvisionedOnTheServerAndAttaches()
    {
        TestStation station;
        QString output;
        // The owner of the checks below is korvdb: they read what it left in the INI file, the
        // secret store and the database.
        QCOMPARE(provision(station, 1, QStringLiteral("unit.fdb"), server.password(), &output), 0);

        const ConfigFile ini(station.iniPath());
        QCOMPARE(ini.readString(QStringLiteral("Database"), QStringLiteral("HostDB")), server.host());
        QCOMPARE(InstallSettings::load(ini).databaseUser, server.user());
        // The password sits in the owner-only secrets file, never in the shared INI file.
        QFile iniFile(station.iniPath());
        QVERIFY(iniFile.open(QIODevice::ReadOnly));
        QVERIFY(!iniFile.readAll().contains(server.password().toUtf8()));
        QCOMPARE(SecretStore(station.iniPath()).read(QString::fromLatin1(SecretStore::DatabasePassword)),
                 server.password());

        SessionState session;
        Tdm dm(station.iniPath(), session);
        QCOMPARE(dm.start(), Tdm::StartResult::Ready);
        // The 12 is the --unit-id given to korvdb; the fallback "0" would show that the parameter
        // was not found.
        QCOMPARE(dm.parameterValue(QStringLiteral("pID_UNIDADE"), QStringLiteral("0")), QStringLiteral("12"));
        // Neither start nor parameterValue leaves the client attached.
        QVERIFY(!dm.connected());
    }

    void aSecondStationSharesTheDatabase()
    {
        TestStation first;
        TestStation second;
        QCOMPARE(provision(first, 1, QStringLiteral("shared.fdb"), server.password()), 0);
        // korvdb is not run again for station 2; the INI file and the secret are all it needs to
        // attach.
        joinStation(first, second, 2);

        SessionState s1, s2;
        Tdm dm1(first.iniPath(), s1);
        Tdm dm2(second.iniPath(), s2);
        QCOMPARE(dm1.start(), Tdm::StartResult::Ready);
        QCOMPARE(dm2.start(), Tdm::StartResult::Ready);
        // Both attached at once, each sees what the other wrote.
        QVERIFY(dm1.connect());
        QVERIFY(dm2.connect());
        SqlPair upsert(dm1);
        QVERIFY(upsert.prepare(QStringLiteral("UPDATE OR INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) "
                                              "VALUES ('pTESTE', 'da estação 1') MATCHING (ID_PARAMETRO);")));
        QVERIFY(upsert.exec());
        upsert.commit();
        dm1.disconnect();
        dm2.disconnect();
        // The fallback is an empty text, so the value must have come from the database both
        // stations share.
        QCOMPARE(dm2.parameterValue(QStringLiteral("pTESTE"), QString()), QStringLiteral("da estação 1"));
    }

    // Two stations of one unit synchronise at the same moment, each with the changed orders
    // of two days in view: the web receives every order once, and neither run fails.
    void twoStationsSendEachOrderOnce()
    {
        TestStation first;
        TestStation second;
        QCOMPARE(provision(first, 1, QStringLiteral("orders.fdb"), server.password()), 0);
        joinStation(first, second, 2);
        const DatabaseLocation database = server.location(QStringLiteral("orders.fdb"));
        // Provisioning stored unit 12 with key UNIKEY. Both parameters are replaced because the
        // stations are to synchronise as unit 101 with key DEMO101.
        QStringList statements = {
            QStringLiteral("UPDATE PARAMETRO SET DS_PARAMETRO = '101' WHERE ID_PARAMETRO = 'pID_UNIDADE'"),
            QStringLiteral("UPDATE PARAMETRO SET DS_PARAMETRO = 'DEMO101' WHERE ID_PARAMETRO = 'pCD_KEY_UNIDADE'")};
        const int orders = 8;
        // The day is 1 + id % 2: order 1 falls on 2026-12-02, order 2 on 2026-12-01, four orders
        // on each day. OP_CHANGED_L is 1, which marks each one as still to be sent. A single arg
        // call replaces all places with the same number, so the id and the day are each given
        // once.
        for (int id = 1; id <= orders; ++id)
            statements
                << QStringLiteral(
                       "INSERT INTO PEDVEN (ID_PEDVEN_L, ID_UNIDADE_DATABASE, ID_PEDVEN_LPK, TP_FRETE, DTHR_PEDVEN, "
                       "ID_CLIFOR, OP_TROCO, VL_TROCO_PARA, OP_STATUS, OP_STATUS_ATEND, DT_ADD, DT_UPDATE, "
                       "OP_CHANGED_L) VALUES (%1, 34, %1, 1, '2026-12-0%2 09:00:00', 7, 0, 0, 1, 2, "
                       "'2026-12-0%2 09:00:00', '2026-12-0%2 10:00:00', 1)")
                       .arg(id)
                       .arg(1 + id % 2);
        for (const QString &sql : statements)
            QVERIFY(execAt(database, sql));

        // Declared before the web service, whose fallback holds a reference to it, so it is
        // destroyed after the service.
        DemoUnit unit;
        const Result<void> loaded = unit.load(TestEnvironment::binaryDir() + "/demo-unit.json");
        QVERIFY2(loaded, qPrintable(loaded.failure().reason));
        LocalWebService web;
        web.setFallback([&unit](const ReceivedRequest &request) { return unit.answer(request); });
        QVERIFY(web.start());
        // One reply is queued per station. It reports zero days to refresh, so neither run is
        // given days by the web's list.
        for (const TestStation *station : {&first, &second}) {
            QVERIFY(web.configure(station->iniPath()));
            web.enqueue("/ws/lstDiasRefreshar2.php", {R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":0}])"});
        }

        QProcess one;
        QProcess two;
        // Both processes are started before either is waited for; waiting inside the loop would
        // run them one after the other and test nothing about sharing. Pointers are paired because
        // a QProcess cannot be copied.
        for (auto [process, station] : {std::pair{&one, &first}, std::pair{&two, &second}}) {
            process->setProcessChannelMode(QProcess::MergedChannels);
            process->start(TestEnvironment::binaryDir() + QStringLiteral("/korvsync"),
                           {QStringLiteral("--ini"), station->iniPath()});
        }
        QVERIFY(one.waitForFinished(240000));
        QVERIFY(two.waitForFinished(240000));
        QVERIFY2(one.exitCode() == 0, one.readAll().constData());
        QVERIFY2(two.exitCode() == 0, two.readAll().constData());

        // Counts sends per order over the requests of both stations. Eight keys prove that no
        // order was left out, and a count of 1 for each proves that none went twice. A request
        // without PEDVEN adds nothing.
        std::map<int, int> sent;
        for (const ReceivedRequest &request : web.requests("/ws/refreshaDia_L2W.php"))
            for (const auto &order : nlohmann::json::parse(request.body).value("PEDVEN", nlohmann::json::array()))
                ++sent[order.value("ID_PEDVEN_L", 0)];
        QCOMPARE(int(sent.size()), orders);
        for (const auto &[id, times] : sent)
            QVERIFY2(times == 1, qPrintable(QStringLiteral("order %1 sent %2 times").arg(id).arg(times)));

        SessionState session;
        Tdm dm(first.iniPath(), session);
        QCOMPARE(dm.start(), Tdm::StartResult::Ready);
        QVERIFY(dm.connect());
        SqlPair query(dm);
        // RDB$DATABASE holds a single row, so the two counts come back together as one record.
        QVERIFY(query.read(QStringLiteral("SELECT (SELECT COUNT(*) FROM PEDVEN WHERE OP_CHANGED_L = 1) AS PENDING, "
                                          "(SELECT COUNT(DISTINCT ID_UNIDADE_ESTACAO) FROM LOGPROC) AS STATIONS "
                                          "FROM RDB$DATABASE")));
        // No order is still marked as changed, so the sends were also recorded in the database.
        QCOMPARE(query.value(QStringLiteral("PENDING")).toInt(), 0);
        // Both station ids appear in LOGPROC, so each run did log its work and one did not merely
        // give way to the other.
        QCOMPARE(query.value(QStringLiteral("STATIONS")).toInt(), 2);
        dm.disconnect();
    }

    // The server goes away while a run waits for its second day: the run fails and leaves
    // the days it did not finish pending; once the server is back, the next run carries
    // them out without asking for the day list again.
    void serverStoppedInTheMiddleOfARun()
    {
        TestStation station;
        QCOMPARE(provision(station, 1, QStringLiteral("midrun.fdb"), server.password()), 0);
        const DatabaseLocation database = server.location(QStringLiteral("midrun.fdb"));
        // Kept to show later that the failed run did not move this mark.
        const QString markBefore =
            scalarAt(database,
                     QStringLiteral("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pDT_LAST_UPDT'"))
                .toString();

        // Three days, each bringing one state; the first time, the second day is answered only
        // once the server has stopped.
        const std::map<std::string, std::string> states = {
            {"2026-12-01", R"([1,"SP",1])"}, {"2026-12-02", R"([2,"RJ",1])"}, {"2026-12-03", R"([3,"MG",1])"}};
        // Atomic because the web service's thread reads it; exchange gives true to the first
        // caller alone, so the second day is held once and answered at once in the next run.
        std::atomic<bool> holdSecondDay{true};
        std::promise<void> serverStopped;
        const std::shared_future<void> stopped = serverStopped.get_future().share();
        std::once_flag released;
        // Called both in the test's normal course and by the guard at its end. A promise throws if
        // it is set twice, hence call_once. The guard is created after the web service and so runs
        // before the service is destroyed.
        const auto releaseSecondDay = [&] { std::call_once(released, [&] { serverStopped.set_value(); }); };
        LocalWebService web;
        web.setFallback([&](const ReceivedRequest &request) -> ScriptedReply {
            if (request.path == "/ws/lstDiasRefreshar2.php")
                return {R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":3,"DT_PER_MIN":"2026-12-01 08:00:00",)"
                        R"("DT_PER_MAX":"2026-12-03 18:00:00","DIAS_REFRESHAR":[["2026-12-01",1],["2026-12-02",1],)"
                        R"(["2026-12-03",1]]}])"};
            const std::string day = nlohmann::json::parse(request.body, nullptr, false).value("DT_MOV", std::string());
            const auto found = states.find(day);
            // Requests other than a known day's download get a plain reply without errors and
            // without data.
            if (request.path != "/ws/refreshaDia_W2L.php" || found == states.end())
                return {R"([{"ID_ERRO":0,"DS_ERRO":""}])"};
            // The wait is bounded, so the service's thread comes free even if nobody releases it.
            if (day == "2026-12-02" && holdSecondDay.exchange(false))
                stopped.wait_for(std::chrono::minutes(2));
            // The day's state is placed in UFS: for 2026-12-01 the reply carries [[1,"SP",1]].
            return ScriptedReply{R"([{"ID_ERRO":0,"DS_ERRO":"","UFS":[)" + found->second + "]}]"};
        });
        // A failed check must not leave the service's thread waiting.
        const auto releaseOnExit = qScopeGuard(releaseSecondDay);
        QVERIFY(web.start());
        QVERIFY(web.configure(station.iniPath()));

        QByteArray output;
        QProcess korvsync;
        korvsync.setProcessChannelMode(QProcess::MergedChannels);
        korvsync.start(TestEnvironment::binaryDir() + QStringLiteral("/korvsync"),
                       {QStringLiteral("--ini"), station.iniPath()});
        // The second request shows that the run is past the first day and is now waiting for the
        // held reply.
        QTRY_VERIFY_WITH_TIMEOUT(web.requests("/ws/refreshaDia_W2L.php").size() == 2, 120000);
        // The server has to be gone before the reply is released; the other way round, the run
        // could store the second day first.
        server.stop();
        releaseSecondDay();
        QVERIFY(korvsync.waitForFinished(240000));
        output = korvsync.readAll();
        // Exit code 1 is a run that failed, and the message must name the day at which it did.
        QVERIFY2(korvsync.exitCode() == 1, output.constData());
        QVERIFY2(output.contains("ERRO [2026-12-02]: "), output.constData());

        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // LIST joins the flags of the active paths in date order: "100" means the first day is
        // done and the second and third are pending.
        QCOMPARE(scalarAt(database, QStringLiteral("SELECT LIST(OP_EFETIVADO, '') FROM (SELECT OP_EFETIVADO FROM "
                                                   "SYNC_PATH WHERE OP_ATIVO = 1 ORDER BY DT_MOVIMENTO)"))
                     .toString(),
                 QStringLiteral("100"));
        // The mark stays where it was, because the period is not complete.
        QCOMPARE(scalarAt(database,
                          QStringLiteral("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pDT_LAST_UPDT'"))
                     .toString(),
                 markBefore);

        // From here on the recorded requests belong to the second run alone.
        web.clearRequests();
        QVERIFY2(runKorvsync(station, &output) == 0, output.constData());
        QVERIFY(web.requests("/ws/lstDiasRefreshar2.php").empty());
        QStringList days;
        for (const ReceivedRequest &request : web.requests("/ws/refreshaDia_W2L.php"))
            days << QString::fromStdString(nlohmann::json::parse(request.body).value("DT_MOV", std::string()));
        // The first day is not fetched again, and the pending ones come in date order.
        QCOMPARE(days, QStringList({QStringLiteral("2026-12-02"), QStringLiteral("2026-12-03")}));
        // SP was stored by the failed run, RJ and MG by the second, so work finished before the
        // failure was kept.
        QCOMPARE(scalarAt(database, QStringLiteral("SELECT LIST(DS_ESTADO, ',') FROM (SELECT DS_ESTADO FROM ESTADO "
                                                   "ORDER BY ID_ESTADO)"))
                     .toString(),
                 QStringLiteral("SP,RJ,MG"));
        QCOMPARE(
            scalarAt(database, QStringLiteral("SELECT COUNT(*) FROM SYNC_PATH WHERE OP_ATIVO = 1 AND OP_EFETIVADO = 0"))
                .toInt(),
            0);
        // This is DT_PER_MAX from the day list of the first run. The second run did not ask for
        // the list, so the value must have outlived the failure.
        QCOMPARE(scalarAt(database,
                          QStringLiteral("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pDT_LAST_UPDT'"))
                     .toString(),
                 QStringLiteral("2026-12-03 18:00:00"));
    }

    // The server stops answering in the middle of a run (its process stopped with SIGSTOP, as
    // a paused machine or a network that drops packets looks): the run does not wait for
    // ever. It ends within the installation's bound, its output says that the server did
    // not answer and names it, the station is free again, and once the server answers the
    // next run works without anyone killing a process.
    void serverFrozenInTheMiddleOfARun()
    {
        TestStation station;
        QCOMPARE(provision(station, 1, QStringLiteral("frozen.fdb"), server.password()), 0);
        const ConfigFile ini(station.iniPath());
        // Short limits make the run give up in seconds.
        QVERIFY(ini.writeString(QStringLiteral("Installation"), QStringLiteral("DatabaseWaitSeconds"),
                                QStringLiteral("3")));
        QVERIFY(ini.writeString(QStringLiteral("Installation"), QStringLiteral("DatabaseReplySeconds"),
                                QStringLiteral("2")));

        // The day is answered only once the server is frozen: the run then goes back to the
        // database it attached to before.
        std::promise<void> serverFrozen;
        const std::shared_future<void> frozen = serverFrozen.get_future().share();
        // The promise can be set once, but both the test and the guard release the day.
        std::once_flag released;
        const auto releaseDay = [&] { std::call_once(released, [&] { serverFrozen.set_value(); }); };
        std::atomic<bool> holdDay{true};
        LocalWebService web;
        web.setFallback([&](const ReceivedRequest &request) -> ScriptedReply {
            if (request.path == "/ws/lstDiasRefreshar2.php")
                return {R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":1,"DT_PER_MIN":"2026-12-01 08:00:00",)"
                        R"("DT_PER_MAX":"2026-12-01 18:00:00","DIAS_REFRESHAR":[["2026-12-01",1]]}])"};
            // Holds the first download alone, so the run made after the thaw gets its answer
            // without a wait.
            if (request.path == "/ws/refreshaDia_W2L.php" && holdDay.exchange(false))
                frozen.wait_for(std::chrono::minutes(2));
            return {R"([{"ID_ERRO":0,"DS_ERRO":"","UFS":[[1,"SP",1]]}])"};
        });
        // Runs on success and on a failed check alike. A server left stopped would not handle an
        // ordinary request to end, and SIGCONT does nothing to a process that is already running.
        const auto thawOnExit = qScopeGuard([&] {
            releaseDay();
            ::kill(pid_t(server.processId()), SIGCONT);
        });
        QVERIFY(web.start());
        QVERIFY(web.configure(station.iniPath()));

        QProcess korvsync;
        korvsync.setProcessChannelMode(QProcess::MergedChannels);
        korvsync.start(TestEnvironment::binaryDir() + QStringLiteral("/korvsync"),
                       {QStringLiteral("--ini"), station.iniPath()});
        // The run has asked for its day, so it has already used the database and is waiting for
        // the web.
        QTRY_VERIFY_WITH_TIMEOUT(web.requests("/ws/refreshaDia_W2L.php").size() == 1, 120000);
        // SIGSTOP keeps the process and its connections in place: nothing is closed or refused,
        // there is just no answer. It must come before the release, or the run could finish
        // normally.
        QCOMPARE(::kill(pid_t(server.processId()), SIGSTOP), 0);
        releaseDay();
        // A bound for a hung test only: the run ends within seconds of its own limit.
        QVERIFY2(korvsync.waitForFinished(180000), "korvsync still waits on the frozen server");
        const QString output = QString::fromUtf8(korvsync.readAll());
        QCOMPARE(korvsync.exitCode(), 1);
        // The text stops before the number of seconds, so the check does not depend on which limit
        // ended the wait.
        const QString silence = QStringLiteral("o servidor de banco de dados %1 não respondeu em ").arg(server.host());
        QVERIFY2(output.contains(silence), qPrintable(output));
        // A silent server must not be reported as a busy station, which would send the user
        // looking for another run.
        QVERIFY2(!output.contains(QStringLiteral("estação ocupada")), qPrintable(output));

        QCOMPARE(::kill(pid_t(server.processId()), SIGCONT), 0);
        StationSyncLock probe(station.iniPath());
        // Tried again for up to a minute while the resumed server catches up. The macro evaluates
        // tryLock once more for its final comparison, so a lock already held by probe has to
        // answer Acquired as well.
        QTRY_COMPARE_WITH_TIMEOUT(probe.tryLock(), StationSyncLock::Result::Acquired, 60000);
        // Released before korvsync runs, which would otherwise find its station taken.
        probe.unlock();
        web.clearRequests();
        QByteArray again;
        QVERIFY2(runKorvsync(station, &again) == 0, again.constData());
        // A single SP shows that the day was stored, and not twice although it may be fetched by
        // both runs.
        QCOMPARE(scalarAt(server.location(QStringLiteral("frozen.fdb")),
                          QStringLiteral("SELECT LIST(DS_ESTADO) FROM ESTADO"))
                     .toString(),
                 QStringLiteral("SP"));
    }

    // A start that cannot attach ends with the database message, in the client, the updater
    // and korvsync, whose message says why; a server that accepts and never answers is left
    // after Installation/DatabaseReplySeconds.
    void attachFailuresEndTheStart_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason"); // in korvsync's message; PORT stands for the port
        QTest::newRow("wrong password") << "password"
                                        << "Your user name and password are not defined";
        QTest::newRow("server down") << "down"
                                     << "Unable to complete network request to host";
        QTest::newRow("server silent") << "silent"
                                       << "o servidor de banco de dados 127.0.0.1/PORT não respondeu em 2 s";
    }
    void attachFailuresEndTheStart()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        TestStation station;
        // Provisioning needs a working server and the right password, so the fault is introduced
        // after it. Each row has its own database file.
        QCOMPARE(provision(station, 1, QStringLiteral("failures-%1.fdb").arg(failure), server.password()), 0);
        // Created for each row, though just the silent one points the station at it, because its
        // port is also used to fill in the expected reason.
        SilentListener silent;
        const ConfigFile ini(station.iniPath());
        if (failure == "password") {
            SecretStore(station.iniPath())
                .write(QString::fromLatin1(SecretStore::DatabasePassword), QStringLiteral("not-the-password"));
        } else if (failure == "down") {
            // The next call of init starts the server again.
            server.stop();
        } else if (failure == "silent") {
            // Replaces the host in the INI file alone; the database path stays that of the
            // provisioned file.
            QVERIFY(ini.writeString("Database", "HostDB", QStringLiteral("127.0.0.1/%1").arg(silent.port())));
            QVERIFY(ini.writeString("Installation", "DatabaseReplySeconds", "2"));
        }
        QElapsedTimer clock;
        clock.start();
        SessionState session;
        Tdm dm(station.iniPath(), session);
        QCOMPARE(dm.start(), Tdm::StartResult::DatabaseUnreachable);
        // A client that cannot attach must end in this screen state and without a connection.
        QCOMPARE(session.screenState, ScreenState::Unconfigured);
        QVERIFY(!dm.connected());
        // The reason stands last in the client's message, after a carriage return.
        if (failure == "silent")
            QVERIFY2(dm.databaseNotFoundText().endsWith(
                         QStringLiteral("\ro servidor de banco de dados 127.0.0.1/%1 não respondeu em 2 s")
                             .arg(silent.port())),
                     qPrintable(dm.databaseNotFoundText()));
        UpdaterTdm updater(station.iniPath());
        QCOMPARE(updater.start(), UpdaterTdm::StartResult::DatabaseUnreachable);

        QProcess korvsync;
        korvsync.start(TestEnvironment::binaryDir() + QStringLiteral("/korvsync"),
                       {QStringLiteral("--ini"), station.iniPath()});
        QVERIFY(korvsync.waitForFinished(120000));
        // Each of the three gave up on its own, far from the minutes the server's silence would take.
        QVERIFY2(clock.elapsed() < 90000, qPrintable(QString::number(clock.elapsed())));
        const QString errors = QString::fromUtf8(korvsync.readAllStandardError());
        // Code 2 sets a start without a database apart from a run that began and failed, which
        // gives 1.
        QCOMPARE(korvsync.exitCode(), 2);
        QVERIFY2(
            errors.startsWith(
                QStringLiteral("korvsync: base de dados inacessível (%1): ").arg(ini.readString("Database", "PathDB"))),
            qPrintable(errors));
        // Works on a copy because replace changes the string in place. With port 40000, PORT
        // becomes 40000; the other two reasons do not contain the word and stay as they are.
        QVERIFY2(errors.contains(QString(reason).replace("PORT", QString::number(silent.port()))), qPrintable(errors));
        // Proves that the connection did get to the listener, so the failure came from silence and
        // not from a wrong address.
        if (failure == "silent")
            QVERIFY(silent.wasReached());
    }

    // The probe made before every attach to a server, met by a real Firebird server, by a
    // port that accepts and never answers, and by a port nobody listens on.
    void serverProbe_data()
    {
        QTest::addColumn<QString>("peer");
        // Held as an int, which QtTest can store without a meta-type declaration for the enum.
        QTest::addColumn<int>("outcome");
        QTest::newRow("Firebird server") << "server" << int(FirebirdServerProbe::Outcome::Answered);
        QTest::newRow("accepts and stays silent") << "silent" << int(FirebirdServerProbe::Outcome::Silent);
        QTest::newRow("nobody listens") << "closed" << int(FirebirdServerProbe::Outcome::NotReached);
    }
    void serverProbe()
    {
        QFETCH(QString, peer);
        QFETCH(int, outcome);
        SilentListener silent;
        // The three peers differ in how far a connection gets: answered, accepted without an
        // answer, or not accepted at all.
        const QString host = peer == "server"   ? server.host()
                             : peer == "silent" ? QStringLiteral("127.0.0.1/%1").arg(silent.port())
                                                : QStringLiteral("127.0.0.1/%1").arg(closedPort());
        const QString path = QDir(server.dataFolder()).filePath(QStringLiteral("probe.fdb"));
        QElapsedTimer clock;
        clock.start();
        const FirebirdServerProbe::Result result = FirebirdServerProbe::probe(host, path, std::chrono::seconds(2));
        // Far above the two seconds allowed, so a slow machine passes but a probe that waits
        // without a limit does not.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(int(result.outcome), outcome);
        // Only the real server understands the request and takes the protocol offered.
        QCOMPARE(result.protocolAccepted(), peer == "server");
        // Gives a text for the silent peer alone. An unreachable server yields an empty one, so
        // that case is left to be explained by other means.
        const QString silence = FirebirdServerProbe::silenceOf(host, path, 2);
        if (peer == "silent")
            QCOMPARE(silence, QStringLiteral("o servidor de banco de dados %1 não respondeu em 2 s").arg(host));
        else
            QCOMPARE(silence, QString());
    }

    // The probe reads the server's answer and ends the connection in order: the server logs
    // nothing about it (a connection reset would be logged as "inet_error", naming the
    // unidentified client "guest").
    void probeLeavesTheServerLogClean()
    {
        QFile log(QString::fromLatin1(kServerLog));
        if (!log.open(QIODevice::ReadOnly))
            QSKIP("the Firebird server's log cannot be read here");
        // The log grows at its end, so its present size marks where the entries of the probes
        // below begin.
        const qint64 before = log.size();
        log.close();
        for (int i = 0; i < 5; ++i)
            QVERIFY(FirebirdServerProbe::probe(server.host(), QStringLiteral("/nada.fdb"), std::chrono::seconds(5))
                        .protocolAccepted());
        // The server logs as it handles the connection's end; give it the time of a
        // round of work.
        QTest::qWait(500);
        const QByteArray written = readFrom(QString::fromLatin1(kServerLog), before);
        // Other entries may appear meanwhile; just those of the unidentified client count against
        // the probe.
        QVERIFY2(!written.contains("user = guest"), written.constData());
    }

    void serverAddresses_data()
    {
        QTest::addColumn<QString>("hostDb");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        // Without a port the address takes 3050, Firebird's usual one.
        QTest::newRow("host alone") << "dbserver"
                                    << "dbserver"
                                    << "3050";
        QTest::newRow("host and port") << "dbserver/3051"
                                       << "dbserver"
                                       << "3051";
        // The part after the slash is kept as text, so a service name passes through without being
        // turned into a number.
        QTest::newRow("service name") << "dbserver/gds_db"
                                      << "dbserver"
                                      << "gds_db";
        // Spaces are removed around both the host and the port, not just at the ends of the whole
        // setting.
        QTest::newRow("spaces around") << " 10.0.0.5 / 3052 "
                                       << "10.0.0.5"
                                       << "3052";
        QTest::newRow("IPv6 in brackets") << "[::1]/3053"
                                          << "::1"
                                          << "3053";
        // The slash separates the port, not a colon, so an IPv6 address needs no brackets to be
        // read whole.
        QTest::newRow("IPv6 alone") << "::1"
                                    << "::1"
                                    << "3050";
    }
    void serverAddresses()
    {
        QFETCH(QString, hostDb);
        QFETCH(QString, host);
        QFETCH(QString, port);
        const FirebirdServerProbe::Address address = FirebirdServerProbe::addressOf(hostDb);
        QCOMPARE(address.host, host);
        QCOMPARE(address.port, port);
    }

    void replyLimitIsASetting_data()
    {
        QTest::addColumn<QString>("value"); // of Installation/DatabaseReplySeconds; "-" not written
        QTest::addColumn<int>("seconds");
        // The default is 20 seconds. Zero, a negative number and a word fall back to it, so a bad
        // setting cannot turn the limit off or make it expire at once.
        QTest::newRow("absent") << "-" << 20;
        QTest::newRow("set") << "7" << 7;
        QTest::newRow("zero") << "0" << 20;
        QTest::newRow("negative") << "-1" << 20;
        QTest::newRow("not a number") << "dez" << 20;
    }
    void replyLimitIsASetting()
    {
        QFETCH(QString, value);
        QFETCH(int, seconds);
        QTemporaryDir dir;
        const QString iniPath = dir.filePath("KORVCon.ini");
        const ConfigFile ini(iniPath);
        // Written in each row so that the INI file describes a station whose database is on a
        // server.
        QVERIFY(ini.writeString("Database", "HostDB", "dbserver"));
        if (value != "-")
            QVERIFY(ini.writeString("Installation", "DatabaseReplySeconds", value));
        // The setting is read by two routes, and both must apply the same default.
        QCOMPARE(InstallSettings::load(ini).databaseReplySeconds, seconds);
        QCOMPARE(DatabaseLocation::fromIni(iniPath).replySeconds, seconds);
    }

    void provisioningWithAWrongPasswordFails()
    {
        TestStation station;
        QString output;
        // Exit code 1 is korvdb's own refusal; a crash would have given -1.
        QCOMPARE(provision(station, 1, QStringLiteral("refused.fdb"), QStringLiteral("wrong"), &output), 1);
        // A refused attempt must not leave a database file behind. The file can be looked for
        // directly because the server's data folder is on this machine.
        QVERIFY2(!QFileInfo::exists(QDir(server.dataFolder()).filePath(QStringLiteral("refused.fdb"))),
                 qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
