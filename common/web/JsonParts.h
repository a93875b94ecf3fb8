#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A large reply read a part at a time: the parts of a JSON container are found as ranges
// of its text and parsed only when asked for, so that the whole reply is never held as
// one tree. The text must be valid JSON (check with WebReply::isStrictJson first); parts
// are views into it and live as long as it does.
namespace JsonParts {

// Calls `visit(position, c)` for each bracket, brace and comma of `text` that stands outside
// its strings (any text: it need not be valid JSON); stops when `visit` returns false.
template <typename Visit>
void forEachStructural(std::string_view text, Visit visit)
{
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character, a quote included
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{' || c == ']' || c == '}' || c == ',') {
            if (!visit(i, c))
                return;
        }
    }
}

// The text with JSON white space cut from both ends.
std::string_view trimmed(std::string_view text);

// The elements of an array text ("[a, b]" gives "a" and "b"), or nothing when the text is
// not an array. A byte order mark before the text is passed over, as the parser does.
std::optional<std::vector<std::string_view>> arrayElements(std::string_view text);

// The members of an object text, in order, each as its key (unescaped) and its value's
// text, or nothing when the text is not an object (or a key of it is not a JSON text).
std::optional<std::vector<std::pair<std::string, std::string_view>>> objectMembers(std::string_view text);

// The value of `key` among the members (the last one, as the parser keeps it), or nothing.
std::optional<std::string_view> memberValue(const std::vector<std::pair<std::string, std::string_view>> &members,
                                            std::string_view key);

} // namespace JsonParts
