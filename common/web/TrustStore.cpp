/*
 * Builds OpenSSL certificate stores and keeps them in a process-wide map keyed by CA file path.
 * acquire compares the file's current size and time of change with those of the cached entry, has
 * makeStore build a new store when they differ, and returns the store with an added reference. One
 * mutex covers lookup and building, so concurrent callers wait for a build instead of repeating
 * it.
 */
#include "web/TrustStore.h"

#include <QFileInfo>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

struct StoreFree
{
    void operator()(X509_STORE *store) const { X509_STORE_free(store); }
};
using StorePtr = std::unique_ptr<X509_STORE, StoreFree>;

// Where libcurl looks for the system's certificates when a transfer names none.
struct SystemLocations
{
    QByteArray bundle;
    QByteArray folder;
};

SystemLocations systemLocations()
{
    SystemLocations found;
    if (CURL *curl = curl_easy_init()) {
        char *text = nullptr;
        // The text belongs to the curl handle, so it is copied into the QByteArray before the
        // cleanup below.
        if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &text) == CURLE_OK && text)
            found.bundle = text;
        text = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CAPATH, &text) == CURLE_OK && text)
            found.folder = text;
        curl_easy_cleanup(curl);
    }
    return found;
}

int addCertificates(X509_STORE *store, const QByteArray &path)
{
    BIO *bio = BIO_new_file(path.constData(), "r");
    if (!bio)
        return 0;
    int added = 0;
    // Reading stops at the first block that does not parse; certificates added before it stay and
    // count.
    while (X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1)
            ++added;
        // The store holds its own reference to an added certificate, so this one is released
        // either way.
        X509_free(cert);
    }
    BIO_free(bio);
    return added;
}

// The store as libcurl would have made it for one transfer: the system's bundle and
// folder, the private authority's certificates, and libcurl's own verification flags.
StorePtr makeStore(const QByteArray &caFile)
{
    static const SystemLocations system = systemLocations();
    StorePtr store(X509_STORE_new());
    if (!store)
        return {};
    if (!system.bundle.isEmpty() && X509_STORE_load_file(store.get(), system.bundle.constData()) != 1)
        return {};
    // Unlike the bundle, a folder that cannot be added does not fail the store.
    if (!system.folder.isEmpty())
        X509_STORE_load_path(store.get(), system.folder.constData());
    if (!caFile.isEmpty() && addCertificates(store.get(), caFile) == 0)
        return {};
    X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

struct CachedStore
{
    qint64 size = -1;
    qint64 changed = -1;
    StorePtr store;
};

} // namespace

namespace TrustStore {

X509_STORE *acquire(const QByteArray &caFile)
{
    static std::mutex mutex;
    static std::map<QByteArray, CachedStore> stores;

    // With no CA file both stay -1, so the system-only store is never rebuilt once it exists.
    qint64 size = -1;
    qint64 changed = -1;
    if (!caFile.isEmpty()) {
        const QFileInfo info(QString::fromLocal8Bit(caFile));
        size = info.size();
        changed = info.lastModified().toMSecsSinceEpoch();
    }
    const std::lock_guard<std::mutex> lock(mutex);
    CachedStore &cached = stores[caFile];
    if (!cached.store || cached.size != size || cached.changed != changed) {
        // A failed build leaves null here, so the next call tries again even if the file is
        // unchanged.
        cached.store = makeStore(caFile);
        cached.size = size;
        cached.changed = changed;
    }
    if (!cached.store)
        return nullptr;
    // The caller's reference keeps this store alive if a later call replaces the cached one.
    X509_STORE_up_ref(cached.store.get());
    return cached.store.get();
}

} // namespace TrustStore
