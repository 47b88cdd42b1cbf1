#include "core/DataMgr.BackupRestore.h"

#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "core/FileTools.h"
#include "core/GuidText.h"
#include "core/ProgramFolder.h"
#include "core/SQLite.Base.h"
#include "core/SQLite.GlobalConfig.h"
#include "core/TextTools.h"
#include "platform/Clock.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString MarkerName = QStringLiteral("Restore.commit");
const QByteArray MarkerCommit = QByteArrayLiteral("commit\n");
const QByteArray MarkerRollback = QByteArrayLiteral("rollback\n");
const QString FreshSuffix = QStringLiteral(".restore-new");
const QString OldSuffix = QStringLiteral(".restore-old");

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
bool SameTextAscii(const QString& a, const QString& b)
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

QString DeviceName(const QIODevice& device)
{
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        return file->fileName();
    return QStringLiteral("(stream)");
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

// The pages of a database file must be whole; an empty file is an empty
// database. Gives what is wrong, empty when nothing is.
QString DatabaseProblem(const QString& path)
{
    if (QFileInfo(path).size() == 0)
        return {};
    try {
        Platform::TSqlDatabase db;
        db.Open(path, TDMSQLite::DatabaseKey());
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

// What keeps a live database from being replaced now: a program holding
// it, or a journal that a writer is in the middle of.
bool DatabaseInUse(const QString& path)
{
    if (IsFileInUse(path))
        return true;
    const auto busyJournal = [&] {
        for (const char* suffix : {"-journal", "-wal"})
            if (QFileInfo(path + QLatin1String(suffix)).size() > 0)
                return true;
        return false;
    };
    if (!busyJournal())
        return false;
    // A journal left by a process that died: opening the database rolls it
    // back. One that stays belongs to a writer that is still at work.
    try {
        Platform::TSqlDatabase db;
        db.Open(path, TDMSQLite::DatabaseKey());
    } catch (const std::exception&) {
        return true;
    }
    return busyJournal();
}

} // namespace

TBackupFileError::TBackupFileError(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message)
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

TDateMgrBackupRestore::TDateMgrBackupRestore(TDataMgrCenter& center)
    : FCenter(center)
{
}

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
                                                        const TProgress& progress)
{
    qint64 at = in.pos();
    const auto invalid = [&](const QString& what) {
        if (reason)
            *reason = QStringLiteral("Backup file \"%1\": %2 at offset %3").arg(fileName, what).arg(at);
        return rrBackupFileInvalid;
    };
    const qint64 total = in.isSequential() ? 0 : in.size();
    const auto report = [&] {
        if (progress)
            progress(in.pos(), total);
    };

    qint32 signatureBytes = 0;
    if (!ReadInt32(in, signatureBytes))
        return invalid(QStringLiteral("no signature length"));
    if (signatureBytes != SignatureBytes)
        return invalid(QStringLiteral("signature length %1 instead of %2").arg(signatureBytes).arg(SignatureBytes));
    at = in.pos();
    QString signature;
    if (!ReadText(in, SignatureBytes, signature))
        return invalid(QStringLiteral("the signature is cut short"));
    if (!SameTextAscii(signature, Signature()))
        return invalid(QStringLiteral("not the signature of a backup file"));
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
    QString version;
    if (!ReadText(in, versionBytes, version))
        return invalid(QStringLiteral("the version text is cut short"));

    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    for (size_t section = 0; section < targets.size(); ++section) {
        const QString& name = DatabaseNames()[section];
        at = in.pos();
        qint64 size = 0;
        if (!ReadInt64(in, size))
            return invalid(QStringLiteral("no size of %1").arg(name));
        // An account without a task database is no account; the others may
        // be empty files.
        if (section == 0 ? size <= 0 : size < 0)
            return invalid(QStringLiteral("size %1 of %2").arg(size).arg(name));
        if (size > Remaining(in) || Remaining(in) < MinimalSectionBytes(size))
            return invalid(QStringLiteral("%1 of %2 bytes needs more than the %3 bytes left")
                               .arg(name).arg(size).arg(Remaining(in)));
        QIODevice& target = *targets[section];
        qint64 written = 0;
        while (written < size) {
            at = in.pos();
            qint32 length = 0;
            if (!ReadInt32(in, length))
                return invalid(QStringLiteral("no chunk length in %1").arg(name));
            if (length < 0 || length > ChunkSize)
                return invalid(QStringLiteral("chunk length %1 outside 0..%2").arg(length).arg(ChunkSize));
            if (written + length > size)
                return invalid(QStringLiteral("a chunk of %1 bytes runs past the %2 bytes of %3")
                                   .arg(length).arg(size).arg(name));
            if (Remaining(in) < length)
                throw TBackupFileError(QStringLiteral("Backup file \"%1\" ends at offset %2 inside the chunk of %3 "
                                                      "bytes that starts at offset %4")
                                           .arg(fileName).arg(in.pos() + Remaining(in)).arg(length).arg(at));
            if (in.read(buffer.data(), length) != length)
                throw TBackupFileError(QStringLiteral("Cannot read backup file \"%1\" at offset %2: %3")
                                           .arg(fileName).arg(at + 4).arg(in.errorString()));
            if (target.write(buffer.constData(), length) != length)
                throw TBackupFileError(QStringLiteral("Cannot write \"%1\": %2")
                                           .arg(DeviceName(target), target.errorString()));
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
            throw TBackupFileError(QStringLiteral("Cannot write the backup file \"%1\": %2")
                                       .arg(DeviceName(out), out.errorString()));
    };
    const auto putInt32 = [&](qint32 value) {
        uchar bytes[4];
        qToLittleEndian(value, bytes);
        put(reinterpret_cast<const char*>(bytes), 4);
    };
    const auto putInt64 = [&](qint64 value) {
        uchar bytes[8];
        qToLittleEndian(value, bytes);
        put(reinterpret_cast<const char*>(bytes), 8);
    };
    const auto putText = [&](const QByteArray& bytes) { put(bytes.constData(), bytes.size()); };

    const QByteArray version16 = Utf16Le(version.left(MaxVersionBytes / 2));
    putInt32(SignatureBytes);
    putText(Utf16Le(Signature()));
    putInt64(storedSeconds);
    putInt32(static_cast<qint32>(version16.size()));
    putText(version16);

    qint64 total = 0;
    for (const QString& file : databaseFiles)
        total += qMax<qint64>(0, QFileInfo(file).size());
    qint64 position = 0;
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    for (const QString& file : databaseFiles) {
        QFile database(file);
        if (!database.open(QIODevice::ReadOnly))
            throw TBackupFileError(QStringLiteral("Cannot open \"%1\" for reading: %2").arg(file, database.errorString()));
        // The size written first is what the reader will copy; the file
        // must not change while it is read (the data centre is closed).
        const qint64 size = database.size();
        putInt64(size);
        for (qint64 done = 0; done < size;) {
            const qint32 length = static_cast<qint32>(qMin<qint64>(ChunkSize, size - done));
            if (database.read(buffer.data(), length) != length)
                throw TBackupFileError(QStringLiteral("Cannot read \"%1\" at offset %2: %3")
                                           .arg(file).arg(done).arg(database.errorString()));
            putInt32(length);
            put(buffer.constData(), length);
            done += length;
            position += length;
            if (progress)
                progress(position, total);
        }
    }
}

// ---------------------------------------------------------------- backup

void TDateMgrBackupRestore::BackupDataBase(bool cloudAccount, const QString& backupFile)
{
    TOperationGuard once;
    const std::array<QString, 3> files = {FCenter.GetDMSQLite(cloudAccount)->DataBaseFileName(),
                                          FCenter.GetDMSQLiteKnowledge(cloudAccount)->DataBaseFileName(),
                                          FCenter.GetDMSQLiteAttachment(cloudAccount)->DataBaseFileName()};
    for (const QString& file : files)
        if (file.isEmpty())
            throw TBackupFileError(QStringLiteral("The databases of the account are not connected"));

    // Writing the backup over a database of the program would destroy it.
    const QStringList databases = {
        files[0], files[1], files[2],
        FCenter.GetDMSQLite(!cloudAccount)->DataBaseFileName(),
        FCenter.GetDMSQLiteKnowledge(!cloudAccount)->DataBaseFileName(),
        FCenter.GetDMSQLiteAttachment(!cloudAccount)->DataBaseFileName(),
        FCenter.LocalConfig()->DataBaseFileName()};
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

    const QString version = GetVersionInfoValue(GetModulePath(), QStringLiteral("FileVersion"));
    const qint64 now = TSQLiteBase::GetNowSeconds();
    FCenter.Disconnect();
    try {
        Step(QStringLiteral("backup disconnected"));
        // A backup of an account half old, half restored would be no backup.
        if (!FinishInterruptedRestore(QFileInfo(files[0]).absolutePath()))
            throw TBackupFileError(QStringLiteral("An earlier restore into \"%1\" could not be finished")
                                       .arg(QFileInfo(files[0]).absolutePath()));
        QSaveFile out(backupFile);
        if (!out.open(QIODevice::WriteOnly))
            throw TBackupFileError(QStringLiteral("Cannot create the backup file \"%1\": %2").arg(backupFile, out.errorString()));
        WriteBackupFile(out, now, version, files, FProgress);
        Step(QStringLiteral("backup written"));
        if (!out.commit())
            throw TBackupFileError(QStringLiteral("Cannot write the backup file \"%1\": %2").arg(backupFile, out.errorString()));
        Step(QStringLiteral("backup committed"));
    } catch (...) {
        FCenter.Connect();
        throw;
    }
    FCenter.Connect();
    Step(QStringLiteral("backup reconnected"));
}

// ---------------------------------------------------------------- restore

TRestoreResult TDateMgrBackupRestore::RestoreDataBase(bool cloudAccount, const QString& backupFile)
{
    TOperationGuard once;
    FFailureReason.clear();
    const QString liveTask = FCenter.GetDMSQLite(cloudAccount)->DataBaseFileName();
    if (liveTask.isEmpty())
        throw TBackupFileError(QStringLiteral("The databases of the account are not connected"));
    const QString liveFolder = QFileInfo(liveTask).absolutePath();

    QString deviceTag;
    QString macAddress;
    {
        TSQLiteGlobalConfig config(FCenter.GetDMSQLite(cloudAccount));
        config.Load();
        if (config.FDeviceTag)
            deviceTag = config.FDeviceTag->AsString();
        if (config.FMacAddress)
            macAddress = config.FMacAddress->AsString();
    }

    // A pipe or a device would block or never end.
    const QFileInfo backupInfo(backupFile);
    if (backupInfo.exists() && !backupInfo.isFile()) {
        FFailureReason = QStringLiteral("Backup file \"%1\" is not a regular file").arg(backupFile);
        return rrBackupFileInvalid;
    }
    QFile in(backupFile);
    if (!in.open(QIODevice::ReadOnly))
        throw TBackupFileError(QStringLiteral("Cannot open the backup file \"%1\": %2").arg(backupFile, in.errorString()));
    const qint64 backupSize = in.size();
    const qint64 total = 2 * qMax<qint64>(backupSize, 1);
    const auto report = [&](qint64 position) {
        if (FProgress)
            FProgress(qMin(position, total), total);
    };

    QString folder;
    if (FTemplateFolder) {
        folder = FTemplateFolder();
    } else {
        folder = GetAppDir() + QStringLiteral("Template/") + NewGuidStr() + QLatin1Char('/');
        if (!QDir().mkpath(folder))
            throw TBackupFileError(QStringLiteral("Cannot make the folder \"%1\"").arg(folder));
    }
    // The extracted files are moved into the account or are of no use.
    struct TRemoveFolder {
        QString Path;
        ~TRemoveFolder() { DeleteFolder(Path); }
    } removeFolder{folder};
    const QString extracted = QDir(folder).absolutePath() + QLatin1Char('/');

    {
        std::array<QFile, 3> outputs;
        std::array<QIODevice*, 3> targets{};
        for (size_t i = 0; i < outputs.size(); ++i) {
            outputs[i].setFileName(extracted + DatabaseNames()[i]);
            if (!outputs[i].open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw TBackupFileError(QStringLiteral("Cannot create \"%1\": %2")
                                           .arg(outputs[i].fileName(), outputs[i].errorString()));
            targets[i] = &outputs[i];
        }
        const TRestoreResult read = ExtractBackupFile(in, backupFile, targets, &FFailureReason,
                                                      [&](qint64 position, qint64) { report(position); });
        if (read != rrSuccess)
            return read;
        for (QFile& output : outputs)
            if (!output.flush())
                throw TBackupFileError(QStringLiteral("Cannot write \"%1\": %2").arg(output.fileName(), output.errorString()));
    }
    in.close();
    for (size_t i = 1; i < DatabaseNames().size(); ++i)
        if (QFileInfo(extracted + DatabaseNames()[i]).size() == 0)
            PutShippedDatabase(extracted + DatabaseNames()[i], cloudAccount, DatabaseNames()[i]);
    Step(QStringLiteral("extracted"));

    // Nothing live is touched before every restored database proved sound.
    // The check reads every page: the second half of the progress, by bytes.
    qint64 extractedBytes = 0;
    for (const QString& name : DatabaseNames())
        extractedBytes += QFileInfo(extracted + name).size();
    qint64 checked = 0;
    for (const QString& name : DatabaseNames()) {
        const QString problem = DatabaseProblem(extracted + name);
        if (!problem.isEmpty()) {
            FFailureReason = QStringLiteral("Backup file \"%1\": %2 is damaged: %3").arg(backupFile, name, problem);
            return rrBackupFileInvalid;
        }
        checked += QFileInfo(extracted + name).size();
        report(backupSize + qint64(0.9 * double(backupSize) * double(checked) / double(qMax<qint64>(extractedBytes, 1))));
    }
    // The task database gets its schema upgrade and the device tag here, so
    // that the account is complete the moment its files are in place.
    try {
        TDMSQLite task;
        task.Connect(extracted + DatabaseNames()[0], cloudAccount);
        UpgradeTaskDatabase(task);
        if (!deviceTag.isEmpty())
            TSQLiteGlobalConfig(&task).SaveDeviceTag(deviceTag, macAddress);
    } catch (const std::exception& e) {
        FFailureReason = QStringLiteral("Backup file \"%1\": %2 is not a task database: %3")
                             .arg(backupFile, DatabaseNames()[0], QString::fromUtf8(e.what()));
        return rrBackupFileInvalid;
    }
    Step(QStringLiteral("verified"));

    FCenter.Disconnect();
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
        FCenter.Connect();
        throw;
    }
    FCenter.Connect();
    if (result != rrSuccess)
        return result;
    Step(QStringLiteral("reconnected"));
    if (!deviceTag.isEmpty())
        TSQLiteGlobalConfig(FCenter.GetDMSQLite(cloudAccount)).SaveDeviceTag(deviceTag, macAddress);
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
        if (Exists(f.Live))
            QFile::setPermissions(f.Fresh, QFileInfo(f.Live).permissions());
        if (!SyncPath(f.Fresh, false))
            return discard(QStringLiteral("Cannot write \"%1\" to disk").arg(f.Fresh));
    }
    Step(QStringLiteral("staged"));
    for (const TAccountFile& f : files) {
        QFile::remove(f.Old);
        if (Exists(f.Live) && !MakeOldName(f.Live, f.Old))
            return discard(QStringLiteral("Cannot keep \"%1\" as \"%2\"").arg(f.Live, f.Old));
    }
    if (!SyncPath(liveFolder, true) || !WriteMarker(liveFolder, MarkerCommit))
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
    const bool rollBack = markerFile.open(QIODevice::ReadOnly) && markerFile.readAll() == MarkerRollback;
    markerFile.close();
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
    SyncPath(dataFolder, true);
    RemoveNames(files, true, false);
    QFile::remove(marker);
    SyncPath(dataFolder, true);
    RemoveNames(files, false, true);
    return true;
}

// ---------------------------------------------------------------- automatic backups

QString TDateMgrBackupRestore::AutoBackDatabase(bool cloudAccount, const QString& accountName, int fileCount,
                                                const QString& autoBakDirectory)
{
    if (autoBakDirectory.trimmed().isEmpty())
        throw TBackupFileError(QStringLiteral("No folder is set for automatic backups"));
    const QString folder = QDir(autoBakDirectory).absoluteFilePath(CleanFileName(accountName));
    if (!QDir().mkpath(folder))
        throw TBackupFileError(QStringLiteral("Cannot make the folder \"%1\"").arg(folder));
    const QString name = QStringLiteral("Bak_") + Platform::Clock().Now().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"))
                         + QStringLiteral(".bak");
    const QString file = QDir(folder).absoluteFilePath(name);
    BackupDataBase(cloudAccount, file);
    RotateAutoBackups(folder, file, fileCount);
    return file;
}

QString TDateMgrBackupRestore::RotateAutoBackups(const QString& folder, const QString& newest, int fileCount)
{
    static const QRegularExpression ownName(
        QStringLiteral("^Bak_[0-9]{4}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}\\.bak$"));
    const QString newestName = QFileInfo(newest).fileName();
    QStringList older;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name != newestName && ownName.match(name).hasMatch())
            older << entry.absoluteFilePath();
    }
    if (older.size() + 1 <= qMax(1, fileCount))
        return {};
    // The names are of fixed width, so their order is the order of time.
    std::sort(older.begin(), older.end());
    return QFile::remove(older.first()) ? older.first() : QString();
}
