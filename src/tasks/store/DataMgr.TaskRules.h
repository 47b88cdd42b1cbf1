#pragma once
// The columns of the task views and of the task edit buffer, and the one
// routine that turns a stored Task row into what a view shows: the coded
// values checked, a folder's task details neutral, dates not after
// 1970-01-01 00:00:00 empty, and the derived columns (icon, deadline
// state, calendar span and options).
//
// Two paths use the routine and must agree to the last cell:
// - Row by row (the views' reactions, the edit buffer, DoBeforePost): the
//   caller reads a row into TRuleInput, calls Apply and writes the result.
// - Whole loads: StoredColumnsStatement reads the stored columns and
//   TStoredRowWriter runs Apply on their typed values as each row is
//   streamed into the view's dataset (TMemData::LoadFromStatement), so no
//   second pass and no value per cell. The reference of what a load shows
//   is SelectStatement: a statement that calls Apply once per row inside
//   SQLite (an SQL function returning the result packed in one integer)
//   and takes the result apart into the view columns. The writer gives
//   every row exactly its cells, and reads a row holding a value of an
//   unusual storage class through it. RegisterFunctions installs the
//   functions on a connection; one load sees one day.
//
// What stays outside the routine is column mapping written down once in
// the table below (which columns a folder shows neutral, how NULL reads),
// which both paths walk.
//
// Main thread only (the project-subject source of a load is a global of
// the thread that runs it).
#include "platform/MemData.h"

#include <QString>
#include <QVariant>

#include <limits>
#include <memory>

class TDMSQLite;

