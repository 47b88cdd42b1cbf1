#include "core/DataMgr.BackupRestore.h"

#include "core/AppPaths.h"
#include "core/CloudSyncState.h"
#include "core/DamageRecord.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "core/FileTools.h"
#include "core/GuidText.h"
#include "core/ProgramFolder.h"
#include "core/SQLite.Base.h"
#include "core/SQLite.GlobalConfig.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "platform/Clock.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <sqlcipher/sqlite3.h>

namespace {

const QString MarkerName = QStringLiteral("Restore.commit");
const QByteArray MarkerCommit = QByteArrayLiteral("commit\n");
const QByteArray MarkerRollback = QByteArrayLiteral("rollback\n");
const QString FreshSuffix = QStringLiteral(".restore-new");
const QString OldSuffix = QStringLiteral(".restore-old");
// The marker's line that names the folder the replaced files are kept in.
const QByteArray MarkerKeep = QByteArrayLiteral("keep ");

// A folder name of the account's folder: no separator, not "." or "..",
// and short.
bool ValidKeepName(const QString& name)
{
    return !name.isEmpty() && name.size() <= 200 && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && !name.contains(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- one operation at a time

bool OperationRunning = false;

class TOperationGuard {
public:
    TOperationGuard()
    {
        if (OperationRunning)
            throw TBackupFileError(QStringLiteral("A backup or restore is already running"));
        OperationRunning = true;
    }
    ~TOperationGuard() { OperationRunning = false; }
    TOperationGuard(const TOperationGuard&) = delete;
    TOperationGuard& operator=(const TOperationGuard&) = delete;
};

// ---------------------------------------------------------------- bytes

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
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(static_cast<char16_t>(static_cast<uchar>(bytes[i]) | (static_cast<uchar>(bytes[i + 1]) << 8)));
    return text;
}

// The signature check ignores the case of ASCII letters only.
bool SameSignatureText(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    const auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a[i].unicode()) != fold(b[i].unicode()))
            return false;
    return true;
}

qint64 Remaining(QIODevice& device)
{
    return device.isSequential() ? device.bytesAvailable() : device.size() - device.pos();
}

// A backup file's descriptor as the writer's device: written straight
// through, keeping the system's reason for a write it refused, and named by
// the file the user chose (the descriptor's own file is a temporary one
// beside it).
class TBackupOutput : public QIODevice {
public:
    TBackupOutput(int fd, const QString& target) : FFd(fd), FTarget(target)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    const QString& Target() const { return FTarget; }
    int SystemError() const { return FSystemError; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(FFd, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                FSystemError = n < 0 ? errno : ENOSPC;
                setErrorString(QString::fromLocal8Bit(std::strerror(FSystemError)));
                return done > 0 ? done : -1;
            }
            done += n;
        }
        return done;
    }

private:
    int FFd;
    QString FTarget;
    int FSystemError = 0;
};

QString DeviceName(const QIODevice& device)
{
    if (const auto* out = dynamic_cast<const TBackupOutput*>(&device))
        return out->Target();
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
    return 0;
}

// The least number of bytes a section of that size takes with full chunks.
qint64 MinimalSectionBytes(qint64 size)
{
    const qint64 chunks = size / TDateMgrBackupRestore::ChunkSize + (size % TDateMgrBackupRestore::ChunkSize ? 1 : 0);
    return size + chunks * 4;
}

// ---------------------------------------------------------------- files on disk

