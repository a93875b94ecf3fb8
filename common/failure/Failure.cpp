/*
 * Derives two texts from a failure without changing it: its reason with a place in front, and a
 * fixed English name for its kind.
 */
#include "failure/Failure.h"

// Each call puts its text in front, so places are added from the inside out: "disco cheio" through
// within("a.ini") and then within("sync") reads "sync: a.ini: disco cheio", while the cause is
// still "disco cheio".
Failure Failure::within(const QString &where) const
{
    Failure placed = *this;
    placed.reason = where + QStringLiteral(": ") + reason;
    return placed;
}

const char *Failure::kindName(Kind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a kind added without a name.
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
    case Kind::Cancelled:
        return "Cancelled";
    case Kind::NotJson:
        return "NotJson";
    case Kind::WrongShape:
        return "WrongShape";
    case Kind::MissingMember:
        return "MissingMember";
    case Kind::WrongType:
        return "WrongType";
    case Kind::Database:
        return "Database";
    case Kind::RowInUse:
        return "RowInUse";
    case Kind::NoSpace:
        return "NoSpace";
    case Kind::BadValue:
        return "BadValue";
    case Kind::WriteFailed:
        return "WriteFailed";
    case Kind::ReadFailed:
        return "ReadFailed";
    case Kind::BadPackage:
        return "BadPackage";
    case Kind::BadSignature:
        return "BadSignature";
    case Kind::Stopped:
        return "Stopped";
    case Kind::Other:
        return "Other";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "Other";
}
