#pragma once
// The rows of a damaged database read from its pages themselves: every page
// of the file that decrypts (Platform::TCipherPages) is read, and every leaf
// page of a table's tree that no table reaches from its root (a page above
// it damaged, the first page among them) gives its rows to the table they
// belong to:
// - a leaf reached from a table's root belongs to that table, and the
//   repair reads it through SQLite (RowSalvage.h); it is not offered here;
// - a leaf no root reaches is matched to the table its records fit: as
//   many values as the table has columns (or fewer: a row written before a
//   column was added), each of a type its column holds (no number in a
//   text column, no text in a number column, nothing in a rowid's column);
//   a page whose records fit two tables alike (tables of the same columns,
//   such as a task's summary and a contact's remark) goes to the one the
//   file itself names:
//   - the table whose indexes of its key still list the page's rows, each
//     under its rowid with the same values (and no other's lists any);
//   - else by the rows' references (a column named as another table's
//     one-column key refers to it: a summary's TaskID to the tasks, a
//     category link's ContactCategoryID to the categories): the table of
//     which every reference of the page is a key read from the file,
//     where each other table is refuted (a reference of its is not among
//     the keys of a table read whole: its tree read to its end, or every
//     page but the first read and no such page its), or holds with fewer
//     references, each one of the first's;
//   a page that fits no table, or that nothing tells, is put into no
//   table: its rows are kept apart, value by value, with the tables they
//   may belong to (Unplaced), and counted;
// - the pages of the free list (the first page tells them) are stale and
//   never read; nor the leaves of indexes, which are of their own kind, nor
//   the schema's own rows;
// - of one row (its rowid) found on two such pages, the one on a page that
//   a page of the tree still lists above it is taken, else the first.
// A record whose large value's overflow pages do not read gives the values
// stored before the damage (TPageRow::Whole false).
//
// Internal to the repair. No widget; the thread of its caller.
#include "core/recovery/RepairValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Platform {
class TCipherPages;
}

namespace Repair {

// A row read from a leaf page.
struct TPageRow {
    qint64 RowId = 0;
    // In the record's order, which is the table's columns' (fewer where the
    // row is older than a column added since; the rowid's column NULL).
    std::vector<TValue> Values;
    // False: the record did not read to its end (an overflow page of a
    // large value damaged): Values holds the values stored before that.
    bool Whole = true;
};

// An index of a table, as the scan reads it.
struct TScanIndex {
    // Its root page.
    qint64 Root = 0;
    // The table's columns it holds, in its order (then the rowid).
    QList<int> Columns;
};

// A table as the scan matches records to it.
struct TScanTable {
    QString Name;
    // Its root page; 0 where it is not known (the first page lost).
    qint64 Root = 0;
    QList<TColumn> Columns;
    // The column that is the rowid (INTEGER PRIMARY KEY); -1: none.
    int RowIdColumn = -1;
    // The column that is the table's key where it is one column other than
    // the rowid; -1: none.
    int KeyColumn = -1;
    // Its indexes of its key whose roots are known.
    QList<TScanIndex> Indexes;
};

// Rows of a leaf that could not be told to which table they belong.
struct TUnplacedRows {
    // The tables whose columns the rows fit (none: they fit no table).
    QStringList Tables;
    std::vector<TPageRow> Rows;
};

class TPageScan {
public:
    TPageScan(const QString& file, const QByteArray& key);
    ~TPageScan();
    TPageScan(const TPageScan&) = delete;
    TPageScan& operator=(const TPageScan&) = delete;

    // Whether any page of the file decrypts.
    bool Reads() const { return FReads; }
    bool FirstPageReads() const { return FFirstPage; }
    qint64 PageCount() const;
    // Whether a page other than the first decrypts (the key is the file's).
    bool OtherPagesRead() const;
    // Pages that did not decrypt.
    qint64 DamagedPages() const { return FDamaged; }

    // Reads every page; the tables (every table of the schema, those the
    // repair does not copy among them, so that their rows go nowhere else)
    // and the roots of the indexes. poll is called every few hundred pages
    // (it may raise to stop).
    void Scan(const QList<TScanTable>& tables, const std::function<void()>& poll);

    // The rows of the table on the leaves no root reaches, by rowid (taken:
    // a second call gives nothing).
    std::map<qint64, TPageRow> TakeRows(const QString& table);
    // Rows on leaves that no table's records fit, or two tables' alike
    // where the file does not tell which (Unplaced).
    qint64 UnmatchedRows() const { return FUnmatched; }
    const std::vector<TUnplacedRows>& Unplaced() const { return FUnplaced; }

private:
    // The rows of a table leaf page.
    std::vector<TPageRow> LeafRows(const QByteArray& page, qint64 number) const;

    std::unique_ptr<Platform::TCipherPages> FPages;
    bool FReads = false;
    bool FFirstPage = false;
    qint64 FDamaged = 0;
    qint64 FUnmatched = 0;
    std::map<QString, std::map<qint64, TPageRow>> FRows;
    std::vector<TUnplacedRows> FUnplaced;
};

} // namespace Repair
