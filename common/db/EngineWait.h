#pragma once

#include <QString>

#include <cstdint>

struct DatabaseLocation;

// The embedded engine's calls that create, open, drop or close a database (not statements)
// go through memory that every process using the engine's lock folder on this machine shares
// (EmbeddedFirebird::lockFolder). Its mutexes are not robust: a process killed while holding
// one (inside a CREATE DATABASE) leaves it locked for as long as another process keeps that
// memory in use, and every later such call on the machine waits for ever, where nothing in
// the process can end the wait. While an EngineWait lives, a call on an embedded database
// (no host; a server's calls are DatabaseWait's) that has not returned within the location's
// waitSeconds is said as stallText(): in a program that asked for it, the program ends with
// it (ProgramEnd); in any other it goes to the program log.
class EngineWait
{
public:
    enum class Call {
        Create,
        Attach,
        Drop,
        Detach
    };

    // korvdb and korvsync: a call past its bound ends the program with `exitCode`.
    static void endProgramOnStall(int exitCode);

    EngineWait(const DatabaseLocation &location, Call call);
    ~EngineWait();
    EngineWait(const EngineWait &) = delete;
    EngineWait &operator=(const EngineWait &) = delete;

    // "o motor da base de dados não respondeu em N s ao abrir PATH: a memória compartilhada do
    // motor em LOCKFOLDER pode ter ficado travada por um processo encerrado; feche os programas
    // da estação e tente de novo"
    static QString stallText(int seconds, Call call, const QString &path, const QString &lockFolder);

private:
    std::uint64_t m_ticket = 0;
};
