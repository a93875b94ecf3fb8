#include "web/CurlEasy.h"

#include "web/TrustStore.h"

#include <QFile>
#include <QUrl>

#include <openssl/ssl.h>

#include <mutex>

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Puts the process's shared trust store for the CA file in place of the one libcurl
// made: libcurl is told to read no certificates itself, so the system's bundle is read
// once per process instead of once per connection.
CURLcode useSharedTrustStore(CURL *, void *sslContext, void *caFile)
{
    X509_STORE *store = TrustStore::acquire(*static_cast<const QByteArray *>(caFile));
    if (!store)
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX *>(sslContext), store);
    X509_STORE_free(store); // the context holds its own reference
    return CURLE_OK;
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
    curl_easy_setopt(m_handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_SSL_CTX_FUNCTION, useSharedTrustStore);
    curl_easy_setopt(m_handle, CURLOPT_SSL_CTX_DATA, &m_caFile);
}

CurlEasy::~CurlEasy()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
}
