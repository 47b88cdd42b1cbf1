#pragma once
// The local login password is kept as a salted, slow hash, never in the
// clear. A stored value describes itself:
//
//     pbkdf2-sha256$<iterations>$<salt, hex>$<derived key, hex>
//
// PBKDF2 with HMAC-SHA256, a 16-byte random salt per hash and a 32-byte key.
// The iteration count travels in the text, so a later version may raise the
// default without making older hashes unreadable.
//
// Values written by versions that kept the password in the clear are still
// accepted: a stored value that does not parse as a hash is compared with
// the typed text exactly, as those versions did, and IsHashed tells the
// caller to replace it by a hash once the user got in. An empty (or
// all-blank) stored value means no password is set.
//
// No widgets; safe to call from any thread.
#include <QString>

namespace PasswordHash {

// The iterations of a new hash.
inline constexpr int DefaultIterations = 120000;

// Hashes above this count are refused by Verify: a stored value is outside
// input, and an absurd count would hang the program at its login.
inline constexpr int MaxIterations = 10000000;

// A new hash of the password with a fresh random salt. Hashing the same
// password twice gives two different texts. iterations below 1 count as 1.
QString Hash(const QString& password, int iterations = DefaultIterations);

// True when the stored value is a hash this unit can check (right prefix,
// a count in 1..MaxIterations, hexadecimal salt and key of sane lengths).
bool IsHashed(const QString& stored);

// True when the password matches the stored value: for a hash, by deriving
// the key again and comparing in constant time; for a value from an older
// version (not IsHashed), by exact comparison with the stored text. An
// empty stored value matches nothing: check IsNoPassword first.
bool Verify(const QString& password, const QString& stored);

// True when the stored value sets no password (empty once blanks are
// trimmed).
bool IsNoPassword(const QString& stored);

} // namespace PasswordHash
