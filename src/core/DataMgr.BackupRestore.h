#pragma once
// Backup and restore of one account: its task, knowledge and attachment
// databases written into one ".bak" file and copied back from it, and the
// automatic backups with their rotation. The configuration database is
// never part of a backup.
//
// The file (integers little-endian, texts UTF-16LE without terminator):
// int32 76 and the 38-character signature; the backup time as stored
// seconds (int64); int32 n and n bytes of the program's version text; then
// one section per database in the order Task.db, Knowledge.db,
// Attachment.db: int64 size S, then chunks (int32 k, k bytes) that hold
// exactly S bytes. Backups write chunks of 32,768 bytes (the last one
// shorter, none for an empty file); a reader takes any length 0..32,768.
//
// Writing: the file is written beside its name ("<name>.daymark-XXXXXX",
// user-only, locked while written), checked as a restore checks a backup
// (below: extracted into a temporary folder, each database opened and
// checked whole), and renamed when it passed, so a backup that fails, does
// not pass or is killed never leaves a file under the chosen name (an
// older file of that name stays as it was); what a killed one leaves is
// removed by the next backup into that folder or, for the automatic
// backups, by the next start. Backups, the folders made for them and the
// files a restore extracts are user-only (0600, 0700): they hold the
// account's data.
// An account whose data is known to be damaged (the damage record names
// one of its files, DamageRecord.h, or this run met one of them damaged)
// is not backed up: its backup could not be restored.
// Reading: every length is checked against its limit and against the bytes
// left in the file before anything is allocated or written. A file that is
// not a backup, or whose header or lengths are wrong, gives
// rrBackupFileInvalid with FailureReason() naming the file and the offset
// (for the log) and Refusal() saying why (for the user, RefusalText);
// chunk data running past the end of the file raises TBackupFileError.
//
// Backing up closes nothing: read transactions on the account's three
// connections (made read-only meanwhile) keep every writer out while the
// files are copied.
//
// Restoring never leaves an account broken. The databases are extracted
// into a temporary folder; each must open with the database key and pass
// PRAGMA integrity_check (the three checks run side by side, each with a
// cache as large as its file) and take its schema upgrade there, on the
// connection of its check (the task database is also given the device tag
// in place before the restore), before any live file is touched. An empty
// knowledge or attachment section restores the shipped
// empty database of that kind, not an empty file, which the next start's
// self-check would refuse. Then the account's three databases (only they)
// are closed and their live files are replaced through a commit marker
// ("Restore.commit") beside them:
//   1. each restored file is moved beside its live file as
//      "<name>.restore-new" and flushed to disk, and each live file gets a
//      second name "<name>.restore-old" (a hard link: it never goes away);
//   2. the marker is written: from here on the restore is decided;
//   3. each ".restore-new" is renamed over its live file (atomic per file);
//   4. the marker and the ".restore-old" names are removed.
// A rename that fails puts the old files back (the marker then says
// "rollback") and the result is rrCopyFileFailure with all three files as
// they were. Whenever the process dies, every live file is whole, either
// the old or the restored one, and opens. The account as a whole is made
// all old or all restored again by FinishInterruptedRestore, which the
// start-up must call for both accounts before the data centre connects
// (the marker decides: rolled forward; back when it says "rollback"; with
// no marker nothing had been replaced, or everything).
//
// A live file is in use while another program holds a lock on it, or while
// a journal that SQLite would play back stays after the database was opened
// (a journal that a writer killed early left with a header of zeros is
// ignored, as SQLite ignores it).
//
// After a successful restore the damage record's entries of the account's
// files go (DamageRecord.h: the files they name are replaced), the
// account's databases are opened again, the
// device tag read before is written back, and the after-restore hook runs:
// the data managers must reload everything from the restored files, so that
// no row loaded before the restore is written back.
//
// A restore into an account whose databases are closed (the start, or the
// end of a run, met one of them damaged: RestoreClosedAccount) works the
// same way without the data centre, and keeps the replaced files: the
// marker names a new folder beside them ("commit" and "keep <name>"), and
// the roll-forward moves each ".restore-old" name into it instead of
// removing it, so that whenever the process dies the replaced files end up
// there, byte for byte as they were, or stay the live ones.
//
// One operation at a time in the process: a second one started while one
// runs (from a progress or step hook, say) raises. Main thread only; the
// operations block while they run and report their progress through the
// progress hook.
#include "core/FileError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <stdexcept>

class QIODevice;
class TDMSQLite;

// rrCancelled: the before-replace hook said no; nothing was replaced.
enum TRestoreResult { rrSuccess = 0, rrBackupFileInvalid = 1, rrDataBaseInUse = 2, rrCopyFileFailure = 3, rrCancelled = 4 };

