/*
 * Shows a record's attachment directory as a tree of folders plus one node for all attachments,
 * above a list of shortcuts to the folders that hold attachments. LoadAttachmentFolder builds
 * both, and until it has run with a non-null edit object the locate calls do nothing. Folders are
 * read from disk one level at a time: expanding or locating a node calls LoadSubFolders, and the
 * node's data roles remember its path and whether it was read. Selections leave through Report,
 * which hands path and flag to OnLoadAttachmentEvent; code that changes the tree itself blocks the
 * tree's signals to keep that to one report.
 */
#include "documents/ui/Frame.AttachmentFolderFrame.h"

#include "core/FileTools.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "documents/FormMgr.AttachmentEdit.h"
#include "forms/DMIcon.h"
#include "forms/Form.InputString.h"
#include "forms/WaitCursor.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Roles on column 0 of an item. nrPath keeps the trailing "/", because child paths are built by
// appending to it; shortcut items carry only nrPath and nrAllAttach.
enum TNodeRole : int {
    nrPath = Qt::UserRole,
    nrAllAttach,
    nrLoaded, // sub-folders read
    nrLink,   // a symbolic link: never entered
};

struct TSubFolder {
    QString Name;
    // Carried into nrLink by AddFolderNode, which makes the node a leaf; a link back to a parent
    // folder therefore cannot cause endless loading.
    bool Link = false;
};

// The folder's sub-folders (links to folders marked), names starting with
// "." left out, sorted without regard to case.
QList<TSubFolder> SubFolders(const QString& folder)
{
    QList<TSubFolder> found;
    // QDir takes an empty path as the working directory, so without this check an empty path would
    // list unrelated folders.
    if (folder.isEmpty())
        return found;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(u'.'))
            found.append({entry.fileName(), entry.isSymLink()});
    }
    // Names that differ only in case fall back to an exact comparison, so "Docs" comes before
    // "docs" on each reading instead of in arbitrary order.
    std::sort(found.begin(), found.end(), [](const TSubFolder& a, const TSubFolder& b) {
        const int c = a.Name.compare(b.Name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.Name < b.Name;
    });
    return found;
}

// Reads the folder itself, so listing one level with probing also touches each folder of that
// level once.
bool HasSubFolder(const QString& folder)
{
    return !SubFolders(folder).isEmpty();
}

// The last name of a folder path.
QString LastName(const QString& path)
{
    // QFileInfo gives an empty file name for a path ending in "/", so the separator goes first:
    // "/a/b/" gives "b".
    return QFileInfo(WithoutTrailingSeparator(path)).fileName();
}


} // namespace

