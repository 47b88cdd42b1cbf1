#include "sync/CloudSync.Engine.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/FolderProjectData.h"
#include "core/recovery/RepairReport.h"
#include "core/recovery/RepairedCloudRows.h"
#include "core/FieldChanges.h"
#include "sync/CloudSync.Cells.h"
#include "sync/CloudSync.FieldMerge.h"
#include "sync/CloudSync.LocalChanges.h"
#include "sync/CloudSync.RowWriter.h"
#include "sync/ProtocolDefine.h"

#include <QHashFunctions>
#include <QSet>

#include <cstring>
#include <optional>

using namespace CloudSyncCells;
using Platform::TSqlStatement;

namespace {

// Equal in every column the download writes.
bool SameContent(const TLayout& l, const TRow& a, const TRow& b)
{
    for (int i : l.Compared)
        if (!KeepsLocal(l.Rules[size_t(i)]) && !(a[size_t(i)] == b[size_t(i)]))
            return false;
    return true;
}

} // namespace


TCloudSyncEngine::TCloudSyncEngine(const TCloudSyncTable& ATable, TCloudSyncContext& AContext)
    : FTable(ATable), FContext(AContext)
{
}

QStringList TCloudSyncEngine::TableColumns(TDMSQLite& ADb, const QString& ATable)
{
    QStringList columns;
    // The table names are the program's own (CloudSync.Table.cpp), never
    // outside text; this SQLite has no pragma functions to bind them to.
    QString quoted = ATable;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    ADb.SQLStream(QStringLiteral("PRAGMA table_info(\"") + quoted + QStringLiteral("\")"), {},
                  [&columns](TSqlStatement& st) { columns << st.ColumnText(1); });
    return columns;
}

int TCloudSyncEngine::LoadUploadData(TDMSQLite& ALocal, TDMSQLite& AUpload, bool AFullSync,
                                     TCloudSyncUploadedRows* AUploaded)
{
    const TLayout l = MakeLayout(FTable, TableColumns(ALocal, FTable.Table), TableColumns(AUpload, FTable.Table));
    if (l.Columns.isEmpty())
        throw Platform::TSqlError(1, QStringLiteral("no such table: %1").arg(FTable.Table));
    // The marked rows' change numbers are read with their values, by the
    // same statement: the number noted is that of the values sent.
    const bool noted = AUploaded && l.RowKey >= 0 && l.Modify >= 0;
    if (noted)
        AUploaded->Generation = EnsureCloudLocalChanges(ALocal, FTable.Table).Generation;
    const bool recorded = noted && FieldChanges::Kept(ALocal.SQLiteConnection());
    const int extra = (noted ? 1 : 0) + (recorded ? 1 : 0);
    const QString where = AFullSync ? QString() : QStringLiteral(" AND ClientModify = 1");
    // Progress goes by the position of the scan in the table's rowids:
    // counting the changed rows first would read every row (ClientModify is
    // stored behind the texts) once more just for the bar.
    qint64 firstRowId = 0, lastRowId = -1;
    ALocal.SQLStream(QStringLiteral("SELECT MIN(rowid), MAX(rowid) FROM ") + FTable.Table, {},
                     [&](TSqlStatement& st) {
                         if (st.ColumnType(0) != TSqlStatement::SqlNull) {
                             firstRowId = st.ColumnInt64(0);
                             lastRowId = st.ColumnInt64(1);
                         }
                     });
    // In thousandths, as rowids may lie anywhere in 64 bits.
    const auto scanned = [&](qint64 rowId) {
        return qint64(1000.0 * (double(rowId) - double(firstRowId) + 1) / (double(lastRowId) - double(firstRowId) + 1));
    };
    TSqlStatement read = ALocal.Prepare(
        QStringLiteral("SELECT rowid, ") + Joined(l.Columns) +
        (noted ? QStringLiteral(", ") + CloudLocalChangeNumberSql(FTable.Table) : QString()) +
        (recorded ? QStringLiteral(", ") + TFieldRecordReader::NumberSql(FTable.Table) : QString()) +
        QStringLiteral(" FROM ") + FTable.Table + QStringLiteral(" WHERE rowid > ?") + where +
        QStringLiteral(" ORDER BY rowid LIMIT ") + QString::number(FContext.ChunkRows));
    TSqlStatement insert = AUpload.Prepare(InsertSql(FTable.Table, l.Columns, false));
    qint64 after = std::numeric_limits<qint64>::min();
    int copied = 0;
    for (;;) {
        std::vector<TReadRow> rows = ReadChunk(read, after, int(l.Columns.size()) + extra);
        if (rows.empty())
            break;
        TDMSQLiteTransaction transaction(AUpload);
        for (TReadRow& r : rows) {
            if (FContext.CheckStop)
                FContext.CheckStop();
            qint64 fieldNumber = -1;
            if (recorded) {
                const TCell number = r.Cells.back();
                r.Cells.pop_back();
                fieldNumber = number.Type == TSqlStatement::SqlInteger ? number.I : 0;
            }
            TCell changeNumber;
            if (noted) {
                changeNumber = r.Cells.back();
                r.Cells.pop_back();
            }
            const TCell* key = l.Key >= 0 ? &r.Cells[size_t(l.Key)] : nullptr;
            if (key && (key->Type == TSqlStatement::SqlNull || (key->Type == TSqlStatement::SqlText && key->B.isEmpty()))) {
                // Nobody could match it, and the server would refuse every
                // other row with it: it stays here, marked, and is told.
                if (AUploaded && l.Modify >= 0 && IsMarked(r.Cells[size_t(l.Modify)]))
                    AUploaded->Keyless.push_back(r.RowId);
                continue;
            }
            // Only rows marked now can be reset after the upload.
            if (noted && IsMarked(r.Cells[size_t(l.Modify)]))
                AUploaded->Rows.push_back({r.RowId, KeyText(r.Cells[size_t(l.RowKey)]),
                                           changeNumber.Type == TSqlStatement::SqlInteger ? changeNumber.I : 0,
                                           fieldNumber});
            const TRow out = Apply(FTable, l, r.Cells, FContext.Now, true);
            for (size_t i = 0; i < out.size(); ++i)
                BindCell(insert, int(i) + 1, out[i]);
            insert.Execute();
            insert.Reset();
            ++copied;
        }
        transaction.Commit();
        after = rows.back().RowId;
        if (FContext.Progress)
            FContext.Progress(scanned(after), lastRowId >= firstRowId ? 1000 : -1);
    }
    return copied;
}

