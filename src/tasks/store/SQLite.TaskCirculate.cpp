/*
 * Stores recurrence rules in the TaskCirculate table, one row per template key, and reads them
 * back. The array of column names drives the code: the SQL texts, the statement parameters, the
 * field handles and the in-memory row all follow its order. The loaders open the query on the full
 * column list, and CurrentRow turns its current record into a row struct. Writes go the other way,
 * from struct to named parameters and then to an update or insert. Local writes stamp ClientModify
 * 1 and raise the local-change flag after the write has gone through; the synchronisation copy
 * stamps 0 and leaves the flag alone.
 */
#include "tasks/store/SQLite.TaskCirculate.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.KeyList.h"
#include "core/SQLite.ReceivedDate.h"
#include "core/TextTools.h"

#include <sqlcipher/sqlite3.h>

#include <utility>

namespace {

// The position of a name is its meaning here: Cells and the handle list in BindFields repeat this
// order by hand, and the two weekday constants below are indexes into it. Insert, move or remove a
// column in all of these places together.
const char* const CirculateColumnNames[] = {
    "TaskID", "CirculateType", "Day_DayInterval", "Week_WeekInterval", "Week_Monday", "Week_Tuesday",
    "Week_Wednesday", "Week_Thursday", "Week_Friday", "Week_Saturday", "Week_Sunday", "Week_CreateMonday",
    "Week_CreateTuesday", "Week_CreateWednesday", "Week_CreateThursday", "Week_CreateFriday", "Week_CreateSaturday",
    "Week_CreateSunday", "Month_MonthInterval", "Month_MonthCirType", "Month_Day", "Month_DayLunar", "Month_WeekNum",
    "Month_WeekDay", "Year_MonthCirType", "Year_Month", "Year_Day", "Year_MonthDayLunar", "Year_WeekNum",
    "Year_WeekDay", "CirculateStartDate", "CirculateEndDate", "LastCirculateDate", "CirculateGTDType", "DeleteFlag",
    "CreateDT", "UpdateDT", "ClientModify"};
constexpr int CirculateColumnTotal = static_cast<int>(std::size(CirculateColumnNames));
// Catches a column added or dropped, but not two names swapped; a swap would silently store values
// under each other's columns.
static_assert(CirculateColumnTotal == 38);
// Index of Week_Monday; the seven day columns take 4 to 10, and the seven Week_Create columns
// follow directly from 11 to 17.
constexpr int FirstWeekDayColumn = 4;
constexpr int FirstWeekCreateColumn = 11;

const QString CirculateKeyList = QStringLiteral("TaskCirculateArgumentKeys");

// A date of the buffer or of a received row: kept when above 0 (after
// 1970-01-01 00:00:00), else NULL.
QVariant DateAboveZero(const QDateTime& value)
{
    const QVariant stored = DateTimeToStoredSeconds(value);
    return StoredAsLargeInt(stored) > 0 ? stored : QVariant();
}

// The row's values in column order (const or not, as the row).
template <class TRow>
std::array<decltype(&std::declval<TRow&>().TaskID), CirculateColumnTotal> Cells(TRow& r)
{
    // Must list the members in the order of CirculateColumnNames, e.g. index 11 is WeekCreated[0]
    // and Week_CreateMonday. A missing entry still compiles and leaves a null pointer at the end
    // of the array, which the loops over all columns would dereference. The pointers lead into r,
    // so they must not outlive it.
    return {&r.TaskID, &r.CirculateType, &r.Day_DayInterval, &r.Week_WeekInterval, &r.WeekDays[0], &r.WeekDays[1],
            &r.WeekDays[2], &r.WeekDays[3], &r.WeekDays[4], &r.WeekDays[5], &r.WeekDays[6], &r.WeekCreated[0],
            &r.WeekCreated[1], &r.WeekCreated[2], &r.WeekCreated[3], &r.WeekCreated[4], &r.WeekCreated[5],
            &r.WeekCreated[6], &r.Month_MonthInterval, &r.Month_MonthCirType, &r.Month_Day, &r.Month_DayLunar,
            &r.Month_WeekNum, &r.Month_WeekDay, &r.Year_MonthCirType, &r.Year_Month, &r.Year_Day,
            &r.Year_MonthDayLunar, &r.Year_WeekNum, &r.Year_WeekDay, &r.CirculateStartDate, &r.CirculateEndDate,
            &r.LastCirculateDate, &r.CirculateGTDType, &r.DeleteFlag, &r.CreateDT, &r.UpdateDT, &r.ClientModify};
}

QStringList AllColumns()
{
    QStringList names;
    for (const char* name : CirculateColumnNames)
        names << QLatin1String(name);
    return names;
}

// Every column but the key and the weekly marks: what an edit or a
// download may change.
QStringList CirculateRuleColumns()
{
    // Relies on TaskID being the first column. Of the 38 names, 30 remain: the key and the seven
    // Week_Create columns drop out, the rest keep their order.
    QStringList names = AllColumns();
    names.removeFirst();
    for (const QString& name : TaskCirculateWeekCreateColumns())
        names.removeOne(name);
    return names;
}

// Names each column explicitly and gives it a parameter of the same name, so the text matches what
// Params() supplies and does not depend on the column order in the database.
QString InsertSQL()
{
    QStringList params;
    for (const char* name : CirculateColumnNames)
        params << QLatin1Char(':') + QLatin1String(name);
    return QStringLiteral("INSERT INTO TaskCirculate (") + AllColumns().join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The %1 is replaced in both places, so DeleteFlag becomes "DeleteFlag = :DeleteFlag". The list
// needs at least one name, or the SET clause is empty and the statement is invalid. Columns left
// out keep their stored value.
QString UpdateSQL(const QStringList& columns)
{
    QStringList sets;
    for (const QString& name : columns)
        sets << QStringLiteral("%1 = :%1").arg(name);
    return QStringLiteral("UPDATE TaskCirculate SET ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE TaskID = :TaskID");
}

// Raises the same error type as a failed statement, with the constraint code, so callers handle a
// blank key like any other refused write. The database pointer serves the message alone and may be
// null.
void CheckRuleKey(const QString& taskID, const TDMSQLite* db)
{
    if (IsBlankStr(taskID))
        throw Platform::TSqlError(SQLITE_CONSTRAINT,
                                  QStringLiteral("A recurrence rule needs its template's key (database \"%1\")")
                                      .arg(db ? db->DataBaseFileName() : QString()));
}

} // namespace

// Element 0 is Monday and element 6 Sunday, the same indexes as WeekDays in the row. The array is
// built on the first call and lives until the program ends, so the reference may be kept.
const std::array<QString, 7>& TaskCirculateWeekDayColumns()
{
    static const std::array<QString, 7> names = [] {
        std::array<QString, 7> n;
        for (int i = 0; i < 7; ++i)
            n[i] = QLatin1String(CirculateColumnNames[FirstWeekDayColumn + i]);
        return n;
    }();
    return names;
}

// Indexed by day like the function above, matching WeekCreated in the row. CirculateRuleColumns
// uses these names to keep the marks out of edits and downloads.
const std::array<QString, 7>& TaskCirculateWeekCreateColumns()
{
    static const std::array<QString, 7> names = [] {
        std::array<QString, 7> n;
        for (int i = 0; i < 7; ++i)
            n[i] = QLatin1String(CirculateColumnNames[FirstWeekCreateColumn + i]);
        return n;
    }();
    return names;
}

// The keys carry no colon, unlike the placeholders in the SQL text. Unset members go in as invalid
// QVariants, which stand for NULL, so an insert always finds a value for each of its parameters.
QVariantMap TSQLiteTaskCirculateRow::Params() const
{
    const auto cells = Cells(*this);
    QVariantMap params;
    for (int i = 0; i < CirculateColumnTotal; ++i)
        params.insert(QLatin1String(CirculateColumnNames[i]), *cells[i]);
    return params;
}

TSQLiteTaskCirculate::TSQLiteTaskCirculate(TDMSQLite* dmSQLite)
    : TSQLiteBase(dmSQLite)
{
}

QString TSQLiteTaskCirculate::FieldList()
{
    static const QString list = AllColumns().join(QStringLiteral(", "));
    return list;
}

void TSQLiteTaskCirculate::BindFields()
{
    TSQLiteFieldPtr* handles[] = {
        &FTaskID, &FCirculateType, &FDay_DayInterval, &FWeek_WeekInterval, &FWeekDays[0], &FWeekDays[1],
        &FWeekDays[2], &FWeekDays[3], &FWeekDays[4], &FWeekDays[5], &FWeekDays[6], &FWeekCreated[0],
        &FWeekCreated[1], &FWeekCreated[2], &FWeekCreated[3], &FWeekCreated[4], &FWeekCreated[5], &FWeekCreated[6],
        &FMonth_MonthInterval, &FMonth_MonthCirType, &FMonth_Day, &FMonth_DayLunar, &FMonth_WeekNum,
        &FMonth_WeekDay, &FYear_MonthCirType, &FYear_Month, &FYear_Day, &FYear_MonthDayLunar, &FYear_WeekNum,
        &FYear_WeekDay, &FCirculateStartDate, &FCirculateEndDate, &FLastCirculateDate, &FCirculateGTDType,
        &FDeleteFlag, &FCreateDT, &FUpdateDT, &FClientModify};
    // A handle forgotten in the list stops the build here; the order still has to be checked by
    // eye.
    static_assert(std::size(handles) == CirculateColumnTotal);
    for (int i = 0; i < CirculateColumnTotal; ++i)
        *handles[i] = FQuery->FindField(QLatin1String(CirculateColumnNames[i]));
}

TSQLiteTaskCirculateRow TSQLiteTaskCirculate::CurrentRow() const
{
    TSQLiteTaskCirculateRow r;
    const auto cells = Cells(r);
    for (int i = 0; i < CirculateColumnTotal; ++i) {
        // Looks the column up by name in the open query instead of using the bound handles, so a
        // column the statement did not select comes back as NULL.
        const TSQLiteFieldPtr f = FQuery->FindField(QLatin1String(CirculateColumnNames[i]));
        *cells[i] = f ? f->Value() : QVariant();
    }
    return r;
}

// ---------------------------------------------------------------- loaders

bool TSQLiteTaskCirculate::LoadTaskCirculate(const QString& taskID)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM TaskCirculate WHERE TaskID = :TaskID"),
         {{QStringLiteral("TaskID"), taskID}});
    return !FQuery->IsEmpty();
}

