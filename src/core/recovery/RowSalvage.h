#pragma once
// The salvage of a damaged database's rows, table by table, into the file
// the repair rebuilds (DatabaseRepair.h): every row of every table under
// its own rowid.
// - A row that reads whole is copied as it is stored.
// - A row of which some values do not read from the table (a page of a
//   large value's overflow chain that no longer decrypts, say, and so every
//   value stored after it) is read value by value: each from the table,
//   else from an index that holds it (the start's indexes hold every column
//   of a document, a diary entry or a dream but its body or picture), else
//   it gets what the program gives a new record of its table there
//   (NewRecordValues.h), or where the program gives none it is left empty,
//   as the column allows (NULL; '' or 0 where it is NOT NULL); each such
//   value is named in the report (RepairReport.h). A record of a kind the
//   recycle bin lists whose deletion state did not read goes into the
//   recycle bin (NewRecordValues.h: DeletedWhenUnknown), and the report
//   names it. Of a table of the program's own bookkeeping nothing is named
//   value by value (RepairReport.h: ProgramTable).
// - Rows that cannot be reached in the table at all (a page of the table's
//   own tree damaged) are taken whole from the leaf pages that still hold
//   them (PageScan.h), wherever the pages above them are; else from the
//   indexes the same way, as far as they hold them; one whose key no index
//   holds is left out and counted, and a table where rows may be missing
//   that no index lists is named. A row the table reaches is kept as the
//   table holds it, whatever version of it a page outside the tree holds.
// Each index of a table is read whole at most twice, whatever the number of
// rows taken from it (once for the rows it lists, once for their values):
// the time of a rebuild grows with the rows, not with their square. Each
// read of an index whole is reported (TCopyHooks::IndexRead).
//
// Internal to the repair. No widget; the thread of its connections.
#include "core/recovery/PageScan.h"
#include "core/recovery/RepairReport.h"
#include "core/recovery/RepairValue.h"
#include "platform/SqlCipher.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Repair {

// What a table's copy reports to the rebuild.
struct TCopyHooks {
    // A row was written.
    std::function<void()> RowDone;
    // A moment at which the repair may be stopped (the progress, as it is).
    std::function<void()> Poll;
    // An index is read whole.
    std::function<void(const QString& index)> IndexRead;
    // The rows of the table on leaf pages its tree does not reach, asked
    // once, when a page of the tree does not read (nothing: none).
    std::function<std::map<qint64, TPageRow>()> PageRows;
};

// Copies one table's rows, each under its rowid: a row that reads whole as
// it is stored; one whose table pages do not read (its value's overflow
// pages, or the page that holds the row) value by value, each value from
// the table or else from an index that holds it, the rest a new record's
// value or empty; the rows that nothing gives back counted or, where no
// index lists them, the table named.
//
// The rows that do not read whole are kept aside until the table's scan
// has ended, then each index is read whole once for all of them: the work
// grows with the rows, whatever their number.
class TTableCopy {
public:
    TTableCopy(Platform::TSqlDatabase& source, Platform::TSqlDatabase& target, const QString& table,
               const QStringList& indexes, TRepairReport& report, TCopyHooks hooks, qint64 now);

    const QList<TColumn>& Columns() const { return FColumns; }
    // Whether the records are named in another table.
    bool NamedElsewhere() const { return FUserRecords && FNameColumn < 0; }
    // The rows whose kind (of a task) did not read.
    const QSet<qint64>& KindGiven() const { return FKindGiven; }
    // The rows of the table on leaf pages its tree does not reach, by rowid
    // (TPageScan::TakeRows), taken where the table does not give them.
    void SetPageRows(std::map<qint64, TPageRow> rows) { FPageRows = std::move(rows); }

