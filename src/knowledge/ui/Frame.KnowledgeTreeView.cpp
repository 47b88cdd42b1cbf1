/*
 * Shows the knowledge documents of a cache as a tree and turns menu, keyboard and drag actions
 * into calls on the tree model. The frame builds its model once, in Bind, and needs the cache set
 * before that. Selection changes arrive in SelectionChanged, where the owner's handler may refuse
 * them; commands that rebuild or add rows suspend that path and select the node afterwards. The
 * view measures its single column itself, so that long names can be scrolled to. Commands run
 * through Guarded, which turns exceptions into a message, and indexes kept across a dialog or an
 * event loop are persistent ones.
 */
#include "knowledge/ui/Frame.KnowledgeTreeView.h"

#include "core/recovery/DamageRecord.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/PasswordHash.h"
#include "core/SQLite.GlobalConfig.h"
#include "core/TreeStateBinding.h"
#include "core/UserErrorText.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "forms/Form.EnterPassword.h"
#include "forms/Form.NewPassword.h"
#include "forms/Form.SelectIndex.h"
#include "forms/MessageBoxes.h"
#include "forms/ViewDrag.h"
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/DataMgr.KnowledgeTree.h"
#include "knowledge/store/KnowledgeTreeModel.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

// Events suspended for the scope: the owner hears no selection change.
class TFamKnowledgeTreeView::TSuspendEvents {
public:
    // A count and not a flag, because scopes nest: brbRefreshClick holds one while a quiet
    // SelectIndex adds a second, and the end of the inner one must not let events through.
    explicit TSuspendEvents(TFamKnowledgeTreeView* frame) : FFrame(frame) { ++FFrame->FEventsSuspended; }
    ~TSuspendEvents() { --FFrame->FEventsSuspended; }
    TSuspendEvents(const TSuspendEvents&) = delete;
    TSuspendEvents& operator=(const TSuspendEvents&) = delete;

private:
    TFamKnowledgeTreeView* FFrame;
};

// ------------------------------------------------------ the node answers

bool KnowledgeNode::CloudAccount(const QModelIndex& index)
{
    if (index.isValid())
        return index.data(TKnowledgeTreeModel::CloudAccountRole).toBool();
    // With nothing selected the default account answers, or the cloud account without a data
    // centre.
    const TDataMgrCenter* center = DataMgrCenter();
    return center ? center->CloudAccountDefault() : true;
}

// Without a node the key is empty and the account is set to the cloud, so the caller's variable
// holds a definite value either way.
QString KnowledgeNode::KnowledgeID(const QModelIndex& index, bool& ACloudAccount)
{
    if (!index.isValid()) {
        ACloudAccount = true;
        return {};
    }
    ACloudAccount = index.data(TKnowledgeTreeModel::CloudAccountRole).toBool();
    return index.data(TKnowledgeTreeModel::KnowledgeIDRole).toString();
}

QString KnowledgeNode::Subject(const QModelIndex& index)
{
    return index.isValid() ? index.data().toString() : QString();
}

// The view is in single selection mode, so the first row is the selection. An invalid index stands
// for none.
QModelIndex KnowledgeNode::Selected(const QAbstractItemView* view)
{
    if (!view->model() || !view->selectionModel())
        return {};
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

// Reduces a selection range to the node in column 0. An empty part gives an invalid index, which
// the callers take as nothing selected.
QModelIndex KnowledgeNode::FirstRow(const QItemSelection& part)
{
    return part.isEmpty() ? QModelIndex() : QModelIndex(part.first().topLeft()).siblingAtColumn(0);
}

// Asks the owner whether the user may leave the previous node. With A selected and B clicked,
// changing gets A; on a refusal the selection goes back to A and false tells the caller to report
// nothing. Without a handler, without a previous node or with the same node there is nothing to
// ask.
bool KnowledgeNode::AllowUserChange(QAbstractItemView* view, const TKnowledgeFolderChanging& changing,
                                    const QModelIndex& current, const QModelIndex& previous, bool& reverting)
{
    if (!changing || !previous.isValid() || current == previous)
        return true;
    // Allowed unless the handler says otherwise: one that leaves the flag alone agrees.
    bool allow = true;
    changing(previous, allow);
    if (allow)
        return true;
    // Refused: back to the node the owner keeps.
    reverting = true;
    // This raises selectionChanged again before it returns. The flag, which is the caller's own
    // member, lets the caller ignore that nested change instead of asking once more.
    view->selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    reverting = false;
    return false;
}

// ---------------------------------------------------------------- the view

TKnowledgeTreeWidget::TKnowledgeTreeWidget(TFamKnowledgeTreeView* frame) : QTreeView(frame), FFrame(frame)
{
    setObjectName(QStringLiteral("tvKnowledge"));
    setHeaderHidden(true);
    // The view opens no name editor by itself; brbRenameClick and StartEditNew call edit.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    ViewDrag::HoldDoubleClick(this);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The one column is sized here (updateGeometries): a stretched column
    // ends at the view's edge, and the names of deep nodes ran off it.
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows that open or close change the names shown; rows that scroll
    // into view may need more room.
    const auto remeasure = [this] { FNamesMeasured = false; };
    connect(this, &QTreeView::expanded, this, remeasure);
    connect(this, &QTreeView::collapsed, this, remeasure);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TKnowledgeTreeWidget::WidenToRowsInView);
}

