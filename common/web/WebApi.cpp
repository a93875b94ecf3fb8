#include "web/WebApi.h"

#include "web/CurlEasy.h"

#include "platform/VersionInfo.h"

#include <QDebug>

namespace {

constexpr long kTimeoutSeconds = 90;

QString withSlash(QString address)
{
    if (!address.isEmpty() && !address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

// The decoded reply body, up to its bound: a chunk that would pass it ends the transfer.
struct ReplyBuffer
{
    std::string body;
    size_t bound = 0;
    bool overflowed = false;
};

size_t collect(char *data, size_t size, size_t count, void *target)
{
    auto *buffer = static_cast<ReplyBuffer *>(target);
    const size_t length = size * count;
    if (length > buffer->bound - buffer->body.size()) {
        buffer->overflowed = true;
        return 0; // libcurl stops with a write error
    }
    buffer->body.append(data, length);
    return length;
}

// One address setting: kept when it is an "https://" address, otherwise emptied and named.
QString checkedAddress(const QString &address, const char *key, QString &refused)
{
    if (address.isEmpty() || CurlEasy::allows(CurlEasy::Use::Web, address))
        return address;
    if (!refused.isEmpty())
        refused += QStringLiteral("; ");
    refused += QStringLiteral("endereço de %1/%2 recusado: use https://")
                   .arg(QLatin1String(InstallSettings::Section), QLatin1String(key));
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
    addresses.baseAddress = withSlash(checkedAddress(settings.webBaseAddress, "WebBaseAddress", addresses.refused));
    addresses.hostRoot = withSlash(checkedAddress(settings.webHostRoot, "WebHostRoot", addresses.refused));
    addresses.probeAddress = checkedAddress(settings.probeAddress, "ProbeAddress", addresses.refused);
    addresses.caFile = settings.caFile;
    addresses.maxReplyBytes = settings.maxReplyBytes;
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

std::string requestBody(const ordered_json &request, JsonLayout layout)
{
    return request.dump(layout == JsonLayout::Indented ? 2 : -1, ' ', false, ordered_json::error_handler_t::replace);
}

QByteArray userAgent()
{
    return QStringLiteral("KORVCon/%1").arg(TVersionInfo().fileVersion().text()).toUtf8();
}

std::string posta_api(const QString &address, const ordered_json &request, const WebTransport &transport,
                      JsonLayout layout)
{
    if (address.isEmpty())
        return {};
    if (!CurlEasy::allows(CurlEasy::Use::Web, address)) {
        qWarning("web request refused: the address is not https://");
        return {};
    }
    const std::string body = requestBody(request, layout);
    CurlEasy curl(transport.caFile, CurlEasy::Use::Web);
    if (!curl)
        return {};
    CURL *h = curl.handle();
    const QByteArray url = address.toUtf8();
    const QByteArray agent = userAgent();

    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Expect:"); // the body goes at once, without 100-continue
    ReplyBuffer reply;
    reply.bound = size_t(qMax<qint64>(transport.maxReplyBytes, 0));
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    // gzip only: the bound above applies to the decoded body, whatever the encoded size.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
    // A declared length past the bound fails before any of the body is read.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(reply.bound));

    const CURLcode result = curl_easy_perform(h);
    curl_slist_free_all(headers);
    if (reply.overflowed || result == CURLE_FILESIZE_EXCEEDED)
        qWarning("web reply refused: its body passes the bound of %lld bytes (Installation/MaxReplyBytes)",
                 static_cast<long long>(reply.bound));
    if (result != CURLE_OK)
        return {};
    return trimmed(std::move(reply.body));
}
