#pragma once
// TCloudSyncEngine: the work of one synchronised table (CloudSync.Table.h)
// between the local database and a transfer database.
//
// - What the server holds is written into the local database by one
//   writer (CloudSync.RowWriter.h): SaveDownloadData, FillRepairedRows and
//   SettleRowsNotHeld only decide, one decision per row (take the server's,
//   keep the local, keep both as a conflict, remove a known removal).
// - Columns: those both files declare; a column the other side lacks is
//   neither read nor written (a new local row leaves it to its default).
// - LoadUploadData copies the rows to send (changed ones, or all) into the
//   upload file and notes the local change number of each marked row as it
//   was read (CloudSync.LocalChanges.h). A marked row without its key
//   (which no installation could match, and which the server refuses with
//   the whole upload) is left out and noted, so that every other change
//   goes up.
// - SaveDownloadData merges a downloaded table: local rows are found by
//   their key through one statement per chunk over a key list (the whole
//   table for the configuration tables) and a hash, never by a scan per
//   row. A row held here is joined with the server's field by field from
//   the record of what changed here (CloudSync.FieldMerge.h): a field
//   changed here stays and goes up, a field changed only elsewhere comes
//   down, one changed on both sides is a conflict, noted for the user
//   (CloudSync.Conflicts.h), the local value kept and the server's row
//   written to the conflict file as well.
//   A marked row that the context holds in doubt (InDoubt: it went up in
//   an upload whose fate is not known, so the server's row may be a newer
//   edit made over it) is the other way round: the server's row is taken
//   and the local one is written to the conflict file.
// - ClearClientModify ends the upload: a row still marked is reset only
//   when the installation did not change it since the upload file was made
//   (same key at the same rowid, same local change number); a row changed
//   in between stays marked, and so does one written anew under another
//   rowid. A row whose changes since cannot be told (its numbers lost or
//   made anew) is neither: it is left marked and named as in doubt. It
//   reads only the uploaded rows, each by its rowid, never the rest of the
//   table.
// - Writes run in transactions of at most ChunkRows rows per database, so
//   a stop or a kill loses one chunk, which a later run repeats: every
//   step is idempotent. Inside a caller's transaction a chunk is a
//   savepoint: the run merges each database in one transaction of its own
//   (CloudSync.Run.h), so that rows that belong together (a contact and its
//   details) are never stored apart.
// - FillRepairedRows settles the record of what a repair of a damaged
//   local database gave its rows (core/recovery/RepairedCloudRows.h) from
//   a downloaded file of every row the server holds: a listed row the
//   server holds gets the server's value in every column the record still
//   lists, whether it has a local change or not (what the user wrote since
//   is kept: the write settled its entry; a removal of a record whose name the repair
//   gave is undone), and its entries go; one the server does not hold is
//   marked gone and kept as a local change. In a table that lost rows the
//   server's rows missing here are added. Other rows are not touched.
// - HoldBackRepaired takes what a repair gave out of the upload file: a
//   listed row goes up without the columns the record still lists, or,
//   where nothing of its content read and nothing the user sees was
//   written since, not at all.
// - Stop: the context's CheckStop is asked before each row; it raises to
//   leave, rolling back the open chunk.
// - Values keep their storage class (text as its bytes, blobs as bytes).
//
// An engine is used on one thread with the modules it is given.
#include "sync/CloudSync.Table.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <cstdint>
#include <functional>
#include <vector>

class TDMSQLite;

// The uploaded rows that were marked as changed, in the order of their
// rowids: where each was stored, its own key and its local change number
// as it was read (0: none), with the generation of the numbers
// (CloudSync.LocalChanges.h); kept for a later run in the upload mark
// (CloudSync.UploadMark.h).
struct TCloudSyncUploadedRow {
    qint64 RowId = 0;
    QByteArray Key;
    qint64 Change = 0;
    // The highest number of the row's entries in the record of what changed
    // here (CloudSync.FieldRecord.h) as the row was read; -1: not known (a
    // mark of a run before: not kept in it).
    qint64 FieldNumber = -1;
};
struct TCloudSyncUploadedRows {
    qint64 Generation = 0;
    std::vector<TCloudSyncUploadedRow> Rows;
    // Marked rows left out because they hold no key that any installation
    // could match them by (by rowid): they stay marked, and are told.
    std::vector<qint64> Keyless;
};

