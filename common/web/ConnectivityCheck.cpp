#include "web/ConnectivityCheck.h"

#include "web/Transfer.h"

#include "log/ProgramLog.h"

#include <QDeadlineTimer>
#include <QUrl>

namespace {

constexpr int kAttempts = 2;

// One connection attempt, given up when the deadline passes; `cause` gets why one that
// ended early failed.
bool attempt(const QString &address, const QString &caFile, const QDeadlineTimer &deadline, QString &cause)
{
    Transfer transfer(CurlEasy::Use::Web, caFile, {});
    const TransferResult result = transfer.connect(address, deadline);
    if (result.completed())
        return true;
    if (!result.failure.cause.isEmpty())
        cause = result.failure.cause;
    return false;
}

} // namespace

bool checkWebConnection(std::chrono::milliseconds wait, const QString &probeAddress, const QString &caFile,
                        QString *why)
{
    // Only an https:// probe is made; any other address never counts as reachable.
    if (!CurlEasy::allows(CurlEasy::Use::Web, probeAddress)) {
        if (why)
            *why = QStringLiteral("%1: o endereço de verificação não é https://").arg(probeAddress);
        return false;
    }
    const QDeadlineTimer deadline(wait);
    QString cause = QStringLiteral("sem resposta em %1 ms").arg(wait.count());
    for (int made = 0; made < kAttempts && !deadline.hasExpired(); ++made)
        if (attempt(probeAddress, caFile, deadline, cause))
            return true;
    ProgramLog::write("web", QStringLiteral("connectivity probe to %1 failed within %2 ms [%3]")
                                 .arg(QUrl(probeAddress).host())
                                 .arg(qint64(wait.count()))
                                 .arg(cause));
    if (why)
        *why = QStringLiteral("%1: %2").arg(probeAddress, cause);
    return false;
}
