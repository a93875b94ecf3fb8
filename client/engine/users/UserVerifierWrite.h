#pragma once

#include "failure/Result.h"

class QString;
class Tdm;

// The statement that gives a user (ID_USUARIO_UNIDADE, :IDUU) a password verifier (:DSPASS):
// the only form in which USUARIO keeps a password.
inline constexpr const char *UserVerifierSql =
    "UPDATE USUARIO SET DS_SENHA = :DSPASS WHERE ID_USUARIO_UNIDADE = :IDUU;";

// Makes the verifier of `password` and writes it as the user's, committed at once. The
// connection must be open; fails when the database refuses it or no verifier can be made.
Result<void> writeUserVerifier(Tdm &dm, int userId, const QString &password);