TCloudSyncMergeCount TCloudSyncEngine::SaveDownloadData(TDMSQLite& ADownload, TDMSQLite& ALocal)
{
    TCloudSyncMergeCount count;
    const QStringList fileColumns = TableColumns(ADownload, FTable.Table);
    if (fileColumns.isEmpty())
        throw Platform::TSqlError(1, QStringLiteral("no such table: %1 in the downloaded file").arg(FTable.Table));
    const TLayout l = MakeLayout(FTable, TableColumns(ALocal, FTable.Table), fileColumns);
    const qint64 total = Count(ADownload, QStringLiteral("SELECT COUNT(*) FROM ") + FTable.Table);
    count.Rows = int(total);
    if (total == 0 || l.Key < 0)
        return count;

    TCloudSyncRowWriter writer(FTable, l, ALocal, FContext, QStringLiteral("CloudSyncMergeKeys"));
    TSqlStatement read = ADownload.Prepare(QStringLiteral("SELECT rowid, ") + Joined(l.Columns) +
                                           QStringLiteral(" FROM ") + FTable.Table +
                                           QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT ") +
                                           QString::number(FContext.ChunkRows));
    TFieldRecordReader& record = writer.Record();
    qint64 after = std::numeric_limits<qint64>::min();
    qint64 done = 0;
    for (;;) {
        const std::vector<TReadRow> rows = ReadChunk(read, after, int(l.Columns.size()));
        if (rows.empty())
            break;
        after = rows.back().RowId;
        // The synchronisation's own writes: nothing of them is this
        // installation's change.
        FieldChanges::TWriteOrigin transaction(ALocal, FieldChanges::TOrigin::Quiet);
        writer.LoadFor(rows);
        for (const TReadRow& r : rows) {
            if (FContext.CheckStop)
                FContext.CheckStop();
            ++done;
            const QByteArray key = KeyText(r.Cells[size_t(l.Key)]);
            if (r.Cells[size_t(l.Key)].Type == TSqlStatement::SqlNull)
                continue; // a row without its key cannot be matched
            TCloudRowWrite write;
            write.Decision = TCloudRowDecision::TakeServer;
            write.Held = writer.Find(key);
            write.Key = key;
            write.Values = Apply(FTable, l, r.Cells, FContext.Now, !write.Held);
            if (write.Held) {
                const bool marked = l.Modify >= 0 && IsMarked(write.Held->Cells[size_t(l.Modify)]);
                if (marked && FContext.InDoubt && FContext.InDoubt(write.Held->RowId) &&
                    !SameContent(l, Apply(FTable, l, write.Held->Cells, FContext.Now, false), write.Values)) {
                    // Sent before in an upload whose fate is not known: the
                    // server's row may be a newer edit made over it. The
                    // server's is taken, the local one kept apart.
                    write.Decision = TCloudRowDecision::KeepBoth;
                    write.Stays = TCloudRowSide::Server;
                    record.Drop(write.Held->RowId);
                    ++count.Doubted;
                } else {
                    const TServerAge age = FContext.Restored && FContext.Newer && !FContext.Newer(key)
                                               ? TServerAge::OlderThanCopy
                                               : TServerAge::Usual;
                    const TFieldEntries entries = marked || age == TServerAge::OlderThanCopy
                                                      ? record.Read(write.Held->RowId)
                                                      : TFieldEntries{};
                    const TFieldMergeResult merged =
                        MergeFields(l, write.Held->Cells, write.Values, marked, entries, age);
                    count.Resent += merged.Resent;
                    if (!merged.Conflicts.empty())
                        ++count.Conflicts;
                    if (!writer.WriteMerged(*write.Held, merged, r.Cells))
                        continue;
                    ++count.Written;
                    if (FContext.Observe)
                        FContext.Observe("merge-row", count.Written);
                    continue;
                }
            }
            if (!writer.Write(write))
                continue;
            ++count.Written;
            if (FContext.Observe)
                FContext.Observe("merge-row", count.Written);
        }
        writer.EndChunk();
        transaction.Commit();
        if (FContext.Progress)
            FContext.Progress(done, total);
    }
    return count;
}

