#include "db/LockWaitLimit.h"

#include "db/DatabaseErrorText.h"
#include "db/DatabaseWait.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <ibase.h>

namespace {

using Clock = std::chrono::steady_clock;

// One thread for the whole process: arming and disarming cost a lock and a wake-up, so
// the import's thousands of statements are not slowed down.
class Watchdog
{
public:
    Watchdog()
        : m_thread([this] { run(); })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    quint64 arm(isc_db_handle handle, int seconds)
    {
        const std::lock_guard lock(m_mutex);
        const quint64 ticket = ++m_lastTicket;
        m_armed.emplace(ticket, Entry{handle, Clock::now() + std::chrono::seconds(seconds)});
        m_wake.notify_one();
        return ticket;
    }

    // True when the statement was cancelled. A cancellation under way is waited for: the
    // attachment it uses must outlive it.
    bool disarm(quint64 ticket)
    {
        std::unique_lock lock(m_mutex);
        const auto found = m_armed.find(ticket);
        if (found != m_armed.end()) {
            m_armed.erase(found);
            return false;
        }
        m_cancelDone.wait(lock, [&] { return m_cancelling != ticket; });
        return m_fired.erase(ticket) > 0;
    }

    void setBeforeCancel(std::function<void()> beforeCancel)
    {
        const std::lock_guard lock(m_mutex);
        m_beforeCancel = std::move(beforeCancel);
    }

private:
    struct Entry
    {
        isc_db_handle handle;
        Clock::time_point deadline;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_armed.empty()) {
                m_wake.wait(lock);
                continue;
            }
            auto earliest = m_armed.begin();
            for (auto it = m_armed.begin(); it != m_armed.end(); ++it)
                if (it->second.deadline < earliest->second.deadline)
                    earliest = it;
            if (Clock::now() < earliest->second.deadline) {
                m_wake.wait_until(lock, earliest->second.deadline);
                continue;
            }
            // Still armed under the lock: the statement has not returned yet. Its disarm
            // now waits for the cancellation, which runs without the lock, so that the
            // statements of other connections arm and disarm meanwhile.
            const quint64 ticket = earliest->first;
            isc_db_handle handle = earliest->second.handle;
            m_armed.erase(earliest);
            m_cancelling = ticket;
            const std::function<void()> beforeCancel = m_beforeCancel;
            lock.unlock();
            if (beforeCancel)
                beforeCancel();
            ISC_STATUS_ARRAY status = {};
            fb_cancel_operation(status, &handle, fb_cancel_raise);
            lock.lock();
            m_fired.insert({ticket, true});
            m_cancelling = 0;
            m_cancelDone.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_cancelDone;
    quint64 m_cancelling = 0; // the ticket being cancelled, 0 when none
    std::function<void()> m_beforeCancel;
    std::map<quint64, Entry> m_armed;
    std::map<quint64, bool> m_fired;
    quint64 m_lastTicket = 0;
    bool m_stop = false;
    std::thread m_thread; // last: started once the members above exist
};

Watchdog &watchdog()
{
    static Watchdog instance;
    return instance;
}

bool attachmentOf(const QSqlQuery &query, isc_db_handle *handle)
{
    const QSqlDriver *driver = query.driver();
    if (!driver || driver->dbmsType() != QSqlDriver::Interbase)
        return false;
    const QVariant value = driver->handle();
    if (!value.isValid() || value.metaType().sizeOf() != qsizetype(sizeof(isc_db_handle)))
        return false;
    *handle = *static_cast<const isc_db_handle *>(value.constData());
    return *handle != 0;
}

bool isConflict(const QSqlError &error)
{
    // -913: deadlock / update conflicts with concurrent update (the holder committed
    // first); "lock conflict": a wait the engine itself refused.
    const QString text = error.text();
    return error.nativeErrorCode() == QLatin1String("-913") || text.contains(QLatin1String("lock conflict"))
           || text.contains(QLatin1String("update conflicts with concurrent update"));
}

} // namespace

LockWaitLimit::Outcome LockWaitLimit::exec(QSqlQuery &query, int seconds)
{
    const DatabaseWait serverWait;
    isc_db_handle handle = 0;
    if (seconds <= 0 || !attachmentOf(query, &handle)) {
        const bool ok = query.exec();
        const bool conflict = !ok && isConflict(query.lastError());
        return {ok, conflict, conflict ? inUseMessage(databaseErrorText(query.lastError())) : QString()};
    }
    Watchdog &dog = watchdog();
    const quint64 ticket = dog.arm(handle, seconds);
    const bool ok = query.exec();
    const bool cancelled = dog.disarm(ticket);
    if (cancelled) {
        // A cancellation that arrived as the statement ended would still be pending and
        // hit the attachment's next call: disabling and enabling clears it.
        ISC_STATUS_ARRAY status = {};
        fb_cancel_operation(status, &handle, fb_cancel_disable);
        fb_cancel_operation(status, &handle, fb_cancel_enable);
    }
    if (ok)
        return {true, false, {}};
    if (cancelled)
        return {false, true,
                inUseMessage(
                    QStringLiteral("outro programa está alterando o registro; a espera passou de %1 s").arg(seconds))};
    const bool conflict = isConflict(query.lastError());
    return {false, conflict, conflict ? inUseMessage(databaseErrorText(query.lastError())) : QString()};
}

void LockWaitLimit::setBeforeCancel(std::function<void()> beforeCancel)
{
    watchdog().setBeforeCancel(std::move(beforeCancel));
}

QString LockWaitLimit::inUseMessage(const QString &detail)
{
    return detail.trimmed().isEmpty() ? InUseText : InUseText + QStringLiteral(" - ") + detail.trimmed();
}
