#pragma once
// TDataMgrNextAction: the shared model behind the next-action list. It
// holds the meetings, awaited items, tasks, delegations and contact
// records (kinds 3, 5, 6, 7, 10) of one account, narrowed by a folder-tree
// node's sub-tree, a context, a quadrant, a status set or a date window, or
// found by a text in both accounts; each row shows the subject of its
// nearest folder, project or meeting (ProjectSubject, from the project
// cache).
//
// - Every load replaces the whole content (FindTask: cloud rows, then local
//   rows). Loads stream the query's rows straight into the dataset with the
//   write-through detached and the views told once; when a load fails the
//   model is left empty and usable, with the write-through attached again.
// - A row posted from the grid is written through at once as an edit of
//   its task (TFormMgrTaskEdit::SaveTaskEdit with this model as the
//   announcer): every other model hears of it, this one not again. The list
//   takes no new rows: posting a row typed in is refused (a row stored
//   with a blank key is an edit of that row).
// - The model follows every announced change (TDataMgrTaskBase's
//   reactions) by the scope of its last load: a changed task joins the
//   list when a fresh load would show it (its account, node, context,
//   quadrant, status set, window or text) and leaves it when a fresh load
//   would not (another kind, deleted, completed in an active list, moved
//   out of the node, ...). The reactions
//   to a saved task and to a batch write their time to the log ("Next
//   Action, Sync Update Task %dms", "Next Action, Sync Update Task Base
//   %dms"), also when they fail.
// - After a restore the last load runs again (registered as a reload of the
//   data centre), so no row read before the restore is written back.
//
// Main thread only; needs the data centre.
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/DataMgr.TaskViewLoads.h"
#include "tasks/store/SQLite.NextAction.h"

#include <QDateTime>

class TDataMgrCenter;

class TDataMgrNextAction : public TDataMgrTaskViewLoads<TDataMgrTaskBase, TSQLiteNextAction> {
public:
    TDataMgrNextAction();

    // The factory of the data centre's slot dmNextAction.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    // ---- loads of one account besides TDataMgrTaskViewLoads'
    void LoadTaskByContext(bool cloudAccount, const QString& context);
    void LoadTaskByContext(bool cloudAccount, const QString& context, TProjectTaskStatusSet statusSet);
    void LoadTaskByContext(bool cloudAccount, const QString& context, const QDateTime& beginDT,
                           const QDateTime& endDT);
    void LoadTaskByQuadrant(bool cloudAccount, int quadrant);
    void LoadTaskByQuadrant(bool cloudAccount, int quadrant, TProjectTaskStatusSet statusSet);
    void LoadTaskByQuadrant(bool cloudAccount, int quadrant, const QDateTime& beginDT, const QDateTime& endDT);

    // ---- change fan-out
    void SyncUpdateTask(TDataMgrBase* taskEdit) override;
    void SyncUpdateTaskBase(TDataMgrBase* taskBase) override;

protected:
    // The write-through.
    void DoBeforePost() override;

private:
    // Replaces the rows by the selects' rows, each of its account.
    void Load(std::vector<std::pair<bool, TTaskSelect>> selects) { LoadRemembered(std::move(selects)); }
};
