#pragma once
// PBKDF2 with HMAC-SHA1 (RFC 8018, RFC 2104), the derivation SQLCipher
// turns a pass phrase and a file's salt into its page key with. It gives
// the bytes OpenSSL's PKCS5_PBKDF2_HMAC_SHA1 gives, in about a third of
// the time (see the .cpp). Safe to call from several threads at once.
#include <QByteArray>

namespace Platform {

// The first `length` bytes of the derived key; empty when iterations or
// length is below 1.
QByteArray Pbkdf2HmacSha1(const QByteArray& passPhrase, const QByteArray& salt, int iterations, int length);

} // namespace Platform
