#pragma once

#include "failure/Result.h"

#include <QByteArray>
#include <QString>

// Signed release statements of update packages (Ed25519, libsodium). A statement says
// which version code a package is and which package it is (its SHA-256), and is signed
// with the release key; the public key is given as base64 text (32 bytes). The station
// installs a package only when the statement verifies, names the very code the web
// service offered and the package's bytes match: the signature of an old release cannot be
// replayed under another code, nor a package be swapped under a good statement.
//
// A statement is a small text file beside the package ("KORVCON_<code>.zip.release"):
//   KORVCON-RELEASE 1
//   code=99000002
//   sha256=<64 hex digits>
//   signature=<base64 of the Ed25519 signature of the three lines above, line ends included>
namespace PackageSignature {

// What a verified statement says.
struct Statement
{
    QString code;
    QByteArray sha256; // 32 bytes
};

// The statement file beside a package.
QString statementPathFor(const QString &packagePath);

// Reads `statementPath` and checks its signature against the key. Fails with a Portuguese
// reason: BadValue when the key is malformed, BadSignature when the file is missing, in
// another form (an old detached ".sig") or its signature does not verify.
Result<Statement> readStatement(const QString &statementPath, const QString &publicKeyBase64);
// The statement must name `offeredCode`; fails as BadSignature otherwise.
Result<void> requireCode(const Statement &statement, const QString &offeredCode);
// The whole check before an install: the statement verifies, names `offeredCode`, and
// the package is the one it names (BadSignature; ReadFailed when it cannot be read).
Result<void> verify(const QString &packagePath, const QString &statementPath, const QString &offeredCode,
                    const QString &publicKeyBase64);

// SHA-256 of a file, read a piece at a time; empty when it cannot be read.
QByteArray sha256Of(const QString &path);

// Key pair and statements, for the packaging tool.
bool makeKeyPair(QByteArray &publicKey, QByteArray &secretKey);
// The statement text for `code` and the package's `sha256`; empty on failure.
QByteArray makeStatement(const QString &code, const QByteArray &sha256, const QByteArray &secretKey);
QString toBase64(const QByteArray &bytes);

} // namespace PackageSignature
