#pragma once
// TFamNextAction: the next-action list, the grid of the first page of the
// next-actions workspace. It shows the shared next-action model
// (TDataMgrNextAction, dmNextAction): the meetings, awaited items, tasks,
// delegations and contact records of one account, of a folder-tree node's
// sub-tree, of a context or of a quadrant, filtered by the data view (the
// active rows, the completed ones, all, or those of a time range), or found
// by a text in both accounts. The workspace decides what it loads; the
// list holds no rows of its own.
//
// - Grouping by the view type (TFamTaskGrid): 1 project, 2 type, 3
//   quadrant, 4 status, 5 context, 6 tag, 7 start, 8 end, 9 deadline state;
//   0 and other values group nothing. It starts from the hidden option
//   NextActionViewType and writes it back at SaveFrameState.
// - Loads (tvFolderChange, ContextTreeViewChange, QuadrantTreeViewChange):
//   nothing without a node; an account root loads its account, a folder,
//   project or meeting its sub-tree, a context or quadrant node its rows;
//   each narrowed by the data view (status set 31 or 96, none, or the time
//   range). A blank context loads every blank one, NULL included; quadrant
//   0 takes the rows without a quadrant too. Find (text) searches both
//   accounts, whatever the node and the data view.
// - Rows are coloured by TTaskRowStyle's next-action rules (projects and
//   meetings bold and grey, status colours, overdue colour, completed rows
//   struck out); the indicator column numbers the rows shown.
// - New task and delegation go under the node of the folder tree that the
//   main window registered last (a root: top level), in its account, in an
//   editor; nothing is stored until it saves.
// - Quadrant, status and the conversions go through the list guard: an open
//   editor of a row they change comes to the front and the command changes
//   nothing. They act on each row's own account. A status chosen in the
//   status cell goes the same way; the completion cell is a progress bar.
//
// Main thread only; needs the data centre.
#include "tasks/store/TimeRound.h"
#include "tasks/ui/Frame.NextActionContext.h"
#include "tasks/ui/Frame.NextActionQuadrant.h"
#include "tasks/ui/Frame.TaskGrid.h"

#include <QDateTime>

class QAction;
class QMenu;
class TDataMgrNextAction;

class TFamNextAction : public TFamTaskGrid {
    Q_OBJECT
public:
    explicit TFamNextAction(QWidget* AOwner = nullptr);

    static TDataMgrNextAction* NextActionModel();
    TDataMgrTaskBase* TaskModel() const override;
    QString ViewTypeColumn(TViewType AValue) const override;

    void InitFrameState();
    void SaveFrameState();

    TDataViewType DataViewType() const { return FDataViewType; }
    void SetDataViewType(TDataViewType AValue) { FDataViewType = AValue; }
    const QDateTime& TimeRoundBegin() const { return FTimeRoundBegin; }
    const QDateTime& TimeRoundEnd() const { return FTimeRoundEnd; }
    void SetTimeRoundBegin(const QDateTime& AValue) { FTimeRoundBegin = AValue; }
    void SetTimeRoundEnd(const QDateTime& AValue) { FTimeRoundEnd = AValue; }

    void tvFolderChange(const std::optional<TFolderProjectData>& ANode);
    void ContextTreeViewChange(const std::optional<TContextNodeData>& ANode);
    void QuadrantTreeViewChange(const std::optional<TQuadrantNodeData>& ANode);
    void Find(const QString& AText);

    void brbNewTaskClick() { NewFromFolderTree(gtdTask); }
    void brbNewDelegationClick() { NewFromFolderTree(gtdDelegation); }
    void brbEditClick() { EditFocused(); }
    void brbDeleteClick() { DeleteSelected(); }
    void SetQuadrant(TQuadrant AQuadrant);
    void SetStatus(TProjectTaskStatus AStatus);
    void brbTaskToProjectClick();
    void brbTaskToMeetingClick();
    void brbToTaskClick();
    void brbToDelegationClick();
    void btnPrviewContectClick();
    void brbOptionsClick();
    // Enables the conversions by the focused row's kind and shows the
    // preview option (each time the menu opens).
    void UpdateCommands();

    QMenu* pmContent;
    QAction* brbNewTask;
    QAction* brbNewDelegation;
    QAction* brbEdit;
    QAction* brbDelete;
    QMenu* bsiQuadrant;
    QAction* brbQuadrant1;
    QAction* brbQuadrant2;
    QAction* brbQuadrant3;
    QAction* brbQuadrant4;
    QAction* brbQuadrantNone;
    QMenu* bsiStatus;
    QAction* brbNoBegin;
    QAction* brbDoing;
    QAction* brbPause;
    QAction* brbWaitForOther;
    QAction* brbCompleted;
    QAction* brbCancel;
    QAction* btnPrviewContect;
    QAction* brbTaskToProject;
    QAction* brbTaskToMeeting;
    QAction* brbToTask;
    QAction* brbToDelegation;
    QAction* brbOptions;

private:
    // Runs one load of the model under the hour-glass cursor, then shows it.
    void Load(const std::function<void(TDataMgrNextAction&)>& ALoad);
    // One load by the data view: a status set, all, or the time range.
    void LoadByDataView(const std::function<void(TDataMgrNextAction&, TProjectTaskStatusSet)>& ABySet,
                        const std::function<void(TDataMgrNextAction&)>& AAll,
                        const std::function<void(TDataMgrNextAction&, const QDateTime&, const QDateTime&)>& AByWindow);
    void LoadAccountRoot(bool ACloudAccount);
    void NewFromFolderTree(TGTDType AKind);
    void ConvertFocused(TTaskCommandReach AReach,
                        const std::function<void(TDataMgrNextAction&, bool, const QString&)>& AConversion);

    TDataViewType FDataViewType = dvtActive;
    QDateTime FTimeRoundBegin;
    QDateTime FTimeRoundEnd;
};