void TKnowledgeTreeWidget::setModel(QAbstractItemModel* model)
{
    // The old model's connections go first, so that a later reset of it does not upset the measure
    // of the new one.
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QTreeView::setModel(model);
    FNamesMeasured = false;
    if (!model)
        return;
    // A build, rows that come or go: measured again at the next layout.
    const auto remeasure = [this] { FNamesMeasured = false; };
    connect(model, &QAbstractItemModel::modelReset, this, remeasure);
    connect(model, &QAbstractItemModel::layoutChanged, this, remeasure);
    connect(model, &QAbstractItemModel::rowsInserted, this, remeasure);
    connect(model, &QAbstractItemModel::rowsRemoved, this, remeasure);
    connect(model, &QAbstractItemModel::rowsMoved, this, remeasure);
}

// A decorated tree gives its top rows one level of indentation. A node two levels below a root
// counts 1 + 2 = 3 levels; with an indentation of 20 and a name 100 wide it needs 160.
int TKnowledgeTreeWidget::RowNeed(const QModelIndex& ARow) const
{
    // The delegate's size of the name and picture, after the indentation
    // of the row's level (as Qt's best fit of the tree column measures).
    int level = rootIsDecorated() ? 1 : 0;
    for (QModelIndex p = ARow.parent(); p.isValid(); p = p.parent())
        ++level;
    return sizeHintForIndex(ARow).width() + level * indentation();
}

// Walks down from the row at the top edge until a row starts below the viewport. The cost follows
// the height of the view and not the number of documents; an empty tree gives 0.
int TKnowledgeTreeWidget::RowsInViewNeed() const
{
    int widest = 0;
    const int bottom = viewport()->height();
    for (QModelIndex row = indexAt(QPoint(0, 0)); row.isValid(); row = indexBelow(row)) {
        if (visualRect(row).top() >= bottom)
            break;
        widest = std::max(widest, RowNeed(row));
    }
    return widest;
}

// Answers at once with the width held and, when that is out of date, queues one measure.
// FNamesMeasured tells whether the width is current, FMeasurePending whether a measure is already
// queued, so repeated layouts do not pile up more of them.
int TKnowledgeTreeWidget::NamesWidth()
{
    if (!FNamesMeasured && !FMeasurePending) {
        // The rows in view: a deep node's name is reachable once it is
        // scrolled into view, as the range widens to the rows that come
        // into view (a tree of many open rows is not measured whole).
        // Measured once the event being handled is over: a build or an
        // expand lays its rows out later, and a measure now would lay them
        // out twice. Until then the width held stands.
        FMeasurePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Looked at again because the model may have been taken away since the call was
                // queued.
                if (!FNamesMeasured && model()) {
                    FNamesWidth = RowsInViewNeed();
                    FNamesMeasured = true;
                }
                // Lowered only after the measure, so that a layout set off by measuring does not
                // queue a second one. FitNames then applies the new width.
                FMeasurePending = false;
                FitNames();
            },
            Qt::QueuedConnection);
    }
    return FNamesWidth;
}

void TKnowledgeTreeWidget::FitNames()
{
    // As wide as the view, or as the names shown need: then the horizontal
    // scroll bar reaches them.
    if (!model() || header()->count() == 0)
        return;
    // With a view 300 wide, names that need 260 give a column of 300 and no scroll bar; names that
    // need 420 give 420, and the bar covers the 120 beyond the edge.
    const int width = std::max(viewport()->width(), NamesWidth());
    if (header()->sectionSize(0) != width)
        header()->resizeSection(0, width);
}

// Only ever widens; narrowing is left to the next full measure, so the column does not jump back
// and forth while scrolling. The base class is called directly, as FitNames has already run and
// only the scroll bar ranges have to follow.
void TKnowledgeTreeWidget::WidenTo(int ANeed)
{
    if (ANeed <= FNamesWidth)
        return;
    FNamesWidth = ANeed;
    FitNames();
    QTreeView::updateGeometries();
}

// While the measure is out of date or queued nothing is done here: the coming measure looks at the
// rows in view anyway.
void TKnowledgeTreeWidget::WidenToRowsInView()
{
    if (FNamesMeasured && !FMeasurePending && model())
        WidenTo(RowsInViewNeed());
}

// The column comes first, because the base class works out the horizontal scroll range from its
// width.
void TKnowledgeTreeWidget::updateGeometries()
{
    FitNames();
    QTreeView::updateGeometries();
}

void TKnowledgeTreeWidget::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // A taller view shows more rows.
    if (event->size().height() > event->oldSize().height())
        WidenToRowsInView();
}

void TKnowledgeTreeWidget::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles)
{
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    // Without a current measure there is nothing to correct; the next one will see the new names.
    if (!FNamesMeasured || !topLeft.isValid() || !bottomRight.isValid())
        return;
    // A rename: the renamed rows alone are measured; one that grew widens
    // the column at once, one that shrank leaves the width to the next
    // measure.
    const QModelIndex parent = topLeft.parent();
    // A row shows only if every node above it is open. One closed ancestor means the width of the
    // names on view is unaffected.
    for (QModelIndex p = parent; p.isValid(); p = p.parent()) {
        if (!isExpanded(p))
            return; // not shown
    }
    // Rows 0 to 999 differ by 999 and are measured one by one; rows 0 to 1000 reach the limit and
    // are left to the measure of the rows in view.
    if (bottomRight.row() - topLeft.row() >= 1000) {
        FNamesMeasured = false; // the rows in view, at the next layout
        return;
    }
    int widest = 0;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        widest = std::max(widest, RowNeed(model()->index(row, 0, parent)));
    // Marking the measure as out of date is how a shrunken name narrows the column: the next
    // layout queues a fresh one.
    if (widest > FNamesWidth)
        WidenTo(widest);
    else
        FNamesMeasured = false;
}

