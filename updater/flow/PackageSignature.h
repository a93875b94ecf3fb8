#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// Detached Ed25519 signatures of update packages (libsodium). The signature file holds
// the 64 signature bytes; the public key is given as base64 text (32 bytes).
namespace PackageSignature {

class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Raises Error when the key is malformed, the signature missing or it does not verify.
void verify(const QString &packagePath, const QString &signaturePath, const QString &publicKeyBase64);

// Key pair and signing, for the packaging tool.
bool makeKeyPair(QByteArray &publicKey, QByteArray &secretKey);
QByteArray sign(const QByteArray &content, const QByteArray &secretKey);
QString toBase64(const QByteArray &bytes);

} // namespace PackageSignature
