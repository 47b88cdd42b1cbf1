#include "core/recovery/DataMgr.BackupRestore.h"

#include "core/AppPaths.h"
#include "core/recovery/BackupVerdicts.h"
#include "core/CloudSyncState.h"
#include "core/recovery/DamageRecord.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FileTools.h"
#include "core/GuidText.h"
#include "core/SQLite.Base.h"
#include "core/SQLite.GlobalConfig.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "platform/Clock.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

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

const QString PartSuffix = QStringLiteral(".daymark-XXXXXX");

// The temporary names of backups being written and of the folders their
// checks unpack into: "<name>.daymark-XXXXXX" beside the chosen name; and
// the names an earlier version left beside automatic backups
// ("Bak_<time>.bak.XXXXXX", files only).
const QRegularExpression& PartName()
{
    static const QRegularExpression name(QStringLiteral("^(.+\\.daymark-[A-Za-z0-9]{6}|Bak_[0-9]{4}(_[0-9]{2}){5}\\.bak\\.[A-Za-z0-9]{6})$"));
    return name;
}

const QRegularExpression& ScratchName()
{
    static const QRegularExpression name(QStringLiteral("^.+\\.daymark-[A-Za-z0-9]{6}$"));
    return name;
}

// A backup written beside the chosen name, user-only and locked while it is
// written, and renamed over the chosen name when complete. It is written
// without a name where the system allows (a backup killed meanwhile leaves
// nothing) and gets its temporary name once written (Name), so that a file
// of that name always starts as a backup does: the clean-up of a later
// backup removes only such a file. Left any other way it removes its
// temporary file.
class TBackupPart {
public:
    explicit TBackupPart(const QString& target) : FTarget(target)
    {
        if (QFileInfo(QStringLiteral("/proc/self/fd")).isDir())
            FFd = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                         0600);
        if (FFd < 0) {
            // A file system without unnamed files: named from the start (a
            // backup killed before its first bytes leaves an empty file that
            // no clean-up takes for the program's).
            QByteArray pattern = QFile::encodeName(target + PartSuffix);
            FFd = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (FFd < 0)
                throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot create the backup file"), target, errno);
            FPath = QFile::decodeName(pattern);
        }
        // The clean-up of a later backup leaves a locked file alone.
        ::flock(FFd, LOCK_EX);
        FOutput = std::make_unique<TBackupOutput>(FFd, target);
    }
    ~TBackupPart()
    {
        FOutput.reset();
        if (!FCommitted && !FPath.isEmpty())
            ::unlink(QFile::encodeName(FPath).constData());
        ::close(FFd);
    }

    // Gives the file written its temporary name beside the chosen one.
    void Name()
    {
        if (!FPath.isEmpty())
            return;
        const QByteArray from = "/proc/self/fd/" + QByteArray::number(FFd);
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0;; ++attempt) {
            QByteArray name = QFile::encodeName(FTarget + PartSuffix);
            for (qsizetype i = name.size() - 6; i < name.size(); ++i)
                name[i] = letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
            if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                FPath = QFile::decodeName(name);
                return;
            }
            if (errno != EEXIST || attempt >= 100)
                throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot name the backup file"), FTarget, errno);
        }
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
        if (::rename(QFile::encodeName(FPath).constData(), QFile::encodeName(FTarget).constData()) != 0)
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

// A temporary folder of a restore or a check, removed with what it holds
// when left.
struct TTemporaryFolder {
    explicit TTemporaryFolder(const QString& path) : Path(path) {}
    ~TTemporaryFolder() { DeleteFolder(Path); }
    TTemporaryFolder(const TTemporaryFolder&) = delete;
    TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;
    const QString Path;
};

// What makes a folder of a temporary name the program's own: the mark its
// check leaves in it the moment it is made.
const QString ScratchMark = QStringLiteral(".daymark-backup-check");

