/*
 * Runs a task list in a grid: it describes the columns, groups the rows by the chosen view type,
 * keeps the user's column layout and carries out the row commands. A grid slot becomes a
 * TTaskRowRef (account and task ID), and the commands hand these references to the task model or
 * the record editors. Grouping hides the column it groups by, so FColumnVisible holds the user's
 * own choice beside the visibility on screen, while FGroupHidden and FOwnVisibility keep the two
 * apart. InitColumnState records the loaded layout before it groups; SetViewType and
 * SaveColumnState work from that record.
 */
#include "tasks/ui/Frame.TaskGrid.h"

#include "core/Common.PublicFunc.h"
#include "core/IniFile.h"
#include "core/ListColumnOptions.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "forms/DMIcon.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/ui/RecordEditors.h"
#include "tasks/ui/TaskCellDelegate.h"
#include "tasks/ui/TaskRowsStatus.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>

namespace {

// A null or negative duration gives an empty text, so the cell stays blank; zero still goes to the
// display function.
QString DurationText(const QVariant& AValue)
{
    if (!AValue.isValid() || AValue.toLongLong() < 0)
        return {};
    return TPublicFunc::GetEstimatedTimeDisplay(AValue.toInt());
}

} // namespace

TFamTaskGrid::TFamTaskGrid(QWidget* AOwner) : TFamGrid(AOwner)
{
    FListBox->Indicator()->setFixedWidth(36);
    gtvTable->setUniformRowHeights(true);
    FListBox->Indicator()->SetDrawCell(
        [this](QPainter& painter, const QRect& rect, const QModelIndex& row, bool current) {
            return DrawIndicatorCell(painter, rect, row, current);
        });
    connect(Columns(), &TListColumnController::ColumnMoved, this, [this] { RecordVisibility(); });
    // Visibility changes made by the grouping code arrive here too. FOwnVisibility marks them, and
    // they must not count as the user's choice, or the grouped column would be saved as hidden.
    connect(Columns(), &TListColumnController::VisibilityChanged, this, [this] {
        if (FOwnVisibility)
            return;
        FVisibilityChanged = true;
        RecordVisibility();
    });
    connect(gtvTable, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
        // A group row only opens and closes.
        if (!gtvTable->IsGroupRow(AIndex))
            EditFocused();
    });
    // Lets eventFilter see the table's keys before the table handles them, which the Delete key
    // needs.
    gtvTable->installEventFilter(this);
    FCellDelegate = new TTaskCellDelegate(gtvTable, DataModel());
    // The delegate knows only the index it edited. The index is turned into a slot and then into a
    // row reference, so a status picked in a cell takes the same path as any other SetRowsStatus
    // call, with a list of one row. An index that yields no reference changes nothing.
    FCellDelegate->SetStatusEdit([this](const QModelIndex& AIndex, TProjectTaskStatus AStatus) {
        if (const std::optional<TTaskRowRef> row = RowOfSlot(Presenter()->SlotOfIndex(AIndex)))
            SetRowsStatus({*row}, AStatus);
    });
    gtvTable->setItemDelegate(FCellDelegate);
    // A record made here arrives when its editor saves it; the grouping
    // places it after the insertion, so the look waits for the next turn.
    const auto arrived = [this] { QTimer::singleShot(0, this, [this] { FocusAwaitedRow(); }); };
    // A new row can show up as an insertion, a new layout or a full reset, so the three signals
    // share one handler. It is harmless when nothing is awaited, since FocusAwaitedRow returns at
    // once.
    connect(Presenter(), &QAbstractItemModel::rowsInserted, this, arrived);
    connect(Presenter(), &QAbstractItemModel::layoutChanged, this, arrived);
    connect(Presenter(), &QAbstractItemModel::modelReset, this, arrived);
}

// Looks for the record last started by NewRecord. The slot comes from the model's data, so it
// means something here only while the grid shows that same data. The reference is kept until
// FocusSlot succeeds, so a look that comes too early is repeated at the next change of the rows.
void TFamTaskGrid::FocusAwaitedRow()
{
    TDataMgrTaskBase* model = TaskModel();
    if (!FAwaitedRow || !model || MemData() != model->MemData())
        return;
    if (FocusSlot(model->SlotOfTask(FAwaitedRow->CloudAccount, FAwaitedRow->TaskID)))
        FAwaitedRow.reset();
}

