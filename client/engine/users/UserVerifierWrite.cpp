#include "engine/users/UserVerifierWrite.h"

#include "engine/db/Tdm.h"
#include "security/PasswordVerifier.h"

Result<void> writeUserVerifier(Tdm &dm, int userId, const QString &password)
{
    // Only the verifier is kept; the password text goes no further than this.
    const QString verifier = PasswordVerifier::make(password);
    if (verifier.isEmpty())
        return Failure::of(Failure::Kind::Other, QStringLiteral("cannot make a password verifier"));
    return dm.execute(QLatin1String(UserVerifierSql),
                      {{QStringLiteral("DSPASS"), verifier}, {QStringLiteral("IDUU"), userId}});
}
