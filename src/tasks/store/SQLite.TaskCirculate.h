#pragma once
// TSQLiteTaskCirculate: the table class of TaskCirculate, the recurrence
// rule of a recurring template (a Task row of kind 9), keyed by the
// template's TaskID in the same account's task database.
//
// Reading: every loader opens the query (Query(), the field handles
// FTaskID ... FClientModify) on the full column list; keys are bound, key
// lists go through a temporary key list (core/SQLite.KeyList.h).
//
// Writing
// - Local writes (SaveTaskCirculateEdit, SaveTaskCirculate, PostSQLite,
//   DeleteTaskCirculate) stamp the row (UpdateDT now, ClientModify 1) and
//   raise the data centre's local-change flag. The synchronisation copy
//   AssignedValue stamps ClientModify 0 and leaves the flag alone.
// - The weekly created marks (Week_Create...) belong to the generator of
//   this installation: neither an edited rule nor a downloaded one changes
//   them; a new row starts with them NULL (read as 0).
// - LastCirculateDate belongs to the generator too once the rule exists: an
//   edited rule keeps the stored one unless the user moved it in the
//   recurrence dialog (TTaskCirculateEditData::LastCirculateDateChanged),
//   so an editor opened before the new-day pass cannot put the rule back
//   onto dates whose items were already made.
// - Single-row writes leave the query as it was: a caller may write while
//   it walks the rows it loaded.
//
// Main thread only. Nothing is cached between calls.
#include "core/SQLite.Base.h"
#include "tasks/store/DataMgr.TaskDefine.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

// One TaskCirculate row as stored: NULL is an invalid QVariant, integers
// qlonglong. The unit of the single-row writes.
struct TSQLiteTaskCirculateRow {
    QVariant TaskID, CirculateType, Day_DayInterval, Week_WeekInterval;
    std::array<QVariant, 7> WeekDays;    // Week_Monday ... Week_Sunday
    std::array<QVariant, 7> WeekCreated; // Week_CreateMonday ... Week_CreateSunday
    QVariant Month_MonthInterval, Month_MonthCirType, Month_Day, Month_DayLunar, Month_WeekNum, Month_WeekDay,
        Year_MonthCirType, Year_Month, Year_Day, Year_MonthDayLunar, Year_WeekNum, Year_WeekDay, CirculateStartDate,
        CirculateEndDate, LastCirculateDate, CirculateGTDType, DeleteFlag, CreateDT, UpdateDT, ClientModify;

    // The values as named statement parameters (":TaskID" ... ).
    QVariantMap Params() const;
};

// What the rule edit buffer hands to SaveTaskCirculateEdit: its row in the
// buffer's form (dates as wall-clock date-times, invalid = none; flags as
// Booleans).
struct TTaskCirculateEditData {
    TEditFormState EditFormState = efsNew;
    QString TaskID;
    int CirculateType = 0;
    int Day_DayInterval = 1;
    int Week_WeekInterval = 1;
    std::array<bool, 7> WeekDays{};
    int Month_MonthInterval = 1;
    int Month_MonthCirType = 0;
    int Month_Day = 1;
    bool Month_DayLunar = false;
    int Month_WeekNum = 1;
    int Month_WeekDay = 1;
    int Year_MonthCirType = 0;
    int Year_Month = 1;
    int Year_Day = 1;
    bool Year_MonthDayLunar = false;
    int Year_WeekNum = 1;
    int Year_WeekDay = 1;
    QDateTime CirculateStartDate;
    QDateTime CirculateEndDate;
    QDateTime LastCirculateDate;
    // False: an edited rule keeps its stored LastCirculateDate.
    bool LastCirculateDateChanged = true;
    QVariant CirculateGTDType;
    int DeleteFlag = 0;
    QDateTime CreateDT;
};

class TSQLiteTaskCirculate : public TSQLiteBase {
public:
    explicit TSQLiteTaskCirculate(TDMSQLite* dmSQLite);

    // The 38 column names in table order, joined by ", ".
    static QString FieldList();

    // ------------------------------------------------------------ loaders
    // True when a row has the key.
    bool LoadTaskCirculate(const QString& taskID);
    // The rows of the listed keys; an empty list leaves the query as it was.
    void LoadTaskCirculate(const QStringList& taskIDs);
    void LoadAllTaskCirculate();
    void LoadEmptyTaskCirculate(); // no row, every column
    void LoadSyncTaskCirculate();  // ClientModify 1

    // The query's current row (NULL for a column it did not select).
    TSQLiteTaskCirculateRow CurrentRow() const;

    // -------------------------------------------------- single-row writes
    // Writes an edit buffer's rule: efsEdit updates the row of its key
    // (inserting it when absent), efsNew inserts (a second insert of one key
    // fails on the primary key). Dates not above 0 and empty dates are
    // stored as NULL. An empty key raises.
    void SaveTaskCirculateEdit(const TTaskCirculateEditData& edit);
    // Stores generateDT as the rule's LastCirculateDate (NULL for an empty
    // date) with the local stamp; false, and nothing written, when the rule
    // does not exist.
    bool SaveTaskCirculate(const QString& taskID, const QDateTime& generateDT);
    // Stamps the row (UpdateDT now, ClientModify 1; the struct is updated),
    // writes it under its key (update, or insert when the key is new) and
    // raises the local-change flag.
    void PostSQLite(TSQLiteTaskCirculateRow& row);
    // The synchronisation copy of value's current row, written under its key
    // (update, or insert when new): rule columns as integers, the three rule
    // dates only when above 0 (else NULL), CreateDT copied, UpdateDT now,
    // ClientModify 0; the Week_Create... marks stay as they are here.
    void AssignedValue(const TSQLiteTaskCirculate& value);
    // Moves the rule to the recycle bin with the local stamp; returns the
    // number of rows changed (0 or 1).
    int DeleteTaskCirculate(const QString& taskID);
    // After an upload: every row with ClientModify 1 gets 0 and UpdateDT
    // now. Returns the number of rows.
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FTaskID, FCirculateType, FDay_DayInterval, FWeek_WeekInterval;
    std::array<TSQLiteFieldPtr, 7> FWeekDays;
    std::array<TSQLiteFieldPtr, 7> FWeekCreated;
    TSQLiteFieldPtr FMonth_MonthInterval, FMonth_MonthCirType, FMonth_Day, FMonth_DayLunar, FMonth_WeekNum,
        FMonth_WeekDay, FYear_MonthCirType, FYear_Month, FYear_Day, FYear_MonthDayLunar, FYear_WeekNum,
        FYear_WeekDay, FCirculateStartDate, FCirculateEndDate, FLastCirculateDate, FCirculateGTDType, FDeleteFlag,
        FCreateDT, FUpdateDT, FClientModify;

protected:
    void BindFields() override;

private:
    // Update of the listed columns, or an insert of the whole row when no
    // row has the key. Returns true when it inserted.
    bool WriteRow(const TSQLiteTaskCirculateRow& row, const QStringList& updateColumns);
};

// The weekday column names, Monday first: "Week_Monday" ... and
// "Week_CreateMonday" ...
const std::array<QString, 7>& TaskCirculateWeekDayColumns();
const std::array<QString, 7>& TaskCirculateWeekCreateColumns();
