#pragma once
// Backup and restore of one account: its task, knowledge and attachment
// databases written into one ".bak" file (the format: BackupFormat.h) and
// copied back from it, and the automatic backups with their rotation
// (AutoBackup.h). The configuration database is never part of a backup.
//
// Writing: the file is written beside its name ("<name>.daymark-XXXXXX",
// user-only, locked while written) while read transactions on the
// account's three connections (made read-only meanwhile) keep every writer
// out, on the calling thread. Then it is checked as a restore checks a
// backup (BackupCheck.h), on a worker thread while the calling thread
// waits through the wait given (SetWait: the program's windows answer
// meanwhile, WorkerWait.h): its databases are unpacked into a folder
// beside it ("<name>.daymark-XXXXXX" too, locked while it is used), so that
// the check needs room only where the backup goes, and a full disk there is
// told as a full disk of the chosen file. It is renamed when it passed, so
// a backup that fails, does not pass or is killed never leaves a file under
// the chosen name (an older file of that name stays as it was); what a
// killed one leaves is removed by the next backup into that folder or, for
// the automatic backups, by the next start (RemoveBackupLeftovers: only
// what the program provably made). A disk without room for the backup and
// its check (twice the account's files) is told before anything is
// written, with the room needed and the room there, and so is one that
// fills meanwhile. Backups, the folders made for
// them and the files a restore extracts are user-only (0600, 0700): they
// hold the account's data. The live databases are not touched while the
// check runs.
// An account whose data is known to be damaged (the damage record names
// one of its files, DamageRecord.h, or this run met one of them damaged)
// is not backed up: its backup could not be restored.
//
// Restoring never leaves an account broken. The backup is unpacked into a
// temporary folder (of the program folder's "Template", SetTemplateFolder)
// and checked there, on the worker, before any live file is touched (the
// task database is also given the device tag in place before the restore).
// Then the account's three databases (only they) are closed and their live
// files are replaced through the commit of RestoreCommit.h, which
// keeps the replaced files, byte for byte, in a new folder
// "Replaced_YYYY_MM_DD_HH_NN_SS" beside them (KeptFolder); a rename that
// fails puts the old files back and the result is rrCopyFileFailure with
// all three files as they were. The account as a whole is made all old or
// all restored again by FinishInterruptedRestore, which the start-up must
// call for both accounts before the data centre connects.
//
// After a successful restore the damage record's entries of the account's
// files go (DamageRecord.h: the files they name are replaced), the
// account's databases are opened again, the device tag read before is
// written back, and the after-restore hook runs: the data managers must
// reload everything from the restored files, so that no row loaded before
// the restore is written back.
//
// A restore into an account whose databases are closed (the start, or the
// end of a run, met one of them damaged: RestoreClosedAccount) works the
// same way without the data centre.
//
// One operation at a time in the process: a second one started while one
// runs (from a progress or step hook, or from an event handled while a
// check runs) raises. Main thread only; the operations return once they
// ended, and report their progress through the progress hook on the calling
// thread. The step hook runs on the thread that reaches the step (the
// check's steps "extracted" and "verified" on the worker).
#include "core/recovery/AutoBackup.h"
#include "core/recovery/BackupCheck.h"
#include "core/recovery/BackupFormat.h"
#include "core/recovery/RestoreCommit.h"
#include "core/recovery/WorkerWait.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>

class QIODevice;
class TDMSQLite;

// No backup of the account was kept because its data is damaged: one of its
// files is known damaged (nothing was written), or the backup just written
// did not pass the check because a database in it is damaged (it was
// removed). The message, in the interface language, names the file.
class TBackupOfDamagedData : public TBackupFileError {
public:
    TBackupOfDamagedData(const QString& message, const QString& damagedFile, bool written);
    // The account's database file that is damaged.
    QString DamagedFile() const { return FDamagedFile; }
    // True when a backup was written, checked and removed.
    bool Written() const { return FWritten; }
private:
    QString FDamagedFile;
    bool FWritten;
};

