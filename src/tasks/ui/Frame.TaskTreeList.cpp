/*
 * Shows task records as a tree and turns keys, double clicks and drags on it into commands on the
 * task model. View indexes go through the presenter to table slots, and slots to account-and-key
 * references, which the commands use because they outlast a change of the rows. Enter makes a row
 * directly in the model and opens its cell for typing, while the new-record command opens an
 * editor form and waits for the saved row to arrive. Both remember their row (FTypedRow, FMadeRow)
 * until the edit closes or the row shows. A derived list is bound with BindModel once FDataMgr is
 * set; without a model the commands that need one do nothing.
 */
#include "tasks/ui/Frame.TaskTreeList.h"

#include "core/Common.PublicFunc.h"
#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "forms/DMIcon.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/GuardedCommand.h"
#include "forms/ViewDrag.h"
#include "forms/WaitCursor.h"
#include "tasks/store/DataMgr.TaskTree.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/RecordEditors.h"
#include "tasks/ui/TaskCellDelegate.h"
#include "tasks/ui/TaskListColumns.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

// The order in which the columns are pushed is their order in the list. The work breakdown differs
// from the inbox list by one more column and by the flag handed to AddKeyColumns.
std::vector<TListColumn> TaskColumns(bool workBreakdown)
{
    const TTaskListColumns make("tlc");
    std::vector<TListColumn> columns;
    make.AddColumns(columns, {{"Subject", "主题", 260}, {"Context", "情景", 70}});
    columns.push_back(make.Status(70));
    columns.push_back(make.Column("CompletedPercent", "完成率", 80));
    columns.push_back(make.Kind(70));
    TListColumn flag = make.Flag(40);
    flag.Alignment = Qt::AlignCenter;
    columns.push_back(flag);
    columns.push_back(make.Minutes("EstimatedTime", "时长", 70));
    make.AddColumns(columns, {{"StartDT", "开始时间", 120}, {"ScheduleDT", "预计完成时间", 120}, {"EndDT", "完成时间", 120}});
    columns.push_back(make.Quadrant(60));
    make.AddColumns(columns, {{"Tag", "标签", 70}, {"Remark", "备注", 150}});
    columns.push_back(make.Minutes("PreRemindMinute", "提前提醒", 70));
    make.AddColumns(columns, {{"InMoney", "收入", 60}, {"OutMoney", "支出", 60}, {"Energy", "精力", 60}});
    TListColumn contact = make.Column("ContactName", "联系人", 80);
    contact.ReadOnly = true;
    columns.push_back(contact);
    if (workBreakdown)
        columns.push_back(make.Deline(80));
    make.AddKeyColumns(columns, 60, workBreakdown);
    return columns;
}

} // namespace

// The cells of TTaskCellDelegate, and the row's picture in the subject
// cell.
class TTaskTreeDelegate : public TTaskCellDelegate {
public:
    // The view hands out indexes while the frame's methods take slots of the table, so each
    // callback translates first. The callbacks hold the bare frame pointer, so the delegate must
    // not be used after the frame is gone.
    TTaskTreeDelegate(TListView* view, TFamTaskTreeList* frame)
        : TTaskCellDelegate(view, frame->DataModel()), FFrame(frame)
    {
        SetCellEditable([frame](const QModelIndex& index, const QString& field) {
            return frame->CellEditable(frame->Presenter()->SlotOfIndex(index), field);
        });
        // The first callback reads a folder's status and gives nullopt for a row of another kind;
        // the second stores a choice and leaves other kinds alone.
        SetFolderStatus({[frame](const QModelIndex& index) {
                             return frame->FolderStatus(frame->Presenter()->SlotOfIndex(index));
                         },
                         [frame](const QModelIndex& index, int status) {
                             frame->StoreFolderStatus(frame->Presenter()->SlotOfIndex(index), status);
                         }});
    }

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override
    {
        // Enter in an editor a click opened is Enter on the list (the
        // delegate would only end the edit), once what is typed reads: a
        // refused text keeps the editor open and makes no row.
        if (AEvent->type() == QEvent::KeyPress && AObject == Editor() && FFrame->lstGrid->EditorOpenedByClick()) {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The key is consumed even when the text is refused; passed on, it would reach the
                // base delegate, which would handle it a second time. The modifiers go along
                // unfiltered, since EnterKey strips the keypad flag itself.
                if (EndTypedText(AObject))
                    FFrame->EnterKey(key->modifiers());
                return true;
            }
        }
        return TTaskCellDelegate::eventFilter(AObject, AEvent);
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base fills the option first, so that the text and picture set below replace its
        // values and not the other way round.
        TTaskCellDelegate::initStyleOption(option, index);
        if (FieldOf(index) == QLatin1String("Status")) {
            // A folder's as stored, as its choice list names it.
            const int slot = FFrame->Presenter()->SlotOfIndex(index);
            // This runs for each painted cell, so the text comes from the frame's cache and not
            // from a fresh read of the record.
            if (slot != TMemData::NoSlot && FFrame->KindOf(slot) == gtdFolder)
                option->text = FFrame->FolderStatusText(slot);
            return;
        }
        if (FieldOf(index) != QLatin1String("Subject"))
            return;
        const TDMIcon* icons = DMIcon();
        const TMemData* data = FFrame->MemData();
        const int slot = FFrame->Presenter()->SlotOfIndex(index);
        const TMemField* image = data ? data->FindField(QStringLiteral("ImageIndex")) : nullptr;
        // Without icons, without the field, or with no picture number stored for the row, the
        // subject keeps what the base class set.
        if (!icons || !image || slot == TMemData::NoSlot || data->SlotIsNull(slot, image->Index()))
            return;
        option->icon = icons->imgProject.Icon(int(data->SlotInt64(slot, image->Index())));
        option->decorationSize = icons->imgProject.Size();
        // The style draws the icon only when this feature flag is set; the icon and its size alone
        // would change nothing.
        option->features |= QStyleOptionViewItem::HasDecoration;
    }

