#pragma once

#include "failure/Failure.h"

#include <stdexcept>

// A transfer's failure raised: what() is its reason (UTF-8).
class TransferError : public std::runtime_error
{
public:
    explicit TransferError(Failure failure);
    // A failure of the transfer's own work, not of the peer (a file name refused).
    explicit TransferError(const QString &reason, Failure::Kind kind = Failure::Kind::Other);

    const Failure &failure() const { return m_failure; }

private:
    Failure m_failure;
};