    void Copy();

private:
    struct TSeek {
        enum TKind { Row, End, Unreadable };
        TKind Kind = End;
        qint64 RowId = 0;
    };
    struct TIndex {
        QString Name;
        QList<int> Columns; // positions in FColumns
    };
    // A row that did not read whole: what read of it so far.
    struct TPending {
        std::vector<bool> Read;
        std::vector<std::pair<int, TValue>> Values;
        // Not reached in the table.
        bool Rebuilt = false;
        void Set(int column, TValue value)
        {
            Read[size_t(column)] = true;
            Values.emplace_back(column, std::move(value));
        }
        const TValue* Value(int column) const
        {
            for (const auto& [c, v] : Values)
                if (c == column)
                    return &v;
            return nullptr;
        }
    };

    static std::optional<qint64> After(qint64 rowId);

    // The first row from there on, read by its rowid alone.
    TSeek Seek(qint64 from);

    TPending& Pending(qint64 rowId, bool rebuilt);

    // A row the table reaches but that does not read whole: each value
    // that reads from the table; the others come from the indexes.
    void ReadValueByValue(qint64 rowId);

    // The values of the rows kept aside that their table did not give,
    // from the indexes that hold them: each index read whole once.
    void ReadFromIndexes();

    // Writes a row kept aside: what read of it, the rest a new record's
    // values or empty, each named in the report (the record by its name
    // where it read; a record named in another table is named once the
    // table is written). A row whose key did not read is not kept
    // (counted, and named where its name read).
    void Write(qint64 rowId, const TPending& row);

    // The record's name where it read from its own table.
    QString NameOf(const TPending& row) const;

    void Lost(const TPending& row);

    // The rows found on leaf pages outside the tree that the table did not
    // give: whole ones written, the others kept aside with what read.
    void TakePageRows();

    // The rowids the table's indexes list (read once, when first needed):
    // complete when an index read whole (every row is in each).
    void ReadRowIds();

    // Past rows that cannot be reached from the table's tree: those the
    // indexes list are kept aside, to be taken from the indexes; answers
    // the rowid from which the scan goes on, nothing at the table's end.
    // Where no index lists the rows, the table is named.
    std::optional<qint64> Skip(qint64 from);

    Platform::TSqlDatabase& FSource;
    QString FTable;
    TRepairReport& FReport;
    TCopyHooks FHooks;
    QList<TColumn> FColumns;
    QList<TIndex> FIndexes;
    // The column that is the rowid (an INTEGER PRIMARY KEY); -1: none.
    int FRowIdColumn = -1;
    // The column of the record's name, and of a task's kind; -1: none.
    int FNameColumn = -1;
    int FKindColumn = -1;
    // Whether the rows are records of the user's (named by their kind).
    bool FUserRecords = false;
    // A table of the program's bookkeeping (RepairReport.h).
    TProgramTable FProgram = TProgramTable::None;
    // The columns of the deletion state and of the mark of a local change
    // where a row whose deletion state did not read goes into the recycle
    // bin; -1: none.
    int FDeleteFlagColumn = -1;
    int FClientModifyColumn = -1;
    // By column: what a value that did not read gets, how it is told.
    std::vector<TValue> FGiven;
    QStringList FValueTexts;
    // The parameter of the first column in the insert.
    int FFirst = 2;
    std::unique_ptr<Platform::TSqlStatement> FInsert;
    std::unique_ptr<Platform::TSqlStatement> FScan;
    std::unique_ptr<Platform::TSqlStatement> FSeek;
    std::vector<std::unique_ptr<Platform::TSqlStatement>> FColumnReads;
    std::map<qint64, TPending> FPending;
    std::map<qint64, TPageRow> FPageRows;
    // The rows the table gave (their rowids).
    QSet<qint64> FWritten;
    // By column: what a row older than the column holds there (its
    // default).
    std::vector<TValue> FDefaults;
    QSet<qint64> FKindGiven;
    bool FRowIdsRead = false;
    bool FKnownComplete = false;
    std::vector<qint64> FKnown;
};

} // namespace Repair
