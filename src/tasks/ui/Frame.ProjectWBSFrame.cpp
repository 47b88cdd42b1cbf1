/*
 * Shows the work-breakdown rows of one folder-tree node as a tree and keeps the expanded rows
 * stored per node. A node change loads the shared model by the data view, then SetDataSet binds
 * the list and restores the expansion; a search takes the same second step after its own load.
 * Expand and collapse signals of the list flow back into the binding, except while SetDataSet
 * itself changes the tree. Menu commands read the selected or focused rows, pass them through the
 * list guard and then call the model.
 */
#include "tasks/ui/Frame.ProjectWBSFrame.h"

#include "core/DataMgr.Center.h"
#include "core/ListColumnOptions.h"
#include "core/UnvisibleOptions.h"
#include "core/TreeStateBinding.h"
#include "core/Utf8Text.h"
#include "tasks/store/DataMgr.ProjectWBS.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/RecordEditors.h"
#include "tasks/ui/TaskRowsStatus.h"

#include <QAction>
#include <QMenu>

namespace {

// Returns null without a data centre; SetDataSet then works without a binding and no expansion is
// stored.
TDataMgrProjectWBSTree* WBSStates()
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrProjectWBSTree>(dmProjectWBSTree) : nullptr;
}

// The columns a folder row keeps read-only.
const QStringList FolderLockedFields = {
    QStringLiteral("Context"),  QStringLiteral("Flagging"),        QStringLiteral("CompletedPercent"),
    QStringLiteral("EstimatedTime"), QStringLiteral("StartDT"),    QStringLiteral("ScheduleDT"),
    QStringLiteral("EndDT"),    QStringLiteral("Quadrant"),        QStringLiteral("Tag"),
    QStringLiteral("Remark"),   QStringLiteral("PreRemindMinute"), QStringLiteral("InMoney"),
    QStringLiteral("OutMoney"), QStringLiteral("Energy"),
};

} // namespace

