#pragma once
// What a repair of a damaged database (DatabaseRepair.h) tells the user,
// and how it names what it tells.
//
// Each value that did not read is named in the report (its table, rowid and
// column, and the record the user knows it by: which document, diary
// entry, contact, dream ... and which of its values); the records of the
// user's whose name did not read either are counted by their kind; the rows
// not kept are counted by table, named where their name read; a table where
// rows may be missing that no index lists is named. Every row kept is one
// the program shows: a task whose kind did not read is an item of the
// inbox (收集); a record of a kind the recycle bin lists whose deletion state
// did not read is in the recycle bin, where the user sees it and decides
// (it may have been deleted); the tasks kept whole under a task that lost
// its kind, or that was not kept, show at the top level of their account,
// and the report names them. What did not read of the program's own
// bookkeeping (ProgramTable) is not told value by value: only what the
// user would miss, in the user's words.
//
// The box tells a summary of bounded length (Text: a dozen records by name,
// the rest counted); everything, record by record, is in a text file
// beside the kept damaged file (List, ListName) that the box names.
//
// The report as the commit keeps it (RestoreCommit.h: beside its marker,
// then beside the kept file until it was seen) is a JSON object: the
// file's name, the folder the damaged file is kept in, what was left out.
// A repair's marker of an earlier version was this object itself.
//
// No widget; any thread.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// A value that did not read: given a new record's value, or left empty.
// One entry per table, rowid and column, for the rows read partly and for
// the rows taken from the indexes alike.
struct TRepairLeftOut {
    QString Table;
    qint64 RowId = 0;
    QString Column;
    // The record as the user knows it ("知识“文档K7-3”", "项目“搬家”"); empty
    // for a record of the user's whose name did not read either (counted by
    // its kind); the table and the row where the table holds no record of
    // the user's by name.
    QString Record;
    // The value as the user knows it ("正文", "主题"); "其他内容" for a value
    // of the user's that has no name of its own; empty for what the user
    // never sees (a key, the place among siblings, the stamps of the
    // synchronisation); the column's name where the table holds no records
    // of the user's.
    QString Value;
    // The row could not be reached in its table: every value it has came
    // from the indexes or is a new record's.
    bool Rebuilt = false;
};

// Records kept whole whose parent (a project or folder, say) lost its kind
// or was not kept: they now show at the top level of their account.
struct TRepairDisplaced {
    QString Table;
    // The parent is kept, as a new record of its table (a task: in the
    // inbox, without subject); else it was not kept.
    bool ParentKept = false;
    // As the user knows them ("工作任务“订机票”").
    QStringList Records;
    // The parent kept is in the recycle bin (whether it had been deleted
    // did not read).
    bool ParentRecycled = false;
};

// A row found on a page that could not be told to which table it belongs:
// kept apart, with every value as stored, for the full list.
struct TRepairUnplaced {
    // The tables whose columns it fits (none: it fits no table).
    QStringList Tables;
    // Of those, the tables whose rows the file may lack (PageScan.h).
    QStringList MayBelong;
    qint64 RowId = 0;
    // "column=value" each, the column named as each of the tables names it.
    QStringList Values;
};

struct TRepairReport {
    // The database that was rebuilt (absolute).
    QString File;
    // Where the damaged file is kept (absolute); empty for a rebuild alone.
    QString KeptFile;
    // The text file beside it that lists everything left out (absolute);
    // empty where there is none.
    QString ListFile;
    QList<TRepairLeftOut> LeftOut;
    // Rows that could not be reached, by table (as the indexes list them).
    QMap<QString, qint64> LostRows;
    // Of those, the records whose name read, by table, as the user knows
    // them.
    QMap<QString, QStringList> LostNames;
    // Tables where rows could not be reached that no index counted.
    QStringList UncountedTables;
    // Records whose place was lost, by parent.
    QList<TRepairDisplaced> Displaced;
    // The rows the rebuilt file holds, by table.
    QMap<QString, qint64> Kept;
    // Of those, the rows read from leaf pages that their table's tree no
    // longer reached (a page above them damaged), by table.
    QMap<QString, qint64> FromPages;
    // The first page (the list of the tables) did not read: the tables were
    // made as the program's own empty database of that name has them.
    bool SchemaRebuilt = false;
    // Rows on pages that could not be told to which table they belong: not
    // put into any table, their values in the full list (Unplaced; of the
    // repair that rebuilt the file, not of a report read back), and the
    // tables whose rows they may be.
    qint64 UnmatchedRows = 0;
    QList<TRepairUnplaced> Unplaced;
    QStringList UnplacedTables;
    // The file's list of its freed pages did not read whole: rows on pages
    // no table reaches that no index confirms may be deleted ones, and are
    // among those not put back.
    bool FreeListPartial = false;
    // Records put into the recycle bin because whether they had been deleted
    // did not read, as the user knows them (empty: of which hardly anything
    // read), by table.
    struct TRecycled {
        QString Table;
        qint64 RowId = 0;
        QString Record;
    };
    QList<TRecycled> Recycled;

