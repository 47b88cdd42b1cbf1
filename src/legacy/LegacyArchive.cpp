/*
 * Reads a backup ZIP through one libzip handle, opened in the constructor and discarded in the
 * destructor. EntryName turns raw name bytes into text, and both the backup check and the
 * extraction rely on it. Extraction runs in two passes: the first judges names, types and sizes
 * and keeps a plan per entry, the second creates folders and files from that plan while it counts
 * bytes. Failures leave as TLegacyError. The limits are process-wide behind a mutex, and an
 * extraction works on the copy it took at its start.
 */
#include "legacy/LegacyArchive.h"

#include "core/CodePage.h"
#include "core/FileTools.h"
#include "core/IniFile.h"
#include "core/texts/LanguageCtr_DataMgr.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QSet>
#include <QStringDecoder>

#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace {

std::mutex GLimitsLock;
TLegacyArchive::TLimits GLimits;

// The ID of Info-ZIP's Unicode Path extra field: a version byte, the CRC-32 of the raw name in
// four bytes, then the name in UTF-8.
constexpr zip_uint16_t UnicodePathField = 0x7075;

// Being noreturn, it lets the checks below go straight on after a failed test without a return of
// their own.
[[noreturn]] void IllegalBackup()
{
    throw TLegacyError(LoadResString(LanguageCtr_DataMgr::sdxBackDataFileError));
}

// AText is overwritten even when the result is false, so callers must go by the result. The
// stateless decoder counts a sequence cut off at the end as an error instead of waiting for more
// bytes.
bool ValidUtf8(const QByteArray& ABytes, QString& AText)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    AText = decoder.decode(ABytes);
    return !decoder.hasError();
}

// For error messages about names that may not decode: bytes that are no UTF-8 are shown in hex, C4
// E3 as "c4 e3".
QString Printable(const QByteArray& ARaw)
{
    QString text;
    if (ValidUtf8(ARaw, text))
        return text;
    return QString::fromLatin1(ARaw.toHex(' '));
}

} // namespace

TLegacyArchive::TLimits TLegacyArchive::Limits()
{
    const std::lock_guard<std::mutex> guard(GLimitsLock);
    return GLimits;
}

void TLegacyArchive::SetLimits(const TLimits& ALimits)
{
    const std::lock_guard<std::mutex> guard(GLimitsLock);
    GLimits = ALimits;
}

QString TLegacyArchive::BackupFlag()
{
    return QStringLiteral("{22E55988-FD60-4DDF-923E-EEF4BB612CD2}");
}

