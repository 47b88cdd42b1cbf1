/*
 * Shows a diary cache as a tree and turns menu commands, shortcuts and captions typed in place
 * into calls on the tree's model. SetDataMgrDiary has to come first: it makes the model and wires
 * the view to it, and GenerateTreeView then builds the nodes. Selection changes pass through
 * SelectionChanged, which may ask the owner, may put the old node back, and otherwise emits
 * SelectedNodeChanged. Two counters steer this: FEventsSuspended silences SelectionChanged, and
 * FOwnBuilds tells the frame's own builds from resets started elsewhere, for which the open and
 * selected nodes are kept and restored.
 */
#include "knowledge/ui/Frame.DiaryTreeView.h"

#include "core/DataMgr.Center.h"
#include "core/DisplayFormat.h"
#include "core/texts/LanguageCtr_Menu.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "forms/GuardedCommand.h"
#include "knowledge/store/DataMgr.Diary.h"
#include "platform/Clock.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// Without a data centre the cloud account counts as the default.
bool DefaultCloudAccount()
{
    const TDataMgrCenter* center = DataMgrCenter();
    return center ? center->CloudAccountDefault() : true;
}

} // namespace

TDiaryTreeDelegate::TDiaryTreeDelegate(QWidget* owner) : QStyledItemDelegate(owner), FOwner(owner) {}

// Gives callers outside the painting the style a node would be drawn with, since initStyleOption
// itself is protected.
QStyleOptionViewItem TDiaryTreeDelegate::StyleOf(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option;
}

void TDiaryTreeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Qt calls this while it commits the editor, so the guard sits around the store itself; the
    // frame serves as its owner.
    RunGuarded(FOwner, [&] { QStyledItemDelegate::setModelData(editor, model, index); });
}

void TDiaryTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (const TDMIcon* icons = DMIcon()) {
        option->icon = icons->imgDiary.Icon(index.data(TDiaryTreeModel::ImageIndexRole).toInt());
        // The picture does not come from the model's decoration role, so the base class may not
        // have set this flag; without it the style leaves the icon out.
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
    const int type = index.data(TDiaryTreeModel::DiaryTypeRole).toInt();
    if (type != dytCloudAccount && type != dytLocalAccount)
        return;
    option->palette.setColor(QPalette::Text, FOwner->palette().color(QPalette::WindowText));
    // Bold when the root's account is the default one. With the local account as default, the
    // local root gives false == false, so bold, and the cloud root true == false, so plain.
    option->font.setBold((type == dytCloudAccount) == DefaultCloudAccount());
}

// A context menu on a node selects it first.
class TDiaryTreeWidget : public QTreeView {
public:
    TDiaryTreeWidget(QWidget* parent, TFamDiaryTreeView* frame) : QTreeView(parent), FFrame(frame) {}

protected:
    // Selecting comes first because the menu's commands act on the selected node. When the owner
    // refuses the move, the menu opens for the node that stayed selected; a click beside the nodes
    // leaves the selection alone. The enabled states are set here as well, since a node that was
    // already selected causes no selection change.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid())
            setCurrentIndex(index);
        FFrame->bpmDiaryPopup();
        FFrame->bpmDiary->popup(event->globalPos());
    }

private:
    TFamDiaryTreeView* FFrame;
};