private:
    TFamTaskTreeList* FFrame;
};

// The drop place: a line above the row for an insert, a frame around it
// for a drop onto it.
class TTaskDropIndicator : public QWidget {
public:
    // The indicator is a child lying over the rows, so it must let mouse input through to the
    // viewport below it.
    explicit TTaskDropIndicator(QWidget* viewport) : QWidget(viewport)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void ShowAt(const QRect& row, bool line)
    {
        FLine = line;
        // The line gets a strip three pixels high around the row's upper edge: for a row whose top
        // is 40 the strip covers 39 to 41, and the line painted at its y of 1 falls on 40, the
        // border between the two rows.
        setGeometry(line ? QRect(row.left(), row.top() - 1, row.width(), 3) : row);
        show();
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The frame is drawn one pixel inside the widget, because a pen two pixels wide on the
        // very edge would be cut off by half.
        if (FLine)
            painter.drawLine(0, 1, width(), 1);
        else
            painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }

private:
    bool FLine = false;
};

// ---------------------------------------------------------------------------

TFamTaskTreeList::TFamTaskTreeList(QWidget* AOwner, bool AWorkBreakdown)
    : TFamTreeList(AOwner),
      FRowStyle(AWorkBreakdown ? TTaskRowStyleRules::WorkBreakdown() : TTaskRowStyleRules::InboxList()),
      FWorkBreakdown(AWorkBreakdown)
{
    SetColumns(TaskColumns(AWorkBreakdown));
    // The account is part of the parent key, so a row hangs under the parent of its own account
    // even if the other account holds the same ID.
    DataModel()->SetParentKeyFields({QStringLiteral("CloudAccount"), QStringLiteral("ParentID")});
    FDelegate = new TTaskTreeDelegate(lstGrid, this);
    lstGrid->setItemDelegate(FDelegate);
    lstGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // A double click opens the record; without this it would open or close the node as well.
    lstGrid->setExpandsOnDoubleClick(false);
    lstGrid->setWordWrap(true);
    // The view starts the drag of the selected rows itself, so that a press
    // on one of several selected rows keeps them all.
    lstGrid->SetRowDrag([this] { StartDrag(); });
    lstGrid->viewport()->setAcceptDrops(true);
    // Both objects are watched because the events arrive at different ones: keys at the list,
    // drags and drops at its viewport.
    lstGrid->installEventFilter(this);
    lstGrid->viewport()->installEventFilter(this);
    FListBox->Indicator()->setFixedWidth(36);
    FListBox->Indicator()->SetDrawCell(
        [this](QPainter& painter, const QRect& rect, const QModelIndex& row, bool current) {
            return DrawIndicatorCell(painter, rect, row, current);
        });
    FDropIndicator = new TTaskDropIndicator(lstGrid->viewport());

    // Folders, projects and meetings below the top level are grey until a
    // status colour replaces it.
    const bool greyBelowTop = AWorkBreakdown;
    SetRowStyle([this, greyBelowTop](const TMemData& data, int slot, TRowStyle& style) {
        // A copy of the rules for this one row, so that clearing GreyKinds below does not carry
        // over to the next row.
        TTaskRowStyleRules rules = FRowStyle.Rules();
        if (greyBelowTop) {
            const TTaskRowRef row = RowOf(slot);
            const TMemField* parent = data.FindField(QStringLiteral("ParentID"));
            // A row counts as top level when the model does not hold its parent, as with the
            // children of a node that is not itself loaded. Without a parent field or a model each
            // row counts as top level.
            const bool top = !parent || !FDataMgr ||
                             !FDataMgr->HoldsTask(row.CloudAccount, data.SlotText(slot, parent->Index()));
            if (top)
                rules.GreyKinds = 0;
        }
        style = TTaskRowStyle(rules).Style(TTaskRowStyle::StateOf(data, slot));
    });

    connect(lstGrid, &QAbstractItemView::doubleClicked, this, [this] { OpenFocused(); });
    // The record a new-record command of the list opened shows when its
    // editor stores it.
    connect(Presenter(), &QAbstractItemModel::rowsInserted, this, &TFamTaskTreeList::ShowMadeRowLater);
    // After the view's own handling: the edit is stored (or dropped) by now.
    connect(FDelegate, &QAbstractItemDelegate::closeEditor, this, [this] { TypedRowEditClosed(); });
    // A folder's status is read again once anything of the list changed.
    const auto forgetFolderStatus = [this] { FFolderStatusTexts.clear(); };
    connect(Presenter(), &QAbstractItemModel::dataChanged, this, forgetFolderStatus);
    connect(Presenter(), &QAbstractItemModel::modelReset, this, forgetFolderStatus);
    connect(Presenter(), &QAbstractItemModel::layoutChanged, this, forgetFolderStatus);
    connect(Presenter(), &QAbstractItemModel::rowsInserted, this, forgetFolderStatus);
    connect(Presenter(), &QAbstractItemModel::rowsRemoved, this, forgetFolderStatus);
}