TCloudSyncNotHeldCount TCloudSyncEngine::SettleRowsNotHeld(TDMSQLite& ADownload, TDMSQLite& ALocal, bool ARemoveKnown)
{
    TCloudSyncNotHeldCount count;
    const QStringList local = TableColumns(ALocal, FTable.Table);
    const QStringList fileColumns = TableColumns(ADownload, FTable.Table);
    const auto has = [](const QStringList& columns, const QString& column) {
        return columns.contains(column, Qt::CaseInsensitive);
    };
    // A row that cannot be marked to go up again is never touched.
    if (!has(local, FTable.KeyColumn) || !has(fileColumns, FTable.KeyColumn) ||
        !has(local, QStringLiteral("ClientModify")))
        return count;
    const bool deleteFlag = has(local, QStringLiteral("DeleteFlag"));
    const bool ownKey = has(local, FTable.RowKeyColumn);
    QSet<QByteArray> held;
    ADownload.SQLStream(QStringLiteral("SELECT ") + FTable.KeyColumn + QStringLiteral(" FROM ") + FTable.Table, {},
                        [&held](TSqlStatement& st) {
                            if (st.ColumnType(0) != TSqlStatement::SqlNull)
                                held.insert(KeyText(ReadCell(st, 0)));
                        });
    // The removals the server dropped, by key: only these went elsewhere.
    QSet<QByteArray> removed;
    const QString removals = QLatin1String(RemovedKeysTable);
    if (ARemoveKnown && deleteFlag && !TableColumns(ADownload, removals).isEmpty())
        ADownload.SQLStream(QStringLiteral("SELECT RowKey FROM ") + removals + QStringLiteral(" WHERE TableName = :TableName"),
                            {{QStringLiteral("TableName"), FTable.Table}}, [&removed](TSqlStatement& st) {
                                if (st.ColumnType(0) != TSqlStatement::SqlNull)
                                    removed.insert(st.ColumnText(0).toUtf8());
                            });
    // The rows not removed for good and with no change waiting to go up,
    // a chunk at a time by rowid: each chunk is read before it is written.
    TSqlStatement read = ALocal.Prepare(QStringLiteral("SELECT rowid, ") + FTable.KeyColumn + QStringLiteral(", ") +
                                        (ownKey ? FTable.RowKeyColumn : FTable.KeyColumn) + QStringLiteral(" FROM ") +
                                        FTable.Table + QStringLiteral(" WHERE rowid > ?") +
                                        (deleteFlag ? QStringLiteral(" AND IFNULL(DeleteFlag, 0) <> 2") : QString()) +
                                        QStringLiteral(" AND IFNULL(ClientModify, 0) <> 1 ORDER BY rowid LIMIT ") +
                                        QString::number(FContext.ChunkRows));
    const TLayout l = MakeLayout(FTable, local, fileColumns);
    TCloudSyncRowWriter writer(FTable, l, ALocal, FContext, QStringLiteral("CloudSyncMergeKeys"));
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        const std::vector<TReadRow> rows = ReadChunk(read, after, 2);
        if (rows.empty())
            break;
        after = rows.back().RowId;
        FieldChanges::TWriteOrigin transaction(ALocal, FieldChanges::TOrigin::Quiet);
        for (const TReadRow& r : rows) {
            if (FContext.CheckStop)
                FContext.CheckStop();
            if (r.Cells[0].Type == TSqlStatement::SqlNull)
                continue;
            const QByteArray key = KeyText(r.Cells[0]);
            if (held.contains(key))
                continue;
            TCloudRowWrite write;
            write.RowId = r.RowId;
            if (ownKey)
                write.OwnKey = KeyText(r.Cells[1]);
            if (deleteFlag && removed.contains(key)) {
                write.Decision = TCloudRowDecision::RemoveKnown;
                ++count.Removed;
            } else {
                // Nobody removed it as far as the server knows: the
                // account's copy never got it, or lost it. It goes up again.
                write.Decision = TCloudRowDecision::KeepLocal;
                write.SendAgain = true;
                ++count.Resent;
            }
            writer.Write(write);
        }
        writer.EndChunk();
        transaction.Commit();
    }
    return count;
}

