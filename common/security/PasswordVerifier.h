#pragma once

#include "failure/Result.h"

#include <QString>

// The only stored form of a password: an Argon2id hash with a fresh random salt, kept as
// its standard text ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"), which also tells a
// verifier apart from any older plain value.
namespace PasswordVerifier {

// Cost of one hash: 32 MiB and 2 passes, above the usual Argon2id minimum of 19 MiB with
// 2 passes; bench_password measures it (about 25 ms a verification on a 2-core station,
// so a day that imports 1,000 users spends about 25 s hashing).
inline constexpr unsigned long long MemoryBytes = 32ull * 1024 * 1024;
inline constexpr unsigned long long Passes = 2;

// A new verifier of the password (UTF-8). Fails only if the system refuses the memory.
Result<QString> make(const QString &password);

// True when `stored` is a verifier and the password hashes to it, or when `stored` is an
// older plain value (not in verifier form) equal to the password exactly.
bool verify(const QString &password, const QString &stored);

bool isVerifier(const QString &stored);

} // namespace PasswordVerifier
