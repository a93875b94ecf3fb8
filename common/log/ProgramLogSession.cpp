#include "log/ProgramLog.h"

#include "platform/VersionInfo.h"

#include <QFileInfo>

#include <unistd.h>

// Apart from the log itself, which the fuzz targets' readers link without the programs' version.
namespace ProgramLog {

Session::Session(const QString &program, const QString &iniPath, const Limits &limits)
{
    open(program, iniPath, limits);
    write("start", QStringLiteral("%1 %2 started, pid %3, INI %4, log folder %5")
                       .arg(program, TVersionInfo().fileVersion().text())
                       .arg(qint64(::getpid()))
                       .arg(QFileInfo(iniPath).absoluteFilePath(), folder()));
}

Session::~Session()
{
    write("end", m_exitKnown ? QStringLiteral("ended, exit code %1").arg(m_exitCode) : QStringLiteral("ended"));
    close();
}

int Session::ended(int exitCode)
{
    m_exitCode = exitCode;
    m_exitKnown = true;
    return exitCode;
}

} // namespace ProgramLog
