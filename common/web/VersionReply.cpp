/*
 * Reads a version reply into plain fields; WebReplyError passes through to the caller, and
 * versaoAtual stays empty when ID_ERRO is nonzero.
 */
#include "web/VersionReply.h"

#include "web/WebReply.h"

VersionReply leia_resposta_versao(const std::string &reply)
{
    const nlohmann::json object = WebReply::replyObject(reply, ReplyShape::Version);
    VersionReply answer;
    answer.idErro = WebReply::idErro(object);
    answer.dsErro = WebReply::dsErro(object);
    if (answer.idErro == 0)
        answer.versaoAtual = WebReply::text(object, "VERSAO_ATUAL");
    return answer;
}
