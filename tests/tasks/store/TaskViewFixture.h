/*
 * Lets a test change tasks and then look at three things: what the views hold, what the database
 * stores, and which receivers were told. Seed writes rows straight into an account's Task table
 * without telling a view, so a test seeds first and loads afterwards. FixtureHooks fills the
 * centre's slots with receivers that share one log, and their lines begin with the receiver's
 * name. TTestView logs an announcement and then hands it to the real base class, so its rows
 * change as they would in the program, while the day and cache receivers hold no rows. SaveChanged
 * makes a change through an edit buffer; Stored and Snapshot read the result back from the
 * database.
 */
#pragma once
// A program folder with the shipped databases, a data centre connected to
// them whose manager slots hold recording task views (and recording
// project-cache and day receivers), and a fixed clock. Every receiver
// writes what it hears into one log, so a test reads the order in which an
// announcement reached the views. Rows are seeded with plain bound INSERTs.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/ProgramFolder.h"
#include "core/ProjectTaskOptions.h"
#include "platform/Clock.h"
#include "platform/NetworkAdapter.h"
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/SQLite.Task.h"

#include "TestSupport.h"
#include "ProgramCentreFixture.h"
#include "QueryRows.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace TaskViewFixture {

// 2025-01-01 12:00:00 wall-clock time.
inline const QDateTime Now(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
// Gives a moment in the integer form that seeds bind into date columns such as StartDT and EndDT.
inline qint64 Seconds(const QDateTime& dt)
{
    return DateTimeToSeconds(dt);
}
inline qint64 NowSeconds()
{
    return Seconds(Now);
}
// Seed puts this into both CreateDT and UpdateDT, so a row that a save has stamped with the fixed
// clock's time can be told from an untouched one.
constexpr qint64 OldStamp = 1000000;
// A wall-clock moment days after 2025-01-01 (negative: before).
inline QDateTime DayAt(int day, int hour = 0, int minute = 0, int second = 0)
{
    // The day count runs over month and year ends: DayAt(-1) is 2024-12-31 00:00, and DayAt(0, 23,
    // 59, 59) is one second before DayAt(1). UTC matches Now, so differences between the two are
    // whole clock time.
    return QDateTime(QDate(2025, 1, 1).addDays(day), QTime(hour, minute, second), Qt::UTC);
}

// Keeps the order of the list, so a log line also shows in which order the dragged or affected
// rows were announced. An empty list gives empty text.
inline QString Keys(const TDragTaskList& list)
{
    QStringList keys;
    for (const TDragTask& t : list)
        keys << t.TaskID;
    return keys.join(QLatin1Char(','));
}

// The keys a reaction was given, for the log.
inline QString KeysOf(TDataMgrBase* data)
{
    // A missing buffer logs as "-", which keeps it apart from a buffer that holds no rows and logs
    // as empty text.
    if (!data)
        return QStringLiteral("-");
    QStringList keys;
    const TMemData& m = *data->MemData();
    // The field is used only inside the loop, so a dataset with rows must have a TaskID column,
    // while one without rows needs none.
    const TMemField* key = m.FindField(QStringLiteral("TaskID"));
    for (int slot = m.FirstSlot(); slot != TMemData::NoSlot; slot = m.NextSlot(slot))
        keys << m.SlotValue(slot, key->Index()).toString();
    return keys.join(QLatin1Char(','));
}

// A task view of the given kinds. Loads every live row of an account;
// with write-through on, posted rows are written through an edit buffer.
class TTestView : public TDataMgrTaskBase {
public:
    // The log is borrowed and must outlive the view. It may be null, and then the view stays
    // silent.
    TTestView(QString name, TGTDTypeSet kinds, QStringList* log) : FName(std::move(name)), FLog(log)
    {
        // Set in the body because the member belongs to the base class and cannot stand in this
        // class's initializer list.
        FGTDTypeSet = kinds;
    }

    // The live rows of the view's kinds.
    void Load(bool cloudAccount)
    {
        // Turns the set into an IN list by testing the kinds 0 to 31: a set holding kinds 6 and 7
        // gives "Task.GTDType IN (6,7)". An empty set gives "IN ()", which SQLite accepts and
        // which matches no row.
        QStringList kinds;
        for (int kind = 0; kind < 32; ++kind) {
            if (InGTDTypeSet(FGTDTypeSet, kind))
                kinds << QString::number(kind);
        }
        LoadWhere(cloudAccount, QStringLiteral("Task.DeleteFlag = 0 AND Task.GTDType IN (") +
                                    kinds.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    // The condition is pasted into the statement as it stands, so the caller quotes its own values
    // and qualifies columns with Task. Rows arrive in key order.
    void LoadWhere(bool cloudAccount, const QString& where)
    {
        CreateMemData(false);
        AppendTaskStatement(cloudAccount, QStringLiteral(" FROM Task WHERE ") + where +
                                              QStringLiteral(" ORDER BY Task.TaskID"));
    }
    // Rows appended through the row-by-row fill (the query path).
    void LoadByQuery(bool cloudAccount)
    {
        // Unlike Load, this passes no condition on kind or DeleteFlag, so which rows end up in the
        // view is decided by LoadAllTask and AppendSQLiteTask.
        CreateMemData(false);
        TSQLiteTask task(&TaskDatabase(cloudAccount));
        task.LoadAllTask();
        AppendSQLiteTask(task, AccountRootID(cloudAccount), cloudAccount);
    }
    // Changes the set alone. Rows already held stay until the next load or announcement deals with
    // them.
    void SetKinds(TGTDTypeSet kinds) { FGTDTypeSet = kinds; }
    void SetProjectSubject(bool on) { FHashProjectSubject = on; }
    void AttachBeforePost(bool on) { SetBeforePostAttached(on); }
    // Sets two things together: the flag that DoBeforePost tests and the hook itself. Turning it
    // off also detaches the hook, which undoes an earlier AttachBeforePost(true); that call on its
    // own runs the base step without writing through.
    void SetWriteThrough(bool on)
    {
        FWriteThrough = on;
        SetBeforePostAttached(on);
    }
    void Flush() { FlushDeferred(); }

    // A cell of a held row; "<absent>" when the row is not held.
    QVariant Cell(bool cloudAccount, const QString& taskID, const QString& column) const
    {
        const int slot = SlotOfTask(cloudAccount, taskID);
        if (slot == TMemData::NoSlot)
            return QStringLiteral("<absent>");
        // The column must exist, since the field is used unchecked. For a row that is not held the
        // answer is text, so a test expecting a number fails instead of matching a default.
        return FMemData->SlotValue(slot, FMemData->FieldByName(column)->Index());
    }
    // Every cell of a row as text, for whole-row comparisons.
    QString Row(bool cloudAccount, const QString& taskID) const
    {
        const int slot = SlotOfTask(cloudAccount, taskID);
        if (slot == TMemData::NoSlot)
            return QStringLiteral("<absent>");
        QStringList cells;
        for (const TMemField* f : FMemData->Fields()) {
            const QVariant v = FMemData->SlotValue(slot, f->Index());
            // The type name is part of the text, so a cell that keeps its value but changes type
            // still shows as a difference: an int 1 reads "Status=1:int", the text 1 reads
            // "Status=1:QString".
            cells << f->FieldName() + QLatin1Char('=') +
                         (v.isValid() ? v.toString() + QLatin1Char(':') + QLatin1String(v.typeName())
                                      : QStringLiteral("NULL"));
        }
        return cells.join(QLatin1Char(' '));
    }
    QStringList HeldKeys() const
    {
        QStringList keys;
        for (int slot = FMemData->FirstSlot(); slot != TMemData::NoSlot; slot = FMemData->NextSlot(slot))
            keys << FMemData->SlotValue(slot, FTaskID->Index()).toString();
        // Sorted, so a test compares which rows are held and does not depend on the order of the
        // slots.
        keys.sort();
        return keys;
    }

    // As in the other overrides below, the line is logged before the base class acts. Whatever the
    // base call sets off in turn is therefore logged after it, and the log reads in order of
    // arrival.
    void SyncUpdateTask(TDataMgrBase* taskEdit) override
    {
        Log(QStringLiteral("SyncUpdateTask ") + KeysOf(taskEdit));
        TDataMgrTaskBase::SyncUpdateTask(taskEdit);
    }
    void SyncUpdateTaskBase(TDataMgrBase* taskBase) override
    {
        Log(QStringLiteral("SyncUpdateTaskBase ") + KeysOf(taskBase));
        TDataMgrTaskBase::SyncUpdateTaskBase(taskBase);
    }
    void SyncUpdateOrderIndex(TDataMgrBase* e1, TDataMgrBase* e2) override
    {
        Log(QStringLiteral("SyncUpdateOrderIndex ") + KeysOf(e1) + QLatin1Char(',') + KeysOf(e2));
        TDataMgrTaskBase::SyncUpdateOrderIndex(e1, e2);
    }
    void SyncUpdateMoveToAddChild(bool cloudAccount, const QString& parentID, const TDragTaskList& list) override
    {
        Log(QStringLiteral("SyncUpdateMoveToAddChild ") + parentID + QLatin1Char(' ') + Keys(list));
        TDataMgrTaskBase::SyncUpdateMoveToAddChild(cloudAccount, parentID, list);
    }
    void SyncUpdateMoveToInsertBefore(bool cloudAccount, const QString& parentID, const TDragTaskList& drag,
                                      const TDragTaskList& effect) override
    {
        // The dragged rows stand before the slash and the rows whose order is affected after it.
        // In the view named "wbs", dragging A under P1 with B and C affected logs "wbs
        // SyncUpdateMoveToInsertBefore P1 A/B,C".
        Log(QStringLiteral("SyncUpdateMoveToInsertBefore ") + parentID + QLatin1Char(' ') + Keys(drag) +
            QLatin1Char('/') + Keys(effect));
        TDataMgrTaskBase::SyncUpdateMoveToInsertBefore(cloudAccount, parentID, drag, effect);
    }
    void SyncUpdateNewToInsertBefore(bool cloudAccount, const QString& parentID, TDataMgrBase* taskEdit,
                                     const TDragTaskList& effect) override
    {
        Log(QStringLiteral("SyncUpdateNewToInsertBefore ") + parentID + QLatin1Char(' ') + KeysOf(taskEdit) +
            QLatin1Char('/') + Keys(effect));
        TDataMgrTaskBase::SyncUpdateNewToInsertBefore(cloudAccount, parentID, taskEdit, effect);
    }
    void SyncDeleteTask(bool cloudAccount, const QString& taskID, const QStringList& taskIDs) override
    {
        // Logs the whole list of deleted keys; the single taskID is passed on to the base class
        // but does not appear in the line.
        Log(QStringLiteral("SyncDeleteTask ") + taskIDs.join(QLatin1Char(',')));
        TDataMgrTaskBase::SyncDeleteTask(cloudAccount, taskID, taskIDs);
    }

    const QString& Name() const { return FName; }

protected:
    // The base step comes first, so a value it changes in the row is already in place when
    // WriteThrough runs.
    void DoBeforePost() override
    {
        TDataMgrTaskBase::DoBeforePost();
        if (FWriteThrough)
            WriteThrough();
    }

private:
    void Log(const QString& text)
    {
        // This is the only recorder that accepts a null log; TRecordingCache and TRecordingDay
        // write to theirs unchecked.
        if (FLog)
            *FLog << FName + QLatin1Char(' ') + text;
    }
    QString FName;
    QStringList* FLog;
    bool FWriteThrough = false;
};

// Records the cache entries it is given; answers a project title that
// names the parent it was asked for.
class TRecordingCache : public TDataMgrBase, public IProjectCacheReceiver, public IProjectSubjectSource {
public:
    explicit TRecordingCache(QStringList* log) : FLog(log) {}
    // Logs the key alone. The account, parent, subject and kind are dropped, so a test that needs
    // them has to look elsewhere.
    void UpdateHash(bool, const QString& taskID, const QString&, const QString&, TGTDType) override
    {
        *FLog << QStringLiteral("cache ") + taskID;
    }
    QString GetProjectSubject(bool cloudAccount, const QString& parentID) const override
    {
        // The account is part of the answer: asked for parent P1 it gives "cloud:P1" or
        // "local:P1", so a view that asks with the wrong account shows it in the cell.
        return (cloudAccount ? QStringLiteral("cloud:") : QStringLiteral("local:")) + parentID;
    }

private:
    QStringList* FLog;
};

// A day receiver that holds no rows. Its methods take the announcing manager as an extra first
// argument, which is ignored here; row keys are logged for the two update calls, while the other
// announcements leave just their name.
class TRecordingDay : public TDataMgrBase, public IDayTaskSyncReceiver {
public:
    TRecordingDay(QString name, QStringList* log) : FName(std::move(name)), FLog(log) {}
    void SyncUpdateTask(const TDataMgrBase*, TDataMgrBase* e) override { Log("SyncUpdateTask " + KeysOf(e)); }
    void SyncUpdateTaskBase(const TDataMgrBase*, TDataMgrBase* b) override
    {
        Log("SyncUpdateTaskBase " + KeysOf(b));
    }
    void SyncUpdateOrderIndex(const TDataMgrBase*, TDataMgrBase*, TDataMgrBase*) override
    {
        Log("SyncUpdateOrderIndex");
    }
    void SyncUpdateMoveToAddChild(const TDataMgrBase*, bool, const QString&, const TDragTaskList&) override
    {
        Log("SyncUpdateMoveToAddChild");
    }
    void SyncUpdateMoveToInsertBefore(const TDataMgrBase*, bool, const QString&, const TDragTaskList&,
                                      const TDragTaskList&) override
    {
        Log("SyncUpdateMoveToInsertBefore");
    }
    void SyncUpdateNewToInsertBefore(const TDataMgrBase*, bool, const QString&, TDataMgrBase*,
                                     const TDragTaskList&) override
    {
        Log("SyncUpdateNewToInsertBefore");
    }
    void SyncDeleteTask(const TDataMgrBase*, bool, const QString&, const QStringList&) override
    {
        Log("SyncDeleteTask");
    }

private:
    void Log(const QString& text) { *FLog << FName + QLatin1Char(' ') + text; }
    QString FName;
    QStringList* FLog;
};


// The views in the fan-out's order of the task managers.
struct TViewSlot {
    // The slot is the key under which FixtureHooks registers the factory, so adding a view to the
    // fixture takes just one more row in ViewSlots.
    TDataMgrSlot Slot;
    // Points to a string literal, so a copied row stays valid as long as the program runs.
    const char* Name;
    TGTDTypeSet Kinds;
};
inline const TViewSlot ViewSlots[] = {
    {dmProjectWBS, "wbs", GTDTypesProjectWBS},     {dmFolderProject, "folder", GTDTypesFolderProject},
    {dmInbox, "inbox", GTDTypesInbox},             {dmNextAction, "next", GTDTypesNextAction},
    {dmCalendar, "calendar", GTDTypesCalendar},    {dmNotandum, "notes", GTDTypesNotandum},
    {dmPreRemindMinute, "preremind", GTDTypesPreRemind},
};

class TViewTest : public TestSupport::TProgramCentreTest {
protected:
    // Hands Now to the base fixture as the moment its clock starts from.
    TViewTest() : TProgramCentreTest(Now) {}

    void FixtureHooks(TDataMgrCenterHooks& hooks) override
    {
        for (const TViewSlot& v : ViewSlots)
            hooks.Factories[v.Slot] = [this, v](TDataMgrCenter&) {
                // The row was captured by value, so the factory carries its own name and kinds
                // however late the centre calls it. The log is the fixture's own, shared by
                // address.
                return std::make_unique<TTestView>(QLatin1String(v.Name), v.Kinds, &Log);
            };
        hooks.Factories[dmProjectCache] = [this](TDataMgrCenter&) { return std::make_unique<TRecordingCache>(&Log); };
        // The three day slots differ only in the name they log. The name is copied into the lambda
        // under its own capture, because a structured binding could not be captured directly
        // before C++20.
        for (auto [slot, name] : {std::pair{dmToday, "today"}, std::pair{dmTomorrow, "tomorrow"},
                                  std::pair{dmTimeRoundQuadrant, "range"}})
            hooks.Factories[slot] = [this, name = name](TDataMgrCenter&) {
                return std::make_unique<TRecordingDay>(QLatin1String(name), &Log);
            };
    }

    // Meant for slots whose factory makes a TTestView, which are those in ViewSlots. The day and
    // cache slots hold other types.
    TTestView& View(TDataMgrSlot slot) { return *Center->DataMgr<TTestView>(slot); }
    TDMSQLite& Db(bool cloudAccount = true) { return *Center->GetDMSQLite(cloudAccount); }

    // Seeds a row; values override the defaults (a task of the cloud
    // account at the top level, status 1, stamped long ago).
    void Seed(const QString& taskID, const QVariantMap& values = {}, bool cloudAccount = true)
    {
        QVariantMap row{{QStringLiteral("TaskID"), taskID},
                        {QStringLiteral("Subject"), taskID},
                        {QStringLiteral("GTDType"), 6},
                        {QStringLiteral("ProjectType"), 2},
                        {QStringLiteral("Status"), 1},
                        {QStringLiteral("CompletedPercent"), 0},
                        {QStringLiteral("Quadrant"), 0},
                        {QStringLiteral("OrderIndex"), 1},
                        {QStringLiteral("DeleteFlag"), 0},
                        {QStringLiteral("CreateDT"), OldStamp},
                        {QStringLiteral("UpdateDT"), OldStamp},
                        {QStringLiteral("ClientModify"), 0}};
        // Inserting under an existing key replaces the default, and a new key adds a column.
        // Seed("T1", {{"ParentID", "P1"}}) therefore writes the twelve defaults and ParentID,
        // thirteen columns in all.
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        QStringList names;
        QStringList params;
        // Column names and placeholders are built in the same pass, so they stay paired. Each
        // placeholder is the column name with a colon, which lets the map itself serve as the
        // bindings.
        for (auto it = row.begin(); it != row.end(); ++it) {
            names << it.key();
            params << QLatin1Char(':') + it.key();
        }
        Db(cloudAccount).SQLExce(QStringLiteral("INSERT INTO Task (") + names.join(QStringLiteral(", ")) +
                                     QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) +
                                     QLatin1Char(')'),
                                 row);
    }

    // One stored value ("<null>" for NULL, "<none>" for no row).
    QString Stored(const QString& taskID, const QString& column, bool cloudAccount = true)
    {
        // The column name goes into the statement as text, so it may also be an expression; the
        // key is bound. NULL and empty text give different answers.
        TSQLiteQuery q;
        Db(cloudAccount).SQLOpen(q, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Task WHERE TaskID = :k"),
                                 {{QStringLiteral("k"), taskID}});
        if (q.IsEmpty())
            return QStringLiteral("<none>");
        return q.Field(0)->IsNull() ? QStringLiteral("<null>") : q.Field(0)->AsString();
    }

    // Every row with every column: compares whole tables.
    QString Snapshot(bool cloudAccount = true)
    {
        // Includes UpdateDT and ClientModify, so two equal snapshots also show that no row was
        // stamped again in between.
        return TestSupport::QueryFieldText(Db(cloudAccount), QStringLiteral("SELECT * FROM Task ORDER BY TaskID"));
    }

    // Makes every UPDATE of the row with that key fail.
    void FailUpdateOf(const QString& taskID, bool cloudAccount = true)
    {
        // A temporary trigger belongs to the connection that made it, so it affects saves on this
        // connection and goes when that closes. ABORT undoes the failing UPDATE but leaves earlier
        // statements of the transaction to the caller. The trigger name is fixed, so a second call
        // on the same connection fails, and the key must not contain an apostrophe.
        Db(cloudAccount).SQLiteConnection().ExecScript(
            QStringLiteral("CREATE TEMP TRIGGER FailUpdate BEFORE UPDATE ON main.Task WHEN OLD.TaskID = '%1' "
                           "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;")
                .arg(taskID));
    }

    // Saves a task of the cloud account changed through an edit buffer read
    // from the database.
    void SaveChanged(const QString& taskID, const std::function<void(TFormMgrTaskEdit&)>& change,
                     const TDataMgrBase* owner = nullptr)
    {
        // The order matters: read the row, open the buffer for editing, change it, post it, and
        // only then save. A failed ASSERT leaves this function, not the test that called it.
        TFormMgrTaskEdit edit;
        ASSERT_TRUE(edit.GetTaskEdit(true, taskID));
        edit.EditCache();
        change(edit);
        edit.PostCache();
        // The owner is passed on to the save, so a test can name the manager that the change comes
        // from; by default there is none.
        edit.SaveTaskEdit(owner);
    }

};

} // namespace TaskViewFixture
