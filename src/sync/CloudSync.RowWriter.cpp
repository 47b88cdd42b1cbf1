/*
 * Carries out what was decided for each downloaded row, in chunks. LoadFor reads the local rows
 * that the chunk's keys name, Find hands them out, and Write or WriteMerged changes the table and
 * the rows held in memory together, so that a later row meets the current values. Rows that lose
 * out are gathered in FApart, and EndChunk copies them to the conflict file; it has to run before
 * the chunk's transaction commits.
 */
#include "sync/CloudSync.RowWriter.h"

#include "core/DataMgr.DMSQLite.h"
#include "sync/CloudSync.Conflicts.h"

using namespace CloudSyncCells;
using Platform::TSqlStatement;

// The rowid comes first in FSelect, so the layout's column i is result column i + 1, as Keep reads
// it.
TCloudSyncRowWriter::TCloudSyncRowWriter(const TCloudSyncTable& ATable, const TLayout& ALayout, TDMSQLite& ALocal,
                                         TCloudSyncContext& AContext, const QString& AKeyList)
    : FTable(ATable), FLayout(ALayout), FLocal(ALocal), FContext(AContext),
      FSelect(QStringLiteral("SELECT rowid, ") + Joined(ALayout.Columns) + QStringLiteral(" FROM ") + ATable.Table),
      FKeyList(ALocal, AKeyList), FRecord(ALocal, ATable.Table, ALayout)
{
}

TSqlStatement& TCloudSyncRowWriter::Statement(std::optional<TSqlStatement>& AStatement, const QString& ASql)
{
    if (!AStatement)
        AStatement.emplace(FLocal.Prepare(ASql));
    return *AStatement;
}

// Rows are filed under KeyText of the key cell, so Find must be given a key in that same form.
void TCloudSyncRowWriter::Keep(TSqlStatement& ASt)
{
    TCloudLocalRow row{ASt.ColumnInt64(0), {}};
    for (int i = 0; i < FLayout.Columns.size(); ++i)
        row.Cells.push_back(ReadCell(ASt, i + 1));
    FRows.insert(KeyText(row.Cells[size_t(FLayout.Key)]), std::move(row));
}

// Clearing the rows ends the pointers Find gave out for the chunk before; none may be kept across
// this call.
void TCloudSyncRowWriter::LoadFor(const std::vector<TReadRow>& ARows)
{
    // A table of this kind is read once; later chunks rely on Store and MarkChanged to keep the
    // rows in memory current.
    if (FTable.WholeTable) {
        if (!FWholeRead)
            FLocal.SQLStream(FSelect, {}, [this](TSqlStatement& st) { Keep(st); });
        FWholeRead = true;
        return;
    }
    QStringList keys;
    for (const TReadRow& r : ARows)
        keys << QString::fromUtf8(KeyText(r.Cells[size_t(FLayout.Key)]));
    FRows.clear();
    FKeyList.Fill(keys);
    FLocal.SQLStream(FSelect + QStringLiteral(" WHERE ") + FTable.KeyColumn + QStringLiteral(" IN (") +
                         FKeyList.SelectSQL() + QLatin1Char(')'),
                     {}, [this](TSqlStatement& st) { Keep(st); });
    FKeyList.Clear();
}

TCloudLocalRow* TCloudSyncRowWriter::Find(const QByteArray& AKey)
{
    const auto found = FRows.find(AKey);
    return found == FRows.end() ? nullptr : &found.value();
}

