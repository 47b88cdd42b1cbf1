#pragma once
// The pages of a database file of the program, decrypted one by one as
// SQLCipher decrypts them, without SQLite: for the repair of a damaged file,
// which reads every page that still decrypts, whether or not the pages above
// it (the first page among them) do.
//
// The format is SQLCipher 3's with the program's cipher (SqlCipher.h): the
// file starts with its 16-byte salt; every page is AES-128-CBC encrypted
// with the key PBKDF2-HMAC-SHA1 derives from the pass phrase and the salt,
// and ends with its IV and an HMAC-SHA1 (keyed with a key derived from the
// page key and the salt) over the encrypted bytes, the IV and the page's
// number; the page's last 48 bytes are that reserve. A page whose HMAC does
// not match (damaged on the disk, or another key) does not decrypt.
//
// No widget; any thread (one reader per thread).
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace Platform {

class TDatabaseFileReader;

class TCipherPages {
public:
    // The file's pages with the key (the pass phrase, or a raw key "x'<hex>'")
    // and the page size the program makes its files with.
    TCipherPages(const QString& fileName, const QByteArray& key, int pageSize = 1024);
    ~TCipherPages();
    TCipherPages(const TCipherPages&) = delete;
    TCipherPages& operator=(const TCipherPages&) = delete;

    // False when the file cannot be read or has no salt.
    bool IsOpen() const { return FPages > 0; }
    qint64 PageCount() const { return FPages; }
    int PageSize() const { return FPageSize; }
    // The bytes of a page that SQLite's b-tree uses (the page less its
    // reserve): the first page with SQLite's file header in its first 16
    // bytes, as SQLCipher gives it. nullopt for a page that does not
    // decrypt or is not in the file.
    std::optional<QByteArray> Page(qint64 number) const;
    // The bytes of a page SQLite's b-tree uses.
    int UsableSize() const { return FPageSize - Reserve; }

    static constexpr int Reserve = 48;

private:
    std::unique_ptr<TDatabaseFileReader> FFile;
    int FPageSize = 1024;
    qint64 FPages = 0;
    QByteArray FKey;
    QByteArray FHmacKey;
};

} // namespace Platform