TFamDiaryTreeView::TFamDiaryTreeView(QWidget* AOwner) : TFamBase(AOwner)
{
    setObjectName(QStringLiteral("FamDiaryTreeView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tvDiary = new TDiaryTreeWidget(this, this);
    tvDiary->setObjectName(QStringLiteral("tvDiary"));
    tvDiary->setHeaderHidden(true);
    tvDiary->setSelectionMode(QAbstractItemView::SingleSelection);
    // No click or key opens an editor by itself; editing starts only through the edit calls of the
    // new and rename commands.
    tvDiary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FDelegate = new TDiaryTreeDelegate(this);
    tvDiary->setItemDelegate(FDelegate);
    layout->addWidget(tvDiary);

    bpmDiary = new QMenu(this);
    bpmDiary->setObjectName(QStringLiteral("bpmDiary"));
    // An action with a key is also added to the tree, and its context limits the key to when the
    // tree or a child of it has the focus. Actions without a key live in the menu only.
    const auto add = [this](const char* name, const QString& caption, const QKeySequence& key) {
        QAction* action = bpmDiary->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            tvDiary->addAction(action);
        }
        return action;
    };
    brbNewDiary = add("brbNewDiary", QStringLiteral("新建日记"), QKeySequence(Qt::CTRL | Qt::Key_N));
    brbRename = add("brbRename", QStringLiteral("重命名"), QKeySequence(Qt::Key_F2));
    brbDeleteDiary = add("brbDeleteDiary", QStringLiteral("删除"), QKeySequence(Qt::Key_Delete));
    brbRefresh = add("brbRefresh", QStringLiteral("刷新"), QKeySequence(Qt::Key_F5));
    bpmDiary->addSeparator();
    brbFullCollapse = add("brbFullCollapse", QStringLiteral("全部折叠"), QKeySequence());
    brbFullExpand = add("brbFullExpand", QStringLiteral("全部展开"), QKeySequence());
    connect(brbNewDiary, &QAction::triggered, this, [this] { RunGuarded(this, [this] { brbNewDiaryClick(); }); });
    connect(brbRename, &QAction::triggered, this, [this] { brbRenameClick(); });
    connect(brbDeleteDiary, &QAction::triggered, this,
            [this] { RunGuarded(this, [this] { brbDeleteDiaryClick(); }); });
    connect(brbRefresh, &QAction::triggered, this, [this] { RunGuarded(this, [this] { brbRefreshClick(); }); });
    connect(brbFullCollapse, &QAction::triggered, this, [this] { brbFullCollapseClick(); });
    connect(brbFullExpand, &QAction::triggered, this, [this] { brbFullExpandClick(); });
}

TFamDiaryTreeView::~TFamDiaryTreeView()
{
    // The model and the view are children of the frame and are destroyed only after the frame's
    // own members. Detaching the model now keeps the view from working with it during that time.
    tvDiary->setModel(nullptr);
}

void TFamDiaryTreeView::SetDataMgrDiary(TDataMgrDiary* value)
{
    FDataMgrDiary = value;
    auto* model = new TDiaryTreeModel(value, this);
    // Entries the recycle bin restores or purges reach the tree through
    // its cache.
    model->SetRegistered(true);
    // The view moves to the new model before the old one is deleted. This also gives the view a
    // new selection model, so the selection connection below has to be made after this line, and
    // again for each new model.
    tvDiary->setModel(model);
    delete FModel;
    FModel = model;
    // Connected after setModel on purpose: slots run in the order of connection, so on modelReset
    // the view clears its own state first and RestoreShown then opens and selects nodes in the
    // rebuilt tree.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (FOwnBuilds == 0)
            KeepShown();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (FOwnBuilds == 0)
            RestoreShown();
    });
    // A click moves the current index before the selection: the tree
    // follows the selection change, when the selection names the node.
    connect(tvDiary->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // Either part may be empty, as with a first selection or a selection taken away;
                // it then becomes an invalid index, which SelectionChanged tests for.
                const auto firstRow = [](const QItemSelection& part) {
                    return part.isEmpty() ? QModelIndex() : QModelIndex(part.first().topLeft()).siblingAtColumn(0);
                };
                SelectionChanged(firstRow(selected), firstRow(deselected));
            });
    // A caption typed in place is stored through the model (as typed).
}

// The owner hears no selection change while it lives.
struct TFamDiaryTreeView::TSuspendEvents {
    // A count instead of a flag lets scopes nest, and the destructor restores it on an early
    // return or an exception too.
    explicit TSuspendEvents(int& count) : Count(count) { ++Count; }
    ~TSuspendEvents() { --Count; }
    int& Count;
};

