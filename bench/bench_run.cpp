// Cost of a station's first synchronisation with a large unit: 20,000 clients, 5,000
// products and 200 users changed over three days, served by the local web service and
// brought into an empty embedded database by the run the client and korvsync carry out
// (planning with its connectivity check and day list, one import step per day, the pause
// after each step, the processing log and the marks).
//
// The run's time is split into planning, the steps and the pauses between them (with the
// marking of each step done and the end of the run). The steps' web share is measured in
// the same run by sending the same three requests again through the client's transport
// (postRequest), reply read whole; the rest of the steps is applying. Yardstick for the web
// share: curl fetching the same three replies. Peak memory of the run (the client's: the web
// service runs in a process of its own) against the largest reply.
//
// bench_run [clients] [products] [users]
#include "BenchSupport.h"
#include "GeneratedUnit.h"
#include "ServiceProcess.h"

#include "fixtures/CannedPrompter.h"

#include "engine/sync/SyncRun.h"
#include "engine/sync/WebStepExecutor.h"
#include "engine/web/WebAccess.h"
#include "db/EmbeddedFirebird.h"
#include "web/WebApi.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using namespace GeneratedUnit;

const std::vector<std::string> kDays = {"2024-03-01", "2024-03-02", "2024-03-03"};

// Rows first..last of `total`, cut in len(kDays) nearly equal parts; part `index`.
std::pair<int, int> share(int total, size_t index)
{
    const int parts = int(kDays.size());
    return {int(index) * total / parts + 1, int(index + 1) * total / parts};
}

// The web-to-local reply of day `index`: its share of users, clients and products.
std::string dayReply(size_t index, int clients, int products, int users)
{
    const auto [u1, u2] = share(users, index);
    const auto [c1, c2] = share(clients, index);
    const auto [p1, p2] = share(products, index);
    return reply(array("USERS", u1, u2, userRow) + ","
                 + array("CLIFORS", c1, c2, [](int i) { return clientRow(i, true); }) + ","
                 + array("PRODSERVS", p1, p2, productRow));
}

std::string dayList()
{
    std::string days;
    for (const std::string &day : kDays)
        days += (days.empty() ? "[\"" : ",[\"") + day + "\",1]";
    return R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":3,"DT_PER_MIN":")" + kDays.front()
           + R"( 08:00:00","DT_PER_MAX":")" + kDays.back() + R"( 18:00:00","DIAS_REFRESHAR":[)" + days + "]}]";
}

// The production steps, timed.
class TimedSteps : public SyncStepExecutor
{
public:
    explicit TimedSteps(SyncStepExecutor &inner)
        : m_inner(inner)
    {
    }
    Result<bool> importStep(const StationIdentity &identity, const SyncStep &step) override
    {
        return timed([&] { return m_inner.importStep(identity, step); });
    }
    Result<bool> exportStep(const StationIdentity &identity, const SyncStep &step) override
    {
        return timed([&] { return m_inner.exportStep(identity, step); });
    }
    double seconds = 0;
    int steps = 0;

private:
    template <typename Step>
    Result<bool> timed(Step step)
    {
        QElapsedTimer timer;
        timer.start();
        Result<bool> done = step();
        seconds += ::seconds(timer);
        ++steps;
        return done;
    }
    SyncStepExecutor &m_inner;
};

// When the run reached its steps.
class PlanningClock : public SyncRunObserver
{
public:
    QElapsedTimer timer;
    double planning = 0;
    void runStarted() override { timer.start(); }
    void stepsStarting(int) override { planning = ::seconds(timer); }
};

