#pragma once

#include <QString>

#include <curl/curl.h>

// One libcurl transfer handle with the settings every transfer of the programs shares:
// certificates always verified against the system's trust store, plus the certificates of
// an optional CA file (a private authority of the installation), never an unverified peer.
// Each use names the protocols it may speak, for the first request and any redirection:
// the web service and the connectivity probe only HTTPS, the file server FTP and FTPS.
class CurlEasy
{
public:
    enum class Use {
        Web,
        FileServer
    };

    explicit CurlEasy(const QString &caFile = {}, Use use = Use::Web);
    ~CurlEasy();
    CurlEasy(const CurlEasy &) = delete;
    CurlEasy &operator=(const CurlEasy &) = delete;

    CURL *handle() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

    // The text of the last failure, filled by libcurl.
    const char *errorText() const { return m_error; }

    // The protocols a use may speak, as libcurl names them ("https", "ftp,ftps").
    static const char *protocols(Use use);
    // True when the address's scheme is one that `use` may speak.
    static bool allows(Use use, const QString &address);

private:
    CURL *m_handle = nullptr;
    QByteArray m_caFile;
    char m_error[CURL_ERROR_SIZE] = {};
};