// ---------------------------------------------------------------- columns

TListColumn TFamTaskGrid::TaskColumn(const QString& AName)
{
    struct TDesign {
        const char* Name;
        const char* Field;
        const char* Caption;
        int Width;
    };
    static const TDesign designs[] = {
        {"colSubject", "Subject", "主题", 80},
        {"colCompleted", "Completed", "", 26},
        {"colGTDType", "GTDType", "类型", 80},
        {"colContext", "Context", "情景", 80},
        {"colFlagging", "Flagging", "旗标", 40},
        {"colStatus", "Status", "状态", 80},
        {"colCompletedPercent", "CompletedPercent", "完成率", 80},
        {"colEstimatedTime", "EstimatedTime", "时长", 80},
        {"colStartDT", "StartDT", "开始时间", 120},
        {"colScheduleDT", "ScheduleDT", "预计完成时间", 120},
        {"colEndDT", "EndDT", "完成时间", 120},
        {"colQuadrant", "Quadrant", "轻重缓急", 40},
        {"colTag", "Tag", "标签", 80},
        {"colRemark", "Remark", "备注", 80},
        {"colPreRemindMinute", "PreRemindMinute", "提前提醒", 120},
        {"colInMoney", "InMoney", "收入", 80},
        {"colOutMoney", "OutMoney", "支出", 80},
        {"colEnergy", "Energy", "精力", 80},
        {"colContactName", "ContactName", "联系人", 120},
        {"colDeline", "Deline", "截止日期", 80},
        {"colTaskID", "TaskID", "", 80},
        {"colOrderIndex", "OrderIndex", "", 80},
        {"colCloudAccount", "CloudAccount", "", 80},
        {"colParentID", "ParentID", "项目", 80},
        {"colProjectSubject", "ProjectSubject", "项目", 80},
    };
    TListColumn c;
    for (const TDesign& d : designs) {
        if (AName != QLatin1String(d.Name))
            continue;
        c.Name = AName;
        c.FieldName = QLatin1String(d.Field);
        c.Caption = U(d.Caption);
        c.Width = d.Width;
        break;
    }
    // The icons may be absent; the image columns then get no Image function. The lambdas below
    // copy this pointer, so the icon set must outlive the columns.
    const TDMIcon* icons = DMIcon();
    if (AName == QLatin1String("colCompleted")) {
        c.CheckBox = true;
        c.Alignment = Qt::AlignCenter;
        c.HeaderImage = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    } else if (AName == QLatin1String("colGTDType")) {
        c.ReadOnly = true;
        c.DisplayText = [](const QVariant& v) {
            return v.isValid() ? TLanguageCtrDataDefine::GetGTDTypeStr(TGTDType(v.toInt())) : QString();
        };
    } else if (AName == QLatin1String("colFlagging")) {
        c.ImageOnly = true;
        c.ReadOnly = true;
        c.Alignment = Qt::AlignCenter;
        if (icons)
            c.Image = [icons](const QVariant& v) { return icons->imgFlagging.Icon(v.toBool() ? 1 : 0); };
    } else if (AName == QLatin1String("colStatus")) {
        // Edited through the list of the six statuses (TTaskCellDelegate).
        c.DisplayText = [](const QVariant& v) {
            // The range is checked before the cast, so a number outside the known statuses shows
            // as blank instead of reaching GetStatusStr as an invalid enum value.
            const int status = v.toInt();
            return v.isValid() && status >= tstNoBegin && status <= tstCancel
                       ? TLanguageCtrDataDefine::GetStatusStr(TProjectTaskStatus(status))
                       : QString();
        };
    } else if (AName == QLatin1String("colCompletedPercent")) {
        c.ReadOnly = true;
        c.DisplayText = [](const QVariant& v) { return v.isValid() ? QString::number(v.toInt()) + QLatin1Char('%') : QString(); };
    } else if (AName == QLatin1String("colEstimatedTime") || AName == QLatin1String("colPreRemindMinute")) {
        c.ReadOnly = true;
        c.DisplayText = DurationText;
    } else if (AName == QLatin1String("colQuadrant")) {
        c.ImageOnly = true;
        c.ReadOnly = true;
        c.Alignment = Qt::AlignCenter;
        c.DisplayText = [](const QVariant& v) {
            // Unlike the other columns, a null value is not blank here: it is looked up as
            // quadrant 0.
            return TLanguageCtrDataDefine::GetQuadrantStr(TQuadrant(v.isValid() ? v.toInt() : 0));
        };
        if (icons)
            c.Image = [icons](const QVariant& v) {
                const int quadrant = v.toInt();
                // Quadrants count from 1 and the images from 0: quadrant 3 draws image 2, while 0,
                // null or 5 draws none.
                return quadrant >= 1 && quadrant <= 4 ? icons->imgQuadrant.Icon(quadrant - 1) : QIcon();
            };
    } else if (AName == QLatin1String("colDeline")) {
        c.ReadOnly = true;
        c.DisplayText = [](const QVariant& v) {
            return v.isValid() ? TLanguageCtrDataDefine::GetDelineStr(v.toInt()) : QString();
        };
    } else if (AName == QLatin1String("colContactName") || AName == QLatin1String("colProjectSubject") ||
               AName == QLatin1String("colStartDT") || AName == QLatin1String("colScheduleDT") ||
               AName == QLatin1String("colEndDT")) {
        c.ReadOnly = true;
    } else if (AName == QLatin1String("colTaskID") || AName == QLatin1String("colOrderIndex") ||
               AName == QLatin1String("colCloudAccount") || AName == QLatin1String("colParentID")) {
        // These columns stay out of sight and out of the user's column choice. RowOfSlot does not
        // depend on them, as it reads the account and the ID from the data fields.
        c.Visible = false;
        c.Customizable = false;
        c.ReadOnly = true;
    }
    return c;
}

