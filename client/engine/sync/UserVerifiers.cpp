#include "engine/sync/UserVerifiers.h"

#include "security/PasswordVerifier.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

QHash<int, QString> makeVerifiers(const QHash<int, QString> &passwords)
{
    const std::vector<int> keys(passwords.keyBegin(), passwords.keyEnd());
    std::vector<QString> made(keys.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < keys.size(); i = next++)
            made[i] = PasswordVerifier::make(passwords.value(keys[i]));
    };
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), keys.size());
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();

    QHash<int, QString> verifiers;
    verifiers.reserve(qsizetype(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i)
        verifiers.insert(keys[i], made[i]);
    return verifiers;
}
