// The sign-in's reading of "ws/getPassUsr.php": any text gives a reply or a WebReplyError.
#include "web/PasswordReply.h"
#include "web/WebReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const PasswordReply reply = readPasswordReply(text);
        if (reply.idErro != 0 && !reply.password.isEmpty())
            __builtin_trap(); // a refusal never carries a password
    } catch (const WebReplyError &) {
    }
    return 0;
}
