// soak_orders: the project's seeded fault soak of the order upload. It provisions a station
// with korvdb, serves it from a unit web service of its own that injects faults chosen by a
// seeded generator, writes orders through isql-fb all the while, runs korvsync again and
// again (killing a share of the runs at random moments), and at the end, with the faults
// off and the writer stopped, checks that no order change was lost.
//
//   soak_orders --seed N --minutes M      a long run by hand
//   soak_orders --ci                      the bounded run of CI (fixed seed, about 3 minutes)
//   soak_orders --break web-id|mark ...   breaks one invariant on purpose; must be reported
#include "OrderWriter.h"
#include "SoakChecks.h"
#include "SoakWeb.h"

#include "config/ConfigFile.h"
#include "db/EmbeddedFirebird.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <iomanip>
#include <iostream>

namespace {

// The same id and key go into the provisioned station and into the web service, which refuses
// requests that carry others.
const int kUnitId = 12;
const char *kUnitKey = "CHAVE-SOAK";
const int kUnitDatabaseId = 34;

struct Options
{
    // These defaults match the values that --ci sets, so a run without options has the same seed
    // and length.
    unsigned seed = 35;
    qint64 soakMs = 150 * 1000;
    int stallSeconds = 2;
    double faultShare = 0.4;
    double killShare = 0.15;
    QString breaks; // "", "web-id" or "mark"
    bool keep = false;
};

// Each run lands in exactly one of succeeded, failed and killsHit, so those three add up to runs.
// killsEarly is a part of killsHit, and a run counted in killsTooLate also counts as succeeded or
// failed.
struct Figures
{
    int runs = 0;
    int succeeded = 0;
    int failed = 0;
    int killsHit = 0;
    int killsEarly = 0; // within the first 300 ms: start-up and attach
    int killsTooLate = 0;
    int masterDataChanges = 0;
};

// The programs are looked up beside this one and not through the PATH, so the soak tests the
// binaries of its own build folder.
QString binary(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

bool provision(const QString &folder, QString *error)
{
    QProcess korvdb;
    // With the two channels merged, readAll() below returns whatever korvdb wrote to either of
    // them as the error text.
    korvdb.setProcessChannelMode(QProcess::MergedChannels);
    korvdb.start(binary("korvdb"), {"create",
                                    "--ini",
                                    folder + "/KORVCon.ini",
                                    "--db",
                                    folder + "/korvcon.fdb",
                                    "--unit-id",
                                    QString::number(kUnitId),
                                    "--unit-key",
                                    kUnitKey,
                                    "--unit-db-id",
                                    QString::number(kUnitDatabaseId),
                                    "--unit-name",
                                    "Unidade Soak",
                                    "--company-id",
                                    "5",
                                    "--company-name",
                                    "Empresa Soak",
                                    "--station-id",
                                    "1",
                                    "--station-key",
                                    "ESTACAO-SOAK",
                                    "--station-name",
                                    "Recepção"});
    // The exit code means something only after a normal exit, so a timeout and a crash are ruled
    // out first.
    const bool ok =
        korvdb.waitForFinished(120000) && korvdb.exitStatus() == QProcess::NormalExit && korvdb.exitCode() == 0;
    if (!ok)
        *error = QString::fromUtf8(korvdb.readAll());
    return ok;
}

// One korvsync run; `killAfterMs` >= 0 kills it with SIGKILL that long after it started.
SoakRun runOnce(int number, const QString &ini, int killAfterMs, Figures &figures)
{
    SoakRun run;
    run.number = number;
    QProcess process;
    run.started = QDateTime::currentDateTime();
    process.start(binary("korvsync"), {QStringLiteral("--ini"), ini});
    process.waitForStarted(30000);
    if (killAfterMs >= 0) {
        // waitForFinished() returns false on a timeout, but also for a process that has ended
        // already, so the state decides whether there is still something to kill.
        if (!process.waitForFinished(killAfterMs) && process.state() == QProcess::Running) {
            process.kill();
            process.waitForFinished(30000);
            run.killed = true;
            ++figures.killsHit;
            if (killAfterMs < 300)
                ++figures.killsEarly;
        } else {
            // The run ended before its moment came. It is then judged by its exit code like a run
            // that was never to be killed.
            ++figures.killsTooLate;
        }
    }
    // waitForFinished() answers false for a process that has ended already.
    if (!run.killed && process.state() != QProcess::NotRunning && !process.waitForFinished(180000)) {
        // A run still going after three minutes is ended by force and marked hung. The kill leaves
        // no normal exit, so it also counts as failed.
        process.kill();
        process.waitForFinished(30000);
        run.hung = true;
    }
    run.ended = QDateTime::currentDateTime();
    // A process killed from here reports a crash exit too, so both of those cases are taken out
    // first.
    run.crashed = !run.killed && !run.hung && process.exitStatus() == QProcess::CrashExit;
    // A crash or a kill gives -1, which keeps such a run from passing for one that ended with 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Without this the split would add an empty last line. Output that is empty altogether leaves
    // logLines empty, where a split would give one empty entry.
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    if (!out.isEmpty())
        run.logLines = out.split(QLatin1Char('\n'));
    run.errors = QString::fromUtf8(process.readAllStandardError());
    ++figures.runs;
    if (!run.killed)
        ++(run.exitCode == 0 ? figures.succeeded : figures.failed);
    return run;
}

bool parse(const QCoreApplication &app, Options &options)
{
    QCommandLineParser parser;
    parser.addOptions({
        {"seed", "seed of every random choice", "N"},
        {"minutes", "length of the faulted part of the soak", "M"},
        {"seconds", "length of the faulted part, in seconds", "S"},
        {"ci", "the bounded run of CI: seed 35, about 3 minutes"},
        {"stall", "the station's WebStallSeconds (default 2)", "S"},
        {"fault-share", "share of web exchanges faulted (default 0.4)", "F"},
        {"kill-share", "share of runs killed (default 0.15)", "F"},
        {"break", "breaks one invariant on purpose: web-id or mark", "what"},
        {"keep", "keeps the station's folder"},
    });
    parser.addHelpOption();
    // process() ends the program itself on --help and on an unknown option, so the lines below see
    // a valid command line.
    parser.process(app);
    if (parser.isSet("seed"))
        options.seed = parser.value("seed").toUInt();
    // Fractions are accepted: --minutes 0.5 gives 30000 ms. When --seconds is given as well, it
    // wins because it is read later.
    if (parser.isSet("minutes"))
        options.soakMs = qint64(parser.value("minutes").toDouble() * 60000);
    if (parser.isSet("seconds"))
        options.soakMs = qint64(parser.value("seconds").toDouble() * 1000);
    // Read after the length options so that it overrides them. The stall, fault and kill options
    // still apply to a --ci run.
    if (parser.isSet("ci")) {
        options.seed = 35;
        options.soakMs = 150 * 1000;
    }
    // Text that is no number reads as 0 and is raised to 1, so the limit is at least one second.
    if (parser.isSet("stall"))
        options.stallSeconds = std::max(1, parser.value("stall").toInt());
    if (parser.isSet("fault-share"))
        options.faultShare = parser.value("fault-share").toDouble();
    if (parser.isSet("kill-share"))
        options.killShare = parser.value("kill-share").toDouble();
    options.breaks = parser.value("break");
    options.keep = parser.isSet("keep");
    if (!options.breaks.isEmpty() && options.breaks != "web-id" && options.breaks != "mark") {
        std::cerr << "--break takes web-id or mark" << std::endl;
        return false;
    }
    // A length that cannot be read becomes 0, so it is refused here together with zero and
    // negative lengths.
    return options.soakMs > 0;
}

} // namespace

// Exits with 2 when the options or the set-up fail, with 1 when a check fails and with 0 when the
// soak passes. Set-up has a fixed order: lock folder, engine, station, web service, and then the
// first run.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app, options))
        return 2;

    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/korv-soak-XXXXXX"));
    folder.setAutoRemove(!options.keep);
    // The engine's shared lock files of this soak stay apart from every other user of the
    // machine's engine: a killed run can never hold up anybody else.
    QDir(folder.path()).mkdir(QStringLiteral("lock"));
    // Set before the engine is prepared and before any child starts, because korvdb and korvsync
    // inherit it from this process's environment.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder.filePath(QStringLiteral("lock"))));
    if (const Result<QString> engine = EmbeddedFirebird::prepare(); !engine) {
        std::cerr << engine.failure().reason.toStdString() << std::endl;
        return 2;
    }
    QString error;
    const QString ini = folder.filePath(QStringLiteral("KORVCon.ini"));
    const QString database = folder.filePath(QStringLiteral("korvcon.fdb"));
    std::cout << "soak seed " << options.seed << ", " << options.soakMs / 1000 << " s of faults, station in "
              << folder.path().toStdString() << std::endl;
    if (!provision(folder.path(), &error)) {
        std::cerr << "korvdb create failed: " << error.toStdString() << std::endl;
        return 2;
    }
    // The web service, the writer and this loop each have a generator of their own, with seeds 36,
    // 37 and 35 in the default run. A draw in one therefore never shifts the sequence of another.
    SoakWeb web(options.seed + 1, kUnitId, kUnitKey, options.stallSeconds);
    // The station has to get the same stall limit that the web service was built with, or the
    // delays meant to fall just before or after it would miss it.
    if (!web.start(ini, &error)
        || !ConfigFile(ini).writeString(QStringLiteral("Installation"), QStringLiteral("WebStallSeconds"),
                                        QString::number(options.stallSeconds))) {
        std::cerr << "web service: " << error.toStdString() << std::endl;
        return 2;
    }
    if (options.breaks == "web-id")
        web.breakWebIdOnce();

    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    OrderWriter writer(database, kUnitDatabaseId, options.seed + 2);
    Figures figures;
    std::vector<SoakRun> runs;
    web.setFaultShare(options.faultShare);
    writer.start();
    QElapsedTimer clock;
    clock.start();
    // The clock is read between runs, so a run begun just before the end is still finished. How
    // many runs fit depends on the machine's speed, even with the same seed.
    while (clock.elapsed() < options.soakMs) {
        const int number = int(runs.size()) + 1;
        // The number is set before the process starts, so the web service books the orders it
        // receives under the right run.
        web.setRun(number);
        if (share(random) < 0.15) {
            web.changeMasterData(random);
            ++figures.masterDataChanges;
        }
        int killAfterMs = -1;
        // One kill in three falls within the first 300 ms, the others between 300 and 3999 ms. The
        // value stays -1 when the run is to be left alone.
        if (share(random) < options.killShare)
            killAfterMs = random() % 3 == 0 ? int(random() % 300) : 300 + int(random() % 3700);
        runs.push_back(runOnce(number, ini, killAfterMs, figures));
        if (number % 25 == 0)
            std::cout << "run " << number << " at " << clock.elapsed() / 1000 << " s: " << figures.succeeded
                      << " succeeded, " << figures.failed << " failed, " << figures.killsHit << " killed" << std::endl;
    }