TFamTaskTreeList::~TFamTaskTreeList()
{
    // An editor closed while the children go must not call back into the
    // half-destroyed list.
    FDelegate->disconnect(this);
}

// The index is looked up on each call because it belongs to the table bound at that moment. It is
// -1 when no table is bound or the table lacks the field.
int TFamTaskTreeList::Field(const QString& AName) const
{
    const TMemData* data = MemData();
    const TMemField* field = data ? data->FindField(AName) : nullptr;
    return field ? field->Index() : -1;
}

// Gives an empty reference for no slot or no table. The account is stored as a number, and any
// value but zero means the cloud account.
TTaskRowRef TFamTaskTreeList::RowOf(int slot) const
{
    const TMemData* data = MemData();
    if (!data || slot == TMemData::NoSlot)
        return {};
    return {data->SlotInt64(slot, Field(QStringLiteral("CloudAccount"))) != 0,
            data->SlotText(slot, Field(QStringLiteral("TaskID")))};
}

// No slot and no table give gtdNone, so a caller can compare the kind without checking the slot
// first.
int TFamTaskTreeList::KindOf(int slot) const
{
    const TMemData* data = MemData();
    if (!data || slot == TMemData::NoSlot)
        return gtdNone;
    return int(data->SlotInt64(slot, Field(QStringLiteral("GTDType"))));
}

// Both the slot and the view's current index must be there: a slot alone does not count as a
// focused row when the view has no current cell.
std::optional<TTaskRowRef> TFamTaskTreeList::FocusedRow() const
{
    const int slot = FocusedSlot();
    if (slot == TMemData::NoSlot || !lstGrid->currentIndex().isValid())
        return std::nullopt;
    return RowOf(slot);
}

QList<TTaskRowRef> TFamTaskTreeList::SelectedRows() const
{
    // In view order: the selection model lists rows in the order they were
    // selected.
    QList<TTaskRowRef> rows;
    if (!lstGrid->selectionModel() || !lstGrid->selectionModel()->hasSelection())
        return rows;
    QList<QModelIndex> selected = lstGrid->selectionModel()->selectedRows();
    // A row's place is the list of row numbers from the top level down. The third child of the
    // first top row is {0, 2}: it sorts after {0}, its parent, and before {1}, the next top row,
    // just as the open tree shows them.
    const auto line = [](const QModelIndex& index) {
        QList<int> path;
        for (QModelIndex i = index; i.isValid(); i = i.parent())
            path.prepend(i.row());
        return path;
    };
    std::sort(selected.begin(), selected.end(), [&](const QModelIndex& a, const QModelIndex& b) {
        const QList<int> la = line(a);
        const QList<int> lb = line(b);
        return std::lexicographical_compare(la.begin(), la.end(), lb.begin(), lb.end());
    });
    for (const QModelIndex& index : selected) {
        const int slot = Presenter()->SlotOfIndex(index);
        // A selected index without a record behind it is left out, so the result can be shorter
        // than the selection.
        if (slot != TMemData::NoSlot)
            rows << RowOf(slot);
    }
    return rows;
}

// Goes from the key to the model's bookmark, from there to the data model's index in the wanted
// column, and through the presenter to the view's index. The result is invalid when the list is
// bound to another table than the model's, because the bookmark would mean nothing there.
QModelIndex TFamTaskTreeList::IndexOfTask(bool ACloudAccount, const QString& ATaskID, const QString& AFieldName) const
{
    if (!FDataMgr || MemData() != FDataMgr->MemData())
        return {};
    const QModelIndex source =
        DataModel()->IndexOfBookmark(FDataMgr->BookmarkOfTask(ACloudAccount, ATaskID), DataModel()->ColumnOfField(AFieldName));
    return Presenter()->mapFromSource(source);
}