// What a backup or restore needs of the data centre: the modules of both
// accounts and of the configuration, and closing and reopening the three
// modules of one account.
class IAccountDatabases {
public:
    virtual ~IAccountDatabases() = default;
    virtual TDMSQLite* GetDMSQLite(bool cloudAccount) = 0;
    virtual TDMSQLite* GetDMSQLiteKnowledge(bool cloudAccount) = 0;
    virtual TDMSQLite* GetDMSQLiteAttachment(bool cloudAccount) = 0;
    virtual TDMSQLite* LocalConfig() = 0;
    // Closes the account's task, knowledge and attachment databases.
    virtual void DisconnectAccount(bool cloudAccount) = 0;
    // Opens them again as the files are, without a schema upgrade (a
    // restore upgrades the files before they replace the live ones).
    virtual void ReopenAccount(bool cloudAccount) = 0;
};

class TDateMgrBackupRestore {
public:
    using TProgress = TBackupFormat::TProgress;
    // The name of each step as it is reached (for the log and for tests
    // that stop the process at a given point).
    using TStepHook = std::function<void(const QString& step)>;

    explicit TDateMgrBackupRestore(IAccountDatabases& center);
    // Without the data centre: RestoreClosedAccount, CheckBackupFile,
    // ReplaceLiveFiles and the file format only.
    TDateMgrBackupRestore();
    TDateMgrBackupRestore(const TDateMgrBackupRestore&) = delete;
    TDateMgrBackupRestore& operator=(const TDateMgrBackupRestore&) = delete;

    void SetProgress(TProgress progress) { FProgress = std::move(progress); }
    void SetStepHook(TStepHook hook) { FStepHook = std::move(hook); }
    // How the calling thread waits while a check runs on its worker (not
    // owned); default: BlockingWait().
    void SetWait(IWorkerWait& wait) { FWait = &wait; }
    // Makes a new empty temporary folder for a restore and returns it with
    // a trailing separator. Default: program folder + "Template/" + a new
    // GUID with braces (the folders the next start clears away).
    void SetTemplateFolder(std::function<QString()> templateFolder) { FTemplateFolder = std::move(templateFolder); }
    // Runs after a successful restore, with the account's databases open again.
    void SetAfterRestore(std::function<void()> afterRestore) { FAfterRestore = std::move(afterRestore); }
    // Runs once the backup passed its check, before anything live is closed
    // or replaced (what the windows hold unsaved is settled there); false
    // ends the restore with rrCancelled, an exception ends it as well.
    void SetBeforeReplace(std::function<bool()> beforeReplace) { FBeforeReplace = std::move(beforeReplace); }

    // Writes the account's three databases into backupFile (created or
    // replaced) while read transactions hold them still, and checks the
    // written file as a restore would before it takes its name; a
    // connection in a transaction of its own, or a restore that was cut
    // short, raises. A target that is one of the program's database files
    // raises before anything is touched, and so does an account whose data
    // is known damaged (TBackupOfDamagedData, as does a backup that did not
    // pass its check because a database in it is damaged).
    void BackupDataBase(bool cloudAccount, const QString& backupFile);

    // The first of the account's database files (absolute) that is known to
    // be damaged: named by the damage record or met damaged in this run;
    // empty when none is.
    static QString KnownDamagedFile(const std::array<QString, 3>& databaseFiles);

    // Copies the databases of backupFile over the account's, keeping the
    // device tag, and the replaced files in a new folder beside them (see
    // above). Raises on read and write errors not covered by the results,
    // after opening the account's databases again when they were closed.
    TRestoreResult RestoreDataBase(bool cloudAccount, const QString& backupFile);
    // Why the last restore gave rrBackupFileInvalid, rrDataBaseInUse or
    // rrCopyFileFailure; empty otherwise. For the log.
    QString FailureReason() const { return FFailureReason; }
    // Why the last restore or check gave rrBackupFileInvalid; None otherwise.
    TBackupRefusal Refusal() const { return FRefusal; }
    // The folder the last successful restore kept the replaced files in
    // (absolute); empty otherwise.
    QString KeptFolder() const { return FKept; }
    // What the user is told of a refused backup file: "Illegal data backup
    // file", the file and why, in the interface language.
    static QString RefusalText(const QString& backupFile, const TBackupRefusal& refusal);

