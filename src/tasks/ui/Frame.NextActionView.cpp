/*
 * Shows the next-actions list as a grid and runs its commands. A node from the folder tree, the
 * context pane or the quadrant pane is turned into three alternative loads, of which
 * LoadByDataView picks one by the current data view; Load then fills the shared model and shows
 * the result. Commands take the selected or the focused rows, ask TTaskListGuard whether they may
 * run, and only then call the model. InitFrameState and SaveFrameState carry the layout between
 * sessions through the option stores, which may be absent.
 */
#include "tasks/ui/Frame.NextActionView.h"

#include "core/DataMgr.Center.h"
#include "core/ListColumnOptions.h"
#include "core/Utf8Text.h"
#include "forms/DMIcon.h"
#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/store/TaskRowStyle.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/Frame.NextActionContext.h"
#include "tasks/ui/Frame.NextActionQuadrant.h"

#include <QAction>
#include <QMenu>

namespace {

// ViewTypeColumn and the preview code refer to some of these columns by the same text, so a name
// changed here has to change there too.
const QStringList NextActionColumnNames = {
    QStringLiteral("colSubject"),         QStringLiteral("colCompleted"),      QStringLiteral("colGTDType"),
    QStringLiteral("colContext"),         QStringLiteral("colFlagging"),       QStringLiteral("colStatus"),
    QStringLiteral("colCompletedPercent"), QStringLiteral("colEstimatedTime"), QStringLiteral("colStartDT"),
    QStringLiteral("colScheduleDT"),      QStringLiteral("colEndDT"),          QStringLiteral("colQuadrant"),
    QStringLiteral("colTag"),             QStringLiteral("colRemark"),         QStringLiteral("colPreRemindMinute"),
    QStringLiteral("colInMoney"),         QStringLiteral("colOutMoney"),       QStringLiteral("colEnergy"),
    QStringLiteral("colContactName"),     QStringLiteral("colDeline"),         QStringLiteral("colTaskID"),
    QStringLiteral("colOrderIndex"),      QStringLiteral("colCloudAccount"),   QStringLiteral("colParentID"),
    QStringLiteral("colProjectSubject"),
};

} // namespace