// Returns false and leaves focus and selection as they were when the list does not show the task.
bool TFamTaskTreeList::FocusTask(bool ACloudAccount, const QString& ATaskID)
{
    const QModelIndex index = IndexOfTask(ACloudAccount, ATaskID);
    if (!index.isValid())
        return false;
    // Each row above it is opened, from the nearest parent up, so that the selected row does not
    // stay hidden in a collapsed node.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        lstGrid->expand(p);
    // ClearAndSelect with Rows drops the earlier selection and takes the whole row, so a command
    // that works on the selection then reaches this row alone.
    lstGrid->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lstGrid->scrollTo(index);
    return true;
}

// An empty list gives an invalid index, and nothing is focused.
void TFamTaskTreeList::FocusFirstRow()
{
    const QModelIndex first = lstGrid->model()->index(0, DataModel()->ColumnOfField(QStringLiteral("Subject")));
    if (first.isValid())
        lstGrid->selectionModel()->setCurrentIndex(first,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Counts through the view's model and not through what is open, so rows in collapsed nodes count
// too. Two top rows, one of them with three children, give 2 + 3 = 5.
int TFamTaskTreeList::RowCount() const
{
    int count = 0;
    // The lambda calls itself, so it needs a named std::function. Children are asked for under
    // column 0, where the tree hangs them.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int rows = lstGrid->model()->rowCount(parent);
        count += rows;
        for (int r = 0; r < rows; ++r)
            walk(lstGrid->model()->index(r, 0, parent));
    };
    walk({});
    return count;
}

// Can be called at every load: the table is set only when another one is bound, and the stored
// order is applied only when no column is sorted yet, so a sort the user chose outlives a reload.
void TFamTaskTreeList::BindModel()
{
    if (!FDataMgr)
        return;
    if (MemData() != FDataMgr->MemData())
        SetMemData(FDataMgr->MemData());
    if (DataModel()->SortColumn() < 0)
        DataModel()->sort(DataModel()->ColumnOfField(QStringLiteral("OrderIndex")), Qt::AscendingOrder);
}

// The result tells whether an edit was ended; EnterKey uses it to decide if the key has done its
// work.
bool TFamTaskTreeList::EndEdit()
{
    return FDelegate->EndEdit();
}

QWidget* TFamTaskTreeList::CellEditor() const
{
    return FDelegate->Editor();
}

// The wait cursor is a local object, so it lasts until RunGuarded has returned, whichever way the
// command ends. DropRows takes the result as the sign that its move went through.
bool TFamTaskTreeList::Guarded(const std::function<void()>& ACommand)
{
    TWaitCursor wait;
    return RunGuarded(this, ACommand);
}

// Each cell of a row with a record may be edited as far as this rule goes; the field plays no part
// in it.
bool TFamTaskTreeList::CellEditable(int ASlot, const QString&) const
{
    return ASlot != TMemData::NoSlot;
}

// Reads the record itself through an edit buffer instead of taking the Status value from the
// list's table. The result is nullopt for a row that is not a folder, for a record that cannot be
// loaded, and when an error ends the command before the status is read.
std::optional<int> TFamTaskTreeList::FolderStatus(int ASlot)
{
    if (ASlot == TMemData::NoSlot || KindOf(ASlot) != gtdFolder)
        return std::nullopt;
    const TTaskRowRef row = RowOf(ASlot);
    TFormMgrTaskEdit edit;
    std::optional<int> status;
    RunGuarded(this, [&] {
        if (edit.GetTaskEdit(row.CloudAccount, row.TaskID))
            status = edit.FStatus->AsInteger();
    });
    return status;
}

QString TFamTaskTreeList::FolderStatusText(int ASlot)
{
    if (ASlot == TMemData::NoSlot || KindOf(ASlot) != gtdFolder)
        return {};
    const TTaskRowRef row = RowOf(ASlot);
    // The account is part of the cache key: a task with the ID A1 is kept as "c:A1" for the cloud
    // account and as "l:A1" for the local one, so equal IDs do not share a text.
    const QString key = (row.CloudAccount ? QStringLiteral("c:") : QStringLiteral("l:")) + row.TaskID;
    const auto found = FFolderStatusTexts.constFind(key);
    if (found != FFolderStatusTexts.constEnd())
        return *found;
    // A folder that is not completed is in progress, as its choice list
    // holds it.
    const std::optional<int> status = FolderStatus(ASlot);
    const QString text =
        status ? TLanguageCtrDataDefine::GetFolderStatusStr(*status == tstCompleted ? int(tstCompleted) : int(tstNoBegin))
               : QString();
    // An empty text is kept as well, so a failed read is not tried again at each repaint but only
    // after a change in the list has emptied the cache.
    FFolderStatusTexts.insert(key, text);
    return text;
}

// Does nothing for a row that is not a folder. The record is loaded whole, changed in its buffer
// and saved, and the list learns of it through the model.
void TFamTaskTreeList::StoreFolderStatus(int ASlot, int AStatus)
{
    if (ASlot == TMemData::NoSlot || KindOf(ASlot) != gtdFolder)
        return;
    const TTaskRowRef row = RowOf(ASlot);
    Guarded([&] {
        // Asked before the record is loaded, so a refusal leaves both buffer and store untouched.
        if (!TTaskListGuard::Allow({row}, TTaskCommandReach::Rows))
            return;
        TFormMgrTaskEdit edit;
        if (!edit.GetTaskEdit(row.CloudAccount, row.TaskID))
            return;
        // The field is changed between EditCache and PostCache, and the save comes after the post,
        // so that it finds the finished change in the buffer.
        edit.EditCache();
        edit.FStatus->SetAsInteger(AStatus);
        edit.PostCache();
        edit.SaveTaskEdit(nullptr);
    });
}

// Without a data centre the cloud account is the default.
bool TFamTaskTreeList::DefaultCloudAccount()
{
    const TDataMgrCenter* center = DataMgrCenter();
    return center ? center->CloudAccountDefault() : true;
}

// Names the place for the first row of an empty list: under the node the list was loaded for,
// otherwise under the root of the default account.
void TFamTaskTreeList::EmptyListParent(bool& ACloudAccount, QString& AParentID) const
{
    if (FFolderProjectData) {
        ACloudAccount = FFolderProjectData->CloudAccount;
        AParentID = FFolderProjectData->TaskID;
    } else {
        ACloudAccount = DefaultCloudAccount();
        AParentID = AccountRootID(ACloudAccount);
    }
}

// ---------------------------------------------------------------- commands

void TFamTaskTreeList::NewRecord(TGTDType AKind)
{
    // The parent is found in this order: the focused row; for an empty list the node selected in
    // the active folder tree, or else EmptyListParent; for a filled list without focus its first
    // top row.
    bool cloudAccount = DefaultCloudAccount();
    QString parentID;
    if (const std::optional<TTaskRowRef> row = FocusedRow()) {
        cloudAccount = row->CloudAccount;
        parentID = row->TaskID;
    } else if (lstGrid->model()->rowCount() == 0) {
        if (const TFamFolderTreeView* tree = TFamFolderTreeView::ActiveFolderTreeView()) {
            cloudAccount = tree->GetSelectedCloudAccount();
            parentID = tree->GetSelectedTaskID();
        } else {
            EmptyListParent(cloudAccount, parentID);
        }
    } else {
        const TTaskRowRef first = RowOf(Presenter()->SlotOfIndex(lstGrid->model()->index(0, 0)));
        cloudAccount = first.CloudAccount;
        parentID = first.TaskID;
    }
    Guarded([&] {
        auto edit = std::make_unique<TFormMgrTaskEdit>();
        edit->NewTaskEdit(cloudAccount, AKind, pjtParallel, parentID,
                          TFormMgrTaskEdit::GetMaxOrderIndex(cloudAccount, parentID));
        // Noted before the editor opens, so that the row is known whenever it arrives. A further
        // new-record command overwrites it: only the latest record is waited for.
        FMadeRow = TTaskRowRef{cloudAccount, edit->FTaskID->AsString()};
        RecordEditors().OpenTaskEdit(std::move(edit));
    });
}

void TFamTaskTreeList::ShowMadeRowLater()
{
    // A load or a save can insert rows many times in a row; the pending flag makes one queued call
    // of them.
    if (!FMadeRow || FShowMadeRowPending)
        return;
    // Once the event that brought the row is over: the row has its place
    // under its parent by then.
    FShowMadeRowPending = true;
    // The list is the context object of the queued call, so Qt drops the call if the list is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FShowMadeRowPending = false;
            if (!FMadeRow)
                return;
            const QModelIndex index = IndexOfTask(FMadeRow->CloudAccount, FMadeRow->TaskID);
            // The inserted rows were others. FMadeRow is kept, and the next insert looks again.
            if (!index.isValid())
                return;
            // Cleared before the row is shown, so a record is brought into view once and later
            // inserts leave the focus alone.
            const TTaskRowRef row = *std::exchange(FMadeRow, std::nullopt);
            // A cell being edited keeps the focus; the row still shows.
            if (CellEditor()) {
                for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                    lstGrid->expand(p);
                return;
            }
            FocusTask(row.CloudAccount, row.TaskID);
        },
        Qt::QueuedConnection);
}

