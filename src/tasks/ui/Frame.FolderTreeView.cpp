/*
 * Draws the folders, projects and meetings of the two accounts as a tree and turns menu commands,
 * keys and drags into calls on FDataMgrFolderProject. Bind puts one item model over that manager's
 * table, so it has to be set before the tree is generated or registered. NodeData then turns a
 * model index into the record that painting, commands and drops work from. Commands change the
 * manager rather than the view, and Guarded reports their errors and finishes with KeepSelection.
 * FSelectedKey holds the chosen node by account and ID, while FRemoving and FEventsSuspended keep
 * removals and builds from passing as choices of the user.
 */
#include "tasks/ui/Frame.FolderTreeView.h"

#include "core/DataMgr.Center.h"
#include "core/TreeStateBinding.h"
#include "core/TextTools.h"
#include "core/UserErrorText.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/MessageBoxes.h"
#include "forms/ViewDrag.h"
#include "forms/WaitCursor.h"
#include "platform/Clock.h"
#include "platform/MemDataModel.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/SQLite.Task.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

const QString FieldTaskID = QStringLiteral("TaskID");
const QString FieldSubject = QStringLiteral("Subject");
const QString FieldOrderIndex = QStringLiteral("OrderIndex");

// A cell of a row of the dataset by field name; invalid when the field
// does not exist.
QVariant Cell(const TMemData& data, int slot, const QString& field)
{
    const TMemField* f = data.FindField(field);
    return f ? data.SlotValue(slot, f->Index()) : QVariant();
}

// A type other than folder or project comes out as a meeting, so a row with an unexpected type
// still gets a kind and a picture. NodeData sorts out the account roots before it asks here.
TFolderProjectType KindOfGTDType(int gtdType)
{
    switch (gtdType) {
    case gtdFolder:
        return fptFolder;
    case gtdProject:
        return fptProject;
    default:
        return fptMeeting;
    }
}

// The way back from KindOfGTDType for the three kinds that are stored as tasks. The two account
// roots have no such type and give gtdNone.
TGTDType GTDTypeOfKind(TFolderProjectType kind)
{
    switch (kind) {
    case fptFolder:
        return gtdFolder;
    case fptProject:
        return gtdProject;
    case fptMeeting:
        return gtdMeeting;
    default:
        return gtdNone;
    }
}

// The roots stand for the accounts and are not tasks. Renaming, dragging, moving, opening and
// deleting test this first and leave a root alone.
bool IsRoot(const TFolderProjectData& data)
{
    return data.FolderProjectType == fptCloudAccount || data.FolderProjectType == fptLocalAccount;
}

// The kinds that take no folder below them. NewChild, NewSibling and CanDropNode apply the same
// rule, so a change here has to suit all three.
bool IsProjectOrMeeting(const TFolderProjectData& data)
{
    return data.FolderProjectType == fptProject || data.FolderProjectType == fptMeeting;
}

// Kinds other than project return from the first switch. A project goes on to the second, where a
// ProjectType that is neither sequence nor single, pjtNone included, gets the parallel picture.
int ImageOf(const TFolderProjectData& data)
{
    switch (data.FolderProjectType) {
    case fptCloudAccount:
        return piCloudRoot;
    case fptLocalAccount:
        return piLocalRoot;
    case fptFolder:
        return piFolder;
    case fptMeeting:
        return piMeeting;
    case fptProject:
        break;
    }
    switch (data.ProjectType) {
    case pjtSequence:
        return piSequenceProject;
    case pjtSingle:
        return piSingleProject;
    default:
        return piParallelProject;
    }
}

} // namespace

// One set of hooks for the whole program, made at the first call and handed out by reference so
// that it can be filled in from outside. A hook may be empty, and the commands test it before
// calling it.
TFolderTreeHooks& FolderTreeHooks()
{
    static TFolderTreeHooks hooks;
    return hooks;
}

// Builds and syncs keep the owner's selection handler and the recording of
// expanded nodes out of what they do.
class TFamFolderTreeView::TSuspendEvents {
public:
    // A count and not a flag, so that scopes can nest: when an inner one takes it from 2 to 1, the
    // events stay off until the outer one ends as well.
    explicit TSuspendEvents(TFamFolderTreeView* frame) : FFrame(frame) { ++FFrame->FEventsSuspended; }
    ~TSuspendEvents() { --FFrame->FEventsSuspended; }
    // A copy would count down once more than was counted up, and the events would come back too
    // early or the count go below zero.
    TSuspendEvents(const TSuspendEvents&) = delete;
    TSuspendEvents& operator=(const TSuspendEvents&) = delete;

private:
    TFamFolderTreeView* FFrame;
};

// ---------------------------------------------------------------- tree view

const QString TFolderTreeWidget::NodeMimeType = QStringLiteral("application/x-daymark-folder-node");

TFolderTreeWidget::TFolderTreeWidget(TFamFolderTreeView* frame) : QTreeView(frame), FFrame(frame)
{
    setObjectName(QStringLiteral("tvFolder"));
}

void TFolderTreeWidget::mousePressEvent(QMouseEvent* event)
{
    // A right click selects the node under the mouse, as a left one does.
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            setCurrentIndex(index);
        // The base class does not see a right press, so one on empty space leaves the current node
        // as it was and the menu then applies to that node.
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TFolderTreeWidget::keyPressEvent(QKeyEvent* event)
{
    // While a caption is being typed, Enter is left to the base view and makes no new node.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !Editing()) {
        // Enter on the number pad carries KeypadModifier, which is not a key the user holds down.
        FFrame->EnterKey(event->modifiers() & ~Qt::KeypadModifier);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TFolderTreeWidget::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The base class ends the edit first. The frame then looks whether the editor belonged to a
    // node just made, which is taken away again if it was left without a caption.
    QTreeView::closeEditor(editor, hint);
    if (FFrame)
        FFrame->CaptionEditClosed();
}

void TFolderTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // The commands are brought up to date before the menu opens, so that what it offers fits the
    // current node and its present neighbours.
    FFrame->UpdateCommands();
    FFrame->pmFolderTreeView->exec(event->globalPos());
}

void TFolderTreeWidget::startDrag(Qt::DropActions)
{
    // Called by the view's own move handling (ViewDrag).
    const std::optional<TFolderProjectData> data = FFrame->NodeData(currentIndex());
    // An account root cannot be dragged, and neither can an index without a row behind it.
    if (!data || IsRoot(*data))
        return;
    auto* mime = new QMimeData;
    // The data is the account's digit, a dash and the task's ID: a node with ID ABC travels as
    // 1-ABC from the cloud account and as 0-ABC from the local one.
    mime->setData(NodeMimeType, (data->CloudAccount ? QByteArrayLiteral("1-") : QByteArrayLiteral("0-")) +
                                    data->TaskID.toUtf8());
    const TDMIcon* icons = DMIcon();
    ViewDrag::Run(this, icons ? icons->imgProject.Pixmap(ImageOf(*data)) : QPixmap(), mime);
    // The target is forgotten with the end of the drag, so that a later question for the drop
    // target does not get a node from this one.
    FDropTarget = QModelIndex();
}

QModelIndexList TFolderTreeWidget::selectedIndexes() const
{
    return ViewDrag::ShownSelection(this);
}

// Gives the frame one source to compare with tvFolder: the tree itself when ViewDrag knows the
// drag as its own, else the source Qt names. DragOverNode and DropOnNode choose between an inner
// move and a foreign drop by it.
QObject* TFolderTreeWidget::DragSource(const QDropEvent* event)
{
    return ViewDrag::IsFrom(event, this) ? this : event->source();
}

void TFolderTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    QTreeView::dragEnterEvent(event);
    // Taken at once so that the moves follow; each move decides.
    event->accept();
}

void TFolderTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    // The view scrolls and opens nodes under a waiting drag.
    QTreeView::dragMoveEvent(event);
    // Stored before the frame is asked, because a handler for foreign drags may want to know the
    // node under the mouse through GetDropTargetNodeData.
    FDropTarget = indexAt(event->position().toPoint());
    if (FFrame->DragOverNode(DragSource(event), FDropTarget, event))
        event->acceptProposedAction();
    else
        ViewDrag::Refuse(event);
}

void TFolderTreeWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    FDropTarget = QModelIndex();
    QTreeView::dragLeaveEvent(event);
}

void TFolderTreeWidget::dropEvent(QDropEvent* event)
{
    // The base class's dropEvent is not called, since it would hand the data to the model. What it
    // would tidy up is done here: scrolling stops, the dragging state ends and the drop indicator
    // is painted over.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    FDropTarget = indexAt(event->position().toPoint());
    if (FFrame->DropOnNode(DragSource(event), FDropTarget, event))
        event->acceptProposedAction();
    else
        event->ignore();
    FDropTarget = QModelIndex();
}

// ---------------------------------------------------------------- delegate

TFolderTreeDelegate::TFolderTreeDelegate(TFamFolderTreeView* frame) : QStyledItemDelegate(frame), FFrame(frame) {}

// A null result means that no editor opens. This is where an edit on an account root is refused,
// whichever command asked for it.
QWidget* TFolderTreeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    const std::optional<TFolderProjectData> data = FFrame ? FFrame->NodeData(index) : std::nullopt;
    if (!data || IsRoot(*data))
        return nullptr;
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // Remembered for EndEdit, which has to name the editor when it commits the text from outside.
    FEditor = editor;
    return editor;
}

// The text is not written into the item model. It goes through SaveCaption to the data manager,
// which stores it, and the tree shows it from the table.
void TFolderTreeDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && FFrame)
        FFrame->SaveCaption(index, line->text());
}

// Works out the look of a row without painting it. The option starts from the tree's palette and
// font, as a view's would, and initStyleOption puts the row's own style on top.
QStyleOptionViewItem TFolderTreeDelegate::StyleOf(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    option.initFrom(FFrame->tvFolder);
    option.font = FFrame->tvFolder->font();
    initStyleOption(&option, index);
    return option;
}

void TFolderTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!FFrame)
        return;
    const std::optional<TFolderProjectData> data = FFrame->NodeData(index);
    if (!data)
        return;
    // The caption of a root is the account's name, asked for at each paint, and not the Subject of
    // its row.
    if (IsRoot(*data))
        option->text = TDataMgrCenter::GetAccountName(data->CloudAccount);
    if (const TDMIcon* icons = DMIcon()) {
        option->icon = icons->imgProject.Icon(ImageOf(*data));
        // The icon is set by hand here, so the feature flag has to be set too, or the style leaves
        // no room for the icon and does not draw it.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = icons->imgProject.Size();
    }
    // Asked at every paint: a change of the options, of the default
    // account or of the clock shows at once.
    const TRowStyle style = FFrame->FRowStyle.Style(FFrame->RowStateOf(index));
    option->font.setBold(style.Bold);
    option->font.setStrikeOut(style.StrikeOut);
    // A style without a colour of its own falls back to the tree's normal text colour. It is
    // written to the Text role, which item views use for rows that are not selected.
    const QColor color = style.Color.isValid() ? style.Color : FFrame->tvFolder->palette().color(QPalette::WindowText);
    option->palette.setColor(QPalette::Text, color);
}

// ---------------------------------------------------------------- frame

TFamFolderTreeView::TFamFolderTreeView(QWidget* AOwner)
    : TFamBase(AOwner), FRowStyle(TTaskRowStyleRules::FolderTree())
{
    setObjectName(QStringLiteral("FamFolderTreeView"));
    tvFolder = new TFolderTreeWidget(this);
    tvFolder->setHeaderHidden(true);
    tvFolder->setSelectionMode(QAbstractItemView::SingleSelection);
    // Neither a click nor a key of the view itself starts an edit. Captions open through edit() in
    // brbRenameClick and StartEditNew, which check the row first, and a double click is left free
    // for expanding.
    tvFolder->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvFolder->setDragEnabled(true);
    ViewDrag::HoldDoubleClick(tvFolder);
    tvFolder->setAcceptDrops(true);
    tvFolder->setDropIndicatorShown(true);
    tvFolder->setDragDropMode(QAbstractItemView::DragDrop);
    // In milliseconds: a closed node opens when a drag rests on it for 0.8 seconds, so that a node
    // can be dropped further down.
    tvFolder->setAutoExpandDelay(800);
    // Lets the view measure one row and use its height for the others, so the rows have to stay
    // equally high.
    tvFolder->setUniformRowHeights(true);
    tvFolder->setExpandsOnDoubleClick(true);
    FDelegate = new TFolderTreeDelegate(this);
    tvFolder->setItemDelegate(FDelegate);
    // On a later turn: an editor also closes when its window is being
    // torn down, and the workspace is past hearing of it then.
    connect(FDelegate, &QAbstractItemDelegate::closeEditor, this, [this] {
        // The key is taken out and cleared in one step, so one new node is announced at most once
        // and the closing of an ordinary rename announces nothing.
        const std::optional<std::pair<bool, QString>> made = std::exchange(FQuietNewKey, std::nullopt);
        if (!made)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, made] {
                // The state is looked at again because time has passed since the editor closed. If
                // the user has moved to another node meanwhile, CurrentChanged has announced that
                // one, and the new node is no longer the selection to tell of.
                if (FEventsSuspended || !tvFolder)
                    return;
                const std::optional<TFolderProjectData> data = NodeData(CurrentNode());
                if (data && data->CloudAccount == made->first && data->TaskID == made->second)
                    emit SelectedNodeChanged();
            },
            Qt::QueuedConnection);
    });
    // The selection stays visible when the tree loses the focus.
    QPalette palette = tvFolder->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    tvFolder->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvFolder);

    pmFolderTreeView = new QMenu(this);
    pmFolderTreeView->setObjectName(QStringLiteral("pmFolderTreeView"));
    // Makes one command, gives it its shortcut and icon and appends it to the menu, so the order
    // of the calls below is the order of the menu. An image of -1 means no icon.
    const auto action = [this](const char* name, const QString& caption, const QKeySequence& key,
                               void (TFamFolderTreeView::*handler)(), int image = -1) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // Only while the tree has the focus: the same keys mean other
            // things elsewhere (Ctrl+F searches the next-action list).
            a->setShortcutContext(Qt::WidgetShortcut);
            // A shortcut with the widget context works through the widget the action is added to.
            // Being in the menu alone would not make the key work in the tree.
            tvFolder->addAction(a);
        }
        if (image >= 0) {
            if (const TDMIcon* icons = DMIcon())
                a->setIcon(icons->imgProject.Icon(image));
        }
        // The handler is captured by value because the connection outlives this call. Going
        // through Guarded means that a command's exception ends in a message and does not pass
        // through Qt's signal handling.
        connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        pmFolderTreeView->addAction(a);
        return a;
    };
    brbNewFolder = action("brbNewFolder", QStringLiteral("新建文件夹"), QKeySequence(Qt::CTRL | Qt::Key_F),
                          &TFamFolderTreeView::brbNewFolderClick, piFolder);
    brbNewProject = action("brbNewProject", QStringLiteral("新建项目"), QKeySequence(Qt::CTRL | Qt::Key_P),
                           &TFamFolderTreeView::brbNewProjectClick, piParallelProject);
    brbNewMeeting = action("brbNewMeeting", QStringLiteral("新建会议"), QKeySequence(Qt::CTRL | Qt::Key_M),
                           &TFamFolderTreeView::brbNewMeetingClick, piMeeting);
    pmFolderTreeView->addSeparator();
    brbOpen = action("brbOpen", QStringLiteral("打开"), QKeySequence(Qt::CTRL | Qt::Key_O),
                     &TFamFolderTreeView::brbOpenClick);
    brbRename = action("brbRename", QStringLiteral("重命名"), QKeySequence(Qt::Key_F2),
                       &TFamFolderTreeView::brbRenameClick);
    brbDelete = action("brbDelete", QStringLiteral("删除"), QKeySequence(Qt::Key_Delete),
                       &TFamFolderTreeView::brbDeleteClick);
    pmFolderTreeView->addSeparator();
    brbMoveUp = action("brbMoveUp", QStringLiteral("往上移"), QKeySequence(Qt::CTRL | Qt::Key_U),
                       &TFamFolderTreeView::brbMoveUpClick);
    brbMoveDown = action("brbMoveDown", QStringLiteral("往下移"), QKeySequence(Qt::CTRL | Qt::Key_D),
                         &TFamFolderTreeView::brbMoveDownClick);
    pmFolderTreeView->addSeparator();
    brbRefresh = action("brbRefresh", QStringLiteral("刷新"), QKeySequence(Qt::Key_F5),
                        &TFamFolderTreeView::brbRefreshClick);
    brbFullCollapse = action("brbFullCollapse", QStringLiteral("全部折叠"), QKeySequence(),
                             &TFamFolderTreeView::brbFullCollapseClick);
    brbFullExpand = action("brbFullExpand", QStringLiteral("全部展开"), QKeySequence(),
                           &TFamFolderTreeView::brbFullExpandClick);
    brbShowCompleted = action("brbShowCompleted", QStringLiteral("显示已完成文件夹"), QKeySequence(),
                              &TFamFolderTreeView::brbShowCompletedClick);
    // Qt switches the tick before it sends triggered, so brbShowCompletedClick already reads the
    // state the user wants.
    brbShowCompleted->setCheckable(true);
    pmFolderTreeView->addSeparator();
    brbOptions = action("brbOptions", QStringLiteral("选项"), QKeySequence(), &TFamFolderTreeView::brbOptionsClick);

    connect(tvFolder, &QTreeView::expanded, this, [this](const QModelIndex& index) { NodeExpandedChanged(index, true); });
    connect(tvFolder, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { NodeExpandedChanged(index, false); });
}

