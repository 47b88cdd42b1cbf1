#include "platform/Pbkdf2.h"

// SHA1_Transform and the SHA_CTX state words are deprecated in OpenSSL 3
// but still there; nothing else gives one bare block compression.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace Platform {

namespace {

constexpr int BlockBytes = SHA_CBLOCK;
constexpr int DigestBytes = SHA_DIGEST_LENGTH;

// The state words as the digest bytes SHA1_Final would write.
void StoreState(const SHA_CTX& state, unsigned char* digest)
{
    for (const SHA_LONG word : {state.h0, state.h1, state.h2, state.h3, state.h4}) {
        *digest++ = static_cast<unsigned char>(word >> 24);
        *digest++ = static_cast<unsigned char>(word >> 16);
        *digest++ = static_cast<unsigned char>(word >> 8);
        *digest++ = static_cast<unsigned char>(word);
    }
}

} // namespace

// OpenSSL 3 sets its HMAC up anew on every one of the rounds (a context
// copy and provider look-ups each time), which costs more than the hashing
// itself. Here the inner and outer states after the key's padded block are
// computed once, and every later round is two block compressions over one
// fixed block: the previous 20-byte result, padded as SHA-1 pads a message
// of one block plus 20 bytes. Same bytes, about a third of the time.
QByteArray Pbkdf2HmacSha1(const QByteArray& passPhrase, const QByteArray& salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        return {};

    // HMAC's key: a pass phrase longer than a block is replaced by its hash.
    unsigned char key[BlockBytes] = {};
    if (passPhrase.size() > BlockBytes)
        SHA1(reinterpret_cast<const unsigned char*>(passPhrase.constData()), size_t(passPhrase.size()), key);
    else
        std::memcpy(key, passPhrase.constData(), size_t(passPhrase.size()));
    unsigned char pad[BlockBytes];
    SHA_CTX inner;
    SHA_CTX outer;
    for (int i = 0; i < BlockBytes; ++i)
        pad[i] = key[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, BlockBytes);
    for (int i = 0; i < BlockBytes; ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, BlockBytes);

    // Each round's input after the state's first block: its 20 bytes, the
    // end mark and the length in bits of everything hashed, 64 + 20 bytes.
    unsigned char block[BlockBytes] = {};
    block[DigestBytes] = 0x80;
    constexpr unsigned bits = 8 * (BlockBytes + DigestBytes);
    block[BlockBytes - 2] = static_cast<unsigned char>(bits >> 8);
    block[BlockBytes - 1] = static_cast<unsigned char>(bits);

    QByteArray derived(length, '\0');
    unsigned char sum[DigestBytes];
    SHA_CTX state;
    int written = 0;
    for (quint32 index = 1; written < length; ++index) {
        const unsigned char counter[4] = {static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
                                          static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
        state = inner;
        SHA1_Update(&state, salt.constData(), size_t(salt.size()));
        SHA1_Update(&state, counter, sizeof counter);
        SHA1_Final(block, &state);
        state = outer;
        SHA1_Update(&state, block, DigestBytes);
        SHA1_Final(block, &state);
        std::memcpy(sum, block, DigestBytes);
        for (int round = 1; round < iterations; ++round) {
            state = inner;
            SHA1_Transform(&state, block);
            StoreState(state, block);
            state = outer;
            SHA1_Transform(&state, block);
            StoreState(state, block);
            for (int i = 0; i < DigestBytes; ++i)
                sum[i] ^= block[i];
        }
        const int take = std::min(DigestBytes, length - written);
        std::memcpy(derived.data() + written, sum, size_t(take));
        written += take;
    }

    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(sum, sizeof sum);
    OPENSSL_cleanse(&state, sizeof state);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    return derived;
}

} // namespace Platform