bool SyncPath(const QString& path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool RenameOver(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool Exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Moves a file into another folder; copies it when the folders lie on
// different file systems. The target name must be free.
bool MoveFile(const QString& from, const QString& to)
{
    if (RenameOver(from, to))
        return true;
    if (errno != EXDEV)
        return false;
    return QFile::copy(from, to);
}

// A second name for a live file, so that it never disappears while it is
// being replaced; a copy where the file system has no hard links.
bool MakeOldName(const QString& live, const QString& old)
{
    if (::link(QFile::encodeName(live).constData(), QFile::encodeName(old).constData()) == 0)
        return true;
    return QFile::copy(live, old) && SyncPath(old, false);
}

struct TAccountFile {
    QString Live;
    QString Fresh;
    QString Old;
};

std::array<TAccountFile, 3> AccountFiles(const QString& folder)
{
    std::array<TAccountFile, 3> files;
    const QString prefix = QDir(folder).absolutePath() + QLatin1Char('/');
    for (size_t i = 0; i < files.size(); ++i) {
        const QString live = prefix + TDateMgrBackupRestore::DatabaseNames()[i];
        files[i] = {live, live + FreshSuffix, live + OldSuffix};
    }
    return files;
}

QString MarkerPath(const QString& folder)
{
    return QDir(folder).absoluteFilePath(MarkerName);
}

bool WriteMarker(const QString& folder, const QByteArray& content)
{
    QSaveFile marker(MarkerPath(folder));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(content) != content.size() || !marker.commit())
        return false;
    return SyncPath(folder, true);
}

void RemoveNames(const std::array<TAccountFile, 3>& files, bool fresh, bool old)
{
    for (const TAccountFile& f : files) {
        if (fresh)
            QFile::remove(f.Fresh);
        if (old)
            QFile::remove(f.Old);
    }
}

// What PRAGMA integrity_check finds wrong in an open database; empty when
// nothing is. The check reads every page; with a cache as large as the file
// it reads each page once.
QString IntegrityProblem(Platform::TSqlDatabase& db, qint64 fileBytes)
{
    try {
        db.ExecScript(QStringLiteral("PRAGMA cache_size = -%1;").arg(fileBytes / 1024 + 256));
        Platform::TSqlStatement check(db, QStringLiteral("PRAGMA integrity_check"));
        QStringList findings;
        while (check.Step() && findings.size() < 5)
            findings << check.ColumnText(0);
        if (findings == QStringList{QStringLiteral("ok")})
            return {};
        return findings.join(QStringLiteral("; "));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// What is wrong with a database of a backup; nothing when Text is empty.
struct TDatabaseProblem {
    QString Text;
    // It does not open as a database with the key: another key, or its
    // first page damaged.
    bool NotADatabase = false;
    // Sound, but it did not take the schema upgrade.
    bool NoUpgrade = false;
};

TDatabaseProblem ProblemOf(const std::exception& e, bool upgrading)
{
    const auto* sql = dynamic_cast<const Platform::TSqlError*>(&e);
    return {QString::fromUtf8(e.what()), !upgrading && sql && (sql->Code() & 0xFF) == SQLITE_NOTADB, upgrading};
}

// The pages of a database file must be whole; an empty file is an empty
// database. A sound file then takes its schema upgrade, so that it is as
// the next start would make it the moment it is in place. Runs on any
// thread (the connection is its own).
TDatabaseProblem DatabaseProblem(const QString& path, bool cloudAccount, void (*upgrade)(TDMSQLite&))
{
    const qint64 bytes = QFileInfo(path).size();
    if (bytes == 0)
        return {};
    bool upgrading = false;
    try {
        TDMSQLite db;
        db.Connect(path, cloudAccount);
        const QString problem = IntegrityProblem(db.SQLiteConnection(), bytes);
        if (!problem.isEmpty() || !upgrade)
            return {problem};
        // The copy reaches the disk when it is staged; until then a
        // journal on disk would only cost time.
        db.SQLiteConnection().ExecScript(QStringLiteral("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;"));
        upgrading = true;
        upgrade(db);
        return {};
    } catch (const std::exception& e) {
        return ProblemOf(e, upgrading);
    }
}

// A backup may carry an empty knowledge or attachment section (the reader
// allows it). An empty file there would make the next start's self-check
// refuse to start, so the shipped empty database of that kind takes its
// place, keyed with the database key as the install keys its copies.
void PutShippedDatabase(const QString& target, bool cloudAccount, const QString& name)
{
    const QString shipped = QDir(ShippedFolder())
                                .absoluteFilePath((cloudAccount ? QStringLiteral("Data/Cloud/") : QStringLiteral("Data/Local/")) + name);
    if (QFileInfo(shipped).size() <= 0)
        throw TBackupFileError(QStringLiteral("The shipped empty database \"%1\" is missing").arg(shipped));
    QFile::remove(target);
    if (!QFile::copy(shipped, target))
        throw TBackupFileError(QStringLiteral("Cannot copy the shipped empty database \"%1\" to \"%2\"").arg(shipped, target));
    // The shipped files may be read-only; the copy becomes a live database.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray key = TDMSQLite::DatabaseKey();
    if (key == TDMSQLite::DefaultDatabaseKey())
        return;
    try {
        Platform::TSqlDatabase db;
        db.Open(target, TDMSQLite::DefaultDatabaseKey());
        Platform::RekeyDatabase(db, key);
    } catch (const Platform::TSqlError& e) {
        throw TBackupFileError(QStringLiteral("Cannot set the database key of \"%1\": %2").arg(target, e.Message()));
    }
}

// Whether SQLite would play the journal back: it exists and its first byte
// is not zero. A writer killed before it synced its journal leaves one
// whose header is still zeros; SQLite ignores such a journal for good (and
// leaves it where it is), so it says nothing about a writer.
bool HotJournal(const QString& journal)
{
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char first = 0;
    return file.read(&first, 1) == 1 && first != 0;
}

// What keeps a live database from being replaced now: another program
// holding it (a writer holds SQLite's locks on it for its whole
// transaction), or a hot journal that does not go away when the database
// is opened. A hot journal without a lock is what a writer that died left:
// opening the database plays it back, as SQLite does for every reader.
bool DatabaseInUse(const QString& path)
{
    if (IsFileInUse(path))
        return true;
    const auto hot = [&] {
        return HotJournal(path + QStringLiteral("-journal")) || QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    };
    if (!hot())
        return false;
    try {
        Platform::TSqlDatabase db;
        db.Open(path, TDMSQLite::DatabaseKey());
    } catch (const std::exception&) {
        return true;
    }
    return hot() || IsFileInUse(path);
}

// ---------------------------------------------------------------- reading live databases

// Read transactions on the account's connections while their files are
// copied: SQLite's shared lock keeps every other process from writing them.
// Every writer of this process runs on this thread, which copies; a timer
// that the progress window lets run meanwhile finds the connections
// read-only (its write fails, as it failed while backups closed the
// databases) instead of changing pages under the copy. A connection in the
// middle of a transaction of its own may have written pages of it to the
// file already: no snapshot then.
class TReadSnapshot {
public:
    explicit TReadSnapshot(const std::array<TDMSQLite*, 3>& modules)
    {
        for (TDMSQLite* module : modules) {
            Platform::TSqlDatabase& db = module->SQLiteConnection();
            if (db.InTransaction())
                throw TBackupFileError(QStringLiteral("\"%1\" is in the middle of a write").arg(db.FileName()));
        }
        try {
            for (TDMSQLite* module : modules) {
                Platform::TSqlDatabase& db = module->SQLiteConnection();
                FOpen.push_back(&db);
                db.ExecScript(QStringLiteral("PRAGMA query_only = 1; BEGIN; SELECT count(*) FROM sqlite_master;"));
            }
        } catch (const Platform::TSqlError& e) {
            End();
            throw TBackupFileError(QStringLiteral("Cannot read the databases of the account: %1").arg(e.Message()));
        }
    }
    ~TReadSnapshot() { End(); }
    TReadSnapshot(const TReadSnapshot&) = delete;
    TReadSnapshot& operator=(const TReadSnapshot&) = delete;

private:
    void End() noexcept
    {
        for (Platform::TSqlDatabase* db : FOpen) {
            try {
                if (db->InTransaction())
                    db->ExecScript(QStringLiteral("COMMIT;"));
                db->ExecScript(QStringLiteral("PRAGMA query_only = 0;"));
            } catch (...) {
            }
        }
        FOpen.clear();
    }
    std::vector<Platform::TSqlDatabase*> FOpen;
};

// ---------------------------------------------------------------- the backup file on disk

// The temporary names of backups being written: "<name>.daymark-XXXXXX"
// beside the chosen name, and the names an earlier version left beside
// automatic backups ("Bak_<time>.bak.XXXXXX").
const QRegularExpression& PartName()
{
    static const QRegularExpression name(QStringLiteral("^(.+\\.daymark-[A-Za-z0-9]{6}|Bak_[0-9]{4}(_[0-9]{2}){5}\\.bak\\.[A-Za-z0-9]{6})$"));
    return name;
}

// A backup written under a temporary name beside the chosen one, user-only
// and locked while it is written, and renamed over the chosen name when
// complete. Left any other way it removes its temporary file.
class TBackupPart {
public:
    explicit TBackupPart(const QString& target) : FTarget(target)
    {
        QByteArray pattern = QFile::encodeName(target + QStringLiteral(".daymark-XXXXXX"));
        FFd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (FFd < 0)
            throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot create the backup file"), target, errno);
        FPath = QFile::decodeName(pattern);
        // The clean-up of a later backup leaves a locked file alone.
        ::flock(FFd, LOCK_EX);
        FOutput = std::make_unique<TBackupOutput>(FFd, target);
    }
    ~TBackupPart()
    {
        FOutput.reset();
        if (!FCommitted)
            ::unlink(QFile::encodeName(FPath).constData());
        ::close(FFd);
    }
    TBackupPart(const TBackupPart&) = delete;
    TBackupPart& operator=(const TBackupPart&) = delete;

    QIODevice& File() { return *FOutput; }
    // The temporary file, until Commit.
    const QString& Path() const { return FPath; }

    // The rename makes the backup appear whole or not at all, whenever the
    // process dies. The system writes the bytes to the disk in its own time,
    // as it does for a copy: a backup that waited for the disk would take
    // several times a plain copy. A file system that orders the data of a
    // file before a rename that replaces another (ext4's default) keeps an
    // older backup of that name whole across a power loss as well.
    void Commit()
    {
        if (!RenameOver(FPath, FTarget))
            throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot replace"), FTarget, errno);
        FCommitted = true;
    }

private:
    QString FTarget;
    QString FPath;
    int FFd = -1;
    std::unique_ptr<TBackupOutput> FOutput;
    bool FCommitted = false;
};

} // namespace

TBackupFileError::TBackupFileError(const QString& message) : TFileError(message), FMessage(message)
{
}

TBackupFileError::TBackupFileError(TOperation operation, const QString& what, const QString& fileName, int systemError)
    : TFileError(operation, what, fileName, systemError), FMessage(QString::fromUtf8(TFileError::what()))
{
}

TBackupOfDamagedData::TBackupOfDamagedData(const QString& message, const QString& damagedFile, bool written)
    : TBackupFileError(message), FDamagedFile(damagedFile), FWritten(written)
{
}

const QString& TDateMgrBackupRestore::Signature()
{
    static const QString signature = QStringLiteral("{3C51D4A5-2D22-4028-9BC8-5958EF0CA27D}");
    return signature;
}

const std::array<QString, 3>& TDateMgrBackupRestore::DatabaseNames()
{
    static const std::array<QString, 3> names = {QStringLiteral("Task.db"), QStringLiteral("Knowledge.db"),
                                                 QStringLiteral("Attachment.db")};
    return names;
}

TDateMgrBackupRestore::TDateMgrBackupRestore(IAccountDatabases& center)
    : FCenter(&center)
{
}

TDateMgrBackupRestore::TDateMgrBackupRestore() = default;

void TDateMgrBackupRestore::Step(const QString& step) const
{
    if (FStepHook)
        FStepHook(step);
}

// ---------------------------------------------------------------- reading

bool TDateMgrBackupRestore::ReadInt32(QIODevice& file, qint32& value)
{
    if (Remaining(file) < 4)
        return false;
    uchar bytes[4];
    if (file.read(reinterpret_cast<char*>(bytes), 4) != 4)
        return false;
    value = qFromLittleEndian<qint32>(bytes);
    return true;
}

bool TDateMgrBackupRestore::ReadInt64(QIODevice& file, qint64& value)
{
    if (Remaining(file) < 8)
        return false;
    uchar bytes[8];
    if (file.read(reinterpret_cast<char*>(bytes), 8) != 8)
        return false;
    value = qFromLittleEndian<qint64>(bytes);
    return true;
}

bool TDateMgrBackupRestore::ReadText(QIODevice& file, qint32 count, QString& text)
{
    if (count < 0 || Remaining(file) < count)
        return false;
    const QByteArray bytes = file.read(count);
    if (bytes.size() != count)
        return false;
    text = FromUtf16Le(bytes);
    return true;
}

TRestoreResult TDateMgrBackupRestore::ExtractBackupFile(QIODevice& in, const QString& fileName,
                                                        const std::array<QIODevice*, 3>& targets, QString* reason,
                                                        const TProgress& progress, TBackupRefusal* refusal,
                                                        QString* version)
{
    qint64 at = in.pos();
    // What is wrong: the file is no backup (its signature), or it is
    // damaged (its header, or a database in it: section).
    const auto refuse = [&](TBackupRefusal::TKind kind, const QString& section, const QString& what) {
        if (reason)
            *reason = QStringLiteral("Backup file \"%1\": %2 at offset %3").arg(fileName, what).arg(at);
        if (refusal)
            *refusal = {kind, section, {}};
        return rrBackupFileInvalid;
    };
    const auto notABackup = [&](const QString& what) { return refuse(TBackupRefusal::NotABackup, {}, what); };
    const auto invalid = [&](const QString& what) { return refuse(TBackupRefusal::Damaged, {}, what); };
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
    if (version)
        *version = versionText;

    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    for (size_t section = 0; section < targets.size(); ++section) {
        const QString& name = DatabaseNames()[section];
        const auto damaged = [&](const QString& what) { return refuse(TBackupRefusal::Damaged, name, what); };
        at = in.pos();
        qint64 size = 0;
        if (!ReadInt64(in, size))
            return damaged(QStringLiteral("no size of %1").arg(name));
        // An account without a task database is no account; the others may
        // be empty files.
        if (section == 0 ? size <= 0 : size < 0)
            return damaged(QStringLiteral("size %1 of %2").arg(size).arg(name));
        if (size > Remaining(in) || Remaining(in) < MinimalSectionBytes(size))
            return damaged(QStringLiteral("%1 of %2 bytes needs more than the %3 bytes left")
                               .arg(name).arg(size).arg(Remaining(in)));
        QIODevice& target = *targets[section];
        qint64 written = 0;
        while (written < size) {
            at = in.pos();
            qint32 length = 0;
            if (!ReadInt32(in, length))
                return damaged(QStringLiteral("no chunk length in %1").arg(name));
            if (length < 0 || length > ChunkSize)
                return damaged(QStringLiteral("chunk length %1 outside 0..%2").arg(length).arg(ChunkSize));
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
            if (Remaining(in) < length)
                throw cutShort(in.pos() + Remaining(in));
            errno = 0;
            const qint64 got = in.read(buffer.data(), length);
            if (got < 0) {
                const int systemError = errno ? errno : EIO;
                throw TBackupFileError(TFileError::foRead,
                                       QStringLiteral("Cannot read at offset %1 (%2) of").arg(at + 4).arg(in.errorString()),
                                       fileName, systemError);
            }
            if (got != length)
                throw cutShort(at + 4 + got);
            if (target.write(buffer.constData(), length) != length)
                throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot write"), DeviceName(target),
                                       DeviceWriteError(target));
            written += length;
            report();
        }
    }
    return rrSuccess;
}

// ---------------------------------------------------------------- writing

void TDateMgrBackupRestore::WriteBackupFile(QIODevice& out, qint64 storedSeconds, const QString& version,
                                            const std::array<QString, 3>& databaseFiles, const TProgress& progress)
{
    const auto put = [&](const char* data, qint64 size) {
        if (out.write(data, size) != size)
            throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot write the backup file"), DeviceName(out),
                                   DeviceWriteError(out));
    };
    const auto putInt32 = [](char* at, qint32 value) { qToLittleEndian(value, at); };

    QByteArray header;
    const QByteArray version16 = Utf16Le(version.left(MaxVersionBytes / 2));
    header.resize(4);
    putInt32(header.data(), SignatureBytes);
    header += Utf16Le(Signature());
    header.resize(header.size() + 12);
    qToLittleEndian(storedSeconds, header.data() + 80);
    putInt32(header.data() + 88, static_cast<qint32>(version16.size()));
    header += version16;
    put(header.constData(), header.size());

    qint64 total = 0;
    for (const QString& file : databaseFiles)
        total += qMax<qint64>(0, QFileInfo(file).size());
    qint64 position = 0;
    // A block of chunks at a time: the file's bytes are read straight into
    // their places between the chunk lengths and the block goes out in one
    // write.
    constexpr int ChunksPerBlock = 32;
    constexpr qint64 Stride = 4 + ChunkSize;
    QByteArray block(ChunksPerBlock * Stride, Qt::Uninitialized);
    for (const QString& file : databaseFiles) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw TBackupFileError(TFileError::foRead, QStringLiteral("Cannot open for reading"), file, errno);
        struct TCloseFd {
            int Fd;
            ~TCloseFd() { ::close(Fd); }
        } closeFd{fd};
        // The size written first is what the reader will copy; the file
        // must not change while it is read (nothing writes it meanwhile).
        struct stat st = {};
        if (::fstat(fd, &st) != 0)
            throw TBackupFileError(TFileError::foRead, QStringLiteral("Cannot read"), file, errno);
        const qint64 size = st.st_size;
        char sizeBytes[8];
        qToLittleEndian(size, sizeBytes);
        put(sizeBytes, 8);
        for (qint64 done = 0; done < size;) {
            std::array<iovec, ChunksPerBlock> pieces{};
            int count = 0;
            qint64 wanted = 0;
            for (; count < ChunksPerBlock && done + wanted < size; ++count) {
                const qint32 length = static_cast<qint32>(qMin<qint64>(ChunkSize, size - done - wanted));
                char* at = block.data() + count * Stride;
                putInt32(at, length);
                pieces[size_t(count)] = {at + 4, size_t(length)};
                wanted += length;
            }
            for (qint64 got = 0; got < wanted;) {
                const ssize_t n = ::preadv(fd, pieces.data(), count, done + got);
                if (n < 0)
                    throw TBackupFileError(TFileError::foRead, QStringLiteral("Cannot read at offset %1 of").arg(done + got),
                                           file, errno);
                if (n == 0) {
                    TDataMgrCenter::WriteLog(
                        QStringLiteral("\"%1\" ended at offset %2 while it was backed up").arg(file).arg(done + got));
                    throw TBackupFileError(
                        FormatResString(LanguageCtr_DataMgr::sdxFileReadError,
                                        {file, LoadResString(LanguageCtr_DataMgr::sdxFailureFileShrank)}));
                }
                got += n;
                // A short read: the rest of the block from where it stopped.
                for (qint64 skip = n; skip > 0 && count > 0;) {
                    if (qint64(pieces[0].iov_len) > skip) {
                        pieces[0].iov_base = static_cast<char*>(pieces[0].iov_base) + skip;
                        pieces[0].iov_len -= size_t(skip);
                        break;
                    }
                    skip -= qint64(pieces[0].iov_len);
                    std::move(pieces.begin() + 1, pieces.begin() + count, pieces.begin());
                    --count;
                }
            }
            const qint64 chunks = (wanted + ChunkSize - 1) / ChunkSize;
            put(block.constData(), chunks * 4 + wanted);
            done += wanted;
            position += wanted;
            if (progress)
                progress(position, total);
        }
    }
}

