/*
 * Runs one import from the old data files into an account. LoadAccess finds or unpacks the files,
 * reads them into stages and upgrades these, while ImportStages is handed finished stages; both
 * then go through ImportTables, which walks the step table. The steps write to staged copies of
 * the databases and to a staging folder, and a single commit puts both in place. The stage
 * pointers, the import options and FStagedFiles are shared state that the steps read through the
 * object, so they must be set before the steps run. A process-wide flag admits one run at a time.
 */
#include "legacy/Access.DMAccess.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "legacy/Access.CheckDataBaseStruct.h"
#include "legacy/Access.Contact.h"
#include "legacy/Access.Documents.h"
#include "legacy/Access.Remind.h"
#include "legacy/LegacyArchive.h"
#include "legacy/LegacyImportCommit.h"
#include "legacy/LegacySource.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace {

// These names serve both for the search in the source folder and as the keys AccessFile accepts.
const QString TaskFileName = QStringLiteral("GTD.mdb");
const QString KnowledgeFileName = QStringLiteral("Knowledge.mdb");
const QString AttachFileName = QStringLiteral("Attach.mdb");

// The entry of the folder whose name equals AName without regard to ASCII
// case; the exact name wins when both exist.
QString FindFile(const QString& AFolder, const QString& AName)
{
    const QDir dir(AFolder);
    // The exact name is tried before the folder is listed, so a neighbour that differs only in
    // case cannot win over it.
    if (QFileInfo::exists(dir.filePath(AName)))
        return dir.filePath(AName);
    // Hidden and system entries count too, as a copied file may carry those attributes. Sorting by
    // name fixes which entry wins when several differ only in case.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries)
        if (LegacyNameEquals(entry, AName))
            return dir.filePath(entry);
    return {};
}

// Shared by all TDMAccess objects of the process, so a second object is refused as well.
bool RunActive = false;

// Marks the run of this process for its lifetime.
class TRunGuard {
public:
    // When this throws, the object was never completed and its destructor does not run. A refused
    // second run therefore leaves the flag of the first one set.
    TRunGuard()
    {
        if (RunActive)
            throw TLegacyError(QStringLiteral("An import is already running"));
        RunActive = true;
    }
    ~TRunGuard() { RunActive = false; }
    // A copy would clear the flag when it dies, while the original run still goes on.
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;
};

// A name the copy takes: no control character, no separator.
bool SafeName(const QString& AName)
{
    // The two dot names would point at the target folder itself or its parent instead of an entry
    // in it.
    if (AName.isEmpty() || AName == QStringLiteral(".") || AName == QStringLiteral(".."))
        return false;
    // The backslash is refused on every platform: it is an ordinary character in a Linux file name
    // but a separator on Windows.
    for (const QChar ch : AName)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F || ch == QLatin1Char('\\') || ch == QLatin1Char('/'))
            return false;
    return true;
}

} // namespace

TDMAccess::TDMAccess() = default;

bool TDMAccess::Running()
{
    return RunActive;
}