TFamAttachmentFolder::TFamAttachmentFolder(QWidget* AOwner) : TFamBase(AOwner)
{
    setObjectName(QStringLiteral("FamAttachmentFolder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter);

    tvFolder = new QTreeWidget(splitter);
    tvFolder->setObjectName(QStringLiteral("tvFolder"));
    tvFolder->setHeaderHidden(true);
    tvFolder->setColumnCount(1);
    tvFolder->setSelectionMode(QAbstractItemView::SingleSelection);
    tvFolder->setContextMenuPolicy(Qt::CustomContextMenu);
    tvFolder->setEditTriggers(QAbstractItemView::NoEditTriggers);

    lvFolderShortCut = new QTreeWidget(splitter);
    lvFolderShortCut->setObjectName(QStringLiteral("lvFolderShortCut"));
    lvFolderShortCut->setColumnCount(1);
    lvFolderShortCut->setRootIsDecorated(false);
    lvFolderShortCut->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFolderShortCut->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFolderShortCut->header()->resizeSection(0, 240);
    splitter->addWidget(tvFolder);
    splitter->addWidget(lvFolderShortCut);
    // Extra height goes to the tree; the shortcut list keeps its size when the frame grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({300, 167});

    pmAttachmentFolder = new QMenu(this);
    brbNewFolder = pmAttachmentFolder->addAction(QString(), this, &TFamAttachmentFolder::brbNewFolderClick);
    brbDeleteFolder = pmAttachmentFolder->addAction(QString(), this, &TFamAttachmentFolder::brbDeleteFolderClick);
    pmAttachmentFolder->addSeparator();
    brbFullExpand = pmAttachmentFolder->addAction(QString(), this, &TFamAttachmentFolder::brbFullExpandClick);
    brbFullCollapse = pmAttachmentFolder->addAction(QString(), this, &TFamAttachmentFolder::brbFullCollapseClick);
    pmAttachmentFolder->addSeparator();
    brbRefresh = pmAttachmentFolder->addAction(QString(), this, &TFamAttachmentFolder::brbRefreshClick);
    // Without the icon module the commands still work, only without pictures.
    if (TDMIcon* icons = DMIcon()) {
        brbNewFolder->setIcon(icons->imgIlRibbonSmall.Icon(tiNew));
        brbDeleteFolder->setIcon(icons->imgIlRibbonSmall.Icon(tiDelete));
        brbFullExpand->setIcon(icons->imgIlRibbonSmall.Icon(tiExpand));
        brbFullCollapse->setIcon(icons->imgIlRibbonSmall.Icon(tiCollapse));
        brbRefresh->setIcon(icons->imgIlRibbonSmall.Icon(tiRefresh));
    }
    // The actions were created with empty texts, so this must come after all of them and the
    // shortcut list exist.
    ApplyLanguage();

    connect(pmAttachmentFolder, &QMenu::aboutToShow, this, &TFamAttachmentFolder::UpdateMenuState);
    // The node under the pointer becomes current before the menu opens, because the commands act
    // on the current item. A click on empty space leaves the current item as it was.
    connect(tvFolder, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* item = tvFolder->itemAt(pos))
            tvFolder->setCurrentItem(item);
        pmAttachmentFolder->popup(tvFolder->viewport()->mapToGlobal(pos));
    });
    connect(tvFolder, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnCurrentChanged(current); });
    // Sub-folders are read the first time a node is opened. Links and the all-attachments node
    // count as loaded from the start, so they are passed over here.
    connect(tvFolder, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!item->data(0, nrLoaded).toBool()) {
            TWaitCursor wait;
            LoadSubFolders(item);
        }
    });
    // FillShortCuts blocks this list's signals while it rewrites the rows, so refilling does not
    // move the tree's selection.
    connect(lvFolderShortCut, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current && !FSilent)
            LocateFolder(NodeData(current).Path);
    });
}

TFamAttachmentFolder::~TFamAttachmentFolder() = default;

void TFamAttachmentFolder::ApplyLanguage()
{
    lvFolderShortCut->setHeaderLabels({QStringLiteral("关联附件文件夹")});
    brbNewFolder->setText(QStringLiteral("新建文件夹"));
    brbDeleteFolder->setText(QStringLiteral("删除文件夹"));
    brbFullExpand->setText(QStringLiteral("全部展开"));
    brbFullCollapse->setText(QStringLiteral("全部折叠"));
    brbRefresh->setText(QStringLiteral("刷新"));
}

TFolderNodeTree TFamAttachmentFolder::NodeData(const QTreeWidgetItem* AItem)
{
    if (!AItem)
        return {};
    return {AItem->text(0), AItem->data(0, nrPath).toString(), AItem->data(0, nrAllAttach).toBool()};
}

// AProbe asks for a look into the folder to decide whether an expand arrow is shown; the children
// themselves are not created. A null AParent adds a top-level node. Callers block the tree's
// signals around this.
QTreeWidgetItem* TFamAttachmentFolder::AddFolderNode(QTreeWidgetItem* AParent, const QString& ACaption, bool AProbe,
                                                     bool AAllAttach, const QString& APath, bool ALink)
{
    auto* node = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(tvFolder);
    node->setText(0, ACaption);
    node->setData(0, nrPath, APath);
    node->setData(0, nrAllAttach, AAllAttach);
    node->setData(0, nrLink, ALink);
    node->setData(0, nrLoaded, ALink || AAllAttach);
    node->setChildIndicatorPolicy(AProbe && !ALink && HasSubFolder(APath) ? QTreeWidgetItem::ShowIndicator
                                                                          : QTreeWidgetItem::DontShowIndicator);
    if (AAllAttach) {
        if (TDMIcon* icons = DMIcon())
            node->setIcon(0, icons->imgAttachmentFolder.Icon(1));
    } else {
        UpdateNodeIcon(node);
    }
    return node;
}

