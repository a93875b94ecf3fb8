#include "web/WebReply.h"

using nlohmann::json;

bool WebReply::isStrictJson(const std::string &text)
{
    return json::accept(text);
}

json WebReply::replyObject(const std::string &text, ReplyShape shape)
{
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error &error) {
        throw WebReplyError(WebReplyError::Kind::NotJson, error.what());
    }
    const auto firstOf = [](const json &value) -> const json & {
        if (!value.is_array() || value.empty())
            throw WebReplyError(WebReplyError::Kind::WrongShape, "reply is not a non-empty JSON array");
        return value.front();
    };
    const json &object = shape == ReplyShape::Version ? firstOf(firstOf(root)) : firstOf(root);
    if (!object.is_object())
        throw WebReplyError(WebReplyError::Kind::WrongShape, "reply element is not a JSON object");
    return object;
}

int WebReply::integer(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end())
        throw WebReplyError(WebReplyError::Kind::MissingMember, std::string("member ") + name + " missing");
    if (it->is_number_integer())
        return it->get<int>();
    // Services that quote their numbers still give an integer.
    if (it->is_string()) {
        bool ok = false;
        const int value = QString::fromStdString(it->get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            return value;
    }
    throw WebReplyError(WebReplyError::Kind::MissingMember, std::string("member ") + name + " is not an integer");
}

QString WebReply::text(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        throw WebReplyError(WebReplyError::Kind::MissingMember, std::string("member ") + name + " missing");
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

int WebReply::idErro(const json &object)
{
    return integer(object, "ID_ERRO");
}

QString WebReply::dsErro(const json &object)
{
    const auto it = object.find("DS_ERRO");
    if (it == object.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

ReplyVerdict WebReply::judge(int idErro)
{
    if (idErro == 0)
        return ReplyVerdict::Success;
    return idErro == 5 ? ReplyVerdict::Outdated : ReplyVerdict::Refused;
}
