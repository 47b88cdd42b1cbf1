#pragma once
// TDataMgrTaskBase: the base of every in-memory view of Task rows (folder
// and project tree, work breakdown, inbox, next actions, calendar, notes,
// quadrants, pre-start reminders, a contact's tasks). One dataset holds the
// rows of both accounts; the fan-out of the data centre keeps it current
// through the ITaskSyncReceiver operations.
//
// Rows
// - The dataset's key is {CloudAccount, TaskID}: "1-" + key for a cloud
//   row, "0-" + key for a local one (GetHashKey). Its key index grows with
//   the rows and follows every append, key change and delete, so a look-up
//   costs the same at 100 rows and at 100,000; ClearHash has nothing left
//   to do and stays for the loaders that call it.
// - Every row is filled by one routine (TaskRules::Apply): checked coded
//   values, a folder's task details neutral, dates not after 1970 empty,
//   and the derived columns ImageIndex, Deline, EventType, Options,
//   CalendarStartDT, CalendarFinishDT (and ProjectSubject when the model
//   asks for it). Loads run the same routine inside SQLite while streaming
//   (AppendTaskStatement, LoadSelects), so a reload and a reaction show the
//   same cells; ProjectSubject is set on the loaded rows afterwards, from
//   the project cache's own texts.
// - A model holds the kinds of its kind set (FGTDTypeSet, set by each
//   subclass); an announced single change applies only to kinds in it. A
//   subclass that sets FLeavingRowsDropped also drops a held row whose kind
//   leaves the set (or that was deleted), instead of keeping it stale.
//
// Scope
// - A loaded view keeps to what it was loaded for: the selects of its last
//   load, each with its account (SetScope; LoadSelects sets it), are the
//   one test of every reaction. A saved task, a row of a batch, the new
//   task of an insert or a dragged row is held afterwards exactly when a
//   fresh load with the same parameters would hold it now: it is appended
//   or updated when the selects take it (whether it was saved new or as an
//   edit, whatever its kind was before) and leaves when they do not (its
//   account, kind, status, dates, node or text no longer fit). The test
//   runs the view's own conditions on the account's database, restricted
//   to the announced keys, so it is the load's test by construction; the
//   cells shown are those announced, filled by the one fill routine.
// - A view loaded for a node's sub-tree also follows moves: when a row
//   changes its parent (an editor, a drag, an insert, a conversion), the
//   rows below it join or leave with it.
// - A model without a scope (before its first load through LoadSelects, or
//   one that loads otherwise) keeps the rules of its kind set above.
//
// Reactions (SyncUpdate..., SyncDelete...)
// - Each does nothing while the dataset is closed, runs inside one update
//   bracket (views hear one change), with the before-post handler detached
//   (a reaction shows what the announcer wrote and never writes the
//   database itself), and puts the dataset's cursor back where it was.
// - A reaction that reaches this model while it is posting its own row
//   (its write-through announced a cascade to every model) or while its
//   owner holds a row in edit cannot move the cursor then: it is kept, with
//   copies of what it was given, and applied once the dataset is free (at
//   this model's next operation or from the event loop, whichever comes
//   first).
//
// Project subjects
// - A model that shows ProjectSubject (FHashProjectSubject) asks the
//   project cache for it when it fills a row. When the cache learns that
//   the nearest folder, project or meeting above some tasks changed (a
//   rename, a move, a kind change), it tells every open such model at once
//   (RefreshProjectSubjects), so that no row keeps the project it showed
//   before; the rows are recomputed in place, inside the reaction frame.
//
// Before-post handler
// - Subclasses attach it (SetBeforePostAttached) after their loads; it
//   calls the virtual DoBeforePost: the completion and status coupling,
//   then the derived columns. A subclass that writes posted rows through
//   calls WriteThrough from its override: a write that fails rejects the
//   post, so a grid edit leaves the row as it was.
//
// Main thread only.
#include "core/DataMgr.Base.h"
#include "core/DataMgr.SyncReceiver.h"
#include "tasks/store/DataMgr.TaskDefine.h"
#include "tasks/store/DataMgr.TaskRules.h"
#include "tasks/store/SQLite.TaskSelect.h"
#include "tasks/store/TaskTickRecord.h"