// The order matters: the menu actions are created first, because the connections further down use
// the pointers that creation fills in.
TFamNextAction::TFamNextAction(QWidget* AOwner) : TFamTaskGrid(AOwner)
{
    setObjectName(QStringLiteral("FamNextAction"));
    SetColumns(TaskColumns(NextActionColumnNames));
    SetRowStyle(TTaskRowStyle(TTaskRowStyleRules::NextActionList()).RowStyleFunc());

    pmContent = new QMenu(this);
    pmContent->setObjectName(QStringLiteral("pmContent"));
    // Object names are plain ASCII and can go through QLatin1String. The captions are Chinese text
    // and need U to be converted properly.
    const auto add = [](QMenu* menu, const char* name, const char* caption) {
        QAction* action = menu->addAction(U(caption));
        action->setObjectName(QLatin1String(name));
        return action;
    };
    brbNewTask = add(pmContent, "brbNewTask", "新建工作任务");
    brbNewDelegation = add(pmContent, "brbNewDelegation", "新建委托任务");
    brbEdit = add(pmContent, "brbEdit", "编辑");
    brbDelete = add(pmContent, "brbDelete", "删除");
    pmContent->addSeparator();
    bsiQuadrant = pmContent->addMenu(U("轻重缓急"));
    bsiQuadrant->setObjectName(QStringLiteral("bsiQuadrant"));
    brbQuadrant1 = add(bsiQuadrant, "brbQuadrant1", "重要且紧急");
    brbQuadrant2 = add(bsiQuadrant, "brbQuadrant2", "重要不紧急");
    brbQuadrant3 = add(bsiQuadrant, "brbQuadrant3", "紧急不重要");
    brbQuadrant4 = add(bsiQuadrant, "brbQuadrant4", "不重要不紧急");
    brbQuadrantNone = add(bsiQuadrant, "brbQuadrantNone", "无");
    bsiStatus = pmContent->addMenu(U("状态"));
    bsiStatus->setObjectName(QStringLiteral("bsiStatus"));
    brbNoBegin = add(bsiStatus, "brbNoBegin", "未开始");
    brbDoing = add(bsiStatus, "brbDoing", "进行中");
    brbPause = add(bsiStatus, "brbPause", "暂停");
    brbWaitForOther = add(bsiStatus, "brbWaitForOther", "等待别人");
    brbCompleted = add(bsiStatus, "brbCompleted", "已完成");
    brbCancel = add(bsiStatus, "brbCancel", "取消");
    btnPrviewContect = add(pmContent, "btnPrviewContect", "单独一行显示备注");
    btnPrviewContect->setCheckable(true);
    pmContent->addSeparator();
    brbTaskToProject = add(pmContent, "brbTaskToProject", "转为项目");
    brbTaskToMeeting = add(pmContent, "brbTaskToMeeting", "转为会议");
    brbToTask = add(pmContent, "brbToTask", "转为工作任务");
    brbToDelegation = add(pmContent, "brbToDelegation", "转为委托任务");
    pmContent->addSeparator();
    brbOptions = add(pmContent, "brbOptions", "选项");
    // Pictures 0 to 3 belong to quadrants 1 to 4, and the "none" command has no picture. Without
    // the icon module the menu still works, with text only.
    if (const TDMIcon* icons = DMIcon()) {
        brbQuadrant1->setIcon(icons->imgQuadrant.Icon(0));
        brbQuadrant2->setIcon(icons->imgQuadrant.Icon(1));
        brbQuadrant3->setIcon(icons->imgQuadrant.Icon(2));
        brbQuadrant4->setIcon(icons->imgQuadrant.Icon(3));
    }
    SetContentMenu(pmContent);
    // Enabled and ticked states are worked out each time the menu opens, so a change of focus
    // needs no update of its own.
    connect(pmContent, &QMenu::aboutToShow, this, &TFamNextAction::UpdateCommands);

    connect(brbNewTask, &QAction::triggered, this, [this] { brbNewTaskClick(); });
    connect(brbNewDelegation, &QAction::triggered, this, [this] { brbNewDelegationClick(); });
    connect(brbEdit, &QAction::triggered, this, [this] { brbEditClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    const std::pair<QAction*, TQuadrant> quadrants[] = {
        {brbQuadrant1, qudImportPressing},       {brbQuadrant2, qudImportNotPressing},
        {brbQuadrant3, qudNotImportPressing},    {brbQuadrant4, qudNotImportNotPressing},
        {brbQuadrantNone, qudNone},
    };
    // The init-capture copies the value out of the structured binding. A copy is required because
    // the array is gone once the constructor returns, while the action fires later.
    for (const auto& [action, quadrant] : quadrants)
        connect(action, &QAction::triggered, this, [this, quadrant = quadrant] { SetQuadrant(quadrant); });
    const std::pair<QAction*, TProjectTaskStatus> statuses[] = {
        {brbNoBegin, tstNoBegin},           {brbDoing, tstDoing},         {brbPause, tstPaus},
        {brbWaitForOther, tstWaitForOther}, {brbCompleted, tstCompleted}, {brbCancel, tstCancel},
    };
    for (const auto& [action, status] : statuses)
        connect(action, &QAction::triggered, this, [this, status = status] { SetStatus(status); });
    // Qt emits triggered for a user's choice but not for setChecked, so setting the tick in
    // UpdateCommands or in the handler does not start the toggle again.
    connect(btnPrviewContect, &QAction::triggered, this, [this] { btnPrviewContectClick(); });
    connect(brbTaskToProject, &QAction::triggered, this, [this] { brbTaskToProjectClick(); });
    connect(brbTaskToMeeting, &QAction::triggered, this, [this] { brbTaskToMeetingClick(); });
    connect(brbToTask, &QAction::triggered, this, [this] { brbToTaskClick(); });
    connect(brbToDelegation, &QAction::triggered, this, [this] { brbToDelegationClick(); });
    connect(brbOptions, &QAction::triggered, this, [this] { brbOptionsClick(); });
}

// The model is looked up on each call and is null without a data centre, so callers have to test
// the result before using it.
TDataMgrNextAction* TFamNextAction::NextActionModel()
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrNextAction>(dmNextAction) : nullptr;
}

TDataMgrTaskBase* TFamNextAction::TaskModel() const
{
    return NextActionModel();
}

QString TFamNextAction::ViewTypeColumn(TViewType AValue) const
{
    switch (AValue) {
    case vtProject: return QStringLiteral("colProjectSubject");
    case vtType: return QStringLiteral("colGTDType");
    case vtQuadrant: return QStringLiteral("colQuadrant");
    case vtStatus: return QStringLiteral("colStatus");
    case vtContext: return QStringLiteral("colContext");
    case vtTag: return QStringLiteral("colTag");
    case vtBeginDT: return QStringLiteral("colStartDT");
    case vtEndDT: return QStringLiteral("colEndDT");
    case vtDeline: return QStringLiteral("colDeline");
    // An empty name tells the caller that the view type has no column in this list.
    default: return {};
    }
}

// Each stored setting has a fallback: without the option stores the view type is vtContext, the
// preview is off and InitColumnState gets a null pointer. The data view and its window are not
// restored from options; they go back to dvtActive with both ends null.
void TFamNextAction::InitFrameState()
{
    const TViewType viewType = HasUnvisibleOptions() ? UnvisibleOptions().NextActionViewType() : vtContext;
    InitColumnState(HasColumnOptions() ? &NextActionColumnOptions() : nullptr, viewType);
    FDataViewType = dvtActive;
    FTimeRoundBegin = QDateTime();
    FTimeRoundEnd = QDateTime();
    const bool preview = HasUnvisibleOptions() && UnvisibleOptions().NextActionPreviewContent();
    SetPreview(preview ? QStringLiteral("colRemark") : QString());
}

// The preview flag is not written here, because btnPrviewContectClick stores it at the moment it
// changes.
void TFamNextAction::SaveFrameState()
{
    if (HasUnvisibleOptions())
        UnvisibleOptions().SetNextActionViewType(FViewType);
    SaveColumnState(HasColumnOptions() ? &NextActionColumnOptions() : nullptr);
}

// ---------------------------------------------------------------- loads

void TFamNextAction::Load(const std::function<void(TDataMgrNextAction&)>& ALoad)
{
    TDataMgrNextAction* model = NextActionModel();
    if (!model)
        return;
    // ShowLoaded runs after ALoad and inside the same guarded block, so rows are shown only once
    // the model is filled. If ALoad throws, ShowLoaded is skipped.
    Guarded([&] {
        ALoad(*model);
        ShowLoaded();
    });
}

void TFamNextAction::LoadByDataView(const std::function<void(TDataMgrNextAction&, TProjectTaskStatusSet)>& ABySet,
                                    const std::function<void(TDataMgrNextAction&)>& AAll,
                                    const std::function<void(TDataMgrNextAction&, const QDateTime&, const QDateTime&)>& AByWindow)
{
    // Active and completed filter by their status sets, all by nothing, a
    // time range (and any other value) by the window.
    const std::optional<TProjectTaskStatusSet> statusSet = DataViewStatusSet(FDataViewType);
    // The lambda refers to the arguments and locals of this call, so it has to finish before the
    // method returns and must not be kept for later.
    Load([&](TDataMgrNextAction& model) {
        if (statusSet)
            ABySet(model, *statusSet);
        else if (FDataViewType == dvtAll)
            AAll(model);
        else
            AByWindow(model, FTimeRoundBegin, FTimeRoundEnd);
    });
}

void TFamNextAction::tvFolderChange(const std::optional<TFolderProjectData>& ANode)
{
    if (!ANode)
        return;
    const bool cloud = ANode->CloudAccount;
    // A root's id names an account and not a task, so it must not be used as a load key. The root
    // branch leaves the id out and loads the whole account; for other nodes the id goes along as
    // the key. In both branches the three lambdas differ only in the LoadTask overload they pick:
    // by status set, unfiltered, or by window.
    if (IsAccountRootID(ANode->TaskID)) {
        LoadByDataView([&](TDataMgrNextAction& m, TProjectTaskStatusSet set) { m.LoadTask(cloud, set); },
                       [&](TDataMgrNextAction& m) { m.LoadTask(cloud); },
                       [&](TDataMgrNextAction& m, const QDateTime& b, const QDateTime& e) { m.LoadTask(cloud, b, e); });
        return;
    }
    const QString key = ANode->TaskID;
    LoadByDataView([&](TDataMgrNextAction& m, TProjectTaskStatusSet set) { m.LoadTask(cloud, key, set); },
                   [&](TDataMgrNextAction& m) { m.LoadTask(cloud, key); },
                   [&](TDataMgrNextAction& m, const QDateTime& b, const QDateTime& e) { m.LoadTask(cloud, key, b, e); });
}

// Builds the record of an account root so that the roots of the context and quadrant panes share
// the load path of the folder tree. The id has to come from AccountRootID, because tvFolderChange
// recognises a root by its id and not by FolderProjectType.
void TFamNextAction::LoadAccountRoot(bool ACloudAccount)
{
    TFolderProjectData root;
    root.CloudAccount = ACloudAccount;
    root.TaskID = AccountRootID(ACloudAccount);
    root.FolderProjectType = ACloudAccount ? fptCloudAccount : fptLocalAccount;
    tvFolderChange(root);
}

void TFamNextAction::ContextTreeViewChange(const std::optional<TContextNodeData>& ANode)
{
    if (!ANode)
        return;
    const bool cloud = ANode->CloudAccount;
    // The kind has to be tested before Context is used. A root's Context is empty, and so may be
    // that of the "None" node, so without this test a root would load only the tasks with a blank
    // context instead of the whole account.
    if (ANode->ContextTreeType != cttContext) {
        LoadAccountRoot(cloud);
        return;
    }
    const QString context = ANode->Context;
    LoadByDataView(
        [&](TDataMgrNextAction& m, TProjectTaskStatusSet set) { m.LoadTaskByContext(cloud, context, set); },
        [&](TDataMgrNextAction& m) { m.LoadTaskByContext(cloud, context); },
        [&](TDataMgrNextAction& m, const QDateTime& b, const QDateTime& e) { m.LoadTaskByContext(cloud, context, b, e); });
}

void TFamNextAction::QuadrantTreeViewChange(const std::optional<TQuadrantNodeData>& ANode)
{
    if (!ANode)
        return;
    const bool cloud = ANode->CloudAccount;
    // A root's Quadrant is 0, the same number that stands for rows without a quadrant. Without
    // this test a click on a root would list only those rows.
    if (ANode->NodeKind != TQuadrantNodeData::QuadrantNode) {
        LoadAccountRoot(cloud);
        return;
    }
    const int quadrant = ANode->Quadrant;
    LoadByDataView(
        [&](TDataMgrNextAction& m, TProjectTaskStatusSet set) { m.LoadTaskByQuadrant(cloud, quadrant, set); },
        [&](TDataMgrNextAction& m) { m.LoadTaskByQuadrant(cloud, quadrant); },
        [&](TDataMgrNextAction& m, const QDateTime& b, const QDateTime& e) {
            m.LoadTaskByQuadrant(cloud, quadrant, b, e);
        });
}

void TFamNextAction::Find(const QString& AText)
{
    // The search goes straight through Load, so neither the data view nor the time window is
    // passed on to it.
    Load([&](TDataMgrNextAction& model) { model.FindTask(AText); });
}

// ---------------------------------------------------------------- commands

void TFamNextAction::NewFromFolderTree(TGTDType AKind)
{
    const TDataMgrCenter* center = DataMgrCenter();
    // Without a folder tree the new record goes to the default account, or to the cloud account if
    // there is no data centre, and has an empty parent id.
    bool cloudAccount = center ? center->CloudAccountDefault() : true;
    QString parentID;
    // Account and parent id are taken from the same tree together, so a parent is not paired with
    // the account of another source.
    if (const TFamFolderTreeView* tree = TFamFolderTreeView::ActiveFolderTreeView()) {
        cloudAccount = tree->GetSelectedCloudAccount();
        parentID = tree->GetSelectedTaskID();
    }
    NewRecord(AKind, cloudAccount, parentID);
}

void TFamNextAction::SetQuadrant(TQuadrant AQuadrant)
{
    const QList<TTaskRowRef> rows = SelectedRows();
    TDataMgrNextAction* model = NextActionModel();
    if (!model || rows.isEmpty())
        return;
    Guarded([&] {
        // The guard sees the whole selection before the first write, so a refusal leaves the rows
        // of both accounts unchanged. Two cloud rows and one local row then lead to two model
        // calls, one for each account with its own ids.
        if (!TTaskListGuard::Allow(rows, TTaskCommandReach::Rows))
            return;
        for (const auto& [cloudAccount, taskIDs] : TTaskListGuard::ByAccount(rows))
            model->SetQuadrant(cloudAccount, taskIDs, AQuadrant);
    });
}

void TFamNextAction::SetStatus(TProjectTaskStatus AStatus)
{
    SetRowsStatus(SelectedRows(), AStatus);
}

// Works on the focused row and not on the selection, since a conversion takes a single task id.
// AReach tells the guard which rows the conversion will touch, so a caller must pass the reach
// that fits its conversion; with one that is too narrow, the guard would not be asked about some
// of the rows that change.
void TFamNextAction::ConvertFocused(TTaskCommandReach AReach,
                                    const std::function<void(TDataMgrNextAction&, bool, const QString&)>& AConversion)
{
    const std::optional<TTaskRowRef> row = FocusedRow();
    TDataMgrNextAction* model = NextActionModel();
    if (!model || !row)
        return;
    Guarded([&] {
        if (!TTaskListGuard::Allow({*row}, AReach))
            return;
        AConversion(*model, row->CloudAccount, row->TaskID);
    });
}

// The kind is read once and captured by value, so the reach that is checked and the conversion
// that runs follow from the same answer. A row of any kind but gtdMeeting takes the TaskToProject
// path.
void TFamNextAction::brbTaskToProjectClick()
{
    // A meeting is retyped alone; a task also retypes the ancestors that
    // become its project's parents.
    const bool meeting = FocusedKind() == gtdMeeting;
    ConvertFocused(meeting ? TTaskCommandReach::Rows : TTaskCommandReach::RetypedAncestors,
                   [meeting](TDataMgrNextAction& model, bool cloudAccount, const QString& taskID) {
                       if (meeting)
                           model.MeetingToProject(cloudAccount, taskID);
                       else
                           model.TaskToProject(cloudAccount, taskID);
                   });
}

void TFamNextAction::brbTaskToMeetingClick()
{
    // The mirror of the project command: a project is retyped alone, while other kinds go through
    // TaskToMeeting and have their ancestors checked as well.
    const bool project = FocusedKind() == gtdProject;
    ConvertFocused(project ? TTaskCommandReach::Rows : TTaskCommandReach::RetypedAncestors,
                   [project](TDataMgrNextAction& model, bool cloudAccount, const QString& taskID) {
                       if (project)
                           model.ProjectToMeeting(cloudAccount, taskID);
                       else
                           model.TaskToMeeting(cloudAccount, taskID);
                   });
}

void TFamNextAction::brbToTaskClick()
{
    // The guard is asked about the rows below the focused one too, not about that row alone.
    ConvertFocused(TTaskCommandReach::SubTrees, [](TDataMgrNextAction& model, bool cloudAccount, const QString& taskID) {
        model.ProjectMeetingToTask(cloudAccount, taskID);
    });
}

void TFamNextAction::brbToDelegationClick()
{
    // Uses the same reach as brbToTaskClick; if one of the two conversions comes to touch other
    // rows, its reach has to follow.
    ConvertFocused(TTaskCommandReach::SubTrees, [](TDataMgrNextAction& model, bool cloudAccount, const QString& taskID) {
        model.ProjectMeetingToDelegation(cloudAccount, taskID);
    });
}

void TFamNextAction::btnPrviewContectClick()
{
    // The new state comes from the column shown now and not from the action's tick, which Qt has
    // already flipped when triggered arrives. With colRemark shown, PreviewColumn is not empty, so
    // show is false and the preview is cleared. The setChecked at the end keeps the tick right
    // when the method is called directly.
    const bool show = PreviewColumn().isEmpty();
    SetPreview(show ? QStringLiteral("colRemark") : QString());
    if (HasUnvisibleOptions())
        UnvisibleOptions().SetNextActionPreviewContent(show);
    btnPrviewContect->setChecked(show);
}

void TFamNextAction::brbOptionsClick()
{
    // The command runs through a hook and does nothing while none is set.
    if (FolderTreeHooks().ShowTaskOptions)
        FolderTreeHooks().ShowTaskOptions(this);
}

void TFamNextAction::UpdateCommands()
{
    // FocusedKind may be empty. An empty optional differs from every value, so the three != tests
    // then enable their commands, while the == tests disable brbToDelegation. A click without a
    // focused row still changes nothing, because ConvertFocused returns early.
    const std::optional<int> kind = FocusedKind();
    brbTaskToProject->setEnabled(kind != gtdProject);
    brbTaskToMeeting->setEnabled(kind != gtdMeeting);
    brbToTask->setEnabled(kind != gtdTask);
    brbToDelegation->setEnabled(kind == gtdProject || kind == gtdMeeting || kind == gtdTask);
    // The stored option decides the tick; the column shown now is used only when there is no
    // option store.
    btnPrviewContect->setChecked(HasUnvisibleOptions() ? UnvisibleOptions().NextActionPreviewContent()
                                                       : !PreviewColumn().isEmpty());
}
