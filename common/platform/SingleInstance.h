#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

// Refuses a second running copy of a program in one installation. The lock is named after
// the executable's file name without folder and extension and after the folder it runs from
// (the installation, whose INI file is there), so a copy under another name, or another
// station's installation in another folder, runs freely.
// The lock is held for the life of the object and released by the system when the
// process ends, however it ends.
//
// The copy that holds the lock may also listen on a local socket named after the lock: a
// second start, refused by the lock, calls there so that the running copy can show itself.
// The lock alone says whether another copy runs; the socket only carries the call.
class SingleInstance
{
public:
    enum class Result {
        First,
        AlreadyRunning,
        Unavailable,
        Refused
    };

    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // First: this copy owns the lock. AlreadyRunning: another copy holds it.
    // Unavailable: no lock could be made at all (the program then starts normally).
    // Refused: the lock file is there but may not be used (another user's file, or a
    // symbolic link, which is never followed): whether another copy runs cannot be known,
    // and problem() says why, naming the file.
    Result acquire();
    // Why the last acquire() was Refused, in the station's language; empty otherwise.
    const QString &problem() const { return m_problem; }

    // Only for the holder of the lock, with an application object: answers the calls of
    // later starts, running `called` on the GUI thread for each. False when the socket
    // cannot be opened (the program runs on; later starts just end).
    bool listen(std::function<void()> called);

    // For a start refused by the lock: calls the running copy and waits up to `timeoutMs`
    // for its answer. True when it answered.
    bool callRunning(int timeoutMs = 3000) const;

    // "KORVCon-<12 hex digits of the folder>" for ".../KORVCon".
    static QString nameForExecutable(const QString &executablePath);
    static QString lockPathFor(const QString &name);
    static QString socketPathFor(const QString &name);

private:
    QString m_name;
    QString m_problem;
    int m_fd = -1;
    std::unique_ptr<QLocalServer> m_server;
};
