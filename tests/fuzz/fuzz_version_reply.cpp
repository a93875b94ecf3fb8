// The reading of "ws/infoVersion.php" (two arrays deep): a reply or a WebReplyError.
#include "web/VersionReply.h"
#include "web/WebReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const VersionReply reply = leia_resposta_versao(text);
        if (reply.idErro != 0 && !reply.versaoAtual.isEmpty())
            __builtin_trap(); // VERSAO_ATUAL is read only on success
    } catch (const WebReplyError &) {
    }
    return 0;
}
