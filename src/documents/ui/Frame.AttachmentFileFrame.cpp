/*
 * Lists either the contents of one folder or the live attachments of a record, and lets the user
 * open, rename, link, unlink, export, add and create files. LoadAttachmentFile turns folder
 * entries or attachment rows into items and puts them into one model, which a report view and an
 * icon view share together with one selection. The click handlers work on the selected row, change
 * the disk or the attachment data first, then the item, and then tell the folder tree and
 * OnChange. State ties it together: -1 is a folder, 0 a live attachment, 1 a file without a live
 * attachment.
 */
#include "documents/ui/Frame.AttachmentFileFrame.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "core/FileTools.h"
#include "core/ShellTools.h"
#include "core/TextTools.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "documents/FormMgr.AttachmentEdit.h"
#include "documents/ui/Form.SelectAttachmentLinkType.h"
#include "documents/ui/Frame.AttachmentFolderFrame.h"
#include "forms/ColumnFit.h"
#include "forms/DMIcon.h"
#include "forms/FileDialogs.h"
#include "forms/FileOpener.h"
#include "forms/MessageBoxes.h"
#include "forms/WaitCursor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {


QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The folder part of a path with its trailing "/"; empty for a bare name.
QString FolderPart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Renames without ever replacing an existing name; errno on failure.
bool RenameNoReplace(const QString& from, const QString& to)
{
    // The kernel checks and renames in one step, so no other process can create the target in
    // between. A taken name fails with EEXIST, which the callers turn into their own message; a
    // file system without this flag fails too, and there is no fallback to a replacing rename.
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE) == 0;
}

// Looks at the name itself, not at what a link points to, so a dangling link counts as existing
// and its name as taken.
bool ExistsNoFollow(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

struct TDirEntry {
    QString Name;
    QString Key; // case-folded, for sorting
    bool Folder;
};

// One read of a folder: names not starting with ".", folders (never links)
// and files (regular files and links).
std::vector<TDirEntry> ReadFolder(const QString& folder)
{
    std::vector<TDirEntry> entries;
    const QByteArray native = QFile::encodeName(folder);
    // O_NOFOLLOW refuses a folder that is itself a link. It works on the last path component, so
    // the caller has to strip the trailing "/"; with it the link would be followed.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return entries;
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours and must be closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    while (const dirent* entry = ::readdir(dir)) {
        // This also drops "." and "..", which would otherwise show up as folders.
        if (entry->d_name[0] == '.')
            continue;
        unsigned char type = entry->d_type;
        // Some file systems leave d_type unset. The type is then read relative to the open folder,
        // again without following links; an entry that vanished meanwhile is skipped.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : 0;
        }
        // Sockets, pipes and devices are left out of the list.
        if (type != DT_DIR && type != DT_REG && type != DT_LNK)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        // A link to a folder gets Folder = false, so the list treats it as a file and does not
        // lead into it.
        entries.push_back({name, name.toCaseFolded(), type == DT_DIR});
    }
    ::closedir(dir);
    return entries;
}

// Width of the state picture's place at the left of the small icon. The place is kept even when
// there is no state, so the type pictures line up; the whole icon is 32 by 16.
constexpr int StateIconWidth = 16;

} // namespace

// ---------------------------------------------------------------- items

QString TAttachment::Caption() const
{
    // A folder item holds its full path with a trailing "/" in FileName, so "/data/docs/" is shown
    // as "docs". A file item holds just its name.
    return IsFolder() ? QFileInfo(WithoutTrailingSeparator(FileName)).fileName() : FileName;
}

int TAttachmentFileModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(FItems.size());
}

int TAttachmentFileModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TAttachmentFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QStringLiteral("名称");
    case 1:
        return QStringLiteral("附件类型");
    case 2:
        return QStringLiteral("文件描述");
    default:
        return {};
    }
}

Qt::ItemFlags TAttachmentFileModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only the name can be edited; the committed text reaches OnRename through setData.
    if (index.isValid() && index.column() == 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant TAttachmentFileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(FItems.size()))
        return {};
    const TAttachment& item = FItems[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case 0:
            return role == Qt::ToolTipRole ? item.PathName + item.Caption() : item.Caption();
        case 1:
            // Folders are tested first; then a row with an attachment shows its link kind, and a
            // plain file the name for a file in the attachment directory.
            if (item.IsFolder())
                return LoadResString(LanguageCtr_DataMgr::sdxFolder);
            if (item.IsAttachment())
                return LanguageCtr_DataMgr::GetAttachLinkStr(item.AttachLink);
            return LoadResString(LanguageCtr_DataMgr::sdxAttachDirectoryName);
        case 2:
            return item.TypeName;
        }
        return {};
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(ItemIcon(item)) : QVariant();
    default:
        return {};
    }
}

// Combines state and type pictures into one icon and caches it under a packed key: the type icon
// from bit 8 up, State + 1 above bit 0, the size in bit 0. Type 5, State 1, large gives 1280 | 4 |
// 1 = 1285. State + 1 turns -1, 0 and 1 into 0, 1 and 2, which keeps the key's low bits
// non-negative.
QIcon TAttachmentFileModel::ItemIcon(const TAttachment& item) const
{
    // The state picture beside (report) or over (icons) the type's picture.
    const qint64 key = (qint64(item.ExtIcon) << 8) | ((item.State + 1) << 1) | (FLargeIcons ? 1 : 0);
    if (const auto cached = FIconCache.constFind(key); cached != FIconCache.cend())
        return *cached;
    TDMIcon* icons = DMIcon();
    QIcon icon;
    if (icons) {
        const QPixmap type =
            FLargeIcons ? icons->imgExtLarge.Pixmap(item.ExtIcon) : icons->imgExtSmall.Pixmap(item.ExtIcon);
        // State -1 yields a null pixmap, and the drawing below then leaves the state picture out.
        const QPixmap state = item.State >= 0 ? icons->imgAttachmentFileState.Pixmap(item.State) : QPixmap();
        QPixmap picture(FLargeIcons ? QSize(32, 32) : QSize(StateIconWidth + 16, 16));
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        if (FLargeIcons) {
            painter.drawPixmap(QRect(0, 0, 32, 32), type);
            if (!state.isNull())
                painter.drawPixmap(QRect(0, 16, 16, 16), state);
        } else {
            if (!state.isNull())
                painter.drawPixmap(QRect(0, 0, StateIconWidth, 16), state);
            painter.drawPixmap(QRect(StateIconWidth, 0, 16, 16), type);
        }
        // The painter must release the pixmap before the icon takes a copy of it.
        painter.end();
        icon = QIcon(picture);
    }
    FIconCache.insert(key, icon);
    return icon;
}

