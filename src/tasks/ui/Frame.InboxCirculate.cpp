/*
 * Defines the columns, the menu and the commands of the template grid. A folder node picks an
 * account, LoadInboxCirculate has the data centre's list load it, and the grid binds to that
 * list's own table. Commands then find their target through RowKey, which reads the account and ID
 * back from the table's CloudAccount and TaskID fields. New and edit pass a pair of buffers, task
 * and rule, to the editor form, while delete sends the IDs to the task store in one batch per
 * account. Store calls run inside RunGuarded, and where an editor is to follow, its result decides
 * whether that happens.
 */
#include "tasks/ui/Frame.InboxCirculate.h"

#include "core/Common.PublicFunc.h"
#include "core/DataMgr.Center.h"
#include "core/ListColumnOptions.h"
#include "core/SQLite.Base.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.SingleProgress.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "tasks/store/DataMgr.InboxCirculate.h"
#include "tasks/store/FormMgr.TaskCirculateEdit.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/ui/Form.InboxCirculateEdit.h"
#include "tasks/ui/Frame.FolderTreeView.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include <climits>

namespace {

// The member pointer lets one function serve several image lists of TDMIcon. Without the icon
// module, or with an index outside 0..Count()-1, the result is an empty icon, so callers may pass
// computed indexes such as -1 unchecked.
QIcon IconOf(TImageList TDMIcon::*list, int index)
{
    const TDMIcon* icons = DMIcon();
    return icons && index >= 0 && index < (icons->*list).Count() ? (icons->*list).Icon(index) : QIcon();
}

// Each column starts from the helper below, which makes it read-only; special columns get their
// text or image function before they are pushed, because the vector stores a copy. The push order
// is the order handed to SetColumns.
std::vector<TListColumn> InboxCirculateColumns()
{
    // Both flags default to true, so a short call gives a visible, customizable column; technical
    // columns pass false for both.
    const auto column = [](const char* name, const char* field, const char* caption, int width, bool visible = true,
                           bool customizable = true) {
        TListColumn c;
        c.Name = QLatin1String(name);
        c.FieldName = QLatin1String(field);
        c.Caption = U(caption);
        c.Width = width;
        c.Visible = visible;
        c.Customizable = customizable;
        c.ReadOnly = true;
        return c;
    };
    std::vector<TListColumn> columns;
    columns.push_back(column("colSubject", "Subject", "主题", 80));
    columns.push_back(column("colContext", "Context", "情景", 80));
    TListColumn flagging = column("colFlagging", "Flagging", "旗标", 40);
    flagging.ImageOnly = true;
    flagging.Alignment = Qt::AlignCenter;
    // A null value converts to false and so shows picture 0, the same as a cleared flag.
    flagging.Image = [](const QVariant& value) { return IconOf(&TDMIcon::imgFlagging, value.toBool() ? 1 : 0); };
    columns.push_back(flagging);
    TListColumn status = column("colStatus", "Status", "状态", 80, false, false);
    // The validity test matters because an invalid value would convert to 0 and be shown as the
    // status with that number.
    status.DisplayText = [](const QVariant& value) {
        return value.isValid() ? TLanguageCtrDataDefine::GetStatusStr(TProjectTaskStatus(value.toInt())) : QString();
    };
    columns.push_back(status);
    columns.push_back(column("colCompletedPercent", "CompletedPercent", "完成率", 80, false, false));
    TListColumn estimated = column("colEstimatedTime", "EstimatedTime", "时长", 80);
    estimated.DisplayText = &TFamInboxCirculate::EstimatedTimeText;
    columns.push_back(estimated);
    // The last tuple member is used for both Visible and Customizable, so ScheduleDT starts hidden
    // and is not customizable, while the other two are both.
    for (const auto& [name, field, caption, visible] :
         {std::tuple{"colStartDT", "StartDT", "开始时间", true}, std::tuple{"colScheduleDT", "ScheduleDT", "预计完成时间", false},
          std::tuple{"colEndDT", "EndDT", "完成时间", true}}) {
        TListColumn time = column(name, field, caption, 120, visible, visible);
        time.DisplayText = &TFamInboxCirculate::TimeOfDayText;
        columns.push_back(time);
    }
    TListColumn quadrant = column("colQuadrant", "Quadrant", "轻重缓急", 40);
    quadrant.ImageOnly = true;
    quadrant.Alignment = Qt::AlignCenter;
    quadrant.DisplayText = [](const QVariant& value) {
        return TLanguageCtrDataDefine::GetQuadrantStr(TQuadrant(value.toInt()));
    };
    // Quadrants count from 1 and pictures from 0: value 1 takes picture 0, value 4 picture 3. A
    // null or 0 becomes -1, for which IconOf gives no picture.
    quadrant.Image = [](const QVariant& value) { return IconOf(&TDMIcon::imgQuadrant, value.toInt() - 1); };
    columns.push_back(quadrant);
    columns.push_back(column("colTag", "Tag", "标签", 80));
    columns.push_back(column("colRemark", "Remark", "备注", 80));
    columns.push_back(column("colRemindDT", "RemindDT", "提醒时间", 120));
    columns.push_back(column("colInMoney", "InMoney", "收入", 80));
    columns.push_back(column("colOutMoney", "OutMoney", "支出", 80));
    columns.push_back(column("colEnergy", "Energy", "精力", 80));
    columns.push_back(column("colContactName", "ContactName", "联系人", 120));
    // Field TaskID becomes column colTaskID, and so on. The temporary byte array lives until the
    // statement ends, so its pointer stays valid while the helper runs.
    for (const char* name : {"TaskID", "OrderIndex", "CloudAccount", "ParentID"})
        columns.push_back(column(QByteArray("col").append(name).constData(), name, "", 80, false, false));
    columns.push_back(column("colCirculateDescription", "Description", "循环时间", 80));
    TListColumn type = column("colCirculateType", "CirculateType", "分类", 80, false, false);
    type.DisplayText = &TFamInboxCirculate::CirculateTypeText;
    columns.push_back(type);
    return columns;
}

} // namespace