TFamFolderTreeView::~TFamFolderTreeView()
{
    // The view model forgets a dataset that is destroyed: a model freed
    // before its tree (a data centre freed first) is not touched.
    const bool modelAlive = FModel && FModel->MemData();
    // Another tree may have registered since. The entry is cleared only while it still names this
    // frame, so that the other tree stays registered.
    if (FRegistered && modelAlive && FDataMgrFolderProject->ActiveFolderTreeView() == this)
        FDataMgrFolderProject->SetActiveFolderTreeView(nullptr);
    // The binding works on FModel, a child of the frame that is destroyed later by QObject, so the
    // binding has to go first.
    delete FBinding;
    FBinding = nullptr;
    // The view goes while the frame is whole: closing an open caption
    // editor commits it, and the frame is past taking it (the edit is
    // dropped).
    FDelegate->Detach();
    // Nor is the workspace told of a node made just now.
    disconnect(FDelegate, &QAbstractItemDelegate::closeEditor, this, nullptr);
    FQuietNewKey.reset();
    delete tvFolder;
    tvFolder = nullptr;
}

void TFamFolderTreeView::SetDataMgrFolderProject(TDataMgrFolderProject* value)
{
    // Once bound, FModel and its connections belong to the first manager's table. Setting the same
    // manager again is allowed, which lets OpenForWorkspace run repeatedly, and before Bind the
    // manager may still be changed.
    if (FModel && value != FDataMgrFolderProject)
        throw std::logic_error("A folder tree shows one model for its whole life");
    FDataMgrFolderProject = value;
}

// Null when there is no data centre, no folder model or no registered tree, and also when the
// registered object is of another class. Callers have to test the result.
TFamFolderTreeView* TFamFolderTreeView::ActiveFolderTreeView()
{
    const TDataMgrCenter* center = DataMgrCenter();
    const auto* model = center ? center->DataMgr<TDataMgrFolderProject>(dmFolderProject) : nullptr;
    return model ? dynamic_cast<TFamFolderTreeView*>(model->ActiveFolderTreeView()) : nullptr;
}

// Tells where a new record made elsewhere belongs. With a root selected the parent ID is empty and
// the result is still true, as the account is known. On false both output parameters keep their
// old values.
bool TFamFolderTreeView::ActiveTreeNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    const TFamFolderTreeView* tree = ActiveFolderTreeView();
    const std::optional<TFolderProjectData> node = tree ? tree->GetSelectedNodeData() : std::nullopt;
    if (!node)
        return false;
    AParentID = tree->GetSelectedTaskID();
    ACloudAccount = node->CloudAccount;
    return true;
}

void TFamFolderTreeView::RegisterActive()
{
    if (!FDataMgrFolderProject)
        return;
    // Bound before it is registered, so that a tree found through ActiveFolderTreeView already has
    // its model and can answer for its selection.
    Bind();
    FDataMgrFolderProject->SetActiveFolderTreeView(this);
    FRegistered = true;
}

// ---------------------------------------------------------------- binding

void TFamFolderTreeView::Bind()
{
    // The model is built once. Later calls return here, which lets both GenerateTreeView overloads
    // and RegisterActive call Bind without knowing which of them comes first.
    if (FModel || !FDataMgrFolderProject)
        return;
    // Setting the model and restoring the open nodes changes the current node and the expansion.
    // None of that is the user's doing, so it is neither announced nor recorded.
    TSuspendEvents suspend(this);
    FModel = new TMemDataModel(FDataMgrFolderProject->MemData(), this);
    FModel->SetReadOnly(false);
    FModel->SetParentKeyFields(TDataMgrFolderProject::TreeParentKeyFields());
    ApplyFilter();
    // Before the view connects its own: a removal is known here before the
    // view moves the current node away from the removed row.
    const auto removing = [this] { ++FRemoving; };
    // Held at zero, so that an end signal without its beginning cannot make the count negative and
    // upset the next removal.
    const auto removed = [this] { FRemoving = std::max(0, FRemoving - 1); };
    connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, removing);
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, removed);
    connect(FModel, &QAbstractItemModel::layoutAboutToBeChanged, this, removing);
    connect(FModel, &QAbstractItemModel::layoutChanged, this, removed);
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, removing);
    connect(FModel, &QAbstractItemModel::modelReset, this, removed);
    // setModel gives the view a new selection model, so the connection to currentChanged below has
    // to come after it.
    tvFolder->setModel(FModel);
    // After the view's header heard of the new columns.
    connect(FModel, &QAbstractItemModel::modelReset, this, &TFamFolderTreeView::ApplyColumns);
    ApplyColumns();
    connect(tvFolder->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { CurrentChanged(current); });
    if (TDataMgrCenter* center = DataMgrCenter()) {
        if (auto* states = center->DataMgr<TDataMgrFolderProjectTree>(dmFolderProjectTree)) {
            // The callback expands through the view while events are suspended, so restoring the
            // remembered nodes does not record them a second time.
            FBinding = new TTreeStateBinding(FModel, states, TDataMgrFolderProjectTree::NodeKeys(FModel),
                                             [this](const QModelIndex& index) { tvFolder->setExpanded(index, true); });
            FBinding->Restore();
        }
    }
}

