#pragma once
// The rows of a synchronised table as the synchronisation reads and
// writes them (CloudSync.Engine.h, CloudSync.RowWriter.h): every stored
// value with its storage class (text as its bytes, blobs as bytes), the
// columns two files both declare with the copy rule of each
// (CloudSync.Table.h), and the text of the statements over them. Used
// inside the synchronisation only.
#include "sync/CloudSync.Engine.h"
#include "platform/SqlCipher.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class TDMSQLite;

namespace CloudSyncCells {

// One stored value with its storage class.
struct TCell {
    int Type = Platform::TSqlStatement::SqlNull;
    qint64 I = 0;
    double D = 0;
    QByteArray B; // text bytes or blob
    bool operator==(const TCell& o) const
    {
        if (Type != o.Type)
            return false;
        switch (Type) {
        case Platform::TSqlStatement::SqlInteger: return I == o.I;
        case Platform::TSqlStatement::SqlFloat: return D == o.D;
        case Platform::TSqlStatement::SqlNull: return true;
        default: return B == o.B;
        }
    }
};
using TRow = std::vector<TCell>;

TCell ReadCell(const Platform::TSqlStatement& st, int i);
void BindCell(Platform::TSqlStatement& st, int index, const TCell& c);
TCell IntCell(qint64 v);
// A value of the program's own (a NeverWritten column's new value).
TCell FromVariant(const QVariant& v);
// The value as a key is matched by.
QByteArray KeyText(const TCell& c);
// ClientModify 1: a local change not uploaded yet.
bool IsMarked(const TCell& c);

enum class TRule { Plain, Parent, Cleared, FileName, NeverWritten, UpdateDT, ClientModify, Later };

// A column the download leaves as this installation holds it in a row it
// already has.
bool KeepsLocal(TRule rule);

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

TLayout MakeLayout(const TCloudSyncTable& t, const QStringList& a, const QStringList& b);
// The column's place in the layout (any case), -1 when it has none.
int Position(const TLayout& l, const QString& column);

// The copy rule on a row read in the layout's order. isNew: the row is
// appended (NeverWritten columns take their value).
TRow Apply(const TCloudSyncTable& table, const TLayout& l, const TRow& in, qint64 now, bool isNew);

// One value as the copy rule compares it (a root parent is none, a file
// name is its name without its folder): what two rows are told equal by.
TCell Compared(const TLayout& l, int column, const TCell& c);

QString Joined(const QStringList& columns, const QString& prefix = {});
QString InsertSql(const QString& table, const QStringList& columns, bool replace);

// A row of a chunk read before it is written, so that no statement reads a
// table while the same connection writes it.
struct TReadRow {
    qint64 RowId = 0;
    TRow Cells;
};

// Reads up to AChunk rows after AAfter (by rowid) of a statement that
// takes the last rowid as parameter 1 and selects rowid first.
std::vector<TReadRow> ReadChunk(Platform::TSqlStatement& st, qint64 after, int columns);

// Tells the context of a row written as it is now stored, when it may be
// removed for good (any DeleteFlag but an integer other than 2 or NULL: a
// value stored in another class is told too).
void TellRemovedForGood(const TCloudSyncContext& context, const TLayout& l, const TRow& row);

qint64 Count(TDMSQLite& db, const QString& sql);

} // namespace CloudSyncCells
