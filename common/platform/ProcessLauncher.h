#pragma once

#include <QString>
#include <QStringList>

// Starts a program as a new, independent process without waiting for it.
// Returns false when it could not be started.
bool startDetachedProgram(const QString &program, const QStringList &arguments = {},
                          const QString &workingDirectory = {});
