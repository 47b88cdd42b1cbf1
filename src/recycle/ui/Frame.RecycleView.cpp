/*
 * Shows the recycled records of one account in a grid grouped by kind, and restores or purges the
 * selected rows or all of them. An account node loads the in-memory table the grid is bound to.
 * The commands copy rows out of that table as kind, key and slot, and RunBatch passes them to
 * TDataMgrRecycle behind a progress window, then reloads the list. FBusy is set for the whole
 * batch and turns away loads and further batches, because the window handles events between
 * chunks.
 */
#include "recycle/ui/Frame.RecycleView.h"

#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"
#include "forms/Form.SingleProgress.h"
#include "forms/Frame.AccountTreeView.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>

namespace {

// The field names must match those TDataMgrRecycle::CreateFields gives the table. The kind column
// is hidden because the constructor groups the list by it.
std::vector<TListColumn> RecycleColumns()
{
    const auto column = [](const char* name, const char* field, const QString& caption, int width, bool visible) {
        TListColumn c;
        c.Name = QLatin1String(name);
        c.FieldName = QLatin1String(field);
        c.Caption = caption;
        c.Width = width;
        c.Visible = visible;
        c.ReadOnly = true;
        return c;
    };
    std::vector<TListColumn> columns;
    TListColumn key = column("colGtdID", "GtdID", QString(), 80, false);
    key.Customizable = false;
    columns.push_back(key);
    TListColumn kind = column("colRecycleDataType", "RecycleDataType", QStringLiteral("类型"), 80, false);
    // The field holds the kind as a number. Null is caught first, since toInt would turn it into 0
    // and so into a kind.
    kind.DisplayText = [](const QVariant& value) {
        return value.isNull() ? QString()
                              : TLanguageCtrDataDefine::GetRecycleDataTypeStr(TRecycleDataType(value.toInt()));
    };
    columns.push_back(kind);
    columns.push_back(column("colSubject", "Subject", QStringLiteral("主题"), 400, true));
    columns.push_back(column("colCreateDT", "CreateDT", QStringLiteral("创建时间"), 80, true));
    columns.push_back(column("colUpdateDT", "UpdateDT", QStringLiteral("最后更新时间"), 80, true));
    return columns;
}

// Rows named one by one in the box of the rows a batch left; the rest are
// counted.
constexpr int RecycleNamedRows = 10;
// Characters of a subject named there (a subject may be a whole text).
constexpr int RecycleNamedLength = 60;

// The box's text naming the rows a batch left alone (their keys are not in
// their key form): kind and subject, one a line, as the list shows them.
QString LeftRowsText(const TDataMgrRecycle& AList, const QList<TRecycleRow>& ALeft, TRecycleAction AAction)
{
    QStringList lines;
    // With 13 rows left, ten get a line of their own and a last line counts the other 3; the
    // heading text gets the full 13.
    for (const TRecycleRow& row : ALeft.mid(0, RecycleNamedRows)) {
        // A row not taken from the list has slot -1 and no subject to look up. simplified() folds
        // line breaks into spaces, so that a subject made of a whole text stays on one line.
        QString subject = row.Slot >= 0 ? AList.SubjectAt(row.Slot).simplified() : QString();
        if (subject.size() > RecycleNamedLength)
            subject = subject.left(RecycleNamedLength) + QStringLiteral("…");
        lines << TLanguageCtrDataDefine::GetRecycleDataTypeStr(row.Kind) +
                     (subject.isEmpty() ? LoadResString(LanguageCtr_Form::sdxFormRecycleNoSubject)
                                        : QStringLiteral("“%1”").arg(subject));
    }
    if (ALeft.size() > RecycleNamedRows)
        lines << FormatResString(LanguageCtr_Form::sdxFormRecycleKeysMore,
                                 {QString::number(ALeft.size() - RecycleNamedRows)});
    return FormatResString(AAction == TRecycleAction::Restore ? LanguageCtr_Form::sdxFormRecycleKeysLeftRestore
                                                              : LanguageCtr_Form::sdxFormRecycleKeysLeftPurge,
                           {QString::number(ALeft.size()), lines.join(QLatin1Char('\n'))});
}

} // namespace

