#include "web/PasswordReply.h"

#include "web/WebReply.h"

PasswordReply readPasswordReply(const std::string &reply)
{
    const nlohmann::json object = WebReply::replyObject(reply, ReplyShape::Ordinary);
    PasswordReply answer;
    answer.idErro = WebReply::idErro(object);
    if (answer.idErro == 0)
        answer.password = WebReply::text(object, "DS_PASSWORD");
    return answer;
}