bool TAttachmentFileModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The model does not store the text itself. OnRename decides, updates the item and reports the
    // row as changed; its answer tells the view whether the edit was taken.
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0 || !OnRename)
        return false;
    return OnRename(index.row(), value.toString());
}

void TAttachmentFileModel::Reset(std::vector<TAttachment> items)
{
    // A reset also clears the views' selection, but the selection model sends no signal for it, so
    // the caller has to refresh what depends on the selection.
    beginResetModel();
    FItems = std::move(items);
    endResetModel();
}

int TAttachmentFileModel::Append(TAttachment item)
{
    // The new row number is the size before the insertion; beginInsertRows must be told it before
    // the vector grows.
    const int row = int(FItems.size());
    beginInsertRows({}, row, row);
    FItems.push_back(std::move(item));
    endInsertRows();
    return row;
}

void TAttachmentFileModel::RowChanged(int row)
{
    // Covers the three columns, since a rename or a new link can change name, kind and type text
    // together.
    emit dataChanged(index(row, 0), index(row, 2));
}

void TAttachmentFileModel::SetLargeIcons(bool large)
{
    if (FLargeIcons == large)
        return;
    // The flag is part of the icon key, so pictures of both sizes stay cached and switching back
    // needs no redrawing. Only the decoration of column 0 depends on it.
    FLargeIcons = large;
    if (!FItems.empty())
        emit dataChanged(index(0, 0), index(int(FItems.size()) - 1, 0), {Qt::DecorationRole});
}

// ---------------------------------------------------------------- frame

TFamAttachmentFile::TFamAttachmentFile(QWidget* AOwner) : TFamBase(AOwner)
{
    setObjectName(QStringLiteral("FamAttachmentFile"));
    FModel = new TAttachmentFileModel(this);
    // Editing in either view ends in RenameItem, which has access to the disk and the attachment
    // data.
    FModel->OnRename = [this](int row, const QString& text) { return RenameItem(row, text); };

    pnlViews = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlViews);

    lvFiles = new QTreeView(pnlViews);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setModel(FModel);
    lvFiles->setRootIsDecorated(false);
    lvFiles->setUniformRowHeights(true);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFiles->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    lvFiles->setIconSize(QSize(StateIconWidth + 16, 16));
    (new TColumnAutoFit(lvFiles))->FillSection = [] { return 0; };
    lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);

    lvIcons = new QListView(pnlViews);
    lvIcons->setObjectName(QStringLiteral("lvIcons"));
    lvIcons->setModel(FModel);
    // Both views use one selection model, so the selected row survives a change of view and
    // CurrentRow can ask lvFiles even while the icons are shown.
    lvIcons->setSelectionModel(lvFiles->selectionModel());
    lvIcons->setViewMode(QListView::IconMode);
    lvIcons->setResizeMode(QListView::Adjust);
    lvIcons->setMovement(QListView::Static);
    lvIcons->setWordWrap(true);
    lvIcons->setTextElideMode(Qt::ElideMiddle);
    lvIcons->setGridSize(QSize(96, 72));
    lvIcons->setIconSize(QSize(32, 32));
    lvIcons->setSelectionMode(QAbstractItemView::SingleSelection);
    lvIcons->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    lvIcons->setContextMenuPolicy(Qt::CustomContextMenu);
    pnlViews->addWidget(lvFiles);
    pnlViews->addWidget(lvIcons);
    pnlViews->setCurrentWidget(lvFiles);

    pmAttachmentFile = new QMenu(this);
    bsiNewFile = new QMenu(this);
    bsiNewFileItem = pmAttachmentFile->addMenu(bsiNewFile);
    brbOpen = pmAttachmentFile->addAction(QString(), this, &TFamAttachmentFile::brbOpenClick);
    brbSetAttachmentLink = pmAttachmentFile->addAction(QString(), this, &TFamAttachmentFile::brbSetAttachmentLinkClick);
    brbCancelAttachmentLink =
        pmAttachmentFile->addAction(QString(), this, &TFamAttachmentFile::brbCancelAttachmentLinkClick);
    pmAttachmentFile->addSeparator();
    brbDelete = pmAttachmentFile->addAction(QString(), this, &TFamAttachmentFile::brbDeleteClick);
    brbRename = pmAttachmentFile->addAction(QString(), this, &TFamAttachmentFile::brbRenameClick);
    brbExport = pmAttachmentFile->addAction(QString(), this, &TFamAttachmentFile::brbExportClick);
    pmAttachmentFile->addSeparator();
    brbOpenFilePosition = pmAttachmentFile->addAction(QString(), this, &TFamAttachmentFile::brbOpenFilePositionClick);
    brbDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    brbRename->setShortcut(QKeySequence(Qt::Key_F2));
    // Shortcuts of actions that sit only in a popup menu would not fire while it is closed, so
    // both are added to the frame. The context limits Delete and F2 to when the focus is in this
    // frame.
    for (QAction* action : {brbDelete, brbRename}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    if (TDMIcon* icons = DMIcon()) {
        bsiNewFileItem->setIcon(icons->imgIlRibbonSmall.Icon(tiNew));
        brbOpen->setIcon(icons->imgIlRibbonSmall.Icon(tiOpen));
        brbDelete->setIcon(icons->imgIlRibbonSmall.Icon(tiDelete));
        brbExport->setIcon(icons->imgIlRibbonSmall.Icon(tiExport));
        brbSetAttachmentLink->setIcon(icons->imgIlRibbonSmall.Icon(tiAttach));
    }
    // These calls use the menus, actions and views made above, so they must follow their creation.
    ApplyLanguage();
    BuildNewFileMenu();
    UpdateMenuState();

    connect(pmAttachmentFile, &QMenu::aboutToShow, this, &TFamAttachmentFile::UpdateMenuState);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(lvFiles), static_cast<QAbstractItemView*>(lvIcons)}) {
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
            // A right click selects the item under the mouse, and one on empty space clears the
            // selection. This comes before popup, because aboutToShow sets the actions' state from
            // the selected row.
            const QModelIndex index = view->indexAt(pos);
            if (index.isValid())
                view->setCurrentIndex(index);
            else
                view->selectionModel()->clear();
            pmAttachmentFile->popup(view->viewport()->mapToGlobal(pos));
        });
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (index.isValid()) {
                // brbOpenClick takes no row but reads the selection, so the row must be selected
                // first.
                SetCurrentRow(index.row());
                brbOpenClick();
            }
        });
    }
    // Both signals are needed: the current index and the selection can change independently of
    // each other.
    connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFamAttachmentFile::UpdateMenuState);
    connect(lvFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFamAttachmentFile::UpdateMenuState);
}