// The folder beside a backup that its check unpacks it into: user-only,
// marked as the program's, locked while it is used, removed with what it
// holds when left.
class TBackupScratch {
public:
    explicit TBackupScratch(const QString& target)
    {
        QByteArray pattern = QFile::encodeName(target + PartSuffix);
        if (!::mkdtemp(pattern.data()))
            throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot make the folder to check the backup in beside"),
                                   target, errno);
        FPath = QFile::decodeName(pattern) + QLatin1Char('/');
        FFd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFd >= 0)
            ::flock(FFd, LOCK_EX);
        const int mark = ::open(QFile::encodeName(FPath + ScratchMark).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (mark < 0) {
            const int error = errno;
            ::rmdir(pattern.constData());
            if (FFd >= 0)
                ::close(FFd);
            throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot make the folder to check the backup in beside"),
                                   target, error);
        }
        ::close(mark);
    }
    ~TBackupScratch()
    {
        DeleteFolder(FPath);
        if (FFd >= 0)
            ::close(FFd);
    }
    TBackupScratch(const TBackupScratch&) = delete;
    TBackupScratch& operator=(const TBackupScratch&) = delete;

    const QString& Path() const { return FPath; }

private:
    QString FPath;
    int FFd = -1;
};

// The bytes free for this user on the disk of the folder; -1 when unknown.
qint64 FreeBytes(const QString& folder)
{
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0)
        return -1;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

// Whether the entry of a temporary name was provably made by a backup of
// the program: this user's, of the mode the program gives it, and a
// folder that holds the check's mark, a file that starts as a backup does.
// An empty one is the user's (a check killed between making its folder and
// its mark leaves an empty folder behind).
bool OwnLeftover(int fd, const QString& path, bool folder)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())
        return false;
    if (folder) {
        if (!S_ISDIR(st.st_mode) || (st.st_mode & 07777) != 0700)
            return false;
        const QDir dir(path);
        return QFileInfo(dir.absoluteFilePath(ScratchMark)).isFile();
    }
    if (!S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0600)
        return false;
    // The int32 76 and the signature, in letters of either case.
    QByteArray start(4, '\0');
    qToLittleEndian<qint32>(TBackupFormat::SignatureBytes, start.data());
    for (const QChar c : TBackupFormat::Signature()) {
        start += char(c.unicode() & 0xFF);
        start += char(c.unicode() >> 8);
    }
    QByteArray head(start.size(), '\0');
    return ::pread(fd, head.data(), size_t(head.size()), 0) == ssize_t(head.size()) && head.toLower() == start.toLower();
}

// Removes a check's folder that OwnLeftover found the program's: the files
// the check unpacked, the empty attachment folder opening a database makes
// beside it, its mark, then the folder; one that holds a folder with
// something in it stays.
bool RemoveScratchFolder(const QString& path)
{
    const QDir dir(path);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray name = QFile::encodeName(entry.absoluteFilePath());
        if (entry.isDir() && !entry.isSymLink())
            ::rmdir(name.constData());
        else if (entry.fileName() != ScratchMark)
            ::unlink(name.constData());
    }
    ::unlink(QFile::encodeName(dir.absoluteFilePath(ScratchMark)).constData());
    return ::rmdir(QFile::encodeName(path).constData()) == 0;
}

} // namespace

