#include "engine/web/WebCall.h"

#include "engine/web/WebAccess.h"
#include "engine/sync/RunStop.h"

Result<nlohmann::json> WebCallResult::object(ReplyShape shape) const
{
    return WebReply::replyObject(exchange.reply, shape);
}

QString WebCallResult::lineWithReason(const QString &line) const
{
    return exchange.lineWithReason(line);
}

QString WebCallResult::lineNaming(const QString &line, const QString &step, const QString &cause) const
{
    return QStringLiteral("%1 - %2, %3: %4").arg(line, step, address, cause);
}

WebCallResult callWeb(const Tdm &dm, const WebEndpoint &endpoint, const ordered_json &request,
                      const WebCallOptions &options)
{
    WebCallResult result;
    const WebAddresses addresses = webAddressesOf(dm);
    result.refused = addresses.refused;
    const QString path = QString::fromLatin1(endpoint.path);
    const QString address =
        endpoint.under == WebEndpoint::Under::Base ? addresses.underBase(path) : addresses.underRoot(path);
    result.address = address;
    // Offline says why after the line, as a failed exchange does.
    if (options.checkConnection) {
        if (Result<void> online = checkWebConnection(dm); !online) {
            result.exchange.failure = online.failure();
            result.outcome = WebCallResult::Outcome::Offline;
            return result;
        }
    }
    WebTransport transport = addresses.transport();
    if (options.stop)
        transport.cancel = options.stop->flag();
    result.exchange = postRequest(address, request, transport, options.layout);
    if (options.stop && options.stop->requested())
        result.outcome = WebCallResult::Outcome::Stopped; // a stop asked for meanwhile ends the run here
    else if (result.exchange.reply.empty())
        result.outcome = WebCallResult::Outcome::NoReply;
    else
        result.outcome = WebCallResult::Outcome::Replied;
    return result;
}