// Runs again after a model reset, because a reload can bring other columns and the header then
// forgets what was hidden. Columns are looked up by name for the same reason.
void TFamFolderTreeView::ApplyColumns()
{
    if (!FModel)
        return;
    // Sorted by OrderIndex (kept by name over reloads); only the caption
    // shows, with the tree drawn in it.
    const int orderColumn = FModel->ColumnOfField(FieldOrderIndex);
    if (orderColumn >= 0 && FModel->SortColumn() != orderColumn)
        FModel->sort(orderColumn, Qt::AscendingOrder);
    const int subjectColumn = FModel->ColumnOfField(FieldSubject);
    if (subjectColumn < 0)
        return;
    for (int column = 0; column < FModel->columnCount(); ++column)
        tvFolder->setColumnHidden(column, column != subjectColumn);
    // Qt draws the branches in the first column unless told otherwise. That column may be hidden
    // here, and the indentation and the expand marks would go with it.
    tvFolder->setTreePosition(subjectColumn);
    tvFolder->header()->setSectionResizeMode(subjectColumn, QHeaderView::Stretch);
}

void TFamFolderTreeView::ApplyFilter()
{
    if (!FModel)
        return;
    bool showCloud = true;
    bool showLocal = true;
    // A tree made for one account ignores the options that hide accounts. With FOnlyAccount true,
    // showCloud is true and showLocal false, so the local rows go even if the options show them.
    if (FOnlyAccount) {
        showCloud = *FOnlyAccount;
        showLocal = !*FOnlyAccount;
    } else if (const TDataMgrCenter* center = DataMgrCenter()) {
        showCloud = !center->CloudAccountHide();
        showLocal = !center->LocalAccountHide();
    }
    if (showCloud && showLocal) {
        // The filter is cleared only when there is one, which spares the model a needless rebuild
        // at repeated calls.
        if (FModel->HasFilter())
            FModel->SetFilter({});
        return;
    }
    // Every row of an account hangs under its root: filtering the rows by
    // account hides whole sub-trees.
    FModel->SetFilter([showCloud, showLocal](const TMemData& data, int slot) {
        // The two flags are copied into the filter, which lives on after this call. A changed
        // option therefore takes effect when ApplyFilter runs again.
        const bool cloud = Cell(data, slot, QStringLiteral("CloudAccount")).toBool();
        return cloud ? showCloud : showLocal;
    });
}

bool TFamFolderTreeView::OpenForWorkspace(bool ASelectedCloudAccount, const QString& ASelectedTaskID)
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return false;
    SetDataMgrFolderProject(center->DataMgr<TDataMgrFolderProject>(dmFolderProject));
    GenerateTreeView(ASelectedCloudAccount, ASelectedTaskID);
    // The node asked for may be gone or hidden by the filter. Then the root of the default account
    // is taken, quietly as well, so the caller has to read the selection itself. True means that a
    // data centre exists, not that a node is selected.
    if (!GetSelectedNodeData()) {
        const bool cloudDefault = center->CloudAccountDefault();
        SelectNode(cloudDefault, AccountRootID(cloudDefault), true);
    }
    return true;
}

void TFamFolderTreeView::GenerateTreeView(bool ASelectedCloudAccount, const QString& ASelectedTaskID)
{
    if (!FDataMgrFolderProject)
        return;
    FOnlyAccount.reset();
    const bool first = !FModel;
    Bind();
    ApplyFilter();
    // The node passed in counts the first time or when nothing is current. Later calls leave the
    // user on the node chosen meanwhile.
    if (first || !CurrentNode().isValid())
        SelectNode(ASelectedCloudAccount, ASelectedTaskID, true);
}

// Shows a single account with its root open and, unlike the other overload, selects no node. The
// choice of account holds until the other overload resets it.
void TFamFolderTreeView::GenerateTreeView(bool ACloudAccount)
{
    if (!FDataMgrFolderProject)
        return;
    FOnlyAccount = ACloudAccount;
    Bind();
    ApplyFilter();
    ExpandQuietly(ACloudAccount ? CloudAccountNode() : LocalAccountNode());
}

void TFamFolderTreeView::ExpandQuietly(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // Opened by the program and not by the user, so the expansion is not written to the remembered
    // state.
    TSuspendEvents suspend(this);
    tvFolder->setExpanded(index, true);
}

// ---------------------------------------------------------------- nodes

int TFamFolderTreeView::SlotOf(const QModelIndex& index) const
{
    // An index of another model, or one from before the model existed, gives NoSlot. The rest of
    // the frame relies on this to recognise an index it cannot use.
    if (!FModel || !index.isValid() || index.model() != FModel)
        return TMemData::NoSlot;
    const TMemData* data = FModel->MemData();
    return data ? data->SlotOfBookmark(FModel->BookmarkOfIndex(index)) : TMemData::NoSlot;
}

// Reads the record afresh from the table at each call, so the result is a snapshot: it does not
// follow later changes, and it stays usable after the index has gone stale.
std::optional<TFolderProjectData> TFamFolderTreeView::NodeData(const QModelIndex& index) const
{
    const int slot = SlotOf(index);
    if (slot == TMemData::NoSlot)
        return std::nullopt;
    const TMemData& data = *FModel->MemData();
    TFolderProjectData node;
    node.TaskID = Cell(data, slot, FieldTaskID).toString();
    node.CloudAccount = Cell(data, slot, QStringLiteral("CloudAccount")).toBool();
    const int gtdType = Cell(data, slot, QStringLiteral("GTDType")).toInt();
    // A root needs both signs, no type and one of the reserved IDs. Its account is then taken from
    // the ID and the other values are filled in here, with the cloud root at order 1 before the
    // local one at 2.
    if (gtdType == gtdNone && IsAccountRootID(node.TaskID)) {
        node.CloudAccount = SameKeyText(node.TaskID, CloudRootID);
        node.FolderProjectType = node.CloudAccount ? fptCloudAccount : fptLocalAccount;
        node.ProjectType = pjtNone;
        node.OrderIndex = node.CloudAccount ? 1 : 2;
        node.Status = 0;
        const QDateTime now = Platform::Clock().Now();
        node.CreateDT = node.StartDT = node.ScheduleDT = node.EndDT = now;
        return node;
    }
    node.FolderProjectType = KindOfGTDType(gtdType);
    node.ProjectType = static_cast<TProjectType>(Cell(data, slot, QStringLiteral("ProjectType")).toInt());
    node.ParentID = Cell(data, slot, QStringLiteral("ParentID")).toString();
    node.OrderIndex = Cell(data, slot, FieldOrderIndex).toInt();
    node.Status = Cell(data, slot, QStringLiteral("Status")).toInt();
    node.CreateDT = Cell(data, slot, QStringLiteral("CreateDT")).toDateTime();
    node.StartDT = Cell(data, slot, QStringLiteral("StartDT")).toDateTime();
    node.ScheduleDT = Cell(data, slot, QStringLiteral("ScheduleDT")).toDateTime();
    node.EndDT = Cell(data, slot, QStringLiteral("EndDT")).toDateTime();
    return node;
}

TTaskRowState TFamFolderTreeView::RowStateOf(const QModelIndex& index) const
{
    const int slot = SlotOf(index);
    return slot == TMemData::NoSlot ? TTaskRowState() : TTaskRowStyle::StateOf(*FModel->MemData(), slot);
}

