#include "engine/web/WebCall.h"

#include "engine/web/WebAccess.h"

nlohmann::json WebCallResult::object(ReplyShape shape) const
{
    return WebReply::replyObject(exchange.reply, shape);
}

QString WebCallResult::lineWithReason(const QString &line) const
{
    return linha_sem_resposta(line, exchange);
}

WebCallResult chama_web(const Tdm &dm, const WebEndpoint &endpoint, const ordered_json &request,
                        const WebCallOptions &options)
{
    WebCallResult result;
    const WebAddresses addresses = enderecos_web(dm);
    result.refused = addresses.refused;
    if (options.checkConnection && !checa_conexao_web(dm)) {
        result.outcome = WebCallResult::Outcome::Offline;
        return result;
    }
    const QString path = QString::fromLatin1(endpoint.path);
    const QString address =
        endpoint.under == WebEndpoint::Under::Base ? addresses.underBase(path) : addresses.underRoot(path);
    WebTransport transport = addresses.transport();
    transport.whileWaiting = options.whileWaiting;
    result.exchange = postRequest(address, request, transport, options.layout);
    result.outcome = result.exchange.reply.empty() ? WebCallResult::Outcome::NoReply : WebCallResult::Outcome::Replied;
    return result;
}