// Keeps what has been typed: commitData goes through the delegate's setModelData to SaveCaption,
// and only then is the editor closed. Closing it first would lose the text.
void TKnowledgeTreeWidget::EndEdit()
{
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Reached however the edit ends, by Enter, by Escape or through EndEdit, so the frame learns here
// that a new document's first naming is over.
void TKnowledgeTreeWidget::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTreeView::closeEditor(editor, hint);
    if (FFrame)
        FFrame->CaptionEditClosed();
}

void TKnowledgeTreeWidget::keyPressEvent(QKeyEvent* event)
{
    // Enter during an edit belongs to the editor. The keypad's Enter carries KeypadModifier, which
    // is taken off so that it counts as a plain Enter.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !Editing()) {
        FFrame->Guarded([this, event] { FFrame->EnterKey(event->modifiers() & ~Qt::KeypadModifier); });
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TKnowledgeTreeWidget::mousePressEvent(QMouseEvent* event)
{
    // A right click selects the node under the mouse first.
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        // The change goes through the same question as a left click: if the owner refuses it, the
        // old node stays selected and the menu works on that one. A click beside the nodes leaves
        // the selection alone.
        if (index.isValid())
            setCurrentIndex(index);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TKnowledgeTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // The states are set for the selected node before the menu shows; popup returns at once, and
    // they are undone when the menu hides.
    FFrame->pmKnowledgePopup();
    FFrame->pmKnowledge->popup(event->globalPos());
    event->accept();
}

void TKnowledgeTreeWidget::startDrag(Qt::DropActions)
{
    // Called by the view's own move handling (ViewDrag): the selected
    // document.
    const QModelIndex node = FFrame->SelectedIndex();
    // Account roots stay where they are; documents alone can be dragged.
    if (!node.isValid() || node.data(TKnowledgeTreeModel::KnowledgeTypeRole).toInt() != kwtKnowledge)
        return;
    const TDMIcon* icons = DMIcon();
    ViewDrag::Run(this, icons ? icons->imgKnowledge.Pixmap(node.data(TKnowledgeTreeModel::ImageIndexRole).toInt())
                              : QPixmap());
}

// Drags from other widgets are turned away, this view's own are let in; dragMoveEvent then judges
// each target.
void TKnowledgeTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (ViewDrag::IsFrom(event, this))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TKnowledgeTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    const QModelIndex target = indexAt(event->position().toPoint());
    // The model is asked again for every node passed over, since a target may be fit for one
    // document and not for another.
    if (ViewDrag::IsFrom(event, this) && FFrame->DragOverNode(target)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        ViewDrag::Refuse(event);
    }
}

void TKnowledgeTreeWidget::dropEvent(QDropEvent* event)
{
    const QModelIndex target = indexAt(event->position().toPoint());
    // The drop is guarded, so a failed move ends in a message and the event is still finished
    // below.
    if (ViewDrag::IsFrom(event, this))
        FFrame->Guarded([this, target] { FFrame->DropOnNode(target); });
    // The model moved the node itself: the view removes nothing.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The base class's dropEvent is not called, so the view has to leave its dragging state here.
    setState(NoState);
}

// ------------------------------------------------------------ the delegate

TKnowledgeTreeDelegate::TKnowledgeTreeDelegate(QWidget* owner, TFamKnowledgeTreeView* frame)
    : QStyledItemDelegate(owner), FOwner(owner), FFrame(frame)
{
}

// The model handed in is not written to directly. The text goes to the frame's SaveCaption inside
// Guarded, so that a failed rename shows a message and does not throw through the view. Without a
// frame, as in the search results, nothing is written.
void TKnowledgeTreeDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!FFrame || !edit)
        return;
    FFrame->Guarded([this, index, text = edit->text()] { FFrame->SaveCaption(index, text); });
}

void TKnowledgeTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const int type = index.data(TKnowledgeTreeModel::KnowledgeTypeRole).toInt();
    if (const TDMIcon* icons = DMIcon()) {
        // A document picture that is set, 0 or more, replaces the documents' own icons; the roots
        // keep theirs.
        const int image = type == kwtKnowledge && FDocumentImage >= 0
                              ? FDocumentImage
                              : index.data(TKnowledgeTreeModel::ImageIndexRole).toInt();
        option->icon = icons->imgKnowledge.Icon(image);
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
    if (type == kwtKnowledge || !FOwner)
        return;
    // Roots: the window-text colour, the default account's bold.
    option->palette.setColor(QPalette::Text, FOwner->palette().color(QPalette::WindowText));
    const TDataMgrCenter* center = DataMgrCenter();
    const bool defaultCloud = center ? center->CloudAccountDefault() : true;
    // True for the cloud root when the cloud is the default, and for the other root when it is
    // not, so one of the two roots is bold.
    if ((type == kwtCloudAccount) == defaultCloud)
        option->font.setBold(true);
}

