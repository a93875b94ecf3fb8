#include "web/DayListReply.h"

#include "web/WebReply.h"

DayListReply readDaysToRefresh(const std::string &reply)
{
    const nlohmann::json object = WebReply::replyObject(reply, ReplyShape::Ordinary);
    DayListReply answer;
    answer.idErro = WebReply::idErro(object);
    answer.dsErro = WebReply::dsErro(object);
    if (answer.idErro != 0)
        return answer;
    answer.qtDias = WebReply::integer(object, "QT_DIAS_REFRESHAR");
    if (answer.qtDias == 0)
        return answer;
    answer.perMax = WebReply::text(object, "DT_PER_MAX");
    answer.perMin = WebReply::text(object, "DT_PER_MIN");
    const nlohmann::json *days = WebReply::optionalArray(object, "DIAS_REFRESHAR");
    answer.hasDays = days != nullptr;
    if (!days)
        return answer;
    answer.days.reserve(days->size());
    for (size_t i = 0; i < days->size(); ++i) {
        const nlohmann::json &element = (*days)[i];
        const std::string what = "DIAS_REFRESHAR[" + std::to_string(i) + "]";
        if (!element.is_array() || element.size() < 2)
            throw WebReplyError(WebReplyError::Kind::WrongType, what + " não é um par [dia, passada]");
        answer.days.push_back({WebReply::textValue(element[0], what + ", dia,"),
                               WebReply::integerValue(element[1], what + ", passada,")});
    }
    return answer;
}
