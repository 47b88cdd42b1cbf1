#pragma once
// TDataMgrQuadrant: the rows of one urgent/important quadrant of a day or
// time-range view (kinds 3, 5, 6, 7, 10 of one account). Its owner
// (TDataMgrDay) loads it and hands it every announced change; the model
// decides itself whether a changed task belongs to it.
//
// Which tasks belong
// - Quadrant: models 1 to 3 hold their quadrant; model 4 holds quadrant 4
//   and every task without one of 1 to 3 (0, or a damaged value).
// - Scope, set by the owner's last load:
//   - a range (day loads, windows): with B0 = 00:00 of the begin date and
//     E1 = the last second of the end date's day, the start, schedule or end
//     date lies in [B0, E1], or the task starts at or before B0 and is
//     scheduled or ends at or after E1, or it is active (statuses 1 to 4)
//     with all three dates at or before B0. An empty date counts as lying
//     before every range, so an active task without dates is placed in the
//     day at once (a reload of the day, which carries over only started
//     tasks, leaves it out again);
//   - a status set (the time-range view's active or completed items);
//   - everything of the kinds (its view of all items).
// - Live rows of the five kinds of the loaded account only: a held row that
//   is deleted or becomes another kind leaves, and a task of the other
//   account never joins. The node a view was loaded for is not tested: a
//   changed task of the account joins a view of a folder's sub-tree too,
//   as it joins the next-action list.
// The same test places a saved task, the two rows of an order swap, every
// row of a batch and the new task of an insert: a row that belongs is
// updated or appended, a held row that no longer belongs is removed. Moves
// and deletions take the base's reactions.
//
// Grid edits are written through at once (an edit of the row's task, with
// this model as the announcer, so it is not told again). When the edit takes
// the row out of this quadrant or scope, the row leaves this model once the
// post is over. The model takes no rows of its own: posting a row without a
// key is refused.
//
// A blank ParentID stays blank (no account root). Main thread only; needs
// the data centre.
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/SQLite.TaskSelect.h"

#include <QDateTime>

#include <array>

// How a quadrant decides that a changed task lies in the view's scope.
enum class TQuadrantScope { Range, StatusSet, All };

class TDataMgrQuadrant : public TDataMgrTaskBase {
public:
    // quadrant: 1 to 4.
    TDataMgrQuadrant(int quadrant, const QDateTime& beginDate, const QDateTime& endDate);

    int Quadrant() const { return FQuadrant; }
    QDateTime BeginDate() const { return FBeginDate; }
    QDateTime EndDate() const { return FEndDate; }
    void SetBeginDate(const QDateTime& value) { FBeginDate = value; }
    void SetEndDate(const QDateTime& value) { FEndDate = value; }
    TQuadrantScope Scope() const { return FScope; }
    void SetScope(TQuadrantScope scope, TProjectTaskStatusSet statusSet = TProjectTaskStatusSet{0});

    // Whether a task with these values belongs to this model now.
    bool Belongs(const TTaskRowValues& row) const;
    // Whether a stored quadrant value (checked: 0 to 4, else 0) is this
    // model's.
    bool HoldsQuadrant(int quadrant) const;

    // Replaces the rows by this quadrant's rows of the select (the quadrant
    // condition is added here). A load that fails leaves the model empty
    // and raises.
    void LoadSelect(bool cloudAccount, const TTaskSelect& select);
    // LoadSelect of each of the four models of a view (quadrants 1 to 4 in
    // any order), in one pass over the select's rows, each row going to
    // its quadrant's model.
    static void LoadSelectSplit(bool cloudAccount, const TTaskSelect& select,
                                const std::array<TDataMgrQuadrant*, 4>& models);
    // Empties the rows (an open, empty table), e.g. when a sibling's load
    // failed.
    void Clear();
    // True while a grid edit or a post keeps the dataset from being
    // reloaded.
    bool Busy() const;

protected:
    // The write-through.
    void DoBeforePost() override;
    // The placement test for a saved task, an order swap's rows, the new
    // task of an insert and every row of a batch.
    void UpdateFrom(const TTaskRowValues& row) override;
    void ApplyBatch(const std::vector<TTaskRowValues>& rows) override;

private:
    bool InScope(int status, qint64 startDT, qint64 scheduleDT, qint64 endDT) const;

    int FQuadrant;
    QDateTime FBeginDate;
    QDateTime FEndDate;
    TQuadrantScope FScope = TQuadrantScope::Range;
    // The account of the last load.
    bool FCloudAccountLoaded = true;
    TProjectTaskStatusSet FStatusSet{0};
};
