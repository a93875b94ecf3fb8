#pragma once

#include "failure/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class Tdm;

// One recorded synchronisation run of LOGPROC.
struct LogEntry
{
    int ID_LOGPROC = 0;
    QDateTime DT_LOGPROC; // when the run started
    QString DS_LOGPROC;   // its processing log, lines joined by "\r"
};

// The most recent runs of every station sharing the database, newest (highest id) first,
// or the database's failure; the connection is closed on return.
Result<QList<LogEntry>> latestLogs(Tdm &dm, int count = 50);

// How a run ended, as its log says: a failure line, the stop at exit, or neither.
enum class RunOutcome {
    Completed,
    Failed,
    Stopped
};
RunOutcome desfecho(const QString &logText);

// The log viewer's list: each run's start "dd/mm/yyyy  hh:nn" and how it ended ("ok",
// "falhou", "interrompida"); runs that started in the same minute show their seconds too,
// so that no two lines read alike unless the runs do.
QStringList listTexts(const QList<LogEntry> &entries);