// Plain Enter makes a sibling below the focused row, Shift+Enter one above it, Ctrl+Enter a child;
// other combinations make nothing. The new row is focused and its cell opened for typing.
void TFamTaskTreeList::EnterKey(Qt::KeyboardModifiers AModifiers)
{
    if (!FDataMgr || !MemData())
        return;
    // Enter while a cell is edited ends the edit, and only that - unless a
    // click on the selected row opened it: the user asked for no edit, so
    // the Enter goes on to make the next row, and what is typed next lands
    // there.
    const bool clicked = lstGrid->EditorOpenedByClick();
    // How the editor was opened is asked before EndEdit, because afterwards there may be no editor
    // left to ask about.
    if (EndEdit() && !clicked)
        return;
    // Enter on the number pad carries this flag; left in, it would match none of the comparisons
    // below.
    AModifiers &= ~Qt::KeypadModifier;
    const std::optional<TTaskRowRef> focused = FocusedRow();
    // The row of the node the list was loaded for (the work breakdown's
    // project): a sibling of it would land outside the list, so its new
    // rows are its children.
    if (focused && FFolderProjectData && focused->CloudAccount == FFolderProjectData->CloudAccount &&
        SameKeyText(focused->TaskID, FFolderProjectData->TaskID) &&
        (AModifiers == Qt::NoModifier || AModifiers == Qt::ShiftModifier))
        AModifiers = Qt::ControlModifier;
    bool cloudAccount = false;
    QString newKey;
    // With no focused row there is neither a sibling nor a parent to go by, so only plain Enter
    // works, and the row goes where the first row of an empty list would.
    if (!focused) {
        if (AModifiers != Qt::NoModifier)
            return;
        QString parentID;
        EmptyListParent(cloudAccount, parentID);
        Guarded([&] { newKey = FDataMgr->NewToAddChild(cloudAccount, parentID, NewRowKind(std::nullopt)); });
    } else {
        // Parent, order and kind are read before the insert, as the model may renumber or move
        // rows while it makes room.
        const int slot = FocusedSlot();
        const TMemData& data = *MemData();
        const int kind = KindOf(slot);
        const QString parentID = data.SlotText(slot, Field(QStringLiteral("ParentID")));
        const int order = int(data.SlotInt64(slot, Field(QStringLiteral("OrderIndex"))));
        cloudAccount = focused->CloudAccount;
        if (AModifiers == Qt::NoModifier || AModifiers == Qt::ShiftModifier) {
            // With a focused row of order 4, plain Enter inserts at 5, just behind it, and
            // Shift+Enter at 4, so the new row takes its place and stands above it.
            const int at = AModifiers == Qt::NoModifier ? order + 1 : order;
            Guarded([&] {
                newKey = FDataMgr->NewToInsertBefore(cloudAccount, focused->TaskID, parentID, at, NewRowKind(kind));
            });
        } else if (AModifiers == Qt::ControlModifier) {
            Guarded([&] { newKey = FDataMgr->NewToAddChild(cloudAccount, focused->TaskID, NewRowKind(std::nullopt)); });
        } else {
            return;
        }
    }
    // The key is still empty when the guarded command failed. A row the list does not show cannot
    // be typed into either, so both end here.
    if (newKey.isEmpty() || !FocusTask(cloudAccount, newKey))
        return;
    // FocusTask has made the new row current, so the edit opens in it. The row is noted only once
    // an editor is really open, since TypedRowEditClosed acts when that editor closes.
    lstGrid->edit(lstGrid->currentIndex());
    if (CellEditor())
        FTypedRow = TTaskRowRef{cloudAccount, newKey};
}