#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TDMSQLite;
class TSQLiteTask;
namespace Platform {
class TSqlStatement;
}
class TFormMgrTaskEdit;

// What the project cache offers the views that show a row's project: the
// title of the nearest folder, project or meeting at or above a parent
// (empty for an account root or an unknown key).
class IProjectSubjectSource {
public:
    virtual ~IProjectSubjectSource() = default;
    virtual QString GetProjectSubject(bool cloudAccount, const QString& parentID) const = 0;
};

// One task row as a source of a fill: a value per view column (a stored
// value or the value of a view or buffer: dates as date-times or stored
// seconds), Has telling which columns the source carries.
struct TTaskRowValues {
    std::array<QVariant, TaskRules::ColumnCount> Values;
    std::array<bool, TaskRules::ColumnCount> Has{};
    TEditFormState EditFormState = efsEdit;

    const QVariant& operator[](int column) const { return Values[size_t(column)]; }
    void Set(int column, const QVariant& value)
    {
        Values[size_t(column)] = value;
        Has[size_t(column)] = true;
    }
    QString TaskID() const { return Values[TaskRules::colTaskID].toString(); }
    // The values the one fill routine (TaskRules::Apply) checks and derives
    // from.
    TaskRules::TRuleInput RuleInput() const;
    bool CloudAccount() const { return Values[TaskRules::colCloudAccount].toBool(); }
    int GTDType() const;
    int DeleteFlag() const;

    // The current row of a dataset (its edit buffer while editing), a row
    // of it by slot, and the current row of a task query.
    static TTaskRowValues FromCurrent(const TMemData& data);
    static TTaskRowValues FromSlot(const TMemData& data, int slot);
    static TTaskRowValues FromQuery(TSQLiteTask& task, bool cloudAccount);
    // The field index of each view column in a dataset (-1 when it has
    // none), for reading many rows of it.
    using TFieldMap = std::array<int, TaskRules::ColumnCount>;
    static TFieldMap FieldMap(const TMemData& data);
    static TTaskRowValues FromSlot(const TMemData& data, int slot, const TFieldMap& map);
    // An edit buffer's record with its save state.
    static TTaskRowValues FromTaskEdit(const TDataMgrBase* taskEdit);
};

class TDataMgrTaskBase : public TDataMgrBase, public ITaskSyncReceiver {
public:
    TDataMgrTaskBase();
    ~TDataMgrTaskBase() override;

    // ---- row look-up
    // "1-" + key for the cloud account, "0-" + key for the local one.
    static QString GetHashKey(bool cloudAccount, const QString& taskID);
    // The key index follows the rows; kept for the loaders' sake.
    void ClearHash() {}
    // The slot of the row; TMemData::NoSlot when not held (or closed).
    int SlotOfTask(bool cloudAccount, const QString& taskID) const;
    TBookmark BookmarkOfTask(bool cloudAccount, const QString& taskID) const;
    bool HoldsTask(bool cloudAccount, const QString& taskID) const { return SlotOfTask(cloudAccount, taskID) >= 0; }
    // Makes the row current; false (cursor unchanged) when not held.
    bool LocateTask(bool cloudAccount, const QString& taskID);

    TGTDTypeSet GTDTypeSet() const { return FGTDTypeSet; }
    // The ProjectSubject of a row under that parent (ProjectSubjectOf).
    QString GetProjectSubjectFor(bool cloudAccount, const QString& parentID) const;
    bool HashProjectSubject() const { return FHashProjectSubject; }

    // ---- project subjects
    // Every open model that shows ProjectSubject recomputes it for its held
    // rows of those keys of the account; a row whose text stays the same is
    // not touched.
    static void RefreshProjectSubjects(bool cloudAccount, const QStringList& taskIDs);
    // The same for every row of those models.
    static void RefreshAllProjectSubjects();