// Replaces the children with what is on disk. Without AReload a loaded node is left alone. A
// reload deletes the whole subtree, so pointers to items below ANode are invalid afterwards and
// their expanded state is gone.
void TFamAttachmentFolder::LoadSubFolders(QTreeWidgetItem* ANode, bool AReload)
{
    if (!ANode || ANode->data(0, nrLink).toBool() || ANode->data(0, nrAllAttach).toBool())
        return;
    if (ANode->data(0, nrLoaded).toBool() && !AReload)
        return;
    // Blocks only the tree widget's own signals, so removing a current child reports no other
    // folder; the view still follows its model.
    const QSignalBlocker block(tvFolder);
    qDeleteAll(ANode->takeChildren());
    const QString path = ANode->data(0, nrPath).toString();
    for (const TSubFolder& sub : SubFolders(path))
        AddFolderNode(ANode, sub.Name, true, false, path + sub.Name + u'/', sub.Link);
    // Set even when no sub-folder was found, so an empty folder is not read again at each
    // expansion. The arrow is then corrected, as the folder may have changed since it was probed.
    ANode->setData(0, nrLoaded, true);
    ANode->setChildIndicatorPolicy(ANode->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                           : QTreeWidgetItem::DontShowIndicator);
}

// Levels loaded earlier are not read again, so folders that appeared on disk since then stay out
// until a refresh.
void TFamAttachmentFolder::LoadAllLevels(QTreeWidgetItem* ANode)
{
    // Breadth first without recursion: links are leaves, so every folder is
    // read once.
    QList<QTreeWidgetItem*> pending{ANode};
    while (!pending.isEmpty()) {
        QTreeWidgetItem* node = pending.takeFirst();
        LoadSubFolders(node);
        for (int i = 0; i < node->childCount(); ++i)
            pending << node->child(i);
    }
}

// Only an exact path match, ignoring case, marks a node: an entry "/a/b/" in FilePaths marks b but
// not its parent a. The list is fetched anew for each node.
void TFamAttachmentFolder::UpdateNodeIcon(QTreeWidgetItem* ANode)
{
    TDMIcon* icons = DMIcon();
    const QString path = ANode->data(0, nrPath).toString();
    bool holds = false;
    if (FAttachmentEdit) {
        const QStringList paths = FAttachmentEdit->FilePaths();
        holds = std::any_of(paths.cbegin(), paths.cend(),
                            [&path](const QString& p) { return p.compare(path, Qt::CaseInsensitive) == 0; });
    }
    // Stored apart from the icon, so the mark is kept even without the icon module. The offset 10
    // stays clear of the TNodeRole values.
    ANode->setData(0, Qt::UserRole + 10, holds ? 1 : 0);
    if (icons)
        ANode->setIcon(0, icons->imgAttachmentFolder.Icon(holds ? 1 : 0));
}

// Reuses rows instead of clearing the list: with 5 rows and 3 paths, rows 4 and 3 are deleted and
// rows 0 to 2 are overwritten. Without an edit object the list becomes empty.
void TFamAttachmentFolder::FillShortCuts()
{
    const QSignalBlocker block(lvFolderShortCut);
    const QStringList paths = FAttachmentEdit ? FAttachmentEdit->FilePaths() : QStringList();
    while (lvFolderShortCut->topLevelItemCount() > paths.size())
        delete lvFolderShortCut->takeTopLevelItem(lvFolderShortCut->topLevelItemCount() - 1);
    TDMIcon* icons = DMIcon();
    for (int i = 0; i < paths.size(); ++i) {
        QTreeWidgetItem* item = lvFolderShortCut->topLevelItem(i);
        if (!item)
            item = new QTreeWidgetItem(lvFolderShortCut);
        item->setText(0, LastName(paths[i]));
        item->setData(0, nrPath, paths[i]);
        item->setData(0, nrAllAttach, false);
        if (icons)
            item->setIcon(0, icons->imgAttachmentFolder.Icon(1));
    }
}

