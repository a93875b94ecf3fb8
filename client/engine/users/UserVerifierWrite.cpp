#include "engine/users/UserVerifierWrite.h"

#include "engine/db/Tdm.h"
#include "security/PasswordVerifier.h"

void writeUserVerifier(Tdm &dm, int userId, const QString &password)
{
    // Only the verifier is kept; the password text goes no further than this.
    const QString verifier = PasswordVerifier::make(password);
    if (verifier.isEmpty())
        throw DbError("cannot make a password verifier");
    dm.executeOrThrow(QLatin1String(UserVerifierSql),
                      {{QStringLiteral("DSPASS"), verifier}, {QStringLiteral("IDUU"), userId}});
}