// --------------------------------------------------------------- the frame

TFamKnowledgeTreeView::TFamKnowledgeTreeView(QWidget* AOwner) : TFamBase(AOwner)
{
    setObjectName(QStringLiteral("FamKnowledgeTreeView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tvKnowledge = new TKnowledgeTreeWidget(this);
    layout->addWidget(tvKnowledge);
    FDelegate = new TKnowledgeTreeDelegate(this, this);
    tvKnowledge->setItemDelegate(FDelegate);

    pmKnowledge = new QMenu(this);
    pmKnowledge->setObjectName(QStringLiteral("pmKnowledge"));
    // Builds one menu entry. An entry with a key is also added to the tree with a widget shortcut:
    // it works only while the tree itself has the focus, so Delete pressed in the name editor
    // erases a character and not the document.
    const auto action = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& key,
                               void (TFamKnowledgeTreeView::*handler)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetShortcut);
            tvKnowledge->addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        menu->addAction(a);
        return a;
    };
    btnNewKnowledgeBefore = action(pmKnowledge, "btnNewKnowledgeBefore", QStringLiteral("在前面新增知识"),
                                   QKeySequence(), &TFamKnowledgeTreeView::btnNewKnowledgeBeforeClick);
    btnNewKnowledgeAfter = action(pmKnowledge, "btnNewKnowledgeAfter", QStringLiteral("在后面新增知识"),
                                  QKeySequence(), &TFamKnowledgeTreeView::btnNewKnowledgeAfterClick);
    brbNewKnowledge = action(pmKnowledge, "brbNewKnowledge", QStringLiteral("新增子知识"),
                             QKeySequence(Qt::CTRL | Qt::Key_N), &TFamKnowledgeTreeView::brbNewKnowledgeClick);
    pmKnowledge->addSeparator();
    brbRename = action(pmKnowledge, "brbRename", QStringLiteral("重命名"), QKeySequence(Qt::Key_F2),
                       &TFamKnowledgeTreeView::brbRenameClick);
    brbDelete = action(pmKnowledge, "brbDelete", QStringLiteral("删除"), QKeySequence(Qt::Key_Delete),
                       &TFamKnowledgeTreeView::brbDeleteClick);
    brbSetIcon = action(pmKnowledge, "brbSetIcon", QStringLiteral("设置图标"), QKeySequence(),
                        &TFamKnowledgeTreeView::brbSetIconClick);
    brbEncrypt = action(pmKnowledge, "brbEncrypt", QStringLiteral("加密"), QKeySequence(),
                        &TFamKnowledgeTreeView::brbEncryptClick);
    // A click flips the check mark by itself; pmKnowledgePopup sets it from the model's state each
    // time the menu opens.
    brbEncrypt->setCheckable(true);
    bsiRecommend = pmKnowledge->addMenu(QStringLiteral("推荐"));
    bsiRecommend->setObjectName(QStringLiteral("bsiRecommend"));
    brbMaxim = action(bsiRecommend, "brbMaxim", QStringLiteral("名人名言"), QKeySequence(),
                      &TFamKnowledgeTreeView::brbMaximClick);
    brbMaxim->setCheckable(true);
    brbSuccKnowledge = action(bsiRecommend, "brbSuccKnowledge", QStringLiteral("成功资讯"), QKeySequence(),
                              &TFamKnowledgeTreeView::brbSuccKnowledgeClick);
    brbSuccKnowledge->setCheckable(true);
    pmKnowledge->addSeparator();
    brbMoveUp = action(pmKnowledge, "brbMoveUp", QStringLiteral("往上移"), QKeySequence(Qt::CTRL | Qt::Key_U),
                       &TFamKnowledgeTreeView::brbMoveUpClick);
    brbMoveDown = action(pmKnowledge, "brbMoveDown", QStringLiteral("往下移"), QKeySequence(Qt::CTRL | Qt::Key_D),
                         &TFamKnowledgeTreeView::brbMoveDownClick);
    pmKnowledge->addSeparator();
    brbRefresh = action(pmKnowledge, "brbRefresh", QStringLiteral("刷新"), QKeySequence(Qt::Key_F5),
                        &TFamKnowledgeTreeView::brbRefreshClick);
    pmKnowledge->addSeparator();
    brbFullCollapse = action(pmKnowledge, "brbFullCollapse", QStringLiteral("全部折叠"), QKeySequence(),
                             &TFamKnowledgeTreeView::brbFullCollapseClick);
    brbFullExpand = action(pmKnowledge, "brbFullExpand", QStringLiteral("全部展开"), QKeySequence(),
                           &TFamKnowledgeTreeView::brbFullExpandClick);
    // Shortcuts act on the selected node whenever the tree has the focus;
    // the menu's enabled states are set when it opens.
    connect(pmKnowledge, &QMenu::aboutToHide, this, [this] {
        // A disabled action ignores its shortcut too. Left as the menu set them, the keys would
        // stay dead after the selection moved to a node that allows them.
        for (QAction* a : {btnNewKnowledgeBefore, btnNewKnowledgeAfter, brbNewKnowledge, brbRename, brbDelete,
                           brbSetIcon, brbEncrypt, brbMaxim, brbSuccKnowledge, brbMoveUp, brbMoveDown})
            a->setEnabled(true);
    });
}

