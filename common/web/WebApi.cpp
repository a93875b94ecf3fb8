#include "web/WebApi.h"

#include "web/CurlEasy.h"
#include "web/WebFailureLog.h"

#include "config/Settings.h"

#include <openssl/x509_vfy.h>

#include "platform/VersionInfo.h"

#include <QDebug>

#include <chrono>
#include <cstring>
#include <QUrl>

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
    bool outOfMemory = false;
};

// Called from libcurl's C frames: nothing may leave it as an exception.
size_t collect(char *data, size_t size, size_t count, void *target) noexcept
{
    auto *buffer = static_cast<ReplyBuffer *>(target);
    const size_t length = size * count;
    if (length > buffer->bound - buffer->body.size()) {
        buffer->overflowed = true;
        return 0; // libcurl stops with a write error
    }
    try {
        buffer->body.append(data, length);
    } catch (...) {
        buffer->outOfMemory = true;
        return 0;
    }
    return length;
}

// The flags that end an exchange early: the transport's own and the waiting side's.
int onProgress(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    const auto *cancel = static_cast<const std::atomic<bool> *>(flag);
    return cancel && cancel->load() ? 1 : 0; // 1: libcurl aborts the transfer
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

// What went wrong, in the station's language, for the parentheses after a failure's
// reason: libcurl's own texts are English.
QString causeOf(CURLcode result, long verifyResult)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("nome do servidor não encontrado");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("nome do proxy não encontrado");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("conexão recusada ou sem rota até o servidor");
    case CURLE_PEER_FAILED_VERIFICATION:
        switch (verifyResult) {
        case X509_V_OK: // the chain verified; the name did not
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return QStringLiteral("o certificado não é deste endereço");
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return QStringLiteral("certificado vencido");
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return QStringLiteral("certificado ainda não válido");
        case X509_V_ERR_CERT_REVOKED:
            return QStringLiteral("certificado revogado");
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return QStringLiteral("emitido por uma autoridade que a estação não reconhece");
        default:
            return QStringLiteral("verificação recusada, código %1").arg(verifyResult);
        }
    case CURLE_GOT_NOTHING:
        return QStringLiteral("o servidor fechou a conexão sem responder");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("resposta incompleta");
    case CURLE_RECV_ERROR:
        return QStringLiteral("erro ao receber dados");
    case CURLE_SEND_ERROR:
        return QStringLiteral("erro ao enviar dados");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("a negociação segura não se completou");
    case CURLE_SSL_CIPHER:
        return QStringLiteral("nenhuma cifra em comum");
    default:
        return QStringLiteral("código %1 da libcurl").arg(int(result));
    }
}

