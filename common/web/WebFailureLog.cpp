#include "web/WebFailureLog.h"

#include "log/ProgramLog.h"

void logWebFailure(const QString &host, const Failure &failure)
{
    if (!failure.failed())
        return;
    QString line = QStringLiteral("exchange with %1 failed (%2): %3")
                       .arg(host.isEmpty() ? QStringLiteral("(no address)") : host,
                            QString::fromLatin1(Failure::kindName(failure.kind)), failure.reason);
    if (!failure.detail.isEmpty())
        line += QStringLiteral(" [libcurl: %1]").arg(failure.detail);
    ProgramLog::write("web", line);
}