int TCloudSyncEngine::FillRepairedRows(TDMSQLite& ADownload, TDMSQLite& ALocal, TCloudSyncRepaired& ARepaired)
{
    Platform::TSqlDatabase& db = ALocal.SQLiteConnection();
    const RepairedCloudRows::TRecord record = RepairedCloudRows::Read(db, FTable.Table);
    const bool lost = record.LostTables.contains(FTable.Table);
    QHash<QByteArray, const RepairedCloudRows::TRow*> listed;
    for (const RepairedCloudRows::TRow& row : record.Rows)
        if (!row.Gone)
            listed.insert(row.Key.toUtf8(), &row);
    if (listed.isEmpty() && !lost)
        return 0;
    const QStringList fileColumns = TableColumns(ADownload, FTable.Table);
    if (fileColumns.isEmpty())
        throw Platform::TSqlError(1, QStringLiteral("no such table: %1 in the downloaded file").arg(FTable.Table));
    const TLayout l = MakeLayout(FTable, TableColumns(ALocal, FTable.Table), fileColumns);
    if (l.Key < 0 || l.RowKey < 0)
        return 0;
    const int name = Position(l, Repair::NameColumn(FTable.Table));

    TCloudSyncRowWriter writer(FTable, l, ALocal, FContext, QStringLiteral("CloudSyncRepairKeys"));
    TSqlStatement read = ADownload.Prepare(QStringLiteral("SELECT rowid, ") + Joined(l.Columns) +
                                           QStringLiteral(" FROM ") + FTable.Table +
                                           QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT ") +
                                           QString::number(FContext.ChunkRows));
    QSet<QByteArray> met;
    qint64 after = std::numeric_limits<qint64>::min();
    int written = 0;
    for (;;) {
        const std::vector<TReadRow> rows = ReadChunk(read, after, int(l.Columns.size()));
        if (rows.empty())
            break;
        after = rows.back().RowId;
        FieldChanges::TWriteOrigin transaction(ALocal, FieldChanges::TOrigin::Quiet);
        writer.LoadFor(rows);
        for (const TReadRow& r : rows) {
            if (FContext.CheckStop)
                FContext.CheckStop();
            if (r.Cells[size_t(l.Key)].Type == TSqlStatement::SqlNull)
                continue;
            const QByteArray key = KeyText(r.Cells[size_t(l.Key)]);
            TCloudLocalRow* found = writer.Find(key);
            TCloudRowWrite write;
            write.Decision = TCloudRowDecision::TakeServer;
            write.Held = found;
            write.Key = key;
            if (!found) {
                // A row of a table that lost rows.
                if (!lost)
                    continue;
                write.Values = Apply(FTable, l, r.Cells, FContext.Now, true);
                writer.Write(write);
                ++written;
                if (FContext.Observe)
                    FContext.Observe("repair-row", written);
                continue;
            }
            const QByteArray own = KeyText(found->Cells[size_t(l.RowKey)]);
            const auto entry = listed.constFind(own);
            if (entry == listed.cend())
                continue;
            met.insert(own);
            const RepairedCloudRows::TRow& given = **entry;
            const TRow theirs = Apply(FTable, l, r.Cells, FContext.Now, false);
            // Every value the record still lists is the repair's (a write
            // of the user's settled its entry, whatever it wrote): the
            // server's; what the user wrote since is kept.
            TRow out = found->Cells;
            bool nameGiven = false;
            // A row the repair put into the recycle bin, its deletion state
            // unread, is marked as a change of this machine: its deletion
            // state is the user's to decide here, and goes up.
            bool putAside = false;
            for (const RepairedCloudRows::TGiven& v : given.Values) {
                const int i = Position(l, v.Column);
                if (i >= 0 && i == name)
                    nameGiven = true;
                if (i >= 0 && i == l.Modify && v.Value.toLongLong() == 1)
                    putAside = true;
                if (i < 0 || i == l.Modify || KeepsLocal(l.Rules[size_t(i)]) ||
                    l.Rules[size_t(i)] == TRule::UpdateDT)
                    continue;
                out[size_t(i)] = theirs[size_t(i)];
            }
            // A removal of a record whose name the repair gave removed what
            // the user could not tell apart: the record is as the server
            // holds it.
            if (nameGiven && !putAside && l.DeleteFlag >= 0)
                out[size_t(l.DeleteFlag)] = theirs[size_t(l.DeleteFlag)];
            // Nothing of the user's left to go up: nothing of it is this
            // installation's change any more.
            if (l.Modify >= 0 && IsMarked(out[size_t(l.Modify)]) &&
                std::all_of(l.Compared.begin(), l.Compared.end(),
                            [&](int i) { return KeepsLocal(l.Rules[size_t(i)]) || out[size_t(i)] == theirs[size_t(i)]; })) {
                out[size_t(l.Modify)] = IntCell(0);
                writer.Record().Drop(found->RowId);
            }
            RepairedCloudRows::Settle(db, FTable.Table, given.Key);
            bool differs = l.Modify >= 0 && !(out[size_t(l.Modify)] == found->Cells[size_t(l.Modify)]);
            for (int i : l.Compared)
                if (!KeepsLocal(l.Rules[size_t(i)]) && !(out[size_t(i)] == found->Cells[size_t(i)]))
                    differs = true;
            if (!differs)
                continue;
            write.Values = out;
            writer.Write(write);
            ++written;
            if (FContext.Observe)
                FContext.Observe("repair-row", written);
        }
        writer.EndChunk();
        transaction.Commit();
    }
    // The server never held them: they stay here, kept as a change of this
    // machine (never taken for a row removed elsewhere), and are told.
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        if (met.contains(it.key()))
            continue;
        RepairedCloudRows::MarkGone(db, FTable.Table, it.value()->Key);
        if (l.Modify >= 0) {
            TCloudRowWrite write;
            write.Decision = TCloudRowDecision::KeepLocal;
            write.OwnKey = it.key();
            write.SendAgain = true;
            writer.Write(write);
        }
        ARepaired.Gone << it.value()->Key;
    }
    if (lost)
        RepairedCloudRows::SettleLost(db, FTable.Table);
    return written;
}

