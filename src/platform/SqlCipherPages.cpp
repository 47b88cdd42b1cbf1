/*
 * Turns a page number into decrypted page bytes, given a file and its key. The constructor does
 * the slow key derivation once and sets the page count last, so a failure on the way leaves the
 * count at zero and every later page request returns nullopt. Each request then reads one page
 * from the file, checks its HMAC and only then decrypts it, with no state carried from one page to
 * the next.
 */
#include "platform/SqlCipherPages.h"

#include "platform/Pbkdf2.h"
#include "platform/SqlCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace Platform {

namespace {

constexpr int PageSaltBytes = 16;
constexpr int PageKeyBytes = 16;
constexpr int PageIvBytes = 16;
constexpr int PageHmacBytes = 20;
// SQLCipher 3's rounds for the page key, and for the HMAC key from it.
constexpr int PageKdfIterations = 64000;
constexpr int PageFastKdfIterations = 2;
constexpr unsigned char PageHmacSaltMask = 0x3a;

} // namespace

TCipherPages::TCipherPages(const QString& fileName, const QByteArray& key, int pageSize)
    : FFile(std::make_unique<TDatabaseFileReader>(fileName)), FPageSize(pageSize)
{
    if (!FFile->IsOpen() || pageSize <= Reserve)
        return;
    const qint64 size = FFile->Size();
    QByteArray salt(PageSaltBytes, '\0');
    if (size < pageSize || !FFile->Read(0, salt.data(), PageSaltBytes))
        return;
    // A raw key is used as it is; a pass phrase is derived over the salt.
    if (key.startsWith("x'") && key.endsWith('\'') && key.size() == PageKeyBytes * 2 + 3)
        FKey = QByteArray::fromHex(key.mid(2, PageKeyBytes * 2));
    else
        FKey = Pbkdf2HmacSha1(key, salt, PageKdfIterations, PageKeyBytes);
    // fromHex skips characters that are not hex digits, so a malformed raw key comes out short and
    // is rejected here.
    if (FKey.size() != PageKeyBytes)
        return;
    QByteArray hmacSalt = salt;
    for (char& c : hmacSalt)
        c = char(static_cast<unsigned char>(c) ^ PageHmacSaltMask);
    FHmacKey = Pbkdf2HmacSha1(FKey, hmacSalt, PageFastKdfIterations, PageKeyBytes);
    if (FHmacKey.size() != PageKeyBytes)
        return;
    // The division drops an incomplete page at the end: 2500 bytes at a page size of 1024 give 2
    // pages.
    FPages = size / pageSize;
}

// Defined here because unique_ptr needs the complete TDatabaseFileReader to delete it, and the
// header only declares it.
TCipherPages::~TCipherPages() = default;

std::optional<QByteArray> TCipherPages::Page(qint64 number) const
{
    if (number < 1 || number > FPages)
        return std::nullopt;
    QByteArray raw(FPageSize, '\0');
    if (!FFile->Read((number - 1) * FPageSize, raw.data(), FPageSize))
        return std::nullopt;
    // The first page's salt is not encrypted.
    const int offset = number == 1 ? PageSaltBytes : 0;
    // With 1024-byte pages this is 960 for the first page and 976 for the others, both whole
    // 16-byte AES blocks.
    const int size = FPageSize - offset - Reserve;
    const auto* in = reinterpret_cast<const unsigned char*>(raw.constData()) + offset;
    const unsigned char* iv = in + size;
    const unsigned char* mac = iv + PageIvBytes;

    // The HMAC over the encrypted bytes, the IV and the page's number
    // (little-endian).
    QByteArray signedBytes(reinterpret_cast<const char*>(in), size + PageIvBytes);
    const quint32 pageNumber = quint32(number);
    // Page 258 appends the bytes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        signedBytes.append(char((pageNumber >> (8 * i)) & 0xFF));
    unsigned char computed[EVP_MAX_MD_SIZE];
    unsigned int computedSize = 0;
    if (!HMAC(EVP_sha1(), FHmacKey.constData(), FHmacKey.size(),
              reinterpret_cast<const unsigned char*>(signedBytes.constData()), size_t(signedBytes.size()), computed,
              &computedSize)
        || computedSize < unsigned(PageHmacBytes) || CRYPTO_memcmp(computed, mac, PageHmacBytes) != 0)
        return std::nullopt;

    QByteArray page(FPageSize - Reserve, '\0');
    auto* out = reinterpret_cast<unsigned char*>(page.data()) + offset;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return std::nullopt;
    int written = 0;
    int finished = 0;
    // Padding is off because the data fills whole blocks; otherwise the final step would take the
    // last bytes for padding and fail or drop them.
    const bool ok = EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                                       reinterpret_cast<const unsigned char*>(FKey.constData()), iv) == 1
                    && EVP_CIPHER_CTX_set_padding(context, 0) == 1
                    && EVP_DecryptUpdate(context, out, &written, in, size) == 1
                    && EVP_DecryptFinal_ex(context, out + written, &finished) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok || written + finished != size)
        return std::nullopt;
    // Decryption started after these bytes, which are still zero. The length of 16 takes in the
    // literal's terminating NUL, which belongs to SQLite's header.
    if (number == 1)
        page.replace(0, PageSaltBytes, QByteArray("SQLite format 3", PageSaltBytes));
    return page;
}

} // namespace Platform