TBackupOfDamagedData::TBackupOfDamagedData(const QString& message, const QString& damagedFile, bool written)
    : TBackupFileError(message), FDamagedFile(damagedFile), FWritten(written)
{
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

TBackupVerdict TDateMgrBackupRestore::RunCheck(TBackupCheckJob job, const std::function<void(qint64)>& report)
{
    job.Step = [this](const QString& step) { Step(step); };
    TBackupCheckState state;
    TBackupVerdict verdict;
    qint64 reported = -1;
    RunOnWorker(
        *FWait, "BackupCheck", [&] { verdict = BackupChecker().Check(job, state); },
        [&] {
            const qint64 position = state.Position.load();
            if (position != reported) {
                reported = position;
                report(position);
            }
        },
        [&] { state.Stop.store(true); });
    FFailureReason = verdict.Reason;
    FRefusal = verdict.Refusal;
    return verdict;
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
    if (RestoreCommit::Pending(folder))
        throw TBackupFileError(QStringLiteral("An earlier restore into \"%1\" could not be finished").arg(folder));
    RemoveBackupLeftovers(target.absolutePath());
    // The backup is written beside its name and then unpacked beside it for
    // its check: it needs as much room there as the account's files take,
    // twice (and a little for its framing). A disk without that room is
    // told before anything is written, and so is one that fills meanwhile.
    qint64 accountBytes = 0;
    for (const QString& file : files)
        accountBytes += qMax<qint64>(0, QFileInfo(file).size());
    const qint64 needed = 2 * (accountBytes + accountBytes / 4096 + 64 * 1024);
    const auto noRoom = [&] {
        const auto megabytes = [](qint64 bytes, bool up) {
            constexpr qint64 MB = 1024 * 1024;
            return QString::number(qMax<qint64>(0, up ? (bytes + MB - 1) / MB : bytes / MB));
        };
        return TBackupFileError(FormatResString(LanguageCtr_DataMgr::sdxBackupNoRoom,
                                                {target.absoluteFilePath(), megabytes(needed, true),
                                                 megabytes(FreeBytes(target.absolutePath()), false)}));
    };
    if (const qint64 free = FreeBytes(target.absolutePath()); free >= 0 && free < needed)
        throw noRoom();
    // Writing takes the first half of the progress, the check the second.
    const auto progress = [this](qint64 position, qint64 total) {
        if (FProgress)
            FProgress(position, 2 * qMax<qint64>(total, 1));
    };
    std::optional<TBackupPart> out;
    qint64 written = 0;
    TBackupVerdict checked;
    try {
        {
            TReadSnapshot snapshot({FCenter->GetDMSQLite(cloudAccount), FCenter->GetDMSQLiteKnowledge(cloudAccount),
                                    FCenter->GetDMSQLiteAttachment(cloudAccount)});
            Step(QStringLiteral("backup reading"));
            out.emplace(target.absoluteFilePath());
            TBackupFormat::WriteBackupFile(out->File(), now, version, files, progress, cloudAccount);
            out->Name();
            for (const QString& file : files)
                written += qMax<qint64>(0, QFileInfo(file).size());
            Step(QStringLiteral("backup written"));
        }

        // A backup counts once it passed the check a restore makes; one that
        // does not is removed with its temporary name (an older file of the
        // chosen name stays as it was). The live databases are free again
        // meanwhile: the check reads the written file alone.
        const qint64 fileSize = qMax<qint64>(QFileInfo(out->Path()).size(), 1);
        const TBackupScratch scratch(target.absoluteFilePath());
        TBackupCheckJob job;
        job.Path = out->Path();
        job.ShownName = target.absoluteFilePath();
        job.Folder = scratch.Path();
        job.CloudAccount = cloudAccount;
        job.WriteErrorName = target.absoluteFilePath();
        checked = RunCheck(job, [&](qint64 position) {
            if (FProgress)
                FProgress(written + qMin(position, 2 * fileSize) * qMax<qint64>(written, 1) / (2 * fileSize),
                          2 * qMax<qint64>(written, 1));
        });
    } catch (const TFileError& e) {
        if (e.SystemError() != ENOSPC && e.SystemError() != EDQUOT)
            throw;
        // The room the disk has once the backup's files are gone again.
        out.reset();
        throw noRoom();
    }
    if (checked.Result != rrSuccess) {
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
    case TBackupRefusal::Incomplete:
        reason = FormatResString(LanguageCtr_DataMgr::sdxRefusedIncomplete, {refusal.Database});
        break;
    case TBackupRefusal::None: return LoadResString(LanguageCtr_DataMgr::sdxBackDataFileError);
    }
    return FormatResString(LanguageCtr_DataMgr::sdxBackupFileRefused,
                           {LoadResString(LanguageCtr_DataMgr::sdxBackDataFileError), backupFile, reason});
}

std::optional<bool> TDateMgrBackupRestore::AccountOfBackup(const QString& backupFile)
{
    if (const std::optional<bool> named = TBackupFormat::NamedAccount(backupFile))
        return named;
    const QFileInfo info(backupFile);
    const QString folderName = QFileInfo(info.absolutePath()).fileName();
    for (const bool cloud : {true, false}) {
        const QString account = TDataMgrCenter::GetAccountName(cloud);
        if (folderName == CleanFileName(account) || info.fileName().startsWith(account))
            return cloud;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- restore

TRestoreResult TDateMgrBackupRestore::RestoreDataBase(bool cloudAccount, const QString& backupFile)
{
    TOperationGuard once;
    FFailureReason.clear();
    if (!FCenter)
        throw std::logic_error("A restore of an open account needs the data centre");
    const QString liveTask = FCenter->GetDMSQLite(cloudAccount)->DataBaseFileName();
    if (liveTask.isEmpty())
        throw TBackupFileError(QStringLiteral("The databases of the account are not connected"));
    const QString liveFolder = QFileInfo(liveTask).absolutePath();
    FKeepName = KeepFolderName(liveFolder, Platform::Clock().Now(), RestoreCommit::TKind::Restore);
    struct TForgetKeep {
        QString& Name;
        ~TForgetKeep() { Name.clear(); }
    } forgetKeep{FKeepName};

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
    if (!RestoreCommit::ValidKeepName(keepName))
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

QString TDateMgrBackupRestore::NewTemplateFolder() const
{
    if (FTemplateFolder)
        return FTemplateFolder();
    const QString folder = GetAppDir() + QStringLiteral("Template/") + NewGuidStr() + QLatin1Char('/');
    if (!MakePrivatePath(folder))
        throw TBackupFileError(QStringLiteral("Cannot make the folder \"%1\"").arg(folder));
    return folder;
}

TRestoreResult TDateMgrBackupRestore::CheckBackupFile(bool cloudAccount, const QString& backupFile)
{
    FFailureReason.clear();
    FRefusal = {};
    const TTemporaryFolder folder(NewTemplateFolder());
    const qint64 size = qMax<qint64>(QFileInfo(backupFile).size(), 1);
    TBackupCheckJob job;
    job.Path = backupFile;
    job.ShownName = backupFile;
    job.Folder = folder.Path;
    job.CloudAccount = cloudAccount;
    return RunCheck(job, [&](qint64 position) {
               if (FProgress)
                   FProgress(qMin(position, 2 * size), 2 * size);
           })
        .Result;
}

bool TDateMgrBackupRestore::CheckKeepingVerdict(bool cloudAccount, const QString& backupFile)
{
    // Raises, keeping nothing, when the check could not be made.
    const bool sound = CheckBackupFile(cloudAccount, backupFile) == rrSuccess;
    if (!sound)
        TDataMgrCenter::WriteLog(QStringLiteral("Automatic backup not offered: ") + FFailureReason);
    BackupVerdicts::Record(backupFile, cloudAccount, sound);
    return sound;
}

TRestoreResult TDateMgrBackupRestore::Restore(bool cloudAccount, const QString& liveFolder, const QString& backupFile,
                                              const QString& deviceTag, const QString& macAddress)
{
    FRefusal = {};
    FKept.clear();
    const qint64 backupSize = QFileInfo(backupFile).isFile() ? QFileInfo(backupFile).size() : 0;
    const qint64 total = 2 * qMax<qint64>(backupSize, 1);
    const auto report = [&](qint64 position) {
        if (FProgress)
            FProgress(qMin(position, total), total);
    };

    // The extracted files are moved into the account or are of no use.
    const TTemporaryFolder folder(NewTemplateFolder());
    const QString extracted = QDir(folder.Path).absolutePath() + QLatin1Char('/');

    // Nothing live is touched before every restored database proved sound.
    TBackupCheckJob job;
    job.Path = backupFile;
    job.ShownName = backupFile;
    job.Folder = folder.Path;
    job.CloudAccount = cloudAccount;
    job.DeviceTag = deviceTag;
    job.MacAddress = macAddress;
    job.Restore = true;
    if (RunCheck(job, report).Result != rrSuccess)
        return rrBackupFileInvalid;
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
        for (const QString& name : DatabaseNames()) {
            const QString live = QDir(liveFolder).absoluteFilePath(name);
            if (result == rrSuccess && QFileInfo::exists(live) && RestoreCommit::DatabaseInUse(live)) {
                FFailureReason = QStringLiteral("\"%1\" is in use by another program").arg(live);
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
    if (result == rrSuccess && !FKeepName.isEmpty())
        FKept = QDir(liveFolder).absoluteFilePath(FKeepName);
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
    return RestoreCommit::ReplaceLiveFiles(liveFolder, restoredFolder, FKeepName, [this](const QString& step) { Step(step); },
                                           FFailureReason);
}

// ---------------------------------------------------------------- automatic backups

QString TDateMgrBackupRestore::AutoBackDatabase(bool cloudAccount, const QString& accountName, int fileCount,
                                                const QString& autoBakDirectory)
{
    if (autoBakDirectory.trimmed().isEmpty())
        throw TBackupFileError(QStringLiteral("No folder is set for automatic backups"));
    const QString folder = AutoBackupFolder(autoBakDirectory, accountName);
    AutoBackup::MakeFolder(folder);
    const QString file = QDir(folder).absoluteFilePath(AutoBackup::FileName(Platform::Clock().Now()));
    BackupDataBase(cloudAccount, file);
    // It passed the check a restore makes: the damage box need not check
    // it again.
    BackupVerdicts::Record(file, cloudAccount, true);
    RotateAutoBackups(folder, file, fileCount);
    return file;
}

QStringList TDateMgrBackupRestore::RemoveBackupLeftovers(const QString& folder)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !PartName().match(entry.fileName()).hasMatch())
            continue;
        const bool scratch = entry.isDir();
        if (scratch && !ScratchName().match(entry.fileName()).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (scratch ? O_DIRECTORY : 0));
        if (fd < 0)
            continue;
        // A backup still being written, or checked, holds its lock; what
        // the program did not provably make is the user's.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && OwnLeftover(fd, entry.absoluteFilePath(), scratch)
            && (scratch ? RemoveScratchFolder(entry.absoluteFilePath()) : ::unlink(path.constData()) == 0))
            removed << entry.absoluteFilePath();
        ::close(fd);
    }
    return removed;
}

QString TDateMgrBackupRestore::NewestSoundAutoBackup(const QString& folder, bool cloudAccount, QDateTime* time,
                                                     int* refusedNewer, const TBackupCheck& check)
{
    // The default check: the verdict kept on the file as it is, or a check
    // whose verdict is kept. A check that could not be made passes over the
    // file this time and keeps nothing.
    const auto checked = [](bool cloud, const QString& file) {
        if (const std::optional<bool> known = BackupVerdicts::Known(file, cloud))
            return *known;
        try {
            TDateMgrBackupRestore operation;
            return operation.CheckKeepingVerdict(cloud, file);
        } catch (const std::exception& e) {
            TDataMgrCenter::WriteLog(QStringLiteral("Automatic backup \"%1\" could not be checked: %2")
                                         .arg(file, QString::fromUtf8(e.what())));
            return false;
        }
    };
    int refused = 0;
    QString sound;
    QDateTime soundTime;
    for (const AutoBackup::TBackup& backup : AutoBackup::Backups(folder)) {
        if (check ? check(cloudAccount, backup.File) : checked(cloudAccount, backup.File)) {
            sound = backup.File;
            soundTime = backup.Time;
            break;
        }
        ++refused;
    }
    if (time)
        *time = soundTime;
    if (refusedNewer)
        *refusedNewer = refused;
    return sound;
}
