#pragma once

#include <QString>

#include <functional>

class QSqlQuery;

// A statement that needs a row that another connection has changed and not committed
// waits for that connection, without end by default: other software holding a row would
// freeze the window. The limit cancels such a wait after a few seconds (the engine's own
// cancellation of the attachment's running statement, raised from a watchdog thread), and
// the failure is reported as the row being in use.
namespace LockWaitLimit {

constexpr int DefaultSeconds = 5;
// The installation setting (section "Installation") that changes the limit; 0 waits
// without end.
inline const QString SettingKey = QStringLiteral("LockTimeoutSeconds");
// What the user reads when a row is held by other software.
inline const QString InUseText = QStringLiteral("registro em uso");

struct Outcome
{
    bool ok = false;
    // The statement failed because another connection holds a row it needs: the wait
    // ran out, or the engine reported the conflict itself.
    bool rowInUse = false;
    // For a row in use: "registro em uso - " and what happened (how long it waited, or
    // the engine's report of the conflict).
    QString inUseMessage;
};

// Executes the prepared query, cancelling it when it runs longer than `seconds`
// (0 or less: no limit). Its error stays in query.lastError().
Outcome exec(QSqlQuery &query, int seconds);

// "registro em uso - " and the detail.
QString inUseMessage(const QString &detail);

// Called on the watchdog's thread just before it cancels a statement past its limit, with
// no lock held (other statements start and end meanwhile); empty by default. Tests slow
// a cancellation down with it.
void setBeforeCancel(std::function<void()> beforeCancel);

} // namespace LockWaitLimit
