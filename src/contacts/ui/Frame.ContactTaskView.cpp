/*
 * Shows the tasks of one contact in a grid and runs the commands of its toolbar, context menu and
 * keyboard. LoadContactTask has the data manager fill its table and binds that table to the grid;
 * the commands then read the focused or selected rows from the same table and pass task IDs back
 * to the manager. FCloudAccount and FContactID keep the last contact asked for, which refreshing,
 * new records and the batch changes rely on. The column layout is loaded by InitFrameState and
 * stored by a timer and once more on destruction.
 */
#include "contacts/ui/Frame.ContactTaskView.h"

#include "contacts/store/DataMgr.ContactTask.h"
#include "contacts/ui/ContactOpener.h"
#include "core/Common.PublicFunc.h"
#include "core/DataMgr.Center.h"
#include "core/DisplayFormat.h"
#include "core/ListColumnOptions.h"
#include "core/UnvisibleOptions.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "forms/DMIcon.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/ui/RecordEditors.h"
#include "tasks/ui/TaskCellDelegate.h"
#include "tasks/ui/TaskListColumns.h"
#include "tasks/ui/TaskListGuard.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Gives an empty cell for a missing or unreadable date instead of formatting an invalid one.
QString DateTimeText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QDateTime dt = value.toDateTime();
    if (!dt.isValid())
        return {};
    return DisplayFormat::DateTimeText(dt);
}

std::vector<TListColumn> ContactTaskColumns()
{
    const TTaskListColumns make("col");
    std::vector<TListColumn> columns;
    TListColumn subject = make.Column("Subject", "主题", 80);
    // Puts a subject of several lines on one line. The pair "\r\n" is replaced first: "a\r\nb"
    // becomes "a b", whereas replacing "\n" first would leave a stray "\r" in the text.
    subject.DisplayText = [](const QVariant& v) {
        return v.toString().replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    columns.push_back(subject);
    // The column has no caption; the header shows a picture instead, which fits the width of 26.
    TListColumn completed = make.Column("Completed", "", 26);
    completed.CheckBox = true;
    completed.HeaderImage = TTaskListColumns::Picture(&TDMIcon::imgIlRibbonSmall, tiComplete);
    columns.push_back(completed);
    columns.push_back(make.Kind(80));
    columns.push_back(make.Column("Context", "情景", 80));
    columns.push_back(make.Flag(40));
    columns.push_back(make.Status(80));
    columns.push_back(make.Column("CompletedPercent", "完成率", 80));
    columns.push_back(make.Minutes("EstimatedTime", "时长", 80));
    // The loop below formats the last three columns, so this call must add exactly three and
    // nothing may be pushed in between. Eight columns exist before it and eleven after, so the
    // loop covers indexes 8 to 10.
    make.AddColumns(columns, {{"StartDT", "开始时间", 120}, {"ScheduleDT", "预计完成时间", 120}, {"EndDT", "完成时间", 120}});
    // The three dates just added show their times too.
    for (size_t i = columns.size() - 3; i < columns.size(); ++i)
        columns[i].DisplayText = DateTimeText;
    columns.push_back(make.Quadrant(40));
    make.AddColumns(columns, {{"Tag", "标签", 80}, {"Remark", "备注", 80}});
    columns.push_back(make.Minutes("PreRemindMinute", "提前提醒", 120));
    make.AddColumns(columns, {{"InMoney", "收入", 80}, {"OutMoney", "支出", 80}, {"Energy", "精力", 80},
                              {"ContactName", "联系人", 120}});
    columns.push_back(make.Deline(80));
    make.AddKeyColumns(columns, 80, true);
    return columns;
}

// The grouped column of each next-action view; empty: no grouping.
QString GroupColumnOf(TViewType AView)
{
    // The names carry the "col" prefix that ContactTaskColumns hands to TTaskListColumns, so
    // renaming a column there has to be repeated here. Note that vtBeginDT groups by colStartDT.
    switch (AView) {
    case vtType: return QStringLiteral("colGTDType");
    case vtQuadrant: return QStringLiteral("colQuadrant");
    case vtStatus: return QStringLiteral("colStatus");
    case vtContext: return QStringLiteral("colContext");
    case vtTag: return QStringLiteral("colTag");
    case vtBeginDT: return QStringLiteral("colStartDT");
    case vtEndDT: return QStringLiteral("colEndDT");
    case vtDeline: return QStringLiteral("colDeline");
    default: return {};
    }
}

} // namespace