// ---------------------------------------------------------------- backup

void TDateMgrBackupRestore::BackupDataBase(bool cloudAccount, const QString& backupFile)
{
    TOperationGuard once;
    if (!FCenter)
        throw std::logic_error("A backup needs the data centre");
    const std::array<QString, 3> files = {FCenter->GetDMSQLite(cloudAccount)->DataBaseFileName(),
                                          FCenter->GetDMSQLiteKnowledge(cloudAccount)->DataBaseFileName(),
                                          FCenter->GetDMSQLiteAttachment(cloudAccount)->DataBaseFileName()};
    for (const QString& file : files)
        if (file.isEmpty())
            throw TBackupFileError(QStringLiteral("The databases of the account are not connected"));

    // Writing the backup over a database of the program would destroy it.
    const QStringList databases = {
        files[0], files[1], files[2],
        FCenter->GetDMSQLite(!cloudAccount)->DataBaseFileName(),
        FCenter->GetDMSQLiteKnowledge(!cloudAccount)->DataBaseFileName(),
        FCenter->GetDMSQLiteAttachment(!cloudAccount)->DataBaseFileName(),
        FCenter->LocalConfig()->DataBaseFileName()};
    const QFileInfo target(backupFile);
    if (target.exists() && !target.isFile())
        throw TBackupFileError(QStringLiteral("\"%1\" is not a regular file").arg(backupFile));
    for (const QString& database : databases) {
        if (database.isEmpty())
            continue;
        const QFileInfo info(database);
        if (QDir::cleanPath(target.absoluteFilePath()) == QDir::cleanPath(info.absoluteFilePath())
            || (!target.canonicalFilePath().isEmpty() && target.canonicalFilePath() == info.canonicalFilePath()))
            throw TBackupFileError(QStringLiteral("\"%1\" is a database of the program, not a backup file").arg(backupFile));
    }

    // A backup of damaged data could not be restored: it would only push a
    // sound backup out of the rotation.
    if (const QString damaged = KnownDamagedFile(files); !damaged.isEmpty())
        throw TBackupOfDamagedData(FormatResString(LanguageCtr_DataMgr::sdxBackupOfDamagedData,
                                                   {TDataMgrCenter::GetAccountName(cloudAccount), damaged}),
                                   damaged, false);

    const QString version = GetVersionInfoValue(GetModulePath(), QStringLiteral("FileVersion"));
    const qint64 now = TSQLiteBase::GetNowSeconds();
    // A backup of an account half old, half restored would be no backup; a
    // restore that was cut short is finished by the next start.
    const QString folder = QFileInfo(files[0]).absolutePath();
    if (Exists(MarkerPath(folder)))
        throw TBackupFileError(QStringLiteral("An earlier restore into \"%1\" could not be finished").arg(folder));
    // Writing takes the first half of the progress, the check the second.
    const auto progress = [this](qint64 position, qint64 total) {
        if (FProgress)
            FProgress(position, 2 * qMax<qint64>(total, 1));
    };
    std::optional<TBackupPart> out;
    qint64 written = 0;
    {
        TReadSnapshot snapshot({FCenter->GetDMSQLite(cloudAccount), FCenter->GetDMSQLiteKnowledge(cloudAccount),
                                FCenter->GetDMSQLiteAttachment(cloudAccount)});
        Step(QStringLiteral("backup reading"));
        RemoveBackupLeftovers(target.absolutePath());
        out.emplace(target.absoluteFilePath());
        WriteBackupFile(out->File(), now, version, files, progress);
        for (const QString& file : files)
            written += qMax<qint64>(0, QFileInfo(file).size());
        Step(QStringLiteral("backup written"));
    }

    // A backup counts once it passed the check a restore makes; one that
    // does not is removed with its temporary name (an older file of the
    // chosen name stays as it was).
    const QString scratch = NewTemplateFolder();
    struct TRemoveFolder {
        QString Path;
        ~TRemoveFolder() { DeleteFolder(Path); }
    } removeScratch{scratch};
    const qint64 fileSize = qMax<qint64>(QFileInfo(out->Path()).size(), 1);
    const TRestoreResult checked =
        ExtractAndCheck(cloudAccount, out->Path(), target.absoluteFilePath(), scratch, {}, {}, false, [&](qint64 position) {
            if (FProgress)
                FProgress(written + qMin(position, 2 * fileSize) * qMax<qint64>(written, 1) / (2 * fileSize),
                          2 * qMax<qint64>(written, 1));
        });
    if (checked != rrSuccess) {
        TDataMgrCenter::WriteLog(QStringLiteral("The backup did not pass its check and is removed: ") + FFailureReason);
        const qsizetype inner = std::find(DatabaseNames().begin(), DatabaseNames().end(), FRefusal.Database) - DatabaseNames().begin();
        if (FRefusal.Kind == TBackupRefusal::Damaged && inner < qsizetype(files.size()))
            throw TBackupOfDamagedData(FormatResString(LanguageCtr_DataMgr::sdxBackupCheckFailed,
                                                       {target.absoluteFilePath(), FRefusal.Database,
                                                        TDataMgrCenter::GetAccountName(cloudAccount), files[size_t(inner)]}),
                                       files[size_t(inner)], true);
        throw TBackupFileError(RefusalText(target.absoluteFilePath(), FRefusal));
    }
    Step(QStringLiteral("backup checked"));
    out->Commit();
    Step(QStringLiteral("backup committed"));
    if (FProgress)
        FProgress(2 * qMax<qint64>(written, 1), 2 * qMax<qint64>(written, 1));
}

