/*
 * Carries rows between SQLite statements and memory with each value's storage class kept, and
 * decides what a column becomes when its row is copied into another file. MakeLayout picks the
 * shared columns and gives each one rule; Rules and NewRowValues run parallel to Columns, and a
 * row must be read in that same order, since Apply, Compared and TellRemovedForGood find cells by
 * position alone. ReadChunk gathers rows, Apply derives the row to write, and BindCell hands cells
 * to a statement. Nothing is remembered between calls.
 */
#include "sync/CloudSync.Cells.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/FolderProjectData.h"

#include <algorithm>

namespace CloudSyncCells {

using Platform::TSqlStatement;

// Fills only the member that belongs to the storage class. NULL leaves the defaults, so integer 1,
// real 1.0 and text "1" stay three different cells.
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

// The index counts from 1, as SQLite numbers parameters, while ReadCell counts result columns from
// 0.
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

// Anything that is neither null nor a string goes through toLongLong, so this suits integers and
// booleans only.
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

// Drops the storage class: integer 12 and text "12" give the same key. NULL and empty text both
// give an empty one.
QByteArray KeyText(const TCell& c)
{
    switch (c.Type) {
    case TSqlStatement::SqlInteger: return QByteArray::number(c.I);
    // 17 significant digits keep any two different doubles apart.
    case TSqlStatement::SqlFloat: return QByteArray::number(c.D, 'g', 17);
    case TSqlStatement::SqlNull: return {};
    default: return c.B;
    }
}


// Apply does not ask this: it empties Cleared cells and, for an existing row, passes NeverWritten
// ones through, so keeping the local value is the caller's part.
bool KeepsLocal(TRule rule)
{
    return rule == TRule::NeverWritten || rule == TRule::Cleared;
}

int Position(const TLayout& l, const QString& column)
{
    for (int i = 0; i < l.Columns.size(); ++i)
        if (l.Columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Order and spelling of the columns come from a; a column that b lacks is dropped, and a position
// such as Key stays -1 when its column is not shared.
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
        else if (in(t.LaterColumns))
            rule = TRule::Later;
        // Runs after the chain above, where the first match wins, and overrides its choice. A
        // ClientModify column listed here would therefore leave Modify at -1 and be compared.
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

namespace {

bool IsRootText(const QByteArray& bytes)
{
    return bytes.size() == 36 && IsAccountRootID(QString::fromLatin1(bytes));
}

} // namespace

// The row may not be longer than the layout. ClientModify becomes 0, so IsMarked is false for the
// row that results.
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
                // Either separator counts, whichever comes last: in "C:\a/b.txt" that is position
                // 4, which leaves "b.txt".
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
        case TRule::Plain:
        case TRule::Later: break;
        }
    }
    return out;
}

// Repeats what Apply does to parents and file names. The two must change together, or a copied row
// would no longer compare equal to its source.
TCell Compared(const TLayout& l, int column, const TCell& c)
{
    TCell out = c;
    switch (l.Rules[size_t(column)]) {
    case TRule::Parent:
        if (out.Type == TSqlStatement::SqlText && IsRootText(out.B))
            out = TCell();
        break;
    case TRule::FileName:
        if (out.Type == TSqlStatement::SqlText) {
            const qsizetype slash = std::max(out.B.lastIndexOf('/'), out.B.lastIndexOf('\\'));
            if (slash >= 0)
                out.B = out.B.mid(slash + 1);
        }
        break;
    default: break;
    }
    return out;
}

QString Joined(const QStringList& columns, const QString& prefix)
{
    QStringList parts;
    for (const QString& c : columns)
        parts << prefix + c;
    return parts.join(QStringLiteral(", "));
}

// The marks follow the column order, so column i is bound at i + 1. At least one column is needed.
// With replace, SQLite deletes the conflicting row first, and columns not named here fall back to
// their defaults.
QString InsertSql(const QString& table, const QStringList& columns, bool replace)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return (replace ? QStringLiteral("INSERT OR REPLACE INTO ") : QStringLiteral("INSERT INTO ")) + table +
           QStringLiteral(" (") + Joined(columns) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

// To go on, pass the RowId of the last row returned; an empty result is the end.
std::vector<TReadRow> ReadChunk(TSqlStatement& st, qint64 after, int columns)
{
    std::vector<TReadRow> rows;
    // A statement that has been stepped must be reset before SQLite accepts new bindings.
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
    // Ends the read, so that the rows can be written on the same connection.
    st.Reset();
    return rows;
}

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
    // The callback gets the address of a local, valid only during the call; null above stands for
    // a layout without a row key.
    const QByteArray key = KeyText(row[size_t(l.RowKey)]);
    context.RemovedForGood(&key);
}

bool IsMarked(const TCell& c)
{
    return c.Type == TSqlStatement::SqlInteger && c.I == 1;
}

// The query should yield a single number: of several rows the last one counts, and none gives 0.
qint64 Count(TDMSQLite& db, const QString& sql)
{
    qint64 n = 0;
    db.SQLStream(sql, {}, [&n](TSqlStatement& st) { n = st.ColumnInt64(0); });
    return n;
}

} // namespace CloudSyncCells