    // ---- filling
    // Appends every row of the open task query from its first row (except
    // the row whose key equals exceptTaskID, ASCII case ignored), with the
    // account flag; a blank parent becomes accountID. For the small sets a
    // tree operation hands back; whole loads stream (below).
    void AppendSQLiteTask(TSQLiteTask& task, const QString& accountID, bool cloudAccount);
    void AppendSQLiteTask(TSQLiteTask& task, const QString& exceptTaskID, bool cloudAccount, const QString& accountID);
    // Streams the rows that "SELECT <alias>.* " + fromClause selects (for
    // example " FROM Task T WHERE T.DeleteFlag = 0 ORDER BY T.StartDT DESC"
    // with alias "T"; no LIMIT) of the account's task database straight
    // into the dataset, appended after the rows it holds; blank parents
    // become the account root. params must not use the names
    // TaskViewAccount, TaskViewRoot and TaskViewToday. Returns the number
    // of rows.
    int AppendTaskStatement(bool cloudAccount, const QString& fromClause, const QVariantMap& params = {},
                            const QString& alias = QStringLiteral("Task"));
    // The same on a given module (whose account flag decides).
    int AppendTaskStatement(TDMSQLite& db, const QString& fromClause, const QVariantMap& params = {},
                            const QString& alias = QStringLiteral("Task"));
    // Appends the rows of a view's select on the account: when they are of
    // a few kinds and the last walk of the table holds, only those rows are
    // read (TaskTableWalk), else the select walks the table itself.
    int AppendSelect(bool cloudAccount, const TTaskSelect& select);
    // Runs the last load made through LoadRemembered again (after a
    // restore); nothing before the first one.
    void Reload();

    // ---- scope (see the design note)
    // Whether a fresh load of this view would hold the row now: of the
    // view's account, kinds and conditions. Without a scope: the kind set
    // and a DeleteFlag of 0.
    bool InScope(const TTaskRowValues& row) const;
    bool HasScope() const { return FScope.has_value(); }

    // ---- a new day
    // Every open task model recomputes the derived columns that depend on
    // the date (the deadline state Deline) of every row, as a load on the
    // clock's date shows them; rows that stay the same are not touched.
    static void RecomputeForNewDay();
    // ---- edit buffers
    // A new buffer filled from the held row in state efsEdit; false (and
    // taskEdit left alone) when the row is not held.
    bool GetTaskEdit(bool cloudAccount, const QString& taskID, std::unique_ptr<TFormMgrTaskEdit>& taskEdit) const;
    // Applies a saved buffer (SyncUpdateTask's default).
    void UpdateTask(TDataMgrBase* taskEdit);

    // ---- change fan-out (ITaskSyncReceiver)
    void SyncUpdateTask(TDataMgrBase* taskEdit) override;
    void SyncUpdateTaskBase(TDataMgrBase* taskBase) override;
    void SyncUpdateOrderIndex(TDataMgrBase* taskEdit1, TDataMgrBase* taskEdit2) override;
    void SyncUpdateMoveToAddChild(bool cloudAccount, const QString& parentID,
                                  const TDragTaskList& dragTaskList) override;
    void SyncUpdateMoveToInsertBefore(bool cloudAccount, const QString& destParentID,
                                      const TDragTaskList& dragTaskList,
                                      const TDragTaskList& effectTaskList) override;
    void SyncUpdateNewToInsertBefore(bool cloudAccount, const QString& destParentID, TDataMgrBase* taskEdit,
                                     const TDragTaskList& effectTaskList) override;
    void SyncDeleteTask(bool cloudAccount, const QString& taskID, const QStringList& taskIDs) override;
    // The held row's Subject; false and an empty text when not held.
    virtual bool GetSubject(bool cloudAccount, const QString& taskID, QString& subject) const;