TFamRecycleView::TFamRecycleView(QWidget* AOwner)
    : TFamGrid(AOwner), FDataMgrRecycle(std::make_unique<TDataMgrRecycle>())
{
    setObjectName(QStringLiteral("FamRecycleView"));
    SetColumns(RecycleColumns());
    SetGroupIndex(QStringLiteral("colRecycleDataType"), 0);
    gtvTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gtvTable->header()->setStretchLastSection(true);

    bpmRecycle = new QMenu(this);
    bpmRecycle->setObjectName(QStringLiteral("bpmRecycle"));
    brbClearSelectRecycle = bpmRecycle->addAction(QStringLiteral("删除"));
    brbClearSelectRecycle->setObjectName(QStringLiteral("brbClearSelectRecycle"));
    brbRestoreSelectRecycle = bpmRecycle->addAction(QStringLiteral("还原"));
    brbRestoreSelectRecycle->setObjectName(QStringLiteral("brbRestoreSelectRecycle"));
    SetContentMenu(bpmRecycle);
    connect(brbClearSelectRecycle, &QAction::triggered, this, [this] { brbClearSelectRecycleClick(); });
    connect(brbRestoreSelectRecycle, &QAction::triggered, this, [this] { brbRestoreSelectRecycleClick(); });
    // The filter sees the table's key presses before the table does, which lets eventFilter claim
    // the Delete key.
    gtvTable->installEventFilter(this);
    SetMemData(FDataMgrRecycle->MemData());
}

TFamRecycleView::~TFamRecycleView()
{
    // The list goes before the grid's models and views: they are unbound
    // from it without hearing of it, since they go right after.
    for (QObject* model : {static_cast<QObject*>(DataModel()), static_cast<QObject*>(GroupingModel()),
                           static_cast<QObject*>(Presenter())})
        model->blockSignals(true);
    // Members are destroyed when this body ends, before the TFamGrid base, so the base has to let
    // go of the table here.
    SetMemData(nullptr);
}

void TFamRecycleView::AddBusyControl(QObject* AControl)
{
    // Held weakly: a control destroyed before the view reads as null, and SetBusy passes over it.
    FBusyControls << QPointer<QObject>(AControl);
}

void TFamRecycleView::tvRecycleChange(QTreeWidgetItem* ANode)
{
    const TFolderProjectData* data = ANode ? TFamAccountTree::NodeData(ANode) : nullptr;
    // A null node, or one without account data, leaves the list as it is. The busy check keeps the
    // table, whose slots the running batch's rows refer to, from being refilled under it.
    if (!data || FBusy)
        return;
    TWaitCursor wait;
    // When a kind's query fails, LoadRecycleData empties the table and throws again, so expanding
    // and focusing are skipped.
    RunGuarded(this, [&] {
        FDataMgrRecycle->LoadRecycleData(data->CloudAccount);
        FullExpand();
        if (!FDataMgrRecycle->MemData()->IsEmpty())
            FocusFirstRow();
    });
}

// Goes by the tree's current item, not by the account of the last load; with no tree or no current
// item the list stays unchanged.
void TFamRecycleView::Reload()
{
    QTreeWidgetItem* node = FFamAccountTree ? FFamAccountTree->tvAccount->currentItem() : nullptr;
    tvRecycleChange(node);
}

QList<TRecycleRow> TFamRecycleView::AllRows() const
{
    QList<TRecycleRow> rows;
    const TMemData* data = FDataMgrRecycle->MemData();
    // SlotAt turns a position in the list into the slot RowAt reads by. The slot travels with the
    // row, so that LeftRowsText can find its subject after the batch.
    for (int row = 0; row < data->RecordCount(); ++row)
        rows << FDataMgrRecycle->RowAt(data->SlotAt(row));
    return rows;
}

QList<TRecycleRow> TFamRecycleView::SelectedRows() const
{
    QList<TRecycleRow> rows;
    for (int slot : SelectedSlots())
        rows << FDataMgrRecycle->RowAt(slot);
    return rows;
}

