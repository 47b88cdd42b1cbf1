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
//   a page that fits no table, or two tables alike, is not taken (counted);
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

// A table as the scan matches records to it.
struct TScanTable {
    QString Name;
    // Its root page; 0 where it is not known (the first page lost).
    qint64 Root = 0;
    QList<TColumn> Columns;
    // The column that is the rowid (INTEGER PRIMARY KEY); -1: none.
    int RowIdColumn = -1;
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
    // Rows on leaves that no table's records fit (or two tables' alike).
    qint64 UnmatchedRows() const { return FUnmatched; }

private:
    std::unique_ptr<Platform::TCipherPages> FPages;
    bool FReads = false;
    bool FFirstPage = false;
    qint64 FDamaged = 0;
    qint64 FUnmatched = 0;
    std::map<QString, std::map<qint64, TPageRow>> FRows;
};

} // namespace Repair
