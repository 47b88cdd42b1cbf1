#pragma once
// TLegacyImportCommit: an import of old data into one account, all or
// nothing across the account's three databases and its attachment folder.
//
// The three databases share no transaction (SQLCipher cannot attach a file
// of this program's cipher to another connection), so the import does not
// write them in place:
//   1. Begin: the staging folder "LegacyImport/" beside the account's
//      databases is made anew, and the three live files are copied into it
//      while write transactions hold them still (nothing is written then);
//      how often each was written so far is noted.
//   2. The import writes the copies (StagedAccount), and files for the
//      attachment folder go to "LegacyImport/Files/" (StagedFiles), as
//      they are to lie below the attachment folder. Commit then records, in
//      the staged task database's table LegacyImportJournal (made on first
//      use), that staged files wait.
//   3. Commit: when a live database was written by anyone since its copy
//      was made (another operation, a timer), the import is refused
//      (TLegacyError) and nothing changes; the live data is never
//      overwritten. Otherwise the account's databases close and the copies
//      replace the live files through the restore's commit marker
//      (TDateMgrBackupRestore::ReplaceLiveFiles): whenever the process dies
//      the account is all old or all imported at the next start, which
//      finishes the marker before it opens a database. The databases open
//      again and Finish moves the staged files in.
// Finish (also run by the data centre at every start, for both accounts,
// through the registration of the legacy store): when the journal holds a
// row, every file still below "LegacyImport/Files/" is moved into the
// attachment folder (replacing a file of the same name; the user was asked
// before it was staged), then the row goes; without a row the staging
// folder is what an import cut short before its commit left, and is
// removed. Each step is repeatable, so a kill during Finish leaves work for
// the next one.
//
// Main thread only, one import at a time (TDMAccess's rule).
#include "legacy/Access.TaskSide.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class TDataMgrCenter;

class TLegacyImportCommit {
public:
    // live: the account's open databases; center: the data centre that owns
    // them, or null when they are modules of their own. Begin is step 1.
    TLegacyImportCommit(const TAccessAccount& ALive, TDataMgrCenter* ACenter, bool ACloudAccount);
    // Removes the staging folder unless Commit succeeded.
    ~TLegacyImportCommit();
    TLegacyImportCommit(const TLegacyImportCommit&) = delete;
    TLegacyImportCommit& operator=(const TLegacyImportCommit&) = delete;

    void Begin();
    // The copies, open for writing (after Begin).
    TAccessAccount StagedAccount();
    // The folder whose tree is moved below the attachment folder, with "/".
    QString StagedFiles() const;
    // Steps 2 (journal) and 3; the copies are closed first.
    void Commit();

    // The staging folder of an account whose task database lies in
    // ADataFolder.
    static QString StagingFolder(const QString& ADataFolder);
    // See the note above. Errors of moving a file are logged and leave the
    // journal row for the next Finish; database errors propagate.
    static void Finish(TDMSQLite& ATask, TDMSQLite& AAttachment);

    // Test seam: called with the copies once Begin has opened them.
    static void SetStagedHook(std::function<void(const TAccessAccount& AStaged)> AHook);

private:
    struct TVersion {
        qint64 DataVersion = 0;
        qint64 TotalChanges = 0;
    };
    static TVersion VersionOf(TDMSQLite& ADb);

    TAccessAccount FLive;
    TDataMgrCenter* FCenter;
    bool FCloudAccount;
    QString FDataFolder;
    QString FStaging;
    std::array<TVersion, 3> FVersions{};
    std::array<std::unique_ptr<TDMSQLite>, 3> FStaged;
    bool FCommitted = false;
};
