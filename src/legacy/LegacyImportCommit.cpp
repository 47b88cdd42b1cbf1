/*
 * Runs an import against copies of an account's three databases and swaps them in at the end. The
 * constructor fixes the folders, Begin makes and opens the copies, the caller writes them through
 * StagedAccount, and Commit replaces the live files and hands over to Finish. FVersions, FStaged,
 * the local live arrays and DatabaseNames are matched by index, so their order (task, knowledge,
 * attachment) must agree. Finish is static and works from the databases and the disk alone, so it
 * can complete the work of an earlier process.
 */
#include "legacy/LegacyImportCommit.h"

#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FileTools.h"
#include "legacy/LegacyDb.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

const QString StagingName = QStringLiteral("LegacyImport");
const QString StagedFilesName = QStringLiteral("Files");
const QString JournalTable = QStringLiteral("LegacyImportJournal");

// The staged copies are thrown away when anything goes wrong before the
// commit: no journal kept in a file, no wait for the disk.
const QString StagedCopySql = QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;");

QString FolderOf(const TDMSQLite& ADb)
{
    return QFileInfo(ADb.DataBaseFileName()).absolutePath() + QLatin1Char('/');
}

// SetStagedHook assigns through this reference and Begin calls the same object; an empty hook
// means no call.
std::function<void(const TAccessAccount&)>& StagedHook()
{
    static std::function<void(const TAccessAccount&)> hook;
    return hook;
}

// The table is looked up in sqlite_master first, because a SELECT from a table that does not exist
// is an SQL error. A table without rows counts as no journal.
bool HasJournalRow(TDMSQLite& ATask)
{
    bool found = false;
    ATask.SQLStream(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :Name"),
                    {{QStringLiteral("Name"), JournalTable}}, [&found](Platform::TSqlStatement&) { found = true; });
    if (!found)
        return false;
    found = false;
    ATask.SQLStream(QStringLiteral("SELECT 1 FROM ") + JournalTable + QStringLiteral(" LIMIT 1"), {},
                    [&found](Platform::TSqlStatement&) { found = true; });
    return found;
}

} // namespace

// Only works out paths; nothing is written before Begin. The three files must share a folder
// because ReplaceLiveFiles takes one data folder and one staging folder for all of them.
TLegacyImportCommit::TLegacyImportCommit(const TAccessAccount& ALive, TDataMgrCenter* ACenter, bool ACloudAccount)
    : FLive(ALive), FCenter(ACenter), FCloudAccount(ACloudAccount)
{
    FDataFolder = FolderOf(*FLive.Task);
    if (FolderOf(*FLive.Knowledge) != FDataFolder || FolderOf(*FLive.Attachment) != FDataFolder)
        throw TLegacyError(QStringLiteral("The account's databases do not lie in one folder"));
    FStaging = StagingFolder(FDataFolder);
}

TLegacyImportCommit::~TLegacyImportCommit()
{
    for (auto& staged : FStaged)
        staged.reset();
    if (!FCommitted && !FStaging.isEmpty())
        QDir(FStaging).removeRecursively();
}

QString TLegacyImportCommit::StagingFolder(const QString& ADataFolder)
{
    return WithTrailingSeparator(ADataFolder) + StagingName + QLatin1Char('/');
}

QString TLegacyImportCommit::StagedFiles() const
{
    return FStaging + StagedFilesName + QLatin1Char('/');
}

// Two counters are needed: data_version changes when another connection commits to the file, but
// not for this connection's own writes, which sqlite3_total_changes counts. Both belong to the
// connection, so values compare only while it stays open.
TLegacyImportCommit::TVersion TLegacyImportCommit::VersionOf(TDMSQLite& ADb)
{
    TVersion version;
    ADb.SQLStream(QStringLiteral("PRAGMA data_version"), {},
                  [&version](Platform::TSqlStatement& st) { version.DataVersion = st.ColumnInt64(0); });
    version.TotalChanges = sqlite3_total_changes(ADb.SQLiteConnection().Handle());
    return version;
}