void TSQLiteTaskCirculate::LoadTaskCirculate(const QStringList& taskIDs)
{
    // The statement is opened inside the callback because keys is SQL text that reads the
    // temporary list, which is filled for this call. The keys themselves never enter the statement
    // text.
    TSQLiteKeyList::With(*FDMSQLite, CirculateKeyList, taskIDs, [this](const QString& keys) {
        Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM TaskCirculate WHERE TaskID IN (") + keys +
             QLatin1Char(')'));
    });
}

void TSQLiteTaskCirculate::LoadAllTaskCirculate()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM TaskCirculate"));
}

void TSQLiteTaskCirculate::LoadEmptyTaskCirculate()
{
    // The condition is never true: the result has no rows but still has all columns, so the field
    // handles can be bound.
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM TaskCirculate WHERE 1 = 2"));
}

void TSQLiteTaskCirculate::LoadSyncTaskCirculate()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM TaskCirculate WHERE ClientModify = 1"));
}

// ------------------------------------------------------- single-row writes

bool TSQLiteTaskCirculate::WriteRow(const TSQLiteTaskCirculateRow& row, const QStringList& updateColumns)
{
    // Tries the update first and inserts when no row was hit. SQLite counts a matched row as
    // changed even if its values stay the same, so an identical save does not fall through to the
    // insert. The insert writes the whole row, including columns missing from updateColumns; those
    // therefore matter for new rows alone.
    const QVariantMap params = row.Params();
    QVariantMap updateParams{{QStringLiteral("TaskID"), params.value(QStringLiteral("TaskID"))}};
    for (const QString& name : updateColumns)
        updateParams.insert(name, params.value(name));
    if (Exec(UpdateSQL(updateColumns), updateParams) > 0)
        return false;
    static const QString insert = InsertSQL();
    Exec(insert, params);
    return true;
}

