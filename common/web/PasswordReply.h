#pragma once

#include "failure/Result.h"

#include <QString>

#include <string>

// The answer of "ws/getPassUsr.php": ID_ERRO, and the account's current password when
// ID_ERRO is 0.
struct PasswordReply
{
    int idErro = 0;
    QString password; // DS_PASSWORD, read only on success
};

// Reads the reply text (not empty); a text that cannot be read is a failure of the reply
// kinds (see WebReply).
Result<PasswordReply> readPasswordReply(const std::string &reply);