QString TDateMgrBackupRestore::KnownDamagedFile(const std::array<QString, 3>& databaseFiles)
{
    const auto same = [](const QString& a, const QString& b) {
        if (a.isEmpty() || b.isEmpty())
            return false;
        const QFileInfo ia(a);
        const QFileInfo ib(b);
        if (QDir::cleanPath(ia.absoluteFilePath()) == QDir::cleanPath(ib.absoluteFilePath()))
            return true;
        return !ia.canonicalFilePath().isEmpty() && ia.canonicalFilePath() == ib.canonicalFilePath();
    };
    QStringList known;
    if (const std::exception_ptr first = Platform::FirstDamage()) {
        try {
            std::rethrow_exception(first);
        } catch (const Platform::TSqlError& e) {
            known << e.FileName();
        } catch (...) {
        }
    }
    for (const TDamageEntry& entry : DamageRecord::Entries())
        known << entry.File;
    for (const QString& file : databaseFiles)
        for (const QString& damaged : known)
            if (same(file, damaged))
                return QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    return {};
}

QString TDateMgrBackupRestore::RefusalText(const QString& backupFile, const TBackupRefusal& refusal)
{
    QString reason;
    switch (refusal.Kind) {
    case TBackupRefusal::NotABackup: reason = LoadResString(LanguageCtr_DataMgr::sdxRefusedNotABackup); break;
    case TBackupRefusal::Damaged:
        reason = refusal.Database.isEmpty()
                     ? LoadResString(LanguageCtr_DataMgr::sdxRefusedDamagedHeader)
                     : FormatResString(LanguageCtr_DataMgr::sdxRefusedDamagedDatabase, {refusal.Database});
        break;
    case TBackupRefusal::OtherKey: reason = LoadResString(LanguageCtr_DataMgr::sdxRefusedOtherKey); break;
    case TBackupRefusal::OtherVersion:
        reason = FormatResString(LanguageCtr_DataMgr::sdxRefusedOtherVersion, {refusal.Version});
        break;
    case TBackupRefusal::None: return LoadResString(LanguageCtr_DataMgr::sdxBackDataFileError);
    }
    return FormatResString(LanguageCtr_DataMgr::sdxBackupFileRefused,
                           {LoadResString(LanguageCtr_DataMgr::sdxBackDataFileError), backupFile, reason});
}