// The binding goes first, while the tree and model it connects are still there; then the view,
// while its model lives. The model itself is deleted as a child of the frame.
TFamKnowledgeTreeView::~TFamKnowledgeTreeView()
{
    if (FModel)
        FModel->SetRegistered(false);
    delete FBinding;
    FBinding = nullptr;
    FDelegate->Detach();
    delete tvKnowledge;
    tvKnowledge = nullptr;
}

void TFamKnowledgeTreeView::SetDataMgrKnowledge(TDataMgrKnowledge* value)
{
    // The model is built over the cache once, so a different cache is refused after that; setting
    // the same one again is harmless.
    if (FModel && value != FDataMgrKnowledge)
        throw std::logic_error("A knowledge tree shows one cache for its whole life");
    FDataMgrKnowledge = value;
}

// Binds first, because the model carries the registration. Without a cache there is no model and
// the call has no effect.
void TFamKnowledgeTreeView::SetRegistered(bool registered)
{
    Bind();
    if (FModel)
        FModel->SetRegistered(registered);
}

// May be called any number of times: the first call with a cache set builds the model, later ones
// return at once. That is why commands and builds can begin with it.
void TFamKnowledgeTreeView::Bind()
{
    if (FModel || !FDataMgrKnowledge)
        return;
    TDataMgrCenter* center = DataMgrCenter();
    auto* states = center ? center->DataMgr<TDataMgrKnowledgeTree>(dmKnowledgeTree) : nullptr;
    FModel = new TKnowledgeTreeModel(FDataMgrKnowledge, states, this);
    tvKnowledge->setModel(FModel);
    // The selection model comes into being with setModel, so it can only be connected after it.
    connect(tvKnowledge->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                SelectionChanged(KnowledgeNode::FirstRow(selected), KnowledgeNode::FirstRow(deselected));
            });
    // Without the stored tree states the tree still works, but what is opened and closed is not
    // recorded.
    if (states) {
        FBinding = new TTreeStateBinding(
            FModel, states,
            [](const QModelIndex& index) {
                return TDataMgrKnowledgeTree::KeyOf(index.data(TKnowledgeTreeModel::CloudAccountRole).toBool(),
                                                    index.data(TKnowledgeTreeModel::KnowledgeIDRole).toString());
            },
            [this](const QModelIndex& index) { tvKnowledge->expand(index); }, this);
        // A build is restored from the expanded states held, each found
        // through the model's node table.
        FBinding->SetLocator([this](const QString& key) {
            bool cloud = true;
            QString knowledgeID;
            // A key that does not split into account and document matches no node, and an invalid
            // index says so.
            if (!TDataMgrKnowledgeTree::SplitKey(key, cloud, knowledgeID))
                return QModelIndex();
            return FModel->IndexOf(cloud, knowledgeID);
        });
        connect(tvKnowledge, &QTreeView::expanded, FBinding, &TTreeStateBinding::NodeExpanded);
        connect(tvKnowledge, &QTreeView::collapsed, FBinding, &TTreeStateBinding::NodeCollapsed);
    }
}

void TFamKnowledgeTreeView::GenerateTreeView()
{
    Bind();
    if (!FModel)
        return;
    // The build and the selection restored after it are not reported: the owner asked for them and
    // reads the result itself.
    TSuspendEvents suspend(this);
    if (!FModel->GenerateTreeView())
        return;
    if (HasGeneralOptions()) {
        const TGeneralOptions& options = GeneralOptions();
        // A document whose reading ended a run on a damaged database is not
        // opened again by itself.
        const QModelIndex index = FModel->IndexOf(options.SelectedKnowledgeCloudAccount(), options.SelectedKnowledgeID());
        if (index.isValid() &&
            !DamageRecord::Contains(TRecordKind::Knowledge, options.SelectedKnowledgeCloudAccount(),
                                    options.SelectedKnowledgeID()))
            SelectIndex(index, true);
    }
}

// Rebuilds one account's part. Unlike the full build it does not go back to the document
// remembered in the options.
void TFamKnowledgeTreeView::GenerateTreeView(bool ACloudAccount)
{
    Bind();
    if (!FModel)
        return;
    TSuspendEvents suspend(this);
    FModel->GenerateTreeView(ACloudAccount);
}

// --------------------------------------------------------------- selection

QModelIndex TFamKnowledgeTreeView::SelectedIndex() const
{
    return FModel ? KnowledgeNode::Selected(tvKnowledge) : QModelIndex();
}

bool TFamKnowledgeTreeView::GetSelectCloudAccount() const
{
    return KnowledgeNode::CloudAccount(SelectedIndex());
}

QString TFamKnowledgeTreeView::GetSelectKnowledgeID(bool& ACloudAccount) const
{
    return KnowledgeNode::KnowledgeID(SelectedIndex(), ACloudAccount);
}

QString TFamKnowledgeTreeView::GetSelectKnowledgeSubject() const
{
    return KnowledgeNode::Subject(SelectedIndex());
}

// Selects without telling the owner, for a caller that already knows the document. SelectedNode
// below does the same aloud: there the owner may refuse and otherwise gets SelectedNodeChanged.
void TFamKnowledgeTreeView::SelectedKnowledge(bool ACloudAccount, const QString& AKnowledgeID)
{
    if (!FModel)
        return;
    const QModelIndex index = FModel->IndexOf(ACloudAccount, AKnowledgeID.trimmed());
    if (index.isValid())
        SelectIndex(index, true);
}

