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

// Password verifiers for many users, each a memory-hard hash of tens of milliseconds (and
// some tens of MiB), made in the background while the caller goes on with other work, in
// ascending key order. A caller that needs one not yet made may help with those nobody has
// begun rather than wait idle. A password whose verifier cannot be made (the memory for
// its hash refused, say) maps to an empty text. Stopping (or destroying) the maker drops
// the verifiers not yet begun.
class UserVerifiers
{
public:
    // Starts a background thread running `work`; raises std::system_error when the system
    // refuses one (as std::thread does).
    using ThreadFactory = std::function<std::thread(std::function<void()> work)>;

    // `threads`: how many background threads make them (at most one per password and
    // MostThreads). By
    // default one per CPU this process may use but one, at least one and at most
    // MostThreads: each hash holds its own working memory. With none, or when the system
    // refuses to start the threads, take() makes them all on the caller's thread.
    static constexpr unsigned DefaultThreads = ~0u;
    static constexpr unsigned MostThreads = 4;
    explicit UserVerifiers(const QHash<int, QString> &passwords, unsigned threads = DefaultThreads,
                           ThreadFactory startThread = {});
    ~UserVerifiers();
    UserVerifiers(const UserVerifiers &) = delete;
    UserVerifiers &operator=(const UserVerifiers &) = delete;

    // The background threads the default gives on this machine, for this process.
    static unsigned defaultThreads();
    // The background threads actually running the work.
    unsigned threads() const { return unsigned(m_workers.size()); }

    // The verifier of `key` if already made (nullopt for a key without a password too).
    std::optional<QString> ready(int key) const;
    // The verifier of `key`, waited for with `goOn` called every 100 ms (false ends the
    // wait, with an empty text). With `help` (always when no background thread runs), the
    // verifiers nobody has begun are made here meanwhile (`goOn` is called after each).
    // Empty for a key without a password, and for one nobody had begun when the maker was
    // stopped.
    QString take(int key, const std::function<bool()> &goOn = {}, bool help = true);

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

// All the verifiers at once, on the default threads: what the maker above gives when waited for.
QHash<int, QString> makeVerifiers(const QHash<int, QString> &passwords);