    // The end: faults off, writer stopped, then runs until two clean ones in a row.
    web.setFaultShare(0);
    // With the writer stopped, the final runs have a fixed set of changes to bring up. The
    // deliberate break below also comes after this, so no later write of the writer can cover it.
    writer.stop();
    if (options.breaks == "mark")
        std::cout << "break: order " << writer.changeWithoutMark() << " changed without its mark" << std::endl;
    int clean = 0;
    // A failure sets the count back to zero: success, failure, success, success ends after the
    // fourth run. After 20 attempts the loop gives up and the missing clean end is reported below.
    for (int attempt = 0; attempt < 20 && clean < 2; ++attempt) {
        const int number = int(runs.size()) + 1;
        web.setRun(number);
        // These runs are never killed and go into the same list with numbers that carry on, so the
        // checks see the whole history.
        runs.push_back(runOnce(number, ini, -1, figures));
        clean = runs.back().exitCode == 0 ? clean + 1 : 0;
        if (runs.back().exitCode != 0)
            std::cout << "final run " << number << " failed: " << runs.back().logLines.join(" | ").toStdString()
                      << runs.back().errors.toStdString() << std::endl;
    }
    web.stop();

    const OrderWriter::Figures written = writer.figures();
    std::cout << "runs " << figures.runs << " (" << figures.succeeded << " succeeded, " << figures.failed << " failed, "
              << figures.killsHit << " killed while running, " << figures.killsEarly << " of them in the first 300 ms; "
              << figures.killsTooLate << " kills came after the run ended)" << std::endl;
    const auto faults = web.faultCounts();
    int faulted = 0;
    std::cout << "faults:";
    // Starts at 1 to leave out Fault::None, which chooseFault() does not count.
    for (int kind = 1; kind < int(Fault::Count); ++kind) {
        faulted += faults[size_t(kind)];
        std::cout << (kind > 1 ? ", " : " ") << faultName(Fault(kind)) << " " << faults[size_t(kind)];
    }
    std::cout << " (" << faulted << " in all)" << std::endl;
    std::cout << "replies lost after the web stored the orders: " << web.repliesLostAfterStore()
              << "; orders stored by the web: " << web.ordersStored() << std::endl;
    std::cout << "orders written " << written.ordersInserted << ", changes " << written.changes << " (items added "
              << written.itemsAdded << ", removed " << written.itemsRemoved << ", receipts " << written.receiptsAdded
              << ", cancellations " << written.cancellations << "), writer transactions refused "
              << written.transactionsRefused
              << (written.lastRefusal.isEmpty() ? std::string() : " (last: " + written.lastRefusal.toStdString() + ")")
              << "; master data changes " << figures.masterDataChanges << std::endl;

    SoakChecks checks(options.seed, database);
    // The clean end is one more check beside those of SoakChecks, held as 1 or 0 so that it can be
    // added to either total.
    int endedClean = clean >= 2 ? 1 : 0;
    if (!endedClean)
        std::cout << "VIOLATION seed " << options.seed << ", run " << runs.size()
                  << ": the station did not end with two clean runs" << std::endl;
    std::cout << (endedClean ? "PASS " : "FAIL ") << "the station ends with two clean runs" << std::endl;
    checks.checkAll(web, runs);
    const int passed = checks.passed() + endedClean;
    const int failed = checks.failed() + (1 - endedClean);
    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    // A single failed check is enough for exit code 1, whatever the number that passed.
    return failed == 0 ? 0 : 1;
}
