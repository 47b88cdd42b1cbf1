#pragma once
// TFamInbox: the inbox list of the inbox workspace. It shows the shared
// inbox model (TDataMgrInbox, dmInbox) as a tree: the live inbox items of
// an account, or of the sub-tree of the folder-tree node it was loaded for.
//
// - tvFolderChange loads for a node (a root: its account; a folder,
//   project or meeting: the items inside it), keeping its own copy of the
//   node; Refresh runs that load again. Every row is expanded and the
//   first one focused.
// - New item (brbNewInboxClick): a buffer in the inbox-item editor, under
//   the focused row, else (empty list) under the loaded node, else under
//   the first row; nothing is stored until the editor saves. Keyboard rows
//   (TFamTaskTreeList) are inbox items stored at once.
// - Delete and the conversions go through TTaskListGuard: a row of the
//   selection or of a selected row's sub-tree open in an editor stops the
//   command, which then changes nothing. Conversions act on each row's own
//   account; the converted rows keep their parent and move to its end,
//   except InboxToTask with a node (a drop on the folder tree): the rows
//   become that node's last children.
// - "转为知识" asks the registered knowledge picker (KnowledgePicker()) for
//   a node of each account of the selection; a node of the other account
//   takes nothing; the command is disabled while no picker is registered.
//
// Main thread only; needs the data centre.
#include "tasks/ui/Frame.TaskTreeList.h"

class QAction;
class QMenu;
class TDataMgrInbox;


class TFamInbox : public TFamTaskTreeList {
    Q_OBJECT
public:
    explicit TFamInbox(QWidget* AOwner = nullptr);

    TDataMgrInbox* Inbox() const;

    void InitFrameState();
    void SaveFrameState();

    // Loads the list for a folder-tree node; nothing without one.
    void tvFolderChange(const std::optional<TFolderProjectData>& ANode);
    void Refresh();
    // The focused row's account; the default account without one.
    bool GetSelectedCloudAccount() const;

    void brbNewInboxClick() { NewRecord(gtdInbox); }
    void brbEditClick() { OpenFocused(); }
    void brbDeleteClick() { DeleteSelected(); }
    void brbInboxToTaskClick();
    void brbInboxToDelegationClick();
    void brbInboxToProjectClick();
    void brbInboxToMeetingClick();
    void brbInboxToNotandumClick();
    void brbInboxToKnowledgeClick();
    // The selected rows become tasks, the selected ones last children of
    // the node (a drop on the folder tree).
    void InboxToTask(const TFolderProjectData& AFolderData);
    // Whether the knowledge conversion can run (a picker is registered).
    static bool KnowledgeAvailable();
    // Enables the pop-up menu's commands for the selection.
    void UpdateCommands();

    QMenu* pmContent;
    QAction* brbNewInbox;
    QAction* brbEdit;
    QAction* brbDelete;
    QAction* brbInboxToTask;
    QAction* brbInboxToDelegation;
    QAction* brbInboxToProject;
    QAction* brbInboxToMeeting;
    QAction* brbInboxToNotandum;
    QAction* brbInboxToKnowledge;
    QAction* brbOptions;

protected:
    TGTDType NewRowKind(std::optional<int> ASiblingKind) const override;
    TGTDTypeSet OpenedKinds() const override;

private:
    using TConversion = void (TDataMgrInbox::*)(bool, const QString&, const QStringList&);
    void Convert(TConversion AConversion, const std::optional<TFolderProjectData>& ANode = std::nullopt);
};
