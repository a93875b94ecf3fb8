#include "platform/ProcessLauncher.h"

#include <QFileInfo>
#include <QProcess>

bool startDetachedProgram(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory.isEmpty() ? QFileInfo(program).absolutePath() : workingDirectory);
    return process.startDetached();
}