    // (The record of what changed here is not the user's: its rows not read
    // leave nothing of the user's out, see TProgramTable.)
    bool Complete() const;
    // What the user is told: the file; what it holds now, by kind, and how
    // much of it came from pages outside its table; the values that did not read, by
    // record, and the records of which only a little read, summed up by
    // kind (and where they are now); the records that lost their place;
    // the records not kept; where the full list and the damaged file are
    // kept. A dozen records named at most in each part, so that the box
    // stays readable however much was left out.
    QString Text() const;
};

// For the repair's own units.
struct TResStringRec;
namespace Platform {
class TSqlDatabase;
}
namespace RestoreCommit {
struct TUnseenReport;
}

namespace Repair {

struct TColumn;

// The kind of record a table's rows are ("任务"); null for a table that
// holds no records of the user's.
const TResStringRec* RecordKind(const QString& table);

// A table of the program's own bookkeeping in a database: nothing the user
// knows as a record, nothing the server holds. Upkeep: one the program
// makes again or does without where its rows are missing (the numbers of
// the local changes, the journals of conversions and imports under way,
// the installation's tag, the writer of a write under way), of which the repair tells nothing;
// Record: the record of the values an earlier repair gave
// (RepairedCloudRows.h), whose rows not read are told in the user's words;
// Changes: the record of what this installation changed field by field
// (core/FieldChanges.h), of which the repair tells nothing either, but
// whose rows not read make every marked row count as changed whole
// (FieldChanges::Rebuilt), so that no change of the user's is lost;
// Conflicts: the notes of the synchronisation's conflicts, whose rows not
// read are told in the user's words (the other installation's values
// noted there are gone).
enum class TProgramTable { None, Upkeep, Record, Changes, Conflicts };
TProgramTable ProgramTable(const QString& table);
// The column that holds a record's name in its own table; empty where the
// name is kept in another table.
QString NameColumn(const QString& table);
// A record as the user knows it: its kind (a task by its own kind, "项目"),
// its name.
QString RecordText(const QString& table, const QString& name, const std::optional<qint64>& gtdType);
// The value as the report names it (TRepairLeftOut::Value).
QString ValueText(const QString& table, const TColumn& column);
// A record as the windows name it now, read from db by its rowid: its kind
// and name ("收集“（无主题）”" where it has none); empty where the table's
// rows have no name the user knows.
QString RecordNow(Platform::TSqlDatabase& db, const QString& table, qint64 rowId);

// Names the records of the values left out of one table's rows (from
// index first on) whose name is kept in another table (a task's summary by
// its task, a contact's phone by its contact), read from the rebuilt file.
void NameFromOtherTable(Platform::TSqlDatabase& rebuilt, TRepairReport& report, qsizetype first, const QString& table,
                        const QList<TColumn>& columns);
// Tasks kept whole whose parent lost its kind (now an inbox item without
// subject) or was not kept: they show at the top level of their account.
// given: the rowids of the tasks whose kind did not read; parentsLost:
// whether tasks were not kept (a task whose parent is missing is then
// told too).
void FindDisplaced(Platform::TSqlDatabase& rebuilt, TRepairReport& report, const QSet<qint64>& given, bool parentsLost);

// The report as the commit keeps it (see above): name, the file's name;
// keep, the folder's.
QByteArray ReportContent(const QString& name, const QString& keep, const TRepairReport& report);
// The report a commit kept; nullopt when it is none of a repair.
std::optional<TRepairReport> ReadReport(const RestoreCommit::TUnseenReport& kept);

// The name of the text file of everything left out, in the folder that
// keeps the damaged file.
QString ListName();
// Its text: every value left out, record by record, every record that lost
// its place, every record not kept by name; of the repair at now.
QByteArray List(const TRepairReport& report, const QDateTime& now);

} // namespace Repair