void TFamAttachmentFolder::LoadAttachmentFolder(TFormMgrAttachmentEdit* AAttachmentEdit)
{
    // Set before any node is made, because AddFolderNode asks it through UpdateNodeIcon.
    FAttachmentEdit = AAttachmentEdit;
    const QSignalBlocker block(tvFolder);
    tvFolder->clear();
    // clear() has deleted both items, so the pointers are reset before the early return; FindNode
    // and the locate calls test them for null.
    FRootNode = nullptr;
    FAllAttachNode = nullptr;
    if (!FAttachmentEdit)
        return;
    const QString directory = FAttachmentEdit->GetAttachmentFilePath();
    FRootNode = AddFolderNode(nullptr, FAttachmentEdit->GetAttachmentDirName(), true, false, directory);
    FAllAttachNode = AddFolderNode(nullptr, LoadResString(LanguageCtr_DataMgr::sdxAttachAllFiles), false, true, {});
    // Loaded by hand, since setExpanded under the signal blocker does not reach the expand
    // handler. Nothing is selected or reported here.
    LoadSubFolders(FRootNode);
    FRootNode->setExpanded(true);
    UpdateFolderTreeState();
}

// Searches breadth first through the nodes already created and reads nothing from disk, so a
// folder in a level not yet loaded gives null. The all-attachments node is not searched.
QTreeWidgetItem* TFamAttachmentFolder::FindNode(const QString& APath) const
{
    QList<QTreeWidgetItem*> pending;
    if (FRootNode)
        pending << FRootNode;
    while (!pending.isEmpty()) {
        QTreeWidgetItem* node = pending.takeFirst();
        if (node->data(0, nrPath).toString().compare(APath, Qt::CaseInsensitive) == 0)
            return node;
        for (int i = 0; i < node->childCount(); ++i)
            pending << node->child(i);
    }
    return nullptr;
}

// Silent only towards the signal: the node is still reported, exactly once. Calling Report
// directly also covers a node that is already current, for which the tree would emit nothing.
void TFamAttachmentFolder::SelectSilently(QTreeWidgetItem* ANode)
{
    {
        const QSignalBlocker block(tvFolder);
        tvFolder->setCurrentItem(ANode);
    }
    tvFolder->scrollToItem(ANode);
    tvFolder->viewport()->update();
    Report(ANode);
}

void TFamAttachmentFolder::Report(QTreeWidgetItem* ANode)
{
    if (!ANode || !OnLoadAttachmentEvent)
        return;
    const TFolderNodeTree data = NodeData(ANode);
    OnLoadAttachmentEvent(this, data.Path, data.AllAttach);
}

void TFamAttachmentFolder::OnCurrentChanged(QTreeWidgetItem* ACurrent)
{
    Report(ACurrent);
}

// Walks down from the root, loading each level as needed. With the directory "/a/att/", the path
// "/a/att/x/y" leaves "x/y/" and so the names x and y. A missing name stops the walk at the
// deepest folder found; a path outside the directory selects the root. The directory is matched
// without regard to case, the names below it exactly.
void TFamAttachmentFolder::LocateFolder(const QString& AFolderPath)
{
    if (!FRootNode)
        return;
    TWaitCursor wait;
    const QString directory = FAttachmentEdit->GetAttachmentFilePath();
    const QString path = WithTrailingSeparator(AFolderPath);
    QTreeWidgetItem* node = FRootNode;
    if (path.startsWith(directory, Qt::CaseInsensitive)) {
        const QStringList names = path.mid(directory.size()).split(u'/', Qt::SkipEmptyParts);
        for (const QString& name : names) {
            LoadSubFolders(node);
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < node->childCount() && !next; ++i) {
                if (node->child(i)->text(0) == name)
                    next = node->child(i);
            }
            if (!next)
                break;
            node = next;
        }
    }
    // Opens the ancestors so the node is visible; the walk has already loaded them, so the expand
    // handler reads nothing.
    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
        up->setExpanded(true);
    SelectSilently(node);
}

