// The reading of "ws/infoVersion.php" (two arrays deep): a reply or a reply failure.
#include "web/VersionQuery.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const Result<VersionQuery::Reply> reply = VersionQuery::read(text);
    if (!reply) {
        if (reply.failure().reason.isEmpty())
            __builtin_trap(); // a failure always says why
        return 0;
    }
    if (reply->idErro != 0 && !reply->currentCode.isEmpty())
        __builtin_trap(); // VERSAO_ATUAL is read only on success
    if (reply->idErro == 0 && reply->currentCode.size() != 8)
        __builtin_trap(); // a code that is not eight digits is refused
    return 0;
}