    // Checks backupFile as a restore into the account checks it before it
    // touches anything (unpacked into a temporary folder, each database
    // opened with the database key, checked whole and given its schema
    // upgrade there), touching nothing else. rrSuccess or
    // rrBackupFileInvalid (with FailureReason and Refusal); raises as the
    // restore does on read and write errors.
    TRestoreResult CheckBackupFile(bool cloudAccount, const QString& backupFile);
    // CheckBackupFile, keeping its verdict on the file (BackupVerdicts.h):
    // true when it passed. A verdict is kept only when the file itself was
    // read and passed or was refused; a check that could not be made (no
    // room to unpack it, a file that cannot be read) raises as
    // CheckBackupFile does and keeps nothing, since it says nothing of the
    // backup.
    bool CheckKeepingVerdict(bool cloudAccount, const QString& backupFile);

    // The restore into the account whose databases live in liveFolder while
    // nothing has them open (no data centre is connected): as
    // RestoreDataBase, with the device tag read from the live task database
    // when it still gives it, and the replaced files kept in the new folder
    // keepName beside them (a plain name, not yet taken; KeepFolderName).
    TRestoreResult RestoreClosedAccount(bool cloudAccount, const QString& liveFolder, const QString& backupFile,
                                        const QString& keepName);
    static QString KeepFolderName(const QString& dataFolder, const QDateTime& now,
                                  RestoreCommit::TKind kind = RestoreCommit::TKind::Repair)
    {
        return RestoreCommit::KeepFolderName(dataFolder, now, kind);
    }

    // The account a backup file was made of (true: the cloud account): the
    // one it names (BackupFormat.h); for a backup of an earlier version the
    // one whose automatic backups' folder holds it, or whose name its file
    // name starts with (as 备份数据 proposes it); nullopt when none says.
    static std::optional<bool> AccountOfBackup(const QString& backupFile);

    // The automatic backup of one account: backs up into
    // autoBakDirectory/accountName/Bak_YYYY_MM_DD_HH_NN_SS.bak (now by the
    // program's clock; folders made when missing, TBackupFolderUnusable
    // when they cannot be used), then RotateAutoBackups; the new backup's
    // verdict is kept (BackupVerdicts.h). Returns the new file.
    QString AutoBackDatabase(bool cloudAccount, const QString& accountName, int fileCount,
                             const QString& autoBakDirectory);
    static QString RotateAutoBackups(const QString& folder, const QString& newest, int fileCount)
    {
        return AutoBackup::Rotate(folder, newest, fileCount);
    }
    // The folder of one account's automatic backups.
    static QString AutoBackupFolder(const QString& autoBakDirectory, const QString& accountName)
    {
        return AutoBackup::Folder(autoBakDirectory, accountName);
    }

    // Whether a backup file passes the check of a restore into the account.
    using TBackupCheck = std::function<bool(bool cloudAccount, const QString& backupFile)>;
    // The newest automatic backup in the folder (AutoBackup::Backups) that
    // passes the check, with the time its name carries; empty when none
    // does. The backups are checked newest first, up to the first that
    // passes (a check reads the whole file); the default check takes the
    // verdict kept on a file that is as it was checked (BackupVerdicts.h)
    // and keeps the verdicts it makes. refusedNewer: how many newer ones did
    // not pass.
    static QString NewestSoundAutoBackup(const QString& folder, bool cloudAccount, QDateTime* time = nullptr,
                                         int* refusedNewer = nullptr, const TBackupCheck& check = {});

