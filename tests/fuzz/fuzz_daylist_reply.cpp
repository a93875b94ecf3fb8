// The planning's reading of "lstDiasRefreshar2.php", and the strict validator the import
// and the export run first: a reply or a reply failure, and the two agree on what parses.
#include "web/DayListReply.h"
#include "web/WebReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const bool strict = WebReply::isStrictJson(text);
    const Result<DayListReply> reply = readDaysToRefresh(text);
    if (reply) {
        if (!strict)
            __builtin_trap(); // read as a reply, yet refused by the validator
        if (!reply->hasDays && !reply->days.empty())
            __builtin_trap();
    } else {
        if (reply.failure().reason.isEmpty())
            __builtin_trap(); // a failure always says why
        if (strict && reply.failure().kind == Failure::Kind::NotJson)
            __builtin_trap(); // passed the validator, yet did not parse
    }
    return 0;
}