TFamAttachmentFile::~TFamAttachmentFile() = default;

void TFamAttachmentFile::ApplyLanguage()
{
    bsiNewFile->setTitle(QStringLiteral("新建"));
    brbOpen->setText(QStringLiteral("打开"));
    brbSetAttachmentLink->setText(QStringLiteral("设置附件关联"));
    brbCancelAttachmentLink->setText(QStringLiteral("取消附件关联"));
    brbDelete->setText(QStringLiteral("删除"));
    brbRename->setText(QStringLiteral("重命名"));
    brbExport->setText(QStringLiteral("导出"));
    brbOpenFilePosition->setText(QStringLiteral("打开文件位置"));
}

QAbstractItemView* TFamAttachmentFile::CurrentView() const
{
    return IsIconView() ? static_cast<QAbstractItemView*>(lvIcons) : static_cast<QAbstractItemView*>(lvFiles);
}

void TFamAttachmentFile::SetIconView(bool AIcons)
{
    // The model draws one icon size at a time for both views, so the size has to change along with
    // the visible page.
    FModel->SetLargeIcons(AIcons);
    pnlViews->setCurrentWidget(AIcons ? static_cast<QWidget*>(lvIcons) : static_cast<QWidget*>(lvFiles));
}

bool TFamAttachmentFile::IsIconView() const
{
    return pnlViews->currentWidget() == lvIcons;
}

int TFamAttachmentFile::CurrentRow() const
{
    // The selection counts here, not the current index, which can remain after the selection is
    // gone. A row may contribute several cells, and the row of the first is enough because the
    // views allow a single selection.
    const QModelIndexList selected = lvFiles->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return -1;
    return selected.first().row();
}

void TFamAttachmentFile::SetCurrentRow(int ARow)
{
    // A row outside the list, such as -1 from FindRow, clears the selection.
    if (ARow < 0 || ARow >= FModel->rowCount()) {
        lvFiles->selectionModel()->clear();
        return;
    }
    // Rows extends the selection from column 0 to the whole line, as the report view selects it.
    lvFiles->selectionModel()->setCurrentIndex(FModel->index(ARow, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TFamAttachmentFile::FindRow(const QString& ACaption) const
{
    // The comparison is exact, including case, and the first match wins; in the list of all
    // attachments, files from different folders can share a caption.
    const auto& items = FModel->Items();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].Caption() == ACaption)
            return int(i);
    }
    return -1;
}

void TFamAttachmentFile::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TFamAttachmentFile::SetTypeOf(TAttachment& AItem)
{
    // Folders have no extension to look up; a dot in a folder's name must not give it a file type.
    if (AItem.IsFolder()) {
        AItem.ExtIcon = 0;
        AItem.TypeName.clear();
        return;
    }
    // The extension keeps its dot and is lowered, so "Plan.PDF" and "plan.pdf" share the cache
    // entry ".pdf". Icon and type name are looked up once per extension, which matters for long
    // folders.
    const qsizetype dot = AItem.FileName.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : AItem.FileName.mid(dot).toLower();
    auto cached = FExtCache.constFind(ext);
    if (cached == FExtCache.cend()) {
        TDMIcon* icons = DMIcon();
        cached = FExtCache.insert(ext, icons ? qMakePair(icons->GetExtIcon(ext), icons->GetExtTypeName(ext))
                                             : qMakePair(0, QString()));
    }
    AItem.ExtIcon = cached->first;
    AItem.TypeName = cached->second;
}

// Builds the item for a directory entry. AFolder must end in "/", because the paths are made by
// plain joining.
TAttachment TFamAttachmentFile::FileItem(const QString& AFolder, const QString& AName, bool AIsFolder)
{
    TAttachment item;
    if (AIsFolder) {
        // For a folder both fields hold the full path with "/", and code elsewhere relies on
        // FileName being that path.
        item.FileName = item.PathName = AFolder + AName + u'/';
        item.State = -1;
        return item;
    }
    item.FileName = AName;
    item.PathName = AFolder;
    item.State = 1;
    // Locating moves the edit to the matching row, and the field reads below take their values
    // from it. Without a match the item remains a plain file with State 1.
    if (FAttachmentEdit && FAttachmentEdit->LocateAttachmentFile(AFolder + AName)) {
        item.AttachmentID = FAttachmentEdit->FAttachmentID->AsString();
        item.AttachLink = quint8(FAttachmentEdit->FAttachmentLink->AsInteger());
        item.State = 0;
    }
    SetTypeOf(item);
    return item;
}

