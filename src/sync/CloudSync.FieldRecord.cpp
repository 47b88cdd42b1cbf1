/*
 * Stores, per local row, which columns changed here, and turns those database records into the
 * entries MergeFields works on and back again. A download calls Read, merges, and passes the
 * entries left to Write; an upload notes the number from NumberSql while it reads the row and
 * gives it to Settle once the server has the values. Records are found by table name and rowid,
 * and an entry's name is a column, the whole-row mark, or empty for a row made here. Statements
 * are prepared at first use and kept.
 */
#include "sync/CloudSync.FieldRecord.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/FieldChanges.h"

using namespace CloudSyncCells;
using Platform::TSqlStatement;

namespace {

const QString Record = QLatin1String(FieldChanges::RecordTable);

} // namespace

// Whether the file keeps a record is asked once, here, and holds for the object's life. The
// database and the layout are held by reference and must outlive it.
TFieldRecordReader::TFieldRecordReader(TDMSQLite& ALocal, const QString& ATable, const TLayout& ALayout)
    : FLocal(ALocal), FTable(ATable), FLayout(ALayout), FKept(FieldChanges::Kept(ALocal.SQLiteConnection()))
{
}

// ASql counts only at the first call for a given optional, so each optional must go with one fixed
// text.
TSqlStatement& TFieldRecordReader::Statement(std::optional<TSqlStatement>& AStatement, const QString& ASql)
{
    if (!AStatement)
        AStatement.emplace(FLocal.Prepare(ASql));
    return *AStatement;
}

// The result refers to the outer statement's current row by the table's own name, so that
// statement must not alias the table. MAX is needed because one row can have an entry per column.
QString TFieldRecordReader::NumberSql(const QString& ATable)
{
    QString name = ATable;
    name.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("(SELECT MAX(Number) FROM %1 WHERE TableName = '%2' AND RowNo = %3.rowid)")
        .arg(Record, name, ATable);
}

TFieldEntries TFieldRecordReader::Read(qint64 ARowId)
{
    TFieldEntries entries;
    if (!FKept) {
        entries.Unrecorded = true;
        return entries;
    }
    TSqlStatement& st = Statement(FRead, QStringLiteral("SELECT ColumnName, Origin, HasBase, Base FROM %1 WHERE "
                                                        "TableName = ? AND RowNo = ?")
                                             .arg(Record));
    st.BindText(1, FTable);
    st.BindInt64(2, ARowId);
    while (st.Step()) {
        const QString column = st.ColumnText(0);
        const int origin = int(st.ColumnInt64(1));
        if (column == QLatin1String(FieldChanges::WholeRow)) {
            entries.WholeRow = true;
        } else if (column.isEmpty()) {
            entries.NewRow = origin;
        } else {
            // An entry of a column outside the layout is left out of the merge; Write leaves it in
            // the table too.
            const int i = Position(FLayout, column);
            if (i >= 0)
                entries.Fields.push_back({i, origin, st.ColumnInt64(2) != 0, ReadCell(st, 3)});
        }
    }
    st.Reset();
    return entries;
}

// Removes every entry of the row, those of columns outside the layout included, unlike Write.
void TFieldRecordReader::Drop(qint64 ARowId)
{
    if (!FKept)
        return;
    TSqlStatement& st =
        Statement(FDelete, QStringLiteral("DELETE FROM %1 WHERE TableName = ? AND RowNo = ?").arg(Record));
    st.BindText(1, FTable);
    st.BindInt64(2, ARowId);
    st.Execute();
    st.Reset();
}

