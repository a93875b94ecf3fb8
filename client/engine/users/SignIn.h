#pragma once

#include "failure/Result.h"

#include <QString>

class Tdm;

// The sign-in check: the local user table first, the web service's current password only
// when the local check fails. Widget-free; the main window shows the outcome.
class SignIn
{
public:
    struct Result
    {
        bool signedIn = false;
        int userId = 0;        // ID_USUARIO_UNIDADE when signed in
        QString message;       // for the message bar when not signed in
        bool webAsked = false; // the web service was asked for the password
    };

    explicit SignIn(Tdm &dm);

    // `email` and `password` exactly as typed.
    Result acessar(const QString &email, const QString &password);

    // The first stored e-mail (in sort order) that begins with `typed`, taken literally;
    // empty when none does. Leaves the connection closed.
    QString firstEmail(const QString &typed);

    // The e-mail of a user, empty when there is none.
    QString emailOfUser(int userId);

private:
    struct WebAnswer
    {
        bool matches = false;
        QString message;
        QString password;
    };
    // The local check, then the web's when it fails: the outcome in `result`, or the
    // database failure that stopped it.
    ::Result<void> check(const QString &mail, const QString &password, Result &result);
    ::Result<WebAnswer> askWeb(const QString &email, const QString &password);

    Tdm &m_dm;
};