namespace TaskRules {

// Columns of a task view in creation order. The edit buffer has the stored
// ones (every column up to ConnectContactID but Completed) and CloudAccount.
enum TColumn : int {
    colTaskID,
    colSubject,
    colGTDType,
    colProjectType,
    colContext,
    colFlagging,
    colStatus,
    colCompleted,
    colCompletedPercent,
    colEstimatedTime,
    colStartDT,
    colScheduleDT,
    colEndDT,
    colQuadrant,
    colTag,
    colRemark,
    colRemindCheck,
    colRemindDT,
    colPreRemindMinute,
    colInMoney,
    colOutMoney,
    colEnergy,
    colParentID,
    colOrderIndex,
    colContactID,
    colContactName,
    colDeleteFlag,
    colCreateDT,
    colUpdateDT,
    colClientModify,
    colRemindID,
    colConnectContactID,
    colCloudAccount,
    colImageIndex,
    colDeline,
    colEventType,
    colOptions,
    colCalendarStartDT,
    colCalendarFinishDT,
    colProjectSubject,
    ColumnCount
};

// How a column is read and written.
enum TKind : int {
    kText,    // NULL reads as the empty text
    kInt,     // NULL (and a value beyond 32 bits) reads as 0
    kBool,    // stored 0/1; NULL reads as false
    kFloat,   // NULL stays NULL (no amount)
    kDate,    // stored seconds; set only above 0 (see TaskDateSet)
    kCoded,   // checked by the routine
    kParent,  // a blank parent is the account root in a view
    kAccount, // the account flag, not stored
    kDerived, // computed by the routine
};

struct TColumnDef {
    const char* Name;
    TFieldType Type;
    TKind Kind;
    bool FolderNeutral; // a folder shows the neutral value (empty, 0, false)
    bool Stored;        // a column of the Task table
};

const TColumnDef& Column(int column);

constexpr qint64 NoDate = std::numeric_limits<qint64>::min();
// Stored seconds of the latest date a dataset keeps (9999-12-31 23:59:59).
constexpr qint64 LastSeconds = 253402300799LL;
// The one date rule of the task views and buffers: a date is set when it
// lies after 1970-01-01 00:00:00 and before the year 10000; anything else
// (NULL, 0, earlier, damaged) is no date. A reload shows exactly what a
// reaction showed.
inline bool TaskDateSet(qint64 seconds)
{
    return seconds > 0 && seconds <= LastSeconds;
}
// Stored seconds of a date-time value (QDateTime or seconds); NoDate for
// NULL or a value that is no date by the rule above.
qint64 SecondsOf(const QVariant& value);
// The one exception to that rule: a recurring template (kind 9) keeps the
// times of day of its items in StartDT and EndDT, on the empty date
// 1899-12-30, so as negative seconds. There any value in the years 1 to
// 9999 is kept as it is; only NULL (and damage) is no time.
bool KeepsTimeOfDay(int gtdType, int column);
// Stored seconds of such a time; NoDate for NULL or a value outside the
// years 1 to 9999.
qint64 TimeOfDaySecondsOf(const QVariant& value);
// The view value of seconds: a date-time, NULL for NoDate.
QVariant DateValue(qint64 seconds);

// Days since 1970-01-01 of the program clock's date.
qint64 TodayDay();

struct TRuleInput {
    // As read: the routine checks them.
    QVariant GTDType, ProjectType, Status, CompletedPercent, Quadrant;
    // Stored seconds; anything TaskDateSet rejects is no date.
    qint64 StartDT = NoDate, ScheduleDT = NoDate, EndDT = NoDate, RemindDT = NoDate, CreateDT = NoDate,
           UpdateDT = NoDate;
};

// Where a calendar end comes from.
enum TCalendarSource : int { csNone, csStart, csSchedule, csEnd, csStartPlusMinute };

struct TRuleOutput {
    bool Folder = false;
    int GTDType = 6;
    int ProjectType = 2;
    int Status = 1;
    bool Completed = false;
    int CompletedPercent = 0;
    int Quadrant = 0;
    qint64 StartDT = NoDate, ScheduleDT = NoDate, EndDT = NoDate, RemindDT = NoDate, CreateDT = NoDate,
           UpdateDT = NoDate;
    int ImageIndex = 0;
    int Deline = 0;
    int EventType = 0;
    int Options = 2;
    qint64 CalendarStartDT = NoDate, CalendarFinishDT = NoDate;
    TCalendarSource CalendarStartSource = csNone, CalendarFinishSource = csNone;
};

// Checks the coded values (invalid kind 6, project type 2, status 1,
// percentage and quadrant 0), empties the task details of a folder and the
// dates that are not set, then derives the display columns.
TRuleOutput Apply(const TRuleInput& in, qint64 todayDay);
// The derived columns alone, from a row whose values are already checked
// (the kind, project type, status and dates of row).
void Derive(TRuleOutput& row, qint64 todayDay);

// The row's value of a column of kind kText/kInt/kBool/kFloat as a view
// holds it, before the folder rule.
QVariant PlainValue(TKind kind, const QVariant& stored);
// The neutral value a folder shows.
QVariant NeutralValue(TKind kind);

// ---- whole loads
// Installs the SQL functions on the module's connection (once per
// connection; later calls only check).
void RegisterFunctions(TDMSQLite& db);
// The statement of a streaming load: every view column, each named after
// it, of the rows "SELECT <alias>.* " + fromClause selects (fromClause
// names Task as alias, may join, filter and order, and has no LIMIT). The
// statement binds :TaskViewAccount (1 cloud, 0 local), :TaskViewRoot (the
// account root key for blank parents, or empty) and :TaskViewToday
// (TodayDay()). ProjectSubject is NULL or the empty text; a view that shows
// it sets it from the project cache after the load.
enum TProjectSubjectColumn { pscNull, pscEmpty };
// extraColumn, when given, is one more column after the view columns (at
// index ColumnCount): an expression over the stored row, named V.
QString SelectStatement(const QString& alias, const QString& fromClause, TProjectSubjectColumn projectSubject,
                        const QString& extraColumn = QString());

// The columns of the Task table among the view columns.
constexpr int StoredColumnCount = 31;
// The statement of a load that computes the view columns in memory
// (TStoredRowWriter): the row id, every stored column (in the order of
// the view columns) and, at index ExtraColumn, extraColumn as above, of
// the rows "SELECT <alias>.* " + fromClause selects.
constexpr int ExtraColumn = 1 + StoredColumnCount;
QString StoredColumnsStatement(const QString& alias, const QString& fromClause,
                               const QString& extraColumn = QString());

// Writes each row of a StoredColumnsStatement into a view's dataset as the
// statement of SelectStatement would have loaded it, cell for cell: the
// routine (Apply) runs on the typed values as the rows are read. A row with
// a value of an unusual storage class (a text in a number column, a number
// or blob as a text, a real as a date...) is read through SelectStatement's
// own expressions instead, by its row id, so that every row is exactly what
// that statement shows. The values bound are those of SelectStatement's
// parameters.
class TStoredRowWriter {
public:
    // fields: the dataset the rows go to (its fields, by view column name,
    // and those of every other target of the load, which must have the same
    // fields at the same places).
    TStoredRowWriter(TDMSQLite& db, const TMemData& fields, bool cloudAccount, const QString& root,
                     qint64 todayDay, TProjectSubjectColumn projectSubject);
    ~TStoredRowWriter();
    TStoredRowWriter(const TStoredRowWriter&) = delete;
    TStoredRowWriter& operator=(const TStoredRowWriter&) = delete;

    void Write(Platform::TSqlStatement& statement, TMemData::TLoadRow& row);
    // Whether a dataset has the fields at the places this writer writes.
    bool Fits(const TMemData& fields) const;

private:
    struct TFallback;
    void WriteThroughStatement(Platform::TSqlStatement& statement, TMemData::TLoadRow& row);

    TDMSQLite& FDb;
    // The dataset field of each view column; -1 for none.
    int FField[ColumnCount];
    bool FCloudAccount;
    QString FRoot;
    QString FShownRoot;
    qint64 FToday;
    TProjectSubjectColumn FProjectSubject;
    // Some field is not of its view column's type: every row is read
    // through the statement.
    bool FThroughStatement = false;
    std::unique_ptr<TFallback> FFallback;
};

} // namespace TaskRules