void TFamAttachmentFolder::LocateAllAttach()
{
    if (FAllAttachNode)
        SelectSilently(FAllAttachNode);
}

std::optional<TFolderNodeTree> TFamAttachmentFolder::GetSelectedData() const
{
    if (QTreeWidgetItem* node = tvFolder->currentItem())
        return NodeData(node);
    return std::nullopt;
}

// Refreshes the marks of the nodes created so far without loading more; later nodes get theirs in
// AddFolderNode. The shortcuts are refilled even when there is no root.
void TFamAttachmentFolder::UpdateFolderTreeState()
{
    if (FRootNode) {
        QList<QTreeWidgetItem*> pending{FRootNode};
        while (!pending.isEmpty()) {
            QTreeWidgetItem* node = pending.takeFirst();
            UpdateNodeIcon(node);
            for (int i = 0; i < node->childCount(); ++i)
                pending << node->child(i);
        }
    }
    FillShortCuts();
}

// Follows a folder renamed inside the selected one, so only direct children of the current node
// are checked. AOldPath needs its trailing "/" to match nrPath; ANewPath gets one added.
void TFamAttachmentFolder::UpdateFolderTreeName(const QString& AOldPath, const QString& ANewPath)
{
    QTreeWidgetItem* selected = tvFolder->currentItem();
    if (!selected)
        return;
    for (int i = 0; i < selected->childCount(); ++i) {
        QTreeWidgetItem* child = selected->child(i);
        if (child->data(0, nrPath).toString().compare(AOldPath, Qt::CaseInsensitive) != 0)
            continue;
        child->setText(0, LastName(ANewPath));
        child->setData(0, nrPath, WithTrailingSeparator(ANewPath));
        // The paths below the folder changed with it: read them again when
        // next needed.
        if (child->data(0, nrLoaded).toBool() && !child->data(0, nrLink).toBool()) {
            // The reload replaces the children, so the expanded state is kept and set again. A
            // folder not yet loaded needs none of this, as its children will be built from the new
            // path.
            const bool expanded = child->isExpanded();
            LoadSubFolders(child, true);
            child->setExpanded(expanded);
        }
        UpdateNodeIcon(child);
        return;
    }
}

// The root has no parent and cannot be deleted, and links allow neither new folders nor deletion.
// The new and delete handlers call this again and test the enabled flag, so these rules hold even
// when the menu was not opened.
void TFamAttachmentFolder::UpdateMenuState()
{
    QTreeWidgetItem* node = tvFolder->currentItem();
    const bool folder = node && !node->data(0, nrAllAttach).toBool();
    for (QAction* action : {brbNewFolder, brbDeleteFolder, brbFullExpand, brbFullCollapse, brbRefresh})
        action->setEnabled(folder);
    const bool link = folder && node->data(0, nrLink).toBool();
    brbNewFolder->setEnabled(folder && !link);
    brbDeleteFolder->setEnabled(folder && node->parent() != nullptr && !link);
}