int TCloudSyncEngine::HoldBackRepaired(TDMSQLite& ALocal, TDMSQLite& AUpload, TCloudSyncUploadedRows* AFingerprints)
{
    const RepairedCloudRows::TRecord record = RepairedCloudRows::Read(ALocal.SQLiteConnection(), FTable.Table);
    if (record.Rows.isEmpty())
        return 0;
    const QStringList columns = TableColumns(AUpload, FTable.Table);
    if (!columns.contains(FTable.RowKeyColumn, Qt::CaseInsensitive))
        return 0;
    int held = 0;
    for (const RepairedCloudRows::TRow& row : record.Rows) {
        QStringList given;
        for (const RepairedCloudRows::TGiven& v : row.Values)
            if (columns.contains(v.Column, Qt::CaseInsensitive) &&
                v.Column.compare(FTable.RowKeyColumn, Qt::CaseInsensitive) != 0 &&
                v.Column.compare(FTable.KeyColumn, Qt::CaseInsensitive) != 0)
                given << v.Column;
        if (given.isEmpty())
            continue;
        TSqlStatement read = AUpload.Prepare(QStringLiteral("SELECT 1 FROM ") +
                                             FTable.Table + QStringLiteral(" WHERE ") + FTable.RowKeyColumn +
                                             QStringLiteral(" = ?"));
        read.BindTextBytes(1, row.Key.toUtf8());
        if (!read.Step())
            continue; // not going up now
        read.Reset();
        // The columns the record still lists hold what the repair gave.
        const QStringList& still = given;
        ++held;
        if (row.NothingRead) {
            // Nothing of it but its place read, and nothing the user sees
            // was written since: an empty row does not go up.
            TSqlStatement drop = AUpload.Prepare(QStringLiteral("DELETE FROM ") + FTable.Table + QStringLiteral(" WHERE ") +
                                                 FTable.RowKeyColumn + QStringLiteral(" = ?"));
            drop.BindTextBytes(1, row.Key.toUtf8());
            drop.Execute();
            if (AFingerprints) {
                const QByteArray key = row.Key.toUtf8();
                std::erase_if(AFingerprints->Rows, [&](const TCloudSyncUploadedRow& r) { return r.Key == key; });
            }
            continue;
        }
        // It goes up without what the repair gave.
        QStringList cleared;
        for (const QString& c : still)
            cleared << c + QStringLiteral(" = NULL");
        TSqlStatement clear = AUpload.Prepare(QStringLiteral("UPDATE ") + FTable.Table + QStringLiteral(" SET ") +
                                              cleared.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                                              FTable.RowKeyColumn + QStringLiteral(" = ?"));
        clear.BindTextBytes(1, row.Key.toUtf8());
        clear.Execute();
    }
    return held;
}