void TFamKnowledgeTreeView::SelectedNode(bool ACloudAccount, const QString& AKnowledgeID)
{
    if (!FModel || AKnowledgeID.trimmed().isEmpty())
        return;
    // A key without a node leaves the selection as it is.
    const QModelIndex index = FModel->IndexOf(ACloudAccount, AKnowledgeID.trimmed());
    if (index.isValid())
        SelectIndex(index, false);
}

bool TFamKnowledgeTreeView::Editing() const
{
    return tvKnowledge->Editing();
}

void TFamKnowledgeTreeView::EndEdit()
{
    if (Editing())
        tvKnowledge->EndEdit();
}

void TFamKnowledgeTreeView::SelectIndex(const QModelIndex& index, bool quiet)
{
    // The optional gives the suspension the life of the whole method, which a plain object inside
    // the if would not have.
    std::optional<TSuspendEvents> suspend;
    if (quiet)
        suspend.emplace(this);
    // The nodes above are opened first, otherwise the selected one would stay hidden in a closed
    // branch.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        tvKnowledge->expand(up);
    // Runs SelectionChanged before it returns, so the suspension and FChangeAllowed have to be set
    // before this call.
    tvKnowledge->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    tvKnowledge->scrollTo(index);
}

void TFamKnowledgeTreeView::SelectionChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Nothing selected (a Ctrl+click took the selection away): the open
    // document stays.
    if (FEventsSuspended || FReverting || !current.isValid())
        return;
    // FChangeAllowed is set while StartEditNew selects a node it has made: the owner has already
    // been asked by AllowChange and must not be asked twice.
    if (!FChangeAllowed &&
        !KnowledgeNode::AllowUserChange(tvKnowledge, FFolderChanging, current, previous, FReverting))
        return;
    emit SelectedNodeChanged();
}

// Asks the owner before a command makes a new node and moves the selection to it. Asking later
// would leave a new document behind on a refusal. With no handler or no selected node nothing
// stands in the way.
bool TFamKnowledgeTreeView::AllowChange()
{
    const QModelIndex index = SelectedIndex();
    if (!FFolderChanging || !index.isValid())
        return true;
    bool allow = true;
    FFolderChanging(index, allow);
    return allow;
}

// ---------------------------------------------------------------- commands

void TFamKnowledgeTreeView::StartEditNew(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The event loop runs below and may remove or move rows; a plain index would then point at the
    // wrong place.
    const QPersistentModelIndex node(index);
    // The owner allowed the change before the command ran: it only hears
    // the new selection.
    FChangeAllowed = true;
    SelectIndex(index, false);
    FChangeAllowed = false;
    // Lets the owner's reaction to the new selection and the waiting layouts finish before the
    // editor opens, as they could take the focus from it.
    QApplication::processEvents();
    if (!node.isValid() || !tvKnowledge)
        return;
    tvKnowledge->setFocus();
    tvKnowledge->edit(node);
    // Remembered only if the editor really opened, since it is the closing of that editor that
    // leads to DiscardUnnamed.
    if (tvKnowledge->Editing())
        FUnnamedKey = std::pair{node.data(TKnowledgeTreeModel::CloudAccountRole).toBool(),
                                node.data(TKnowledgeTreeModel::KnowledgeIDRole).toString()};
}

// Taking the key out leaves nothing for the next close, so a plain rename does not discard
// anything. The discard is queued because this call comes from inside the view's closeEditor,
// where a row should not vanish. The key is carried instead of an index, as rows may shift until
// then.
void TFamKnowledgeTreeView::CaptionEditClosed()
{
    const std::optional<std::pair<bool, QString>> made = std::exchange(FUnnamedKey, std::nullopt);
    if (!made)
        return;
    QMetaObject::invokeMethod(
        this, [this, made] { DiscardUnnamed(made->first, made->second); }, Qt::QueuedConnection);
}

void TFamKnowledgeTreeView::DiscardUnnamed(bool ACloudAccount, const QString& AKnowledgeID)
{
    if (!FModel || !tvKnowledge)
        return;
    const QModelIndex node = FModel->IndexOf(ACloudAccount, AKnowledgeID);
    // Open for typing again: it stays.
    if (!node.isValid() || (Editing() && tvKnowledge->currentIndex().siblingAtColumn(0) == node))
        return;
    // The model decides whether the document is still unnamed and goes; the node was looked up by
    // its key just above.
    Guarded([this, node] { FModel->DiscardUnnamed(node); });
}

void TFamKnowledgeTreeView::brbNewKnowledgeClick()
{
    // The owner is asked before anything is made. The insertion then runs suspended, so that the
    // owner hears one change, from StartEditNew, and not those the new row may cause.
    Bind();
    if (!FModel || !AllowChange())
        return;
    QModelIndex created;
    {
        TSuspendEvents suspend(this);
        created = FModel->NewChild(SelectedIndex());
    }
    StartEditNew(created);
}

void TFamKnowledgeTreeView::btnNewKnowledgeAfterClick()
{
    const QModelIndex node = SelectedIndex();
    // Any selected node will do here, a root included, whereas btnNewKnowledgeBeforeClick insists
    // on a document.
    if (!FModel || !node.isValid() || !AllowChange())
        return;
    QModelIndex created;
    {
        TSuspendEvents suspend(this);
        created = FModel->NewAfter(node);
    }
    StartEditNew(created);
}