// "host:port" of an address, for the user: no user name, password, path or query.
QString hostOf(const QString &address)
{
    const QUrl url(address.trimmed());
    const QString host = url.host(QUrl::FullyDecoded);
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return url.port() < 0 ? shown : shown + QLatin1Char(':') + QString::number(url.port());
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

std::string requestBody(const ordered_json &request, JsonLayout layout)
{
    return request.dump(layout == JsonLayout::Indented ? 2 : -1, ' ', false, ordered_json::error_handler_t::replace);
}

QByteArray userAgent()
{
    return QStringLiteral("KORVCon/%1").arg(TVersionInfo().fileVersion().text()).toUtf8();
}

namespace {

WebExchange exchangeNow(const QString &address, const ordered_json &request, const WebTransport &transport,
                        JsonLayout layout, QString &transportDetail)
{
    WebExchange exchange;
    if (address.isEmpty()) {
        exchange.failure = {WebFailure::Kind::NoAddress, QStringLiteral("endereço do serviço web não configurado")};
        return exchange;
    }
    if (!CurlEasy::allows(CurlEasy::Use::Web, address)) {
        qWarning("web request refused: the address is not https://");
        exchange.failure = {WebFailure::Kind::RefusedAddress,
                            QStringLiteral("endereço do serviço web recusado: use https:// (%1)")
                                .arg(QUrl(address.trimmed()).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))};
        return exchange;
    }
    const std::string body = requestBody(request, layout);
    CurlEasy curl(transport.caFile, CurlEasy::Use::Web);
    if (!curl) {
        exchange.failure = {WebFailure::Kind::Other,
                            QStringLiteral("não foi possível preparar a conexão com o serviço web")};
        return exchange;
    }
    CURL *h = curl.handle();
    const QByteArray url = address.toUtf8();
    const QByteArray agent = userAgent();
    const long stallSeconds =
        transport.stallSeconds > 0 ? transport.stallSeconds : InstallSettings::DefaultWebStallSeconds;
    const long connectSeconds = qMin(stallSeconds, kTimeoutSeconds);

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
    // The TCP connection and the TLS handshake together, then every stretch of the exchange
    // in which less than a byte a second arrives (a silent service, or one trickling bytes).
    // libcurl averages the speed over the last five seconds or so, so a service that goes
    // silent right after the request is left up to that much later than the limit.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    // gzip only: the bound above applies to the decoded body, whatever the encoded size.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
    // A declared length past the bound fails before any of the body is read.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(reply.bound));
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(transport.cancel));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(h);
    curl_slist_free_all(headers);
    if (result == CURLE_OK) {
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &exchange.httpStatus);
        exchange.reply = trimmed(std::move(reply.body));
        return exchange;
    }

    const QString host = hostOf(address);
    transportDetail = QString::fromUtf8(curl.errorText()[0] ? curl.errorText() : curl_easy_strerror(result));
    long verifyResult = X509_V_OK;
    curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    const QString detail = causeOf(result, verifyResult);
    WebFailure &failure = exchange.failure;
    if (reply.outOfMemory || result == CURLE_OUT_OF_MEMORY) {
        qWarning("web reply refused: no memory left for its body");
        failure = {WebFailure::Kind::TooLarge,
                   QStringLiteral("resposta do serviço web %1 maior que a memória disponível").arg(host)};
        return exchange;
    }
    if (result == CURLE_ABORTED_BY_CALLBACK && transport.cancel && transport.cancel->load()) {
        failure = {WebFailure::Kind::Cancelled, QStringLiteral("troca com o serviço web %1 cancelada").arg(host)};
        return exchange;
    }
    if (reply.overflowed || result == CURLE_FILESIZE_EXCEEDED) {
        qWarning("web reply refused: its body passes the bound of %lld bytes (Installation/MaxReplyBytes)",
                 static_cast<long long>(reply.bound));
        failure = {
            WebFailure::Kind::TooLarge,
            QStringLiteral("resposta maior que o limite de %1 bytes (Installation/MaxReplyBytes)").arg(reply.bound)};
        return exchange;
    }
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        failure = {WebFailure::Kind::Unreachable,
                   QStringLiteral("não foi possível conectar a %1 (%2)").arg(host, detail)};
        break;
    case CURLE_OPERATION_TIMEDOUT: {
        // The peer's port is known once the TCP connection stands (the connect time may be
        // recorded only with the TLS handshake done).
        long peerPort = 0;
        curl_off_t elapsed = 0;
        curl_easy_getinfo(h, CURLINFO_PRIMARY_PORT, &peerPort);
        curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &elapsed);
        if (peerPort == 0) {
            // No TCP connection in time: nothing answered at that address.
            failure = {WebFailure::Kind::Unreachable,
                       QStringLiteral("não foi possível conectar a %1 em %2 s").arg(host).arg(connectSeconds)};
        } else {
            // Connected, then silent: during the handshake (the connect limit), later (the stall
            // limit), or the whole exchange took too long.
            const bool overall = elapsed >= curl_off_t(kTimeoutSeconds - 1) * 1000000;
            failure = {
                WebFailure::Kind::NoReply,
                QStringLiteral("sem resposta do serviço web em %1 s").arg(overall ? kTimeoutSeconds : stallSeconds)};
        }
        break;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
        failure = {WebFailure::Kind::Tls,
                   QStringLiteral("certificado do serviço web não confiável: %1 (%2)").arg(host, detail)};
        break;
    case CURLE_SSL_CACERT_BADFILE:
        failure = {WebFailure::Kind::Tls, QStringLiteral("arquivo de autoridade certificadora ilegível ou sem "
                                                         "certificados: %1 (Installation/CaFile)")
                                              .arg(transport.caFile)};
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ENGINE_INITFAILED:
        failure = {WebFailure::Kind::Tls,
                   QStringLiteral("falha na conexão segura (TLS) com %1 (%2)").arg(host, detail)};
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        failure = {WebFailure::Kind::Other,
                   QStringLiteral("a conexão com o serviço web %1 foi interrompida (%2)").arg(host, detail)};
        break;
    default:
        failure = {WebFailure::Kind::Other,
                   QStringLiteral("falha na comunicação com o serviço web %1 (%2)").arg(host, detail)};
        break;
    }
    return exchange;
}

// Every exchange that did not complete leaves its line in the program log.
WebExchange exchangeLogged(const QString &address, const ordered_json &request, const WebTransport &transport,
                           JsonLayout layout)
{
    QString transportDetail;
    WebExchange exchange = exchangeNow(address, request, transport, layout, transportDetail);
    logWebFailure(hostOf(address), exchange.failure, transportDetail);
    return exchange;
}

} // namespace

WebExchange postRequest(const QString &address, const ordered_json &request, const WebTransport &transport,
                        JsonLayout layout)
{
    return exchangeLogged(address, request, transport, layout);
}

std::string posta_api(const QString &address, const ordered_json &request, const WebTransport &transport,
                      JsonLayout layout)
{
    return postRequest(address, request, transport, layout).reply;
}

QString transferCauseOf(int curlResult, long verifyResult, const char *curlText)
{
    if (curlResult == CURLE_PEER_FAILED_VERIFICATION && curlText && std::strstr(curlText, "host name"))
        return QStringLiteral("o certificado não é deste endereço");
    return causeOf(CURLcode(curlResult), verifyResult);
}
