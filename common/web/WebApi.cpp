#include "web/WebApi.h"

#include "web/Transfer.h"
#include "web/WebFailureLog.h"

#include "config/Settings.h"
#include "platform/VersionInfo.h"

namespace {

QString withSlash(QString address)
{
    if (!address.isEmpty() && !address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

// One address setting: kept when it is an "https://" address, otherwise emptied and named.
QString checkedAddress(const QString &address, const TextSetting &setting, QString &refused)
{
    if (address.isEmpty() || CurlEasy::allows(CurlEasy::Use::Web, address))
        return address;
    if (!refused.isEmpty())
        refused += QStringLiteral("; ");
    refused += QStringLiteral("endereço de %1/%2 recusado: use https://").arg(setting.sectionName(), setting.keyName());
    return {};
}

// Pascal-style trim: every character up to and including the space goes at both ends,
// in place.
std::string trimmed(std::string text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20)
        --last;
    text.resize(last);
    text.erase(0, first);
    // The buffer grew by doubling as the body came in; what the reply is then kept in is
    // only its own size.
    text.shrink_to_fit();
    return text;
}

} // namespace

WebAddresses WebAddresses::fromSettings(const InstallSettings &settings)
{
    WebAddresses addresses;
    addresses.baseAddress =
        withSlash(checkedAddress(settings.webBaseAddress, Settings::WebBaseAddress, addresses.refused));
    addresses.hostRoot = withSlash(checkedAddress(settings.webHostRoot, Settings::WebHostRoot, addresses.refused));
    addresses.probeAddress = checkedAddress(settings.probeAddress, Settings::ProbeAddress, addresses.refused);
    addresses.caFile = settings.caFile;
    addresses.maxReplyBytes = settings.maxReplyBytes;
    addresses.webStallSeconds = settings.webStallSeconds;
    return addresses;
}

QString WebAddresses::underBase(const QString &endpoint) const
{
    return baseAddress + endpoint;
}

QString WebAddresses::underRoot(const QString &path) const
{
    return hostRoot + path;
}

QString WebExchange::lineWithReason(const QString &line) const
{
    if (!failure.reason.isEmpty())
        return line + QStringLiteral(" - ") + failure.reason;
    // A completed exchange with an empty body: its status says more than nothing.
    if (failure.kind == Failure::Kind::None && httpStatus != 0 && httpStatus != 200)
        return line + QStringLiteral(" - resposta vazia (HTTP %1)").arg(httpStatus);
    return line;
}

std::string requestBody(const ordered_json &request, JsonLayout layout)
{
    return request.dump(layout == JsonLayout::Indented ? 2 : -1, ' ', false, ordered_json::error_handler_t::replace);
}

QByteArray userAgent()
{
    return QStringLiteral("KORVCon/%1").arg(TVersionInfo().fileVersion().text()).toUtf8();
}

WebExchange postRequest(const QString &address, const ordered_json &request, const WebTransport &transport,
                        JsonLayout layout)
{
    const std::string body = requestBody(request, layout);
    Transfer transfer(CurlEasy::Use::Web, transport.caFile,
                      TransferLimits::webExchange(transport.stallSeconds, transport.maxReplyBytes), transport.cancel);
    std::string reply;
    const TransferResult result =
        transfer.post(address, body,
                      {QByteArrayLiteral("Content-Type: application/x-www-form-urlencoded"),
                       QByteArrayLiteral("Expect:")}, // the body goes at once, without 100-continue
                      userAgent(), [&reply](const char *data, size_t size, Failure &) {
                          reply.append(data, size);
                          return true;
                      });
    WebExchange exchange;
    exchange.failure = result.failure;
    if (result.completed()) {
        exchange.httpStatus = result.status;
        exchange.reply = trimmed(std::move(reply));
    }
    // Every exchange that did not complete leaves its line in the program log.
    if (exchange.failure.failed())
        logWebFailure(Transfer::hostOf(address), exchange.failure);
    return exchange;
}