// Builds the item for an attachment id, wherever its file lies. FAttachmentEdit must be set, which
// LoadAttachmentFile checks before it calls.
TAttachment TFamAttachmentFile::AttachmentItem(const QString& AAttachmentID)
{
    TAttachment item;
    item.AttachmentID = AAttachmentID;
    item.State = 0;
    if (FAttachmentEdit->LocateAttachment(AAttachmentID)) {
        item.AttachLink = quint8(FAttachmentEdit->FAttachmentLink->AsInteger());
        // An empty full name leaves PathName empty as well. The other methods take an empty
        // PathName as the sign that there is no file on disk to work on.
        QString full = FAttachmentEdit->FFullFileName->AsString();
        if (full.isEmpty()) // a refused row: shown by its stored name, with no folder
            full = GetFileNamePart(FAttachmentEdit->FFileName->AsString());
        item.FileName = GetFileNamePart(full);
        item.PathName = FolderPart(full);
    }
    SetTypeOf(item);
    return item;
}

void TFamAttachmentFile::LoadAttachmentFile(const QString& AFilePath, bool AAllAttach)
{
    TWaitCursor wait;
    FAllAttach = AAllAttach;
    // The trailing "/" is needed by FileItem, which appends names directly. The list of all
    // attachments belongs to no single folder.
    FListedFolder = AAllAttach ? QString() : WithTrailingSeparator(AFilePath);
    std::vector<TAttachment> items;
    if (FAttachmentEdit && AAllAttach) {
        TMemData& rows = *FAttachmentEdit->MemData();
        const int key = FAttachmentEdit->FAttachmentID->Index();
        const int deleteFlag = FAttachmentEdit->FDeleteFlag->Index();
        // The ids are gathered before items are made, because AttachmentItem locates rows on the
        // same edit. Rows with a delete flag are left out.
        QStringList keys;
        for (int slot = rows.FirstSlot(); slot != TMemData::NoSlot; slot = rows.NextSlot(slot)) {
            if (rows.SlotInt64(slot, deleteFlag) == 0)
                keys << rows.SlotText(slot, key);
        }
        for (const QString& id : keys)
            items.push_back(AttachmentItem(id));
    } else if (!AAllAttach && !AFilePath.isEmpty()) {
        // The slash is removed again for the read so that a folder that is a link is refused. A
        // folder that cannot be opened gives an empty list and no message.
        std::vector<TDirEntry> entries = ReadFolder(WithoutTrailingSeparator(FListedFolder));
        // Folders come first, then names without regard to case. The exact name breaks ties, so
        // "A.txt" stands before "a.txt" on each load, whatever order the disk returns.
        std::sort(entries.begin(), entries.end(), [](const TDirEntry& a, const TDirEntry& b) {
            if (a.Folder != b.Folder)
                return a.Folder;
            return a.Key != b.Key ? a.Key < b.Key : a.Name < b.Name;
        });
        items.reserve(entries.size());
        for (const TDirEntry& entry : entries)
            items.push_back(FileItem(FListedFolder, entry.Name, entry.Folder));
    }
    FModel->Reset(std::move(items));
    // Needed after the reset, which drops the selection without a signal.
    UpdateMenuState();
}

void TFamAttachmentFile::UpdateMenuState()
{
    // A new file needs a real folder to go into, so the tree's entry for all attachments does not
    // enable the submenu. No item has to be selected for it.
    const std::optional<TFolderNodeTree> node =
        FFamAttachmentFolder ? FFamAttachmentFolder->GetSelectedData() : std::optional<TFolderNodeTree>();
    bsiNewFileItem->setEnabled(node && !node->AllAttach && FAttachmentEdit);
    const int row = CurrentRow();
    // The actions start disabled and are switched on below by the selected item, so the early
    // return leaves nothing enabled from the row before.
    for (QAction* action : {brbOpen, brbSetAttachmentLink, brbCancelAttachmentLink, brbDelete, brbRename, brbExport,
                            brbOpenFilePosition})
        action->setEnabled(false);
    if (row < 0 || !FAttachmentEdit)
        return;
    const TAttachment& item = FModel->Item(row);
    brbOpen->setEnabled(true);
    brbRename->setEnabled(true);
    brbExport->setEnabled(!item.IsFolder());
    brbDelete->setEnabled(item.IsAttachment() && item.State == 0);
    brbOpenFilePosition->setEnabled(item.AttachLink != alUserDB);
    // After an unlink the row keeps its AttachmentID but has State 1, so the second test lets the
    // user link it again.
    brbSetAttachmentLink->setEnabled(!item.IsFolder() && (!item.IsAttachment() || item.State == 1));
    brbCancelAttachmentLink->setEnabled(item.IsAttachment() && item.State == 0);
}

// Tells whether a path lies in the attachment directory once both are resolved, so links and ".."
// cannot disguise where it really is. Without an edit, a path or a root the answer is no.
bool TFamAttachmentFile::InsideAttachmentDirectory(const QString& APath) const
{
    if (!FAttachmentEdit || APath.isEmpty())
        return false;
    const QString root = GetResolvedPath(WithoutTrailingSeparator(FAttachmentEdit->GetAttachmentFilePath()));
    const QString resolved = GetResolvedPath(WithoutTrailingSeparator(APath));
    // The "/" after the root keeps neighbours out: with root "/data/att", "/data/att/x" is inside
    // but "/data/att2/x" is not.
    return !root.isEmpty() && (resolved == root || resolved.startsWith(root + u'/'));
}