void TSQLiteTaskCirculate::SaveTaskCirculateEdit(const TTaskCirculateEditData& e)
{
    // Checked before anything is built or written, so a refused rule leaves the table and the flag
    // untouched.
    CheckRuleKey(e.TaskID, FDMSQLite);
    TSQLiteTaskCirculateRow r;
    r.TaskID = e.TaskID;
    r.CirculateType = QVariant(qint64(e.CirculateType));
    r.Day_DayInterval = QVariant(qint64(e.Day_DayInterval));
    r.Week_WeekInterval = QVariant(qint64(e.Week_WeekInterval));
    for (int i = 0; i < 7; ++i)
        r.WeekDays[i] = QVariant(qint64(e.WeekDays[i] ? 1 : 0));
    r.Month_MonthInterval = QVariant(qint64(e.Month_MonthInterval));
    r.Month_MonthCirType = QVariant(qint64(e.Month_MonthCirType));
    r.Month_Day = QVariant(qint64(e.Month_Day));
    r.Month_DayLunar = QVariant(qint64(e.Month_DayLunar ? 1 : 0));
    r.Month_WeekNum = QVariant(qint64(e.Month_WeekNum));
    r.Month_WeekDay = QVariant(qint64(e.Month_WeekDay));
    r.Year_MonthCirType = QVariant(qint64(e.Year_MonthCirType));
    r.Year_Month = QVariant(qint64(e.Year_Month));
    r.Year_Day = QVariant(qint64(e.Year_Day));
    r.Year_MonthDayLunar = QVariant(qint64(e.Year_MonthDayLunar ? 1 : 0));
    r.Year_WeekNum = QVariant(qint64(e.Year_WeekNum));
    r.Year_WeekDay = QVariant(qint64(e.Year_WeekDay));
    r.CirculateStartDate = DateAboveZero(e.CirculateStartDate);
    r.CirculateEndDate = DateAboveZero(e.CirculateEndDate);
    r.LastCirculateDate = DateAboveZero(e.LastCirculateDate);
    // An absent kind is kept as NULL; converting it straight away would turn it into a number.
    r.CirculateGTDType =
        StoredIsNull(e.CirculateGTDType) ? QVariant() : QVariant(StoredAsLargeInt(e.CirculateGTDType));
    r.DeleteFlag = QVariant(qint64(e.DeleteFlag));
    r.CreateDT = DateAboveZero(e.CreateDT);
    r.UpdateDT = QVariant(GetNowSeconds());
    r.ClientModify = QVariant(qint64(1));

    TDMSQLiteTransaction transaction(*FDMSQLite);
    if (e.EditFormState == efsEdit) {
        // WeekCreated was never filled in r. Leaving those columns out of the update keeps the
        // stored marks, while a newly inserted rule starts with them NULL.
        QStringList columns = CirculateRuleColumns();
        // Without a change in the buffer the stored date stays, so an edit opened earlier does not
        // put back an older date over one written by SaveTaskCirculate meanwhile.
        if (!e.LastCirculateDateChanged)
            columns.removeOne(QStringLiteral("LastCirculateDate"));
        WriteRow(r, columns);
    } else {
        static const QString insert = InsertSQL();
        Exec(insert, r.Params());
    }
    transaction.Commit();
    // Comes after the commit, so a write that raises never reports a local change.
    MarkClientDataChange();
}

