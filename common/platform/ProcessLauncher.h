#pragma once

#include <QString>
#include <QStringList>

// Starts a program as a new, independent process without waiting for it.
// Returns false when it could not be started.
bool startDetachedProgram(const QString &program, const QStringList &arguments = {},
                          const QString &workingDirectory = {});

// Starts a program like startDetachedProgram and gives its process id, so that the caller
// can watch it without being its parent; 0 when it could not be started.
qint64 startWatchedProgram(const QString &program, const QStringList &arguments = {});

// Whether the process `pid` still runs (an ended one that nobody reaped yet counts as ended).
bool processRunning(qint64 pid);

// Asks the process to end, and ends it after `graceMs` when it did not.
void endProcess(qint64 pid, int graceMs = 3000);
