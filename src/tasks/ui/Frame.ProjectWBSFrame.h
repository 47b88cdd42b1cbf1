#pragma once
// TFamProjectWBS: the work-breakdown list of the project workspace. It
// shows the shared work-breakdown model (TDataMgrProjectWBS, dmProjectWBS):
// the rows below the folder-tree node selected (or of a whole account),
// filtered by the data view, or the rows of both accounts a search found.
//
// - tvFolderChange loads by FDataViewType (active, completed, all, or the
//   window FTimeRoundBegin..FTimeRoundEnd), then SetDataSet for the node.
// - SetDataSet restores the expanded rows stored for that folder-tree node
//   (TDataMgrProjectWBSTree: one state per node shown, by the node's key,
//   empty for a root); when the top level holds one row, that row opens
//   (also when only rows below it were stored open, which would otherwise
//   stay out of sight). Rows the user expands or collapses
//   are stored under the same key. The stored states survive reloads and
//   restarts.
// - A folder row edits only its subject and status (CellEditable).
// - New records made by keyboard are stored at once: Enter and Shift+Enter
//   of the focused row's kind, Ctrl+Enter a task below it; without a
//   focused row a task below the node the list was loaded for. The new-
//   record commands (brbNew...Click) open an editor instead; nothing is
//   stored until it saves.
// - Conversions act on the focused row in its own account; bulk quadrant
//   and status on every selected row in its own account (a search shows
//   both). All of them, and delete, go through TTaskListGuard first.
// - The remark preview line follows the hidden option
//   ProjectWBSPreviewContent, which the toggle stores at once.
//
// Main thread only; needs the data centre.
#include "tasks/store/TimeRound.h"
#include "tasks/ui/Frame.TaskTreeList.h"

#include <QDateTime>

class QAction;
class QMenu;
class TDataMgrProjectWBS;
class TTreeStateBinding;

class TFamProjectWBS : public TFamTaskTreeList {
    Q_OBJECT
public:
    explicit TFamProjectWBS(QWidget* AOwner = nullptr);
    ~TFamProjectWBS() override;

    TDataMgrProjectWBS* ProjectWBS() const;

    // Applies the column layout; the data view becomes active, the window
    // empty, and the preview line follows the hidden option.
    void InitFrameState();
    void SaveFrameState();

    void tvFolderChange(const std::optional<TFolderProjectData>& ANode);
    // Loads the model for the node by the data view, without binding the
    // list (the project workspace's schedule page shows the same model);
    // errors propagate.
    void LoadModel(const TFolderProjectData& ANode);
    void SetDataSet(bool ACloudAccount, const QString& AParentID);
    void Find(const QString& AText);

    void brbNewProjectClick() { NewRecord(gtdProject); }
    void brbNewMeetingClick() { NewRecord(gtdMeeting); }
    void brbNewTaskClick() { NewRecord(gtdTask); }
    void brbNewDelegationClick() { NewRecord(gtdDelegation); }
    void brbDeleteClick() { DeleteSelected(); }
    void SetQuadrant(TQuadrant AQuadrant);
    void SetStatus(TProjectTaskStatus AStatus);
    void brbTaskToProjectClick();
    void brbTaskToMeetingClick();
    void brbToTaskClick();
    void brbToDelegationClick();
    void btnPreviewContentClick();
    void brbFullCollapseClick();
    void brbFullExpandClick();
    // Enables the pop-up menu's commands for the focused row.
    void UpdateCommands();

    bool CellEditable(int ASlot, const QString& AFieldName) const override;

    TDataViewType FDataViewType = dvtActive;
    QDateTime FTimeRoundBegin;
    QDateTime FTimeRoundEnd;

    QMenu* pmContent;
    QAction* brbNewProject;
    QAction* brbNewMeeting;
    QAction* brbNewTask;
    QAction* brbNewDelegation;
    QAction* brbDelete;
    QMenu* bsiQuadrant;
    QMenu* bsiStatus;
    QAction* btnPreviewContent;
    QAction* brbFullCollapse;
    QAction* brbFullExpand;
    QAction* brbTaskToProject;
    QAction* brbTaskToMeeting;
    QAction* brbToTask;
    QAction* brbToDelegation;
    QAction* brbOptions;

protected:
    TGTDType NewRowKind(std::optional<int> ASiblingKind) const override;
    TGTDTypeSet OpenedKinds() const override;

private:
    // Runs a conversion of the focused row after the guard.
    void ConvertFocused(TTaskCommandReach AReach,
                        const std::function<void(TDataMgrProjectWBS&, bool, const QString&)>& AConversion);
    void NodeExpanded(const QModelIndex& AIndex, bool AExpanded);
    void SetExpandedBelow(const QModelIndex& AIndex, bool AExpanded);

    TTreeStateBinding* FBinding = nullptr;
    QString FStateKey;
    bool FSettingDataSet = false;
};
