#include "web/WebApi.h"

#include "web/CurlEasy.h"

#include <QCoreApplication>

namespace {

constexpr long kTimeoutSeconds = 90;

QString withSlash(QString address)
{
    if (!address.isEmpty() && !address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

size_t collect(char *data, size_t size, size_t count, void *target)
{
    static_cast<std::string *>(target)->append(data, size * count);
    return size * count;
}

// Pascal-style trim: every character up to and including the space goes at both ends.
std::string trimmed(const std::string &text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20)
        --last;
    return text.substr(first, last - first);
}

} // namespace

WebAddresses WebAddresses::fromSettings(const InstallSettings &settings)
{
    WebAddresses addresses;
    addresses.baseAddress = withSlash(settings.webBaseAddress);
    addresses.hostRoot = withSlash(settings.webHostRoot);
    addresses.probeAddress = settings.probeAddress;
    addresses.caFile = settings.caFile;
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

std::string posta_api(const QString &address, const ordered_json &request, const QString &caFile, JsonLayout layout)
{
    if (address.isEmpty())
        return {};
    const std::string body = requestBody(request, layout);
    CurlEasy curl(caFile);
    if (!curl)
        return {};
    CURL *h = curl.handle();
    const QByteArray url = address.toUtf8();
    const QByteArray agent = QStringLiteral("KORVCon/%1").arg(QCoreApplication::applicationVersion()).toUtf8();

    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Expect:"); // the body goes at once, without 100-continue
    std::string reply;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, ""); // any encoding curl can decode

    const CURLcode result = curl_easy_perform(h);
    curl_slist_free_all(headers);
    if (result != CURLE_OK)
        return {};
    return trimmed(reply);
}
