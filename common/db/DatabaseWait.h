#pragma once

#include <QString>

#include <cstdint>

// Every wait on a database server has a bound. The Firebird client waits for a server's
// answer in its socket without one, and a server that stops answering after the attach (its
// process stopped, its machine paused, a network that drops packets without a reset) is
// still acknowledged by its system's network stack, so no keep-alive ends the wait. While a
// DatabaseWait lives, a server that has not answered within the limit has this process's
// connections to it shut: the waiting call returns with a connection error, and that error
// (and any later one of the same connections) reads as silenceText().
// An embedded database (no host) is never watched: nothing waits on a peer.
class DatabaseWait
{
public:
    // The server this process's connections reach and how long a call may wait for it
    // (DatabaseLocation::applyTo sets it for every connection it prepares).
    static void watchServer(const QString &hostDb, int seconds);

    DatabaseWait();
    ~DatabaseWait();
    DatabaseWait(const DatabaseWait &) = delete;
    DatabaseWait &operator=(const DatabaseWait &) = delete;

    // The limit passed while this wait lived, and the connections were shut.
    bool expired() const;

    // "o servidor de banco de dados HOST não respondeu em N s" once a wait of this process
    // ran out, empty before.
    static QString silenceText();
    // A connection error that the shutting of a silent server's connections explains is said
    // as silenceText(); any other text is returned as it is.
    static QString explain(const QString &engineText);

private:
    std::uint64_t m_ticket = 0;
};