// ---------------------------------------------------------------- restore

TRestoreResult TDateMgrBackupRestore::RestoreDataBase(bool cloudAccount, const QString& backupFile)
{
    TOperationGuard once;
    FFailureReason.clear();
    FKeepName.clear();
    if (!FCenter)
        throw std::logic_error("A restore of an open account needs the data centre");
    const QString liveTask = FCenter->GetDMSQLite(cloudAccount)->DataBaseFileName();
    if (liveTask.isEmpty())
        throw TBackupFileError(QStringLiteral("The databases of the account are not connected"));
    const QString liveFolder = QFileInfo(liveTask).absolutePath();

    QString deviceTag;
    QString macAddress;
    {
        TSQLiteGlobalConfig config(FCenter->GetDMSQLite(cloudAccount));
        config.Load();
        if (config.FDeviceTag)
            deviceTag = config.FDeviceTag->AsString();
        if (config.FMacAddress)
            macAddress = config.FMacAddress->AsString();
    }
    return Restore(cloudAccount, liveFolder, backupFile, deviceTag, macAddress);
}

TRestoreResult TDateMgrBackupRestore::RestoreClosedAccount(bool cloudAccount, const QString& liveFolder,
                                                           const QString& backupFile, const QString& keepName)
{
    TOperationGuard once;
    FFailureReason.clear();
    if (!ValidKeepName(keepName))
        throw std::logic_error("The folder for the replaced files must be a plain name");
    FKeepName = keepName;
    struct TForgetKeep {
        QString& Name;
        ~TForgetKeep() { Name.clear(); }
    } forgetKeep{FKeepName};
    // The tag in place, when the live task database still gives it (a
    // damaged one may not): read only, on a connection of its own.
    QString deviceTag;
    QString macAddress;
    try {
        Platform::TSqlDatabase db;
        db.Open(QDir(liveFolder).absoluteFilePath(DatabaseNames()[0]), TDMSQLite::DatabaseKey());
        db.ExecScript(QStringLiteral("PRAGMA query_only = 1;"));
        Platform::TSqlStatement st(db, QStringLiteral("SELECT DeviceTag, MacAddress FROM GlobalConfig"));
        if (st.Step()) {
            deviceTag = st.ColumnText(0);
            macAddress = st.ColumnText(1);
        }
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("The device tag of \"%1\" cannot be read before the restore: %2")
                                     .arg(liveFolder, QString::fromUtf8(e.what())));
    }
    return Restore(cloudAccount, QDir(liveFolder).absolutePath(), backupFile, deviceTag, macAddress);
}

QString TDateMgrBackupRestore::KeepFolderName(const QString& dataFolder, const QDateTime& now)
{
    const QString base = QStringLiteral("Damaged_") + now.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
    QString name = base;
    for (int n = 2; Exists(QDir(dataFolder).absoluteFilePath(name)); ++n)
        name = base + QStringLiteral("_%1").arg(n);
    return name;
}

QString TDateMgrBackupRestore::NewTemplateFolder() const
{
    if (FTemplateFolder)
        return FTemplateFolder();
    const QString folder = GetAppDir() + QStringLiteral("Template/") + NewGuidStr() + QLatin1Char('/');
    if (!MakePrivatePath(folder))
        throw TBackupFileError(QStringLiteral("Cannot make the folder \"%1\"").arg(folder));
    return folder;
}