    // ---- commands of the workspaces: written in one transaction, then
    // announced to every model (this one included) as one batch.
    void TaskToProject(bool cloudAccount, const QString& taskID);
    void TaskToMeeting(bool cloudAccount, const QString& taskID);
    void ProjectMeetingToTask(bool cloudAccount, const QString& taskID);
    void ProjectMeetingToDelegation(bool cloudAccount, const QString& taskID);
    // Nothing for an empty list.
    void SetQuadrant(bool cloudAccount, const QStringList& taskIDs, TQuadrant quadrant);
    void SetStatus(bool cloudAccount, const QStringList& taskIDs, TProjectTaskStatus status);
    // The held row alone becomes a project (2) or meeting (3), posted with
    // the before-post handler attached, so that a write-through subclass
    // stores and announces it; when that post fails the row stays as it
    // was and the error propagates.
    void MeetingToProject(bool cloudAccount, const QString& taskID);
    void ProjectToMeeting(bool cloudAccount, const QString& taskID);

    // Field references of the view columns (valid while the dataset has
    // them; CreateFields sets them).
    TMemField* Field(TaskRules::TColumn column) const { return FFields[size_t(column)]; }
    TMemField *FTaskID = nullptr, *FSubject = nullptr, *FGTDType = nullptr, *FProjectType = nullptr,
              *FContext = nullptr, *FFlagging = nullptr, *FStatus = nullptr, *FCompleted = nullptr,
              *FCompletedPercent = nullptr, *FEstimatedTime = nullptr, *FStartDT = nullptr,
              *FScheduleDT = nullptr, *FEndDT = nullptr, *FQuadrant = nullptr, *FTag = nullptr,
              *FRemark = nullptr, *FRemindCheck = nullptr, *FRemindDT = nullptr, *FPreRemindMinute = nullptr,
              *FInMoney = nullptr, *FOutMoney = nullptr, *FEnergy = nullptr, *FParentID = nullptr,
              *FOrderIndex = nullptr, *FContactID = nullptr, *FContactName = nullptr, *FDeleteFlag = nullptr,
              *FCreateDT = nullptr, *FUpdateDT = nullptr, *FClientModify = nullptr, *FRemindID = nullptr,
              *FConnectContactID = nullptr, *FCloudAccount = nullptr, *FImageIndex = nullptr,
              *FDeline = nullptr, *FEventType = nullptr, *FOptions = nullptr, *FCalendarStartDT = nullptr,
              *FCalendarFinishDT = nullptr, *FProjectSubject = nullptr;

protected:
    // Adds the view columns; subclasses that add their own call it first.
    void CreateFields() override;

    // The before-post handler's work on the row being posted: the
    // completion and status coupling, then the derived columns. Subclasses
    // call it first and add their own (WriteThrough, say).
    virtual void DoBeforePost();
    // Attaches or detaches the before-post handler (detached at first).
    void SetBeforePostAttached(bool attached) { FBeforePostAttached = attached; }
    bool BeforePostAttached() const { return FBeforePostAttached && FDetachDepth == 0; }
    // Keeps the before-post handler detached and the views' updates
    // collected for a scope; nestable.
    class TDetachScope {
    public:
        explicit TDetachScope(TDataMgrTaskBase& owner);
        ~TDetachScope();
        TDetachScope(const TDetachScope&) = delete;
        TDetachScope& operator=(const TDetachScope&) = delete;

    private:
        TDataMgrTaskBase& FOwner;
    };

    // For a subclass's DoBeforePost: writes the row being posted through a
    // task edit buffer (new when it was typed in: it gets a key when it has
    // none; else an edit, also of a row stored with a blank key), with this model as the owner, so every other model is told.
    // Raises when the write fails: the post is rejected. An announcement
    // that fails after the write is logged and the post goes on, so that
    // the row shows what the database holds.
    void WriteThrough();
    // The columns DoBeforePost filled from what the row held (a date where
    // it was empty, a rate kept open, what an untick gave back), not the
    // user's: the next WriteThrough hands them on.
    QStringList FFilled;
    // What DoBeforePost's tick or untick of ✓ hands to the next
    // WriteThrough's save (TaskTickRecord.h).
    TTaskTickRecord::TWrite FTickWrite;