struct TCloudSyncContext {
    int ChunkRows = 5000;
    // The time of the copy (UpdateDT of every row written).
    qint64 Now = 0;
    // Raises to stop; asked before every row.
    std::function<void()> CheckStop;
    // Progress through the table: rows done of its rows, or thousandths of
    // a scan done (total -1 when unknown).
    std::function<void(qint64 done, qint64 total)> Progress;
    // Test seam: a named point reached for the n-th time ("merge-row",
    // "repair-row", "reset-row").
    std::function<void(const char* point, qint64 n)> Observe;
    // The conflict file, opened on first use.
    std::function<TDMSQLite&()> ConflictFile;
    // A marked local row (by its rowid) that went up in an upload whose
    // fate is not known: the merge keeps the server's differing row over it
    // and the local row in the conflict file. Unset: none.
    std::function<bool(qint64 rowId)> InDoubt;
    // A row the merge wrote, or the reset cleared, that may now be due for
    // the purge (removed for good): its own key, or null when the table
    // lacks its own key column.
    std::function<void(const QByteArray* key)> RemovedForGood;
    // The account was put back from an older copy (the server said so):
    // the download holds every row. A row the server holds otherwise than
    // this copy and not Newer (changed on the server since this
    // installation last fetched) is one this copy holds newer: its values
    // stay and go up again (CloudSync.FieldMerge.h). Without Newer (a server
    // that cannot tell) the server's rows are taken as any download's.
    bool Restored = false;
    std::function<bool(const QByteArray& key)> Newer;
};

// What FillRepairedRows found: the own keys of the rows the repair gave
// values that the server does not hold.
struct TCloudSyncRepaired {
    QStringList Gone;
};

struct TCloudSyncNotHeldCount {
    int Removed = 0; // removed for good, as the server said
    int Resent = 0;  // marked to go up again
};

struct TCloudSyncMergeCount {
    int Rows = 0;      // rows in the downloaded table
    int Written = 0;   // rows written locally
    int Conflicts = 0; // local changes kept over the server's row
    int Doubted = 0;   // rows in doubt: the server's taken, the local one kept apart
    int Resent = 0;    // values this copy holds newer than a restored account's, going up again
};

class TCloudSyncEngine {
public:
    TCloudSyncEngine(const TCloudSyncTable& ATable, TCloudSyncContext& AContext);

    // Returns the number of rows copied.
    int LoadUploadData(TDMSQLite& ALocal, TDMSQLite& AUpload, bool AFullSync,
                       TCloudSyncUploadedRows* AUploaded = nullptr);
    TCloudSyncMergeCount SaveDownloadData(TDMSQLite& ADownload, TDMSQLite& ALocal);
    // Returns the number of rows written.
    int FillRepairedRows(TDMSQLite& ADownload, TDMSQLite& ALocal, TCloudSyncRepaired& ARepaired);
    // Returns the number of rows held back or sent without a value.
    int HoldBackRepaired(TDMSQLite& ALocal, TDMSQLite& AUpload, TCloudSyncUploadedRows* AFingerprints);
    // After the merge of a download that holds every row of the account
    // (one that replaces this copy, or one from an account put back from an
    // older copy): a local row whose key the file lacks and that has no
    // change waiting (ClientModify other than 1) and is not removed for
    // good already was either removed elsewhere or never reached the
    // account's copy. With ARemoveKnown, one whose key the file lists among
    // the removals the server dropped (RemovedKeysTable) gets DeleteFlag 2
    // (removed for good, told to RemovedForGood); every other such row is
    // marked changed, so that it goes up again. A table without ClientModify
    // is left as it is, one without DeleteFlag loses no row.
    TCloudSyncNotHeldCount SettleRowsNotHeld(TDMSQLite& ADownload, TDMSQLite& ALocal, bool ARemoveKnown);
    // Returns the number of rows reset; ADoubted receives the rowids of
    // the rows whose changes since cannot be told. The record of what
    // changed here lets go of what went up; AUpload (when still there):
    // the file that went up, whose values a row changed again since takes
    // as the ones last agreed.
    int ClearClientModify(TDMSQLite& ALocal, const TCloudSyncUploadedRows& AUploaded,
                          std::vector<qint64>* ADoubted = nullptr, TDMSQLite* AUpload = nullptr);

    // The columns a file declares for the table (empty when it has none).
    static QStringList TableColumns(TDMSQLite& ADb, const QString& ATable);

private:
    const TCloudSyncTable& FTable;
    TCloudSyncContext& FContext;
};