TRestoreResult TDateMgrBackupRestore::ExtractAndCheck(bool cloudAccount, const QString& path, const QString& shownName,
                                                      const QString& folder, const QString& deviceTag,
                                                      const QString& macAddress, bool restore,
                                                      const std::function<void(qint64)>& report)
{
    FRefusal = {};
    const auto refuse = [&](const TBackupRefusal& refusal, const QString& reason) {
        FRefusal = refusal;
        FFailureReason = reason;
        return rrBackupFileInvalid;
    };
    // A pipe or a device would block or never end.
    const QFileInfo backupInfo(path);
    if (backupInfo.exists() && !backupInfo.isFile())
        return refuse({TBackupRefusal::NotABackup, {}, {}},
                      QStringLiteral("Backup file \"%1\" is not a regular file").arg(shownName));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw TBackupFileError(QStringLiteral("Cannot open the backup file \"%1\": %2").arg(shownName, in.errorString()));
    const qint64 backupSize = in.size();
    const QString extracted = QDir(folder).absolutePath() + QLatin1Char('/');

    QString version;
    std::array<bool, 3> fromBackup{};
    {
        std::array<QFile, 3> outputs;
        std::array<QIODevice*, 3> targets{};
        for (size_t i = 0; i < outputs.size(); ++i) {
            outputs[i].setFileName(extracted + DatabaseNames()[i]);
            if (!outputs[i].open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                throw TBackupFileError(QStringLiteral("Cannot create \"%1\": %2")
                                           .arg(outputs[i].fileName(), outputs[i].errorString()));
            targets[i] = &outputs[i];
        }
        const TRestoreResult read = ExtractBackupFile(in, shownName, targets, &FFailureReason,
                                                      [&](qint64 position, qint64) { report(position); }, &FRefusal,
                                                      &version);
        if (read != rrSuccess)
            return read;
        for (QFile& output : outputs)
            if (!output.flush())
                throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot write"), output.fileName(),
                                       DeviceWriteError(output));
    }
    in.close();
    for (size_t i = 0; i < DatabaseNames().size(); ++i) {
        fromBackup[i] = QFileInfo(extracted + DatabaseNames()[i]).size() > 0;
        if (i > 0 && !fromBackup[i])
            PutShippedDatabase(extracted + DatabaseNames()[i], cloudAccount, DatabaseNames()[i]);
    }
    // Restored files must be on disk before they replace the live ones;
    // they get there while they are checked, not after.
    std::future<void> written;
    if (restore)
        written = std::async(std::launch::async, [extracted] {
            ::pthread_setname_np(::pthread_self(), "RestoreSync");
            for (const QString& name : DatabaseNames())
                SyncPath(extracted + name, false);
        });
    Step(QStringLiteral("extracted"));

    // The knowledge and attachment databases are checked and upgraded
    // beside the task database, each on a connection of its own thread; the
    // task database's one connection then takes the schema upgrade and the
    // device tag, so that the account is complete the moment its files are
    // in place.
    std::array<TDatabaseProblem, 3> problems;
    {
        std::array<std::future<TDatabaseProblem>, 2> others;
        void (*const upgrades[2])(TDMSQLite&) = {&UpgradeKnowledgeDatabase, &UpgradeAttachmentDatabase};
        for (size_t i = 1; i < DatabaseNames().size(); ++i)
            others[i - 1] = std::async(std::launch::async, [path = extracted + DatabaseNames()[i], cloudAccount,
                                                            upgrade = upgrades[i - 1]] {
                ::pthread_setname_np(::pthread_self(), "RestoreCheck");
                return DatabaseProblem(path, cloudAccount, upgrade);
            });
        TDMSQLite task;
        try {
            task.Connect(extracted + DatabaseNames()[0], cloudAccount);
            problems[0].Text = IntegrityProblem(task.SQLiteConnection(), QFileInfo(extracted + DatabaseNames()[0]).size());
        } catch (const std::exception& e) {
            problems[0] = ProblemOf(e, false);
        }
        for (size_t i = 1; i < problems.size(); ++i)
            problems[i] = others[i - 1].get();
        if (problems[0].Text.isEmpty()) {
            try {
                // The copy reaches the disk when it is staged; until then a
                // journal on disk would only cost time.
                task.SQLiteConnection().ExecScript(QStringLiteral("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;"));
                UpgradeTaskDatabase(task);
                if (!deviceTag.isEmpty())
                    TSQLiteGlobalConfig(&task).SaveDeviceTag(deviceTag, macAddress);
            } catch (const std::exception& e) {
                problems[0] = ProblemOf(e, true);
            }
        }
    }
    report(backupSize + qint64(0.9 * double(backupSize)));

    // Not one of the databases that came from the backup opens with the
    // key: they were made with another one. One that does not among others
    // that do has a damaged first page.
    int fromFile = 0;
    int notDatabases = 0;
    for (size_t i = 0; i < problems.size(); ++i) {
        fromFile += fromBackup[i] ? 1 : 0;
        notDatabases += fromBackup[i] && problems[i].NotADatabase ? 1 : 0;
    }
    const QString ownVersion = GetVersionInfoValue(GetModulePath(), QStringLiteral("FileVersion"));
    for (size_t i = 0; i < problems.size(); ++i) {
        const TDatabaseProblem& problem = problems[i];
        if (problem.Text.isEmpty())
            continue;
        const QString& name = DatabaseNames()[i];
        if (fromFile >= 2 && notDatabases == fromFile)
            return refuse({TBackupRefusal::OtherKey, {}, {}},
                          QStringLiteral("Backup file \"%1\": no database in it opens with the database key: %2")
                              .arg(shownName, problem.Text));
        // Sound, and made by another version, whose schema this one cannot
        // take: a version text of its own says so.
        if (problem.NoUpgrade && !version.isEmpty() && version != ownVersion)
            return refuse({TBackupRefusal::OtherVersion, {}, version},
                          QStringLiteral("Backup file \"%1\" of version %2: %3 does not take the schema of version %4: %5")
                              .arg(shownName, version, name, ownVersion, problem.Text));
        return refuse({TBackupRefusal::Damaged, name, {}},
                      problem.NoUpgrade
                          ? QStringLiteral("Backup file \"%1\": %2 is not a %3 database of this version: %4")
                                .arg(shownName, name, i == 0 ? QStringLiteral("task") : QStringLiteral("sound"),
                                     problem.Text)
                          : QStringLiteral("Backup file \"%1\": %2 is damaged: %3").arg(shownName, name, problem.Text));
    }
    Step(QStringLiteral("verified"));
    return rrSuccess;
}