TLegacyArchive::TLegacyArchive(const QString& AFileName) : FFileName(AFileName)
{
    int error = 0;
    // ZIP_CHECKCONS makes libzip run extra consistency checks on the archive while opening it. If
    // this fails the constructor throws, and the destructor does not run for the object.
    FZip = zip_open(QFile::encodeName(AFileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!FZip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        // The text belongs to the error object, so it is copied before zip_error_fini releases it.
        const QString message = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw TLegacyError(QStringLiteral("\"%1\": %2").arg(AFileName, message));
    }
}

TLegacyArchive::~TLegacyArchive()
{
    // Discarding closes the archive without writing anything back to it.
    if (FZip)
        zip_discard(FZip);
}

qint64 TLegacyArchive::EntryCount() const
{
    return zip_get_num_entries(FZip, 0);
}

QString TLegacyArchive::EntryName(qint64 AIndex) const
{
    const auto index = static_cast<zip_uint64_t>(AIndex);
    const char* raw = zip_get_name(FZip, index, ZIP_FL_ENC_RAW);
    if (!raw)
        throw TLegacyError(QStringLiteral("\"%1\": entry %2 has no name").arg(FFileName).arg(AIndex));
    // Copied at once, as the name is asked for again below in another reading.
    const QByteArray rawName(raw);
    QString name;
    // With the UTF-8 flag the strict reading is the raw name itself;
    // without it libzip would turn the bytes from code page 437.
    const char* strict = zip_get_name(FZip, index, ZIP_FL_ENC_STRICT);
    // A plain ASCII name also passes here without the flag, since both readings give the same
    // bytes; UTF-8 is right for it too.
    const bool flagged = strict && rawName == QByteArray(strict);
    bool decoded = false;
    if (flagged)
        decoded = ValidUtf8(rawName, name);
    // Also reached by a name that is flagged as UTF-8 but does not decode as such.
    if (!decoded) {
        zip_uint16_t length = 0;
        // The central directory is asked first, the entry's local header second.
        const zip_uint8_t* field = zip_file_extra_field_get_by_id(FZip, index, UnicodePathField, 0, &length, ZIP_FL_CENTRAL);
        if (!field)
            field = zip_file_extra_field_get_by_id(FZip, index, UnicodePathField, 0, &length, ZIP_FL_LOCAL);
        // Five bytes of header must be followed by at least one byte of name, and 1 is the field
        // version understood here.
        if (field && length > 5 && field[0] == 1) {
            // The checksum is stored low byte first: 78 56 34 12 reads as 0x12345678.
            const uLong sum = static_cast<uLong>(field[1]) | (static_cast<uLong>(field[2]) << 8) | (static_cast<uLong>(field[3]) << 16) |
                              (static_cast<uLong>(field[4]) << 24);
            // The sum ties the field to the raw name. If a tool renamed the entry and left the
            // field behind, the sums differ and the outdated Unicode name is ignored.
            const uLong actual = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(rawName.constData()),
                                       static_cast<uInt>(rawName.size()));
            if (sum == actual)
                decoded = ValidUtf8(QByteArray(reinterpret_cast<const char*>(field + 5), length - 5), name);
        }
    }
    if (!decoded && !FromGB18030(rawName, name))
        throw TLegacyError(QStringLiteral("\"%1\": the entry name \"%2\" is on no known code page").arg(FFileName, Printable(rawName)));
    // Done on the decoded text, not on the raw bytes: in GBK the byte 0x5C can be the second half
    // of a character, and replacing it there would damage the name.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

void TLegacyArchive::CheckBackupFile()
{
    const qint64 count = EntryCount();
    qint64 found = -1;
    // The whole name is compared, so a BackOption.ini inside a subfolder does not count. The
    // search stops at the first match; a name before it that cannot be decoded raises EntryName's
    // own error.
    for (qint64 i = 0; i < count && found < 0; ++i)
        if (QString::compare(EntryName(i), QStringLiteral("BackOption.ini"), Qt::CaseInsensitive) == 0)
            found = i;
    if (found < 0)
        IllegalBackup();
    zip_stat_t st;
    zip_stat_init(&st);
    // The size must be known and within the INI reader's limit before a buffer of that size is
    // allocated.
    if (zip_stat_index(FZip, static_cast<zip_uint64_t>(found), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > static_cast<zip_uint64_t>(TIniFile::MaxFileSize) ||
        ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE))
        IllegalBackup();
    zip_file_t* file = zip_fopen_index(FZip, static_cast<zip_uint64_t>(found), 0);
    if (!file)
        IllegalBackup();
    // The spare byte reveals an entry longer than declared: for a size of 10 the buffer takes 11,
    // and a read of 11 fails the comparison below.
    QByteArray bytes(static_cast<qsizetype>(st.size) + 1, Qt::Uninitialized);
    const zip_int64_t n = zip_fread(file, bytes.data(), static_cast<zip_uint64_t>(bytes.size()));
    zip_fclose(file);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
        IllegalBackup();
    bytes.truncate(static_cast<qsizetype>(n));
    // The braces matter: with QString() this line would declare a function instead of an object.
    TIniFile ini(QString{});
    if (!ini.LoadFromBytes(bytes))
        IllegalBackup();
    const QString flag = ini.ReadString(QStringLiteral("BackOption"), QStringLiteral("Flag"), QString());
    if (QString::compare(flag.trimmed(), BackupFlag(), Qt::CaseInsensitive) != 0)
        IllegalBackup();
}

void TLegacyArchive::ExtractAll(const QString& AFolder)
{
    const TLimits limits = Limits();
    const qint64 count = EntryCount();
    if (count > limits.MaxEntries)
        throw TLegacyError(QStringLiteral("\"%1\" holds %2 entries, more than the %3 taken").arg(FFileName).arg(count).arg(limits.MaxEntries));
    const QString root = QDir(AFolder).absolutePath();
    // Throws, so a call ends the extraction. Whatever is open and has no owner must be closed
    // before calling it.
    auto refuse = [&](const QString& AEntry, const QString& AWhy) {
        throw TLegacyError(QStringLiteral("\"%1\": entry \"%2\" is refused: %3").arg(FFileName, AEntry, AWhy));
    };
    // Check every entry before the first byte is written.
    struct TEntry {
        QStringList Parts;
        bool Folder = false;
        zip_uint64_t Size = 0;
    };
    // Keeps the archive's order, so position i here is also libzip's index i in the second pass.
    std::vector<TEntry> entries;
    entries.reserve(static_cast<size_t>(count));
    QSet<QString> seen;
    for (qint64 i = 0; i < count; ++i) {
        const QString name = EntryName(i);
        for (const QChar ch : name)
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
                refuse(name.toHtmlEscaped(), QStringLiteral("a control character in its name"));
        // The colon test catches "C:/x" as well as the drive-relative "C:x".
        if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
            refuse(name, QStringLiteral("an absolute name"));
        TEntry e;
        // Empty and "." parts drop out, so "a//./b" becomes a, b. A ".." is refused even where it
        // would stay inside, as in "a/../b".
        for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (part == QStringLiteral(".."))
                refuse(name, QStringLiteral("a \"..\" in its name"));
            if (part != QStringLiteral("."))
                e.Parts << part;
        }
        e.Folder = name.endsWith(QLatin1Char('/'));
        // Names such as "./" have no part left and would stand for the target folder itself.
        if (e.Parts.isEmpty())
            refuse(name, QStringLiteral("an empty name"));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(FZip, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            refuse(name, QString::fromUtf8(zip_strerror(FZip)));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            refuse(name, QStringLiteral("it is encrypted"));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(FZip, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
            // For entries made on Unix the upper 16 bits hold the file mode: 0xA1FF0000 gives
            // 0xA1FF, whose type bits 0xA000 mean a symbolic link. Type 0 means none was recorded,
            // and the trailing slash alone decides.
            const zip_uint32_t type = (attributes >> 16) & S_IFMT;
            if (type == S_IFDIR)
                e.Folder = true;
            else if (type != 0 && type != S_IFREG)
                refuse(name, type == S_IFLNK ? QStringLiteral("it is a link") : QStringLiteral("it is no file or folder"));
        }
        if (!e.Folder && !(st.valid & ZIP_STAT_SIZE))
            refuse(name, QStringLiteral("it declares no size"));
        e.Size = e.Folder ? 0 : st.size;
        // The key is the cleaned path, so "a/b" and "a\.\b" count as one name. A repeated folder
        // is harmless and passes; a folder named like an earlier file is caught by makeFolder.
        const QString key = e.Parts.join(QLatin1Char('/'));
        if (!e.Folder && seen.contains(key))
            refuse(name, QStringLiteral("its name is given twice"));
        seen.insert(key);
        entries.push_back(e);
    }
    qint64 total = 0;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    // lstat does not follow links, so a link to a folder is not taken for a folder and is refused.
    // A folder already there is reused, since many entries share parents.
    auto makeFolder = [&](const QString& APath, const QString& AEntry) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(APath);
        if (::lstat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                refuse(AEntry, QStringLiteral("a folder of its path is a file"));
            return;
        }
        if (::mkdir(native.constData(), 0700) != 0)
            refuse(AEntry, QStringLiteral("the folder \"%1\" cannot be made").arg(APath));
    };
    for (qint64 i = 0; i < count; ++i) {
        const TEntry& e = entries[static_cast<size_t>(i)];
        const QString label = e.Parts.join(QLatin1Char('/'));
        QString path = root;
        // The last part of a file entry is the file: "a/b/c.txt" makes the folders a and a/b.
        const qsizetype folders = e.Folder ? e.Parts.size() : e.Parts.size() - 1;
        for (qsizetype k = 0; k < folders; ++k) {
            path += QLatin1Char('/') + e.Parts.at(k);
            makeFolder(path, label);
        }
        if (e.Folder)
            continue;
        path += QLatin1Char('/') + e.Parts.last();
        // total counts bytes really written by earlier entries; this entry's declared size is
        // added before its file is created.
        if (total + static_cast<qint64>(e.Size) > limits.MaxTotalBytes)
            refuse(label, QStringLiteral("the archive unpacks to more than %1 bytes").arg(limits.MaxTotalBytes));
        // Asked anew for each file, as the earlier ones have used up space. If the disk cannot be
        // determined, this test is skipped.
        const QStorageInfo disk(root);
        if (disk.isValid() && disk.bytesAvailable() - static_cast<qint64>(e.Size) < limits.KeepFreeBytes)
            refuse(label, QStringLiteral("the disk has too little free space"));
        zip_file_t* file = zip_fopen_index(FZip, static_cast<zip_uint64_t>(i), 0);
        if (!file)
            refuse(label, QString::fromUtf8(zip_strerror(FZip)));
        // O_EXCL makes an existing file an error instead of overwriting it, so the target must not
        // already hold files of these names.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            zip_fclose(file);
            refuse(label, QStringLiteral("\"%1\" cannot be made").arg(path));
        }
        zip_uint64_t written = 0;
        QString failure;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
            if (n < 0) {
                failure = QString::fromUtf8(zip_file_strerror(file));
                break;
            }
            if (n == 0)
                break;
            // Tested before writing. With 100,000 bytes declared and two full reads of 65,536, the
            // second would reach 131,072, so its first 34,464 bytes are written and the entry
            // fails.
            if (written + static_cast<zip_uint64_t>(n) > e.Size) {
                failure = QStringLiteral("it holds more than the %1 bytes it declares").arg(e.Size);
                // Keep what the declaration covers, not a byte more.
                WriteAll(fd, buffer.constData(), static_cast<qint64>(e.Size - written));
                break;
            }
            if (!WriteAll(fd, buffer.constData(), n)) {
                failure = QStringLiteral("\"%1\" cannot be written").arg(path);
                break;
            }
            written += static_cast<zip_uint64_t>(n);
        }
        // Both handles are closed before the failure is raised, because refuse does not come back.
        zip_fclose(file);
        ::close(fd);
        if (!failure.isEmpty())
            refuse(label, failure);
        total += static_cast<qint64>(written);
    }
}