    // Removes what killed backups left in the folder: files of the
    // temporary names backups are written under and the folders their
    // checks unpack into, unless a backup that still runs holds one. Only
    // what the program provably made goes: this user's, of the mode the
    // program gives it (0600, 0700), a file that holds the start of a
    // backup (or nothing), a folder that holds the check's mark (or
    // nothing), and of such a folder only its files and empty folders;
    // anything else of such a name is the user's and stays. Every backup
    // does this in its target's folder, and the start-up in the folders of
    // the automatic backups. Returns the removed entries.
    static QStringList RemoveBackupLeftovers(const QString& folder);

    // Completes or undoes a replacement of the account files in dataFolder
    // (the folder of an account's Task.db) that a killed process left
    // (RestoreCommit.h). Call it while the folder's databases are closed.
    static bool FinishInterruptedRestore(const QString& dataFolder)
    {
        return RestoreCommit::FinishInterruptedRestore(dataFolder);
    }

    // -------------------------------------------------- the file format (BackupFormat.h)
    static const QString& Signature() { return TBackupFormat::Signature(); }
    static constexpr qint32 SignatureBytes = TBackupFormat::SignatureBytes;
    static constexpr qint32 ChunkSize = TBackupFormat::ChunkSize;
    static constexpr qint32 MaxVersionBytes = TBackupFormat::MaxVersionBytes;
    static const std::array<QString, 3>& DatabaseNames() { return TBackupFormat::DatabaseNames(); }
    static bool ReadInt32(QIODevice& file, qint32& value) { return TBackupFormat::ReadInt32(file, value); }
    static bool ReadInt64(QIODevice& file, qint64& value) { return TBackupFormat::ReadInt64(file, value); }
    static bool ReadText(QIODevice& file, qint32 count, QString& text)
    {
        return TBackupFormat::ReadText(file, count, text);
    }
    static void WriteBackupFile(QIODevice& out, qint64 storedSeconds, const QString& version,
                                const std::array<QString, 3>& databaseFiles, const TProgress& progress = {})
    {
        TBackupFormat::WriteBackupFile(out, storedSeconds, version, databaseFiles, progress);
    }
    static TRestoreResult ExtractBackupFile(QIODevice& in, const QString& fileName,
                                            const std::array<QIODevice*, 3>& targets, QString* reason,
                                            const TProgress& progress = {}, TBackupRefusal* refusal = nullptr,
                                            QString* version = nullptr)
    {
        return TBackupFormat::ExtractBackupFile(in, fileName, targets, reason, progress, refusal, version);
    }

    // Replaces the three database files in liveFolder (closed by the
    // caller) by those of the same names in newFolder, through the commit
    // marker (RestoreCommit.h; an import of old data uses it too). rrSuccess
    // or rrCopyFileFailure with FailureReason(), the old files then in
    // place.
    TRestoreResult ReplaceLiveFiles(const QString& liveFolder, const QString& newFolder);

private:
    void Step(const QString& step) const;
    TRestoreResult Restore(bool cloudAccount, const QString& liveFolder, const QString& backupFile,
                           const QString& deviceTag, const QString& macAddress);
    // A new empty temporary folder, with a trailing separator.
    QString NewTemplateFolder() const;
    // Runs the check on a worker while the calling thread waits through
    // FWait, reporting the check's position (bytes, up to 1.9 times the
    // file's size); takes its reason and refusal.
    TBackupVerdict RunCheck(TBackupCheckJob job, const std::function<void(qint64)>& report);

    IAccountDatabases* FCenter = nullptr;
    // The folder the replaced files go into; empty: they are removed.
    QString FKeepName;
    QString FKept;
    TProgress FProgress;
    TStepHook FStepHook;
    IWorkerWait* FWait = &BlockingWait();
    std::function<QString()> FTemplateFolder;
    std::function<void()> FAfterRestore;
    std::function<bool()> FBeforeReplace;
    QString FFailureReason;
    TBackupRefusal FRefusal;
};
