#include "platform/Pbkdf2.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <vector>

using Platform::Pbkdf2HmacSha1;

namespace {

QByteArray OpenSslPbkdf2(const QByteArray& passPhrase, const QByteArray& salt, int iterations, int length)
{
    QByteArray key(length, '\0');
    if (PKCS5_PBKDF2_HMAC_SHA1(passPhrase.constData(), int(passPhrase.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                               length, reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}

// A pass phrase of `size` bytes that differs from its neighbours of other
// sizes in every byte, not only in its length.
QByteArray PassPhrase(int size)
{
    QByteArray phrase(size, '\0');
    for (int i = 0; i < size; ++i)
        phrase[i] = char(size * 7 + i * 13);
    return phrase;
}

} // namespace

// The derivation gives OpenSSL's bytes for RFC 6070's vectors (and their
// published results), SQLCipher's own case (a binary 16-byte salt, 64,000
// rounds, 16 bytes), pass phrases around HMAC's block of 64 bytes (longer
// ones are hashed first) and lengths around the 20-byte output blocks.
TEST(Pbkdf2, HmacSha1GivesOpenSslsBytes)
{
    struct Case {
        QByteArray PassPhrase;
        QByteArray Salt;
        int Iterations;
        int Length;
        QByteArray Expected; // hex, where a published result exists
    };
    const QByteArray binarySalt = QByteArray::fromHex("00ff10e7a5c30080fe017f5a3c9d2b40");
    const std::vector<Case> cases = {
        {"password", "salt", 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, 20, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
        {"test key", binarySalt, 64000, 16, {}},
        {{}, binarySalt, 1000, 16, {}},
        {{}, "salt", 1, 20, {}},
        {PassPhrase(63), binarySalt, 1000, 16, {}},
        {PassPhrase(64), binarySalt, 1000, 16, {}},
        {PassPhrase(65), binarySalt, 1000, 16, {}},
        {PassPhrase(200), binarySalt, 1000, 16, {}},
        {PassPhrase(65), "salt", 1, 20, {}},
        {"password", binarySalt, 1, 41, {}},
        {"password", binarySalt, 100, 1, {}},
        {"password", binarySalt, 100, 20, {}},
        {"password", binarySalt, 100, 21, {}},
        {"password", binarySalt, 100, 40, {}},
        {"password", binarySalt, 100, 41, {}},
    };
    for (const Case& c : cases) {
        const QByteArray derived = Pbkdf2HmacSha1(c.PassPhrase, c.Salt, c.Iterations, c.Length);
        const QByteArray expected = OpenSslPbkdf2(c.PassPhrase, c.Salt, c.Iterations, c.Length);
        const std::string label = "pass phrase " + c.PassPhrase.toHex().toStdString() + ", salt " +
                                  c.Salt.toHex().toStdString() + ", " + std::to_string(c.Iterations) +
                                  " rounds, " + std::to_string(c.Length) + " bytes";
        ASSERT_EQ(expected.size(), c.Length) << label;
        EXPECT_EQ(derived.toHex().toStdString(), expected.toHex().toStdString()) << label;
        if (!c.Expected.isEmpty()) {
            EXPECT_EQ(derived.toHex(), c.Expected) << label;
        }
    }
    EXPECT_TRUE(Pbkdf2HmacSha1("password", "salt", 0, 20).isEmpty());
    EXPECT_TRUE(Pbkdf2HmacSha1("password", "salt", 1, 0).isEmpty());
}
