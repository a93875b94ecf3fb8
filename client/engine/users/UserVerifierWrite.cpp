#include "engine/users/UserVerifierWrite.h"

#include "engine/db/Tdm.h"
#include "security/PasswordVerifier.h"

Result<void> writeUserVerifier(Tdm &dm, int userId, const QString &password)
{
    // Only the verifier is kept; the password text goes no further than this.
    const Result<QString> verifier = PasswordVerifier::make(password);
    if (!verifier)
        return verifier.failure();
    return dm.execute(QLatin1String(UserVerifierSql),
                      {{QStringLiteral("DSPASS"), *verifier}, {QStringLiteral("IDUU"), userId}});
}
