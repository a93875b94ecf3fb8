/*
 * Makes a P-256 key and an X.509 certificate signed with that same key, and returns both as PEM
 * text without touching the disk. make() fills in the fields, lets addExtension() add the
 * extensions, signs last and has pemOf() write the texts. A failed allocation, extension or
 * signature gives an empty result.
 */
#include "websvc/SelfSignedCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// The deleter is a stateless lambda type, so OpenSSL objects are freed on every return path.
template <typename T, void (*Free)(T *)>
using Owned = std::unique_ptr<T, decltype([](T *p) { Free(p); })>;

std::string pemOf(int (*write)(BIO *, void *), void *object)
{
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get(), object) != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The buffer belongs to the BIO, which is freed on return, so the text is copied out.
    return std::string(data, size_t(size));
}

bool addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject. The "hash" extension is computed from the
    // subject's public key, so the key must be set before this runs.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    // X509_add_ext stores a copy, so the extension is freed here whether or not it succeeds.
    const bool ok = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

} // namespace

SelfSignedCertificate SelfSignedCertificate::make(long fromSeconds, long untilSeconds)
{
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> cert(X509_new());
    if (!key || !cert)
        return {};
    // The field counts from zero: 2 means version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), long(time(nullptr)));
    // Offsets are added to the current time, so -3600 starts the validity an hour ago.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), untilSeconds);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("KORVCon local web service"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    if (!addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE")
        || !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign")
        || !addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")
        || !addExtension(cert.get(), NID_subject_key_identifier, "hash"))
        return {};
    // The signature covers all the fields above, so nothing in the certificate may change after
    // it.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return {};

    SelfSignedCertificate result;
    result.certificatePem =
        pemOf([](BIO *bio, void *x) { return PEM_write_bio_X509(bio, static_cast<X509 *>(x)); }, cert.get());
    result.privateKeyPem = pemOf(
        [](BIO *bio, void *k) {
            return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY *>(k), nullptr, nullptr, 0, nullptr, nullptr);
        },
        key.get());
    return result;
}