ordered_json webToLocalRequest(const std::string &day)
{
    ordered_json request;
    request["ID_UNIDADE"] = 1;
    request["CD_KEY_UNIDADE"] = "KEY";
    request["DT_MOV"] = day;
    request["DT_MOV_FROM"] = day + " 00:00:01";
    request["DT_MOV_TO"] = day + " 23:59:59";
    request["NR_PASS"] = 1;
    return request;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const int served = serveIfAsked(argc, argv); served >= 0)
        return served;
    const int clients = argc > 1 ? std::max(3, atoi(argv[1])) : 20000;
    const int products = argc > 2 ? std::max(3, atoi(argv[2])) : 5000;
    const int users = argc > 3 ? std::max(3, atoi(argv[3])) : 200;
    QString error;
    if (const Result<QString> engine = EmbeddedFirebird::prepare(); !engine) {
        std::fprintf(stderr, "%s\n", qPrintable(engine.failure().reason));
        return 1;
    }

    std::map<std::string, std::string> replies;
    size_t largest = 0;
    for (size_t i = 0; i < kDays.size(); ++i) {
        replies[kDays[i]] = dayReply(i, clients, products, users);
        largest = std::max(largest, replies[kDays[i]].size());
    }
    // The web service runs in a process of its own, so that the peak memory is the client's.
    // It answers the day list, then each day's reply three times in the order asked: for the
    // run, for the client's transport again and for curl.
    ServiceProcess service;
    if (!service.start(QCoreApplication::applicationFilePath(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    bool queued = service.enqueue("/ws/lstDiasRefreshar2.php", dayList());
    for (int round = 0; round < 3; ++round)
        for (const std::string &day : kDays)
            queued = queued && service.enqueue("/ws/refreshaDia_W2L.php", replies[day]);
    if (!queued) {
        std::fprintf(stderr, "the web service did not take the replies\n");
        return 1;
    }
    BenchStation station;
    if (!station.openWith(
            [&service](const QString &ini) { return service.configure(ini); },
            {QStringLiteral("UPDATE OR INSERT INTO PARAMETRO VALUES ('pID_UNIDADE', '1') MATCHING (ID_PARAMETRO)"),
             QStringLiteral(
                 "UPDATE OR INSERT INTO PARAMETRO VALUES ('pCD_KEY_UNIDADE', 'KEY') MATCHING (ID_PARAMETRO)")}))
        return 1;

    // The run.
    SyncRunState state;
    CannedPrompter prompter;
    const std::unique_ptr<SyncStepExecutor> web = makeWebStepExecutor(*station.dm, state, {});
    TimedSteps steps(*web);
    PlanningClock clock;
    resetPeak();
    const long before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const SyncRun::Outcome outcome =
        SyncRun(*station.dm, state, prompter, steps, &clock).execute().valueOr(SyncRun::Outcome::Failed);
    const double total = seconds(timer);
    const double peak = double(statusKb("VmHWM:") - before) * 1024;
    if (outcome != SyncRun::Outcome::Succeeded) {
        std::fprintf(stderr, "the run failed:\n%s\n", qPrintable(state.syncLogText.replace('\r', '\n')));
        return 1;
    }
    // Every generated row arrived.
    SqlPair counts(*station.dm);
    Result<void> read = station.dm->connect();
    if (read)
        read = counts.read(QStringLiteral("SELECT (SELECT COUNT(*) FROM CLIFOR) AS C, (SELECT COUNT(*) FROM PRODSERV) "
                                          "AS P, (SELECT COUNT(*) FROM USUARIO) AS U FROM RDB$DATABASE"));
    if (!read) {
        std::fprintf(stderr, "%s\n", qPrintable(read.failure().reason));
        return 1;
    }
    const int gotClients = counts.value(QStringLiteral("C")).toInt();
    const int gotProducts = counts.value(QStringLiteral("P")).toInt();
    const int gotUsers = counts.value(QStringLiteral("U")).toInt();
    counts.close();
    station.dm->disconnect();
    if (gotClients != clients || gotProducts != products || gotUsers != users) {
        std::fprintf(stderr, "rows missing: %d clients, %d products, %d users\n", gotClients, gotProducts, gotUsers);
        return 1;
    }

    // The web share: the same requests again through the client's transport.
    const WebAddresses addresses = webAddressesOf(*station.dm);
    const QString address = addresses.underBase(QString::fromLatin1(Endpoint::WebToLocal));
    timer.restart();
    size_t received = 0;
    for (const std::string &day : kDays)
        received += postRequest(address, webToLocalRequest(day), addresses.transport()).reply.size();
    const double webShare = seconds(timer);

    // Yardstick: curl fetching the same replies.
    timer.restart();
    for (const std::string &day : kDays) {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("--cacert"),
                    ConfigFile(station.iniPath()).read(Settings::CaFile), QStringLiteral("-H"),
                    QStringLiteral("Content-Type: application/x-www-form-urlencoded"), QStringLiteral("--data-binary"),
                    QString::fromStdString(webToLocalRequest(day).dump()), address});
        if (!curl.waitForFinished(120000) || curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
            return 1;
        }
    }
    const double curlShare = seconds(timer);

    const int rows = users * RowsPerUser + clients * RowsPerClient + products * RowsPerProduct;
    const double apply = steps.seconds - webShare;
    const double pauses = total - clock.planning - steps.seconds;
    std::printf("first synchronisation: %d clients, %d products, %d users over %zu days (%d local rows, replies "
                "%.1f MB in all)\n",
                clients, products, users, kDays.size(), rows, double(received) / 1e6);
    std::printf("total %.2f s = planning %.2f s + %d steps %.2f s + pauses, step marks and end %.2f s (%d x %d ms of "
                "pause)\n",
                total, clock.planning, steps.steps, steps.seconds, pauses, steps.steps, SyncRun::StepPauseMs);
    std::printf("steps: web %.2f s (curl fetching the same replies: %.2f s, ratio %.2f) + apply %.2f s (%.0f rows/s)\n",
                webShare, curlShare, webShare / curlShare, apply, rows / apply);
    std::printf("peak memory during the run: %.1f MB = %.1fx the largest reply (%.1f MB)\n", peak / 1e6,
                peak / double(largest), double(largest) / 1e6);
    return 0;
}
