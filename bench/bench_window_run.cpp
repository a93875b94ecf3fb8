// How live the main window stays while a large day is imported: a station's first
// synchronisation of one day of 20,000 clients (with phones, e-mail and address) and 200
// users, served by the local web service in a process of its own, started as F5 starts it.
//
// A 10 ms timer on the window's thread records the longest stretch in which it was not
// served (the window's event loop could not run: no repaint, no input). Two seconds into
// the run, Ajuda › Sobre is asked for as the menu asks (a queued call on the window's
// thread) and the time until the About window shows is taken; a run over before then
// leaves About out and says so. Yardstick for the run's length: the same day imported by
// the engine alone (SyncRun on this thread, no window), in the same process, on a second
// station.
//
// bench_window_run [clients] [users] [about: 1, or 0 to leave About out]
#include "BenchSupport.h"
#include "GeneratedUnit.h"
#include "ServiceProcess.h"

#include "fixtures/CannedPrompter.h"

#include "engine/sync/BackgroundSyncRun.h"
#include "engine/sync/SyncRun.h"
#include "engine/sync/WebStepExecutor.h"
#include "windows/TfAbout.h"
#include "windows/TfMMenu.h"
#include "db/EmbeddedFirebird.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using namespace GeneratedUnit;

const std::string kDay = "2024-03-01";
// About is asked this long into the window's run, and must have shown within the limit.
constexpr int AboutAskedAfterMs = 2000;
constexpr double AboutShowLimitS = 10;

