// Start-up time of the client against its yardstick, in one run: from starting the
// process to the first painted window, for
//   - the client: the same start as the program entry (INI check, database module,
//     main window on a configured station, version check off), and
//   - a bare Qt window that attaches the same database once.
// Each is started afresh several times, alternating; the medians and their ratio are
// printed. Usage: bench_start [repetitions]
#include "windows/ClientStart.h"
#include "windows/DialogPrompter.h"
#include "windows/TfMMenu.h"

#include "config/ConfigFile.h"
#include "db/DatabaseCreator.h"
#include "db/EmbeddedFirebird.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Once the first paint of `window` has been flushed, say so on stdout and quit.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->window() == m_window) {
                m_seen = true;
                QTimer::singleShot(0, [] {
                    std::fputs("painted\n", stdout);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            }
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_seen = false;
};

int runClient(int argc, char *argv[], const QString &iniPath)
{
    SingleInstance instance(SingleInstance::nameForExecutable(QString::fromLocal8Bit(argv[0])));
    if (instance.acquire() == SingleInstance::Result::AlreadyRunning)
        return 1;
    QApplication app(argc, argv);
    ClientStart::nameApplication();
    DialogPrompter prompter;
    std::unique_ptr<FirstPaint> watch;
    return ClientStart::run(iniPath, prompter,
                            [&watch](TfMMenu &window) { watch = std::make_unique<FirstPaint>(&window); });
}

int runBare(int argc, char *argv[], const QString &databasePath)
{
    QApplication app(argc, argv);
    static_cast<void>(EmbeddedFirebird::prepare()); // the open below fails without an engine
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bare"));
        db.setDatabaseName(databasePath);
        db.setUserName(QStringLiteral("SYSDBA"));
        if (!db.open())
            return 1;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(1000, 600);
    FirstPaint watch(&window);
    window.show();
    return app.exec();
}

// Milliseconds from starting the process to its "painted" line; negative on failure.
double timeOne(const QString &self, const QStringList &arguments)
{
    QProcess child;
    child.setProgram(self);
    child.setArguments(arguments);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start();
    double elapsed = -1;
    while (child.waitForReadyRead(30000)) {
        if (child.readAll().contains("painted")) {
            elapsed = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!child.waitForFinished(30000))
        child.kill();
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--client")
        return runClient(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "--bare")
        return runBare(argc, argv, QString::fromLocal8Bit(argv[2]));

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 9;

    // A configured station: INI file and database with the unit's parameters.
    QString error;
    if (const Result<QString> engine = EmbeddedFirebird::prepare(); !engine) {
        std::fprintf(stderr, "%s\n", qPrintable(engine.failure().reason));
        return 1;
    }
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit()); // private to this user, as the platform wants
    DatabaseLocation location;
    location.path = dir.filePath(QStringLiteral("korvcon.fdb"));
    Result<void> created = DatabaseCreator::createWithSchema(location);
    if (created)
        created = DatabaseCreator::runStatements(
            location, {QStringLiteral("INSERT INTO PARAMETRO VALUES ('pNM_UNIDADE', 'Unidade Demonstração')"),
                       QStringLiteral("INSERT INTO PARAMETRO VALUES ('pID_UNIDADE', '12')"),
                       QStringLiteral("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT_PROCSE', '03/02/2026 10:11:12')")});
    if (!created) {
        std::fprintf(stderr, "%s\n", qPrintable(created.failure().reason));
        return 1;
    }
    const ConfigFile ini(dir.filePath(QStringLiteral("KORVCon.ini")));
    (void)ini.writeString(QStringLiteral("InfoDispositivo"), QStringLiteral("ID_UNIDADE_ESTACAO"), QStringLiteral("1"));
    (void)ini.writeString(QStringLiteral("InfoDispositivo"), QStringLiteral("NM_ESTACAO"), QStringLiteral("Recepção"));
    (void)ini.writeString(QStringLiteral("Database"), QStringLiteral("HostDB"), QString());
    (void)ini.writeString(QStringLiteral("Database"), QStringLiteral("PathDB"), location.path);

    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> client, bare;
    // One unmeasured start of each warms the file cache.
    timeOne(self, {QStringLiteral("--client"), ini.path()});
    timeOne(self, {QStringLiteral("--bare"), location.path});
    for (int i = 0; i < repetitions; ++i) {
        const double c = timeOne(self, {QStringLiteral("--client"), ini.path()});
        const double b = timeOne(self, {QStringLiteral("--bare"), location.path});
        if (c < 0 || b < 0) {
            std::fprintf(stderr, "a start did not paint its window\n");
            return 1;
        }
        client.push_back(c);
        bare.push_back(b);
    }
    const double c = median(client);
    const double b = median(bare);
    std::printf("start to first painted window (median of %d, platform %s):\n"
                "  client %.1f ms, bare window attaching the database once %.1f ms, ratio %.2f\n",
                repetitions, qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default" : qgetenv("QT_QPA_PLATFORM").constData(),
                c, b, c / b);
    return 0;
}
