#pragma once
// The synchronisation's reads and writes of the record of what changed
// here (core/FieldChanges.h), for one table in one layout: the entries of
// a local row as the merge reads them (CloudSync.FieldMerge.h), the
// entries the merge leaves, and the settling after an upload.
//
// Inside the caller's transaction; a file without the record reads as
// Unrecorded and is written nothing.
#include "sync/CloudSync.FieldMerge.h"

#include <optional>

class TDMSQLite;

class TFieldRecordReader {
public:
    TFieldRecordReader(TDMSQLite& ALocal, const QString& ATable, const CloudSyncCells::TLayout& ALayout);

    bool Kept() const { return FKept; }
    TFieldEntries Read(qint64 ARowId);
    // The row's entries become these (layout columns).
    void Write(qint64 ARowId, const std::vector<TFieldEntry>& AEntries);
    // The row has nothing left of this installation's.
    void Drop(qint64 ARowId);
    // The row is new to the server (it goes up whole).
    void MarkNew(qint64 ARowId);
    // The highest number of the row's entries (0 when none): what an
    // upload that reads the row now sends.
    static QString NumberSql(const QString& ATable);
    // After an upload: the entries numbered up to ANumber went up and go;
    // those numbered since are of changes made after the row was read,
    // and take the value sent (ASent, layout order, when known) as the
    // value last agreed.
    void Settle(qint64 ARowId, qint64 ANumber, const CloudSyncCells::TRow* ASent);

private:
    Platform::TSqlStatement& Statement(std::optional<Platform::TSqlStatement>& AStatement, const QString& ASql);
    TDMSQLite& FLocal;
    QString FTable;
    const CloudSyncCells::TLayout& FLayout;
    bool FKept = false;
    std::optional<Platform::TSqlStatement> FRead, FDelete, FClear, FInsert, FDone, FLater, FRebase;
};