bool TSQLiteTaskCirculate::SaveTaskCirculate(const QString& taskID, const QDateTime& generateDT)
{
    // Touches just the last date and the stamps, so the rule itself cannot be overwritten. With no
    // row for the key nothing is inserted, the flag stays as it is and the answer is false.
    const int rows =
        Exec(QStringLiteral("UPDATE TaskCirculate SET LastCirculateDate = :LastCirculateDate, UpdateDT = :UpdateDT, "
                            "ClientModify = 1 WHERE TaskID = :TaskID"),
             {{QStringLiteral("LastCirculateDate"), DateTimeToStoredSeconds(generateDT)},
              {QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())},
              {QStringLiteral("TaskID"), taskID}});
    if (rows == 0)
        return false;
    MarkClientDataChange();
    return true;
}

void TSQLiteTaskCirculate::PostSQLite(TSQLiteTaskCirculateRow& row)
{
    CheckRuleKey(row.TaskID.toString(), FDMSQLite);
    // The caller's struct is stamped in place, so after the call it holds the same UpdateDT and
    // ClientModify as the table.
    row.UpdateDT = QVariant(GetNowSeconds());
    row.ClientModify = QVariant(qint64(1));
    QStringList columns = AllColumns();
    // Unlike an edit, this also overwrites the weekly marks, so the row passed in must carry their
    // current values.
    columns.removeFirst();
    TDMSQLiteTransaction transaction(*FDMSQLite);
    WriteRow(row, columns);
    transaction.Commit();
    MarkClientDataChange();
}

