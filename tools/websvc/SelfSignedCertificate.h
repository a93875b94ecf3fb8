#pragma once

#include <string>

// A key and a self-signed certificate for 127.0.0.1 and localhost, made for one run of the
// local web service. The certificate is its own authority: a client trusts it by naming
// its PEM file as the installation's CA file.
struct SelfSignedCertificate
{
    std::string certificatePem;
    std::string privateKeyPem;

    // Valid from `fromSeconds` to `untilSeconds` around now (an hour ago to 90 days ahead, as
    // a public authority's certificate lasts, unless a test wants another). Empty texts on failure.
    static SelfSignedCertificate make(long fromSeconds = -3600, long untilSeconds = 90L * 24 * 3600);
};