void TFamDiaryTreeView::ExpandRoots()
{
    for (bool cloud : {true, false}) {
        const QModelIndex root = FModel->RootIndex(cloud);
        if (root.isValid())
            tvDiary->expand(root);
    }
}

void TFamDiaryTreeView::GenerateTreeView()
{
    if (!FModel)
        return;
    const TSuspendEvents suspend(FEventsSuspended);
    const TSuspendEvents own(FOwnBuilds);
    if (FModel->GenerateTreeView())
        ExpandRoots();
}

// Describes a node by values, since model indexes do not survive a reset. Date nodes are read from
// their captions: "3" under "2024" gives year 2024, month 3, and the node "2024" itself gives year
// 2024, month 0. A root keeps year 0 and an empty DiaryID.
std::optional<TFamDiaryTreeView::TNodeKey> TFamDiaryTreeView::KeyOfNode(const QModelIndex& index) const
{
    const TDiaryData* data = FModel ? FModel->NodeData(index) : nullptr;
    if (!data)
        return std::nullopt;
    TNodeKey key;
    key.CloudAccount = data->CloudAccount;
    if (data->DiaryType == dytDiary) {
        key.DiaryID = data->DiaryID;
    } else if (data->DiaryType == dytDate) {
        // A year under its root, a month under its year.
        const QModelIndex parent = index.parent();
        if (FModel->NodeData(parent) && FModel->NodeData(parent)->DiaryType == dytDate) {
            key.Year = parent.data().toString().toInt();
            key.Month = index.data().toString().toInt();
        } else {
            key.Year = index.data().toString().toInt();
        }
    }
    return key;
}

QModelIndex TFamDiaryTreeView::NodeOfKey(const TNodeKey& key) const
{
    // The entry test has to come first: an entry's key also has year 0 and would otherwise be
    // taken for its root.
    if (!key.DiaryID.isEmpty())
        return FModel->IndexOf(key.CloudAccount, key.DiaryID);
    if (key.Year == 0)
        return FModel->RootIndex(key.CloudAccount);
    return FModel->DateIndex(key.CloudAccount, key.Year, key.Month);
}

void TFamDiaryTreeView::KeepShown()
{
    FKeptOpen.clear();
    // Notes parents before their children, so that RestoreShown opens the tree from the top down.
    // A collapsed node is skipped together with what lies below it.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < FModel->rowCount(parent); ++row) {
            const QModelIndex index = FModel->index(row, 0, parent);
            if (!tvDiary->isExpanded(index))
                continue;
            if (const std::optional<TNodeKey> key = KeyOfNode(index))
                FKeptOpen.push_back(*key);
            walk(index);
        }
    };
    walk(QModelIndex());
    FKeptSelected = KeyOfNode(SelectedIndex());
}

void TFamDiaryTreeView::RestoreShown()
{
    // The owner is not told, as the same node is being selected again. Nodes that no longer exist
    // give an invalid index and are passed over.
    const TSuspendEvents suspend(FEventsSuspended);
    for (const TNodeKey& key : FKeptOpen) {
        const QModelIndex index = NodeOfKey(key);
        if (index.isValid())
            tvDiary->expand(index);
    }
    FKeptOpen.clear();
    if (FKeptSelected) {
        const QModelIndex index = NodeOfKey(*FKeptSelected);
        if (index.isValid())
            SelectNode(index);
    }
    FKeptSelected.reset();
}