TFamProjectWBS::TFamProjectWBS(QWidget* AOwner) : TFamTaskTreeList(AOwner, true)
{
    setObjectName(QStringLiteral("FamProjectWBS"));
    // The model is bound once, at construction; the methods that use it return early when there is
    // none.
    if (TDataMgrCenter* center = DataMgrCenter())
        SetDataMgr(center->DataMgr<TDataMgrProjectWBS>(dmProjectWBS));

    pmContent = new QMenu(this);
    pmContent->setObjectName(QStringLiteral("pmContent"));
    const auto add = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> handler,
                            const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(U(caption));
        action->setObjectName(QLatin1String(name));
        if (!shortcut.isEmpty()) {
            // A shortcut of this context works while the focus is in a widget that holds the
            // action. The action is therefore added to the frame as well; on the menu alone the
            // keys would not work from the list.
            action->setShortcut(shortcut);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action);
        }
        connect(action, &QAction::triggered, this, std::move(handler));
        return action;
    };
    brbNewProject = add(pmContent, "brbNewProject", "新建项目", [this] { brbNewProjectClick(); },
                        QKeySequence(Qt::CTRL | Qt::Key_P));
    brbNewMeeting = add(pmContent, "brbNewMeeting", "新建会议", [this] { brbNewMeetingClick(); },
                        QKeySequence(Qt::CTRL | Qt::Key_M));
    brbNewTask = add(pmContent, "brbNewTask", "新建工作任务", [this] { brbNewTaskClick(); },
                     QKeySequence(Qt::CTRL | Qt::Key_T));
    brbNewDelegation = add(pmContent, "brbNewDelegation", "新建委托任务", [this] { brbNewDelegationClick(); },
                           QKeySequence(Qt::CTRL | Qt::Key_D));
    brbDelete = add(pmContent, "brbDelete", "删除", [this] { brbDeleteClick(); });
    pmContent->addSeparator();
    bsiQuadrant = pmContent->addMenu(U("轻重缓急"));
    bsiQuadrant->setObjectName(QStringLiteral("bsiQuadrant"));
    // The tuples must all deduce to one type, hence TQuadrant(2) and not a plain 2. The handler
    // copies the value by init-capture, because the tuples are gone once the loop ends.
    for (const auto& [name, caption, quadrant] :
         {std::tuple{"brbQuadrant1", "重要且紧急", qudImportPressing}, std::tuple{"brbQuadrant2", "重要不紧急", TQuadrant(2)},
          std::tuple{"brbQuadrant3", "紧急不重要", TQuadrant(3)}, std::tuple{"brbQuadrant4", "不紧急不重要", TQuadrant(4)},
          std::tuple{"brbQuadrantNone", "无", qudNone}})
        add(bsiQuadrant, name, caption, [this, q = quadrant] { SetQuadrant(q); });
    bsiStatus = pmContent->addMenu(U("状态"));
    bsiStatus->setObjectName(QStringLiteral("bsiStatus"));
    for (const auto& [name, caption, status] :
         {std::tuple{"brbNoBegin", "未开始", tstNoBegin}, std::tuple{"brbDoing", "进行中", tstDoing},
          std::tuple{"brbPause", "暂停", tstPaus}, std::tuple{"brbWaitForOther", "等待别人", tstWaitForOther},
          std::tuple{"brbCompleted", "已完成", tstCompleted}, std::tuple{"brbCancel", "取消", tstCancel}})
        add(bsiStatus, name, caption, [this, s = status] { SetStatus(s); });
    pmContent->addSeparator();
    btnPreviewContent = add(pmContent, "btnPreviewContent", "单独一行显示备注", [this] { btnPreviewContentClick(); });
    btnPreviewContent->setCheckable(true);
    brbFullCollapse = add(pmContent, "brbFullCollapse", "全部折叠", [this] { brbFullCollapseClick(); });
    brbFullExpand = add(pmContent, "brbFullExpand", "全部展开", [this] { brbFullExpandClick(); });
    pmContent->addSeparator();
    brbTaskToProject = add(pmContent, "brbTaskToProject", "转为项目", [this] { brbTaskToProjectClick(); });
    brbTaskToMeeting = add(pmContent, "brbTaskToMeeting", "转为会议", [this] { brbTaskToMeetingClick(); });
    brbToTask = add(pmContent, "brbToTask", "转为工作任务", [this] { brbToTaskClick(); });
    brbToDelegation = add(pmContent, "brbToDelegation", "转为委托任务", [this] { brbToDelegationClick(); });
    pmContent->addSeparator();
    brbOptions = add(pmContent, "brbOptions", "选项", [this] { ShowTaskOptions(); });

    // The commands are refreshed before the menu opens, so their enabled states match the row
    // focused at that moment. QMenu::exec expects a global position.
    connect(lstGrid, &TListView::RowMenuRequested, this, [this](const QModelIndex&, const QPoint& pos) {
        UpdateCommands();
        pmContent->exec(pos);
    });
    // QTreeView emits these signals for changes made by code as well as by the user; NodeExpanded
    // sorts out those of SetDataSet.
    connect(lstGrid, &QTreeView::expanded, this, [this](const QModelIndex& index) { NodeExpanded(index, true); });
    connect(lstGrid, &QTreeView::collapsed, this, [this](const QModelIndex& index) { NodeExpanded(index, false); });
    UpdateCommands();
}

TFamProjectWBS::~TFamProjectWBS()
{
    // The binding's callbacks use this frame, its list and its presenter, so it goes first, while
    // the base class is still whole.
    delete FBinding;
}

TDataMgrProjectWBS* TFamProjectWBS::ProjectWBS() const
{
    // The cast is unchecked: it holds because the constructor sets a TDataMgrProjectWBS. Setting a
    // manager of another type would break every caller.
    return static_cast<TDataMgrProjectWBS*>(DataMgr());
}

void TFamProjectWBS::InitFrameState()
{
    if (HasColumnOptions())
        LoadColumnLayout(ProjectWBSColumnOptions());
    FDataViewType = dvtActive;
    FTimeRoundBegin = QDateTime();
    FTimeRoundEnd = QDateTime();
    // Without hidden options the preview line starts switched off; an empty column name means no
    // preview.
    const bool preview = HasUnvisibleOptions() && UnvisibleOptions().ProjectWBSPreviewContent();
    SetPreviewColumn(preview ? QStringLiteral("tlcRemark") : QString());
}

void TFamProjectWBS::SaveFrameState()
{
    // An unchanged column layout leaves the stored options untouched.
    if (!HasColumnOptions() || !ColumnPositionChange())
        return;
    StoreColumnLayout(ProjectWBSColumnOptions());
}

void TFamProjectWBS::tvFolderChange(const std::optional<TFolderProjectData>& ANode)
{
    if (!ANode || !ProjectWBS())
        return;
    const bool cloudAccount = ANode->CloudAccount;
    // Every account root maps to the empty key, which selects the whole-account loads and also
    // names the stored expansion state.
    const QString key = IsAccountRootID(ANode->TaskID) ? QString() : ANode->TaskID;
    Guarded([&] {
        // The rows must be loaded before SetDataSet, which looks up expanded rows among them. If
        // the load throws, SetDataSet is skipped.
        LoadModel(*ANode);
        SetDataSet(cloudAccount, key);
    });
}

