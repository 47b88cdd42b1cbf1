#pragma once
// TCloudSyncRowWriter: the one place where the synchronisation writes into
// the local database what the server holds of a table: the download's
// merge, the fill of the values a repair gave, and the rows a file of every
// row lacks (CloudSync.Engine.h). Its callers decide, one decision per row;
// the writer writes, the same way whoever decided:
// - TakeServer: the values given are stored, over the local row (the
//   columns a download never writes into a row held here are left as they
//   are) or as a new row where there is none. They are the server's row as
//   the copy rule makes it; of a row a repair filled, the server's values
//   wherever the repair's stood.
// - KeepLocal: the local row stays as it is; with SendAgain it is marked
//   changed first (a local change, numbered as one: CloudSync.LocalChanges.h),
//   so that it goes up again. A row known by its own key alone is marked by
//   that key.
// - KeepBoth: a conflict, both kept: the side that Stays is here, the other
//   row goes to the conflict file. The local row that stays stays as it is
//   (marked changed first with SendAgain); the server's row that stays is
//   stored as TakeServer stores it, the local row (marked first with
//   SendAgain) set apart. Values: the server's row as it came when it is
//   set apart, as the copy rule makes it when it stays.
// - RemoveKnown: a removal the server knows of: the row is marked removed
//   for good (DeleteFlag 2) and goes with the purge.
// - WriteMerged: a row held here joined with the server's field by field
//   (CloudSync.FieldMerge.h): the merged values are stored, marked while
//   something of it still goes up, the record of what changed here says
//   what is left, the conflicts are noted for the user
//   (CloudSync.Conflicts.h) and the server's row of such a row is kept in
//   the conflict file as well.
// A row marked to go up again is recorded as new to the server: it goes up
// whole.
// Every row stored as removed for good is told to the context
// (RemovedForGood), by its own key.
//
// Writes go into the caller's transaction, a chunk of rows at a time; the
// rows set apart in a chunk go to the conflict file (in a transaction of
// its own) when the caller ends the chunk, before it commits its own.
#include "core/SQLite.KeyList.h"
#include "sync/CloudSync.Cells.h"
#include "sync/CloudSync.FieldRecord.h"

#include <QHash>

#include <optional>

// A local row as the writer met it: where it is stored and its values in
// the layout's order.
struct TCloudLocalRow {
    qint64 RowId = 0;
    CloudSyncCells::TRow Cells;
};

enum class TCloudRowDecision { TakeServer, KeepLocal, KeepBoth, RemoveKnown };
enum class TCloudRowSide { Local, Server };

// One decision on one row.
struct TCloudRowWrite {
    TCloudRowDecision Decision = TCloudRowDecision::KeepLocal;
    // The local row the decision is about, as the writer found it by key;
    // null for a row not held here, or one known by RowId or OwnKey alone.
    TCloudLocalRow* Held = nullptr;
    // Without Held: the local row's rowid (none: known by its own key, which
    // only KeepLocal takes), and its own key (none: the table has none).
    // KeepBoth takes a row held (Held).
    std::optional<qint64> RowId;
    std::optional<QByteArray> OwnKey;
    // TakeServer of a row not held: the key it is matched by.
    QByteArray Key;
    // TakeServer, KeepBoth: the server's row (see the header note).
    CloudSyncCells::TRow Values;
    // KeepBoth: the side kept here.
    TCloudRowSide Stays = TCloudRowSide::Local;
    // KeepLocal, KeepBoth: the local row goes up again.
    bool SendAgain = false;
};

class TCloudSyncRowWriter {
public:
    // keyList: the temporary key table the local rows of a chunk are
    // looked up by (CloudSync.Engine.h: a table read whole needs none).
    TCloudSyncRowWriter(const TCloudSyncTable& ATable, const CloudSyncCells::TLayout& ALayout, TDMSQLite& ALocal,
                        TCloudSyncContext& AContext, const QString& AKeyList);

    // The local rows of a downloaded chunk's keys (a table read whole is
    // read at the first chunk), to be found by Find.
    void LoadFor(const std::vector<CloudSyncCells::TReadRow>& ARows);
    TCloudLocalRow* Find(const QByteArray& AKey);

    // Returns true when the local row was written from the server's values.
    bool Write(const TCloudRowWrite& AWrite);
    // Returns true when the local row was written.
    bool WriteMerged(TCloudLocalRow& AHeld, const TFieldMergeResult& AMerged, const CloudSyncCells::TRow& AServerRow);
    TFieldRecordReader& Record() { return FRecord; }
    // The rows set apart since the last call go to the conflict file.
    void EndChunk();

private:
    void Store(TCloudLocalRow* AHeld, const QByteArray& AKey, const CloudSyncCells::TRow& AValues);
    void MarkChanged(const TCloudRowWrite& AWrite);
    void Keep(Platform::TSqlStatement& ASt);
    Platform::TSqlStatement& Statement(std::optional<Platform::TSqlStatement>& AStatement, const QString& ASql);

    const TCloudSyncTable& FTable;
    const CloudSyncCells::TLayout& FLayout;
    TDMSQLite& FLocal;
    TCloudSyncContext& FContext;
    const QString FSelect;
    TSQLiteKeyList FKeyList;
    bool FWholeRead = false;
    QHash<QByteArray, TCloudLocalRow> FRows;
    std::vector<int> FWrittenCells;
    std::optional<Platform::TSqlStatement> FUpdate, FInsert, FMarkByRowId, FMarkByKey, FRemove, FRowIdByKey;
    TFieldRecordReader FRecord;
    // The rows set apart in this chunk, and the conflict file's statement.
    std::vector<CloudSyncCells::TRow> FApart;
    TDMSQLite* FConflictDb = nullptr;
    QStringList FConflictColumns;
    std::optional<Platform::TSqlStatement> FConflictInsert;
};