// Reads the selection, not the current index: after a Ctrl+click the view can have a current node
// with nothing selected. Before a model is set there is no selection model at all.
QModelIndex TFamDiaryTreeView::SelectedIndex() const
{
    if (!tvDiary->selectionModel())
        return {};
    const QModelIndexList rows = tvDiary->selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

const TDiaryData* TFamDiaryTreeView::GetSelectedNodeData() const
{
    return FModel ? FModel->NodeData(SelectedIndex()) : nullptr;
}

bool TFamDiaryTreeView::GetSelectedCloudAccount() const
{
    const TDiaryData* data = GetSelectedNodeData();
    return data ? data->CloudAccount : DefaultCloudAccount();
}

void TFamDiaryTreeView::SelectNode(const QModelIndex& index)
{
    if (index.isValid())
        tvDiary->selectionModel()->setCurrentIndex(index,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TFamDiaryTreeView::SelectionChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Nothing selected (a Ctrl+click took the selection away): the open
    // entry stays.
    if (FEventsSuspended > 0 || FReverting || !current.isValid())
        return;
    // The view has already moved when this runs, so a refusal means selecting the previous node
    // again. SelectedNodeChanged is then not emitted, and the owner goes on showing its entry.
    if (FFolderChanging && previous.isValid() && current != previous) {
        bool allow = true;
        FFolderChanging(previous, allow);
        if (!allow) {
            // Selecting the previous node enters this method again; the flag stops that inner call
            // from asking the owner a second time.
            FReverting = true;
            SelectNode(previous);
            FReverting = false;
            return;
        }
    }
    // Updated with each change that is let through, because the enabled states also decide whether
    // F2 and Del work without the menu being opened.
    bpmDiaryPopup();
    emit SelectedNodeChanged();
}

void TFamDiaryTreeView::brbNewDiaryClick()
{
    if (!FModel)
        return;
    const bool cloudAccount = GetSelectedCloudAccount();
    const QDate today = Platform::Clock().Now().date();
    const QString subject =
        LoadResString(LanguageCtr_Menu::sdxDiary) + DisplayFormat::DateText(today);
    const QModelIndex made = FModel->NewDiary(cloudAccount, QDateTime(today, QTime(0, 0)), subject);
    if (!made.isValid())
        return;
    // The entry's parent is its month and the next one up its year: for 5 March 2024, first 2024
    // opens, then 3. Both have to be open for the new entry to be visible for editing.
    tvDiary->expand(made.parent().parent());
    tvDiary->expand(made.parent());
    SelectNode(made);
    // SelectNode runs the owner's handler before it returns, so a refusal already shows here as
    // another selected node. Leaving now avoids editing an entry that is not selected.
    if (SelectedIndex() != made)
        return; // the owner kept its entry
    tvDiary->setFocus();
    tvDiary->scrollTo(made);
    tvDiary->edit(made);
}

void TFamDiaryTreeView::brbRenameClick()
{
    const QModelIndex index = SelectedIndex();
    // Tested again although the menu disables the command: selections made while events are
    // suspended do not update the enabled states.
    if (FModel && FModel->IsEntry(index))
        tvDiary->edit(index);
}

void TFamDiaryTreeView::brbDeleteDiaryClick()
{
    const QModelIndex index = SelectedIndex();
    if (!FModel || !FModel->IsEntry(index))
        return;
    if (!ComfirmBox(LoadResString(LanguageCtr_Public::sdxComfirmDelete), false))
        return;
    FModel->Delete(index);
}

void TFamDiaryTreeView::brbRefreshClick()
{
    if (!FModel)
        return;
    // Both counters are needed: one keeps the owner from hearing the selection change, the other
    // keeps KeepShown and RestoreShown out, as this method restores the selection itself.
    const TSuspendEvents suspend(FEventsSuspended);
    const TSuspendEvents own(FOwnBuilds);
    const QModelIndex kept = FModel->Refresh(SelectedIndex());
    ExpandRoots();
    if (kept.isValid()) {
        // For an entry these are its year and month. For a root both parents are invalid indexes,
        // which expand ignores.
        tvDiary->expand(kept.parent().parent());
        tvDiary->expand(kept.parent());
        SelectNode(kept);
    }
}

void TFamDiaryTreeView::brbFullCollapseClick()
{
    tvDiary->collapseAll();
}

void TFamDiaryTreeView::brbFullExpandClick()
{
    tvDiary->expandAll();
}

void TFamDiaryTreeView::bpmDiaryPopup()
{
    const bool entry = FModel && FModel->IsEntry(SelectedIndex());
    brbRename->setEnabled(entry);
    brbDeleteDiary->setEnabled(entry);
}
