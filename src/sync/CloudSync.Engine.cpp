#include "sync/CloudSync.Engine.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/FolderProjectData.h"
#include "core/recovery/RepairReport.h"
#include "core/recovery/RepairedCloudRows.h"
#include "core/SQLite.KeyList.h"
#include "sync/CloudSync.LocalChanges.h"
#include "sync/ProtocolDefine.h"

#include <QHashFunctions>
#include <QSet>

#include <cstring>
#include <optional>

using Platform::TSqlStatement;

namespace {

// One stored value with its storage class.
struct TCell {
    int Type = TSqlStatement::SqlNull;
    qint64 I = 0;
    double D = 0;
    QByteArray B; // text bytes or blob
    bool operator==(const TCell& o) const
    {
        if (Type != o.Type)
            return false;
        switch (Type) {
        case TSqlStatement::SqlInteger: return I == o.I;
        case TSqlStatement::SqlFloat: return D == o.D;
        case TSqlStatement::SqlNull: return true;
        default: return B == o.B;
        }
    }
};
using TRow = std::vector<TCell>;

TCell ReadCell(const TSqlStatement& st, int i)
{
    TCell c;
    c.Type = st.ColumnType(i);
    switch (c.Type) {
    case TSqlStatement::SqlInteger: c.I = st.ColumnInt64(i); break;
    case TSqlStatement::SqlFloat: c.D = st.ColumnDouble(i); break;
    case TSqlStatement::SqlText: c.B = st.ColumnTextBytes(i); break;
    case TSqlStatement::SqlBlob: c.B = st.ColumnBlob(i); break;
    default: break;
    }
    return c;
}

void BindCell(TSqlStatement& st, int index, const TCell& c)
{
    switch (c.Type) {
    case TSqlStatement::SqlInteger: st.BindInt64(index, c.I); break;
    case TSqlStatement::SqlFloat: st.BindDouble(index, c.D); break;
    case TSqlStatement::SqlText: st.BindTextBytes(index, c.B); break;
    case TSqlStatement::SqlBlob: st.BindBlob(index, c.B); break;
    default: st.BindNull(index); break;
    }
}

TCell IntCell(qint64 v)
{
    TCell c;
    c.Type = TSqlStatement::SqlInteger;
    c.I = v;
    return c;
}

TCell FromVariant(const QVariant& v)
{
    TCell c;
    if (v.isNull())
        return c;
    if (v.typeId() == QMetaType::QString) {
        c.Type = TSqlStatement::SqlText;
        c.B = v.toString().toUtf8();
    } else {
        c = IntCell(v.toLongLong());
    }
    return c;
}

QByteArray KeyText(const TCell& c)
{
    switch (c.Type) {
    case TSqlStatement::SqlInteger: return QByteArray::number(c.I);
    case TSqlStatement::SqlFloat: return QByteArray::number(c.D, 'g', 17);
    case TSqlStatement::SqlNull: return {};
    default: return c.B;
    }
}

enum class TRule { Plain, Parent, Cleared, FileName, NeverWritten, UpdateDT, ClientModify };

// A column the download leaves as this installation holds it in a row it
// already has.
bool KeepsLocal(TRule rule)
{
    return rule == TRule::NeverWritten || rule == TRule::Cleared;
}

// The columns of one table as both files declare them, with each one's
// rule.
struct TLayout {
    QStringList Columns;
    std::vector<TRule> Rules;
    std::vector<TCell> NewRowValues; // NeverWritten: the value of a new row
    int Key = -1;
    int RowKey = -1;
    int Modify = -1;
    int DeleteFlag = -1;
    std::vector<int> Compared; // every column but UpdateDT and ClientModify
};

TLayout MakeLayout(const TCloudSyncTable& t, const QStringList& a, const QStringList& b)
{
    TLayout l;
    for (const QString& c : a)
        if (b.contains(c, Qt::CaseInsensitive))
            l.Columns << c;
    for (int i = 0; i < l.Columns.size(); ++i) {
        const QString& c = l.Columns[i];
        const auto is = [&](const QString& name) { return c.compare(name, Qt::CaseInsensitive) == 0; };
        const auto in = [&](const QStringList& list) { return list.contains(c, Qt::CaseInsensitive); };
        TRule rule = TRule::Plain;
        TCell newValue;
        if (is(QStringLiteral("UpdateDT")))
            rule = TRule::UpdateDT;
        else if (is(QStringLiteral("ClientModify")))
            rule = TRule::ClientModify;
        else if (!t.ParentColumn.isEmpty() && is(t.ParentColumn) &&
                 std::none_of(t.NeverWritten.begin(), t.NeverWritten.end(),
                              [&](const auto& p) { return is(p.first); }))
            rule = TRule::Parent;
        else if (in(t.ClearedColumns))
            rule = TRule::Cleared;
        else if (in(t.FileNameColumns))
            rule = TRule::FileName;
        for (const auto& [name, value] : t.NeverWritten)
            if (is(name)) {
                rule = TRule::NeverWritten;
                newValue = FromVariant(value);
            }
        l.Rules.push_back(rule);
        l.NewRowValues.push_back(newValue);
        if (is(t.KeyColumn))
            l.Key = i;
        if (is(t.RowKeyColumn))
            l.RowKey = i;
        if (rule == TRule::ClientModify)
            l.Modify = i;
        if (is(QStringLiteral("DeleteFlag")))
            l.DeleteFlag = i;
        if (rule != TRule::UpdateDT && rule != TRule::ClientModify)
            l.Compared.push_back(i);
    }
    return l;
}

bool IsRootText(const QByteArray& bytes)
{
    return bytes.size() == 36 && IsAccountRootID(QString::fromLatin1(bytes));
}

// The copy rule on a row read in the layout's order. isNew: the row is
// appended (NeverWritten columns take their value).
TRow Apply(const TCloudSyncTable& /*table*/, const TLayout& l, const TRow& in, qint64 now, bool isNew)
{
    TRow out = in;
    for (size_t i = 0; i < out.size(); ++i) {
        TCell& c = out[i];
        switch (l.Rules[i]) {
        case TRule::Parent:
            if (c.Type == TSqlStatement::SqlText && IsRootText(c.B))
                c = TCell();
            break;
        case TRule::Cleared: c = TCell(); break;
        case TRule::FileName:
            if (c.Type == TSqlStatement::SqlText) {
                const qsizetype slash = std::max(c.B.lastIndexOf('/'), c.B.lastIndexOf('\\'));
                if (slash >= 0)
                    c.B = c.B.mid(slash + 1);
            }
            break;
        case TRule::NeverWritten:
            if (isNew)
                c = l.NewRowValues[i];
            break;
        case TRule::UpdateDT: c = IntCell(now); break;
        case TRule::ClientModify: c = IntCell(0); break;
        case TRule::Plain: break;
        }
    }
    return out;
}

QString Joined(const QStringList& columns, const QString& prefix = {})
{
    QStringList parts;
    for (const QString& c : columns)
        parts << prefix + c;
    return parts.join(QStringLiteral(", "));
}

QString InsertSql(const QString& table, const QStringList& columns, bool replace)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return (replace ? QStringLiteral("INSERT OR REPLACE INTO ") : QStringLiteral("INSERT INTO ")) + table +
           QStringLiteral(" (") + Joined(columns) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

// A row of a chunk read before it is written, so that no statement reads a
// table while the same connection writes it.
struct TReadRow {
    qint64 RowId = 0;
    TRow Cells;
};

// Reads up to AChunk rows after AAfter (by rowid) of a statement that
// takes the last rowid as parameter 1 and selects rowid first.
std::vector<TReadRow> ReadChunk(TSqlStatement& st, qint64 after, int columns)
{
    std::vector<TReadRow> rows;
    st.Reset();
    st.BindInt64(1, after);
    while (st.Step()) {
        TReadRow r;
        r.RowId = st.ColumnInt64(0);
        r.Cells.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i)
            r.Cells.push_back(ReadCell(st, i + 1));
        rows.push_back(std::move(r));
    }
    st.Reset();
    return rows;
}

