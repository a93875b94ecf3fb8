#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class Tdm;

// One recorded synchronisation run of LOGPROC.
struct LogEntry
{
    int ID_LOGPROC = 0;
    QDateTime DT_LOGPROC; // when the run started
    QString DS_LOGPROC;   // its processing log, lines joined by "\r"
};

// The most recent runs of every station sharing the database, newest (highest id) first.
// Raises DbError when the database cannot be read; the connection is closed on return.
QList<LogEntry> ultimos_logs(Tdm &dm, int count = 50);