// Asks the database and not the table on screen, which can still show a row that was deleted
// elsewhere. Commands call this before they write, so that they do not work on such a row. A root
// is live without a query, as it is no stored task.
bool TFamFolderTreeView::RowLive(const TFolderProjectData& data)
{
    if (IsRoot(data))
        return true;
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return false;
    TSQLiteTask task(center->GetDMSQLite(data.CloudAccount));
    return task.LoadTask(data.TaskID) && task.FDeleteFlag->AsInteger() == 0;
}

QString TFamFolderTreeView::NodeCaption(const QModelIndex& index) const
{
    const std::optional<TFolderProjectData> data = NodeData(index);
    if (!data)
        return {};
    if (IsRoot(*data))
        return TDataMgrCenter::GetAccountName(data->CloudAccount);
    return Cell(*FModel->MemData(), SlotOf(index), FieldSubject).toString();
}

QModelIndex TFamFolderTreeView::NodeOf(bool ACloudAccount, const QString& ATaskID) const
{
    // An empty ID finds nothing. GetSelectedTaskID gives an empty ID for a root, so roots have to
    // be looked up by their own reserved IDs.
    if (!FModel || !FDataMgrFolderProject || ATaskID.isEmpty())
        return {};
    QModelIndex index = FModel->IndexOfBookmark(FDataMgrFolderProject->BookmarkOfTask(ACloudAccount, ATaskID));
    if (index.isValid())
        return index;
    // The key index compares exactly; keys written by hand may differ in
    // the case of their letters.
    const TMemData& data = *FModel->MemData();
    if (!data.Active())
        return {};
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
        // The ID counts together with its account, so a row of the other account with the same ID
        // is passed over.
        if (Cell(data, slot, QStringLiteral("CloudAccount")).toBool() == ACloudAccount &&
            SameKeyText(Cell(data, slot, FieldTaskID).toString(), ATaskID))
            return FModel->IndexOfBookmark(data.SlotBookmark(slot));
    }
    return {};
}

QModelIndex TFamFolderTreeView::CloudAccountNode() const
{
    return NodeOf(true, CloudRootID);
}

QModelIndex TFamFolderTreeView::LocalAccountNode() const
{
    return NodeOf(false, LocalRootID);
}

QModelIndex TFamFolderTreeView::FirstNode() const
{
    return FModel ? FModel->index(0, 0) : QModelIndex();
}

// Walks the tree from top to bottom, whether nodes are open or closed: first child, else the next
// sibling of the node or of its nearest ancestor that has one. With A holding B and C, and D after
// A, the order is A, B, C, D and then an invalid index.
QModelIndex TFamFolderTreeView::NextNode(const QModelIndex& index) const
{
    if (!FModel || !index.isValid())
        return {};
    if (FModel->rowCount(index) > 0)
        return FModel->index(0, 0, index);
    for (QModelIndex x = index; x.isValid(); x = x.parent()) {
        const QModelIndex next = x.siblingAtRow(x.row() + 1);
        if (next.isValid())
            return next;
    }
    return {};
}

QModelIndex TFamFolderTreeView::CurrentNode() const
{
    if (!FModel)
        return {};
    const QModelIndex current = tvFolder->currentIndex();
    // The view's current index lies in the caption's column, while children hang under column 0 in
    // Qt's tree models. Callers get column 0, so they can compare nodes and ask for children
    // directly.
    return SlotOf(current) == TMemData::NoSlot ? QModelIndex() : current.siblingAtColumn(0);
}

// A new child follows its neighbours: below a node whose first child is a meeting it becomes a
// meeting, and below one without children a project. The node has to be valid, since an invalid
// index would stand for the top level.
TGTDType TFamFolderTreeView::KindOfFirstChild(const QModelIndex& index) const
{
    const std::optional<TFolderProjectData> child = NodeData(FModel ? FModel->index(0, 0, index) : QModelIndex());
    return child ? GTDTypeOfKind(child->FolderProjectType) : gtdProject;
}

// ---------------------------------------------------------------- selection

std::optional<TFolderProjectData> TFamFolderTreeView::GetSelectedNodeData() const
{
    return NodeData(CurrentNode());
}

// Empty both for a root and for no selection. A caller that has to tell these apart asks
// GetSelectedNodeData.
QString TFamFolderTreeView::GetSelectedTaskID() const
{
    const std::optional<TFolderProjectData> data = GetSelectedNodeData();
    return data && !IsRoot(*data) ? data->TaskID : QString();
}

QString TFamFolderTreeView::GetSelectedSubject() const
{
    return NodeCaption(CurrentNode());
}

// Without a selected node the default account decides, and without a data centre the cloud account
// is taken, so there is an answer in each case.
bool TFamFolderTreeView::GetSelectedCloudAccount() const
{
    if (const std::optional<TFolderProjectData> data = GetSelectedNodeData())
        return data->CloudAccount;
    const TDataMgrCenter* center = DataMgrCenter();
    return center ? center->CloudAccountDefault() : true;
}

std::optional<TFolderProjectData> TFamFolderTreeView::GetDropTargetNodeData() const
{
    return NodeData(tvFolder->DropTargetIndex());
}

// Needs a bound model and a valid index. With quiet set, the guard lives to the end of the
// function and covers the opening of the ancestors as well as the change of the current node.
void TFamFolderTreeView::SelectIndex(const QModelIndex& index, bool quiet)
{
    std::optional<TSuspendEvents> suspend;
    if (quiet)
        suspend.emplace(this);
    RevealNode(index);
    // The caption's column: the others are hidden.
    const QModelIndex caption = index.siblingAtColumn(std::max(0, FModel->ColumnOfField(FieldSubject)));
    tvFolder->setCurrentIndex(caption);
    tvFolder->scrollTo(caption);
}

// False means that the node is not in the tree at present. The selection is then left as it was.
bool TFamFolderTreeView::SelectNode(bool ACloudAccount, const QString& ATaskID, bool AQuiet)
{
    const QModelIndex index = NodeOf(ACloudAccount, ATaskID);
    if (!index.isValid())
        return false;
    SelectIndex(index, AQuiet);
    return true;
}

void TFamFolderTreeView::RevealNode(const QModelIndex& index)
{
    QList<QModelIndex> ancestors;
    // The ancestors are gathered from the inside out and put in front, so the loop below opens the
    // outermost first.
    for (QModelIndex x = index.parent(); x.isValid(); x = x.parent())
        ancestors.prepend(x);
    for (const QModelIndex& x : ancestors) {
        if (!tvFolder->isExpanded(x)) {
            tvFolder->setExpanded(x, true);
            // Shown expanded, so remembered expanded, whoever opened it.
            if (FEventsSuspended && FBinding)
                FBinding->NodeExpanded(x);
        }
    }
}

void TFamFolderTreeView::CurrentChanged(const QModelIndex& current)
{
    // Qt keeps the current node and the selected one apart, and they can differ after rows have
    // gone. Commands act on the current node, so the highlight is made to follow it.
    if (current.isValid() && !tvFolder->selectionModel()->isSelected(current))
        tvFolder->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // While rows go away or the model is rebuilt, the view moves the current node by itself.
    // FSelectedKey then keeps the node the user chose, which KeepSelection looks for afterwards.
    if (!FRemoving) {
        if (const std::optional<TFolderProjectData> data = NodeData(current))
            FSelectedKey = std::pair{data->CloudAccount, data->TaskID};
    }
    UpdateCommands();
    if (!FEventsSuspended)
        emit SelectedNodeChanged();
}