void TFamRecycleView::RestoreAllRecycle()
{
    RunBatch(AllRows(), TRecycleAction::Restore);
}

void TFamRecycleView::PhysicsDeleteAllRecycle()
{
    RunBatch(AllRows(), TRecycleAction::Purge);
}

void TFamRecycleView::brbRestoreSelectRecycleClick()
{
    RunBatch(SelectedRows(), TRecycleAction::Restore);
}

void TFamRecycleView::brbClearSelectRecycleClick()
{
    // The selection is read only when the table runs this callback, not when the command starts.
    gtvTable->RemoveSelectedRows([this] { RunBatch(SelectedRows(), TRecycleAction::Purge); });
}

// Clearing the flag enables every control again, whatever its state was before the batch, so a
// control given to AddBusyControl should not depend on being disabled for another reason.
void TFamRecycleView::SetBusy(bool busy)
{
    FBusy = busy;
    if (FFamAccountTree)
        FFamAccountTree->setEnabled(!busy);
    gtvTable->setEnabled(!busy);
    for (const QPointer<QObject>& control : FBusyControls) {
        // The controls may be actions or widgets, which share only QObject as a base for
        // setEnabled, so each is tried as both.
        if (auto* action = qobject_cast<QAction*>(control.data()))
            action->setEnabled(!busy);
        else if (auto* widget = qobject_cast<QWidget*>(control.data()))
            widget->setEnabled(!busy);
    }
}

// Runs a batch from the question to the report. The rows are copies taken before the start, so the
// batch does not depend on the selection or the list while it runs.
void TFamRecycleView::RunBatch(const QList<TRecycleRow>& rows, TRecycleAction action)
{
    if (rows.isEmpty() || FBusy)
        return;
    // Only a purge asks first, naming the number of rows; a restore starts at once.
    if (action == TRecycleAction::Purge &&
        !ComfirmBox(LoadResString(LanguageCtr_Public::sdxComfirmPurgeRecycle)
                        .replace(QStringLiteral("%d"), QString::number(rows.size())),
                    false))
        return;
    // Fixed for the whole batch: the account of the list and its rows.
    const bool cloudAccount = FDataMgrRecycle->CloudAccount();
    bool done = false;
    QList<TRecycleRow> left;
    {
        TWaitCursor wait;
        SetBusy(true);
        // Guards undo the steps in reverse order, also when something throws: the progress window
        // closes first, then the controls are enabled, and the wait cursor goes last. The block
        // has to end before Reload, which does nothing while FBusy is set.
        struct TIdle {
            TFamRecycleView* View;
            ~TIdle() { View->SetBusy(false); }
        } idle{this};
        TFmSingleProgress progress(window());
        progress.ShowForm(int(rows.size()), 0);
        struct TClose {
            TFmSingleProgress& Form;
            ~TClose() { Form.CloseForm(); }
        } close{progress};
        // The window repaints between chunks, when no transaction is open:
        // nothing that runs then (a timer's write) can fall into a chunk.
        done = RunGuarded(this, [&] {
            // Each call reports the rows of one chunk, those left alone included, so the steps add
            // up to the total given to ShowForm: 450 rows may come as 200, 200 and 50, or in
            // smaller steps when chunks run out of time.
            left = TDataMgrRecycle::RunRecycleBatch(cloudAccount, action, rows,
                                                    [&progress](int handled) { progress.IncPostion(handled); });
        });
    }
    if (!done)
        return;
    // Named from the list as it was; they stay listed after the reload.
    const QString leftText = left.isEmpty() ? QString() : LeftRowsText(*FDataMgrRecycle, left, action);
    // The reload fills the table anew, after which a slot kept in left may belong to another
    // record; that is why the text is built before it.
    Reload();
    if (!leftText.isEmpty())
        ErrorBox(leftText);
}

bool TFamRecycleView::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == gtvTable && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Plain Delete does the same as the menu's delete command and goes no further; with a
        // modifier the key is passed on to TFamGrid.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            brbClearSelectRecycleClick();
            return true;
        }
    }
    return TFamGrid::eventFilter(AWatched, AEvent);
}