    // Fills the row being edited or appended from a source: the key only
    // when the row has none, a blank parent becomes accountRoot when one is
    // given, the derived columns computed.
    void FillRow(const TTaskRowValues& source, const QString& accountRoot = QString());
    // The derived columns of the row being edited or appended, from its
    // current values.
    void ComputeDerived();
    // Where ProjectSubject comes from: the project cache of the data
    // centre (an IProjectSubjectSource in its slot); empty without one.
    QString ProjectSubjectOf(bool cloudAccount, const QString& parentID) const;
    // The project cache of the data centre; null without one.
    static const IProjectSubjectSource* ProjectSubjectSource();

    // The reaction frame: nothing while closed; handler detached, one
    // update bracket, the cursor put back; deferred while this model posts.
    void React(const std::function<void()>& body);
    // Runs the reactions kept while this model was posting.
    void FlushDeferred();

    // The bodies of the reactions, for subclasses that compose their own
    // inside React (each expects the frame React sets up). A subclass that
    // decides itself which rows it holds (the quadrants) overrides the two
    // that place saved rows and batch rows.
    virtual void UpdateFrom(const TTaskRowValues& source);
    virtual void ApplyBatch(const std::vector<TTaskRowValues>& rows);
    void ApplyDragList(bool cloudAccount, const TDragTaskList& list);
    void DeleteHeld(bool cloudAccount, const QStringList& taskIDs);
    // Posts the row being edited or appended; cancels it when the post
    // fails and lets the error go on.
    void PostOrCancel();
    // Whether a saved buffer changes this model: it is open and the task is
    // of its kinds and not deleted, or (FLeavingRowsDropped) it holds the
    // row, which then leaves.
    bool AppliesSavedTask(TDataMgrBase* taskEdit) const;
    // True while the row being posted was appended (typed in), not loaded
    // or announced: only such a row is new to the database.
    bool PostingNewRow() const { return FMemData->State() == dsInsert; }
    // True while a reaction, load or command keeps the handlers detached.
    bool HandlersDetached() const { return FDetachDepth > 0; }
    // The rows of the batch as values, for a reaction that runs later.
    static std::vector<TTaskRowValues> BatchRows(TDataMgrBase* taskBase);

    // ---- scope
    // Sets what a fresh load of the view holds (see the design note).
    void SetScope(std::vector<std::pair<bool, TTaskSelect>> selects);
    // No load stands for the rows any more: the kind set decides again.
    void ClearScope() { FScope.reset(); }
    // The keys among these of one account that a fresh load holds now.
    QSet<QString> ScopeKeys(bool cloudAccount, const QStringList& keys) const;
    // Places announced rows by the scope: a row the scope holds is updated
    // or appended, a held row it does not hold leaves; then, in a view of a
    // sub-tree, the rows below those whose place in the tree may have
    // changed follow (FollowSubTrees). Expects React's frame and a scope.
    void PlaceRows(const std::vector<TTaskRowValues>& rows);
    // Brings the rows of these keys to what a fresh load holds: held ones
    // it does not hold leave, ones it holds and this model does not are
    // appended as loaded; held ones that stay are left as they are.
    void Reconcile(bool cloudAccount, const QStringList& keys);
    // In a view of a sub-tree: Reconcile for the descendants of the roots.
    void FollowSubTrees(bool cloudAccount, const QStringList& roots);
    // Whether the scope keeps to a node's sub-tree.
    bool ScopeHasSubTree() const;
    // The parent as a load shows it: a blank one (or an account root where
    // blank parents stay blank) becomes what a load makes of it.
    QString ShownParent(bool cloudAccount, const QString& parentID) const;