// Replaces by deleting and inserting, so an empty list clears the row's entries for this layout.
void TFieldRecordReader::Write(qint64 ARowId, const std::vector<TFieldEntry>& AEntries)
{
    if (!FKept)
        return;
    // Entries of columns this layout does not know (a column the server's
    // file lacks) stay as they are.
    if (!FClear) {
        // The empty name goes too: otherwise a row once merged would be read as made here again.
        QStringList names{QStringLiteral("''"), QStringLiteral("'*'")};
        for (QString c : FLayout.Columns)
            names << QLatin1Char('\'') + c.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        FClear.emplace(FLocal.Prepare(QStringLiteral("DELETE FROM %1 WHERE TableName = ? AND RowNo = ? AND ColumnName IN (%2)")
                                          .arg(Record, names.join(QStringLiteral(", ")))));
    }
    FClear->BindText(1, FTable);
    FClear->BindInt64(2, ARowId);
    FClear->Execute();
    FClear->Reset();
    TSqlStatement& insert = Statement(
        FInsert, QStringLiteral("INSERT OR REPLACE INTO %1 (TableName, RowNo, ColumnName, Origin, HasBase, Base, Number, "
                                "ChangedAt) VALUES (?, ?, ?, ?, ?, ?, (SELECT Number FROM %1 WHERE TableName = '' AND "
                                "RowNo = 0 AND ColumnName = ''), CAST(strftime('%s', 'now', 'localtime') AS INTEGER))")
                     .arg(Record));
    for (const TFieldEntry& e : AEntries) {
        insert.BindText(1, FTable);
        insert.BindInt64(2, ARowId);
        insert.BindText(3, FLayout.Columns[e.Column]);
        insert.BindInt64(4, e.Origin);
        insert.BindInt64(5, e.HasBase ? 1 : 0);
        // HasBase tells a base that is NULL from no base at all.
        BindCell(insert, 6, e.HasBase ? e.Base : TCell());
        insert.Execute();
        insert.Reset();
    }
}

void TFieldRecordReader::MarkNew(qint64 ARowId)
{
    if (!FKept)
        return;
    // Shares FInsert with Write, and whichever runs first prepares it for both, so the two texts
    // and their parameter order must stay alike.
    TSqlStatement& insert = Statement(
        FInsert, QStringLiteral("INSERT OR REPLACE INTO %1 (TableName, RowNo, ColumnName, Origin, HasBase, Base, Number, "
                                "ChangedAt) VALUES (?, ?, ?, ?, ?, ?, (SELECT Number FROM %1 WHERE TableName = '' AND "
                                "RowNo = 0 AND ColumnName = ''), CAST(strftime('%s', 'now', 'localtime') AS INTEGER))")
                     .arg(Record));
    insert.BindText(1, FTable);
    insert.BindInt64(2, ARowId);
    insert.BindText(3, QString());
    insert.BindInt64(4, int(FieldChanges::TOrigin::User));
    insert.BindInt64(5, 0);
    BindCell(insert, 6, TCell());
    insert.Execute();
    insert.Reset();
}

// With entries numbered 5 and 9 and ANumber 7, the first is deleted and the second stays, as its
// change came after the row was read. Without ASent the second keeps its old base.
void TFieldRecordReader::Settle(qint64 ARowId, qint64 ANumber, const TRow* ASent)
{
    if (!FKept)
        return;
    TSqlStatement& done = Statement(
        FDone, QStringLiteral("DELETE FROM %1 WHERE TableName = ? AND RowNo = ? AND Number <= ?").arg(Record));
    done.BindText(1, FTable);
    done.BindInt64(2, ARowId);
    done.BindInt64(3, ANumber);
    done.Execute();
    done.Reset();
    if (!ASent)
        return;
    // What went up is what the row and the server agree on now.
    TSqlStatement& later =
        Statement(FLater, QStringLiteral("SELECT ColumnName FROM %1 WHERE TableName = ? AND RowNo = ?").arg(Record));
    later.BindText(1, FTable);
    later.BindInt64(2, ARowId);
    QStringList columns;
    while (later.Step())
        columns << later.ColumnText(0);
    // The names are collected and the read ended before the same table is updated below.
    later.Reset();
    TSqlStatement& rebase = Statement(
        FRebase, QStringLiteral("UPDATE %1 SET HasBase = 1, Base = ? WHERE TableName = ? AND RowNo = ? AND ColumnName = ?")
                     .arg(Record));
    for (const QString& column : columns) {
        const int i = Position(FLayout, column);
        if (i < 0)
            continue;
        // If B was sent and the field is C by now, the base becomes B: a later download that
        // brings B then keeps C without a conflict.
        BindCell(rebase, 1, (*ASent)[size_t(i)]);
        rebase.BindText(2, FTable);
        rebase.BindInt64(3, ARowId);
        rebase.BindText(4, column);
        rebase.Execute();
        rebase.Reset();
    }
}