std::vector<TListColumn> TFamTaskGrid::TaskColumns(const QStringList& ANames)
{
    std::vector<TListColumn> columns;
    for (const QString& name : ANames)
        columns.push_back(TaskColumn(name));
    return columns;
}

// ---------------------------------------------------------------- view types

void TFamTaskGrid::RecordVisibility()
{
    FColumnVisible.resize(size_t(Columns()->Count()), true);
    for (int column = 0; column < Columns()->Count(); ++column) {
        if (column != FGroupHidden)
            FColumnVisible[size_t(column)] = Columns()->Visible(column);
    }
}

// Answers with the user's choice, so a column hidden only by the grouping still counts as visible.
// An unknown name gives false.
bool TFamTaskGrid::ColumnVisible(const QString& AColumnName) const
{
    const int column = ColumnIndex(AColumnName);
    return column >= 0 && size_t(column) < FColumnVisible.size() && FColumnVisible[size_t(column)];
}

// A view type without a matching column leaves the list ungrouped. Callers reset FGroupHidden to
// -1 beforehand, because this early return does not touch it.
void TFamTaskGrid::GroupByViewType()
{
    const int column = ColumnIndex(ViewTypeColumn(FViewType));
    if (column < 0)
        return;
    SetGroupIndex(Columns()->Column(column).Name, 0);
    // FGroupHidden is set only after the hiding, so until then this flag alone keeps
    // RecordVisibility from storing the hidden state as the user's.
    FOwnVisibility = true;
    Columns()->SetVisible(column, false);
    FOwnVisibility = false;
    FGroupHidden = column;
}

void TFamTaskGrid::SetViewType(TViewType AValue)
{
    if (AValue == FViewType)
        return;
    BeginUpdate();
    const QStringList grouped = GroupedColumns();
    // Ungroups from the innermost level outwards, so taking one level away does not renumber those
    // still to be removed.
    for (auto it = grouped.crbegin(); it != grouped.crend(); ++it)
        SetGroupIndex(*it, -1);
    FGroupHidden = -1;
    FOwnVisibility = true;
    // Brings back the previously grouped column if the user had it visible. This must come before
    // GroupByViewType, which hides the next one.
    for (int column = 0; column < Columns()->Count() && size_t(column) < FColumnVisible.size(); ++column)
        Columns()->SetVisible(column, FColumnVisible[size_t(column)]);
    FOwnVisibility = false;
    FViewType = AValue;
    GroupByViewType();
    EndUpdate();
    FullExpand();
}

