#include "web/CurlEasy.h"

#include <QFile>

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

CurlEasy::CurlEasy(const QString &caFile)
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
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "https,http,ftp,ftps");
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
