#include "web/VersionQuery.h"

#include "text/Version.h"
#include "web/WebReply.h"

namespace VersionQuery {

ordered_json startupRequest(const Asking &asking, int firstSync)
{
    ordered_json object;
    object["ID_LIC"] = asking.unitId;
    object["KEY_LIC"] = asking.unitKey.toStdString();
    object["ID_UNIDADE_ESTACAO"] = asking.stationId;
    object["ID_UNIDADE_DATABASE"] = asking.unitDatabaseId;
    object["OP_FIRST_SYNC"] = firstSync;
    return object;
}

ordered_json request(const Asking &asking)
{
    ordered_json object = startupRequest(asking, 0);
    // ordered_json keeps insertion order, so ID_MODULO lands after OP_FIRST_SYNC.
    object["ID_MODULO"] = ModuleId;
    return object;
}

QString withLineBreaks(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\\n"), QStringLiteral("\r"));
    return result;
}

Result<Reply> read(const std::string &text)
{
    const Result<nlohmann::json> object = WebReply::replyObject(text, ReplyShape::Version);
    if (!object)
        return Failure::of(object.failure().kind,
                           object.failure().kind == Failure::Kind::NotJson
                               ? QStringLiteral("a resposta do serviço web não é JSON")
                               : QStringLiteral("a resposta do serviço web não tem o formato esperado"),
                           object.failure().detail);
    Reply reply;
    const Result<int> idErro = WebReply::idErro(*object);
    if (!idErro)
        return Failure::of(idErro.failure().kind, QStringLiteral("a resposta do serviço web não traz o campo ID_ERRO"),
                           idErro.failure().detail);
    reply.idErro = *idErro;
    reply.dsErroSent = WebReply::dsErro(*object);
    reply.dsErro = withLineBreaks(reply.dsErroSent);
    if (reply.idErro != 0)
        return reply;

    const auto it = object->find("VERSAO_ATUAL");
    if (it == object->end() || !it->is_string())
        return Failure::of(it == object->end() || it->is_null() ? Failure::Kind::MissingMember
                                                                : Failure::Kind::WrongType,
                           QStringLiteral("a resposta do serviço web não traz o campo VERSAO_ATUAL"));
    reply.currentCode = QString::fromStdString(it->get<std::string>());
    ProgramVersion parsed;
    if (!ProgramVersion::fromCode(reply.currentCode, parsed))
        return Failure::of(
            Failure::Kind::WrongType,
            QStringLiteral("código de versão inválido na resposta (\"%1\")").arg(reply.currentCode.left(40)));
    return reply;
}

} // namespace VersionQuery