TRestoreResult TDateMgrBackupRestore::CheckBackupFile(bool cloudAccount, const QString& backupFile)
{
    FFailureReason.clear();
    FRefusal = {};
    const QString folder = NewTemplateFolder();
    struct TRemoveFolder {
        QString Path;
        ~TRemoveFolder() { DeleteFolder(Path); }
    } removeFolder{folder};
    const qint64 size = qMax<qint64>(QFileInfo(backupFile).size(), 1);
    return ExtractAndCheck(cloudAccount, backupFile, backupFile, folder, {}, {}, false, [&](qint64 position) {
        if (FProgress)
            FProgress(qMin(position, 2 * size), 2 * size);
    });
}

TRestoreResult TDateMgrBackupRestore::Restore(bool cloudAccount, const QString& liveFolder, const QString& backupFile,
                                              const QString& deviceTag, const QString& macAddress)
{
    FRefusal = {};
    const qint64 backupSize = QFileInfo(backupFile).isFile() ? QFileInfo(backupFile).size() : 0;
    const qint64 total = 2 * qMax<qint64>(backupSize, 1);
    const auto report = [&](qint64 position) {
        if (FProgress)
            FProgress(qMin(position, total), total);
    };

    // The extracted files are moved into the account or are of no use.
    const QString folder = NewTemplateFolder();
    struct TRemoveFolder {
        QString Path;
        ~TRemoveFolder() { DeleteFolder(Path); }
    } removeFolder{folder};
    const QString extracted = QDir(folder).absolutePath() + QLatin1Char('/');

    // Nothing live is touched before every restored database proved sound.
    const TRestoreResult checked =
        ExtractAndCheck(cloudAccount, backupFile, backupFile, folder, deviceTag, macAddress, true, report);
    if (checked != rrSuccess)
        return checked;
    // The user may still decline (what the windows hold unsaved is asked
    // about now that the restore can go ahead).
    if (FBeforeReplace && !FBeforeReplace())
        return rrCancelled;

    // The restored cloud account lacks what was fetched after the backup:
    // its next synchronisation downloads in full. Set before the files are
    // replaced, so that a kill in between costs a full download at most.
    if (cloudAccount && !SetCloudFullDownloadMark(GetAppDir()))
        TDataMgrCenter::WriteLog(QStringLiteral("Cannot set the full-download mark in \"%1\"").arg(GetAppDir()));
    // Only the account's own databases close; their files are replaced
    // whole (upgraded above), so they open again as they are.
    if (FCenter)
        FCenter->DisconnectAccount(cloudAccount);
    TRestoreResult result = rrSuccess;
    try {
        Step(QStringLiteral("disconnected"));
        if (!FinishInterruptedRestore(liveFolder)) {
            FFailureReason = QStringLiteral("An earlier restore into \"%1\" could not be finished").arg(liveFolder);
            result = rrCopyFileFailure;
        }
        for (const TAccountFile& file : AccountFiles(liveFolder)) {
            if (result == rrSuccess && Exists(file.Live) && DatabaseInUse(file.Live)) {
                FFailureReason = QStringLiteral("\"%1\" is in use by another program").arg(file.Live);
                result = rrDataBaseInUse;
            }
        }
        if (result == rrSuccess)
            result = ReplaceLiveFiles(liveFolder, extracted);
    } catch (...) {
        if (FCenter)
            FCenter->ReopenAccount(cloudAccount);
        throw;
    }
    if (!FCenter) {
        if (result != rrSuccess)
            return result;
        // The damage once recorded against the account's files is gone with them.
        DamageRecord::Forget(liveFolder);
        report(total);
        return rrSuccess;
    }
    FCenter->ReopenAccount(cloudAccount);
    if (result != rrSuccess)
        return result;
    DamageRecord::Forget(liveFolder);
    Step(QStringLiteral("reconnected"));
    if (!deviceTag.isEmpty())
        TSQLiteGlobalConfig(FCenter->GetDMSQLite(cloudAccount)).SaveDeviceTag(deviceTag, macAddress);
    report(total);
    if (FAfterRestore)
        FAfterRestore();
    return rrSuccess;
}

TRestoreResult TDateMgrBackupRestore::ReplaceLiveFiles(const QString& liveFolder, const QString& restoredFolder)
{
    const std::array<TAccountFile, 3> files = AccountFiles(liveFolder);
    const auto failed = [&](const QString& what) {
        FFailureReason = what;
        return rrCopyFileFailure;
    };
    const auto discard = [&](const QString& what) {
        RemoveNames(files, true, true);
        return failed(what);
    };

    for (size_t i = 0; i < files.size(); ++i) {
        const TAccountFile& f = files[i];
        QFile::remove(f.Fresh);
        if (!MoveFile(restoredFolder + DatabaseNames()[i], f.Fresh))
            return discard(QStringLiteral("Cannot copy the restored %1 to \"%2\": %3")
                               .arg(DatabaseNames()[i], f.Fresh, QString::fromLocal8Bit(std::strerror(errno))));
        QFile::setPermissions(f.Fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!SyncPath(f.Fresh, false))
            return discard(QStringLiteral("Cannot write \"%1\" to disk").arg(f.Fresh));
    }
    Step(QStringLiteral("staged"));
    for (const TAccountFile& f : files) {
        QFile::remove(f.Old);
        if (Exists(f.Live) && !MakeOldName(f.Live, f.Old))
            return discard(QStringLiteral("Cannot keep \"%1\" as \"%2\"").arg(f.Live, f.Old));
    }
    const QByteArray marker =
        FKeepName.isEmpty() ? MarkerCommit : MarkerCommit + MarkerKeep + FKeepName.toUtf8() + QByteArrayLiteral("\n");
    if (!SyncPath(liveFolder, true) || !WriteMarker(liveFolder, marker))
        return discard(QStringLiteral("Cannot write \"%1\"").arg(MarkerPath(liveFolder)));

    // From here a process that dies is rolled forward by the next start,
    // and a rename or hook that fails puts the old files back (or, where
    // even the marker cannot be changed, rolls forward): the account is
    // never left half old, half restored.
    const auto rollBack = [&] {
        if (WriteMarker(liveFolder, MarkerRollback))
            return FinishInterruptedRestore(liveFolder) ? QStringLiteral("the old files were put back")
                                                        : QStringLiteral("the old files are put back at the next start");
        return FinishInterruptedRestore(liveFolder) ? QStringLiteral("the restored files were put in place after all")
                                                    : QStringLiteral("the restore is completed at the next start");
    };
    try {
        Step(QStringLiteral("committed"));
        for (size_t i = 0; i < files.size(); ++i) {
            Step(QStringLiteral("replacing ") + DatabaseNames()[i]);
            if (!RenameOver(files[i].Fresh, files[i].Live)) {
                const QString error = QString::fromLocal8Bit(std::strerror(errno));
                return failed(QStringLiteral("Cannot replace \"%1\": %2; %3").arg(files[i].Live, error, rollBack()));
            }
            Step(QStringLiteral("replaced ") + DatabaseNames()[i]);
        }
    } catch (...) {
        rollBack();
        throw;
    }
    FinishInterruptedRestore(liveFolder);
    Step(QStringLiteral("finished"));
    return rrSuccess;
}

