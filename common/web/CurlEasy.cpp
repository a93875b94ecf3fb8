#include "web/CurlEasy.h"

#include <QFile>
#include <QUrl>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Adds the CA file's certificates to the store that already holds the system's.
CURLcode addPrivateAuthority(CURL *, void *sslContext, void *caFile)
{
    auto *path = static_cast<const QByteArray *>(caFile);
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    BIO *bio = BIO_new_file(path->constData(), "r");
    if (!bio)
        return CURLE_SSL_CACERT_BADFILE;
    int added = 0;
    while (X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1)
            ++added;
        X509_free(cert);
    }
    BIO_free(bio);
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

} // namespace

const char *CurlEasy::protocols(Use use)
{
    return use == Use::Web ? "https" : "ftp,ftps";
}

bool CurlEasy::allows(Use use, const QString &address)
{
    const QString scheme = QUrl(address.trimmed()).scheme().toLower();
    if (use == Use::Web)
        return scheme == QLatin1String("https");
    return scheme == QLatin1String("ftp") || scheme == QLatin1String("ftps");
}

CurlEasy::CurlEasy(const QString &caFile, Use use)
    : m_caFile(QFile::encodeName(caFile))
{
    globalInit();
    m_handle = curl_easy_init();
    if (!m_handle)
        return;
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, protocols(use));
    curl_easy_setopt(m_handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols(use));
    if (!m_caFile.isEmpty()) {
        curl_easy_setopt(m_handle, CURLOPT_SSL_CTX_FUNCTION, addPrivateAuthority);
        curl_easy_setopt(m_handle, CURLOPT_SSL_CTX_DATA, &m_caFile);
    }
}

CurlEasy::~CurlEasy()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
}
