// The import reads a large reply a part at a time: every valid JSON text split into the
// elements of its arrays and the members of its objects, each part parsed alone, must give
// what parsing the text whole gives, at every level.
#include "web/JsonParts.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using nlohmann::json;

void agree(std::string_view text, const json &whole, int depth)
{
    const auto elements = JsonParts::arrayElements(text);
    if (whole.is_array() != elements.has_value())
        __builtin_trap();
    if (elements) {
        if (elements->size() != whole.size())
            __builtin_trap();
        for (size_t i = 0; i < whole.size(); ++i) {
            if (json::parse((*elements)[i]) != whole[i])
                __builtin_trap();
            if (depth < 8)
                agree((*elements)[i], whole[i], depth + 1);
        }
    }
    const auto members = JsonParts::objectMembers(text);
    if (whole.is_object() != members.has_value())
        __builtin_trap();
    if (members) {
        for (const auto &[key, value] : *members)
            if (!whole.contains(key))
                __builtin_trap();
        for (const auto &[key, value] : whole.items()) {
            const auto found = JsonParts::memberValue(*members, key);
            if (!found || json::parse(*found) != value)
                __builtin_trap();
            if (depth < 8)
                agree(*found, value, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (!json::accept(text))
        return 0;
    agree(text, json::parse(text), 0);
    return 0;
}
