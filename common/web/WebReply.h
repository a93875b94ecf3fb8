#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

// Why a reply could not be read. A refusal (ID_ERRO not 0) is not one of these: it is a
// well-formed answer that the caller judges with judgeReply.
class WebReplyError : public std::runtime_error
{
public:
    enum class Kind { NotJson, WrongShape, MissingMember };
    WebReplyError(Kind kind, const std::string &message)
        : std::runtime_error(message)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Where the reply object stands: the first element of the reply array, or, for the
// version endpoint, the first element of the array that is its first element.
enum class ReplyShape { Ordinary, Version };

enum class ReplyVerdict { Success, Outdated, Refused };

namespace WebReply {

// The strict validator used before parsing where a caller tests the text first.
bool isStrictJson(const std::string &text);

// Parses the reply text and returns its reply object. Raises WebReplyError: NotJson with
// the parser's message, WrongShape for a bare object, an empty array or a nesting the
// shape does not expect.
nlohmann::json replyObject(const std::string &text, ReplyShape shape);

// Required members, fetched by name; absent or of the wrong type raises MissingMember.
int integer(const nlohmann::json &object, const char *name);
QString text(const nlohmann::json &object, const char *name);
// ID_ERRO, required.
int idErro(const nlohmann::json &object);
// DS_ERRO, or an empty text when the reply carries none.
QString dsErro(const nlohmann::json &object);

// 0 success, 5 outdated client, anything else a refusal.
ReplyVerdict judge(int idErro);

} // namespace WebReply
