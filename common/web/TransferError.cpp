/*
 * Builds the exception from a failure, copying its reason into what() before the move.
 */
#include "web/TransferError.h"

TransferError::TransferError(Failure failure)
    : std::runtime_error(failure.reason.toStdString())
    , m_failure(std::move(failure))
{
}

TransferError::TransferError(const QString &reason, Failure::Kind kind)
    : TransferError(Failure::of(kind, reason))
{
}
