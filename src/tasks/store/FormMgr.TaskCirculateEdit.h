#pragma once
// TFormMgrTaskCirculateEdit: the edit buffer of one recurrence rule. The
// recurring-template editor starts it new (NewTaskCirculateEdit) or fills it
// from the template list's current row (GetTaskCirculateEdit), the
// recurrence dialog changes its fields, and SaveTaskCirculateEdit writes the
// rule and tells the template list. The template's Task row has its own
// buffer, saved by the caller before this one.
//
// - The in-memory table holds one row; the field references (FTaskID ...)
//   are renewed with the table by every New.../Get....
// - The buffer remembers the LastCirculateDate it was filled with: saving
//   an edited rule writes LastCirculateDate only when the user changed it,
//   so the generator's progress since the editor opened is kept.
// - The buffer has no weekly created marks; the stored ones are kept.
//
// Main thread only.
#include "core/DataMgr.Base.h"
#include "core/DataMgr.DMSQLite.h"
#include "tasks/store/DataMgr.TaskDefine.h"
#include "tasks/store/SQLite.TaskCirculate.h"
#include "tasks/store/TaskCirculateRule.h"

#include <QDateTime>
#include <QString>

#include <array>

class TDataMgrInboxCirculate;
class TFormMgrTaskEdit;

class TFormMgrTaskCirculateEdit : public TDataMgrBase {
public:
    TFormMgrTaskCirculateEdit();

    TEditFormState EditFormState() const { return FEditFormState; }

    // A new rule for the template: interval 1, day 1 of January, the first
    // Monday, start and last recurrence date now, no end date, kind inbox
    // item, ClientModify true.
    void NewTaskCirculateEdit(bool cloudAccount, const QString& taskID, int remindType);
    // Fills the buffer from the account's stored rule of the template, in
    // state efsEdit; false (buffer unchanged) when there is no live rule.
    bool LoadTaskCirculateEdit(bool cloudAccount, const QString& taskID);
    // Fills the buffer from the list's current row in the given state.
    void GetTaskCirculateEdit(const TDataMgrInboxCirculate& value, TEditFormState editFormState);
    void EditCache();
    void PostCache();

    // Stamps the row, writes the rule on the account's task database (from
    // the data centre), then announces it with the template's task buffer
    // (NotifySyncUpdateInboxCirculate) to everyone but ownerDataMgr.
    void SaveTaskCirculateEdit(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit);
    // The same on the given task database.
    void SaveTaskCirculateEdit(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit, TDMSQLite& taskDatabase);
    // Saves a recurring template whole: its Task row (when withTask or
    // while the task buffer is new) and this rule in one transaction of the
    // account's task database, then announces the row to the task views
    // and the template to the template list (everyone but ownerDataMgr). A
    // failure leaves the database, the views and the task buffer as they
    // were, so the save can simply be repeated; after a success both
    // buffers count as stored and later saves update both rows.
    void SaveInboxCirculate(TFormMgrTaskEdit& taskEdit, bool withTask, const TDataMgrBase* ownerDataMgr);
    // The rule's row is stored: later saves update it.
    void MarkStored() { FEditFormState = efsEdit; }
    // Moves the rule to the recycle bin and announces the deletion.
    void DeleteTaskCirculateEdit(const TDataMgrBase* ownerDataMgr);
    void DeleteTaskCirculateEdit(const TDataMgrBase* ownerDataMgr, TDMSQLite& taskDatabase);

    // The buffer's row as the table class writes it.
    TTaskCirculateEditData EditData() const;
    // The buffer's rule, for its description.
    TTaskCirculateRule Rule() const;

    TMemField *FTaskID = nullptr, *FCirculateType = nullptr, *FDay_DayInterval = nullptr,
              *FWeek_WeekInterval = nullptr;
    std::array<TMemField*, 7> FWeekDays{};
    TMemField *FMonth_MonthInterval = nullptr, *FMonth_MonthCirType = nullptr, *FMonth_Day = nullptr,
              *FMonth_DayLunar = nullptr, *FMonth_WeekNum = nullptr, *FMonth_WeekDay = nullptr,
              *FYear_MonthCirType = nullptr, *FYear_Month = nullptr, *FYear_Day = nullptr,
              *FYear_MonthDayLunar = nullptr, *FYear_WeekNum = nullptr, *FYear_WeekDay = nullptr,
              *FCirculateStartDate = nullptr, *FCirculateEndDate = nullptr, *FLastCirculateDate = nullptr,
              *FCirculateGTDType = nullptr, *FDeleteFlag = nullptr, *FCreateDT = nullptr, *FUpdateDT = nullptr,
              *FClientModify = nullptr, *FCloudAccount = nullptr;

protected:
    void CreateFields() override;

private:
    TEditFormState FEditFormState = efsNew;
    QDateTime FLoadedLastCirculateDate;
};
