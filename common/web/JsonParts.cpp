#include "web/JsonParts.h"

namespace JsonParts {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The top-level parts of the container that `text` (trimmed) opens with `open`, split at
// its commas; nothing when it opens with something else.
std::optional<std::vector<std::string_view>> parts(std::string_view text, char open)
{
    // A text may open with a UTF-8 byte order mark, which the parser passes over too.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    text = trimmed(text);
    if (text.empty() || text.front() != open)
        return std::nullopt;
    std::vector<std::string_view> found;
    size_t depth = 0;
    size_t start = 1;
    forEachStructural(text.substr(1), [&](size_t at, char c) {
        const size_t i = at + 1;
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ',') {
            if (depth == 0) {
                found.push_back(trimmed(text.substr(start, i - start)));
                start = i + 1;
            }
        } else if (depth > 0) {
            --depth;
        } else { // the container's own end
            const std::string_view last = trimmed(text.substr(start, i - start));
            if (!last.empty())
                found.push_back(last);
            return false;
        }
        return true;
    });
    return found;
}

} // namespace

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::vector<std::string_view>> arrayElements(std::string_view text)
{
    return parts(text, '[');
}

std::optional<std::vector<std::pair<std::string, std::string_view>>> objectMembers(std::string_view text)
{
    const auto found = parts(text, '{');
    if (!found)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string_view>> members;
    members.reserve(found->size());
    for (const std::string_view member : *found) {
        // "key" : value — the key ends at its first unescaped quote.
        size_t end = 1;
        while (end < member.size() && member[end] != '"')
            end += member[end] == '\\' ? 2 : 1;
        const std::string_view key = member.substr(0, end + 1);
        std::string_view value = trimmed(member.substr(end + 1));
        value.remove_prefix(1); // the colon
        // Parsed without exceptions: a text that is not valid JSON has no members to give.
        const nlohmann::json name = nlohmann::json::parse(key, nullptr, false);
        if (!name.is_string())
            return std::nullopt;
        members.emplace_back(name.get<std::string>(), trimmed(value));
    }
    return members;
}

std::optional<std::string_view> memberValue(const std::vector<std::pair<std::string, std::string_view>> &members,
                                            std::string_view key)
{
    for (auto member = members.rbegin(); member != members.rend(); ++member)
        if (member->first == key)
            return member->second;
    return std::nullopt;
}

} // namespace JsonParts