// The order matters: the layout is loaded first, the change marks it left are cleared, and the
// visibility is recorded while FGroupHidden is -1 so that no column is skipped. Grouping comes
// last. It is done directly because SetViewType returns early when the value equals the current
// one. Existing groups are not removed here.
void TFamTaskGrid::InitColumnState(TListColumnOptions* ALayout, TViewType AViewType)
{
    if (ALayout)
        LoadColumnLayout(*ALayout);
    Columns()->ClearChanged();
    FVisibilityChanged = false;
    FGroupHidden = -1;
    FColumnVisible.clear();
    RecordVisibility();
    FViewType = AViewType;
    GroupByViewType();
}

void TFamTaskGrid::SaveColumnState(TListColumnOptions* ALayout)
{
    if (!ALayout || !ColumnStateChanged())
        return;
    // The grouped column is written with the user's visibility, not the
    // grouping's.
    ALayout->Clear();
    const std::vector<int>& order = Columns()->Order();
    // Order() lists column indexes by position: with an order of 2, 0, 1, column 2 is written with
    // position 0 and column 0 with position 1. Visibility is looked up by column, the position is
    // the loop counter.
    for (size_t position = 0; position < order.size(); ++position) {
        const int column = order[position];
        const bool visible = size_t(column) < FColumnVisible.size() ? FColumnVisible[size_t(column)]
                                                                    : Columns()->Visible(column);
        ALayout->Add(Columns()->Column(column).Name, visible, int(position), Columns()->Width(column));
    }
    try {
        ALayout->Save();
    } catch (const EIniFileError& e) {
        // A read-only settings folder: the list goes on with its layout.
        qWarning().noquote() << e.what();
    }
    // Reached after a failed save as well, so these marks do not cause the same failed write
    // again.
    Columns()->ClearChanged();
    FVisibilityChanged = false;
}

void TFamTaskGrid::SetPreview(const QString& AColumnName)
{
    SetPreviewColumn(AColumnName);
    // Uniform heights let the view measure one row for all, which holds only while no row carries
    // preview text.
    gtvTable->setUniformRowHeights(AColumnName.isEmpty());
}

// ---------------------------------------------------------------- rows

std::optional<TTaskRowRef> TFamTaskGrid::RowOfSlot(int ASlot) const
{
    const TMemData* data = MemData();
    if (!data || ASlot == TMemData::NoSlot)
        return std::nullopt;
    const TMemField* account = data->FindField(QStringLiteral("CloudAccount"));
    const TMemField* key = data->FindField(QStringLiteral("TaskID"));
    if (!account || !key || data->SlotIsNull(ASlot, account->Index()))
        return std::nullopt;
    TTaskRowRef row;
    row.CloudAccount = data->SlotInt64(ASlot, account->Index()) != 0;
    row.TaskID = data->SlotText(ASlot, key->Index());
    if (row.TaskID.isEmpty())
        return std::nullopt;
    return row;
}

std::optional<TTaskRowRef> TFamTaskGrid::FocusedRow() const
{
    if (FocusedIsGroup())
        return std::nullopt;
    return RowOfSlot(FocusedSlot());
}

QList<TTaskRowRef> TFamTaskGrid::SelectedRows() const
{
    QList<TTaskRowRef> rows;
    for (const int slot : SelectedSlots()) {
        if (const std::optional<TTaskRowRef> row = RowOfSlot(slot))
            rows << *row;
    }
    return rows;
}

// The GTDType of the focused record as a plain number, or nothing for a group row, an empty list
// or a null field.
std::optional<int> TFamTaskGrid::FocusedKind() const
{
    const TMemData* data = MemData();
    const int slot = FocusedSlot();
    if (!data || slot == TMemData::NoSlot || FocusedIsGroup())
        return std::nullopt;
    const TMemField* kind = data->FindField(QStringLiteral("GTDType"));
    if (!kind || data->SlotIsNull(slot, kind->Index()))
        return std::nullopt;
    return int(data->SlotInt64(slot, kind->Index()));
}