void TFamFolderTreeView::KeepSelection()
{
    if (!FModel)
        return;
    // In a reload the view loses its place but the key stays, because FRemoving is set. If the row
    // is back afterwards, it is found by account and ID at its new place and selected quietly, so
    // owners hear of no change where the user made none.
    if (FSelectedKey) {
        const QModelIndex node = NodeOf(FSelectedKey->first, FSelectedKey->second);
        if (node.isValid()) {
            if (node != CurrentNode())
                SelectIndex(node, true);
            return;
        }
    }
    // The node chosen last is gone: the node the view moved to is the
    // selection from now on.
    if (const std::optional<TFolderProjectData> data = GetSelectedNodeData())
        FSelectedKey = std::pair{data->CloudAccount, data->TaskID};
    else
        FSelectedKey.reset();
}

bool TFamFolderTreeView::Editing() const
{
    return tvFolder->Editing();
}

// Ends a caption edit from outside, as if the user had finished it, and returns false when none is
// open.
bool TFamFolderTreeView::EndEdit()
{
    QWidget* editor = FDelegate->Editor();
    if (!Editing() || !editor)
        return false;
    // Committing comes before closing, since the text goes with the editor. NoHint keeps the view
    // from opening the next caption.
    emit FDelegate->commitData(editor);
    emit FDelegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void TFamFolderTreeView::NodeExpandedChanged(const QModelIndex& index, bool expanded)
{
    // This also runs for nodes the program opens. While events are suspended nothing is recorded,
    // and RevealNode records its own.
    if (FEventsSuspended || !FBinding)
        return;
    // The call comes from a signal of the view, and an exception must not pass through Qt's event
    // handling.
    try {
        if (expanded)
            FBinding->NodeExpanded(index);
        else
            FBinding->NodeCollapsed(index);
    } catch (const std::exception& e) {
        // The state is kept in memory; only its write failed.
        TDataMgrCenter::WriteLog(QStringLiteral("Folder tree: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- commands

void TFamFolderTreeView::Guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        // An error that TDamageWatch takes is not shown in a box here as well.
        if (!TDamageWatch::Take(e))
            ErrorBox(LoggedErrorText(e));
    }
    // Runs after success, after an early return of the command and after an error, because a
    // command that failed halfway may already have changed rows.
    KeepSelection();
}

void TFamFolderTreeView::UpdateCommands()
{
    const std::optional<TFolderProjectData> data = GetSelectedNodeData();
    if (!data) {
        brbRename->setEnabled(false);
        brbDelete->setEnabled(false);
        brbMoveUp->setEnabled(false);
        brbMoveDown->setEnabled(false);
    } else {
        const QModelIndex node = CurrentNode();
        const bool root = IsRoot(*data);
        // The three other states below depend on the node's kind and place. This one keeps a
        // folder from being offered below a project or meeting, the rule NewChild checks again for
        // the shortcut keys and other callers.
        brbNewFolder->setEnabled(!IsProjectOrMeeting(*data));
        // Offered on a root too, where the edit is refused.
        brbRename->setEnabled(true);
        brbDelete->setEnabled(!root);
        // Rows count from 0 among the siblings as shown, so row 0 has nothing above it to change
        // places with.
        brbMoveUp->setEnabled(!root && node.row() > 0);
        brbMoveDown->setEnabled(!root && node.siblingAtRow(node.row() + 1).isValid());
    }
    // The tick is set from what the model last loaded and not from the last click, so it is also
    // right when something else reloaded the model.
    if (FDataMgrFolderProject)
        brbShowCompleted->setChecked(FDataMgrFolderProject->LoadCompleted());
}

void TFamFolderTreeView::brbNewFolderClick()
{
    NewChild(gtdFolder, true);
}

void TFamFolderTreeView::brbNewProjectClick()
{
    NewChild(gtdProject, true);
}

void TFamFolderTreeView::brbNewMeetingClick()
{
    NewChild(gtdMeeting, true);
}

// AQuiet holds back the selection signal until the caption editor closes, so the owner does not
// react to the new node while its name is still being typed.
void TFamFolderTreeView::NewChild(TGTDType AKind, bool AQuiet)
{
    if (!FDataMgrFolderProject || !FModel)
        return;
    QModelIndex target = CurrentNode();
    // With nothing selected the new node goes below the first one in the tree.
    if (!target.isValid())
        target = FirstNode();
    const std::optional<TFolderProjectData> data = NodeData(target);
    if (!data || !RowLive(*data))
        return;
    if (AKind == gtdFolder && IsProjectOrMeeting(*data))
        return;
    // A root's key: the row is stored at the top level (ParentID NULL).
    const QString parentID = data->TaskID;
    const int orderIndex = TDataMgrFolderProject::GetMaxOrderIndex(data->CloudAccount, parentID);
    // A folder has no project type, while a project or meeting made here starts as a parallel one.
    const QString key = FDataMgrFolderProject->NewFolderProject(
        data->CloudAccount, AKind, AKind == gtdFolder ? pjtNone : pjtParallel, parentID, orderIndex);
    StartEditNew(data->CloudAccount, key, AQuiet);
}

void TFamFolderTreeView::NewSibling(bool ABefore)
{
    if (!FDataMgrFolderProject || !FModel)
        return;
    const QModelIndex node = CurrentNode();
    const std::optional<TFolderProjectData> data = NodeData(node);
    if (!data)
        return;
    // A root has no siblings that could be made, so the new node goes below it and takes the kind
    // of its first child.
    if (IsRoot(*data)) {
        NewChild(KindOfFirstChild(node), false);
        return;
    }
    if (!RowLive(*data))
        return;
    const TGTDType kind = GTDTypeOfKind(data->FolderProjectType);
    const std::optional<TFolderProjectData> parent = NodeData(node.parent());
    // A folder under a project or meeting may be there already, but no further one is added beside
    // it.
    if (kind == gtdFolder && parent && IsProjectOrMeeting(*parent))
        return;
    // The model holds a top-level row under its root's key, which the store
    // writes as no parent.
    const QString parentID = IsBlankStr(data->ParentID) ? AccountRootID(data->CloudAccount) : data->ParentID;
    // Take a node at 3 with the next at 4. Shift+Enter inserts at 3, before the node itself. Enter
    // inserts at 4, before the next one, and for the last node, where there is no next one, at 3 +
    // 1 = 4.
    int insertion = data->OrderIndex;
    if (!ABefore) {
        const std::optional<TFolderProjectData> next = NodeData(node.siblingAtRow(node.row() + 1));
        insertion = next ? next->OrderIndex : data->OrderIndex + 1;
    }
    TDragTaskList effect;
    // Room is made before the new row exists, so the new row is not counted up with the others and
    // can take the number set free.
    FDataMgrFolderProject->IncOrderIndex(data->CloudAccount, parentID, insertion, 1, effect);
    const QString key =
        FDataMgrFolderProject->NewFolderProject(data->CloudAccount, kind, pjtParallel, parentID, insertion);
    StartEditNew(data->CloudAccount, key, false);
}

void TFamFolderTreeView::StartEditNew(bool ACloudAccount, const QString& ATaskID, bool AQuiet)
{
    const QModelIndex index = NodeOf(ACloudAccount, ATaskID);
    if (!index.isValid())
        return;
    SelectIndex(index, AQuiet);
    // Set here because CurrentChanged may not run, for instance when the view is already on the
    // node. KeepSelection at the end of the command would otherwise go back to the node chosen
    // before.
    FSelectedKey = std::pair{ACloudAccount, ATaskID};
    tvFolder->setFocus();
    tvFolder->edit(index.siblingAtColumn(FModel->ColumnOfField(FieldSubject)));
    // Without an open editor there will be no closing to react to, so the two keys below are not
    // set.
    if (!tvFolder->Editing())
        return;
    // Set once the editor is open. The next closing uses the key up, so an older editor that
    // closes while this one opens must not find it.
    FUnnamedKey = std::pair{ACloudAccount, ATaskID};
    if (AQuiet)
        FQuietNewKey = std::pair{ACloudAccount, ATaskID};
}

void TFamFolderTreeView::CaptionEditClosed()
{
    const std::optional<std::pair<bool, QString>> made = std::exchange(FUnnamedKey, std::nullopt);
    if (!made)
        return;
    // Done on a later turn, so that the typed caption has been saved by then and the row is not
    // removed while the view is still closing its editor.
    QMetaObject::invokeMethod(
        this, [this, made] { DiscardUnnamed(made->first, made->second); }, Qt::QueuedConnection);
}

void TFamFolderTreeView::DiscardUnnamed(bool ACloudAccount, const QString& ATaskID)
{
    if (!FDataMgrFolderProject || !FModel || !tvFolder)
        return;
    Guarded([&] {
        const QModelIndex node = NodeOf(ACloudAccount, ATaskID);
        const std::optional<TFolderProjectData> data = NodeData(node);
        // Named after all, open for typing again, or given a child
        // meanwhile: it stays.
        if (!data || IsRoot(*data) || !RowLive(*data) || !IsBlankStr(NodeCaption(node)) ||
            (Editing() && CurrentNode().siblingAtColumn(0) == node.siblingAtColumn(0)) ||
            FModel->rowCount(node.siblingAtColumn(0)) > 0)
            return;
        // Reached only when the caption is still blank and the row is live, unedited and without
        // children. A node the user cancelled straight after making it leaves no empty row behind.
        FDataMgrFolderProject->DiscardFolderProject(ACloudAccount, ATaskID);
    });
}

void TFamFolderTreeView::EnterKey(Qt::KeyboardModifiers AModifiers)
{
    Guarded([&] {
        const QModelIndex node = CurrentNode();
        const std::optional<TFolderProjectData> data = NodeData(node);
        if (!data) {
            // An empty selection still makes something: a project below the first node, by the
            // fallback in NewChild.
            NewChild(gtdProject, false);
            return;
        }
        if (IsRoot(*data)) {
            NewChild(KindOfFirstChild(node), false);
            return;
        }
        // Reduced to the four keys a user can hold, so that the comparisons below are exact. Plain
        // Enter inserts below, Shift above and Ctrl makes a child, while a mixture such as
        // Ctrl+Shift does nothing.
        const Qt::KeyboardModifiers held =
            AModifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (held == Qt::NoModifier)
            NewSibling(false);
        else if (held == Qt::ShiftModifier)
            NewSibling(true);
        else if (held == Qt::ControlModifier)
            NewChild(KindOfFirstChild(node), false);
    });
}

void TFamFolderTreeView::brbOpenClick()
{
    const std::optional<TFolderProjectData> data = GetSelectedNodeData();
    if (!data || IsRoot(*data) || !FDataMgrFolderProject)
        return;
    // An editor already open for the record comes forward, so no second one is made that could
    // save over the first.
    if (TEditFormMgrCenter::ExistsShow(data->TaskID))
        return;
    // From the database: a row that is gone there opens nothing (its
    // editor would save it back).
    auto edit = std::make_unique<TFormMgrTaskEdit>();
    if (!edit->GetTaskEdit(data->CloudAccount, data->TaskID) || edit->FDeleteFlag->AsInteger() != 0)
        return;
    // The hook takes over the loaded record by move. Without a hook the record is freed at the end
    // of this method, and the log says why nothing opened.
    if (FolderTreeHooks().OpenRecord)
        FolderTreeHooks().OpenRecord(std::move(edit));
    else
        TDataMgrCenter::WriteLog(QStringLiteral("Folder tree: no editor is registered to open ") + data->TaskID);
}

void TFamFolderTreeView::brbRenameClick()
{
    const QModelIndex node = CurrentNode();
    const std::optional<TFolderProjectData> data = NodeData(node);
    if (!data || IsRoot(*data) || Editing() || !RowLive(*data))
        return;
    tvFolder->setFocus();
    // Only starts the edit. The text comes back through the delegate's setModelData to SaveCaption
    // when the editor commits.
    tvFolder->edit(node.siblingAtColumn(FModel->ColumnOfField(FieldSubject)));
}

void TFamFolderTreeView::SaveCaption(const QModelIndex& index, const QString& text)
{
    // The call comes from the view while it commits an editor, outside the menu's own Guarded, so
    // errors of the store are caught here. A row deleted while its caption was open is not
    // written.
    Guarded([&] {
        const std::optional<TFolderProjectData> data = NodeData(index);
        if (!data || IsRoot(*data) || !FDataMgrFolderProject || !RowLive(*data))
            return;
        FDataMgrFolderProject->SaveSubject(data->CloudAccount, data->TaskID, text);
    });
}

void TFamFolderTreeView::brbDeleteClick()
{
    const std::optional<TFolderProjectData> data = GetSelectedNodeData();
    if (!data || IsRoot(*data) || !FDataMgrFolderProject || !RowLive(*data))
        return;
    // An editor open on the node or on any row below it would write its
    // row back alive later: it comes forward and nothing is deleted.
    if (TEditFormMgrCenter::ExistsShow(data->TaskID))
        return;
    // The question says how many rows go with the node.
    qsizetype going = 1;
    if (TDataMgrCenter* center = DataMgrCenter()) {
        TSQLiteTask task(center->GetDMSQLite(data->CloudAccount));
        QStringList subTree;
        task.GetRecurseTaskID(data->TaskID, subTree);
        // All keys below the node are tried before the question is asked, so the user does not
        // confirm a deletion that an open editor would then stop.
        for (const QString& key : subTree) {
            if (TEditFormMgrCenter::ExistsShow(key))
                return;
        }
        QStringList live;
        task.GetLiveRecurseTaskID(data->TaskID, live);
        going = live.size();
    }
    if (!ComfirmBox(DeleteQuestion(1, going), false))
        return;
    FDataMgrFolderProject->DeleteFolderProject(data->CloudAccount, data->TaskID);
}

void TFamFolderTreeView::MoveBy(int AStep)
{
    const QModelIndex node = CurrentNode();
    const std::optional<TFolderProjectData> data = NodeData(node);
    if (!data || IsRoot(*data) || !FDataMgrFolderProject)
        return;
    // One step past either end gives an invalid sibling and so no record: from row 0 a step of -1
    // asks for row -1, and the move ends here without a change.
    const std::optional<TFolderProjectData> other = NodeData(node.siblingAtRow(node.row() + AStep));
    if (!other || IsRoot(*other) || !RowLive(*data) || !RowLive(*other))
        return;
    // The upper of the two rows is passed first in both directions. Moving B up in A, B passes A
    // and B, and moving A down passes the same pair.
    if (AStep < 0)
        FDataMgrFolderProject->ExchageOrderIndex(data->CloudAccount, other->TaskID, data->TaskID);
    else
        FDataMgrFolderProject->ExchageOrderIndex(data->CloudAccount, data->TaskID, other->TaskID);
}

void TFamFolderTreeView::brbMoveUpClick()
{
    MoveBy(-1);
}

void TFamFolderTreeView::brbMoveDownClick()
{
    MoveBy(1);
}

void TFamFolderTreeView::brbRefreshClick()
{
    if (!FDataMgrFolderProject)
        return;
    TWaitCursor wait;
    // Loads again with the setting of the last load, so completed folders stay shown or hidden as
    // they were. Guarded then finds the selected node in the new rows.
    FDataMgrFolderProject->LoadFolderProject(FDataMgrFolderProject->LoadCompleted());
}

void TFamFolderTreeView::brbShowCompletedClick()
{
    if (!FDataMgrFolderProject)
        return;
    TWaitCursor wait;
    FDataMgrFolderProject->LoadFolderProject(brbShowCompleted->isChecked());
}

// Opens or closes the node and those below it, or the whole tree when the index is invalid. A list
// of pending nodes takes the place of recursion, so the depth of the tree does not matter.
void TFamFolderTreeView::SetExpandedBelow(const QModelIndex& index, bool expanded)
{
    if (!FModel)
        return;
    std::vector<QModelIndex> pending;
    if (index.isValid()) {
        pending.push_back(index);
    } else {
        for (int row = 0; row < FModel->rowCount(); ++row)
            pending.push_back(FModel->index(row, 0));
    }
    while (!pending.empty()) {
        const QModelIndex x = pending.back();
        pending.pop_back();
        const int children = FModel->rowCount(x);
        // A node without children has nothing to open or close and needs no record.
        if (children == 0)
            continue;
        // Each node whose state changes is recorded through the view's
        // expanded and collapsed signals.
        if (tvFolder->isExpanded(x) != expanded)
            tvFolder->setExpanded(x, expanded);
        // The children are taken up even when their parent is closed, so nodes out of sight change
        // too.
        for (int row = 0; row < children; ++row)
            pending.push_back(FModel->index(row, 0, x));
    }
}

void TFamFolderTreeView::brbFullCollapseClick()
{
    SetExpandedBelow(CurrentNode(), false);
}

void TFamFolderTreeView::brbFullExpandClick()
{
    SetExpandedBelow(CurrentNode(), true);
}

void TFamFolderTreeView::brbOptionsClick()
{
    if (FolderTreeHooks().ShowTaskOptions)
        FolderTreeHooks().ShowTaskOptions(window());
}

// ---------------------------------------------------------------- drag and drop

bool TFamFolderTreeView::CanDropNode(const QModelIndex& ADragged, const QModelIndex& ATarget) const
{
    const std::optional<TFolderProjectData> dragged = NodeData(ADragged);
    const std::optional<TFolderProjectData> target = NodeData(ATarget);
    if (!dragged || !target || IsRoot(*dragged))
        return false;
    // A node stays in its account, and dropping it on itself means nothing.
    if (dragged->CloudAccount != target->CloudAccount || ADragged.siblingAtColumn(0) == ATarget.siblingAtColumn(0))
        return false;
    if (dragged->FolderProjectType == fptFolder && IsProjectOrMeeting(*target))
        return false;
    // The target is its parent already, so the drop would change nothing but the order.
    if (ADragged.parent() == ATarget.siblingAtColumn(0))
        return false;
    // A node must not go below itself, which would cut its sub-tree off from the root. With C in B
    // and B in A, dragging A onto C goes up from C through B to A and is refused there.
    for (QModelIndex x = ATarget.parent(); x.isValid(); x = x.parent()) {
        if (x == ADragged.siblingAtColumn(0))
            return false;
    }
    return true;
}

bool TFamFolderTreeView::DragOverNode(QObject* ASource, const QModelIndex& ATarget, QDragMoveEvent* AEvent)
{
    // A drag of the tree starts from its current node, so that is the one being moved and the
    // dragged data need not be read back.
    if (ASource == tvFolder)
        return CanDropNode(CurrentNode(), ATarget);
    // Drags from elsewhere are for the owner's handler to decide and are refused when there is
    // none.
    bool accept = false;
    if (FOnFolderDragOver && AEvent)
        FOnFolderDragOver(AEvent, accept);
    return accept;
}

bool TFamFolderTreeView::DropOnNode(QObject* ASource, const QModelIndex& ATarget, QDropEvent* AEvent)
{
    if (ASource == tvFolder) {
        const QModelIndex dragged = CurrentNode();
        // Asked again at the drop, since the rows can have changed since the last mouse move.
        if (!CanDropNode(dragged, ATarget))
            return false;
        Guarded([&] { DropNode(dragged, ATarget); });
        return true;
    }
    if (!FOnFolderDragDrop || !AEvent)
        return false;
    // The handler gives no result, so the drop counts as taken once it has run.
    FOnFolderDragDrop(AEvent);
    return true;
}

void TFamFolderTreeView::DropNode(const QModelIndex& dragged, const QModelIndex& target)
{
    if (!CanDropNode(dragged, target) || !FDataMgrFolderProject)
        return;
    // Both records are copied before the move, because the two indexes can go stale when the rows
    // change. The new parent is looked up by its key afterwards for the same reason.
    const TFolderProjectData node = *NodeData(dragged);
    const TFolderProjectData parent = *NodeData(target);
    if (!RowLive(node) || !RowLive(parent))
        return;
    const QString& parentID = parent.TaskID;
    TDragTaskList list;
    TDragTask& item = list.Add();
    item.TaskID = node.TaskID;
    item.GTDType = GTDTypeOfKind(node.FolderProjectType);
    item.ParentID = parentID;
    item.OrderIndex = TDataMgrFolderProject::GetMaxOrderIndex(node.CloudAccount, parentID);
    item.CloudAccount = node.CloudAccount;
    item.Subject = NodeCaption(dragged);
    // Written from the parent's next free order index, announced to every
    // other model; the tree follows the model.
    FDataMgrFolderProject->MoveToAddChild(node.CloudAccount, parentID, list);
    // A node dropped onto a closed one would vanish under it: the new
    // parent opens to show it.
    const QModelIndex opened = NodeOf(parent.CloudAccount, parent.TaskID);
    // Not suspended, so the view's expanded signal records the parent as open, as if the user had
    // opened it.
    if (opened.isValid())
        tvFolder->expand(opened);
}

// ---------------------------------------------------------------- sync

void TFamFolderTreeView::SyncUpdateTask(TDataMgrBase*)
{
    // The rows on screen come from the shared table through FModel, so this notice and the ones
    // below have nothing to draw. What remains is to bring the view back to the chosen node.
    KeepSelection();
}

void TFamFolderTreeView::SyncUpdateTaskBase(TDataMgrBase*)
{
    KeepSelection();
}

void TFamFolderTreeView::SyncUpdateOrderIndex(TDataMgrBase*, TDataMgrBase*)
{
    KeepSelection();
}

void TFamFolderTreeView::SyncUpdateMoveToAddChild(bool, const QString&, const TDragTaskList&)
{
    // The chosen node is known by account and ID and not by its place, so it is found again under
    // its new parent, and its ancestors are opened to show it if the view had left it.
    KeepSelection();
}

void TFamFolderTreeView::SyncUpdateMoveToInsertBefore(bool, const QString&, const TDragTaskList&,
                                                      const TDragTaskList&)
{
    KeepSelection();
}

void TFamFolderTreeView::SyncUpdateNewToInsertBefore(bool, const QString&, TDataMgrBase*, const TDragTaskList&)
{
    KeepSelection();
}

void TFamFolderTreeView::SyncDeleteTask(bool, const QString&, const QStringList&)
{
    // If the chosen node was among the deleted ones, KeepSelection does not find it and takes the
    // node the view moved to as the new choice, or none when the view has no current node.
    KeepSelection();
}
