#pragma once
// The rows of a damaged database read from its pages themselves, for the
// rows its tables' trees no longer reach.
//
// One graph of the file's pages is read first: each page's kind (damaged:
// it does not decrypt), the pages each interior page lists, the free list,
// and the roots of the tables and their indexes: those the caller gives,
// else those the schema's own rows name where they still read (the first
// page lost: the schema's rows are on the pages below it). From it:
// - a tree is complete when every page below its root reads and is of its
//   kind;
// - a leaf reached from a root the caller gave is read through SQLite
//   (RowSalvage.h), not here; one reached from a root the schema's rows
//   name is that table's;
// - a leaf no root reaches (a page above it damaged) is matched to a table
//   whose records it fits (as many values as the table has columns, or
//   fewer: a row written before a column was added; each of a type its
//   column's declared type holds: no number or blob in a text column, no
//   text or blob in a number column, nothing in a rowid's column), whose
//   tree is not complete (a leaf outside a complete tree is not that
//   table's) and whose indexes read whole list every row of the leaf; of
//   tables alike (the same columns: a task's summary, a contact's remark, a
//   category link), the one the file names:
//   - the one whose indexes of its key list the leaf's rows under their
//     rowids with the same values (no other's listing any);
//   - else by the rows' references (a column named as another table's
//     one-column key refers to it, a table's own key among them: a
//     summary's TaskID to the tasks, a photo's ContactID to the contacts):
//     the table of which every reference of the leaf is a key read from
//     the file, where each other table is refuted (a reference of its is
//     not among the keys of tables read whole: their tree complete, or,
//     their root unknown, no page damaged that may be theirs and no leaf
//     undecided that may be theirs), or holds with fewer references, each
//     one of the first's; told again as the leaves are decided, until no
//     more is;
//   a leaf that nothing tells is put into no table: its rows are kept apart
//   value by value with the tables they fit and those whose rows the file
//   may lack (Unplaced), and counted;
// - the free list is stale and never read: the first page tells it (lost
//   with that page, its trunk pages are told by their form). Where it does
//   not read whole (a trunk page damaged, fewer pages than the first page
//   counts; the first page lost with a page that nothing else accounts
//   for), a leaf no root reaches may be a freed one holding deleted rows
//   (SQLite keeps them there unless its pages are zeroed when freed): of
//   such leaves only the rows an index read whole lists are taken, the
//   others are kept apart (FreeListWhole false);
// - the leaves of indexes are of their own kind, and the schema's own rows
//   are read only for the roots they name: a root so named is trusted where
//   its tree holds rows of its table (and, the free list not read whole,
//   where that tree is complete);
// - of one row (its rowid) found on two such leaves, the one on a page that
//   a page of a tree still lists above it is taken, else the first; where
//   the free list does not read whole and the two differ, neither.
// A record whose large value's overflow pages do not read gives the values
// stored before the damage (TPageRow::Whole false). Every length, offset
// and page number read from a page is checked against what is there: the
// scan stays inside its buffers whatever the file holds.
//
// Internal to the repair. No widget; the thread of its caller.
#include "core/recovery/RepairValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Repair {

// The pages the scan reads: a database file's as SQLCipher stores them
// (the scan's own, from a file and a key), or any other (a fuzzer's).
class TPageSource {
public:
    virtual ~TPageSource() = default;
    virtual qint64 PageCount() const = 0;
    // The bytes of a page the b-tree uses.
    virtual int UsableSize() const = 0;
    // Those bytes of a page (the first with SQLite's file header in its
    // first 100); nullopt for a page that does not read.
    virtual std::optional<QByteArray> Page(qint64 number) const = 0;
};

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
    QString Name;
    // Its root page; 0 where it is not known (the first page lost: the
    // schema's rows may name it).
    qint64 Root = 0;
    // The table's columns it holds, in its order (then the rowid).
    QList<int> Columns;
};

// A table as the scan matches records to it.
struct TScanTable {
    QString Name;
    // Its root page; 0 where it is not known (the first page lost: the
    // schema's rows may name it).
    qint64 Root = 0;
    QList<TColumn> Columns;
    // The column that is the rowid (INTEGER PRIMARY KEY); -1: none.
    int RowIdColumn = -1;
    // The column that is the table's key where it is one column other than
    // the rowid; -1: none.
    int KeyColumn = -1;
    // Its indexes of its key (of all its rows: none with a WHERE).
    QList<TScanIndex> Indexes;
};

// Rows of a leaf that could not be told to which table they belong.
struct TUnplacedRows {
    // The tables whose columns the rows fit (none: they fit no table).
    QStringList Tables;
    // Of those, the tables whose rows the file may lack (their tree or index
    // not read whole): the tables they may be rows of. None where every
    // table they fit was read whole: rows left on a page freed since.
    QStringList MayBelong;
    std::vector<TPageRow> Rows;
};

class TPageScan {
public:
    TPageScan(const QString& file, const QByteArray& key);
    explicit TPageScan(std::unique_ptr<TPageSource> pages);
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
    // and the indexes of their keys. poll is called every few hundred pages
    // (it may raise to stop).
    void Scan(const QList<TScanTable>& tables, const std::function<void()>& poll);

    // The rows of the table on the leaves no root reaches, by rowid (taken:
    // a second call gives nothing).
    std::map<qint64, TPageRow> TakeRows(const QString& table);
    // Rows on leaves that no table's records fit, or two tables' alike
    // where the file does not tell which, or that may have been freed
    // (Unplaced).
    qint64 UnmatchedRows() const { return FUnmatched; }
    const std::vector<TUnplacedRows>& Unplaced() const { return FUnplaced; }
    // Whether the free list read whole (see above).
    bool FreeListWhole() const { return FFreeListWhole; }
    // The tables whose rows may be on pages that do not read: their tree not
    // complete, or, their root not known, a page damaged that may be theirs.
    const QStringList& TablesNotWhole() const { return FNotWhole; }

private:
    std::unique_ptr<TPageSource> FPages;
    bool FReads = false;
    bool FFirstPage = false;
    bool FFreeListWhole = true;
    qint64 FDamaged = 0;
    qint64 FUnmatched = 0;
    std::map<QString, std::map<qint64, TPageRow>> FRows;
    std::vector<TUnplacedRows> FUnplaced;
    QStringList FNotWhole;
};

} // namespace Repair
