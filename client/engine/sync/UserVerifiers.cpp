#include "engine/sync/UserVerifiers.h"

#include "security/PasswordVerifier.h"

#include <algorithm>
#include <chrono>

UserVerifiers::UserVerifiers(const QHash<int, QString> &passwords, unsigned threads)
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
    if (threads == OnePerCoreButOne)
        threads = std::max(2u, std::thread::hardware_concurrency()) - 1;
    threads = unsigned(std::min<size_t>(threads, m_keys.size()));
    for (unsigned t = 0; t < threads; ++t)
        m_workers.emplace_back([this] { work(); });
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
    QString verifier = PasswordVerifier::make(m_passwords[slot]);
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

QString UserVerifiers::take(int key, const std::function<void()> &whileWaiting, bool help)
{
    const auto slot = m_slot.constFind(key);
    if (slot == m_slot.constEnd())
        return {};
    // Rather than wait idle, make the verifiers nobody has begun: all of them are needed.
    while (help && !m_done[*slot] && makeNext()) {
        if (whileWaiting)
            whileWaiting();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_done[*slot]) {
        if (m_stopping && m_next <= *slot)
            return {};
        m_madeOne.wait_for(lock, std::chrono::milliseconds(100));
        if (whileWaiting && !m_done[*slot]) {
            lock.unlock();
            whileWaiting();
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
