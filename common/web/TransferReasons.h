#pragma once

#include "web/CurlEasy.h"
#include "failure/Failure.h"

#include <QByteArray>
#include <QString>

// What a request that did not complete met, as the texts of its failure need it. Filled by
// Transfer from libcurl's result and the request's own bookkeeping.
struct TransferMishap
{
    Failure::Kind kind = Failure::Kind::Other;
    int curlResult = 0;    // libcurl's code, 0 when the transfer's own rule stopped it
    long verifyResult = 0; // the certificate check's (X509_V_OK when it verified)
    QByteArray curlText;   // libcurl's own message, English
    // Which time limit passed, and its seconds (0: none did).
    enum class Limit {
        None,
        Connect,
        Stall,
        Total
    };
    Limit limit = Limit::None;
    int limitSeconds = 0;
    qint64 bound = -1;       // the body bound that was passed (TooLarge)
    bool noMemory = false;   // the memory ran out instead (TooLarge)
    bool noHandle = false;   // libcurl could not even make its handle
    long status = 0;         // the status that was refused (HttpStatus)
    long expectedStatus = 0; // the one that was wanted
};

// The texts of a failed transfer, all in one place: the cause alone, and the reason that names
// the peer of the use (the web service, the file server).
namespace TransferReasons {

// "sem resposta em 60 s", "certificado vencido", "código 56 da libcurl" ...
QString causeOf(CurlEasy::Use use, const TransferMishap &mishap);

// The whole sentence for the use's peer at `host` ("host:port"). `address` is the address
// asked for, `caFile` the transfer's CA file; both are named where they are the fault.
QString reasonOf(CurlEasy::Use use, const TransferMishap &mishap, const QString &cause, const QString &host,
                 const QString &address, const QString &caFile);

} // namespace TransferReasons
