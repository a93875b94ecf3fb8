/*
 * Turns a mishap into the two Portuguese texts of a failure: causeOf() says what went wrong
 * without naming the peer, and reasonOf() builds the full sentence for the web service or the file
 * server. The cause comes first, because reasonOf() takes it as an argument and mostly puts it in
 * parentheses. Both test for a missing handle before they look at the kind, and leave the libcurl
 * result for what the kind and the limits do not already explain. The functions keep no state.
 */
#include "web/TransferReasons.h"

#include "config/Settings.h"

#include <QUrl>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

namespace {

using Kind = Failure::Kind;

// Gives "section/key", which the sentences about a bound or the CA file quote so that the reader
// knows which setting to look at.
QString settingName(const TextSetting &setting)
{
    return setting.sectionName() + QLatin1Char('/') + setting.keyName();
}

// What libcurl's result says, in the station's language (libcurl's own texts are English).
QString curlCause(const TransferMishap &mishap)
{
    // Results without a case of their own end in the default with their number: 47 gives "código
    // 47 da libcurl".
    switch (CURLcode(mishap.curlResult)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("nome do servidor não encontrado");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("nome do proxy não encontrado");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("conexão recusada ou sem rota até o servidor");
    case CURLE_PEER_FAILED_VERIFICATION:
        // Where libcurl checked the name itself, only its message tells a certificate made
        // for another name.
        if (mishap.curlText.contains("host name"))
            return QStringLiteral("o certificado não é deste endereço");
        // OpenSSL's verify result separates the reasons that libcurl folds into one code. It is
        // consulted only after the message test above, since a name refused by libcurl itself need
        // not show here. The issuer cases share one text: in each, no chain to an authority the
        // station knows could be built.
        switch (mishap.verifyResult) {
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
            return QStringLiteral("verificação recusada, código %1").arg(mishap.verifyResult);
        }
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("arquivo de autoridade certificadora ilegível ou sem certificados");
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
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("usuário ou senha recusados");
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("arquivo não encontrado");
    default:
        return QStringLiteral("código %1 da libcurl").arg(mishap.curlResult);
    }
}

// True for the four results where an exchange was cut short, as opposed to never established. Only
// webReason() asks, to say "interrompida" instead of the general failure.
bool brokenOff(const TransferMishap &mishap)
{
    switch (CURLcode(mishap.curlResult)) {
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return true;
    default:
        return false;
    }
}

QString shownAddress(const QString &address)
{
    // The refused address is shown so that a typing error can be seen, but user, password and
    // query are dropped because the text reaches windows and logs. Scheme, host, port and path
    // stay.
    return QUrl(address.trimmed()).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

// A secure connection that failed: the CA file cannot be used, the peer's certificate is
// not trusted (`untrusted`), or the handshake did not complete (`handshake`).
QString tlsReason(const TransferMishap &mishap, const QString &caFile, const QString &untrusted,
                  const QString &handshake)
{
    // Tested before the choice below, which would otherwise report an unusable local CA file as a
    // failed handshake with the peer. Both values go in through one arg() call, so a "%2" inside
    // the path is not taken for a placeholder.
    if (mishap.curlResult == CURLE_SSL_CACERT_BADFILE)
        return QStringLiteral("arquivo de autoridade certificadora ilegível ou sem certificados: %1 (%2)")
            .arg(caFile, settingName(Settings::CaFile));
    return mishap.curlResult == CURLE_PEER_FAILED_VERIFICATION ? untrusted : handshake;
}

// `cause` is expected to be causeOf() of the same mishap: most sentences only quote it, but the
// HttpStatus one is the cause itself, so an empty cause would leave that reason empty.
QString webReason(const TransferMishap &mishap, const QString &cause, const QString &host, const QString &address,
                  const QString &caFile)
{
    // Comes before the switch because without a handle there was no request, so the kind has
    // nothing to add.
    if (mishap.noHandle)
        return QStringLiteral("não foi possível preparar a conexão com o serviço web");
    switch (mishap.kind) {
    case Kind::NoAddress:
        return QStringLiteral("endereço do serviço web não configurado");
    case Kind::RefusedAddress:
        return QStringLiteral("endereço do serviço web recusado: use https:// (%1)").arg(shownAddress(address));
    case Kind::Unreachable:
        // When a time limit ended the attempt, the seconds are the explanation: a limit of 30
        // gives "em 30 s". Without one, the cause tells, for example, an unknown host from a
        // refused connection.
        if (mishap.limit != TransferMishap::Limit::None)
            return QStringLiteral("não foi possível conectar a %1 em %2 s").arg(host).arg(mishap.limitSeconds);
        return QStringLiteral("não foi possível conectar a %1 (%2)").arg(host, cause);
    case Kind::NoReply:
        return QStringLiteral("sem resposta do serviço web em %1 s").arg(mishap.limitSeconds);
    case Kind::Tls:
        return tlsReason(mishap, caFile,
                         QStringLiteral("certificado do serviço web não confiável: %1 (%2)").arg(host, cause),
                         QStringLiteral("falha na conexão segura (TLS) com %1 (%2)").arg(host, cause));
    case Kind::TooLarge:
        // Running out of memory has no configured bound behind it, so that sentence names neither
        // a number nor a setting.
        if (mishap.noMemory)
            return QStringLiteral("resposta do serviço web %1 maior que a memória disponível").arg(host);
        return QStringLiteral("resposta maior que o limite de %1 bytes (%2)")
            .arg(mishap.bound)
            .arg(settingName(Settings::MaxReplyBytes));
    case Kind::Cancelled:
        return QStringLiteral("troca com o serviço web %1 cancelada").arg(host);
    case Kind::HttpStatus:
        return cause;
    // Takes every kind without a sentence above, Other among them; the libcurl result then decides
    // between a connection cut short and a general failure.
    default:
        if (brokenOff(mishap))
            return QStringLiteral("a conexão com o serviço web %1 foi interrompida (%2)").arg(host, cause);
        return QStringLiteral("falha na comunicação com o serviço web %1 (%2)").arg(host, cause);
    }
}

QString fileServerReason(const TransferMishap &mishap, const QString &cause, const QString &host, const QString &caFile)
{
    // Starts with a masculine noun and no article, because the sentences below place it after
    // "ao", "do", "no" and "pelo". Other wording here has to fit all of them.
    const QString server = QStringLiteral("servidor de arquivos %1").arg(host);
    if (mishap.noHandle)
        return QStringLiteral("não foi possível preparar a conexão com o %1").arg(server);
    switch (mishap.kind) {
    case Kind::NoAddress:
        return QStringLiteral("servidor de arquivos não configurado");
    // Unlike the web sentence, this one does not show the address, which reasonOf() does not pass
    // here.
    case Kind::RefusedAddress:
        return QStringLiteral("endereço do servidor de arquivos recusado: use ftp:// ou ftps://");
    case Kind::Unreachable:
        if (mishap.limit != TransferMishap::Limit::None)
            return QStringLiteral("não foi possível conectar ao %1 em %2 s").arg(server).arg(mishap.limitSeconds);
        return QStringLiteral("não foi possível conectar ao %1 (%2)").arg(server, cause);
    case Kind::NoReply:
        // Only the overall limit names its setting: with 600 s the text says that the transfer
        // "passou de 600 s", since the peer may have been sending all along. Any other limit means
        // silence and is worded as no reply.
        if (mishap.limit == TransferMishap::Limit::Total)
            return QStringLiteral("a transferência do %1 passou de %2 s (%3)")
                .arg(server)
                .arg(mishap.limitSeconds)
                .arg(settingName(Settings::FileServerSeconds));
        return QStringLiteral("sem resposta do %1 em %2 s").arg(server).arg(mishap.limitSeconds);
    case Kind::Tls:
        return tlsReason(mishap, caFile, QStringLiteral("certificado do %1 não confiável (%2)").arg(server, cause),
                         QStringLiteral("falha na conexão segura (TLS) com o %1 (%2)").arg(server, cause));
    case Kind::TooLarge:
        if (mishap.noMemory)
            return QStringLiteral("arquivo do %1 maior que a memória disponível").arg(server);
        return QStringLiteral("arquivo do %1 maior que o limite de %2 bytes (%3)")
            .arg(server)
            .arg(mishap.bound)
            .arg(settingName(Settings::FileServerMaxBytes));
    case Kind::LoginRefused:
        return QStringLiteral("usuário ou senha recusados pelo %1").arg(server);
    case Kind::NotFound:
        return QStringLiteral("arquivo não encontrado no %1").arg(server);
    case Kind::Cancelled:
        return QStringLiteral("transferência do %1 cancelada").arg(server);
    // An exchange cut short also ends here; its cause in parentheses, such as "resposta
    // incompleta", tells it from the rest.
    default:
        return QStringLiteral("falha na transferência do %1 (%2)").arg(server, cause);
    }
}

} // namespace

namespace TransferReasons {

// The kinds decided on this side, or by a bound or status, are worded first; the others fall to
// the default, where a time limit or libcurl's result explains them.
QString causeOf(CurlEasy::Use use, const TransferMishap &mishap)
{
    if (mishap.noHandle)
        return QStringLiteral("não foi possível preparar a conexão");
    switch (mishap.kind) {
    case Kind::NoAddress:
        return QStringLiteral("endereço não configurado");
    case Kind::RefusedAddress:
        return use == CurlEasy::Use::Web ? QStringLiteral("endereço recusado: use https://")
                                         : QStringLiteral("endereço recusado: use ftp:// ou ftps://");
    case Kind::Cancelled:
        return QStringLiteral("transferência cancelada");
    case Kind::TooLarge:
        if (mishap.noMemory)
            return QStringLiteral("maior que a memória disponível");
        return QStringLiteral("maior que o limite de %1 bytes").arg(mishap.bound);
    // Gives both codes, so a 404 where 200 was wanted reads "código HTTP 404 (esperado 200)".
    // webReason() returns this text unchanged as the whole reason.
    case Kind::HttpStatus:
        return QStringLiteral("o servidor respondeu com o código HTTP %1 (esperado %2)")
            .arg(mishap.status)
            .arg(mishap.expectedStatus);
    default:
        // The limit goes before the libcurl result, because curlCause() has no case for a timeout
        // and would say only "código 28 da libcurl".
        if (mishap.limit != TransferMishap::Limit::None)
            return QStringLiteral("sem resposta em %1 s").arg(mishap.limitSeconds);
        return curlCause(mishap);
    }
}

// Picks the sentences by use alone. `address` matters only to the web service, for showing a
// refused address; `caFile` serves both, for a CA file that cannot be used.
QString reasonOf(CurlEasy::Use use, const TransferMishap &mishap, const QString &cause, const QString &host,
                 const QString &address, const QString &caFile)
{
    return use == CurlEasy::Use::Web ? webReason(mishap, cause, host, address, caFile)
                                     : fileServerReason(mishap, cause, host, caFile);
}

} // namespace TransferReasons
