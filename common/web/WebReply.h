#pragma once

#include "failure/Result.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

// Where the reply object stands: the first element of the reply array, or, for the
// version endpoint, the first element of the array that is its first element.
enum class ReplyShape {
    Ordinary,
    Version
};

enum class ReplyVerdict {
    Success,
    Outdated,
    Refused
};

// Reading a reply never raises anything: a text or a member that cannot be read is a
// Failure of one of the reply kinds, its reason a Portuguese fragment ("falta o membro
// ID_ERRO"):
// - NotJson: the text does not parse (bad syntax, a number beyond any type, nesting deeper
//   than MaxDepth);
// - WrongShape: not the array the endpoint answers with;
// - MissingMember: a required member is absent;
// - WrongType: a member of another type, or a number that does not fit the member's type.
// A refusal (ID_ERRO not 0) is none of these: it is a well-formed answer that the caller
// judges with judge().
namespace WebReply {

// No real reply nests arrays and objects this deep; deeper text is refused before it is
// parsed, so that nothing later walks or copies an unbounded structure.
constexpr int MaxDepth = 64;

// The strict validator used before parsing where a caller tests the text first. Text
// nested deeper than MaxDepth does not pass.
bool isStrictJson(const std::string &text);
// Why a text is not strict JSON, as parse() says it ("o texto recebido não é JSON válido
// (byte 1)"); empty when it is.
QString whyNotJson(const std::string &text);

// Parses the whole text. NotJson for a syntax error, a number out of range or a nesting
// deeper than MaxDepth.
Result<nlohmann::json> parse(const std::string &text);

// Parses the reply text and gives its reply object. NotJson (as parse), WrongShape for a
// bare object, an empty array or a nesting the shape does not expect.
Result<nlohmann::json> replyObject(const std::string &text, ReplyShape shape);

// Required members, fetched by name; absent is MissingMember, of another type WrongType.
// A 32-bit integer: a JSON integer, or a text holding one (services that quote their
// numbers). Fractions and numbers outside the 32-bit range are WrongType, never narrowed.
Result<int> integer(const nlohmann::json &object, const char *name);
// A text: a JSON string, or a number given in its JSON form. null is absent; true/false,
// arrays and objects are WrongType.
Result<QString> text(const nlohmann::json &object, const char *name);
// The same rules for a value that is not a named member (an element of an array);
// `what` names it in the failure.
Result<int> integerValue(const nlohmann::json &value, const std::string &what);
Result<QString> textValue(const nlohmann::json &value, const std::string &what);
// An array that may be absent: nullptr when it is missing or null, WrongType when the
// member is something else.
Result<const nlohmann::json *> optionalArray(const nlohmann::json &object, const char *name);
// ID_ERRO, required.
Result<int> idErro(const nlohmann::json &object);
// DS_ERRO, or an empty text when the reply carries none.
QString dsErro(const nlohmann::json &object);

// 0 success, 5 outdated client, anything else a refusal.
ReplyVerdict judge(int idErro);

} // namespace WebReply
