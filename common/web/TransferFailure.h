#pragma once

#include <QString>

#include <stdexcept>

// Why a transfer with a peer did not complete: a web exchange, a download, a file from the
// file server, a connection check. One form for all of them:
// - `reason`: what windows and logs show, a Portuguese sentence that names the peer
//   ("sem resposta do serviço web em 60 s", "arquivo não encontrado no servidor de arquivos
//   files:21");
// - `cause`: what went wrong alone, in the same language, for a line that names the peer or
//   the step itself ("sem resposta em 60 s", "certificado vencido");
// - `detail`: libcurl's own text (English), for the program log only, never for the user.
struct TransferFailure
{
    enum class Kind {
        None,           // the transfer completed
        NoAddress,      // no address configured
        RefusedAddress, // not an address of the peer's protocols: nothing was sent
        Unreachable,    // unknown host, no route, connection refused or not taken in time
        Tls,            // the certificate does not verify, or the secure handshake failed
        NoReply,        // the peer went silent past the stall limit, or the overall limit passed
        TooLarge,       // the body passed its bound, or the memory left
        HttpStatus,     // an HTTP status the transfer does not take
        LoginRefused,   // the file server refused the user and the password
        NotFound,       // the file server has no such file
        WriteFailed,    // what arrived could not be written where it goes
        Cancelled,      // the transfer's cancel flag was set
        Other,          // the connection broke off, or anything else
    };
    Kind kind = Kind::None;
    QString reason;
    QString cause;
    QString detail;

    bool failed() const { return kind != Kind::None; }

    // A failure on this side of the transfer (a local file that could not be written, a file
    // name refused): the reason is its cause as well, and libcurl has nothing to add.
    static TransferFailure local(Kind kind, const QString &reason) { return {kind, reason, reason, {}}; }

    // The kind's name as the program log writes it ("Unreachable", "Tls" ...).
    static const char *kindName(Kind kind);
};

// A transfer's failure raised: what() is its reason (UTF-8).
class TransferError : public std::runtime_error
{
public:
    explicit TransferError(TransferFailure failure);
    // A failure of the transfer's own work, not of the peer (a file name refused).
    explicit TransferError(const QString &reason, TransferFailure::Kind kind = TransferFailure::Kind::Other);

    const TransferFailure &failure() const { return m_failure; }

private:
    TransferFailure m_failure;
};
