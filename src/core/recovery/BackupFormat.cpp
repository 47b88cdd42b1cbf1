/*
 * Writes three database files into one backup file and reads them back out of it. The layout runs
 * in sequence: signature, time and version text, then for each database its size and its bytes in
 * chunks headed by their lengths, and last an optional account name. Numbers are little-endian,
 * and text is UTF-16LE with its length counted in bytes. WriteBackupFile, ExtractBackupFile and
 * NamedAccount walk this layout in the same order, so a change to it concerns all three.
 * ExtractBackupFile answers a refusal for content that does not fit, but raises TBackupFileError
 * when a device fails or data stops inside a chunk.
 */
#include "core/recovery/BackupFormat.h"

#include "core/DataMgr.Center.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "platform/SqlCipher.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// The account names after the last section.
const QString CloudAccountName = QStringLiteral("Cloud");
// Both names have five letters. The readers compare the stored length with that of
// CloudAccountName alone (10 bytes), so the two names must stay equally long.
const QString LocalAccountName = QStringLiteral("Local");

// Puts the low byte first whatever the machine's byte order: U+20AC becomes AC 20. A character
// outside the basic plane goes out as its two surrogates, four bytes.
QByteArray Utf16Le(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar ch : text) {
        bytes.append(static_cast<char>(ch.unicode() & 0xFF));
        bytes.append(static_cast<char>(ch.unicode() >> 8));
    }
    return bytes;
}

QString FromUtf16Le(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    // An odd last byte is dropped: 5 bytes give 2 characters. The casts to uchar keep a byte of
    // 0x80 or more from being sign-extended into the other half.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(static_cast<char16_t>(static_cast<uchar>(bytes[i]) | (static_cast<uchar>(bytes[i + 1]) << 8)));
    return text;
}

// The signature check ignores the case of ASCII letters only.
bool SameSignatureText(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    // Adding 32 turns an ASCII capital into its small letter (A, 65, into a, 97), so the hex
    // digits of the signature match in either case, independent of any locale.
    const auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a[i].unicode()) != fold(b[i].unicode()))
            return false;
    return true;
}

// The bytes that can still be read. A sequential device knows only what has arrived so far, so the
// checks built on this take input that has not arrived yet for missing.
qint64 Remaining(QIODevice& device)
{
    return device.isSequential() ? device.bytesAvailable() : device.size() - device.pos();
}

QString DeviceName(const QIODevice& device)
{
    if (const auto* out = dynamic_cast<const TBackupOutput*>(&device))
        return out->ShownName();
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        return file->fileName();
    return QStringLiteral("(stream)");
}

// The system's reason for the device's last failed write, when known.
int DeviceWriteError(const QIODevice& device)
{
    if (const auto* out = dynamic_cast<const TBackupOutput*>(&device))
        return out->SystemError();
    // Qt tells a full disk apart from other write errors, and nothing else.
    if (const auto* file = qobject_cast<const QFileDevice*>(&device); file && file->error() == QFileDevice::ResourceError)
        return ENOSPC;
    // 0 means that the reason is not known.
    return 0;
}

// The least number of bytes a section of that size takes with full chunks.
qint64 MinimalSectionBytes(qint64 size)
{
    // Rounds up to whole chunks, with 4 bytes of length for each: a size of two full chunks and
    // one byte makes 3 chunks, so 12 bytes on top of the size. A section in smaller chunks takes
    // more, so this is a lower bound and passing it does not prove that the section is complete.
    const qint64 chunks = size / TBackupFormat::ChunkSize + (size % TBackupFormat::ChunkSize ? 1 : 0);
    return size + chunks * 4;
}

// Whether a section of that size, whose bytes the file does not hold, is
// cut short rather than damaged: its chunk lengths, read as far as the file
// goes, are all sound. Reads from the device's position and goes back there.
bool SectionCutShort(QIODevice& in, qint64 size)
{
    // The walk has to seek over data and back to its start, which a sequential device cannot do;
    // its section then counts as damaged.
    if (in.isSequential())
        return false;
    const qint64 start = in.pos();
    qint64 covered = 0;
    bool cutShort = false;
    for (;;) {
        qint32 length = 0;
        // The file ends where the next chunk length should be, after sound ones only.
        if (!TBackupFormat::ReadInt32(in, length)) {
            cutShort = true;
            break;
        }
        // A length that cannot be right means damage, so the answer stays false. A length of 0
        // passes and covers nothing, but the walk still moves on 4 bytes and so comes to an end.
        if (length < 0 || length > TBackupFormat::ChunkSize || covered + length > size)
            break;
        // Example: a section of 10 bytes in one chunk with 10 bytes left in the file. The length
        // takes 4 of them, 6 remain for 10, and the section is cut short.
        if (Remaining(in) < length) {
            cutShort = true;
            break;
        }
        covered += length;
        if (covered == size || !in.seek(in.pos() + length))
            break;
    }
    in.seek(start);
    return cutShort;
}

} // namespace

