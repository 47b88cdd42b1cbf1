#pragma once
// TDataMgrQuadrant: the rows of one urgent/important quadrant of a day or
// time-range view (kinds 3, 5, 6, 7, 10 of one account). Its owner
// (TDataMgrDay) loads it and hands it every announced change; the model
// decides itself whether a changed task belongs to it.
//
// Which tasks belong: exactly those a fresh load of the owner's view puts
// into this quadrant (its statement with this quadrant's condition, the
// scope of TDataMgrTaskBase): models 1 to 3 hold their quadrant; model 4
// holds quadrant 4 and every task without one of 1 to 3 (0, NULL, or a
// damaged value). A day holds the tasks of the day plus the active ones
// carried over from earlier days (a task without a start date is never
// carried over, so an active task saved without any date does not join);
// the time range holds what its next-action statement selects (all, a
// status set or a window, each also for a node's sub-tree); a task of the
// other account never joins. The same test places a saved task, the two
// rows of an order swap, every row of a batch, the new task of an insert
// and, in a view of a sub-tree, the rows a move takes along: a row that
// belongs is updated or appended, a held row that no longer belongs is
// removed.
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

class TDataMgrQuadrant : public TDataMgrTaskBase {
public:
    // quadrant: 1 to 4.
    TDataMgrQuadrant(int quadrant, const QDateTime& beginDate, const QDateTime& endDate);

    int Quadrant() const { return FQuadrant; }
    QDateTime BeginDate() const { return FBeginDate; }
    QDateTime EndDate() const { return FEndDate; }
    void SetBeginDate(const QDateTime& value) { FBeginDate = value; }
    void SetEndDate(const QDateTime& value) { FEndDate = value; }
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

private:
    // The select with this quadrant's condition.
    TTaskSelect OwnSelect(const TTaskSelect& select) const;

    int FQuadrant;
    QDateTime FBeginDate;
    QDateTime FEndDate;
};