void TSQLiteTaskCirculate::AssignedValue(const TSQLiteTaskCirculate& value)
{
    const TSQLiteTaskCirculateRow s = value.CurrentRow();
    CheckRuleKey(s.TaskID.toString(), FDMSQLite);
    TSQLiteTaskCirculateRow r;
    const auto from = Cells(s);
    const auto to = Cells(r);
    // Starts at 1 because column 0 is the text key. The conversion always yields a number, so a
    // NULL is lost here; the columns that may be NULL are set again below, from the source row s
    // and not from r.
    for (int i = 1; i < CirculateColumnTotal; ++i)
        *to[i] = QVariant(StoredAsLargeInt(*from[i]));
    r.TaskID = s.TaskID.toString();
    // These NULLs reach the table only when the rule is new here: the update goes through
    // CirculateRuleColumns, which leaves this database's own marks alone.
    for (QVariant& mark : r.WeekCreated)
        mark = QVariant();
    r.CirculateStartDate = ReceivedDate(s.CirculateStartDate);
    r.CirculateEndDate = ReceivedDate(s.CirculateEndDate);
    r.LastCirculateDate = ReceivedDate(s.LastCirculateDate);
    r.CreateDT = StoredIsNull(s.CreateDT) ? QVariant() : QVariant(StoredAsLargeInt(s.CreateDT));
    r.UpdateDT = QVariant(GetNowSeconds());
    // Zero keeps the copied row out of LoadSyncTaskCirculate, so it is not sent back as a local
    // change.
    r.ClientModify = QVariant(qint64(0));
    TDMSQLiteTransaction transaction(*FDMSQLite);
    WriteRow(r, CirculateRuleColumns());
    transaction.Commit();
}

int TSQLiteTaskCirculate::DeleteTaskCirculate(const QString& taskID)
{
    // The row is kept and only flagged: with ClientModify 1, LoadSyncTaskCirculate picks it up and
    // the removal can be synchronised. The loaders do not filter on DeleteFlag, so callers still
    // see such rows.
    const int rows = Exec(QStringLiteral("UPDATE TaskCirculate SET DeleteFlag = 1, UpdateDT = :UpdateDT, "
                                         "ClientModify = 1 WHERE TaskID = :TaskID"),
                          {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())},
                           {QStringLiteral("TaskID"), taskID}});
    MarkClientDataChange();
    return rows;
}

int TSQLiteTaskCirculate::UpdateClientModifyFalse()
{
    // Clears the mark by which LoadSyncTaskCirculate selects rows, so it belongs after their
    // upload. The local-change flag is not raised, since no rule has changed.
    return Exec(QStringLiteral("UPDATE TaskCirculate SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())}});
}