void TFamAttachmentFolder::brbNewFolderClick()
{
    UpdateMenuState();
    if (!brbNewFolder->isEnabled())
        return;
    QTreeWidgetItem* node = tvFolder->currentItem();
    QString name;
    if (!TFmInputString::ShowForm(LoadResString(LanguageCtr_Form::sdxFormFolderName), name, this))
        return;
    if (!IsSingleFileName(name)) {
        InfoBox(FormatResString(LanguageCtr_DataMgr::sdxInvalidFileName, {name}));
        return;
    }
    const QString path = node->data(0, nrPath).toString() + name + u'/';
    // mkdir makes a single level and fails when the name already exists, so an existing folder is
    // reported instead of being taken over. The process umask reduces the mode 0777.
    if (::mkdir(QFile::encodeName(WithoutTrailingSeparator(path)).constData(), 0777) != 0) {
        ErrorBox(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    QTreeWidgetItem* created = nullptr;
    // An unread node is loaded now and finds the new folder on disk; adding a node by hand as well
    // would show it twice. In a loaded node the folder is appended at the end and takes its sorted
    // place at the next reload.
    if (!node->data(0, nrLoaded).toBool()) {
        LoadSubFolders(node);
    } else {
        const QSignalBlocker block(tvFolder);
        created = AddFolderNode(node, name, true, false, path);
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    for (int i = 0; i < node->childCount() && !created; ++i) {
        if (node->child(i)->text(0) == name)
            created = node->child(i);
    }
    node->setExpanded(true);
    // Signals are on here, so selecting the new folder also reports it. When the loading left the
    // name out, as it does names starting with ".", the selection stays.
    if (created)
        tvFolder->setCurrentItem(created);
}

void TFamAttachmentFolder::brbDeleteFolderClick()
{
    UpdateMenuState();
    if (!brbDeleteFolder->isEnabled())
        return;
    QTreeWidgetItem* node = tvFolder->currentItem();
    const QString path = node->data(0, nrPath).toString();
    if (FolderTreeHoldsFiles(path)) {
        InfoBox(FormatResString(LanguageCtr_DataMgr::sdxDeleteDirectoryNoEmpty, {path}));
        return;
    }
    // Runs while the folder still exists, and also when the removal then fails.
    if (OnBeforeRemoveFolder)
        OnBeforeRemoveFolder(path);
    QString error;
    if (!RemoveEmptyFolderTree(path, &error)) {
        // Part of the tree may have gone: show what is left.
        const bool expanded = node->isExpanded();
        LoadSubFolders(node, true);
        node->setExpanded(expanded);
        InfoBox(FormatResString(LanguageCtr_DataMgr::sdxDeleteDirectoryFailed, {path, error}));
        return;
    }
    // Fetched before the node is deleted; it is not null, because the delete command is disabled
    // for nodes without a parent.
    QTreeWidgetItem* parent = node->parent();
    {
        // Deleting the current node would make the tree pick another one and report it. With
        // signals blocked the parent is made current and reported once below.
        const QSignalBlocker block(tvFolder);
        delete node;
        if (parent->childCount() == 0)
            parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        tvFolder->setCurrentItem(parent);
    }
    Report(parent);
}

void TFamAttachmentFolder::brbFullExpandClick()
{
    QTreeWidgetItem* node = tvFolder->currentItem() ? tvFolder->currentItem() : tvFolder->topLevelItem(0);
    if (!node || node->data(0, nrAllAttach).toBool())
        return;
    TWaitCursor wait;
    tvFolder->setUpdatesEnabled(false);
    // Every level is loaded before expanding, so the expand handler is not needed and its signal
    // can stay blocked. Painting is off meanwhile and must be switched on again at the end.
    LoadAllLevels(node);
    {
        const QSignalBlocker block(tvFolder);
        tvFolder->expandRecursively(tvFolder->indexFromItem(node));
    }
    tvFolder->setUpdatesEnabled(true);
}

void TFamAttachmentFolder::brbFullCollapseClick()
{
    // Collapses the whole tree, unlike the expand command, which works below the current node.
    // Loaded children are kept.
    tvFolder->collapseAll();
}

void TFamAttachmentFolder::brbRefreshClick()
{
    QTreeWidgetItem* node = tvFolder->currentItem() ? tvFolder->currentItem() : tvFolder->topLevelItem(0);
    if (!node || node->data(0, nrAllAttach).toBool())
        return;
    TWaitCursor wait;
    // Rereads one level; the nodes below are new and collapsed, and deeper levels load when
    // opened. On a link this does nothing and only marks and shortcuts are renewed. The selection
    // is not reported again.
    LoadSubFolders(node, true);
    UpdateFolderTreeState();
}