void TFamProjectWBS::LoadModel(const TFolderProjectData& ANode)
{
    TDataMgrProjectWBS* wbs = ProjectWBS();
    if (!wbs)
        return;
    // Recorded before loading, so it stays set even when the load throws; Find falls back on it
    // when there is no active folder tree.
    FFolderProjectData = ANode;
    const bool cloudAccount = ANode.CloudAccount;
    const QString key = IsAccountRootID(ANode.TaskID) ? QString() : ANode.TaskID;
    const std::optional<TProjectTaskStatusSet> statusSet = DataViewStatusSet(FDataViewType);
    // The time range is tested first, then a status set; a view with neither loads every status.
    // For example, the active view on a project calls LoadTask with the account, the project's ID
    // and the status set.
    if (FDataViewType == dvtTimeRound) {
        if (key.isEmpty())
            wbs->LoadTask(cloudAccount, FTimeRoundBegin, FTimeRoundEnd);
        else
            wbs->LoadTask(cloudAccount, key, FTimeRoundBegin, FTimeRoundEnd);
    } else if (statusSet) {
        if (key.isEmpty())
            wbs->LoadTask(cloudAccount, *statusSet);
        else
            wbs->LoadTask(cloudAccount, key, *statusSet);
    } else if (key.isEmpty()) {
        wbs->LoadTask(cloudAccount);
    } else {
        wbs->LoadTask(cloudAccount, key);
    }
}

void TFamProjectWBS::Find(const QString& AText)
{
    TDataMgrProjectWBS* wbs = ProjectWBS();
    if (!wbs)
        return;
    // The node comes from the active folder tree, else from the last load, else it is the default
    // account with an empty key. It does not narrow the search, as FindTask gets just the text; it
    // only decides under which key the expansion is restored and stored.
    bool cloudAccount = DefaultCloudAccount();
    QString key;
    if (const TFamFolderTreeView* tree = TFamFolderTreeView::ActiveFolderTreeView()) {
        cloudAccount = tree->GetSelectedCloudAccount();
        key = tree->GetSelectedTaskID();
    } else if (FFolderProjectData) {
        cloudAccount = FFolderProjectData->CloudAccount;
        key = IsAccountRootID(FFolderProjectData->TaskID) ? QString() : FFolderProjectData->TaskID;
    }
    Guarded([&] {
        wbs->FindTask(AText);
        SetDataSet(cloudAccount, key);
    });
}

// The account is not used: the row keys carry it, and SplitKey gives it back for each row.
void TFamProjectWBS::SetDataSet(bool, const QString& AParentID)
{
    TDataMgrProjectWBS* wbs = ProjectWBS();
    if (!wbs)
        return;
    // While the flag is set, NodeExpanded ignores the signals raised by the collapse and expand
    // calls below. Without it, collapseAll would be recorded as the user closing every row and
    // wipe the stored state. The local struct clears the flag on each way out, exceptions
    // included.
    FSettingDataSet = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FSettingDataSet};
    BindModel();
    // Closes rows left open by the previous node or load, so that only the stored ones are open
    // after Restore.
    lstGrid->collapseAll();
    // One binding per folder-tree node: its states are keyed by the node.
    if (!FBinding || FStateKey != AParentID) {
        // The pointer is cleared at once, so without a state store it stays null and no dangling
        // binding is used. A null binding also makes the next call try again, even for the same
        // key.
        delete FBinding;
        FBinding = nullptr;
        FStateKey = AParentID;
        if (TDataMgrProjectWBSTree* states = WBSStates()) {
            const TTreeStateBinding::TKeyFunc keys = TDataMgrProjectWBSTree::NodeKeys(DataModel(), AParentID);
            FBinding = new TTreeStateBinding(
                Presenter(), states,
                [this, keys](const QModelIndex& index) {
                    // The key function knows the indexes of the data model, while the list works
                    // with the presenter's. Presenter indexes are therefore mapped to the source
                    // first, from column 0; source indexes pass straight through.
                    return index.model() == Presenter() ? keys(Presenter()->mapToSource(index.siblingAtColumn(0)))
                                                        : keys(index);
                },
                [this](const QModelIndex& index) { lstGrid->setExpanded(index.siblingAtColumn(0), true); });
            // A load is restored from the expanded states held, each row
            // found by its key, not by reading the key of every row.
            FBinding->SetLocator([this, parentID = AParentID](const QString& key) {
                bool cloudAccount = false;
                QString taskID;
                // A key that does not split under this parent gives an invalid index, meaning that
                // no row is found for it.
                if (!TDataMgrProjectWBSTree::SplitKey(key, parentID, cloudAccount, taskID))
                    return QModelIndex();
                return IndexOfTask(cloudAccount, taskID);
            });
        }
    }
    // Runs for a reused binding too, since collapseAll has just closed everything.
    if (FBinding)
        FBinding->Restore();
    // The only top-level row opens one level; it opens too when rows
    // below it were stored open, which would be out of sight otherwise.
    const QAbstractItemModel* model = lstGrid->model();
    if (model->rowCount() == 1)
        lstGrid->expand(model->index(0, 0));
    FocusFirstRow();
}