// The data set is bound only when it differs from the one shown, so a reload of the same set skips
// the rebinding.
void TFamTaskGrid::ShowLoaded()
{
    TDataMgrTaskBase* model = TaskModel();
    if (model && MemData() != model->MemData())
        SetMemData(model->MemData());
    FocusFirstRow();
    FullExpand();
}

bool TFamTaskGrid::Guarded(const std::function<void()>& ACommand)
{
    TWaitCursor wait;
    return RunGuarded(this, ACommand);
}

// ---------------------------------------------------------------- commands

void TFamTaskGrid::EditFocused()
{
    const std::optional<TTaskRowRef> row = FocusedRow();
    TDataMgrTaskBase* model = TaskModel();
    if (!row || !model)
        return;
    Guarded([&] {
        // A task whose editor is already open is not loaded a second time.
        if (TEditFormMgrCenter::ExistsShow(row->TaskID))
            return;
        std::unique_ptr<TFormMgrTaskEdit> edit;
        // The editor data is handed over only when the model could load it; ownership then moves
        // to the record editors.
        if (model->GetTaskEdit(row->CloudAccount, row->TaskID, edit))
            RecordEditors().OpenTaskEdit(std::move(edit));
    });
}

void TFamTaskGrid::DeleteSelected()
{
    // The references are taken before the removal starts. They hold account and ID and not slots,
    // so they stay valid while rows disappear from the grid.
    const QList<TTaskRowRef> rows = SelectedRows();
    TDataMgrTaskBase* model = TaskModel();
    if (rows.isEmpty() || !model)
        return;
    gtvTable->RemoveSelectedRows([&] {
        Guarded([&] {
            // The check sees the whole selection at once; a refusal deletes none of it.
            if (!TTaskListGuard::AllowDelete(this, rows))
                return;
            TTaskListGuard::DeleteRows(this, *model, rows);
        });
    });
}

void TFamTaskGrid::SetRowsStatus(const QList<TTaskRowRef>& ARows, TProjectTaskStatus AStatus)
{
    TDataMgrTaskBase* model = TaskModel();
    if (ARows.isEmpty() || !model)
        return;
    Guarded([&] { SetTaskRowsStatus(*model, ARows, AStatus); });
}

void TFamTaskGrid::NewRecord(TGTDType AKind, bool ACloudAccount, const QString& AParentID)
{
    // A root makes a top-level record.
    const QString parentID = IsAccountRootID(AParentID) ? QString() : AParentID;
    Guarded([&] {
        auto edit = std::make_unique<TFormMgrTaskEdit>();
        // The order index is asked for with the same account and cleaned parent ID that the record
        // gets, so it belongs to the list the record will join.
        edit->NewTaskEdit(ACloudAccount, AKind, pjtParallel, parentID,
                          TFormMgrTaskEdit::GetMaxOrderIndex(ACloudAccount, parentID));
        // Set before the editor opens, so the row is recognised however soon it is saved.
        // NewTaskEdit has already assigned the ID. If the editor is closed without saving, the
        // reference simply waits until the next new record replaces it.
        FAwaitedRow = TTaskRowRef{ACloudAccount, edit->FTaskID->AsString()};
        RecordEditors().OpenTaskEdit(std::move(edit));
    });
}

bool TFamTaskGrid::DrawIndicatorCell(QPainter& APainter, const QRect& ARect, const QModelIndex& ARow, bool ACurrent)
{
    return DrawNumberedIndicatorCell(*FListBox->Indicator(), *gtvTable, APainter, ARect, ARow, ACurrent);
}

bool TFamTaskGrid::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == gtvTable && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Only a plain Delete outside cell editing removes rows. While a cell is edited the key
        // must go on to its text, and Delete with a modifier is left to the base class. Returning
        // true keeps the table from handling the key as well.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier && !gtvTable->Editing()) {
            DeleteSelected();
            return true;
        }
    }
    return TFamGrid::eventFilter(AWatched, AEvent);
}