// Tells the context of a row written as it is now stored, when it may be
// removed for good (any DeleteFlag but an integer other than 2 or NULL: a
// value stored in another class is told too).
void TellRemovedForGood(const TCloudSyncContext& context, const TLayout& l, const TRow& row)
{
    if (!context.RemovedForGood || l.DeleteFlag < 0)
        return;
    const TCell& flag = row[size_t(l.DeleteFlag)];
    if (flag.Type == TSqlStatement::SqlNull || (flag.Type == TSqlStatement::SqlInteger && flag.I != 2))
        return;
    if (l.RowKey < 0) {
        context.RemovedForGood(nullptr);
        return;
    }
    const QByteArray key = KeyText(row[size_t(l.RowKey)]);
    context.RemovedForGood(&key);
}

// ClientModify 1: a local change not uploaded yet.
bool IsMarked(const TCell& c)
{
    return c.Type == TSqlStatement::SqlInteger && c.I == 1;
}

qint64 Count(TDMSQLite& db, const QString& sql)
{
    qint64 n = 0;
    db.SQLStream(sql, {}, [&n](TSqlStatement& st) { n = st.ColumnInt64(0); });
    return n;
}

// The local side of a merge of downloaded rows: the statements that write
// a row as the layout has it, and the local rows met so far by key (the
// whole table at once where the table is read whole, else those of each
// chunk's keys, listed in a temporary key table named keyList).
class TLocalRows {
public:
    struct TLocal {
        qint64 RowId;
        TRow Cells;
    };