void TFamKnowledgeTreeView::btnNewKnowledgeBeforeClick()
{
    const QModelIndex node = SelectedIndex();
    if (!FModel || !node.isValid() || !FModel->IsDocument(node) || !AllowChange())
        return;
    QModelIndex created;
    {
        TSuspendEvents suspend(this);
        created = FModel->NewBefore(node);
    }
    StartEditNew(created);
}

// On a document plain Enter adds one after it, Shift+Enter one before it and Ctrl+Enter one below
// it. On a root, or with nothing selected, Enter with any modifiers adds a child.
void TFamKnowledgeTreeView::EnterKey(Qt::KeyboardModifiers AModifiers)
{
    if (!FModel || Editing())
        return;
    const QModelIndex node = SelectedIndex();
    if (!node.isValid() || !FModel->IsDocument(node)) {
        brbNewKnowledgeClick();
        return;
    }
    // Compared as a whole and not bit by bit, so a combination such as Ctrl+Shift matches none of
    // the cases and does nothing.
    const Qt::KeyboardModifiers mods = AModifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                                     Qt::MetaModifier);
    if (mods == Qt::NoModifier)
        btnNewKnowledgeAfterClick();
    else if (mods == Qt::ShiftModifier)
        btnNewKnowledgeBeforeClick();
    else if (mods == Qt::ControlModifier)
        brbNewKnowledgeClick();
}

void TFamKnowledgeTreeView::brbRenameClick()
{
    const QModelIndex node = SelectedIndex();
    if (FModel && FModel->IsDocument(node))
        tvKnowledge->edit(node);
}

// An unchanged name is not written: opening the editor with F2 and leaving it with Enter does not
// touch the store.
void TFamKnowledgeTreeView::SaveCaption(const QModelIndex& index, const QString& text)
{
    if (FModel && FModel->IsDocument(index) && index.data().toString() != text)
        FModel->Rename(index, text);
}

void TFamKnowledgeTreeView::brbDeleteClick()
{
    const QModelIndex node = SelectedIndex();
    if (!FModel || !FModel->IsDocument(node))
        return;
    // The question runs an event loop in which the tree can change, so the node is held
    // persistently and tested again afterwards.
    const QPersistentModelIndex kept(node);
    // The question says how many documents go with it.
    const std::function<qsizetype(const QModelIndex&)> going = [&](const QModelIndex& AIndex) {
        // Counts the node itself and everything below it. A document with two children, one of
        // which has a child of its own, gives 1 + 1 + (1 + 1) = 4.
        qsizetype count = 1;
        for (int row = 0; row < FModel->rowCount(AIndex); ++row)
            count += going(FModel->index(row, 0, AIndex));
        return count;
    };
    if (!ComfirmBox(DeleteQuestion(1, going(node)), false) || !kept.isValid())
        return;
    FModel->Delete(kept);
}

void TFamKnowledgeTreeView::brbSetIconClick()
{
    const QModelIndex node = SelectedIndex();
    if (!FModel || !FModel->IsDocument(node))
        return;
    const QPersistentModelIndex kept(node);
    // The dialog starts from the present icon and puts the choice into the same variable; it is
    // stored only on a confirmed choice, with the node still there.
    int image = node.data(TKnowledgeTreeModel::ImageIndexRole).toInt();
    if (TFmSelectIndex::ShowForm(image, this) && kept.isValid())
        FModel->SetIcon(kept, image);
}

// Switches the encryption mark of the selected document. Setting it asks for a new login password
// if there is none yet and otherwise goes through at once; taking it off needs the login password.
void TFamKnowledgeTreeView::brbEncryptClick()
{
    const QModelIndex node = SelectedIndex();
    if (!FModel || !FModel->IsDocument(node))
        return;
    const QPersistentModelIndex kept(node);
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return;
    TSQLiteGlobalConfig config(center->GetDMSQLite(true));
    config.Load();
    QString stored = config.FLoginPassword ? config.FLoginPassword->AsString() : QString();
    if (PasswordHash::IsNoPassword(stored)) {
        QString password;
        // Cancelled: without a password the mark could not be taken off by one, so it is not set
        // either.
        if (!TFmNewPassword::ShowForm(password, this))
            return;
        // The login password is kept as its hash only.
        config.Save(PasswordHash::Hash(password));
        // Read back after the save, so that the check below compares with what is now held.
        stored = config.FLoginPassword ? config.FLoginPassword->AsString() : QString();
    }
    // A password dialog may have been open since the node was taken, and the document may have
    // gone meanwhile.
    if (!kept.isValid())
        return;
    if (kept.data(TKnowledgeTreeModel::EncrypteRole).toBool()) {
        // Wrong entries, however many, leave the mark on: only the main
        // window's own prompt ends the program.
        if (TFmEnterPassword::ShowForm(stored, this) == epOk && kept.isValid())
            FModel->SetLocked(kept, false);
    } else {
        FModel->SetLocked(kept, true);
    }
}

void TFamKnowledgeTreeView::brbMaximClick()
{
    if (FModel)
        FModel->ToggleMaxim(SelectedIndex());
}

