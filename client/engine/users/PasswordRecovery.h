#pragma once

#include "failure/Result.h"

#include <QString>

class Tdm;

// Asks the web service to send password-reset instructions to a local user's e-mail.
// Widget-free; the recovery dialog shows the outcome. Nothing is written anywhere.
class PasswordRecovery
{
public:
    enum class Outcome {
        Sent,      // the web service took the request
        Refused,   // a message for the dialog's message line
        Unexpected // a database or reply error: a message box with `message`
    };
    struct Result
    {
        Outcome outcome = Outcome::Refused;
        QString message;
        bool webAsked = false;
    };

    static const QString EmptyMessage;     // "INFORME UM EMAIL"
    static const QString InvalidMessage;   // "EMAIL INVÁLIDO"
    static const QString UnknownMessage;   // "EMAIL NÃO CADASTRADO"
    static const QString NoReplyMessage;   // "ERRO (API WEB)"
    static const QString UnexpectedPrefix; // "Erro ao redefinir senha"

    explicit PasswordRecovery(Tdm &dm);

    // `typed` as the user typed it: trimmed for the checks and the local lookup (case as
    // typed), sent lower-cased.
    Result recupera(const QString &typed);

private:
    // The local user of the e-mail, 0 when none.
    ::Result<int> userOfEmail(const QString &mail);

    Tdm &m_dm;
};
