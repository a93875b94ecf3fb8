/*
 * Gives each failure kind its fixed log name and builds the exception that carries a failure,
 * whose what() is the UTF-8 reason.
 */
#include "web/TransferFailure.h"

const char *TransferFailure::kindName(Kind kind)
{
    switch (kind) {
    case Kind::None:
        return "None";
    case Kind::NoAddress:
        return "NoAddress";
    case Kind::RefusedAddress:
        return "RefusedAddress";
    case Kind::Unreachable:
        return "Unreachable";
    case Kind::Tls:
        return "Tls";
    case Kind::NoReply:
        return "NoReply";
    case Kind::TooLarge:
        return "TooLarge";
    case Kind::HttpStatus:
        return "HttpStatus";
    case Kind::LoginRefused:
        return "LoginRefused";
    case Kind::NotFound:
        return "NotFound";
    case Kind::WriteFailed:
        return "WriteFailed";
    case Kind::Cancelled:
        return "Cancelled";
    case Kind::Other:
        return "Other";
    }
    // Reached only by a value outside the enumerators: the switch has no default, so a compiler
    // can warn when a new kind lacks its name.
    return "Other";
}

// The base is initialised before the member, so the reason is read before the failure is moved
// from.
TransferError::TransferError(TransferFailure failure)
    : std::runtime_error(failure.reason.toStdString())
    , m_failure(std::move(failure))
{
}

TransferError::TransferError(const QString &reason, TransferFailure::Kind kind)
    : TransferError(TransferFailure::local(kind, reason))
{
}