void TFamKnowledgeTreeView::brbSuccKnowledgeClick()
{
    if (FModel)
        FModel->ToggleSuccKnowledge(SelectedIndex());
}

void TFamKnowledgeTreeView::brbMoveUpClick()
{
    const QModelIndex node = SelectedIndex();
    // The selected node is asked for anew after the move, because the index taken before it
    // describes the old row. The tree scrolls only when something moved.
    if (FModel && FModel->MoveUp(node))
        tvKnowledge->scrollTo(SelectedIndex());
}

void TFamKnowledgeTreeView::brbMoveDownClick()
{
    const QModelIndex node = SelectedIndex();
    if (FModel && FModel->MoveDown(node))
        tvKnowledge->scrollTo(SelectedIndex());
}

void TFamKnowledgeTreeView::brbRefreshClick()
{
    Bind();
    if (!FModel)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool cloud = true;
    // The account and key are kept and not the index, which does not outlive the rebuilding of the
    // rows.
    const QString key = GetSelectKnowledgeID(cloud);
    try {
        TSuspendEvents suspend(this);
        FModel->Refresh();
        const QModelIndex index = FModel->IndexOf(cloud, key);
        // A document that is gone leaves nothing to select, and the owner is not told, as events
        // are suspended here.
        if (index.isValid())
            SelectIndex(index, true);
    } catch (...) {
        // The wait cursor is taken off before the exception travels on, so that the error message
        // appears under the normal one.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// Visits the whole tree below parent with a list of its own in place of recursion, so deep trees
// do not use up the call stack. An invalid parent starts at the account roots.
void TFamKnowledgeTreeView::SetAllExpanded(const QModelIndex& parent, bool expanded)
{
    // Node by node, so that the view reports (and the binding records)
    // each one.
    std::vector<QModelIndex> pending;
    for (int row = 0; row < FModel->rowCount(parent); ++row)
        pending.push_back(FModel->index(row, 0, parent));
    while (!pending.empty()) {
        const QModelIndex index = pending.back();
        pending.pop_back();
        const int children = FModel->rowCount(index);
        // A leaf has nothing to open or close, so no state is recorded for it.
        if (children == 0)
            continue;
        if (expanded)
            tvKnowledge->expand(index);
        else
            tvKnowledge->collapse(index);
        // Children are visited when collapsing too; otherwise the inner nodes would come back open
        // when their parent is opened again.
        for (int row = 0; row < children; ++row)
            pending.push_back(FModel->index(row, 0, index));
    }
}

void TFamKnowledgeTreeView::brbFullCollapseClick()
{
    if (FModel)
        SetAllExpanded(QModelIndex(), false);
}

void TFamKnowledgeTreeView::brbFullExpandClick()
{
    if (FModel)
        SetAllExpanded(QModelIndex(), true);
}

// Sets the entries that depend on a node from the model's answer for the selected one. With no
// node the default state is used and these entries are off; refresh, collapse and expand are not
// touched.
void TFamKnowledgeTreeView::pmKnowledgePopup()
{
    const QModelIndex node = SelectedIndex();
    const bool any = FModel && node.isValid();
    const TKnowledgeMenuState state = any ? FModel->MenuState(node) : TKnowledgeMenuState();
    brbRename->setEnabled(any && state.Rename);
    brbDelete->setEnabled(any && state.Delete);
    brbSetIcon->setEnabled(any && state.SetIcon);
    brbMoveUp->setEnabled(any && state.MoveUp);
    brbMoveDown->setEnabled(any && state.MoveDown);
    btnNewKnowledgeBefore->setEnabled(any && state.NewBefore);
    btnNewKnowledgeAfter->setEnabled(any && state.NewAfter);
    brbEncrypt->setEnabled(any && state.Encrypt);
    brbEncrypt->setChecked(any && state.EncryptPressed);
    brbMaxim->setChecked(any && state.MaximPressed);
    brbSuccKnowledge->setChecked(any && state.SuccKnowledgePressed);
    brbMaxim->setEnabled(any);
    brbSuccKnowledge->setEnabled(any);
    brbNewKnowledge->setEnabled(any);
}

bool TFamKnowledgeTreeView::DragOverNode(const QModelIndex& ATarget) const
{
    return FModel && FModel->CanDrop(SelectedIndex(), ATarget);
}

bool TFamKnowledgeTreeView::DropOnNode(const QModelIndex& ATarget)
{
    const QModelIndex source = SelectedIndex();
    // Tested again at the drop itself: the tree may have changed since the last move of the mouse.
    if (!FModel || !FModel->CanDrop(source, ATarget))
        return false;
    // The move can shift the target's row. With the source in row 1 and the target in row 3 of the
    // same parent, the target is in row 2 once the source has moved into it.
    const QPersistentModelIndex target(ATarget);
    const bool done = FModel->Drop(source, ATarget);
    // Opened so that the document just dropped can be seen. The target may be gone after the move,
    // hence the test.
    if (done && target.isValid())
        tvKnowledge->expand(target);
    return done;
}

// The outermost frame for commands started from Qt events, where an exception must not travel on
// through the event loop. A failure that TDamageWatch takes gets no message here; others are shown
// as text. Exceptions not derived from std::exception pass through.
void TFamKnowledgeTreeView::Guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        if (!TDamageWatch::Take(e))
            ErrorBox(LoggedErrorText(e));
    }
}