// Why a file was refused as a backup (rrBackupFileInvalid), as the user is
// told it (TDateMgrBackupRestore::RefusalText).
struct TBackupRefusal {
    enum TKind {
        None,
        NotABackup,   // no backup of this program: not its signature (a text file named .bak, say)
        Damaged,      // the file's header or a database in it (Database) is damaged or cut short
        OtherKey,     // no database in it opens with this installation's database key: another user's or installation's
        OtherVersion, // sound, but its data does not take this version's schema (Version: the version it names)
    };
    TKind Kind = None;
    // Damaged: the database in the backup ("Task.db" ...); empty when the
    // file's header is.
    QString Database;
    QString Version;
};

// A backup file that ends inside a chunk's data, or a file that cannot be
// read or written while backing up or restoring. The message names the file
// (and, for a backup file, the offset). A file the system refused to write
// or read (a full disk, a read-only folder) carries its name, as the user
// chose it, and the system's reason, which the user is told in the
// interface language (TFileError).
class TBackupFileError : public TFileError {
public:
    explicit TBackupFileError(const QString& message);
    TBackupFileError(TOperation operation, const QString& what, const QString& fileName, int systemError);
    QString Message() const { return FMessage; }
private:
    QString FMessage;
};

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
    // position of total; total stays the same for one operation.
    using TProgress = std::function<void(qint64 position, qint64 total)>;
    // The name of each step as it is reached (for the log and for tests
    // that stop the process at a given point).
    using TStepHook = std::function<void(const QString& step)>;

    explicit TDateMgrBackupRestore(IAccountDatabases& center);
    // Without the data centre: RestoreClosedAccount, ReplaceLiveFiles and
    // the file format only.
    TDateMgrBackupRestore();
    TDateMgrBackupRestore(const TDateMgrBackupRestore&) = delete;
    TDateMgrBackupRestore& operator=(const TDateMgrBackupRestore&) = delete;

    void SetProgress(TProgress progress) { FProgress = std::move(progress); }
    void SetStepHook(TStepHook hook) { FStepHook = std::move(hook); }
    // Makes a new empty temporary folder and returns it with a trailing
    // separator. Default: program folder + "Template/" + a new GUID with
    // braces (the folders the next start clears away).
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
    // device tag (see above). Raises on read and write errors not covered
    // by the results, after opening the account's databases again when they
    // were closed.
    TRestoreResult RestoreDataBase(bool cloudAccount, const QString& backupFile);
    // Why the last restore gave rrBackupFileInvalid, rrDataBaseInUse or
    // rrCopyFileFailure; empty otherwise. For the log.
    QString FailureReason() const { return FFailureReason; }
    // Why the last restore or check gave rrBackupFileInvalid; None otherwise.
    TBackupRefusal Refusal() const { return FRefusal; }
    // What the user is told of a refused backup file: "Illegal data backup
    // file", the file and why, in the interface language.
    static QString RefusalText(const QString& backupFile, const TBackupRefusal& refusal);

    // Checks backupFile as a restore into the account checks it before it
    // touches anything (extracted into a temporary folder, each database
    // opened with the database key, checked whole and given its schema
    // upgrade there), touching nothing else. rrSuccess or
    // rrBackupFileInvalid (with FailureReason and Refusal); raises as the
    // restore does on read and write errors.
    TRestoreResult CheckBackupFile(bool cloudAccount, const QString& backupFile);

    // The restore into the account whose databases live in liveFolder while
    // nothing has them open (no data centre is connected): as
    // RestoreDataBase, with the device tag read from the live task database
    // when it still gives it, and the replaced files kept in the new folder
    // keepName beside them (a plain name, not yet taken; KeepFolderName).
    TRestoreResult RestoreClosedAccount(bool cloudAccount, const QString& liveFolder, const QString& backupFile,
                                        const QString& keepName);
    // A folder name for the replaced files of a restore into dataFolder,
    // "Damaged_YYYY_MM_DD_HH_NN_SS" of now, with "_2", "_3" ... when taken.
    static QString KeepFolderName(const QString& dataFolder, const QDateTime& now);

    // The automatic backup of one account: backs up into
    // autoBakDirectory/accountName/Bak_YYYY_MM_DD_HH_NN_SS.bak (now by the
    // program's clock; folders made when missing), then RotateAutoBackups.
    // Returns the new file.
    QString AutoBackDatabase(bool cloudAccount, const QString& accountName, int fileCount,
                             const QString& autoBakDirectory);

    // Keeps at most fileCount (below 1 counts as 1) automatic backups in the
    // folder, newest included: when there are more, deletes the oldest one,
    // one file per call. Only names of exactly the form
    // "Bak_YYYY_MM_DD_HH_NN_SS.bak" count and may be deleted, and never
    // newest, the backup just made, which passed its check: so the newest
    // backup that passes it is never deleted (a backup that did not pass
    // was never made, and makes no rotation). Returns the deleted file, or
    // empty.
    static QString RotateAutoBackups(const QString& folder, const QString& newest, int fileCount);

    // The folder of one account's automatic backups.
    static QString AutoBackupFolder(const QString& autoBakDirectory, const QString& accountName);

    // Whether a backup file passes the check of a restore into the account.
    using TBackupCheck = std::function<bool(bool cloudAccount, const QString& backupFile)>;
    // The newest automatic backup in the folder (of the names
    // RotateAutoBackups counts, not empty) that passes the check, with
    // the time its name carries; empty when none does. The backups are
    // checked newest first, up to the first that passes (a check reads the
    // whole file), and the default check remembers its verdict on a file
    // for as long as the file stays as it was. refusedNewer: how many newer
    // ones did not pass.
    static QString NewestSoundAutoBackup(const QString& folder, bool cloudAccount, QDateTime* time = nullptr,
                                         int* refusedNewer = nullptr, const TBackupCheck& check = {});

    // Removes what killed backups left in the folder: files of the
    // temporary names backups are written under, unless a backup that still
    // runs holds one. Every backup does this in its target's folder, and the
    // start-up in the folders of the automatic backups. Returns the removed
    // files.
    static QStringList RemoveBackupLeftovers(const QString& folder);

    // Completes or undoes a replacement of the account files in dataFolder
    // (the folder of an account's Task.db) that a killed process left, and
    // removes its leftovers (the replaced files go into the folder the
    // marker names to keep them, when it names one). Does nothing when
    // there are none. Call it while the folder's databases are closed.
    // False when a file could not be moved (the marker then stays for the
    // next call).
    static bool FinishInterruptedRestore(const QString& dataFolder);

    // -------------------------------------------------- the file format
    static const QString& Signature();
    static constexpr qint32 SignatureBytes = 76;
    static constexpr qint32 ChunkSize = 32768;
    // The longest version text a reader accepts, in bytes.
    static constexpr qint32 MaxVersionBytes = 1024;
    // The account's database files in section order.
    static const std::array<QString, 3>& DatabaseNames();

    // Read at the device's position; false, reading nothing, when fewer
    // bytes than needed are left. ReadText reads count bytes as count / 2
    // characters.
    static bool ReadInt32(QIODevice& file, qint32& value);
    static bool ReadInt64(QIODevice& file, qint64& value);
    static bool ReadText(QIODevice& file, qint32 count, QString& text);

    // Writes a whole backup of the three files into out. Raises
    // TBackupFileError when a file cannot be read or out cannot be written.
    static void WriteBackupFile(QIODevice& out, qint64 storedSeconds, const QString& version,
                                const std::array<QString, 3>& databaseFiles, const TProgress& progress = {});

    // Reads a backup from in (named fileName in messages) and writes its
    // three sections to the targets. rrSuccess or rrBackupFileInvalid (with
    // reason and refusal); raises TBackupFileError when chunk data runs past
    // the end or a target cannot be written. Bytes after the last section
    // are ignored. version: the version text the header names.
    static TRestoreResult ExtractBackupFile(QIODevice& in, const QString& fileName,
                                            const std::array<QIODevice*, 3>& targets, QString* reason,
                                            const TProgress& progress = {}, TBackupRefusal* refusal = nullptr,
                                            QString* version = nullptr);

    // Replaces the three database files in liveFolder (closed by the
    // caller) by those of the same names in newFolder, through the commit
    // marker described above (an import of old data uses it too): whenever
    // the process dies, FinishInterruptedRestore makes the account all old
    // or all new. The new files are moved, not copied, when both folders
    // are on one file system. rrSuccess or rrCopyFileFailure with
    // FailureReason(), the old files then in place.
    TRestoreResult ReplaceLiveFiles(const QString& liveFolder, const QString& newFolder);

private:
    void Step(const QString& step) const;
    TRestoreResult Restore(bool cloudAccount, const QString& liveFolder, const QString& backupFile,
                           const QString& deviceTag, const QString& macAddress);
    // A new empty temporary folder, with a trailing separator.
    QString NewTemplateFolder() const;
    // Reads the backup file at path (named shownName to the user) into the
    // folder and checks the databases there as a restore must before
    // anything live is touched; the task database is given the device tag
    // when one is. restore: the files are written to disk meanwhile (they
    // go into the account). Progress from 0 to 1.9 times the file's size.
    TRestoreResult ExtractAndCheck(bool cloudAccount, const QString& path, const QString& shownName,
                                   const QString& folder, const QString& deviceTag, const QString& macAddress,
                                   bool restore, const std::function<void(qint64)>& report);

    IAccountDatabases* FCenter = nullptr;
    // The folder the replaced files go into (RestoreClosedAccount); empty:
    // they are removed.
    QString FKeepName;
    TProgress FProgress;
    TStepHook FStepHook;
    std::function<QString()> FTemplateFolder;
    std::function<void()> FAfterRestore;
    std::function<bool()> FBeforeReplace;
    QString FFailureReason;
    TBackupRefusal FRefusal;
};