// Finds the path of an item's file. An empty result with an empty AWhy means no known path; a
// filled AWhy holds the error text to show. AWhy must not be null.
QString TFamAttachmentFile::ItemPath(const TAttachment& AItem, QString* AWhy)
{
    AWhy->clear();
    try {
        // A live attachment gets its path from OpenAttachment. A stored one that is not refused
        // falls through to the item's own folder, so that this lookup does not open it.
        if (AItem.IsAttachment() && AItem.State == 0 && FAttachmentEdit &&
            FAttachmentEdit->LocateAttachment(AItem.AttachmentID)) {
            if (FAttachmentEdit->IsRefused(AItem.AttachmentID) || AItem.AttachLink != alUserDB)
                return FAttachmentEdit->OpenAttachment(AItem.AttachmentID); // checks the name again
        }
    } catch (const std::exception& e) {
        *AWhy = LoggedErrorText(e);
        return {};
    }
    // A relative folder is not used, since it would depend on the program's working directory.
    if (AItem.PathName.isEmpty() || !QDir::isAbsolutePath(AItem.PathName))
        return {};
    return AItem.IsFolder() ? AItem.FileName : AItem.PathName + AItem.FileName;
}

bool TFamAttachmentFile::AskReplace(const QString& ATarget)
{
    return ComfirmBox(FormatResString(LanguageCtr_Form::sdxFormFileExistsReplace, {ATarget}), false);
}

// ---------------------------------------------------------------- open

void TFamAttachmentFile::brbOpenClick()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    TAttachment& item = FModel->Item(row);
    // A folder is not handed to the system but located in the folder tree.
    if (item.IsFolder()) {
        if (FFamAttachmentFolder)
            FFamAttachmentFolder->LocateFolder(item.FileName);
        return;
    }
    QString path;
    try {
        // Live attachments go through the edit, which can raise with a reason. Plain files and
        // unlinked rows use the folder and name of the item.
        if (item.IsAttachment() && item.State == 0 && FAttachmentEdit &&
            FAttachmentEdit->LocateAttachment(item.AttachmentID)) {
            path = FAttachmentEdit->OpenAttachment(item.AttachmentID);
            // A stored attachment has a file on disk once it is opened. The row takes over its
            // folder and name, so a later rename treats that file too instead of only the stored
            // name.
            if (item.AttachLink == alUserDB) {
                item.FileName = GetFileNamePart(path);
                item.PathName = FolderPart(path);
                FModel->RowChanged(row);
            }
        } else if (!item.PathName.isEmpty()) {
            path = item.PathName + item.FileName;
        }
    } catch (const std::exception& e) {
        InfoBox(LoggedErrorText(e));
        return;
    }
    // isFile follows links, so a link to a folder, which the list shows as a file, is stopped
    // here.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        InfoBox(FormatResString(LanguageCtr_DataMgr::sdxFileNotExists, {path.isEmpty() ? item.FileName : path}));
        return;
    }
    if (IsFileInUse(path)) {
        InfoBox(FormatResString(LanguageCtr_DataMgr::sdxFileIsOpening, {item.Caption()}));
        return;
    }
    OpenFileAsking(this, path);
}

// ---------------------------------------------------------------- rename

void TFamAttachmentFile::brbRenameClick()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    QAbstractItemView* view = CurrentView();
    const QModelIndex index = FModel->index(row, 0);
    // The editor must open in the visible view. Its text comes back through setData to RenameItem.
    view->setCurrentIndex(index);
    view->edit(index);
}

// Renames on disk first, then in the attachment data, then in the row, so a failure can stop
// before the row shows a name that was not reached. Returns true only when the row took the new
// name.
bool TFamAttachmentFile::RenameItem(int ARow, const QString& AText)
{
    if (ARow < 0 || ARow >= FModel->rowCount())
        return false;
    TAttachment& item = FModel->Item(ARow);
    QString name = AText;
    if (!IsSingleFileName(name)) {
        InfoBox(FormatResString(LanguageCtr_DataMgr::sdxInvalidFileName, {name}));
        return false;
    }
    // A name typed without a dot keeps the old extension: "plan" for "draft.docx" becomes
    // "plan.docx". A typed name with a dot is taken as it is. A name like ".profile" has its dot
    // at 0 and adds nothing.
    if (!item.IsFolder() && !name.contains(u'.')) {
        const qsizetype dot = item.FileName.lastIndexOf(u'.');
        if (dot > 0)
            name += item.FileName.mid(dot);
        // Checked again because the added extension changes the name, for instance its length.
        if (!IsSingleFileName(name)) {
            InfoBox(FormatResString(LanguageCtr_DataMgr::sdxInvalidFileName, {name}));
            return false;
        }
    }
    // Compared after the extension is added, so typing "draft" for "draft.docx" also counts as no
    // change and ends without a message.
    if (name == item.Caption())
        return false;

    if (item.IsFolder()) {
        const QString oldPath = item.FileName;
        // For "/a/old/" the parent is "/a/", so the new path becomes "/a/new/". The slash has to
        // go first, or the folder part would be the whole path.
        const QString parent = FolderPart(WithoutTrailingSeparator(oldPath));
        const QString newPath = parent + name + u'/';
        if (ExistsNoFollow(WithoutTrailingSeparator(oldPath))) {
            if (!RenameNoReplace(WithoutTrailingSeparator(oldPath), WithoutTrailingSeparator(newPath))) {
                // errno is saved at once, because later calls may overwrite it.
                const int code = errno;
                InfoBox(code == EEXIST ? FormatResString(LanguageCtr_DataMgr::sdxFileNameExists, {newPath}) : ErrnoText(code));
                return false;
            }
        }
        item.FileName = item.PathName = newPath;
        FModel->RowChanged(ARow);
        // The tree gets both paths to find the old entry and name it anew.
        if (FFamAttachmentFolder)
            FFamAttachmentFolder->UpdateFolderTreeName(oldPath, newPath);
        return true;
    }

    // True when there is attachment data that has to follow the file's new name.
    const bool live = item.IsAttachment() && item.State == 0 && FAttachmentEdit &&
                      FAttachmentEdit->LocateAttachment(item.AttachmentID);
    try {
        if (live && (FAttachmentEdit->IsRefused(item.AttachmentID) || item.PathName.isEmpty())) {
            // A stored attachment never extracted has no file: it keeps a
            // bare name. A refused row raises here with its reason.
            FAttachmentEdit->RenameAttachment(item.AttachmentID, name);
            item.FileName = name;
            SetTypeOf(item);
            FModel->RowChanged(ARow);
            Changed();
            return true;
        }
    } catch (const std::exception& e) {
        InfoBox(LoggedErrorText(e));
        return false;
    }
    // No live attachment and no folder: there is nothing left to rename.
    if (item.PathName.isEmpty())
        return false;
    const QString oldPath = item.PathName + item.FileName;
    const QString newPath = item.PathName + name;
    // The file may be missing although its row is listed. The disk step is then skipped, and a
    // live attachment still gets its new path.
    const bool moved = ExistsNoFollow(oldPath);
    if (moved && !RenameNoReplace(oldPath, newPath)) {
        const int code = errno;
        InfoBox(code == EEXIST ? FormatResString(LanguageCtr_DataMgr::sdxFileNameExists, {newPath}) : ErrnoText(code));
        return false;
    }
    // Without a rename on disk nothing has checked the new name yet. Without this test the row
    // would come to point at some other file.
    if (!moved && ExistsNoFollow(newPath)) {
        InfoBox(FormatResString(LanguageCtr_DataMgr::sdxFileNameExists, {newPath}));
        return false;
    }
    if (live) {
        try {
            FAttachmentEdit->RenameAttachment(item.AttachmentID, newPath);
        } catch (const std::exception& e) {
            // The attachment data refused the name, so the file goes back to its old one and both
            // stay in step. This too never replaces a file that took the old name meanwhile.
            if (moved)
                RenameNoReplace(newPath, oldPath);
            InfoBox(LoggedErrorText(e));
            return false;
        }
    }
    item.FileName = name;
    SetTypeOf(item);
    FModel->RowChanged(ARow);
    // Only a live attachment changes the record's data; renaming a plain file does not touch it.
    if (live)
        Changed();
    return true;
}