// Runs after each closed cell editor, but acts only on a row EnterKey made; for other edits
// FTypedRow is empty.
void TFamTaskTreeList::TypedRowEditClosed()
{
    // Tab went on to another cell of the row: it is still being typed into.
    if (FTypedRow && lstGrid->Editing() && FocusedRow() == FTypedRow)
        return;
    // Emptied before the row is discarded, so another closeEditor signal during the removal finds
    // nothing left to do.
    const std::optional<TTaskRowRef> row = std::exchange(FTypedRow, std::nullopt);
    if (!row || !FDataMgr)
        return;
    // The slot is looked up anew by key, because the row may have changed its slot, or gone, since
    // it was made.
    const int slot = FDataMgr->SlotOfTask(row->CloudAccount, row->TaskID);
    if (slot == TMemData::NoSlot || !IsBlankStr(MemData()->SlotText(slot, Field(QStringLiteral("Subject")))))
        return;
    // Left without a subject (Esc, or Enter on nothing): the row was made
    // only to be typed into, so it goes without a trace.
    Guarded([&] { FDataMgr->DiscardTypedRow(row->CloudAccount, row->TaskID); });
}

void TFamTaskTreeList::DeleteSelected()
{
    // The references are taken before the view starts its removal, so the guard and the deletion
    // work on the same rows even if the selection changes meanwhile.
    const QList<TTaskRowRef> rows = SelectedRows();
    if (!FDataMgr || rows.isEmpty())
        return;
    lstGrid->RemoveSelectedRows([&] {
        Guarded([&] {
            // The guard judges all the rows at once: a refusal deletes none of them.
            if (!TTaskListGuard::AllowDelete(this, rows))
                return;
            TTaskListGuard::DeleteRows(this, *FDataMgr, rows);
        });
    });
}

