#pragma once

#include "SoakWeb.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// One korvsync run as the soak saw it.
struct SoakRun
{
    int number = 0;
    bool killed = false;  // the soak killed it while it ran
    bool crashed = false; // it ended by a signal the soak did not send
    bool hung = false;    // it outlived every bound and was killed for it
    int exitCode = -1;
    QStringList logLines; // its processing log, as printed on standard output
    QString errors;       // its standard error
    QDateTime started;    // when it was started and when it had ended, on this machine's clock
    QDateTime ended;
};

// The invariants the soak checks at the end, each counted as passed or failed; every
// violation is printed with the seed, the run and the order, so the seed reproduces it.
class SoakChecks
{
public:
    SoakChecks(unsigned seed, QString databasePath);

    void checkAll(const SoakWeb &web, const std::vector<SoakRun> &runs);

    int passed() const { return m_passed; }
    int failed() const { return m_failed; }

private:
    struct Invariant;
    void checkOrders(const SoakWeb &web, Invariant &marks, Invariant &content, Invariant &children);
    void checkWebIdsUnique(const SoakWeb &web, Invariant &invariant);
    void checkImportedRows(const SoakWeb &web, Invariant &invariant);
    void checkLogEntries(const std::vector<SoakRun> &runs, Invariant &invariant);
    void checkValidation(Invariant &invariant);
    void close(Invariant &invariant);

    unsigned m_seed;
    QString m_databasePath;
    QString m_connection;
    int m_passed = 0;
    int m_failed = 0;
};
