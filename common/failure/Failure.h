#pragma once

#include <QString>

// Why a piece of work did not complete, in one form for the whole program: a web exchange,
// a download, a database statement, a reply that cannot be read, a file that cannot be
// written, a run that was asked to stop.
// - `kind`: what sort of failure, for the caller that acts on it (retry, report, stop);
// - `reason`: what windows and logs show, a Portuguese sentence that names the peer or the
//   thing ("sem resposta do serviço web em 60 s", "base de dados não conectada");
// - `cause`: what went wrong alone, in the same language, for a line that names the peer or
//   the step itself ("sem resposta em 60 s", "certificado vencido"); the reason when the
//   failure has no peer;
// - `detail`: a library's own text (libcurl's, the database driver's), for the program log
//   only, never for the user.
struct Failure
{
    enum class Kind {
        None, // the work completed

        // Transfers with a peer
        NoAddress,      // no address configured
        RefusedAddress, // not an address of the peer's protocols: nothing was sent
        Unreachable,    // unknown host, no route, connection refused or not taken in time
        Tls,            // the certificate does not verify, or the secure handshake failed
        NoReply,        // the peer went silent past the stall limit, or the overall limit passed
        TooLarge,       // the body passed its bound, or the memory left
        HttpStatus,     // an HTTP status the transfer does not take
        LoginRefused,   // the file server refused the user and the password
        NotFound,       // the file server has no such file
        Cancelled,      // the transfer's cancel flag was set

        // Replies of the web service
        NotJson,       // the text is not JSON
        WrongShape,    // JSON, but not the list or object expected
        MissingMember, // a member the reply must carry is missing
        WrongType,     // a member of the wrong type, or a value out of its range

        // The database
        Database, // the database refused a statement, or could not be reached or opened
        RowInUse, // a row held by another connection past the lock wait
        NoSpace,  // the disk of the database or of a file is full

        // Local work
        BadValue,     // a value that cannot be read or converted (a date, a decimal, a field)
        WriteFailed,  // a local file or folder that could not be written, moved or flushed
        ReadFailed,   // a local file that could not be read
        BadPackage,   // an update package that cannot be installed as it is
        BadSignature, // a package or statement whose signature does not verify
        Stopped,      // the work was asked to stop and stopped at a safe point

        Other, // anything else (a connection that broke off, a library's refusal)
    };
    Kind kind = Kind::None;
    QString reason;
    QString cause;
    QString detail;

    bool failed() const { return kind != Kind::None; }

    // A failure whose reason is its cause as well (no peer to name apart).
    static Failure of(Kind kind, const QString &reason, const QString &detail = {})
    {
        return {kind, reason, reason, detail};
    }

    // The same failure with where it happened before its reason: "WHERE: reason". The
    // cause and the detail are kept.
    Failure within(const QString &where) const;

    // The kind's name as the program log writes it ("Unreachable", "Database" ...).
    static const char *kindName(Kind kind);
};
