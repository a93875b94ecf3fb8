#pragma once

#include <QByteArray>

#include <openssl/x509.h>

// The certificates a TLS peer is verified against: the system's trust store (the bundle
// and folder libcurl was built to use) plus the certificates of an optional CA file (a
// private authority of the installation). Reading the system's bundle costs far more than
// a request to a nearby service, so each store is read once per process and shared by
// every transfer; a CA file is read again when its size or time of change differs.
namespace TrustStore {

// The store for `caFile` (empty: the system's alone), with one reference taken for the
// caller (X509_STORE_free it, or hand it to SSL_CTX_set1_cert_store and free it). Null
// when the CA file cannot be read or holds no certificate, or the system's bundle cannot
// be read: nothing is then trusted.
X509_STORE *acquire(const QByteArray &caFile);

} // namespace TrustStore