const std::vector<TAccessImportStep>& TDMAccess::ImportSteps()
{
    // Built once, on the first call. The entries must stay in ascending order with the file copy
    // at 19 last, because ImportTables leaves its first loop at that position and takes up the
    // rest in a second loop. The positions begin at 5 since LoadAccess reports 1 to 4 itself.
    static const std::vector<TAccessImportStep> steps{
        {5, TAccessGate::GTD, [](TDMAccess& d, const TAccessAccount& a) { TAccessProject(d, d.TaskStage(), a).LoadAccessProject(); }},
        {6, TAccessGate::GTD, [](TDMAccess& d, const TAccessAccount& a) { TAccessNotepaper(d, d.TaskStage(), a).LoadAccessNotepaper(); }},
        {7, TAccessGate::GTD, [](TDMAccess& d, const TAccessAccount& a) { TAccessAwait(d, d.TaskStage(), a).LoadAccessAwait(); }},
        {8, TAccessGate::GTD, [](TDMAccess& d, const TAccessAccount& a) { TAccessTask(d, d.TaskStage(), a).LoadAccessTask(); }},
        {9, TAccessGate::GTD, [](TDMAccess& d, const TAccessAccount& a) { TAccessCalendar(d, d.TaskStage(), a).LoadAccessCalendar(); }},
        {10, TAccessGate::GTD, [](TDMAccess& d, const TAccessAccount& a) { TAccessNotandum(d, d.TaskStage(), a).LoadAccessNotandum(); }},
        {11, TAccessGate::GTD, [](TDMAccess& d, const TAccessAccount& a) { TAccessRemind(d, d.TaskStage(), *a.Task).LoadAccessRemind(); }},
        // Knowledge, diary, contacts and the attachment table.
        {12, TAccessGate::Knowledge, [](TDMAccess& d, const TAccessAccount& a) { TAccessKnowledge(d, d.KnowledgeStage(), a).LoadAccessKnowledge(); }},
        {13, TAccessGate::Diary, [](TDMAccess& d, const TAccessAccount& a) { TAccessDiary(d, d.TaskStage(), a).LoadAccessDiary(); }},
        {14, TAccessGate::Contact, [](TDMAccess& d, const TAccessAccount& a) { TAccessContactCategory(d, d.TaskStage(), a).LoadAccessContactCategory(); }},
        {15, TAccessGate::Contact, [](TDMAccess& d, const TAccessAccount& a) { TAccessContact(d, d.TaskStage(), a).LoadAccessContact(); }},
        {16, TAccessGate::Contact, [](TDMAccess& d, const TAccessAccount& a) { TAccessContactMK66(d, d.TaskStage(), a).LoadAccessContactMK66(); }},
        {17, TAccessGate::Contact, [](TDMAccess& d, const TAccessAccount& a) { TAccessConnectList(d, d.TaskStage(), a).LoadAccessConnectList(); }},
        // Every attachment, also of owners that were not imported.
        {18, TAccessGate::Always, [](TDMAccess& d, const TAccessAccount& a) { TAccessAttach(d, d.AttachStage(), a).LoadAccessAttach(); }},
        {19, TAccessGate::Always, [](TDMAccess& d, const TAccessAccount&) { d.CopyAttachmentFiles(); }},
    };
    return steps;
}

bool TDMAccess::GateOpen(TAccessGate AGate) const
{
    switch (AGate) {
    case TAccessGate::GTD: return FImportGTDData;
    case TAccessGate::Contact: return FImportContactData;
    case TAccessGate::Knowledge: return FImportKnowledgeData;
    case TAccessGate::Diary: return FImportDiaryData;
    case TAccessGate::Always: return true;
    }
    // Reached only by a value outside the enum; such a step does not run.
    return false;
}

TAccessAccount TDMAccess::Account() const
{
    // An account set by the caller is enough on its own; the data centre need not exist then.
    if (FAccountSet)
        return FAccount;
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw TLegacyError(QStringLiteral("No account is open"));
    // FCloudAccount selects the databases, so it has to be set before this call, as LoadAccess and
    // ImportStages do.
    return {center->GetDMSQLite(FCloudAccount), center->GetDMSQLiteKnowledge(FCloudAccount),
            center->GetDMSQLiteAttachment(FCloudAccount)};
}

