#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Password verifiers for many users, each a memory-hard hash of tens of milliseconds, made
// in the background while the caller goes on with other work: on every core but the
// caller's, in ascending key order. A caller that needs one not yet made may help with
// those nobody has begun rather than wait idle. A password whose verifier cannot be made maps to an empty text.
// Stopping (or destroying) the maker drops the verifiers not yet begun.
class UserVerifiers
{
public:
    // `threads`: how many background threads make them (at most one per password); by
    // default one per core but one, and at least one. With none, take() makes them all.
    static constexpr unsigned OnePerCoreButOne = ~0u;
    explicit UserVerifiers(const QHash<int, QString> &passwords, unsigned threads = OnePerCoreButOne);
    ~UserVerifiers();
    UserVerifiers(const UserVerifiers &) = delete;
    UserVerifiers &operator=(const UserVerifiers &) = delete;

    // The verifier of `key` if already made (nullopt for a key without a password too).
    std::optional<QString> ready(int key) const;
    // The verifier of `key`, waited for with `whileWaiting` called every 100 ms. With
    // `help`, the verifiers nobody has begun are made here meanwhile (`whileWaiting` is
    // called after each). Empty for a key without a password.
    QString take(int key, const std::function<void()> &whileWaiting = {}, bool help = true);

    void stop();

private:
    bool makeNext();
    void work();

    std::vector<int> m_keys;
    std::vector<QString> m_passwords;
    std::vector<QString> m_made;
    std::unique_ptr<std::atomic<bool>[]> m_done;
    QHash<int, size_t> m_slot;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_madeOne;
    std::vector<std::thread> m_workers;
};

// All the verifiers at once, on every core: what the maker above gives when waited for.
QHash<int, QString> makeVerifiers(const QHash<int, QString> &passwords);