void TFamProjectWBS::NodeExpanded(const QModelIndex& AIndex, bool AExpanded)
{
    // Only changes made outside SetDataSet are stored, and only when a binding exists.
    if (FSettingDataSet || !FBinding)
        return;
    if (AExpanded)
        FBinding->NodeExpanded(AIndex);
    else
        FBinding->NodeCollapsed(AIndex);
}

bool TFamProjectWBS::CellEditable(int ASlot, const QString& AFieldName) const
{
    if (ASlot == TMemData::NoSlot)
        return false;
    // On a folder row "Remark" is in the locked list and gives false, while a field outside the
    // list gives true. Rows of other kinds allow every field here.
    return KindOf(ASlot) != gtdFolder || !FolderLockedFields.contains(AFieldName);
}

TGTDType TFamProjectWBS::NewRowKind(std::optional<int> ASiblingKind) const
{
    return ASiblingKind ? TGTDType(*ASiblingKind) : gtdTask;
}

TGTDTypeSet TFamProjectWBS::OpenedKinds() const
{
    return AllGTDTypes;
}

void TFamProjectWBS::SetQuadrant(TQuadrant AQuadrant)
{
    const QList<TTaskRowRef> rows = SelectedRows();
    TDataMgrProjectWBS* wbs = ProjectWBS();
    if (!wbs || rows.isEmpty())
        return;
    Guarded([&] {
        // One refusal by the guard stops the whole command, before any row has changed.
        if (!TTaskListGuard::Allow(rows, TTaskCommandReach::Rows))
            return;
        // A search can mix accounts and each model call takes one account. Rows A and C of one
        // account and B of the other give two calls, one with A and C and one with B.
        for (const auto& [cloudAccount, taskIDs] : TTaskListGuard::ByAccount(rows))
            wbs->SetQuadrant(cloudAccount, taskIDs, AQuadrant);
    });
}

void TFamProjectWBS::SetStatus(TProjectTaskStatus AStatus)
{
    const QList<TTaskRowRef> rows = SelectedRows();
    TDataMgrProjectWBS* wbs = ProjectWBS();
    if (!wbs || rows.isEmpty())
        return;
    // The selection is handed over whole, not split by account as in SetQuadrant.
    Guarded([&] { SetTaskRowsStatus(*wbs, rows, AStatus); });
}

void TFamProjectWBS::ConvertFocused(TTaskCommandReach AReach,
                                    const std::function<void(TDataMgrProjectWBS&, bool, const QString&)>& AConversion)
{
    const std::optional<TTaskRowRef> row = FocusedRow();
    TDataMgrProjectWBS* wbs = ProjectWBS();
    if (!wbs || !row)
        return;
    // The lambda captures locals and parameters by reference, so Guarded has to run it before this
    // method returns. Guard and conversion use the same row, read once above.
    Guarded([&] {
        if (!TTaskListGuard::Allow({*row}, AReach))
            return;
        AConversion(*wbs, row->CloudAccount, row->TaskID);
    });
}

void TFamProjectWBS::brbTaskToProjectClick()
{
    // The kind is read first because it picks both the reach to check and the model call. A
    // meeting takes Rows and MeetingToProject; any other kind takes RetypedAncestors and
    // TaskToProject, so the guard also covers ancestors that the conversion retypes.
    const bool meeting = KindOf(FocusedSlot()) == gtdMeeting;
    ConvertFocused(meeting ? TTaskCommandReach::Rows : TTaskCommandReach::RetypedAncestors,
                   [meeting](TDataMgrProjectWBS& wbs, bool cloudAccount, const QString& taskID) {
                       if (meeting)
                           wbs.MeetingToProject(cloudAccount, taskID);
                       else
                           wbs.TaskToProject(cloudAccount, taskID);
                   });
}

