#pragma once

#include <QString>

#include <curl/curl.h>

// One libcurl transfer handle with the settings every transfer of the programs shares:
// certificates always verified against the system's trust store, plus the certificates of
// an optional CA file (a private authority of the installation), never an unverified peer.
class CurlEasy
{
public:
    explicit CurlEasy(const QString &caFile = {});
    ~CurlEasy();
    CurlEasy(const CurlEasy &) = delete;
    CurlEasy &operator=(const CurlEasy &) = delete;

    CURL *handle() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

    // The text of the last failure, filled by libcurl.
    const char *errorText() const { return m_error; }

private:
    CURL *m_handle = nullptr;
    QByteArray m_caFile;
    char m_error[CURL_ERROR_SIZE] = {};
};
