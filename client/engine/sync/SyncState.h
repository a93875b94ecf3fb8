#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <functional>

// One pending step of a run, as planned in SYNC_PATH.
struct SyncStep
{
    QString DT_MOVIMENTO; // "yyyy-mm-dd"
    QString HR_FROM;      // "yyyy-mm-dd hh:nn:ss"
    QString HR_TO;        // "yyyy-mm-dd hh:nn:ss"
    int ID_SYNC_PATH = 0;
    int OP_SENTIDO = 0; // 1 web to local, anything else local to web
    int NR_PASSADA = 0;

    bool operator==(const SyncStep &) const = default;
};

// Rows applied by the import in one run, named after the reply's keys, in log order.
struct SyncCounters
{
    int USERS = 0;
    int UFS = 0;
    int CIDADES = 0;
    int CLIFORS = 0;
    int PARAMS_UNI = 0;
    int PARAMS_USR = 0;
    int PRODSERV_DIVISAO = 0;
    int TABSPRECOS = 0;
    int PRODSERVS = 0;
    int CLASSGRPS = 0;
    int CLASSIS = 0;
    int CLIFORCLTPS = 0;
    int ESPECS = 0;
    int COLABS = 0;

    SyncCounters &operator+=(const SyncCounters &more)
    {
        for (int SyncCounters::*counter : all())
            this->*counter += more.*counter;
        return *this;
    }
    // Every counter, in log order.
    static constexpr std::array<int SyncCounters::*, 14> all()
    {
        return {&SyncCounters::USERS,
                &SyncCounters::UFS,
                &SyncCounters::CIDADES,
                &SyncCounters::CLIFORS,
                &SyncCounters::PARAMS_UNI,
                &SyncCounters::PARAMS_USR,
                &SyncCounters::PRODSERV_DIVISAO,
                &SyncCounters::TABSPRECOS,
                &SyncCounters::PRODSERVS,
                &SyncCounters::CLASSGRPS,
                &SyncCounters::CLASSIS,
                &SyncCounters::CLIFORCLTPS,
                &SyncCounters::ESPECS,
                &SyncCounters::COLABS};
    }
};

// The state of the synchronisation run, one per client, reset at the start of every run.
struct SyncRunState
{
    bool syncError = false; // the first failure of the run sets it
    QString syncLogText;    // the run's processing log, lines joined by "\r"
    QDateTime syncStart;
    bool syncNewVersionRequested = false;
    SyncCounters counters;
    QString syncPerMax;        // "yyyy-mm-dd hh:nn:ss"
    int ordersSent = 0;        // orders the web acknowledged and that got their web ids
    QString firstFailure;      // the log line of the run's first failure
    QList<SyncStep> syncSteps; // pending steps in execution order

    // The planner's line for a web that has no changed day; left out of the log of a run that
    // sent orders.
    static inline const QString NoUpdatesLine = QStringLiteral("Sem atualizações.");

    // How the run's start is written at the head of its log and as the time the data was
    // last brought up to date.
    static inline const QString StampFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");

    // Hears each line appended to the processing log, on the run's thread; may be empty.
    std::function<void(const QString &line)> lineAdded;

    // Appends one line to the processing log.
    void appendLog(const QString &line)
    {
        syncLogText += QLatin1Char('\r') + line;
        if (lineAdded)
            lineAdded(line);
    }
    // Records a failure: the error flag and its log line.
    void fail(const QString &line)
    {
        if (!syncError)
            firstFailure = line;
        syncError = true;
        appendLog(line);
    }
};