TFamContactTask::TFamContactTask(QWidget* AOwner)
    : TFamGrid(AOwner), FRowStyle([] {
          // Built in a lambda that is called at once, because the rules must be complete when the
          // member is initialised. Projects are drawn bold and grey.
          TTaskRowStyleRules rules;
          rules.BoldKinds = GTDTypeBit(gtdProject);
          rules.GreyKinds = GTDTypeBit(gtdProject);
          rules.StrikeOut = TStrikeOutRule::Always;
          return rules;
      }())
{
    setObjectName(QStringLiteral("FamContactTask"));
    SetColumns(ContactTaskColumns());
    SetRowStyle(FRowStyle.RowStyleFunc());
    gtvTable->setItemDelegate(new TTaskCellDelegate(gtvTable, DataModel()));
    if (TDataMgrCenter* center = DataMgrCenter()) {
        TDataMgrBase* model = center->GetDataMgrContactTask();
        // The cast gives null when the manager is of another class; the commands then do nothing.
        // The uncast pointer is kept apart, so the manager is still given back in that case.
        FDataMgrContactTask = dynamic_cast<TDataMgrContactTask*>(model);
        // The model goes back to the data centre after the grid's views and
        // models are gone (a child outlives the frame's own destructors).
        struct TRelease : QObject {
            TDataMgrBase* Model = nullptr;
            ~TRelease() override
            {
                // The centre is looked up again at this point, because it may no longer exist when
                // the frame is destroyed.
                if (TDataMgrCenter* center = DataMgrCenter())
                    center->ReleaseDataMgrContactTask(Model);
            }
        };
        if (model) {
            auto* release = new TRelease;
            release->Model = model;
            release->setParent(this);
        }
    }

    barGridBar = NewToolBar(QStringLiteral("barGridBar"), this);
    brbNewConnectList = AddToolAction(barGridBar, QStringLiteral("brbNewConnectList"), U("新建联系记录"), tiNew);
    brbDelete = AddToolAction(barGridBar, QStringLiteral("brbDelete"), U("删除"), tiDelete);
    brbRefresh = AddToolAction(barGridBar, QStringLiteral("brbRefresh"), U("刷新"), tiRefresh);
    barGridBar->addSeparator();
    bsiExport = new QToolButton(barGridBar);
    bsiExport->setObjectName(QStringLiteral("bsiExport"));
    bsiExport->setText(U("导出"));
    bsiExport->setPopupMode(QToolButton::InstantPopup);
    bsiExport->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (const TDMIcon* icons = DMIcon())
        bsiExport->setIcon(icons->imgIlRibbonSmall.Icon(tiExport));
    auto* exportMenu = new QMenu(bsiExport);
    brbSaveAsExcel = exportMenu->addAction(U("Excel文件"));
    brbSaveAsHtml = exportMenu->addAction(U("网页文件"));
    brbSaveAsText = exportMenu->addAction(U("文本文件"));
    bsiExport->setMenu(exportMenu);
    barGridBar->addWidget(bsiExport);
    barGridBar->addSeparator();
    brbPrint = AddToolAction(barGridBar, QStringLiteral("brbPrint"), U("打印"), tiPrint);
    brbPreview = AddToolAction(barGridBar, QStringLiteral("brbPreview"), U("预览"), tiPrint);
    // Index 0 places the toolbar above the grid. The static cast relies on the base frame having
    // created a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, barGridBar);

    pmContent = new QMenu(this);
    pmContent->setObjectName(QStringLiteral("pmContent"));
    brbEdit = pmContent->addAction(U("编辑"));
    brbEdit->setObjectName(QStringLiteral("brbEdit"));
    brbDeleteRow = pmContent->addAction(U("删除"));
    brbDeleteRow->setObjectName(QStringLiteral("brbDeleteRow"));
    pmContent->addSeparator();
    bsiQuadrant = pmContent->addMenu(U("轻重缓急"));
    bsiQuadrant->setObjectName(QStringLiteral("bsiQuadrant"));
    // The numbers are cast to TQuadrant in SetQuadrant, so they must agree with that enumeration;
    // the entry for none carries 0 although it stands last in the menu.
    for (const auto& [caption, value] : {std::pair{"重要且紧急", 1}, std::pair{"重要不紧急", 2},
                                         std::pair{"紧急不重要", 3}, std::pair{"不重要不紧急", 4},
                                         std::pair{"无", 0}}) {
        QAction* action = bsiQuadrant->addAction(U(caption));
        action->setData(value);
        // The value is copied into a named capture, since a structured binding cannot be captured
        // directly before C++20 and the loop variable is gone when the action fires.
        connect(action, &QAction::triggered, this, [this, quadrant = value] { SetQuadrant(quadrant); });
    }
    bsiStatus = pmContent->addMenu(U("状态"));
    bsiStatus->setObjectName(QStringLiteral("bsiStatus"));
    // Cast to TProjectTaskStatus in SetStatus, so 1 to 6 must follow that enumeration.
    for (const auto& [caption, value] : {std::pair{"未开始", 1}, std::pair{"进行中", 2}, std::pair{"暂停", 3},
                                         std::pair{"等待别人", 4}, std::pair{"已完成", 5}, std::pair{"取消", 6}}) {
        QAction* action = bsiStatus->addAction(U(caption));
        action->setData(value);
        connect(action, &QAction::triggered, this, [this, status = value] { SetStatus(status); });
    }
    SetContentMenu(pmContent);

    connect(brbNewConnectList, &QAction::triggered, this, [this] { brbNewConnectListClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(brbDeleteRow, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(brbEdit, &QAction::triggered, this, [this] { brbEditClick(); });
    connect(brbRefresh, &QAction::triggered, this, [this] { brbRefreshClick(); });
    connect(brbSaveAsExcel, &QAction::triggered, this, [this] { SaveAsExcel(); });
    connect(brbSaveAsHtml, &QAction::triggered, this, [this] { SaveAsHtml(); });
    connect(brbSaveAsText, &QAction::triggered, this, [this] { SaveAsTxt(); });
    connect(brbPrint, &QAction::triggered, this, [this] { Print(); });
    connect(brbPreview, &QAction::triggered, this, [this] { Preview(); });
    // A double click on a group row is left to the grid; without this test it would open the
    // editor for whatever task is focused.
    connect(gtvTable, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!gtvTable->IsGroupRow(index))
            brbEditClick();
    });
    // The Delete key is caught here because the table has the keyboard focus, not the frame;
    // eventFilter handles it.
    gtvTable->installEventFilter(this);

    tmrColumnChange = new QTimer(this);
    tmrColumnChange->setObjectName(QStringLiteral("tmrColumnChange"));
    // Looks for a changed layout every 30 seconds, which gathers a series of column moves into one
    // store.
    tmrColumnChange->setInterval(30000);
    connect(tmrColumnChange, &QTimer::timeout, this, [this] { tmrColumnChangeTimer(); });
    tmrColumnChange->start();
}

// Runs before the base class is destroyed, so the columns can still be read.
TFamContactTask::~TFamContactTask()
{
    // A change made since the last tick is stored too.
    SaveFrameState();
}

// Restores the stored layout first and then applies the grouping of the chosen view, so the
// grouping wins over the layout. Without stored options the view is vtContext, which groups by
// colContext.
void TFamContactTask::InitFrameState()
{
    if (HasColumnOptions())
        LoadColumnLayout(ContactTaskColumnOptions());
    // Loading a layout may itself count as a column change; clearing the mark keeps the timer from
    // storing what was just read.
    Columns()->ClearChanged();
    const TViewType view = HasUnvisibleOptions() ? UnvisibleOptions().NextActionViewType() : vtContext;
    const QString grouped = GroupColumnOf(view);
    if (!grouped.isEmpty()) {
        // Grouping and hiding happen inside one update bracket. The grouped column is hidden
        // because its value already stands in the group rows.
        BeginUpdate();
        SetGroupIndex(grouped, 0);
        Columns()->SetVisible(ColumnIndex(grouped), false);
        EndUpdate();
    }
}

void TFamContactTask::SaveFrameState()
{
    if (!HasColumnOptions() || !ColumnPositionChange())
        return;
    // The mark is cleared only after storing, so a store that raises leaves the change pending for
    // the next attempt.
    StoreColumnLayout(ContactTaskColumnOptions());
    Columns()->ClearChanged();
}

void TFamContactTask::tmrColumnChangeTimer()
{
    SaveFrameState();
}

// Remembers the account and contact before checking for the manager, so that
// brbNewConnectListClick works even when no tasks can be loaded.
void TFamContactTask::LoadContactTask(bool ACloudAccount, const QString& AContactID)
{
    FCloudAccount = ACloudAccount;
    FContactID = AContactID;
    if (!FDataMgrContactTask)
        return;
    TWaitCursor wait;
    RunGuarded(this, [&] {
        FDataMgrContactTask->LoadContactTask(ACloudAccount, AContactID);
        // The table is bound only when it is a different object from the one the grid already
        // shows; a reload into the same table needs no new binding.
        if (MemData() != FDataMgrContactTask->MemData())
            SetMemData(FDataMgrContactTask->MemData());
        FullExpand();
        FocusFirstRow();
    });
}

// Reads the account and ID of the focused row. It returns false when no data row is focused, the
// account is NULL or the ID is empty; in the last case ACloudAccount has already been written, so
// callers must go by the result.
bool TFamContactTask::FocusedTask(bool& ACloudAccount, QString& ATaskID) const
{
    const TMemData* data = MemData();
    const int slot = FocusedSlot();
    if (!data || slot == TMemData::NoSlot)
        return false;
    const int account = data->FieldByName(QStringLiteral("CloudAccount"))->Index();
    if (data->SlotIsNull(slot, account))
        return false;
    ACloudAccount = data->SlotInt64(slot, account) != 0;
    ATaskID = data->SlotText(slot, data->FieldByName(QStringLiteral("TaskID"))->Index());
    return !ATaskID.isEmpty();
}

// Collects IDs without their accounts, so SetQuadrant and SetStatus pass FCloudAccount for the
// whole selection. Editing and deleting use the account of the focused row instead.
QStringList TFamContactTask::SelectedTaskIDs() const
{
    QStringList ids;
    const TMemData* data = MemData();
    if (!data)
        return ids;
    const int key = data->FieldByName(QStringLiteral("TaskID"))->Index();
    for (int slot : SelectedSlots())
        ids << data->SlotText(slot, key);
    return ids;
}

void TFamContactTask::brbNewConnectListClick()
{
    // A new record needs a contact to belong to, so nothing happens until one has been loaded.
    if (FContactID.isEmpty())
        return;
    RunGuarded(this, [&] { ContactOpener().NewConnectList(FCloudAccount, FContactID); });
}

void TFamContactTask::brbEditClick()
{
    bool cloudAccount = false;
    QString taskID;
    if (!FDataMgrContactTask || !FocusedTask(cloudAccount, taskID))
        return;
    RunGuarded(this, [&] {
        // An open editor of the row comes to the front first.
        std::unique_ptr<TFormMgrTaskEdit> edit;
        // The order of the two tests matters: when an editor for the task is already open, the
        // second call is not made and no second editor is created for the same row.
        if (TEditFormMgrCenter::ExistsShow(taskID) || !FDataMgrContactTask->GetTaskEdit(cloudAccount, taskID, edit))
            return;
        // Ownership of the edit object passes to the opened editor; edit is empty afterwards.
        RecordEditors().OpenTaskEdit(std::move(edit));
    });
}

void TFamContactTask::brbDeleteClick()
{
    bool cloudAccount = false;
    QString taskID;
    // The focused task is read before RemoveSelectedRows starts, because the focus may move once
    // rows are being removed.
    if (!FDataMgrContactTask || !FocusedTask(cloudAccount, taskID))
        return;
    TWaitCursor wait;
    gtvTable->RemoveSelectedRows([&] {
        RunGuarded(this, [&] {
            // The delete reaches the row's sub-tree: an editor open on any of
            // its rows would write its row back alive later.
            if (!TTaskListGuard::AllowDelete(this, {TTaskRowRef{cloudAccount, taskID}}))
                return;
            // The deletion goes through an edit object that lives only for this block and is never
            // shown. If the task can no longer be fetched, nothing is deleted.
            std::unique_ptr<TFormMgrTaskEdit> edit;
            if (FDataMgrContactTask->GetTaskEdit(cloudAccount, taskID, edit))
                edit->DeleteTaskEdit(nullptr);
        });
    });
}

void TFamContactTask::brbRefreshClick()
{
    // Loads the same contact again, so the groups are expanded and the focus returns to the first
    // row.
    LoadContactTask(FCloudAccount, FContactID);
}

void TFamContactTask::SetQuadrant(int AQuadrant)
{
    const QStringList ids = SelectedTaskIDs();
    if (!FDataMgrContactTask || ids.isEmpty())
        return;
    // The new value goes to the manager in one call for the whole selection, with no question to
    // TTaskListGuard, unlike SetStatus.
    RunGuarded(this, [&] { FDataMgrContactTask->SetQuadrant(FCloudAccount, ids, TQuadrant(AQuadrant)); });
}

void TFamContactTask::SetStatus(int AStatus)
{
    const QStringList ids = SelectedTaskIDs();
    if (!FDataMgrContactTask || ids.isEmpty())
        return;
    RunGuarded(this, [&] {
        QList<TTaskRowRef> rows;
        for (const QString& id : ids)
            rows << TTaskRowRef{FCloudAccount, id};
        // Asked once for all selected rows: a refusal stops the whole batch, so no part of the
        // selection changes its status.
        if (!TTaskListGuard::Allow(rows, TTaskListGuard::StatusReach(TProjectTaskStatus(AStatus))))
            return;
        FDataMgrContactTask->SetStatus(FCloudAccount, ids, TProjectTaskStatus(AStatus));
    });
}

bool TFamContactTask::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == gtvTable && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Only the bare key deletes, so Shift+Delete passes on to the base. While a cell is being
        // edited the key must reach the editor, where it removes a character instead of the task.
        // Returning true keeps the table from handling the key as well.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier && !gtvTable->Editing()) {
            brbDeleteClick();
            return true;
        }
    }
    return TFamGrid::eventFilter(AWatched, AEvent);
}