// ---------------------------------------------------------------- errors and devices

TBackupFileError::TBackupFileError(const QString& message) : TFileError(message), FMessage(message)
{
}

// The base class builds the full text from the operation, file name and system error, and FMessage
// keeps a copy of it. The qualified call is needed because the parameter what hides the method of
// that name.
TBackupFileError::TBackupFileError(TOperation operation, const QString& what, const QString& fileName, int systemError)
    : TFileError(operation, what, fileName, systemError), FMessage(QString::fromUtf8(TFileError::what()))
{
}

TBackupOutput::TBackupOutput(int fd, const QString& shownName) : FFd(fd), FShownName(shownName)
{
    // Unbuffered, so that a write reaches the descriptor, and its failure the caller, within the
    // write call itself and not at some later flush.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// Goes on after partial writes and interrupted calls until all bytes are out or an error comes.
qint64 TBackupOutput::writeData(const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(FFd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes no bytes and gives no error is treated as a full disk. The code
            // is kept at once, before later calls can change errno.
            FSystemError = n < 0 ? errno : ENOSPC;
            setErrorString(QString::fromLocal8Bit(std::strerror(FSystemError)));
            // Bytes written before the failure are counted, so the caller gets a short count
            // rather than -1. Callers here therefore compare the result with the full size instead
            // of testing for a negative one.
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

// ---------------------------------------------------------------- the layout

const QString& TBackupFormat::Signature()
{
    static const QString signature = QStringLiteral("{3C51D4A5-2D22-4028-9BC8-5958EF0CA27D}");
    return signature;
}

// The order is part of the file format: sections carry no name, and a section's index alone says
// which database it holds. The check of a backup also relies on index 0 being the task database.
const std::array<QString, 3>& TBackupFormat::DatabaseNames()
{
    static const std::array<QString, 3> names = {QStringLiteral("Task.db"), QStringLiteral("Knowledge.db"),
                                                 QStringLiteral("Attachment.db")};
    return names;
}

// ---------------------------------------------------------------- reading

bool TBackupFormat::ReadInt32(QIODevice& file, qint32& value)
{
    // Asking first keeps a value that is cut short from being partly consumed; the position then
    // stays where it was.
    if (Remaining(file) < 4)
        return false;
    uchar bytes[4];
    if (file.read(reinterpret_cast<char*>(bytes), 4) != 4)
        return false;
    value = qFromLittleEndian<qint32>(bytes);
    return true;
}

bool TBackupFormat::ReadInt64(QIODevice& file, qint64& value)
{
    if (Remaining(file) < 8)
        return false;
    uchar bytes[8];
    if (file.read(reinterpret_cast<char*>(bytes), 8) != 8)
        return false;
    value = qFromLittleEndian<qint64>(bytes);
    return true;
}

// The count is in bytes, not characters. It is checked against what is left before the read, so
// that a false count does not lead to a large allocation.
bool TBackupFormat::ReadText(QIODevice& file, qint32 count, QString& text)
{
    if (count < 0 || Remaining(file) < count)
        return false;
    const QByteArray bytes = file.read(count);
    if (bytes.size() != count)
        return false;
    text = FromUtf16Le(bytes);
    return true;
}

TRestoreResult TBackupFormat::ExtractBackupFile(QIODevice& in, const QString& fileName,
                                                const std::array<QIODevice*, 3>& targets, QString* reason,
                                                const TProgress& progress, TBackupRefusal* refusal, QString* version,
                                                std::optional<bool>* account)
{
    // The offset that messages name. The lambdas below take it by reference, so it is set before a
    // field is read and a refusal points at the start of the field that failed.
    qint64 at = in.pos();
    // What is wrong: the file is no backup (its signature), or it is
    // damaged (its header, or a database in it: section), or it ends early.
    const auto refuse = [&](TBackupRefusal::TKind kind, const QString& section, const QString& what) {
        // The three outputs reason, refusal and version, like account, may be null when the caller
        // does not need them.
        if (reason)
            *reason = QStringLiteral("Backup file \"%1\": %2 at offset %3").arg(fileName, what).arg(at);
        if (refusal)
            *refusal = {kind, section, {}};
        return rrBackupFileInvalid;
    };
    const auto notABackup = [&](const QString& what) { return refuse(TBackupRefusal::NotABackup, {}, what); };
    const auto invalid = [&](const QString& what) { return refuse(TBackupRefusal::Damaged, {}, what); };
    // A sequential device has no size; its progress is reported with a total of 0.
    const qint64 total = in.isSequential() ? 0 : in.size();
    const auto report = [&] {
        if (progress)
            progress(in.pos(), total);
    };

    qint32 signatureBytes = 0;
    if (!ReadInt32(in, signatureBytes))
        return notABackup(QStringLiteral("no signature length"));
    if (signatureBytes != SignatureBytes)
        return notABackup(QStringLiteral("signature length %1 instead of %2").arg(signatureBytes).arg(SignatureBytes));
    at = in.pos();
    QString signature;
    if (!ReadText(in, SignatureBytes, signature))
        return notABackup(QStringLiteral("the signature is cut short"));
    if (!SameSignatureText(signature, Signature()))
        return notABackup(QStringLiteral("not the signature of a backup file"));
    at = in.pos();
    // The time is not handed out. Reading it proves that its 8 bytes are there and moves on to the
    // version length.
    qint64 backupTime = 0;
    if (!ReadInt64(in, backupTime))
        return invalid(QStringLiteral("no backup time"));
    at = in.pos();
    qint32 versionBytes = 0;
    if (!ReadInt32(in, versionBytes))
        return invalid(QStringLiteral("no version length"));
    if (versionBytes < 0 || versionBytes > MaxVersionBytes)
        return invalid(QStringLiteral("version length %1 outside 0..%2").arg(versionBytes).arg(MaxVersionBytes));
    at = in.pos();
    QString versionText;
    if (!ReadText(in, versionBytes, versionText))
        return invalid(QStringLiteral("the version text is cut short"));
    // Handed out before the sections are read, so the caller has the version even when a section
    // is refused later.
    if (version)
        *version = versionText;

    // One buffer serves all chunks. The check of each length against ChunkSize below is what keeps
    // the read within it.
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    for (size_t section = 0; section < targets.size(); ++section) {
        const QString& name = DatabaseNames()[section];
        const auto damaged = [&](const QString& what) { return refuse(TBackupRefusal::Damaged, name, what); };
        const auto incomplete = [&](const QString& what) { return refuse(TBackupRefusal::Incomplete, name, what); };
        at = in.pos();
        qint64 size = 0;
        if (!ReadInt64(in, size))
            return incomplete(QStringLiteral("the file ends before the size of %1").arg(name));
        // An account without a task database is no account; the others may
        // be empty files.
        if (section == 0 ? size <= 0 : size < 0)
            return damaged(QStringLiteral("size %1 of %2").arg(size).arg(name));
        // The plain comparison comes first: it keeps a huge false size out of MinimalSectionBytes,
        // whose sum could overflow. Nothing has been written to this section's target yet when it
        // is refused here.
        if (size > Remaining(in) || Remaining(in) < MinimalSectionBytes(size)) {
            const QString what = QStringLiteral("%1 of %2 bytes needs more than the %3 bytes left")
                                     .arg(name).arg(size).arg(Remaining(in));
            return SectionCutShort(in, size) ? incomplete(what) : damaged(what);
        }
        QIODevice& target = *targets[section];
        // An empty section has a size and no chunks, so the loop is skipped and its target gets
        // nothing.
        qint64 written = 0;
        while (written < size) {
            at = in.pos();
            qint32 length = 0;
            if (!ReadInt32(in, length))
                return incomplete(QStringLiteral("no chunk length in %1").arg(name));
            if (length < 0 || length > ChunkSize)
                return damaged(QStringLiteral("chunk length %1 outside 0..%2").arg(length).arg(ChunkSize));
            // Chunks must add up to the size exactly. With 90 of 100 bytes written, a chunk of 20
            // is refused, since its tail would belong to the next section.
            if (written + length > size)
                return damaged(QStringLiteral("a chunk of %1 bytes runs past the %2 bytes of %3")
                                   .arg(length).arg(size).arg(name));
            // The user is told the file is damaged (or could not be read);
            // the log gets where.
            const auto cutShort = [&](qint64 end) {
                TDataMgrCenter::WriteLog(QStringLiteral("Backup file \"%1\" ends at offset %2 inside the chunk of %3 "
                                                        "bytes that starts at offset %4")
                                             .arg(fileName).arg(end).arg(length).arg(at));
                return TBackupFileError(FormatResString(LanguageCtr_DataMgr::sdxBackupFileDamaged,
                                                        {fileName, LoadResString(LanguageCtr_DataMgr::sdxFailureCutShort)}));
            };
            // Still possible after the check of the whole section, which assumed full chunks:
            // smaller ones need more length fields than it counted.
            if (Remaining(in) < length)
                throw cutShort(in.pos() + Remaining(in));
            // Cleared so that an old code is not taken for the reason of this failure; when the
            // read sets none, EIO stands in.
            errno = 0;
            const qint64 got = in.read(buffer.data(), length);
            if (got < 0) {
                const int systemError = errno ? errno : EIO;
                throw TBackupFileError(TFileError::foRead,
                                       QStringLiteral("Cannot read at offset %1 (%2) of").arg(at + 4).arg(in.errorString()),
                                       fileName, systemError);
            }
            // The data starts after the 4 bytes of the length: a chunk at offset 1000 that yields
            // only 200 bytes ends at 1204.
            if (got != length)
                throw cutShort(at + 4 + got);
            if (target.write(buffer.constData(), length) != length)
                throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot write"), DeviceName(target),
                                       DeviceWriteError(target));
            written += length;
            report();
        }
    }
    // The name is optional. When it is absent, cut short or unknown, the account stays empty and
    // the backup is still accepted, as its databases are complete by now.
    if (account) {
        *account = std::nullopt;
        qint32 accountBytes = 0;
        QString accountText;
        if (ReadInt32(in, accountBytes) && accountBytes == 2 * CloudAccountName.size()
            && ReadText(in, accountBytes, accountText)) {
            if (accountText == CloudAccountName)
                *account = true;
            else if (accountText == LocalAccountName)
                *account = false;
        }
    }
    return rrSuccess;
}

// Finds the account name without unpacking anything. No value is answered alike for a file that
// cannot be read, one that breaks the layout and one that names no account.
std::optional<bool> TBackupFormat::NamedAccount(const QString& backupFile)
{
    QFile in(backupFile);
    // The file type is asked before the open, since opening a pipe could block.
    if (!QFileInfo(backupFile).isFile() || !in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The header, then each section's chunk lengths, skipping their data.
    qint32 bytes = 0;
    QString signature;
    // The 8 bytes skipped are the backup time. A seek past the end does no harm: Remaining is then
    // negative and the next read fails.
    if (!ReadInt32(in, bytes) || bytes != SignatureBytes || !ReadText(in, SignatureBytes, signature)
        || !SameSignatureText(signature, Signature()) || !in.seek(in.pos() + 8) || !ReadInt32(in, bytes) || bytes < 0
        || bytes > MaxVersionBytes || !in.seek(in.pos() + bytes))
        return std::nullopt;
    for (size_t section = 0; section < DatabaseNames().size(); ++section) {
        qint64 size = 0;
        if (!ReadInt64(in, size) || size < 0 || Remaining(in) < MinimalSectionBytes(size))
            return std::nullopt;
        // The room is checked before the seek, because a QFile can be positioned past its end
        // without an error.
        for (qint64 covered = 0; covered < size;) {
            qint32 length = 0;
            if (!ReadInt32(in, length) || length < 0 || length > ChunkSize || covered + length > size
                || Remaining(in) < length || !in.seek(in.pos() + length))
                return std::nullopt;
            covered += length;
        }
    }
    QString account;
    if (!ReadInt32(in, bytes) || bytes != 2 * CloudAccountName.size() || !ReadText(in, bytes, account))
        return std::nullopt;
    if (account == CloudAccountName)
        return true;
    if (account == LocalAccountName)
        return false;
    return std::nullopt;
}

// ---------------------------------------------------------------- writing

void TBackupFormat::WriteBackupFile(QIODevice& out, qint64 storedSeconds, const QString& version,
                                    const std::array<QString, 3>& databaseFiles, const TProgress& progress,
                                    std::optional<bool> cloudAccount)
{
    // A short count is a failure too: a device may take part of the data before its error.
    const auto put = [&](const char* data, qint64 size) {
        if (out.write(data, size) != size)
            throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot write the backup file"), DeviceName(out),
                                   DeviceWriteError(out));
    };
    const auto putInt32 = [](char* at, qint32 value) { qToLittleEndian(value, at); };

    QByteArray header;
    // Cut to half of MaxVersionBytes in characters, two bytes each, since the readers refuse a
    // longer version text.
    const QByteArray version16 = Utf16Le(version.left(MaxVersionBytes / 2));
    header.resize(4);
    putInt32(header.data(), SignatureBytes);
    header += Utf16Le(Signature());
    header.resize(header.size() + 12);
    // Length field 4 and signature 76 bytes (38 characters) put the time at 80 and the version
    // length at 88; the 12 bytes added above hold both. Another signature length would move these
    // offsets.
    qToLittleEndian(storedSeconds, header.data() + 80);
    putInt32(header.data() + 88, static_cast<qint32>(version16.size()));
    header += version16;
    put(header.constData(), header.size());

    // Counts database bytes only, without header and chunk lengths. The position below counts the
    // same way, so the two meet at the end.
    qint64 total = 0;
    for (const QString& file : databaseFiles)
        total += qMax<qint64>(0, QFileInfo(file).size());
    qint64 position = 0;
    // A block of chunks at a time: the file's bytes are read straight into
    // their places between the chunk lengths and the block goes out in one
    // write.
    constexpr int ChunksPerBlock = 32;
    // The distance between chunk starts in the block. Only a file's last chunk can be shorter than
    // ChunkSize, so the filled part of the block has no gaps and can go out as it is.
    constexpr qint64 Stride = 4 + ChunkSize;
    QByteArray block(ChunksPerBlock * Stride, Qt::Uninitialized);
    for (const QString& file : databaseFiles) {
        // Through SQLite's file layer: the account's connections hold the
        // files (their read snapshot keeps writers out while they are read),
        // and closing a descriptor of our own would drop their locks.
        Platform::TDatabaseFileReader reader(file);
        if (!reader.IsOpen())
            throw TBackupFileError(TFileError::foRead, QStringLiteral("Cannot open for reading"), file, reader.Error());
        // The size written first is what the reader will copy; the file
        // must not change while it is read (nothing writes it meanwhile).
        const qint64 size = reader.Size();
        if (size < 0)
            throw TBackupFileError(TFileError::foRead, QStringLiteral("Cannot read"), file, reader.Error());
        char sizeBytes[8];
        qToLittleEndian(size, sizeBytes);
        put(sizeBytes, 8);
        for (qint64 done = 0; done < size;) {
            int count = 0;
            qint64 wanted = 0;
            // Fills up to 32 chunks, or fewer at the end of the file; wanted counts the data bytes
            // gathered so far, without their lengths.
            for (; count < ChunksPerBlock && done + wanted < size; ++count) {
                const qint32 length = static_cast<qint32>(qMin<qint64>(ChunkSize, size - done - wanted));
                char* at = block.data() + count * Stride;
                putInt32(at, length);
                if (!reader.Read(done + wanted, at + 4, length)) {
                    // A failed read without an error code means that the file ended before the
                    // size already written ahead of its chunks. The backup cannot be completed
                    // then, so this raises as well.
                    if (reader.Error() != 0)
                        throw TBackupFileError(TFileError::foRead,
                                               QStringLiteral("Cannot read at offset %1 of").arg(done + wanted), file,
                                               reader.Error());
                    TDataMgrCenter::WriteLog(
                        QStringLiteral("\"%1\" ended before offset %2 while it was backed up").arg(file).arg(done + wanted + length));
                    throw TBackupFileError(
                        FormatResString(LanguageCtr_DataMgr::sdxFileReadError,
                                        {file, LoadResString(LanguageCtr_DataMgr::sdxFailureFileShrank)}));
                }
                wanted += length;
            }
            // Rounds up to the number of chunks filled: two full chunks and 5 bytes make 3, so 12
            // bytes of lengths go out with the data.
            const qint64 chunks = (wanted + ChunkSize - 1) / ChunkSize;
            put(block.constData(), chunks * 4 + wanted);
            done += wanted;
            position += wanted;
            if (progress)
                progress(position, total);
        }
    }
    // Without a value nothing is written here, and the readers then answer no account.
    if (cloudAccount) {
        const QByteArray account = Utf16Le(*cloudAccount ? CloudAccountName : LocalAccountName);
        char length[4];
        putInt32(length, static_cast<qint32>(account.size()));
        put(length, 4);
        put(account.constData(), account.size());
    }
}