// ---------------------------------------------------------------- links

void TFamAttachmentFile::brbDeleteClick()
{
    // The shortcut can arrive without the menu having been opened, so the state is computed
    // afresh. An enabled brbDelete then also proves that FAttachmentEdit is set and the row is a
    // live attachment, which the call below relies on.
    UpdateMenuState();
    const int row = CurrentRow();
    if (row < 0 || !brbDelete->isEnabled())
        return;
    TAttachment& item = FModel->Item(row);
    FAttachmentEdit->DeleteAttachment(item.AttachmentID);
    // The row stays in the list with State 1, so the user can link it again.
    item.State = 1;
    FModel->RowChanged(row);
    if (FFamAttachmentFolder)
        FFamAttachmentFolder->UpdateFolderTreeState();
    // A changed row sends no selection signal, so the actions have to be refreshed by hand.
    UpdateMenuState();
    Changed();
}

void TFamAttachmentFile::brbCancelAttachmentLinkClick()
{
    brbDeleteClick();
}

void TFamAttachmentFile::brbSetAttachmentLinkClick()
{
    // As with deleting, the fresh state is the guard: it ensures an edit, a file and no live link.
    UpdateMenuState();
    const int row = CurrentRow();
    if (row < 0 || !brbSetAttachmentLink->isEnabled())
        return;
    TAttachment& item = FModel->Item(row);
    // An unlinked stored attachment that was never opened has no file to link from.
    if (item.PathName.isEmpty()) {
        InfoBox(FormatResString(LanguageCtr_DataMgr::sdxFileNotExists, {item.FileName}));
        return;
    }
    const QString path = item.PathName + item.FileName;
    // Inside the attachment directory the file is already in place, so the kind is alUserPath.
    // Outside, an unlinked attachment gets its former kind back and a plain file becomes
    // alFileLink; the user is told which kind is used.
    int kind = alUserPath;
    if (!InsideAttachmentDirectory(path)) {
        kind = item.IsAttachment() ? int(item.AttachLink) : int(alFileLink);
        if (!QFileInfo(path).isFile()) {
            InfoBox(FormatResString(LanguageCtr_DataMgr::sdxFileNotExists, {path}));
            return;
        }
        InfoBox(FormatResString(LanguageCtr_DataMgr::sdxAttachSetLinkOutside, {path, LanguageCtr_DataMgr::GetAttachLinkStr(quint8(kind))}));
    }
    try {
        item.AttachmentID = FAttachmentEdit->AddAttachment(path, kind);
    } catch (const std::exception& e) {
        InfoBox(LoggedErrorText(e));
        return;
    }
    // The item is changed only after AddAttachment succeeded, so an error leaves the row unlinked
    // as before.
    item.AttachLink = quint8(kind);
    item.State = 0;
    FModel->RowChanged(row);
    if (FFamAttachmentFolder)
        FFamAttachmentFolder->UpdateFolderTreeState();
    UpdateMenuState();
    Changed();
}

// ---------------------------------------------------------------- export, location