int TCloudSyncEngine::ClearClientModify(TDMSQLite& ALocal, const TCloudSyncUploadedRows& AUploaded,
                                        std::vector<qint64>* ADoubted, TDMSQLite* AUpload)
{
    const QStringList columns = TableColumns(ALocal, FTable.Table);
    const TLayout l = MakeLayout(FTable, columns, columns);
    if (l.RowKey < 0 || l.Modify < 0 || AUploaded.Rows.empty())
        return 0;
    // Numbers made anew, or of another generation, tell nothing about the
    // changes since the upload.
    const TCloudLocalChanges numbers = EnsureCloudLocalChanges(ALocal, FTable.Table);
    const bool comparable = !numbers.MadeNow && numbers.Generation == AUploaded.Generation;
    // Each uploaded row by its rowid (the table's own b-tree): a run that
    // sent a few rows reads a few rows, not the whole table.
    const QString select = QStringLiteral("SELECT rowid, ") + Joined(l.Columns) + QStringLiteral(", ") +
                           CloudLocalChangeNumberSql(FTable.Table) + QStringLiteral(" FROM ") + FTable.Table;
    TSqlStatement read = ALocal.Prepare(select + QStringLiteral(" WHERE rowid = ?"));
    // A row no longer at its rowid (a repair's rebuild, say) by its key.
    TSqlStatement byKey =
        ALocal.Prepare(select + QStringLiteral(" WHERE ") + l.Columns[l.RowKey] + QStringLiteral(" = ? LIMIT 1"));
    TSqlStatement reset = ALocal.Prepare(QStringLiteral("UPDATE ") + FTable.Table +
                                         QStringLiteral(" SET ClientModify = 0, UpdateDT = ? WHERE rowid = ?"));
    const size_t chunk = size_t(std::max(1, FContext.ChunkRows));
    const qint64 total = qint64(AUploaded.Rows.size());
    int cleared = 0;
    TRow cells(size_t(l.Columns.size()));
    TFieldRecordReader record(ALocal, FTable.Table, l);
    // The values a row changed again since was sent with: those the server
    // and this copy agree on now.
    std::optional<TSqlStatement> sentRow;
    std::optional<TLayout> sentLayout;
    const auto sentValues = [&](const QByteArray& key) -> std::optional<TRow> {
        if (!AUpload)
            return std::nullopt;
        if (!sentLayout) {
            sentLayout = MakeLayout(FTable, columns, TableColumns(*AUpload, FTable.Table));
            if (sentLayout->RowKey < 0)
                return std::nullopt;
            sentRow.emplace(AUpload->Prepare(QStringLiteral("SELECT ") + Joined(sentLayout->Columns) +
                                             QStringLiteral(" FROM ") + FTable.Table + QStringLiteral(" WHERE ") +
                                             sentLayout->Columns[sentLayout->RowKey] + QStringLiteral(" = ? LIMIT 1")));
        }
        if (!sentRow)
            return std::nullopt;
        sentRow->BindTextBytes(1, key);
        std::optional<TRow> found;
        if (sentRow->Step()) {
            // In this table's layout; a column the file lacks is not told.
            TRow row(size_t(l.Columns.size()));
            for (int i = 0; i < sentLayout->Columns.size(); ++i) {
                const int at = int(l.Columns.indexOf(sentLayout->Columns[i]));
                if (at >= 0)
                    row[size_t(at)] = ReadCell(*sentRow, i);
            }
            found = std::move(row);
        }
        sentRow->Reset();
        return found;
    };
    for (size_t from = 0; from < AUploaded.Rows.size(); from += chunk) {
        // Read and reset under one write lock: an edit lands before or
        // after the chunk, never between its compare and its reset. The
        // reset is the synchronisation's own: nothing of it is a change.
        FieldChanges::TWriteOrigin transaction(ALocal, FieldChanges::TOrigin::Quiet);
        const size_t to = std::min(AUploaded.Rows.size(), from + chunk);
        for (size_t n = from; n < to; ++n) {
            if (FContext.CheckStop)
                FContext.CheckStop();
            const TCloudSyncUploadedRow& sent = AUploaded.Rows[n];
            qint64 rowId = 0, number = 0;
            const auto fetch = [&](TSqlStatement& st) {
                const bool found = st.Step();
                if (found) {
                    rowId = st.ColumnInt64(0);
                    for (int i = 0; i < l.Columns.size(); ++i)
                        cells[size_t(i)] = ReadCell(st, i + 1);
                    const int at = int(l.Columns.size()) + 1;
                    number = st.ColumnType(at) == TSqlStatement::SqlInteger ? st.ColumnInt64(at) : 0;
                }
                st.Reset();
                return found && KeyText(cells[size_t(l.RowKey)]) == sent.Key;
            };
            read.BindInt64(1, sent.RowId);
            bool found = fetch(read);
            if (!found) {
                byKey.BindTextBytes(1, sent.Key);
                found = fetch(byKey);
            }
            // Gone, or reset since.
            if (!found || !IsMarked(cells[size_t(l.Modify)]))
                continue;
            // Numbers lost or made anew: not told.
            if (!comparable || number < sent.Change) {
                if (ADoubted)
                    ADoubted->push_back(rowId);
                continue;
            }
            // Changed here since: what went up goes from the record, what
            // was changed since stays, over the values sent.
            if (number != sent.Change) {
                if (sent.FieldNumber >= 0) {
                    const std::optional<TRow> values = sentValues(sent.Key);
                    record.Settle(rowId, sent.FieldNumber, values ? &*values : nullptr);
                }
                continue;
            }
            record.Drop(rowId);
            reset.BindInt64(1, FContext.Now);
            reset.BindInt64(2, rowId);
            reset.Execute();
            reset.Reset();
            TellRemovedForGood(FContext, l, cells);
            ++cleared;
            if (FContext.Observe)
                FContext.Observe("reset-row", cleared);
        }
        transaction.Commit();
        if (FContext.Progress)
            FContext.Progress(qint64(to), total);
    }
    return cleared;
}