    TGTDTypeSet FGTDTypeSet = 0;
    bool FHashProjectSubject = false;
    // A blank parent shows as the account root (false: stays blank).
    bool FBlankParentIsRoot = true;
    // A held row that an announced change gives a kind outside the kind set,
    // or a DeleteFlag other than 0, leaves the model (false: it stays with
    // its new values, and a saved buffer of such a row changes nothing).
    // Nor is such a row appended by a batch.
    bool FLeavingRowsDropped = false;
    // A drag or shift list applies to every held row it names (false: an
    // entry of a kind outside the set ends the list, and the held rows
    // after it keep their old parent and order).
    bool FDragListsWhole = false;

    // Replaces the rows by those of the selects, each streamed from its
    // account's task database in turn, with the handlers detached and the
    // views told once; the handlers are attached afterwards. The rows are
    // then put in the selects' order (a stable sort of the finished rows:
    // cheaper than sorting inside the statement, which would sort the wide
    // stored rows and then copy them), the rows of one select staying
    // before those of the next. A load that fails leaves the model empty,
    // with the handlers attached, and raises.
    void LoadSelects(const std::vector<std::pair<bool, TTaskSelect>>& selects);
    // LoadSelects, remembered for Reload.
    void LoadRemembered(std::vector<std::pair<bool, TTaskSelect>> selects);
    // LoadSelects of one select for several models of one class at once,
    // in one pass over the account's table: each row of the select goes to
    // the model at the index route gives for it (-1: none), which may read
    // extraColumn (an expression over the stored row V) at index
    // TaskRules::ExtraColumn. Each model ends as a LoadSelects of its own
    // rows leaves it; a load that fails leaves every model empty and raises.
    static void LoadSplitSelect(bool cloudAccount, const TTaskSelect& select,
                                const std::vector<TDataMgrTaskBase*>& models, const QString& extraColumn,
                                const std::function<int(Platform::TSqlStatement&)>& route);

private:
    void BatchCommand(bool cloudAccount, const std::function<QStringList(TSQLiteTask&)>& operation);
    // The parent a row with a blank one shows in a load of this model: the
    // account root, or the empty text.
    QString LoadRoot(bool cloudAccount) const;
    // Sets ProjectSubject of the rows loaded after the first before ones
    // from the project cache (its own texts, shared).
    void SetLoadedProjectSubjects(bool cloudAccount, int before);
    // Recomputes ProjectSubject of the rows in the slots given.
    void RefreshProjectSubjectSlots(const std::vector<int>& heldSlots);
    // Runs that for every open model that shows ProjectSubject.
    static void RefreshProjectSubjectModels(
        const std::function<std::vector<int>(const TDataMgrTaskBase& model)>& slotsOf);
    void SetKindOfRow(bool cloudAccount, const QString& taskID, TGTDType kind);
    // Recomputes the derived columns of the rows whose deadline state is
    // not the one of today (inside React's frame).
    void RecomputeDeadlines();
    void Defer(std::function<void()> reaction);

    std::array<TMemField*, TaskRules::ColumnCount> FFields{};
    std::optional<std::vector<std::pair<bool, TTaskSelect>>> FLastSelects;
    std::optional<std::vector<std::pair<bool, TTaskSelect>>> FScope;
    bool FBeforePostAttached = false;
    int FDetachDepth = 0;
    std::vector<std::function<void()>> FDeferred;
    // Shared with queued event-loop calls, which find it false once this
    // model is gone.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The task database of an account from the data centre; raises when there
// is no data centre.
TDMSQLite& TaskDatabase(bool cloudAccount);

// Writes one timing line through the data centre's log when it goes out of
// scope, also while an exception passes: the format's "%d" receives the
// whole milliseconds since it was made (a monotonic clock). For the
// reactions whose cost the log records.
class TReactionTimer {
public:
    explicit TReactionTimer(const char* format);
    ~TReactionTimer();
    TReactionTimer(const TReactionTimer&) = delete;
    TReactionTimer& operator=(const TReactionTimer&) = delete;

private:
    const char* FFormat;
    QElapsedTimer FTimer;
};