void TFamProjectWBS::brbTaskToMeetingClick()
{
    // Mirrors brbTaskToProjectClick, with a project as the kind that needs just the Rows reach.
    const bool project = KindOf(FocusedSlot()) == gtdProject;
    ConvertFocused(project ? TTaskCommandReach::Rows : TTaskCommandReach::RetypedAncestors,
                   [project](TDataMgrProjectWBS& wbs, bool cloudAccount, const QString& taskID) {
                       if (project)
                           wbs.ProjectToMeeting(cloudAccount, taskID);
                       else
                           wbs.TaskToMeeting(cloudAccount, taskID);
                   });
}

void TFamProjectWBS::brbToTaskClick()
{
    // Delegations arrive here as well as projects and meetings: UpdateCommands turns this command
    // off for tasks and folders only. The guard is asked about the whole sub-tree, not just the
    // focused row.
    ConvertFocused(TTaskCommandReach::SubTrees, [](TDataMgrProjectWBS& wbs, bool cloudAccount, const QString& taskID) {
        wbs.ProjectMeetingToTask(cloudAccount, taskID);
    });
}

void TFamProjectWBS::brbToDelegationClick()
{
    // Here plain tasks come through the same model call as projects and meetings.
    ConvertFocused(TTaskCommandReach::SubTrees, [](TDataMgrProjectWBS& wbs, bool cloudAccount, const QString& taskID) {
        wbs.ProjectMeetingToDelegation(cloudAccount, taskID);
    });
}

void TFamProjectWBS::btnPreviewContentClick()
{
    // The new state is the opposite of what the list shows now, not of the stored option, so the
    // toggle also works without hidden options.
    const bool show = !lstGrid->PreviewShown();
    SetPreviewColumn(show ? QStringLiteral("tlcRemark") : QString());
    if (HasUnvisibleOptions())
        UnvisibleOptions().SetProjectWBSPreviewContent(show);
    btnPreviewContent->setChecked(show);
}

void TFamProjectWBS::SetExpandedBelow(const QModelIndex& AIndex, bool AExpanded)
{
    const QAbstractItemModel* model = lstGrid->model();
    // Children are handled before their parent, and rows without children are skipped. With A
    // above B above C, B is set first, then A, and C is left alone. Collapsing this way also
    // closes the inner rows, so reopening A shows B closed. An invalid index stands for the top
    // level and is only descended from. The resulting signals reach NodeExpanded and are stored.
    for (int r = 0; r < model->rowCount(AIndex); ++r)
        SetExpandedBelow(model->index(r, 0, AIndex), AExpanded);
    if (AIndex.isValid() && model->hasChildren(AIndex))
        lstGrid->setExpanded(AIndex, AExpanded);
}

void TFamProjectWBS::brbFullCollapseClick()
{
    const QModelIndex focused = lstGrid->currentIndex();
    // Acts on the focused row's sub-tree, or on the whole tree without a focused row. Column 0 is
    // needed because child rows hang under the first column; from another cell no children would
    // be found.
    SetExpandedBelow(focused.isValid() ? focused.siblingAtColumn(0) : QModelIndex(), false);
}

void TFamProjectWBS::brbFullExpandClick()
{
    const QModelIndex focused = lstGrid->currentIndex();
    SetExpandedBelow(focused.isValid() ? focused.siblingAtColumn(0) : QModelIndex(), true);
}

void TFamProjectWBS::UpdateCommands()
{
    const int slot = FocusedSlot();
    // Both tests must hold: a record slot and a valid current index in the list. Otherwise the
    // kind is none and the delete and conversion commands are disabled.
    const bool focused = slot != TMemData::NoSlot && lstGrid->currentIndex().isValid();
    const int kind = focused ? KindOf(slot) : gtdNone;
    brbDelete->setEnabled(focused);
    for (QAction* a : {brbTaskToProject, brbTaskToMeeting, brbToTask, brbToDelegation})
        a->setEnabled(focused && kind != gtdFolder);
    // The loop has enabled all conversions for a non-folder row; this takes back the one into the
    // row's own kind. A meeting loses only brbTaskToMeeting, and a kind not named here, such as a
    // delegation, loses brbToDelegation.
    if (focused) {
        if (kind == gtdProject)
            brbTaskToProject->setEnabled(false);
        else if (kind == gtdMeeting)
            brbTaskToMeeting->setEnabled(false);
        else if (kind == gtdTask)
            brbToTask->setEnabled(false);
        else if (kind != gtdFolder)
            brbToDelegation->setEnabled(false);
    }
    btnPreviewContent->setChecked(HasUnvisibleOptions() && UnvisibleOptions().ProjectWBSPreviewContent());
}