bool TDateMgrBackupRestore::FinishInterruptedRestore(const QString& dataFolder)
{
    const std::array<TAccountFile, 3> files = AccountFiles(dataFolder);
    const QString marker = MarkerPath(dataFolder);
    if (!Exists(marker)) {
        // Nothing was decided (the live files are the old ones), or all was
        // done but the spare names: either way they are of no use.
        RemoveNames(files, true, true);
        return true;
    }
    QFile markerFile(marker);
    const QByteArray content = markerFile.open(QIODevice::ReadOnly) ? markerFile.read(4096) : QByteArray();
    markerFile.close();
    const bool rollBack = content == MarkerRollback;
    QString keep;
    for (const QByteArray& line : content.split('\n'))
        if (line.startsWith(MarkerKeep))
            keep = QString::fromUtf8(line.mid(MarkerKeep.size()));
    if (!ValidKeepName(keep))
        keep.clear();
    bool ok = true;
    for (const TAccountFile& f : files) {
        if (rollBack) {
            // Renaming a file over another name of itself changes nothing,
            // which is right for the files not replaced yet.
            if (Exists(f.Old))
                ok = RenameOver(f.Old, f.Live) && ok;
        } else if (Exists(f.Fresh)) {
            ok = RenameOver(f.Fresh, f.Live) && ok;
        }
    }
    if (!ok)
        return false;
    if (!rollBack && !keep.isEmpty()) {
        // The replaced files keep their bytes under their own names in the
        // folder; a name moved there before a kill is not moved again.
        const QString folder = QDir(dataFolder).absoluteFilePath(keep);
        if (!MakePrivatePath(folder))
            return false;
        for (size_t i = 0; i < files.size(); ++i)
            if (Exists(files[i].Old))
                ok = RenameOver(files[i].Old, QDir(folder).absoluteFilePath(DatabaseNames()[i])) && ok;
        if (!ok)
            return false;
        SyncPath(folder, true);
    }
    // The renames are on disk before the marker goes. After a roll-forward
    // nothing needs the spare names any more; after a roll-back the old
    // names are kept until the marker's removal is on disk as well.
    SyncPath(dataFolder, true);
    RemoveNames(files, true, !rollBack);
    QFile::remove(marker);
    if (rollBack) {
        SyncPath(dataFolder, true);
        RemoveNames(files, false, true);
    }
    return true;
}

// ---------------------------------------------------------------- automatic backups

QString TDateMgrBackupRestore::AutoBackDatabase(bool cloudAccount, const QString& accountName, int fileCount,
                                                const QString& autoBakDirectory)
{
    if (autoBakDirectory.trimmed().isEmpty())
        throw TBackupFileError(QStringLiteral("No folder is set for automatic backups"));
    const QString folder = AutoBackupFolder(autoBakDirectory, accountName);
    errno = 0;
    if (!MakePrivatePath(folder))
        throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot make the folder"), folder,
                               errno ? errno : ENOTDIR);
    const QString name = QStringLiteral("Bak_") + Platform::Clock().Now().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"))
                         + QStringLiteral(".bak");
    const QString file = QDir(folder).absoluteFilePath(name);
    BackupDataBase(cloudAccount, file);
    RotateAutoBackups(folder, file, fileCount);
    return file;
}

QString TDateMgrBackupRestore::AutoBackupFolder(const QString& autoBakDirectory, const QString& accountName)
{
    return QDir(autoBakDirectory).absoluteFilePath(CleanFileName(accountName));
}

QStringList TDateMgrBackupRestore::RemoveBackupLeftovers(const QString& folder)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !PartName().match(entry.fileName()).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A backup still being written holds its lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
            removed << entry.absoluteFilePath();
        ::close(fd);
    }
    return removed;
}

namespace {

// The names automatic backups are made under.
const QRegularExpression& AutoBackupName()
{
    static const QRegularExpression name(
        QStringLiteral("^Bak_([0-9]{4}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2})\\.bak$"));
    return name;
}

} // namespace

namespace {

// The verdicts of the default check, by file, for as long as the file is as
// it was checked (main thread only).
struct TCheckedBackup {
    qint64 Size = -1;
    qint64 Modified = 0;
    quint64 Inode = 0;
    bool Cloud = false;
    bool Sound = false;
};

QHash<QString, TCheckedBackup>& CheckedBackups()
{
    static QHash<QString, TCheckedBackup> checked;
    return checked;
}

bool CheckedSound(bool cloudAccount, const QString& backupFile)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(backupFile).constData(), &st) != 0)
        return false;
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const auto found = CheckedBackups().constFind(backupFile);
    if (found != CheckedBackups().cend() && found->Size == st.st_size && found->Modified == modified
        && found->Inode == st.st_ino && found->Cloud == cloudAccount)
        return found->Sound;
    bool sound = false;
    try {
        TDateMgrBackupRestore check;
        sound = check.CheckBackupFile(cloudAccount, backupFile) == rrSuccess;
        if (!sound)
            TDataMgrCenter::WriteLog(QStringLiteral("Automatic backup not offered: ") + check.FailureReason());
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("Automatic backup \"%1\" not offered: %2")
                                     .arg(backupFile, QString::fromUtf8(e.what())));
    }
    if (CheckedBackups().size() > 1000)
        CheckedBackups().clear();
    CheckedBackups().insert(backupFile, {qint64(st.st_size), modified, quint64(st.st_ino), cloudAccount, sound});
    return sound;
}

} // namespace

QString TDateMgrBackupRestore::NewestSoundAutoBackup(const QString& folder, bool cloudAccount, QDateTime* time,
                                                     int* refusedNewer, const TBackupCheck& check)
{
    QList<std::pair<QString, QString>> backups; // stamp, file
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch match = AutoBackupName().match(entry.fileName());
        if (match.hasMatch() && entry.size() > 0)
            backups.append({match.captured(1), entry.absoluteFilePath()});
    }
    // The names are of fixed width, so their order is the order of time.
    std::sort(backups.begin(), backups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int refused = 0;
    QString sound;
    QString stamp;
    for (const auto& [name, file] : backups) {
        if (check ? check(cloudAccount, file) : CheckedSound(cloudAccount, file)) {
            sound = file;
            stamp = name;
            break;
        }
        ++refused;
    }
    if (time)
        *time = stamp.isEmpty() ? QDateTime() : QDateTime::fromString(stamp, QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
    if (refusedNewer)
        *refusedNewer = refused;
    return sound;
}

QString TDateMgrBackupRestore::RotateAutoBackups(const QString& folder, const QString& newest, int fileCount)
{
    const QString newestName = QFileInfo(newest).fileName();
    QStringList older;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name != newestName && AutoBackupName().match(name).hasMatch())
            older << entry.absoluteFilePath();
    }
    if (older.size() + 1 <= qMax(1, fileCount))
        return {};
    // The names are of fixed width, so their order is the order of time.
    std::sort(older.begin(), older.end());
    return QFile::remove(older.first()) ? older.first() : QString();
}
