#include "updater/flow/PackageSignature.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

namespace PackageSignature {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw Error(text.toStdString());
}

bool ready()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

void verify(const QString &packagePath, const QString &signaturePath, const QString &publicKeyBase64)
{
    if (!ready())
        fail(QStringLiteral("a verificação de assinaturas não está disponível"));
    const QByteArray keyText = publicKeyBase64.trimmed().toLatin1();
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    size_t keyLength = 0;
    if (sodium_base642bin(key, sizeof key, keyText.constData(), size_t(keyText.size()), nullptr, &keyLength, nullptr,
                          sodium_base64_VARIANT_ORIGINAL)
            != 0
        || keyLength != sizeof key)
        fail(QStringLiteral("a chave pública de atualização (UpdatePublicKey) é inválida"));

    QFile signatureFile(signaturePath);
    if (!signatureFile.open(QIODevice::ReadOnly))
        fail(QStringLiteral("o pacote não tem assinatura (%1); nada foi instalado").arg(QFileInfo(signaturePath).fileName()));
    const QByteArray signature = signatureFile.readAll();
    if (signature.size() != crypto_sign_BYTES)
        fail(QStringLiteral("a assinatura do pacote é inválida; nada foi instalado"));

    QFile package(packagePath);
    if (!package.open(QIODevice::ReadOnly))
        fail(QStringLiteral("o pacote %1 não pôde ser lido").arg(QFileInfo(packagePath).fileName()));
    const QByteArray content = package.readAll();
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                    reinterpret_cast<const unsigned char *>(content.constData()),
                                    quint64(content.size()), key)
        != 0)
        fail(QStringLiteral("a assinatura do pacote não confere; nada foi instalado"));
}

bool makeKeyPair(QByteArray &publicKey, QByteArray &secretKey)
{
    if (!ready())
        return false;
    publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    secretKey.resize(crypto_sign_SECRETKEYBYTES);
    return crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                               reinterpret_cast<unsigned char *>(secretKey.data()))
           == 0;
}

QByteArray sign(const QByteArray &content, const QByteArray &secretKey)
{
    if (!ready() || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(content.constData()), quint64(content.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

QString toBase64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace PackageSignature
