#pragma once
// One legacy import run over the older version's three data files
// ("GTD.mdb", "Knowledge.mdb", "Attach.mdb"), from a folder or from a
// backup archive. This unit holds the source side: the progress, the
// source folder or unpacked archive, the check of the three files, their
// reading into stages and the schema upgrade on the stages (positions 1
// to 4 of the run); the table importers read the stages.
//
// - The user's files are only ever read: each is read by the reader
//   process and copied into a stage in a scratch folder under "Template/";
//   the scratch folders are deleted with the object (the start-up clean-up
//   of "Template/" is the fallback after a crash).
// - The three files are found without regard to ASCII case ("gtd.mdb" in
//   a folder copied from Windows); the missing-file message names the
//   expected path.
// - Every failure raises TLegacyError with the message to show.
//
// The import (positions 5 to 19) follows the step table ImportSteps():
// each step sets and reports its position, then runs when its gate is on.
// The steps write copies of the account's three databases, and the old
// attachment folder (position 19) is copied into a staging folder; one
// commit then puts both in place (LegacyImportCommit.h), so a run that
// fails, or a process killed at any moment, leaves the account as it was
// or imported whole, at the latest after the next start. Every view of the
// program is reloaded afterwards. One run at a time: a second LoadAccess
// while one goes on raises.
#include "core/FileTools.h"
#include "legacy/Access.TaskSide.h"
#include "legacy/LegacyStage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDMAccess;

// Which of the options dialog's data kinds lets a step run.
enum class TAccessGate { GTD, Contact, Knowledge, Diary, Always };

struct TAccessImportStep {
    int Position;
    TAccessGate Gate;
    // Empty for a step that only reports its position.
    std::function<void(TDMAccess& ADMAccess, const TAccessAccount& AAccount)> Run;
};

class TDMAccess {
public:
    using TOnSetProgress = std::function<void(int APosition)>;
    // Makes a new scratch folder and returns its path with a trailing "/".
    using TScratchFolder = std::function<QString()>;

    TDMAccess();
    virtual ~TDMAccess();
    TDMAccess(const TDMAccess&) = delete;
    TDMAccess& operator=(const TDMAccess&) = delete;

    void SetOnTotalProgress(TOnSetProgress AHandler) { FOnTotalProgress = std::move(AHandler); }
    void SetOnSubProgress(TOnSetProgress AHandler) { FOnSubProgress = std::move(AHandler); }
    // The data centre's template folders unless set (tests).
    void SetScratchFolder(TScratchFolder AMaker) { FScratchFolder = std::move(AMaker); }

    // The whole run: positions 1 to 4 here, then ImportTables, then 100 %.
    void LoadAccess(bool ACloudAccount, const QString& AFileName, bool AImportGTDData, bool AImportContactData,
                    bool AImportKnowledgeData, bool AImportDiaryData);

    // Positions 5 to 20 over stages read and upgraded before (tests and
    // tools): the same import, the same one-run rule.
    void ImportStages(std::unique_ptr<TLegacyStage> ATask, std::unique_ptr<TLegacyStage> AKnowledge,
                      std::unique_ptr<TLegacyStage> AAttach, bool ACloudAccount, bool AImportGTDData,
                      bool AImportContactData, bool AImportKnowledgeData, bool AImportDiaryData);

    // The steps of the source side.
    void CheckBackupFile(const QString& AZipFile);
    void CheckAccessFiles();
    void ConnectAccessDatabases();
    void CheckAccessStruct();

    void DoTotalPrgoress();
    void DoSubProgress(int APosition);

    // The source folder, ending with "/".
    QString AccessDirectory() const { return FAccessDirectory; }
    // The path of a data file as found in the source folder (empty before
    // CheckAccessFiles).
    QString AccessFile(const QString& AName) const;
    // The stages of "GTD.mdb", "Knowledge.mdb" and "Attach.mdb" (after
    // ConnectAccessDatabases).
    TLegacyStage& TaskStage() { return *FTaskStage; }
    TLegacyStage& KnowledgeStage() { return *FKnowledgeStage; }
    TLegacyStage& AttachStage() { return *FAttachStage; }
    // The run's start, from the clock seam (the upgrade's NOW).
    QDateTime RunStart() const { return FRunStart; }

    // The target account's databases; the data centre's unless set (tests).
    void SetAccount(const TAccessAccount& AAccount) { FAccount = AAccount; FAccountSet = true; }
    // Asked before an attachment file replaces one of the same name; no
    // answer keeps the existing file.
    void SetConfirmOverwrite(TConfirmOverwrite AConfirm) { FConfirmOverwrite = std::move(AConfirm); }
    // The steps of positions 5 to 19, in order.
    static const std::vector<TAccessImportStep>& ImportSteps();
    bool GateOpen(TAccessGate AGate) const;
    // Copies the old attachment folder into the account's (position 19);
    // during a run, into the run's staging folder. A file that would
    // replace one in the account's folder is copied only when the confirm
    // hook says so; links are never followed.
    void CopyAttachmentFiles();
    // True while a run of this process goes on.
    static bool Running();

    bool CloudAccount() const { return FCloudAccount; }
    bool ImportGTDData() const { return FImportGTDData; }
    bool ImportContactData() const { return FImportContactData; }
    bool ImportKnowledgeData() const { return FImportKnowledgeData; }
    bool ImportDiaryData() const { return FImportDiaryData; }

    static constexpr int TotalMax = 20;

protected:
    // Positions 5 to 19: the table importers.
    virtual void ImportTables();
    void SetTotalPosition(int APosition);

private:
    TAccessAccount Account() const;
    QString NewScratchFolder();
    TAccessAccount FAccount;
    bool FAccountSet = false;
    TConfirmOverwrite FConfirmOverwrite;
    QString FAccessDirectory;
    int FTotalPosition = 0;
    TOnSetProgress FOnTotalProgress;
    TOnSetProgress FOnSubProgress;
    TScratchFolder FScratchFolder;
    bool FCloudAccount = false;
    bool FImportGTDData = false;
    bool FImportContactData = false;
    bool FImportKnowledgeData = false;
    bool FImportDiaryData = false;
    QDateTime FRunStart;
    QStringList FScratchFolders;
    QString FStageFolder;
    QString FStagedFiles;
    QString FTaskFile;
    QString FKnowledgeFile;
    QString FAttachFile;
    std::unique_ptr<TLegacyStage> FTaskStage;
    std::unique_ptr<TLegacyStage> FKnowledgeStage;
    std::unique_ptr<TLegacyStage> FAttachStage;
};