    TLocalRows(const TCloudSyncTable& table, const TLayout& layout, TDMSQLite& local, const QString& keyList)
        : FTable(table), FLayout(layout), FLocal(local),
          FSelect(QStringLiteral("SELECT rowid, ") + Joined(layout.Columns) + QStringLiteral(" FROM ") + table.Table),
          FKeyList(local, keyList)
    {
        QStringList sets;
        for (int i = 0; i < layout.Columns.size(); ++i)
            if (!KeepsLocal(layout.Rules[size_t(i)])) {
                sets << layout.Columns[i] + QStringLiteral(" = ?");
                FWrittenCells.push_back(i);
            }
        const QString orReplace = table.TakesRowKey() ? QStringLiteral("OR REPLACE ") : QString();
        FUpdate.emplace(local.Prepare(QStringLiteral("UPDATE ") + orReplace + table.Table + QStringLiteral(" SET ") +
                                      sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?")));
        FInsert.emplace(local.Prepare(InsertSql(table.Table, layout.Columns, table.TakesRowKey())));
        if (table.WholeTable)
            local.SQLStream(FSelect, {}, [this](TSqlStatement& st) { Keep(st); });
    }

    // The local rows of the downloaded chunk's keys (a table read whole
    // holds them already).
    void LoadFor(const std::vector<TReadRow>& rows)
    {
        if (FTable.WholeTable)
            return;
        QStringList keys;
        for (const TReadRow& r : rows)
            keys << QString::fromUtf8(KeyText(r.Cells[size_t(FLayout.Key)]));
        FRows.clear();
        FKeyList.Fill(keys);
        FLocal.SQLStream(FSelect + QStringLiteral(" WHERE ") + FTable.KeyColumn + QStringLiteral(" IN (") +
                             FKeyList.SelectSQL() + QLatin1Char(')'),
                         {}, [this](TSqlStatement& st) { Keep(st); });
        FKeyList.Clear();
    }

    TLocal* Find(const QByteArray& key)
    {
        const auto found = FRows.find(key);
        return found == FRows.end() ? nullptr : &found.value();
    }

    // Writes the cells the merge writes of an existing row.
    void Update(TLocal& row, const TRow& cells)
    {
        int p = 1;
        for (int i : FWrittenCells)
            BindCell(*FUpdate, p++, cells[size_t(i)]);
        FUpdate->BindInt64(p, row.RowId);
        FUpdate->Execute();
        FUpdate->Reset();
        row.Cells = cells;
    }

    void Insert(const QByteArray& key, const TRow& cells)
    {
        for (size_t i = 0; i < cells.size(); ++i)
            BindCell(*FInsert, int(i) + 1, cells[i]);
        FInsert->Execute();
        FInsert->Reset();
        FRows.insert(key, TLocal{FLocal.SQLiteConnection().LastInsertRowId(), cells});
    }

private:
    void Keep(TSqlStatement& st)
    {
        TLocal row{st.ColumnInt64(0), {}};
        for (int i = 0; i < FLayout.Columns.size(); ++i)
            row.Cells.push_back(ReadCell(st, i + 1));
        FRows.insert(KeyText(row.Cells[size_t(FLayout.Key)]), std::move(row));
    }

    const TCloudSyncTable& FTable;
    const TLayout& FLayout;
    TDMSQLite& FLocal;
    const QString FSelect;
    TSQLiteKeyList FKeyList;
    std::vector<int> FWrittenCells;
    std::optional<TSqlStatement> FUpdate;
    std::optional<TSqlStatement> FInsert;
    QHash<QByteArray, TLocal> FRows;
};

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
        (noted ? QStringLiteral(", ") + CloudLocalChangeNumberSql(FTable.Table) : QString()) + QStringLiteral(" FROM ") +
        FTable.Table + QStringLiteral(" WHERE rowid > ?") + where + QStringLiteral(" ORDER BY rowid LIMIT ") +
        QString::number(FContext.ChunkRows));
    TSqlStatement insert = AUpload.Prepare(InsertSql(FTable.Table, l.Columns, false));
    qint64 after = std::numeric_limits<qint64>::min();
    int copied = 0;
    for (;;) {
        std::vector<TReadRow> rows = ReadChunk(read, after, int(l.Columns.size()) + (noted ? 1 : 0));
        if (rows.empty())
            break;
        TDMSQLiteTransaction transaction(AUpload);
        for (TReadRow& r : rows) {
            if (FContext.CheckStop)
                FContext.CheckStop();
            if (noted) {
                const TCell number = r.Cells.back();
                r.Cells.pop_back();
                // Only rows marked now can be reset after the upload.
                if (IsMarked(r.Cells[size_t(l.Modify)]))
                    AUploaded->Rows.push_back({r.RowId, KeyText(r.Cells[size_t(l.RowKey)]),
                                               number.Type == TSqlStatement::SqlInteger ? number.I : 0});
            }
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

    // The conflict file's insert, made on the first conflict.
    std::optional<TSqlStatement> conflictInsert;
    QStringList conflictColumns;
    TDMSQLite* conflictDb = nullptr;

    TLocalRows local(FTable, l, ALocal, QStringLiteral("CloudSyncMergeKeys"));
    std::optional<TSqlStatement> markChanged;
    if (FContext.ServerWentBack && l.Modify >= 0)
        markChanged.emplace(ALocal.Prepare(QStringLiteral("UPDATE ") + FTable.Table +
                                           QStringLiteral(" SET ClientModify = 1 WHERE rowid = ?")));
    TSqlStatement read = ADownload.Prepare(QStringLiteral("SELECT rowid, ") + Joined(l.Columns) +
                                           QStringLiteral(" FROM ") + FTable.Table +
                                           QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT ") +
                                           QString::number(FContext.ChunkRows));
    qint64 after = std::numeric_limits<qint64>::min();
    qint64 done = 0;
    for (;;) {
        const std::vector<TReadRow> rows = ReadChunk(read, after, int(l.Columns.size()));
        if (rows.empty())
            break;
        after = rows.back().RowId;
        std::vector<TRow> conflicts;
        TDMSQLiteTransaction transaction(ALocal);
        local.LoadFor(rows);
        for (const TReadRow& r : rows) {
            if (FContext.CheckStop)
                FContext.CheckStop();
            ++done;
            const QByteArray key = KeyText(r.Cells[size_t(l.Key)]);
            if (r.Cells[size_t(l.Key)].Type == TSqlStatement::SqlNull)
                continue; // a row without its key cannot be matched
            TLocalRows::TLocal* found = local.Find(key);
            if (found) {
                const TRow mine = Apply(FTable, l, found->Cells, FContext.Now, false);
                const TRow theirs = Apply(FTable, l, r.Cells, FContext.Now, false);
                bool changedHere = l.Modify >= 0 && IsMarked(found->Cells[size_t(l.Modify)]);
                bool differs = false;
                for (int i : l.Compared)
                    if (!KeepsLocal(l.Rules[size_t(i)]) && !(mine[size_t(i)] == theirs[size_t(i)]))
                        differs = true;
                if (differs && !changedHere && FContext.ServerWentBack && markChanged) {
                    // The account's copy went back: this copy holds what it
                    // lost, or what another device changed since (kept
                    // both ways, as a conflict).
                    markChanged->BindInt64(1, found->RowId);
                    markChanged->Execute();
                    markChanged->Reset();
                    found->Cells[size_t(l.Modify)] = TCell{TSqlStatement::SqlInteger, 1, 0, {}};
                    changedHere = true;
                }
                if (changedHere && differs) {
                    if (!FContext.InDoubt || !FContext.InDoubt(found->RowId)) {
                        conflicts.push_back(r.Cells);
                        ++count.Conflicts;
                        continue;
                    }
                    // Sent before in an upload whose fate is not known: the
                    // server's row may be a newer edit made over it.
                    conflicts.push_back(found->Cells);
                    ++count.Doubted;
                }
                local.Update(*found, theirs);
                TellRemovedForGood(FContext, l, theirs);
            } else {
                const TRow theirs = Apply(FTable, l, r.Cells, FContext.Now, true);
                local.Insert(key, theirs);
                TellRemovedForGood(FContext, l, theirs);
            }
            ++count.Written;
            if (FContext.Observe)
                FContext.Observe("merge-row", count.Written);
        }
        // The rows kept out (the server's, or local ones in doubt) are safe
        // in the conflict file before the chunk that kept them out commits.
        if (!conflicts.empty() && FContext.ConflictFile) {
            if (!conflictDb) {
                conflictDb = &FContext.ConflictFile();
                conflictColumns.clear();
                const QStringList target = TableColumns(*conflictDb, FTable.Table);
                for (const QString& c : l.Columns)
                    if (target.contains(c, Qt::CaseInsensitive))
                        conflictColumns << c;
                conflictInsert.emplace(conflictDb->Prepare(InsertSql(FTable.Table, conflictColumns, false)));
            }
            TDMSQLiteTransaction conflictTransaction(*conflictDb);
            for (const TRow& row : conflicts) {
                int p = 1;
                for (int i = 0; i < l.Columns.size(); ++i)
                    if (conflictColumns.contains(l.Columns[i]))
                        BindCell(*conflictInsert, p++, row[size_t(i)]);
                conflictInsert->Execute();
                conflictInsert->Reset();
            }
            conflictTransaction.Commit();
        }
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
    const auto has = [](const QStringList& columns, const QString& column) {
        return columns.contains(column, Qt::CaseInsensitive);
    };
    // A row that cannot be marked to go up again is never touched.
    if (!has(local, FTable.KeyColumn) || !has(TableColumns(ADownload, FTable.Table), FTable.KeyColumn) ||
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
    std::optional<TSqlStatement> mark;
    if (deleteFlag)
        mark.emplace(ALocal.Prepare(QStringLiteral("UPDATE ") + FTable.Table +
                                    QStringLiteral(" SET DeleteFlag = 2, UpdateDT = ? WHERE rowid = ?")));
    TSqlStatement resend = ALocal.Prepare(QStringLiteral("UPDATE ") + FTable.Table +
                                          QStringLiteral(" SET ClientModify = 1 WHERE rowid = ?"));
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        const std::vector<TReadRow> rows = ReadChunk(read, after, 2);
        if (rows.empty())
            break;
        after = rows.back().RowId;
        TDMSQLiteTransaction transaction(ALocal);
        for (const TReadRow& r : rows) {
            if (FContext.CheckStop)
                FContext.CheckStop();
            if (r.Cells[0].Type == TSqlStatement::SqlNull)
                continue;
            const QByteArray key = KeyText(r.Cells[0]);
            if (held.contains(key))
                continue;
            if (mark && removed.contains(key)) {
                mark->BindInt64(1, FContext.Now);
                mark->BindInt64(2, r.RowId);
                mark->Execute();
                mark->Reset();
                if (FContext.RemovedForGood) {
                    const QByteArray own = KeyText(r.Cells[1]);
                    FContext.RemovedForGood(ownKey ? &own : nullptr);
                }
                ++count.Removed;
                continue;
            }
            // Nobody removed it as far as the server knows: the account's
            // copy never got it, or lost it. It goes up again.
            resend.BindInt64(1, r.RowId);
            resend.Execute();
            resend.Reset();
            ++count.Resent;
        }
        transaction.Commit();
    }
    return count;
}

namespace {

int Position(const TLayout& l, const QString& column)
{
    for (int i = 0; i < l.Columns.size(); ++i)
        if (l.Columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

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

    TLocalRows local(FTable, l, ALocal, QStringLiteral("CloudSyncRepairKeys"));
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
        TDMSQLiteTransaction transaction(ALocal);
        local.LoadFor(rows);
        for (const TReadRow& r : rows) {
            if (FContext.CheckStop)
                FContext.CheckStop();
            if (r.Cells[size_t(l.Key)].Type == TSqlStatement::SqlNull)
                continue;
            const QByteArray key = KeyText(r.Cells[size_t(l.Key)]);
            TLocalRows::TLocal* found = local.Find(key);
            if (!found) {
                if (!lost)
                    continue;
                const TRow theirs = Apply(FTable, l, r.Cells, FContext.Now, true);
                local.Insert(key, theirs);
                TellRemovedForGood(FContext, l, theirs);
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
            for (const RepairedCloudRows::TGiven& v : given.Values) {
                const int i = Position(l, v.Column);
                if (i >= 0 && i == name)
                    nameGiven = true;
                if (i < 0 || i == l.Modify || KeepsLocal(l.Rules[size_t(i)]) ||
                    l.Rules[size_t(i)] == TRule::UpdateDT)
                    continue;
                out[size_t(i)] = theirs[size_t(i)];
            }
            // A removal of a record whose name the repair gave removed what
            // the user could not tell apart: the record is as the server
            // holds it.
            if (nameGiven && l.DeleteFlag >= 0)
                out[size_t(l.DeleteFlag)] = theirs[size_t(l.DeleteFlag)];
            // Nothing of the user's left to go up.
            if (l.Modify >= 0 && IsMarked(out[size_t(l.Modify)]) &&
                std::all_of(l.Compared.begin(), l.Compared.end(),
                            [&](int i) { return KeepsLocal(l.Rules[size_t(i)]) || out[size_t(i)] == theirs[size_t(i)]; }))
                out[size_t(l.Modify)] = IntCell(0);
            RepairedCloudRows::Settle(db, FTable.Table, given.Key);
            bool differs = l.Modify >= 0 && !(out[size_t(l.Modify)] == found->Cells[size_t(l.Modify)]);
            for (int i : l.Compared)
                if (!KeepsLocal(l.Rules[size_t(i)]) && !(out[size_t(i)] == found->Cells[size_t(i)]))
                    differs = true;
            if (!differs)
                continue;
            local.Update(*found, out);
            TellRemovedForGood(FContext, l, out);
            ++written;
            if (FContext.Observe)
                FContext.Observe("repair-row", written);
        }
        transaction.Commit();
    }
    // The server never held them: they stay here, kept as a change of this
    // machine (never taken for a row removed elsewhere), and are told.
    TSqlStatement mark = ALocal.Prepare(QStringLiteral("UPDATE ") + FTable.Table + QStringLiteral(" SET ClientModify = 1 WHERE ") +
                                        FTable.RowKeyColumn + QStringLiteral(" = ?"));
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        if (met.contains(it.key()))
            continue;
        RepairedCloudRows::MarkGone(db, FTable.Table, it.value()->Key);
        if (l.Modify >= 0) {
            mark.BindTextBytes(1, it.key());
            mark.Execute();
            mark.Reset();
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
                                        std::vector<qint64>* ADoubted)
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
    for (size_t from = 0; from < AUploaded.Rows.size(); from += chunk) {
        // Read and reset under one write lock: an edit lands before or
        // after the chunk, never between its compare and its reset.
        TDMSQLiteTransaction transaction(ALocal);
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
            // Changed here since.
            if (number != sent.Change)
                continue;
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
