#include "engine/sync/UserVerifiers.h"

#include "security/PasswordVerifier.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <system_error>

#include <sched.h>

namespace {

// The CPUs this process may run on: its affinity mask, and a CPU quota of its control
// group (a container's limit) when one is set.
unsigned usableCpus()
{
    unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (::sched_getaffinity(0, sizeof(mask), &mask) == 0)
        cpus = std::min(cpus, unsigned(std::max(1, CPU_COUNT(&mask))));
    // cgroup v2: "max 100000" without a quota, "150000 100000" for one and a half CPUs.
    QFile quota(QStringLiteral("/sys/fs/cgroup/cpu.max"));
    if (quota.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = quota.readLine(64).trimmed().split(' ');
        bool quotaOk = false;
        bool periodOk = false;
        const qint64 allowed = parts.value(0).toLongLong(&quotaOk);
        const qint64 period = parts.value(1).toLongLong(&periodOk);
        if (quotaOk && periodOk && allowed > 0 && period > 0)
            cpus = std::min(cpus, unsigned(std::max<qint64>(1, (allowed + period - 1) / period)));
    }
    return cpus;
}

} // namespace

unsigned UserVerifiers::defaultThreads()
{
    return std::clamp(usableCpus() - 1, 1u, MostThreads);
}

UserVerifiers::UserVerifiers(const QHash<int, QString> &passwords, unsigned threads, ThreadFactory startThread)
    : m_keys(passwords.keyBegin(), passwords.keyEnd())
{
    std::sort(m_keys.begin(), m_keys.end());
    m_passwords.reserve(m_keys.size());
    for (size_t i = 0; i < m_keys.size(); ++i) {
        m_passwords.push_back(passwords.value(m_keys[i]));
        m_slot.insert(m_keys[i], i);
    }
    m_made.resize(m_keys.size());
    m_done = std::make_unique<std::atomic<bool>[]>(m_keys.size());
    threads = threads == DefaultThreads ? defaultThreads() : std::min(threads, MostThreads);
    threads = unsigned(std::min<size_t>(threads, m_keys.size()));
    if (!startThread)
        startThread = [](std::function<void()> work) { return std::thread(std::move(work)); };
    m_workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        try {
            m_workers.push_back(startThread([this] { work(); }));
        } catch (const std::system_error &) {
            break; // the threads running do the work, or the caller does it all
        }
    }
}

UserVerifiers::~UserVerifiers()
{
    stop();
}

void UserVerifiers::stop()
{
    m_stopping = true;
    for (std::thread &worker : m_workers)
        if (worker.joinable())
            worker.join();
}

// Makes the verifier of the next key nobody has begun; false when none is left.
bool UserVerifiers::makeNext()
{
    if (m_stopping)
        return false;
    const size_t slot = m_next++;
    if (slot >= m_keys.size())
        return false;
    // No verifier for this password: its user row says so.
    QString verifier = PasswordVerifier::make(m_passwords[slot]).valueOr({});
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_made[slot] = std::move(verifier);
        m_done[slot] = true;
    }
    m_madeOne.notify_all();
    return true;
}

void UserVerifiers::work()
{
    while (makeNext()) {
    }
}

std::optional<QString> UserVerifiers::ready(int key) const
{
    const auto slot = m_slot.constFind(key);
    if (slot == m_slot.constEnd() || !m_done[*slot])
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_made[*slot];
}

QString UserVerifiers::take(int key, const std::function<bool()> &goOn, bool help)
{
    const auto slot = m_slot.constFind(key);
    if (slot == m_slot.constEnd())
        return {};
    // Rather than wait idle, make the verifiers nobody has begun: all of them are needed.
    // Without a background thread nobody else would.
    help = help || m_workers.empty();
    while (help && !m_done[*slot] && makeNext()) {
        if (goOn && !goOn())
            return {};
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_done[*slot]) {
        if (m_stopping && m_next <= *slot)
            return {};
        m_madeOne.wait_for(lock, std::chrono::milliseconds(100));
        if (goOn && !m_done[*slot]) {
            lock.unlock();
            if (!goOn())
                return {};
            lock.lock();
        }
    }
    return m_made[*slot];
}

QHash<int, QString> makeVerifiers(const QHash<int, QString> &passwords)
{
    UserVerifiers maker(passwords);
    std::vector<int> keys(passwords.keyBegin(), passwords.keyEnd());
    std::sort(keys.begin(), keys.end());
    QHash<int, QString> verifiers;
    verifiers.reserve(passwords.size());
    for (const int key : keys)
        verifiers.insert(key, maker.take(key));
    return verifiers;
}