void TLegacyImportCommit::Begin()
{
    // What an earlier import left before its commit is of no use.
    QDir(FStaging).removeRecursively();
    if (!MakePrivatePath(FStaging) || !MakePrivatePath(StagedFiles()))
        throw TLegacyError(QStringLiteral("Cannot make the folder \"%1\"").arg(FStaging));
    TDMSQLite* live[] = {FLive.Task, FLive.Knowledge, FLive.Attachment};
    const auto& names = TDateMgrBackupRestore::DatabaseNames();
    {
        // Nobody writes the files while they are copied.
        std::array<std::optional<TDMSQLiteTransaction>, 3> still;
        for (size_t i = 0; i < 3; ++i) {
            still[i].emplace(*live[i]);
            FVersions[i] = VersionOf(*live[i]);
        }
        // Copied through SQLite's file layer: a descriptor of our own,
        // closed, would drop the locks the transactions above hold.
        for (size_t i = 0; i < 3; ++i) {
            const QString copy = FStaging + names[i];
            if (!Platform::CopyDatabaseFile(live[i]->DataBaseFileName(), copy))
                throw TLegacyError(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(live[i]->DataBaseFileName(), copy));
            QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    for (size_t i = 0; i < 3; ++i) {
        FStaged[i] = std::make_unique<TDMSQLite>();
        FStaged[i]->Connect(FStaging + names[i], FCloudAccount);
        FStaged[i]->SQLiteConnection().ExecScript(StagedCopySql);
    }
    if (StagedHook())
        StagedHook()(StagedAccount());
}

void TLegacyImportCommit::SetStagedHook(std::function<void(const TAccessAccount& AStaged)> AHook)
{
    StagedHook() = std::move(AHook);
}

// The pointers are borrowed from FStaged: null before Begin, and invalid once Commit or the
// destructor has closed the copies.
TAccessAccount TLegacyImportCommit::StagedAccount()
{
    return {FStaged[0].get(), FStaged[1].get(), FStaged[2].get()};
}

// Until the check of the live files has passed, no live data is changed, so a refusal leaves those
// databases open and the destructor clears the staging folder.
void TLegacyImportCommit::Commit()
{
    {
        // The row goes into the copy, so Finish sees it only once the staged task file has taken
        // the live one's place.
        TDMSQLite& task = *FStaged[0];
        TDMSQLiteTransaction transaction(task);
        task.SQLExce(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + JournalTable +
                     QStringLiteral(" (StagedFiles TEXT NOT NULL)"));
        // Clears rows that came along with the copied file, so that exactly one remains after the
        // insert.
        task.SQLExce(QStringLiteral("DELETE FROM ") + JournalTable);
        task.SQLExce(QStringLiteral("INSERT INTO ") + JournalTable + QStringLiteral(" (StagedFiles) VALUES (:Folder)"),
                     {{QStringLiteral("Folder"), StagingName + QLatin1Char('/') + StagedFilesName}});
        transaction.Commit();
    }
    for (auto& staged : FStaged)
        staged.reset();

    TDMSQLite* live[] = {FLive.Task, FLive.Knowledge, FLive.Attachment};
    for (size_t i = 0; i < 3; ++i) {
        TDMSQLiteTransaction still(*live[i]);
        // Example: Begin noted TotalChanges 10. A timer that updates one row through the live
        // connection makes it 11, and the import is refused; a commit through another connection
        // shows in DataVersion instead.
        const TVersion now = VersionOf(*live[i]);
        if (now.DataVersion != FVersions[i].DataVersion || now.TotalChanges != FVersions[i].TotalChanges)
            throw TLegacyError(QStringLiteral("The data of the account changed while the old data was being imported "
                                              "(\"%1\"); nothing was imported. Please import again.")
                                   .arg(live[i]->DataBaseFileName()));
    }

    // Compared by pointer: when the centre holds this very task database, it must close and reopen
    // the account itself; otherwise the three connections are closed and connected here one by
    // one.
    const bool centreAccount = FCenter && FCenter->GetDMSQLite(FCloudAccount) == FLive.Task;
    if (!FCenter)
        throw TLegacyError(QStringLiteral("No data centre to replace the account's files"));
    if (centreAccount)
        FCenter->DisconnectAccount(FCloudAccount);
    else
        for (TDMSQLite* db : live)
            db->Disconnect();
    TDateMgrBackupRestore replace(*FCenter);
    TRestoreResult result = rrCopyFileFailure;
    try {
        result = replace.ReplaceLiveFiles(FDataFolder, FStaging);
    } catch (...) {
        if (centreAccount)
            FCenter->ReopenAccount(FCloudAccount);
        throw;
    }
    // The account opens as it is now, imported or not.
    const auto& names = TDateMgrBackupRestore::DatabaseNames();
    if (centreAccount) {
        FCenter->ReopenAccount(FCloudAccount);
    } else {
        for (size_t i = 0; i < 3; ++i)
            live[i]->Connect(FDataFolder + names[i], FCloudAccount);
    }
    if (result != rrSuccess)
        throw TLegacyError(replace.FailureReason());
    // Set before Finish: the live journal row now refers to files in the staging folder, so the
    // destructor must keep that folder even when Finish throws or leaves files behind.
    FCommitted = true;
    Finish(*FLive.Task, *FLive.Attachment);
}

void TLegacyImportCommit::Finish(TDMSQLite& ATask, TDMSQLite& AAttachment)
{
    const QString staging = StagingFolder(FolderOf(ATask));
    if (!HasJournalRow(ATask)) {
        if (QFileInfo::exists(staging))
            QDir(staging).removeRecursively();
        return;
    }
    const QString source = staging + StagedFilesName + QLatin1Char('/');
    const QString target = WithTrailingSeparator(AAttachment.AttachmentFilePath());
    bool moved = true;
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The path below the source is kept: "a/b.txt" under "LegacyImport/Files/" becomes
        // "a/b.txt" under the attachment folder. Its subfolder is made first, since rename creates
        // none.
        const QString destination = target + file.mid(source.size());
        if (!MakePrivatePath(QFileInfo(destination).absolutePath()) ||
            ::rename(QFile::encodeName(file).constData(), QFile::encodeName(destination).constData()) != 0) {
            // Left for the next start; the rest are moved meanwhile.
            TDataMgrCenter::WriteLog(QStringLiteral("Imported attachment \"%1\" not moved to \"%2\": %3")
                                         .arg(file, destination, QString::fromLocal8Bit(std::strerror(errno))));
            moved = false;
        }
    }
    if (!moved)
        return;
    // The row goes before the folder: if the process dies between the two, the next Finish finds
    // no row and removes what is left.
    ATask.SQLExce(QStringLiteral("DELETE FROM ") + JournalTable);
    QDir(staging).removeRecursively();
}