void TFamTaskTreeList::OpenFocused()
{
    const std::optional<TTaskRowRef> row = FocusedRow();
    if (!FDataMgr || !row)
        return;
    Guarded([&] {
        // An editor already open for the task is brought up and the command ends, so no second
        // buffer of the same record comes into being.
        if (TEditFormMgrCenter::ExistsShow(row->TaskID))
            return;
        std::unique_ptr<TFormMgrTaskEdit> edit;
        // The model fills the buffer; when it cannot, no editor opens. Ownership of the buffer
        // passes to the opener.
        if (FDataMgr->GetTaskEdit(row->CloudAccount, row->TaskID, edit))
            RecordEditors().OpenTaskEdit(std::move(edit), OpenedKinds());
    });
}

void TFamTaskTreeList::ShowTaskOptions()
{
    // The hook is optional: with none installed the command does nothing.
    if (FolderTreeHooks().ShowTaskOptions)
        FolderTreeHooks().ShowTaskOptions(this);
}

// ------------------------------------------------------------------- drags

TFamTaskTreeList::TDropMode TFamTaskTreeList::DropModeAt(const QPoint& AViewportPos, QModelIndex* ATarget) const
{
    // The target is handed back even when the point lies below the last row; it is invalid then,
    // and the mode is None.
    const QModelIndex index = lstGrid->indexAt(AViewportPos);
    if (ATarget)
        *ATarget = index;
    if (!index.isValid())
        return TDropMode::None;
    const QRect row = lstGrid->RowRect(index);
    // The upper quarter of a row means insert before it, the rest means drop onto it. For a row 20
    // pixels high at top 100 the quarter is 5, so y 100 to 104 inserts and y 105 to 119 adds a
    // child.
    return AViewportPos.y() < row.top() + row.height() / 4 ? TDropMode::InsertBefore : TDropMode::AddChild;
}

// Starts with the row itself and climbs to the top, so it is true for a selected row and for
// whatever lies below one. An invalid index gives false.
bool TFamTaskTreeList::InSubTreeOfSelection(const QModelIndex& AIndex) const
{
    const QItemSelectionModel* selection = lstGrid->selectionModel();
    for (QModelIndex i = AIndex; i.isValid(); i = i.parent()) {
        if (selection->isRowSelected(i.row(), i.parent()))
            return true;
    }
    return false;
}

bool TFamTaskTreeList::CanDrop(const QModelIndex& ATarget, TDropMode AMode) const
{
    if (!FDataMgr || AMode == TDropMode::None || !ATarget.isValid())
        return false;
    const QList<TTaskRowRef> dragged = SelectedRows();
    if (dragged.isEmpty())
        return false;
    const TTaskRowRef target = RowOf(Presenter()->SlotOfIndex(ATarget));
    // Rows move within one account only; a single dragged row of the other account refuses the
    // whole drop.
    for (const TTaskRowRef& row : dragged) {
        if (row.CloudAccount != target.CloudAccount)
            return false;
    }
    // Onto a row: the target becomes the parent; before a row: the
    // target's parent does. Neither may lie in a dragged row's sub-tree,
    // nor be a dragged row; the target row itself is not a place either.
    if (InSubTreeOfSelection(ATarget))
        return false;
    if (AMode == TDropMode::InsertBefore) {
        // A parent the view does not show (the loaded node's) lies outside
        // the selection's sub-trees: the store checks the rest.
        return !InSubTreeOfSelection(ATarget.parent());
    }
    return true;
}

bool TFamTaskTreeList::DropRows(const QModelIndex& ATarget, TDropMode AMode)
{
    // The drop event comes straight here, so the place is judged again and not taken over from the
    // last move.
    if (!CanDrop(ATarget, AMode))
        return false;
    const int targetSlot = Presenter()->SlotOfIndex(ATarget);
    const TTaskRowRef target = RowOf(targetSlot);
    const TMemData& data = *MemData();
    // The target's parent and order are read before the move, which can change both.
    const QString targetParent = data.SlotText(targetSlot, Field(QStringLiteral("ParentID")));
    const int targetOrder = int(data.SlotInt64(targetSlot, Field(QStringLiteral("OrderIndex"))));
    TDragTaskList list;
    // SelectedRows gives view order, so the list hands the rows to the model in the order the user
    // sees them. Each entry holds the row's values from before the move.
    for (const TTaskRowRef& row : SelectedRows()) {
        const int slot = FDataMgr->SlotOfTask(row.CloudAccount, row.TaskID);
        // A row the model does not hold is left out, and the others still move.
        if (slot == TMemData::NoSlot)
            continue;
        TDragTask& item = list.Add();
        item.CloudAccount = target.CloudAccount;
        item.TaskID = row.TaskID;
        item.Subject = data.SlotText(slot, Field(QStringLiteral("Subject")));
        item.OrderIndex = int(data.SlotInt64(slot, Field(QStringLiteral("OrderIndex"))));
        item.GTDType = TGTDType(KindOf(slot));
        item.ParentID = data.SlotText(slot, Field(QStringLiteral("ParentID")));
    }
    const bool moved = Guarded([&] {
        if (AMode == TDropMode::InsertBefore)
            FDataMgr->MoveToInsertBefore(target.CloudAccount, target.TaskID, targetParent, targetOrder, list);
        else
            FDataMgr->MoveToAddChild(target.CloudAccount, target.TaskID, list);
    });
    // Rows dropped onto a collapsed row would vanish under it: the new
    // parent opens to show them. The view keeps what is open by the first
    // column's index (it is laying the moved rows out again, so it only
    // notes the index now).
    if (moved && AMode == TDropMode::AddChild) {
        const QModelIndex parent = IndexOfTask(target.CloudAccount, target.TaskID);
        for (QModelIndex p = parent.siblingAtColumn(0); p.isValid(); p = p.parent())
            lstGrid->expand(p);
    }
    return moved;
}

