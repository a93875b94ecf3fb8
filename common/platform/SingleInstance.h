#pragma once

#include <QString>

// Refuses a second running copy of a program. The lock is named after the executable's
// file name without folder and extension, so a copy under another name runs freely.
// The lock is held for the life of the object and released by the system when the
// process ends, however it ends.
class SingleInstance
{
public:
    enum class Result { First, AlreadyRunning, Unavailable };

    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // First: this copy owns the lock. AlreadyRunning: another copy holds it.
    // Unavailable: no lock could be made at all (the program then starts normally).
    Result acquire();

    static QString nameForExecutable(const QString &executablePath);
    static QString lockPathFor(const QString &name);

private:
    QString m_name;
    int m_fd = -1;
};