void TFamAttachmentFile::brbExportClick()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    // A copy, not a reference: it stays valid even if the list is refilled while a dialog is open.
    const TAttachment item = FModel->Item(row);
    if (item.IsFolder())
        return;
    const bool live = item.IsAttachment() && item.State == 0 && FAttachmentEdit &&
                      FAttachmentEdit->LocateAttachment(item.AttachmentID);
    // OpenAttachment is called here just for the error it raises, so the user learns the reason
    // before being asked for a folder.
    if (live && FAttachmentEdit->IsRefused(item.AttachmentID)) {
        try {
            FAttachmentEdit->OpenAttachment(item.AttachmentID); // raises with the reason, writes nothing
        } catch (const std::exception& e) {
            InfoBox(LoggedErrorText(e));
        }
        return;
    }
    // A live stored attachment is written from the database and needs no file on disk. The other
    // kinds need an existing source, which is checked before the folder dialog appears.
    const bool storedLive = live && item.AttachLink == alUserDB;
    QString source;
    if (!storedLive) {
        QString why;
        source = ItemPath(item, &why);
        if (!why.isEmpty()) {
            InfoBox(why);
            return;
        }
        if (source.isEmpty() || !QFileInfo(source).isFile()) {
            InfoBox(FormatResString(LanguageCtr_DataMgr::sdxFileNotExists, {source.isEmpty() ? item.FileName : source}));
            return;
        }
    }
    QString folder;
    if (!BrowseForFolder(this, folder, LoadResString(LanguageCtr_DataMgr::sdxFileSavePath)))
        return;
    folder = WithTrailingSeparator(folder);
    try {
        if (storedLive) {
            // Located again because the fields show the edit's current row, and that may have
            // moved while the dialog was open.
            FAttachmentEdit->LocateAttachment(item.AttachmentID);
            const QString target = folder + FAttachmentEdit->FFileName->AsString();
            bool overwrite = false;
            // ExportAttachment may overwrite only after the user agreed to it for this very
            // target.
            if (ExistsNoFollow(target)) {
                if (!AskReplace(target))
                    return;
                overwrite = true;
            }
            FAttachmentEdit->ExportAttachment(item.AttachmentID, target, overwrite);
        } else if (!CopyFilesToFolder(
                       folder, {source}, true, [this](const QString& target) { return AskReplace(target); },
                       TCopyAccess::AsNewFile)) {
            InfoBox(LoadResString(LanguageCtr_DataMgr::sdxCopyFileFailure) + u' ' + source);
        }
    } catch (const std::exception& e) {
        InfoBox(LoggedErrorText(e));
    }
}

void TFamAttachmentFile::brbOpenFilePositionClick()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    const TAttachment item = FModel->Item(row);
    // A stored attachment has no place of its own in the file system to show.
    if (item.AttachLink == alUserDB)
        return;
    QString why;
    const QString path = ItemPath(item, &why);
    if (!why.isEmpty()) {
        InfoBox(why);
        return;
    }
    // Without the trailing "/" the entry itself is tested. A dangling link passes here, unlike on
    // opening, since its position can still be shown.
    if (path.isEmpty() || !ExistsNoFollow(WithoutTrailingSeparator(path))) {
        InfoBox(FormatResString(LanguageCtr_DataMgr::sdxFileNotExists, {path.isEmpty() ? item.FileName : path}));
        return;
    }
    ShowInFolderTelling(this, WithoutTrailingSeparator(path));
}

// ---------------------------------------------------------------- add files

void TFamAttachmentFile::AddAttachmentFile(bool ACloudAccount, const QString& ATaskID)
{
    // Picks files, asks for a kind and attaches them. Links and stored files are attached from
    // where they lie; for alUserPath they are first copied into a folder inside the attachment
    // directory, and the copies are attached.
    if (!FAttachmentEdit)
        return;
    // "所有文件(*.*)|*.*" as Qt writes a filter: "所有文件 (*)".
    const QString filter =
        LoadResString(LanguageCtr_DataMgr::sdxAllFileFilter).section(u'|', 0, 0).replace(QStringLiteral("(*.*)"),
                                                                                        QStringLiteral(" (*)"));
    const QStringList files = GetOpenFileNames(this, QString(), QString(), filter);
    if (files.isEmpty())
        return;
    // 255 is also what the dialog returns when nothing is selected, so the upper bound rejects
    // that case.
    int kind = 255;
    if (!TFmSelectAttachmentLinkType::ShowForm(kind, this) || kind > alUserDB)
        return;

    QStringList added;
    QStringList errors;
    // Errors are collected per file, so one that fails does not keep the others from being
    // attached; the messages appear together at the end.
    const auto add = [&](const QString& path) {
        try {
            added << FAttachmentEdit->AddAttachment(path, kind);
        } catch (const std::exception& e) {
            errors << LoggedErrorText(e);
        }
    };

    if (kind != alUserPath) {
        for (const QString& file : files)
            add(file);
        // These files may lie in many folders, so the list of all attachments is the one place
        // that shows them together.
        if (FFamAttachmentFolder)
            FFamAttachmentFolder->LocateAllAttach();
    } else {
        const QString directory = FAttachmentEdit->GetAttachmentFilePath();
        QString start;
        // With a task id the dialog starts in the project's folder, or in the attachment directory
        // if that path would lead outside. The start folder is created so that the dialog can open
        // there.
        if (!IsBlankStr(ATaskID)) {
            TDataMgrCenter* center = DataMgrCenter();
            start = directory + (center ? center->GetProjectPath(ACloudAccount, ATaskID) : QString());
            if (!InsideAttachmentDirectory(start))
                start = directory;
            QDir().mkpath(start);
        }
        // Given to the folder dialog, this rejects a choice outside the attachment directory with
        // a message.
        const TFolderValidator inside = [this](const QString& folder) {
            if (InsideAttachmentDirectory(folder))
                return true;
            InfoBox(FormatResString(LanguageCtr_DataMgr::sdxAttachPathOutside, {folder}));
            return false;
        };
        QString target = start;
        if (!BrowseForFolder(this, target, LoadResString(LanguageCtr_DataMgr::sdxFileSavePath), directory, bifDefault,
                             inside))
            return;
        target = WithTrailingSeparator(target);
        // Tested once more on the final path, since the copies are attached as alUserPath and must
        // lie inside.
        if (!InsideAttachmentDirectory(target))
            return;
        QStringList failed;
        for (const QString& file : files) {
            const QString copy = target + GetFileNamePart(file);
            bool declined = false;
            bool arrived;
            // The chosen file is already the one in the target folder. Copying it onto itself is
            // skipped, and it is attached where it is.
            if (GetResolvedPath(file) == GetResolvedPath(copy)) {
                arrived = QFileInfo(copy).isFile(); // already there
            } else {
                // The callback runs when the target name is taken. It records a refusal in
                // declined, so that a user's no is not reported below as a failed copy.
                const bool copied = CopyFilesToFolder(target, {file}, true, [&](const QString& existing) {
                    declined = !AskReplace(existing);
                    return !declined;
                });
                arrived = copied && !declined && QFileInfo(copy).isFile();
                if (!copied && !declined)
                    failed << file;
            }
            // Attached only when the copy is there. After a refusal the file already in the folder
            // is someone else's content and is not attached.
            if (arrived)
                add(copy);
        }
        // Copy failures go in front as one block, before the errors from attaching.
        if (!failed.isEmpty())
            errors.prepend(LoadResString(LanguageCtr_DataMgr::sdxCopyFileFailure) + u'\n' + failed.join(u'\n'));
        if (FFamAttachmentFolder)
            FFamAttachmentFolder->LocateFolder(target);
    }
    if (FFamAttachmentFolder)
        FFamAttachmentFolder->UpdateFolderTreeState();
    if (!errors.isEmpty())
        InfoBox(errors.join(u'\n'));
    // Called when at least one file was attached, even if others failed, and last, after the tree
    // is up to date.
    if (!added.isEmpty())
        Changed();
}