std::string dayList()
{
    return R"([{"ID_ERRO":0,"DS_ERRO":"","QT_DIAS_REFRESHAR":1,"DT_PER_MIN":")" + kDay + R"( 08:00:00","DT_PER_MAX":")"
           + kDay + R"( 18:00:00","DIAS_REFRESHAR":[[")" + kDay + "\",1]]}]";
}

std::string dayReply(int clients, int users)
{
    return reply(array("USERS", 1, users, userRow) + ","
                 + array("CLIFORS", 1, clients, [](int i) { return clientRow(i, true); }));
}

bool openStation(BenchStation &station, ServiceProcess &service)
{
    return station.openWith(
        [&service](const QString &ini) { return service.configure(ini); },
        {QStringLiteral("UPDATE OR INSERT INTO PARAMETRO VALUES ('pID_UNIDADE', '1') MATCHING (ID_PARAMETRO)"),
         QStringLiteral("UPDATE OR INSERT INTO PARAMETRO VALUES ('pCD_KEY_UNIDADE', 'KEY') MATCHING (ID_PARAMETRO)")});
}

// Watches the window's event loop: the longest time between two timeouts of a 10 ms timer.
class LoopWatch : public QObject
{
public:
    LoopWatch()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = seconds(m_clock);
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

// Serves the window's events (sleeping between them, as an application's loop does) while
// `busy` holds.
void waitWhile(const std::function<bool()> &busy)
{
    while (busy()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const int served = serveIfAsked(argc, argv); served >= 0)
        return served;
    const int clients = argc > 1 ? std::max(3, atoi(argv[1])) : 20000;
    const int users = argc > 2 ? std::max(3, atoi(argv[2])) : 200;
    const bool askAbout = argc > 3 ? atoi(argv[3]) != 0 : true;
    QString error;
    if (const Result<QString> engine = EmbeddedFirebird::prepare(); !engine) {
        std::fprintf(stderr, "%s\n", qPrintable(engine.failure().reason));
        return 1;
    }
    const std::string day = dayReply(clients, users);
    ServiceProcess service;
    if (!service.start(QCoreApplication::applicationFilePath(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    bool queued = true;
    for (int run = 0; run < 3; ++run)
        queued = queued && service.enqueue("/ws/lstDiasRefreshar2.php", dayList())
                 && service.enqueue("/ws/refreshaDia_W2L.php", day);
    BenchStation windowStation;
    BenchStation engineStation;
    BenchStation workerStation;
    if (!queued || !openStation(windowStation, service) || !openStation(engineStation, service)
        || !openStation(workerStation, service))
        return 1;

    // The window's run, F5 as a user presses it.
    CannedPrompter prompter;
    TfMMenu window(*windowStation.dm, &prompter);
    window.resize(1100, 650);
    window.show();
    LoopWatch watch;
    double aboutAsked = -1;
    double aboutShown = -1;
    bool aboutLeftOut = false; // asked, but not opened by the time the bench moved on
    QElapsedTimer clock;
    // Stopped when the run ends first: About opened after the run would have nothing to close it.
    QTimer aboutAsk;
    aboutAsk.setSingleShot(true);
    aboutAsk.setInterval(AboutAskedAfterMs);
    QObject::connect(&aboutAsk, &QTimer::timeout, &window, [&] {
        aboutAsked = seconds(clock);
        QTimer::singleShot(0, &window, [&window, &aboutLeftOut] {
            if (!aboutLeftOut)
                window.aboutClicked();
        });
    });
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *about = qobject_cast<TfAbout *>(QApplication::activeModalWidget())) {
            if (aboutShown < 0)
                aboutShown = seconds(clock);
            about->close();
        }
    });
    closer.start();
    clock.start();
    watch.start();
    if (askAbout)
        aboutAsk.start();
    window.refreshClicked();
    waitWhile([&window] { return window.syncActive(); });
    const double windowRun = seconds(clock);
    watch.stop();
    aboutAsk.stop();
    // Asked just before the run ended: About still opens from the queue, and is closed.
    if (aboutAsked >= 0)
        waitWhile([&] { return aboutShown < 0 && seconds(clock) - aboutAsked < AboutShowLimitS; });
    aboutLeftOut = aboutShown < 0;
    closer.stop();
    if (window.lastRun().syncError) {
        std::fprintf(stderr, "the window's run failed:\n%s\n",
                     qPrintable(QString(window.lastRun().syncLogText).replace('\r', '\n')));
        return 1;
    }

    // Yardstick: the engine alone on this thread.
    SyncRunState state;
    const std::unique_ptr<SyncStepExecutor> web = makeWebStepExecutor(*engineStation.dm, state, {});
    clock.restart();
    const SyncRun::Outcome outcome =
        SyncRun(*engineStation.dm, state, prompter, *web).execute().valueOr(SyncRun::Outcome::Failed);
    const double engineRun = seconds(clock);
    if (outcome != SyncRun::Outcome::Succeeded) {
        std::fprintf(stderr, "the engine's run failed\n");
        return 1;
    }

    // The same run on its worker thread, without a window.
    SyncRunState workerState;
    BackgroundSyncRun worker;
    BackgroundSyncRun::Request request;
    request.iniPath = workerStation.dm->iniPath();
    request.location = workerStation.dm->location();
    request.state = &workerState;
    request.prompter = &prompter;
    clock.restart();
    worker.start(request);
    waitWhile([&worker] { return worker.active(); });
    const double workerRun = seconds(clock);

    std::printf("one day of %d clients (with children) and %d users, started by F5\n", clients, users);
    std::printf("window's run %.2f s; the engine alone %.2f s (ratio %.3f)\n", windowRun, engineRun,
                windowRun / engineRun);
    std::printf("the same run on its worker thread without a window: %.2f s\n", workerRun);
    std::printf("longest stretch without the window's event loop: %.0f ms (target at most 100 ms)\n",
                watch.longest() * 1000);
    if (!askAbout)
        std::printf("Ajuda > Sobre during the run: left out\n");
    else if (aboutAsked < 0)
        std::printf("Ajuda > Sobre during the run: not asked, the run ended before %d ms\n", AboutAskedAfterMs);
    else if (aboutShown < 0)
        std::printf("Ajuda > Sobre during the run: not shown within %.0f s of being asked\n", AboutShowLimitS);
    else
        std::printf("Ajuda > Sobre during the run: shown %.0f ms after it was asked (target at most 500 ms)\n",
                    (aboutShown - aboutAsked) * 1000);
    return 0;
}