// Only a drag started in this very view counts, so rows dragged from another list are refused
// here.
bool TFamTaskTreeList::DraggedFromHere(const QMimeData* AMime) const
{
    return ViewDrag::IsFrom(AMime, lstGrid);
}

void TFamTaskTreeList::StartDrag()
{
    // An open cell edit is posted first.
    EndEdit();
    // Asked after the edit has ended, because storing it can change the rows and with them the
    // selection.
    if (SelectedRows().isEmpty())
        return;
    const TDMIcon* icons = DMIcon();
    ViewDrag::Run(lstGrid, icons ? icons->imgProject.Pixmap(piTask) : QPixmap());
    // Hidden here as well, for a drag that ends without a leave or drop event reaching the
    // viewport.
    FDropIndicator->hide();
}

void TFamTaskTreeList::ShowDropIndicator(const QModelIndex& ATarget, TDropMode AMode)
{
    if (AMode == TDropMode::None || !ATarget.isValid()) {
        FDropIndicator->hide();
        return;
    }
    FDropIndicator->ShowAt(lstGrid->RowRect(ATarget), AMode == TDropMode::InsertBefore);
}

// ------------------------------------------------------------------ events

bool TFamTaskTreeList::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Enter is consumed in either case, so the view's own handling never sees it. The keypad flag
    // is removed first, so Delete on the number pad works like the other one.
    if (AWatched == lstGrid && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // From the cell editor: its delegate stores and closes it.
            const QWidget* editor = CellEditor();
            const QWidget* focus = QApplication::focusWidget();
            if (!(editor && focus && (focus == editor || editor->isAncestorOf(focus))))
                EnterKey(modifiers);
            return true;
        }
        if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
            DeleteSelected();
            return true;
        }
    }
    if (AWatched == lstGrid->viewport()) {
        switch (AEvent->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto* drag = static_cast<QDragMoveEvent*>(AEvent);
            const bool ours = DraggedFromHere(drag->mimeData());
            QModelIndex target;
            const TDropMode mode = ours ? DropModeAt(drag->position().toPoint(), &target) : TDropMode::None;
            // A foreign drag has an invalid target and the mode None, which CanDrop refuses, so it
            // needs no case of its own.
            const bool allowed = CanDrop(target, mode);
            ShowDropIndicator(target, allowed ? mode : TDropMode::None);
            // A drag of this list's rows is entered so that every move is
            // judged; a move over a refused place is refused (no drop, the
            // refusing cursor).
            if (allowed || (ours && AEvent->type() == QEvent::DragEnter)) {
                drag->setDropAction(Qt::MoveAction);
                drag->accept();
            } else {
                ViewDrag::Refuse(drag);
            }
            return true;
        }
        case QEvent::DragLeave:
            ShowDropIndicator({}, TDropMode::None);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(AEvent);
            // The indicator goes before the rows move, since its place is that of the old layout.
            ShowDropIndicator({}, TDropMode::None);
            QModelIndex target;
            const TDropMode mode = DraggedFromHere(drop->mimeData()) ? DropModeAt(drop->position().toPoint(), &target)
                                                                      : TDropMode::None;
            if (DropRows(target, mode))
                drop->acceptProposedAction();
            else
                drop->ignore();
            return true;
        }
        default:
            break;
        }
    }
    return TFamTreeList::eventFilter(AWatched, AEvent);
}

bool TFamTaskTreeList::DrawIndicatorCell(QPainter& APainter, const QRect& ARect, const QModelIndex& ARow,
                                         bool ACurrent)
{
    return DrawNumberedIndicatorCell(*FListBox->Indicator(), *lstGrid, APainter, ARect, ARow, ACurrent);
}

void TFamTaskTreeList::ClearSorting()
{
    // Without a sorted column the rows keep their stored order.
    DataModel()->sort(DataModel()->ColumnOfField(QStringLiteral("OrderIndex")), Qt::AscendingOrder);
}