// ---------------------------------------------------------------- new file

void TFamAttachmentFile::BuildNewFileMenu()
{
    // Clearing the menu deletes its old actions along with their connections. The list must be
    // emptied with it, because each action refers to its template by index.
    bsiNewFile->clear();
    FExtList.clear();
    const QString folder = UserTemplatesFolder();
    if (folder.isEmpty())
        return;
    QFileInfoList templates = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& info : templates) {
        if (!info.isFile() || info.fileName().startsWith(u'.'))
            continue;
        const QString name = info.fileName();
        // An entry is the name and the full path joined by "=", such as "Note.txt=/t/Note.txt".
        // The action carries just the index, and NewFileClick splits the entry again.
        const QString entry = name + u'=' + info.absoluteFilePath();
        if (FExtList.contains(entry))
            continue;
        FExtList << entry;
        const int index = int(FExtList.size()) - 1;
        const qsizetype dot = name.lastIndexOf(u'.');
        // The menu shows the name without its extension; the icon tells the type.
        QAction* action = bsiNewFile->addAction(dot > 0 ? name.left(dot) : name);
        if (TDMIcon* icons = DMIcon())
            action->setIcon(icons->imgExtSmall.Icon(icons->GetExtIcon(dot > 0 ? name.mid(dot) : QString())));
        action->setData(index);
        connect(action, &QAction::triggered, this, [this, index] { NewFileClick(index); });
    }
}

void TFamAttachmentFile::NewFileClick(int AIndex)
{
    // Creates a file from the template in the folder selected in the tree, attaches it, adds its
    // row and opens the name for editing.
    if (!FAttachmentEdit || !FFamAttachmentFolder || AIndex < 0 || AIndex >= FExtList.size())
        return;
    const std::optional<TFolderNodeTree> node = FFamAttachmentFolder->GetSelectedData();
    // The entry for all attachments stands for no folder, so there is nowhere to create a file.
    if (!node || node->AllAttach || node->Path.isEmpty())
        return;
    const QString entry = FExtList[AIndex];
    const qsizetype equals = entry.indexOf(u'=');
    const QString fileName = entry.left(equals);
    const QString templatePath = entry.mid(equals + 1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString ext = dot > 0 ? fileName.mid(dot) : QString();
    const QString folder = WithTrailingSeparator(node->Path);
    QString target = folder + base + ext;
    // Counts up until the name is free: with "Note.txt" taken it tries "Note(1).txt", then
    // "Note(2).txt". Dangling links count as taken as well.
    for (int n = 1; ExistsNoFollow(target); ++n)
        target = folder + QStringLiteral("%1(%2)%3").arg(base).arg(n).arg(ext);

    // The template may have been removed since the menu was built; an empty file with its name and
    // extension is made instead.
    if (QFileInfo(templatePath).isFile()) {
        QFile source(templatePath);
        // QFile::copy does not overwrite, so a name taken since the search ends in the error
        // message and not in a lost file.
        if (!source.copy(target)) {
            InfoBox(LoadResString(LanguageCtr_DataMgr::sdxCopyFileFailure) + u' ' + target + u'\n' +
                    source.errorString());
            return;
        }
    } else {
        CreateEmptyFile(target);
        // The outcome is judged by looking at the disk, as the call above gives no result used
        // here.
        if (!QFileInfo(target).isFile()) {
            InfoBox(LoadResString(LanguageCtr_DataMgr::sdxCopyFileFailure) + u' ' + target);
            return;
        }
    }
    QString id;
    try {
        id = FAttachmentEdit->AddAttachment(target, alUserPath);
    } catch (const std::exception& e) {
        InfoBox(LoggedErrorText(e));
        return;
    }
    TAttachment item;
    item.AttachmentID = id;
    item.AttachLink = alUserPath;
    item.FileName = GetFileNamePart(target);
    item.PathName = folder;
    item.State = 0;
    SetTypeOf(item);
    // The row goes to the end, not to its sorted place, so the list need not be read again; the
    // next load sorts it in.
    const int row = FModel->Append(item);
    FFamAttachmentFolder->UpdateFolderTreeState();
    // Selected before editing, so the actions match the new row while its name is open in the
    // visible view.
    SetCurrentRow(row);
    CurrentView()->edit(FModel->index(row, 0));
    Changed(); // last: the handler may load another record
}
