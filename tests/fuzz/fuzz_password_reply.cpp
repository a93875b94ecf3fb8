// The sign-in's reading of "ws/getPassUsr.php": any text gives a reply or a reply failure.
#include "web/PasswordReply.h"
#include "web/WebReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const Result<PasswordReply> reply = readPasswordReply(text);
    if (reply && reply->idErro != 0 && !reply->password.isEmpty())
        __builtin_trap(); // a refusal never carries a password
    if (!reply && reply.failure().reason.isEmpty())
        __builtin_trap(); // a failure always says why
    return 0;
}