// Takes no run guard itself; LoadAccess and ImportStages hold one around the call.
void TDMAccess::ImportTables()
{
    const TAccessAccount account = Account();
    // All three must be open even when a gate leaves one without work, because a transaction is
    // opened on the staged copy of each.
    for (TDMSQLite* db : {account.Task, account.Knowledge, account.Attachment})
        if (!db || !db->Connected())
            throw TLegacyError(QStringLiteral("The account's databases are not open"));
    const auto& steps = ImportSteps();
    // An attachment too large to import stops the run before it writes.
    if (FAttachStage)
        TAccessAttach::CheckAttachmentSizes(*FAttachStage);
    // May be null when the account came from SetAccount, hence the test before the reload at the
    // end.
    TDataMgrCenter* center = DataMgrCenter();
    // The run writes copies of the account's databases and a folder of the
    // attachment files, which replace and join the live ones in one commit
    // (LegacyImportCommit.h): a run that fails or is killed leaves the
    // account as it was.
    TLegacyImportCommit commit(account, center, FCloudAccount);
    commit.Begin();
    // The steps are handed this account and not the live one, so what they write stays in the
    // copies until the commit.
    const TAccessAccount staged = commit.StagedAccount();
    {
        // All three transactions stay open across the table steps and are committed only after the
        // last of them has returned. An exception from a step skips the three commits.
        std::optional<TDMSQLiteTransaction> task(std::in_place, *staged.Task);
        std::optional<TDMSQLiteTransaction> knowledge(std::in_place, *staged.Knowledge);
        std::optional<TDMSQLiteTransaction> attachment(std::in_place, *staged.Attachment);
        for (const TAccessImportStep& step : steps) {
            // TotalMax - 1 is 19, the copy of the attachment files. It waits for the second loop,
            // when the transactions are finished and FStagedFiles is set.
            if (step.Position == TotalMax - 1)
                break;
            SetTotalPosition(step.Position);
            // The position was reported before the gate is asked, so the progress moves on over a
            // skipped step too.
            if (step.Run && GateOpen(step.Gate))
                step.Run(*this, staged);
        }
        task->Commit();
        knowledge->Commit();
        attachment->Commit();
    }
    // Directs CopyAttachmentFiles to the staging folder; with an empty value it would write
    // straight into the live attachment folder.
    FStagedFiles = commit.StagedFiles();
    for (const TAccessImportStep& step : steps) {
        if (step.Position < TotalMax - 1)
            continue;
        SetTotalPosition(step.Position);
        if (step.Run && GateOpen(step.Gate))
            step.Run(*this, staged);
    }
    // A later CopyAttachmentFiles outside a run must go to the live folder again, not to this
    // run's staging folder.
    FStagedFiles.clear();
    commit.Commit();
    // The views follow the import: every one reloads from the databases.
    // The data is in; a view that fails to reload is written to the log and
    // shows the rows after the next start.
    if (center && center->GetDMSQLite(FCloudAccount) == account.Task) {
        // An exception that left here would make a finished import look failed to the caller, and
        // position 20 would not be reported.
        try {
            center->ReloadAfterRestore();
        } catch (const std::exception& e) {
            TDataMgrCenter::WriteLog(QStringLiteral("Reload after the import: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

void TDMAccess::CopyAttachmentFiles()
{
    // The second folder name is tried when the first is missing or belongs to something other than
    // a folder.
    QString source = FindFile(FAccessDirectory, QStringLiteral("Files"));
    if (source.isEmpty() || !QFileInfo(source).isDir())
        source = FindFile(FAccessDirectory, QStringLiteral("文件"));
    const QFileInfo sourceInfo(source);
    // Having no attachment folder is no error: the step ends with nothing copied. A link in its
    // place is not followed either.
    if (source.isEmpty() || !sourceInfo.isDir() || sourceInfo.isSymLink())
        return;
    // During a run the copies go to the staging folder and are moved into
    // the attachment folder with the commit; the user is asked about the
    // files they will replace there.
    const QString live = WithTrailingSeparator(Account().Attachment->AttachmentFilePath());
    // The two paths differ during a run: destination is where the bytes go now, live is where they
    // will end up. Conflicts are looked for in live, since the staging folder does not show what
    // the account already holds.
    const QString destination = FStagedFiles.isEmpty() ? live : FStagedFiles;
    auto log = [](const QString& AWhat, const QString& APath) {
        TDataMgrCenter::WriteLog(QStringLiteral("Old attachment %1 not copied: %2").arg(AWhat, APath));
    };
    // relative: the file's path below the attachment folder.
    const auto copy = [&](const QString& file, const QString& relative) {
        const QString target = destination + relative;
        const QFileInfo existing(live + relative);
        // exists() follows links and is false for one whose target is gone, so isSymLink() is
        // asked as well. Without a confirm hook the existing file stays.
        if ((existing.exists() || existing.isSymLink()) && !(FConfirmOverwrite && FConfirmOverwrite(live + relative)))
            return;
        // A file that cannot be copied is logged and the import goes on without it.
        if (!CopyFilesToFolder(QFileInfo(target).absolutePath(), {file}, false))
            log(QStringLiteral("file"), file);
    };
    QStringList listed;
    // Only the files directly in the folder; the subfolders are walked below, so that each folder
    // name can be checked first.
    ListFiles(listed, source, QStringLiteral("*.*"), false);
    for (const QString& file : listed) {
        const QFileInfo info(file);
        if (info.isSymLink() || !info.isFile() || !SafeName(info.fileName()))
            log(QStringLiteral("file"), file);
        else
            copy(file, info.fileName());
    }
    // Each folder with its tree; links are never followed.
    QStringList folders;
    ListSubFolders(folders, source);
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        if (info.isSymLink() || !SafeName(info.fileName())) {
            log(QStringLiteral("folder"), folder);
            continue;
        }
        // With its trailing separator, base is exactly the prefix to cut from the listed paths.
        // For base "/src/Files/X/" (13 characters) the file "/src/Files/X/b/c.txt" leaves
        // "b/c.txt", and the copy gets the relative path "X/b/c.txt".
        const QString base = WithTrailingSeparator(info.absoluteFilePath());
        QStringList tree;
        ListFiles(tree, base, QStringLiteral("*.*"), true, [&](const QString& path, const QFileInfo& entry) {
            if (entry.isSymLink())
                log(QStringLiteral("link"), path);
        });
        for (const QString& file : tree) {
            const QFileInfo entry(file);
            // Links were already logged by the callback above, so they are passed over silently
            // here.
            if (entry.isSymLink() || !entry.isFile())
                continue;
            copy(file, info.fileName() + QLatin1Char('/') + file.mid(base.size()));
        }
    }
}

TDMAccess::~TDMAccess()
{
    // The stage files lie in the scratch folders and have to be closed before these are removed;
    // left to the member destructors, the stages would go only after this body. Windows does not
    // delete a file that is open.
    FTaskStage.reset();
    FKnowledgeStage.reset();
    FAttachStage.reset();
    for (const QString& folder : FScratchFolders)
        QDir(folder).removeRecursively();
}

QString TDMAccess::NewScratchFolder()
{
    QString folder;
    if (FScratchFolder) {
        // A folder from the hook is treated like one from the data centre, including its removal
        // in the destructor, so the hook must hand out a folder that holds nothing else.
        folder = FScratchFolder();
    } else {
        TDataMgrCenter* center = DataMgrCenter();
        if (!center)
            throw TLegacyError(QStringLiteral("No folder for temporary files"));
        try {
            folder = center->GetTemplateFilePath();
        } catch (const std::exception& e) {
            // Turned into a TLegacyError so that callers have one error type to handle.
            throw TLegacyError(QString::fromUtf8(e.what()));
        }
    }
    // File names are appended to the result directly, so the separator must be there.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    FScratchFolders << folder;
    return folder;
}

void TDMAccess::SetTotalPosition(int APosition)
{
    FTotalPosition = APosition;
    DoTotalPrgoress();
}

void TDMAccess::DoTotalPrgoress()
{
    // With TotalMax at 20 each position is worth 5 points: position 5 reports 25, position 19
    // reports 95, and 20 reports 100.
    if (FOnTotalProgress)
        FOnTotalProgress(static_cast<int>(std::floor(FTotalPosition * 100.0 / TotalMax)));
}

void TDMAccess::DoSubProgress(int APosition)
{
    if (FOnSubProgress)
        FOnSubProgress(APosition);
}

void TDMAccess::LoadAccess(bool ACloudAccount, const QString& AFileName, bool AImportGTDData, bool AImportContactData,
                           bool AImportKnowledgeData, bool AImportDiaryData)
{
    FCloudAccount = ACloudAccount;
    FImportGTDData = AImportGTDData;
    FImportContactData = AImportContactData;
    FImportKnowledgeData = AImportKnowledgeData;
    FImportDiaryData = AImportDiaryData;
    // Held until the function returns or throws, so it covers reading the files as well as the
    // import.
    TRunGuard guard;
    // Taken once, so that the whole upgrade works with a single time.
    FRunStart = Platform::Clock().Now();
    SetTotalPosition(1);
    // Only the last suffix counts, in any case, so "old.data.ZIP" is an archive. For any other
    // file just its folder matters: "/data/old/GTD.mdb" gives "/data/old/".
    if (QFileInfo(AFileName).suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0) {
        // Must be set before CheckBackupFile, which unpacks into this folder.
        FAccessDirectory = NewScratchFolder();
        CheckBackupFile(AFileName);
    } else {
        FAccessDirectory = QFileInfo(AFileName).absolutePath() + QLatin1Char('/');
    }
    SetTotalPosition(2);
    // The next three calls depend on each other: this one fills in the file paths,
    // ConnectAccessDatabases reads those files into stages, and CheckAccessStruct upgrades the
    // stages.
    CheckAccessFiles();
    SetTotalPosition(3);
    ConnectAccessDatabases();
    SetTotalPosition(4);
    CheckAccessStruct();
    ImportTables();
    // Reached only when nothing has thrown, so 100 % means a finished import.
    SetTotalPosition(TotalMax);
}

void TDMAccess::ImportStages(std::unique_ptr<TLegacyStage> ATask, std::unique_ptr<TLegacyStage> AKnowledge,
                             std::unique_ptr<TLegacyStage> AAttach, bool ACloudAccount, bool AImportGTDData,
                             bool AImportContactData, bool AImportKnowledgeData, bool AImportDiaryData)
{
    TRunGuard guard;
    FCloudAccount = ACloudAccount;
    FImportGTDData = AImportGTDData;
    FImportContactData = AImportContactData;
    FImportKnowledgeData = AImportKnowledgeData;
    FImportDiaryData = AImportDiaryData;
    FRunStart = Platform::Clock().Now();
    // The object owns the stages from here on, and the assignment destroys those of an earlier
    // run.
    FTaskStage = std::move(ATask);
    FKnowledgeStage = std::move(AKnowledge);
    FAttachStage = std::move(AAttach);
    ImportTables();
    SetTotalPosition(TotalMax);
}

void TDMAccess::CheckBackupFile(const QString& AZipFile)
{
    TLegacyArchive archive(AZipFile);
    // The archive is checked before anything is unpacked from it.
    archive.CheckBackupFile();
    archive.ExtractAll(FAccessDirectory);
}

void TDMAccess::CheckAccessFiles()
{
    // The two arrays are paired by index, so a new data file needs an entry in both and a higher
    // loop limit.
    QString* found[] = {&FTaskFile, &FKnowledgeFile, &FAttachFile};
    const QString names[] = {TaskFileName, KnowledgeFileName, AttachFileName};
    for (int i = 0; i < 3; ++i) {
        *found[i] = FindFile(FAccessDirectory, names[i]);
        // All three files are required whatever the import options say, and the first missing one
        // in the order of the array ends the run.
        if (found[i]->isEmpty())
            throw TLegacyError(LoadResString(LanguageCtr_DataMgr::sdxFileNotExists).replace(QStringLiteral("%s"), FAccessDirectory + names[i]));
    }
}

QString TDMAccess::AccessFile(const QString& AName) const
{
    if (LegacyNameEquals(AName, TaskFileName))
        return FTaskFile;
    if (LegacyNameEquals(AName, KnowledgeFileName))
        return FKnowledgeFile;
    if (LegacyNameEquals(AName, AttachFileName))
        return FAttachFile;
    // Any other name gives an empty path, just as a known name does before the search.
    return {};
}

void TDMAccess::ConnectAccessDatabases()
{
    // A repeated call uses the same folder and the same stage names, so the old stages must be
    // gone before new ones are made on those paths.
    FTaskStage.reset();
    FKnowledgeStage.reset();
    FAttachStage.reset();
    if (FStageFolder.isEmpty())
        FStageFolder = NewScratchFolder();
    const QByteArray key = TDMSQLite::DatabaseKey();
    auto stage = [&](const QString& AFile, const QString& AStageName) {
        auto s = std::make_unique<TLegacyStage>(FStageFolder + AStageName, key);
        // The stage is filled before it is handed over. If the reading throws, the unfinished
        // stage is destroyed here and the member stays null.
        TLegacySource::StageFile(AFile, *s);
        return s;
    };
    FTaskStage = stage(FTaskFile, QStringLiteral("GTD.stage"));
    FKnowledgeStage = stage(FKnowledgeFile, QStringLiteral("Knowledge.stage"));
    FAttachStage = stage(FAttachFile, QStringLiteral("Attach.stage"));
}

void TDMAccess::CheckAccessStruct()
{
    // Only the task and knowledge stages are passed; the attachment stage is not upgraded. Both
    // are dereferenced without a test, so ConnectAccessDatabases must have run.
    TAccessCheckDataBaseStruct check(*FTaskStage, *FKnowledgeStage, TAccessCheckDataBaseStruct::ToOleDays(FRunStart));
    check.CheckDataBaseStruct();
}