// The menu is a child of the frame and its actions are children of the menu, so Qt deletes them
// all with the frame and nothing here frees them.
TFamInboxCirculate::TFamInboxCirculate(QWidget* AOwner) : TFamGrid(AOwner)
{
    setObjectName(QStringLiteral("FamInboxCirculate"));
    SetColumns(InboxCirculateColumns());

    pmInboxCirculate = new QMenu(this);
    pmInboxCirculate->setObjectName(QStringLiteral("pmInboxCirculate"));
    brbNewTask = pmInboxCirculate->addAction(U("新建自动工作篮"));
    brbNewTask->setObjectName(QStringLiteral("brbNewTask"));
    brbEdit = pmInboxCirculate->addAction(U("编辑"));
    brbEdit->setObjectName(QStringLiteral("brbEdit"));
    brbDelete = pmInboxCirculate->addAction(U("删除"));
    brbDelete->setObjectName(QStringLiteral("brbDelete"));
    SetContentMenu(pmInboxCirculate);
    connect(brbNewTask, &QAction::triggered, this, [this] { brbNewTaskClick(); });
    connect(brbEdit, &QAction::triggered, this, [this] { brbEditClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(gtvTable, &QAbstractItemView::doubleClicked, this, &TFamInboxCirculate::gtvTableDblClick);
    // Key presses go to the table, not to this frame; without the filter the Delete key would not
    // reach eventFilter below.
    gtvTable->installEventFilter(this);
}

// Looked up anew on each call, not cached, and null without a data centre, so callers test the
// result before use.
TDataMgrInboxCirculate* TFamInboxCirculate::InboxCirculateList()
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrInboxCirculate>(dmInboxCirculate) : nullptr;
}

// ------------------------------------------------------------------ display

QString TFamInboxCirculate::EstimatedTimeText(const QVariant& AMinutes)
{
    // As every other list and editor shows minutes ("1天21小时").
    const qint64 minutes = AMinutes.isValid() && !AMinutes.isNull() ? AMinutes.toLongLong() : 0;
    // The upper bound is tested before the cast to int: 90 passes through, while 3000000000 gives
    // an empty text instead of a wrapped number.
    return minutes > 0 && minutes <= INT_MAX ? TPublicFunc::GetEstimatedTimeDisplay(int(minutes)) : QString();
}

QString TFamInboxCirculate::TimeOfDayText(const QVariant& AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return {};
    // Validity is tested again here because a value that is not null may still fail to convert to
    // a date and time. The date part is dropped; hour and minute alone reach the text.
    const QDateTime value = WallClock(AValue.toDateTime());
    return value.isValid() ? TFamDateTime::FormatTime(value.time().hour(), value.time().minute()) : QString();
}

QString TFamInboxCirculate::CirculateTypeText(const QVariant& AType)
{
    // An invalid value is treated like a stored 0, and a number that matches no case gives an
    // empty text.
    switch (AType.isValid() ? AType.toInt() : 0) {
    case rdtDay: return LoadResString(LanguageCtr_Public::sdxACDay);
    case rdtWeek: return LoadResString(LanguageCtr_Public::sdxACWeek);
    case rdtMonth: return LoadResString(LanguageCtr_Public::sdxACMonth);
    case rdtYear: return LoadResString(LanguageCtr_Public::sdxACYear);
    default: return {};
    }
}

// ------------------------------------------------------------------ layout

void TFamInboxCirculate::InitFrameState()
{
    if (HasColumnOptions())
        LoadColumnLayout(InboxCirculateColumnOptions());
    // Has to follow the loading of the layout, so that SaveFrameState measures changes from the
    // restored state on. It also runs when there are no column options.
    Columns()->ClearChanged();
}

void TFamInboxCirculate::SaveFrameState()
{
    if (!ColumnPositionChange() || !HasColumnOptions())
        return;
    TListColumnOptions& options = InboxCirculateColumnOptions();
    StoreColumnLayout(options);
    // Cleared after storing, so a second call without a further change writes nothing.
    Columns()->ClearChanged();
}

// ------------------------------------------------------------------ loading

void TFamInboxCirculate::tvFolderChange(const std::optional<TFolderProjectData>& ANode)
{
    if (!ANode)
        return;
    // For the two account roots the node type alone settles the account, and their CloudAccount
    // field is not read.
    switch (ANode->FolderProjectType) {
    case fptCloudAccount: LoadInboxCirculate(true); break;
    case fptLocalAccount: LoadInboxCirculate(false); break;
    default: LoadInboxCirculate(ANode->CloudAccount); break;
    }
}

void TFamInboxCirculate::LoadInboxCirculate(bool ACloudAccount)
{
    TDataMgrInboxCirculate* list = InboxCirculateList();
    if (!list)
        return;
    TWaitCursor wait;
    // The order matters: an exception from the load skips the binding, expanding and focusing
    // after it, and focusing needs the rows to be there.
    RunGuarded(this, [&] {
        list->LoadInboxCirculate(ACloudAccount);
        // Binds just when the grid shows a different table than the list holds, as on the first
        // load; otherwise the existing binding stays.
        if (MemData() != list->MemData())
            SetMemData(list->MemData());
        FullExpand();
        FocusFirstRow();
    });
}

// ------------------------------------------------------------------ commands

bool TFamInboxCirculate::RowKey(int ASlot, bool& ACloudAccount, QString& ATaskID) const
{
    // The two outputs count only when the result is true: with an empty ID the account has already
    // been written although the call returns false.
    const TMemData* data = MemData();
    if (!data || ASlot == TMemData::NoSlot)
        return false;
    const int account = data->FieldByName(QStringLiteral("CloudAccount"))->Index();
    // A null account is refused instead of being read as 0, which would pass the row off as a
    // local one.
    if (data->SlotIsNull(ASlot, account))
        return false;
    ACloudAccount = data->SlotInt64(ASlot, account) != 0;
    ATaskID = data->SlotText(ASlot, data->FieldByName(QStringLiteral("TaskID"))->Index());
    return !ATaskID.isEmpty();
}

void TFamInboxCirculate::brbNewTaskClick()
{
    const TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return;
    // Default account and empty parent are the fallback. An active tree replaces both together, so
    // the parent always belongs to the account it is used with.
    bool cloud = center->CloudAccountDefault();
    QString parent;
    if (const TFamFolderTreeView* tree = TFamFolderTreeView::ActiveFolderTreeView()) {
        cloud = tree->GetSelectedCloudAccount();
        parent = tree->GetSelectedTaskID();
    }
    auto taskEdit = std::make_unique<TFormMgrTaskEdit>();
    auto ruleEdit = std::make_unique<TFormMgrTaskCirculateEdit>();
    if (!RunGuarded(this, [&] {
            // The task buffer comes first because the rule is created for the ID found in its
            // FTaskID. If either step fails, both buffers are destroyed on return and no editor
            // opens.
            taskEdit->NewTaskEdit(cloud, gtdInboxCirculate, pjtParallel, parent,
                                  TFormMgrTaskEdit::GetMaxOrderIndex(cloud, parent));
            ruleEdit->NewTaskCirculateEdit(cloud, taskEdit->FTaskID->AsString(), rdtDay);
        }))
        return;
    TFmInboxCirculateEdit::ShowForm(std::move(taskEdit), std::move(ruleEdit));
}

void TFamInboxCirculate::brbEditClick()
{
    bool cloud = false;
    QString taskID;
    TDataMgrInboxCirculate* list = InboxCirculateList();
    // Group rows are turned away before RowKey, since they stand for no single template.
    if (!list || FocusedIsGroup() || !RowKey(FocusedSlot(), cloud, taskID))
        return;
    if (TEditFormMgrCenter::ExistsShow(taskID))
        return;
    std::unique_ptr<TDataMgrBase> task;
    std::unique_ptr<TFormMgrTaskCirculateEdit> rule;
    if (!RunGuarded(this, [&] { list->GetTaskEdit(cloud, taskID, task, rule); }))
        return;
    auto taskEdit = std::unique_ptr<TFormMgrTaskEdit>(dynamic_cast<TFormMgrTaskEdit*>(task.get()));
    if (!taskEdit || !rule)
        return;
    task.release();
    TFmInboxCirculateEdit::ShowForm(std::move(taskEdit), std::move(rule));
}

void TFamInboxCirculate::brbDeleteClick()
{
    TMemData* data = MemData();
    if (!data)
        return;
    struct TKey {
        bool CloudAccount;
        QString TaskID;
    };
    // Accounts and IDs are copied out before anything is deleted, because slots need not stay
    // valid while rows go. Selected rows without a usable key are left out.
    std::vector<TKey> keys;
    for (int slot : SelectedSlots()) {
        TKey key{false, {}};
        if (RowKey(slot, key.CloudAccount, key.TaskID))
            keys.push_back(key);
    }
    if (keys.empty())
        return;
    // An editor left open would write its template back alive later.
    for (const TKey& key : keys) {
        if (TEditFormMgrCenter::ExistsShow(key.TaskID))
            return;
    }
    TWaitCursor wait;
    gtvTable->RemoveSelectedRows([&] {
        // Modal and never waiting for input: the loop only repaints, so no
        // click can reach the list while its rows go.
        TFmSingleProgress progress(window());
        progress.setWindowModality(Qt::ApplicationModal);
        // The range covers both accounts together, so the bar does not restart between the two
        // batches.
        progress.ShowForm(int(keys.size()), 0);
        data->DisableControls();
        RunGuarded(this, [&] {
            // Each account's templates in one transaction of its database.
            for (bool cloud : {true, false}) {
                // With two cloud rows and one local row selected, the first pass deletes two IDs
                // and the second one. An account without selected rows is skipped.
                QStringList ids;
                for (const TKey& key : keys)
                    if (key.CloudAccount == cloud)
                        ids << key.TaskID;
                if (!ids.isEmpty())
                    TFormMgrTaskEdit::DeleteTaskEdits(cloud, ids, nullptr, [&progress] { progress.IncPostion(1); });
            }
        });
        // Stands outside the guarded call, so that a failure RunGuarded absorbs does not leave the
        // table's controls disabled.
        data->EnableControls();
        progress.CloseForm();
    });
}

void TFamInboxCirculate::gtvTableDblClick(const QModelIndex& AIndex)
{
    // The index serves just for this test; the editor opens for the focused row, which
    // brbEditClick looks up itself.
    if (gtvTable->IsGroupRow(AIndex))
        return;
    brbEditClick();
}

bool TFamInboxCirculate::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == gtvTable && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Combinations such as Shift+Delete pass on to the base class. Returning true for the
        // plain key keeps the table from handling it as well.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            brbDeleteClick();
            return true;
        }
    }
    return TFamGrid::eventFilter(AWatched, AEvent);
}
