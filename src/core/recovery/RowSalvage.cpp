/*
 * Copies one table row by row from a damaged SQLite database into a target one and reports what
 * could not be kept. Copy drives it: an ordered scan inserts sound rows at once, and where a page
 * fails, Seek decides whether the next row is read value by value or Skip looks for the next
 * readable place. Rows read only in part wait in FPending, gain values from rows found on pages
 * and from indexes, and are written last. FWritten, FPending and FPageRows are keyed by rowid,
 * which keeps these sources from writing a row twice.
 */
#include "core/recovery/RowSalvage.h"

#include "core/recovery/NewRecordValues.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataMgr.h"

#include <algorithm>
#include <limits>

namespace Repair {

namespace {

// Entries of an index read whole, or rows looked for, between two reports
// of the progress (each a moment at which the repair can be stopped).
constexpr int EntriesPerReport = 4096;

} // namespace

// Takes the columns and indexes from the source's schema, works out what stands in for a value
// that does not read, and prepares the insert and the scan. Both statements use the rowid by name,
// so the table must have one.
TTableCopy::TTableCopy(Platform::TSqlDatabase& source, Platform::TSqlDatabase& target, const QString& table,
                       const QStringList& indexes, TRepairReport& report, TCopyHooks hooks, qint64 now)
    : FSource(source), FTable(table), FReport(report), FHooks(std::move(hooks))
{
    // cid, name, type, notnull, dflt_value, pk
    Platform::TSqlStatement info(FSource, QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(table)));
    // Counts the key columns: SQLite makes a column an alias of the rowid only when it is the
    // whole primary key, so an INTEGER column within a key of two does not count.
    int keys = 0;
    while (info.Step()) {
        FColumns.append({info.ColumnText(1), info.ColumnText(2), info.ColumnInt64(3) != 0, info.ColumnInt64(5) != 0,
                         info.ColumnIsNull(4) ? QString() : info.ColumnText(4)});
        keys += FColumns.last().Key ? 1 : 0;
    }
    // An INTEGER PRIMARY KEY is the rowid itself.
    for (int i = 0; i < FColumns.size(); ++i)
        if (keys == 1 && FColumns.at(i).Key
            && FColumns.at(i).Type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            FRowIdColumn = i;
    for (const QString& index : indexes) {
        // seqno, cid, name
        Platform::TSqlStatement columns(FSource, QStringLiteral("PRAGMA index_info(%1)").arg(Quoted(index)));
        // Positions in FColumns, in the order of the index. An indexed expression has no column
        // name, matches nothing and is left out.
        QList<int> held;
        while (columns.Step()) {
            const QString name = columns.ColumnText(2);
            for (int i = 0; i < FColumns.size(); ++i)
                if (FColumns.at(i).Name == name && !held.contains(i))
                    held << i;
        }
        FIndexes.append({index, held});
    }
    const QString name = NameColumn(table);
    FUserRecords = RecordKind(table) != nullptr;
    FProgram = ProgramTable(table);
    const bool recycled = DeletedWhenUnknown(table);
    for (int i = 0; i < FColumns.size(); ++i) {
        const TColumn& column = FColumns.at(i);
        if (column.Name == name)
            FNameColumn = i;
        if (recycled && column.Name == QLatin1String("DeleteFlag"))
            FDeleteFlagColumn = i;
        if (recycled && column.Name == QLatin1String("ClientModify"))
            FClientModifyColumn = i;
        if (table == QLatin1String("Task") && column.Name == QLatin1String("GTDType"))
            FKindColumn = i;
        // What a value that does not read gets, and how it is told.
        const std::optional<QVariant> given = NewRecordValue(table, column.Name, now);
        // FGiven replaces a value that was lost; FDefaults, below, is for a value that a whole but
        // short record never held. The two must not be mixed up.
        FGiven.push_back(given ? VariantValue(*given) : EmptyValue(column));
        FValueTexts << ValueText(table, column);
        // A column's default is a constant expression of the schema's own.
        TValue fallback;
        if (!column.Default.isEmpty()) {
            Platform::TSqlStatement value(target, QStringLiteral("SELECT ") + column.Default);
            if (value.Step())
                fallback = ReadValue(value, 0);
        }
        FDefaults.push_back(fallback);
    }
    QStringList names;
    QStringList places;
    // Without an alias column the rowid is inserted explicitly, since SQLite would otherwise
    // number the rows anew and the rowids kept in FWritten and FPending would no longer match the
    // target.
    if (FRowIdColumn < 0) {
        names << QStringLiteral("rowid");
        places << QStringLiteral("?");
    }
    QStringList read{QStringLiteral("rowid")};
    for (const TColumn& c : FColumns) {
        names << Quoted(c.Name);
        places << QStringLiteral("?");
        read << Quoted(c.Name);
    }
    // The insert parameter of the first column. For columns a, b, c without an alias the insert is
    // (rowid, a, b, c): FFirst is 2 and c, at position 2, is parameter 4. In the scan, c is result
    // 3, because the rowid is always result 0.
    FFirst = FRowIdColumn >= 0 ? 1 : 2;
    FInsert = std::make_unique<Platform::TSqlStatement>(
        target, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(Quoted(table), names.join(QStringLiteral(", ")), places.join(QStringLiteral(", "))));
    // The order by rowid is what lets Copy resume: once a row is written, whatever the scan has
    // yet to give lies above it.
    FScan = std::make_unique<Platform::TSqlStatement>(
        FSource, QStringLiteral("SELECT %1 FROM %2 WHERE rowid >= :from ORDER BY rowid")
                     .arg(read.join(QStringLiteral(", ")), Quoted(table)));
}

// Runs the scan again from the first rowid not dealt with until the table ends, then settles the
// rows that were read only in part. Errors other than an unreadable page end the copy and reach
// the caller.
void TTableCopy::Copy()
{
    // Rowids may be negative, so the scan starts at the lowest possible one. An empty value means
    // that nothing is left to scan.
    std::optional<qint64> from = std::numeric_limits<qint64>::min();
    while (from) {
        bool failed = false;
        FScan->Reset();
        FScan->BindInt64(1, *from);
        for (;;) {
            bool row = false;
            try {
                row = FScan->Step();
            } catch (const Platform::TSqlError& e) {
                if (!UnreadablePage(e))
                    throw;
                failed = true;
            }
            if (failed || !row)
                break;
            const qint64 rowId = FScan->ColumnInt64(0);
            if (FRowIdColumn < 0)
                FInsert->BindInt64(1, rowId);
            for (int i = 0; i < FColumns.size(); ++i)
                BindRead(*FInsert, FFirst + i, *FScan, i + 1);
            FInsert->Execute();
            FInsert->Reset();
            FWritten.insert(rowId);
            FHooks.RowDone();
            // Moved on after each insert, so a failure at the next step resumes behind the last
            // row written. If row 40 was written and the step after it fails, Seek starts at 41.
            from = After(rowId);
            if (!from)
                break;
        }
        FScan->Reset();
        if (!failed)
            break;
        // A page under the scan did not read: the row the scan stopped
        // at, value by value, or past the rows that cannot be reached.
        const TSeek next = Seek(*from);
        switch (next.Kind) {
        // The rowid reads although the full row did not, as when a long value continues on a
        // damaged overflow page.
        case TSeek::Row:
            ReadValueByValue(next.RowId);
            from = After(next.RowId);
            break;
        case TSeek::End:
            from.reset();
            break;
        case TSeek::Unreadable:
            // The rows below the damaged page may still be whole on their
            // own pages.
            if (FHooks.PageRows) {
                // Must come before Skip, which passes over rowids found in FPageRows. The hook is
                // then cleared, so the pages are searched at most once for the table.
                SetPageRows(FHooks.PageRows());
                FHooks.PageRows = nullptr;
            }
            from = Skip(*from);
            break;
        }
    }
    // The order matters: TakePageRows needs the complete FWritten, and may add rows with gaps to
    // FPending or remove rows from it. Only then can ReadFromIndexes fill what is still missing.
    TakePageRows();
    ReadFromIndexes();
    // Counts the values still unread, an upper bound for what Write can add to LeftOut, so the
    // list is enlarged once instead of repeatedly.
    qsizetype entries = 0;
    for (const auto& [rowId, row] : FPending)
        entries += std::count(row.Read.begin(), row.Read.end(), false);
    FReport.LeftOut.reserve(FReport.LeftOut.size() + entries);
    for (auto& [rowId, row] : FPending)
        Write(rowId, row);
    FPending.clear();
}

// The next rowid to look at, or nothing after the largest one, where adding 1 would overflow.
std::optional<qint64> TTableCopy::After(qint64 rowId)
{
    if (rowId == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return rowId + 1;
}

// Finds the first row at or above from by asking for its rowid alone, so damage in the row's
// overflow pages does not matter here. Tells apart a row, the end of the table and a page that
// does not read.
TTableCopy::TSeek TTableCopy::Seek(qint64 from)
{
    if (!FSeek)
        FSeek = std::make_unique<Platform::TSqlStatement>(
            FSource, QStringLiteral("SELECT rowid FROM %1 WHERE rowid >= :from ORDER BY rowid LIMIT 1").arg(Quoted(FTable)));
    try {
        const Platform::TSqlStatementReset reset(*FSeek);
        FSeek->BindInt64(1, from);
        if (!FSeek->Step())
            return {TSeek::End};
        return {TSeek::Row, FSeek->ColumnInt64(0)};
    } catch (const Platform::TSqlError& e) {
        if (!UnreadablePage(e))
            throw;
        return {TSeek::Unreadable};
    }
}

// Starts the entry of a row with its columns marked unread, also when an entry existed. With
// rebuilt set, the row is known only from an index entry, and TakePageRows may replace it.
TTableCopy::TPending& TTableCopy::Pending(qint64 rowId, bool rebuilt)
{
    TPending& row = FPending[rowId];
    row.Read.assign(size_t(FColumns.size()), false);
    row.Rebuilt = rebuilt;
    // The key of a table whose key is the rowid needs no index.
    if (FRowIdColumn >= 0)
        row.Set(FRowIdColumn, IntegerValue(rowId));
    return row;
}

// Reads each column by a statement of its own, so a damaged overflow page costs only the values
// that need it. What fails stays marked unread for the indexes or for Write to fill.
void TTableCopy::ReadValueByValue(qint64 rowId)
{
    TPending& row = Pending(rowId, false);
    if (FColumnReads.empty())
        FColumnReads.resize(size_t(FColumns.size()));
    for (int i = 0; i < FColumns.size(); ++i) {
        if (row.Read[size_t(i)])
            continue;
        // Prepared at the first need and kept for later rows, so many damaged rows do not prepare
        // the same statement again.
        auto& read = FColumnReads[size_t(i)];
        try {
            if (!read)
                read = std::make_unique<Platform::TSqlStatement>(
                    FSource, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = :r").arg(Quoted(FColumns.at(i).Name), Quoted(FTable)));
            const Platform::TSqlStatementReset reset(*read);
            read->BindInt64(1, rowId);
            if (read->Step())
                row.Set(i, ReadValue(*read, 0));
        } catch (const Platform::TSqlError& e) {
            if (!UnreadablePage(e))
                throw;
        }
    }
}

// Fills gaps in the pending rows from the copies of column values that indexes hold. A value
// already read is not overwritten, so the table and its pages go before an index, and an earlier
// index before a later one.
void TTableCopy::ReadFromIndexes()
{
    if (FPending.empty())
        return;
    std::vector<bool> missing(size_t(FColumns.size()), false);
    for (const auto& [rowId, row] : FPending)
        for (int i = 0; i < FColumns.size(); ++i)
            if (!row.Read[size_t(i)])
                missing[size_t(i)] = true;
    for (const TIndex& index : FIndexes) {
        // Also true for an index with no usable columns, so the column list of the query below is
        // never empty.
        if (std::none_of(index.Columns.begin(), index.Columns.end(), [&](int i) { return missing[size_t(i)]; }))
            continue;
        QStringList names;
        for (int i : index.Columns)
            names << Quoted(FColumns.at(i).Name);
        FHooks.IndexRead(index.Name);
        try {
            // INDEXED BY makes SQLite use this index or fail. The query asks only for the rowid
            // and indexed columns, so the index can answer it without the damaged table.
            Platform::TSqlStatement st(FSource, QStringLiteral("SELECT rowid, %1 FROM %2 INDEXED BY %3")
                                                    .arg(names.join(QStringLiteral(", ")), Quoted(FTable), Quoted(index.Name)));
            qint64 entries = 0;
            while (st.Step()) {
                if (++entries % EntriesPerReport == 0)
                    FHooks.Poll();
                const auto found = FPending.find(st.ColumnInt64(0));
                if (found == FPending.end())
                    continue;
                TPending& row = found->second;
                for (int j = 0; j < index.Columns.size(); ++j)
                    if (!row.Read[size_t(index.Columns.at(j))])
                        row.Set(index.Columns.at(j), ReadValue(st, j + 1));
            }
        } catch (const Platform::TSqlError&) {
            // A damaged index (what it gave before the damage is kept),
            // or one that cannot answer for the whole table (a partial
            // one): the others may.
        }
    }
}

void TTableCopy::Write(qint64 rowId, const TPending& row)
{
    if (FRowIdColumn < 0)
        FInsert->BindInt64(1, rowId);
    QString record;
    if (!FUserRecords) {
        record = FormatResString(LanguageCtr_DataMgr::sdxRepairRow, {FTable, QString::number(rowId)});
    } else if (const QString name = NameOf(row); !name.isEmpty()) {
        const TValue* kind = FKindColumn >= 0 ? row.Value(FKindColumn) : nullptr;
        record = RecordText(FTable, name,
                            kind && kind->Type == Platform::TSqlStatement::SqlInteger ? std::optional(kind->Integer)
                                                                                       : std::nullopt);
    }
    // Remembers the length of the list, so that the entries added for this row can be taken back
    // if it is not kept.
    const qsizetype told = FReport.LeftOut.size();
    // Whether it had been deleted did not read: into the recycle bin, as a
    // change of this machine.
    const bool aside = FDeleteFlagColumn >= 0 && !row.Read[size_t(FDeleteFlagColumn)];
    // Where the key is the rowid, Pending has set it already, so such a row passes both tests even
    // if nothing else of it was read.
    bool any = false;
    bool keys = true;
    for (int i = 0; i < FColumns.size(); ++i) {
        const TColumn& column = FColumns.at(i);
        if (const TValue* value = row.Value(i)) {
            BindValue(*FInsert, FFirst + i, *value);
            any = true;
            continue;
        }
        keys = keys && !column.Key;
        BindValue(*FInsert, FFirst + i, aside && (i == FDeleteFlagColumn || i == FClientModifyColumn) ? IntegerValue(1)
                                                                                                      : FGiven[size_t(i)]);
        // The program's bookkeeping is not told value by value.
        if (FProgram == TProgramTable::None)
            FReport.LeftOut.append({FTable, rowId, column.Name, record, FValueTexts.at(i), row.Rebuilt});
    }
    bool kept = keys && (any || FColumns.isEmpty());
    if (kept) {
        // Extended result codes hold the primary one in their low byte: a unique clash is 2067,
        // and 2067 & 0xFF is 19, SQLITE_CONSTRAINT.
        try {
            FInsert->Execute();
        } catch (const Platform::TSqlError& e) {
            // Given a new record's values, the row may clash with
            // another (a unique value): then it cannot be kept.
            if ((e.Code() & 0xFF) != SQLITE_CONSTRAINT) {
                FInsert->Reset();
                throw;
            }
            kept = false;
        }
    }
    FInsert->Reset();
    if (!kept) {
        // The row is told once as lost, not also value by value.
        FReport.LeftOut.resize(told);
        Lost(row);
        return;
    }
    if (FKindColumn >= 0 && !row.Read[size_t(FKindColumn)])
        FKindGiven.insert(rowId);
    if (aside)
        FReport.Recycled.append({FTable, rowId, record});
    FHooks.RowDone();
}

// The name as stored, untrimmed; empty when it was not read, is not text or holds only white
// space.
QString TTableCopy::NameOf(const TPending& row) const
{
    const TValue* name = FNameColumn >= 0 ? row.Value(FNameColumn) : nullptr;
    if (!name || name->Type != Platform::TSqlStatement::SqlText)
        return {};
    const QString text = QString::fromUtf8(name->Bytes);
    return text.trimmed().isEmpty() ? QString() : text;
}

// Counts a row that cannot be kept, and adds its name where one was read; a row without one shows
// only in the count.
void TTableCopy::Lost(const TPending& row)
{
    // Upkeep the program makes again where it is missing.
    if (FProgram == TProgramTable::Upkeep)
        return;
    ++FReport.LostRows[FTable];
    const QString name = NameOf(row);
    if (name.isEmpty())
        return;
    const TValue* kind = FKindColumn >= 0 ? row.Value(FKindColumn) : nullptr;
    FReport.LostNames[FTable] << RecordText(FTable, name,
                                            kind && kind->Type == Platform::TSqlStatement::SqlInteger
                                                ? std::optional(kind->Integer)
                                                : std::nullopt);
}

// Merges the rows found on pages: those already written are passed over, whole ones are inserted
// directly, and partial ones become pending so that indexes can complete them.
void TTableCopy::TakePageRows()
{
    for (auto& [rowId, found] : FPageRows) {
        if (FWritten.contains(rowId))
            continue;
        const auto pending = FPending.find(rowId);
        // A row the table reaches keeps what it gave of it.
        if (pending != FPending.end() && !pending->second.Rebuilt)
            continue;
        if (!found.Whole) {
            TPending& row = Pending(rowId, false);
            // The rowid column is passed over because Pending has set it, and values beyond the
            // known columns are ignored.
            for (size_t i = 0; i < found.Values.size(); ++i)
                if (int(i) != FRowIdColumn && int(i) < FColumns.size())
                    row.Set(int(i), found.Values[i]);
            ++FReport.FromPages[FTable];
            continue;
        }
        // The whole row replaces the one rebuilt from an index; left in FPending, Write would try
        // to insert it a second time.
        if (pending != FPending.end())
            FPending.erase(pending);
        if (FRowIdColumn < 0)
            FInsert->BindInt64(1, rowId);
        // SQLite stores NULL in the record for a rowid alias, so the rowid is bound instead.
        // Records written before a column was added are shorter: with 5 values for 7 columns,
        // positions 5 and 6 get their defaults.
        for (int i = 0; i < FColumns.size(); ++i) {
            if (i == FRowIdColumn)
                BindValue(*FInsert, FFirst + i, IntegerValue(rowId));
            else if (size_t(i) < found.Values.size())
                BindValue(*FInsert, FFirst + i, found.Values[size_t(i)]);
            else
                BindValue(*FInsert, FFirst + i, FDefaults[size_t(i)]);
        }
        try {
            FInsert->Execute();
        } catch (const Platform::TSqlError& e) {
            FInsert->Reset();
            // Another version of a row kept already (its key taken).
            if ((e.Code() & 0xFF) != SQLITE_CONSTRAINT)
                throw;
            continue;
        }
        FInsert->Reset();
        FWritten.insert(rowId);
        ++FReport.FromPages[FTable];
        FHooks.RowDone();
    }
    FPageRows.clear();
}

// Collects the rowids that indexes know, once per table. Stops at the first index read to its end;
// what a damaged one gave before failing is kept as well.
void TTableCopy::ReadRowIds()
{
    if (FRowIdsRead)
        return;
    FRowIdsRead = true;
    for (const TIndex& index : FIndexes) {
        FHooks.IndexRead(index.Name);
        bool whole = true;
        try {
            Platform::TSqlStatement st(FSource, QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2")
                                                    .arg(Quoted(FTable), Quoted(index.Name)));
            while (st.Step()) {
                FKnown.push_back(st.ColumnInt64(0));
                if (FKnown.size() % EntriesPerReport == 0)
                    FHooks.Poll();
            }
        } catch (const Platform::TSqlError&) {
            whole = false;
        }
        // An index that answers for the whole table has an entry for each row, so Skip may take
        // the end of this list for the end of the table.
        if (whole) {
            FKnownComplete = true;
            break;
        }
    }
    // Index entries come in the order of their values, and several indexes can repeat a rowid;
    // Skip's binary search needs them sorted.
    std::sort(FKnown.begin(), FKnown.end());
    FKnown.erase(std::unique(FKnown.begin(), FKnown.end()), FKnown.end());
}

// Returns the rowid from which the scan can go on after an unreadable page, or nothing when no
// further row can be reached. Known rowids are tried first; without a complete list it goes on to
// probe.
std::optional<qint64> TTableCopy::Skip(qint64 from)
{
    ReadRowIds();
    qint64 looked = 0;
    for (auto it = std::lower_bound(FKnown.begin(), FKnown.end(), from); it != FKnown.end(); ++it) {
        if (++looked % EntriesPerReport == 0)
            FHooks.Poll();
        // A row on a leaf that the tree does not reach is taken from there
        // (TakePageRows); the tree is not asked for it.
        if (FPageRows.count(*it) != 0) {
            const std::optional<qint64> after = After(*it);
            if (!after)
                return std::nullopt;
            from = *after;
            continue;
        }
        const TSeek found = Seek(*it);
        if (found.Kind == TSeek::Row)
            return found.RowId;
        if (found.Kind == TSeek::End)
            return std::nullopt;
        // The index proves that this row existed although the table cannot reach it, so it waits
        // to be rebuilt from index values.
        Pending(*it, true);
        const std::optional<qint64> after = After(*it);
        if (!after)
            return std::nullopt;
        from = *after;
    }
    if (FKnownComplete)
        return std::nullopt;
    // No index tells what follows: ever larger steps find where the
    // table reads again, halving finds its first row there.
    if (!FReport.UncountedTables.contains(FTable) && FProgram != TProgramTable::Upkeep)
        FReport.UncountedTables << FTable;
    // Example: from is 100 and seeks succeed from 106 on. Probes at 101 and 103 fail and 107
    // reads; halving between 103 and 107 tries 105, which fails, then 106, which reads, and the
    // scan resumes at the first row from there.
    qint64 unreadable = from;
    for (qint64 step = 1;; step = step > std::numeric_limits<qint64>::max() / 2 ? step : step * 2) {
        // Compares before adding, so the probe cannot overflow; the step likewise stops doubling
        // once twice its size would not fit.
        if (unreadable > std::numeric_limits<qint64>::max() - step)
            return std::nullopt;
        const qint64 probe = unreadable + step;
        const TSeek found = Seek(probe);
        if (found.Kind == TSeek::End)
            return std::nullopt;
        if (found.Kind == TSeek::Unreadable) {
            unreadable = probe;
            continue;
        }
        qint64 high = probe;
        // Keeps unreadable on a rowid whose seek failed and high on one whose seek did not, until
        // they are neighbours.
        while (high - unreadable > 1) {
            const qint64 middle = unreadable + (high - unreadable) / 2;
            if (Seek(middle).Kind == TSeek::Unreadable)
                unreadable = middle;
            else
                high = middle;
        }
        const TSeek first = Seek(high);
        return first.Kind == TSeek::Row ? std::optional<qint64>(first.RowId) : std::nullopt;
    }
}

} // namespace Repair