// The server's values over a row held here (but the columns a download
// never writes of such a row), or as a new row.
void TCloudSyncRowWriter::Store(TCloudLocalRow* AHeld, const QByteArray& AKey, const TRow& AValues)
{
    // The update is built at the first held row and reused. For columns A, B, C where B keeps its
    // local value, it sets A and C as parameters 1 and 2, and the rowid is 3.
    if (AHeld) {
        if (!FUpdate) {
            QStringList sets;
            for (int i = 0; i < FLayout.Columns.size(); ++i)
                if (!KeepsLocal(FLayout.Rules[size_t(i)])) {
                    // The text and the index are added together, because the binding below follows
                    // the order of FWrittenCells.
                    sets << FLayout.Columns[i] + QStringLiteral(" = ?");
                    FWrittenCells.push_back(i);
                }
            // With OR REPLACE, SQLite deletes another row that holds the same unique value instead
            // of failing the update.
            const QString orReplace = FTable.TakesRowKey() ? QStringLiteral("OR REPLACE ") : QString();
            FUpdate.emplace(FLocal.Prepare(QStringLiteral("UPDATE ") + orReplace + FTable.Table + QStringLiteral(" SET ") +
                                           sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?")));
        }
        int p = 1;
        for (int i : FWrittenCells)
            BindCell(*FUpdate, p++, AValues[size_t(i)]);
        FUpdate->BindInt64(p, AHeld->RowId);
        FUpdate->Execute();
        FUpdate->Reset();
        // Takes over all values, also those of columns the update skips, so AValues must already
        // carry the local values there for memory and table to agree.
        AHeld->Cells = AValues;
    } else {
        TSqlStatement& insert = Statement(FInsert, InsertSql(FTable.Table, FLayout.Columns, FTable.TakesRowKey()));
        for (size_t i = 0; i < AValues.size(); ++i)
            BindCell(insert, int(i) + 1, AValues[i]);
        insert.Execute();
        insert.Reset();
        // The rowid must be fetched before anything else is inserted on this connection. Filing
        // the new row lets a second server row with the same key find it and update it.
        FRows.insert(AKey, TCloudLocalRow{FLocal.SQLiteConnection().LastInsertRowId(), AValues});
    }
    TellRemovedForGood(FContext, FLayout, AValues);
}

// ClientModify 1, as a local change: the row goes up again, whole.
void TCloudSyncRowWriter::MarkChanged(const TCloudRowWrite& AWrite)
{
    // The rowid comes from the held row, else from the caller, else from a search by the row's own
    // key. It is wanted because the record of changes is kept by rowid.
    std::optional<qint64> rowId = AWrite.Held ? std::optional<qint64>(AWrite.Held->RowId) : AWrite.RowId;
    if (!rowId && AWrite.OwnKey) {
        TSqlStatement& find = Statement(FRowIdByKey, QStringLiteral("SELECT rowid FROM ") + FTable.Table +
                                                         QStringLiteral(" WHERE ") + FTable.RowKeyColumn +
                                                         QStringLiteral(" = ? LIMIT 1"));
        find.BindTextBytes(1, *AWrite.OwnKey);
        if (find.Step())
            rowId = find.ColumnInt64(0);
        find.Reset();
    }
    if (rowId) {
        TSqlStatement& mark = Statement(FMarkByRowId, QStringLiteral("UPDATE ") + FTable.Table +
                                                          QStringLiteral(" SET ClientModify = 1 WHERE rowid = ?"));
        mark.BindInt64(1, *rowId);
        mark.Execute();
        mark.Reset();
        // Makes the whole row count as the user's own, so a later merge keeps each differing field
        // that has no entry of its own.
        FRecord.MarkNew(*rowId);
    } else if (AWrite.OwnKey) {
        TSqlStatement& mark = Statement(FMarkByKey, QStringLiteral("UPDATE ") + FTable.Table +
                                                        QStringLiteral(" SET ClientModify = 1 WHERE ") +
                                                        FTable.RowKeyColumn + QStringLiteral(" = ?"));
        mark.BindTextBytes(1, *AWrite.OwnKey);
        mark.Execute();
        mark.Reset();
    }
    // The copy in memory follows, so that a later merge in this chunk sees the row as marked.
    if (AWrite.Held && FLayout.Modify >= 0)
        AWrite.Held->Cells[size_t(FLayout.Modify)] = IntCell(1);
}

// Returns whether the row itself was written; a change to the record alone does not count.
bool TCloudSyncRowWriter::WriteMerged(TCloudLocalRow& AHeld, const TFieldMergeResult& AMerged, const TRow& AServerRow)
{
    TRow out = AMerged.Out;
    bool markChanges = false;
    if (FLayout.Modify >= 0) {
        // The mark follows from what is left to send. A row held with 1 whose fields all turned
        // out equal goes to 0, and is written for that alone.
        out[size_t(FLayout.Modify)] = IntCell(AMerged.Marked ? 1 : 0);
        markChanges = !(out[size_t(FLayout.Modify)] == AHeld.Cells[size_t(FLayout.Modify)]);
    }
    const bool written = AMerged.Changes || markChanges;
    if (written)
        Store(&AHeld, {}, out);
    // Apart from the row's own write, since a conflict that keeps the local value changes only the
    // base.
    if (AMerged.RecordChanges)
        FRecord.Write(AHeld.RowId, AMerged.Entries);
    if (!AMerged.Conflicts.empty()) {
        const QByteArray own = FLayout.RowKey >= 0 ? KeyText(AHeld.Cells[size_t(FLayout.RowKey)]) : QByteArray();
        for (const TFieldMergeResult::TConflict& c : AMerged.Conflicts)
            CloudSyncConflicts::Add(FLocal.SQLiteConnection(), FTable.Table, own, FLayout.Columns[c.Column], c.Kept,
                                    c.Other, FContext.Now);
        // The server's row is set aside once and whole, however many of its columns conflict.
        FApart.push_back(AServerRow);
    }
    return written;
}

// Returns true only where the server's values were stored; marking or removing a row gives false.
bool TCloudSyncRowWriter::Write(const TCloudRowWrite& AWrite)
{
    switch (AWrite.Decision) {
    case TCloudRowDecision::TakeServer:
        Store(AWrite.Held, AWrite.Key, AWrite.Values);
        return true;
    case TCloudRowDecision::KeepLocal:
        if (AWrite.SendAgain)
            MarkChanged(AWrite);
        return false;
    case TCloudRowDecision::KeepBoth:
        if (AWrite.SendAgain)
            MarkChanged(AWrite);
        if (AWrite.Stays == TCloudRowSide::Local) {
            FApart.push_back(AWrite.Values);
            return false;
        }
        // The server's row may be a newer edit made over the local one.
        FApart.push_back(AWrite.Held->Cells);
        // Must come after the local cells are set aside, because Store overwrites them. This path
        // needs a held row.
        Store(AWrite.Held, AWrite.Key, AWrite.Values);
        return true;
    // The row stays in the table, flagged with DeleteFlag 2, and its ClientModify is not touched.
    case TCloudRowDecision::RemoveKnown: {
        const qint64 rowId = AWrite.Held ? AWrite.Held->RowId : AWrite.RowId.value_or(0);
        TSqlStatement& remove = Statement(FRemove, QStringLiteral("UPDATE ") + FTable.Table +
                                                       QStringLiteral(" SET DeleteFlag = 2, UpdateDT = ? WHERE rowid = ?"));
        remove.BindInt64(1, FContext.Now);
        remove.BindInt64(2, rowId);
        remove.Execute();
        remove.Reset();
        // The callback gets null when the row's own key is not known.
        if (FContext.RemovedForGood)
            FContext.RemovedForGood(AWrite.OwnKey ? &*AWrite.OwnKey : nullptr);
        return false;
    }
    }
    return false;
}

// When there is no ConflictFile callback, the rows set aside are just let go.
void TCloudSyncRowWriter::EndChunk()
{
    // The rows kept out (the server's, or local ones in doubt) are safe in
    // the conflict file before the chunk that kept them out commits.
    if (!FApart.empty() && FContext.ConflictFile) {
        // The conflict file is asked for only when the first row has to go there. Its table may
        // lack some of the layout's columns, so the insert names only those found in both.
        if (!FConflictDb) {
            FConflictDb = &FContext.ConflictFile();
            const QStringList target = TCloudSyncEngine::TableColumns(*FConflictDb, FTable.Table);
            for (const QString& c : FLayout.Columns)
                if (target.contains(c, Qt::CaseInsensitive))
                    FConflictColumns << c;
            FConflictInsert.emplace(FConflictDb->Prepare(InsertSql(FTable.Table, FConflictColumns, false)));
        }
        // A transaction of the conflict file's own, apart from that of the local database.
        TDMSQLiteTransaction conflictTransaction(*FConflictDb);
        for (const TRow& row : FApart) {
            int p = 1;
            // The parameter number moves on only for columns the file has: with A, B, C here and
            // A, C there, C is bound as 2.
            for (int i = 0; i < FLayout.Columns.size(); ++i)
                if (FConflictColumns.contains(FLayout.Columns[i]))
                    BindCell(*FConflictInsert, p++, row[size_t(i)]);
            FConflictInsert->Execute();
            FConflictInsert->Reset();
        }
        conflictTransaction.Commit();
    }
    FApart.clear();
}
