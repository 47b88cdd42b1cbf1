#pragma once
// TFamAttachmentFile: the right side of the attachments page: every
// attachment of the record, or one folder of the attachment directory with
// its attachments marked, in an icon view or a report view ("名称",
// "附件类型", "文件描述"), and the commands on them.
//
// Items
// - Each item carries a TAttachment. Attachments show state 0 (attached),
//   plain files of a folder state 1 (not attached), folders none; an
//   attachment whose link is cancelled here turns to state 1 and stays
//   until the list is filled again.
// - A folder listing reads the folder once: its sub-folders first, then its
//   files, each group sorted without regard to case; names starting with
//   "." are left out and no link is followed (a link is listed as a file).
//
// Commands (pop-up menu; Del deletes, F2 renames, a double click opens)
// - Open goes through the file-opener seam (forms/FileOpener.h): a file
//   that would run is opened only after a question that names it, No the
//   default. A missing file and one another program holds are reported.
//   A stored attachment (kind 2) is extracted by the buffer first.
// - Rename in place takes one name (IsSingleFileName); a name without an
//   extension keeps the old one's. An existing file is never replaced. A
//   refused name changes nothing and is shown.
// - Delete and cancel link remove the attachment from the buffer; the file
//   stays. Set link attaches the file as a copy in the attachment directory
//   (kind 1) when it lies there; a file outside is attached again as it was
//   before, and the user is told why.
// - Export writes a stored attachment, or copies the file, into a chosen
//   folder, asking before it replaces a file.
// - Add files asks for the files and the link kind; copies (kind 1) go to a
//   folder inside the attachment directory, which the folder dialog
//   validates; only files that arrived there are attached.
// - The New sub-menu offers the files of the user's templates folder
//   (UserTemplatesFolder), one entry per regular file, in name order; a
//   new file is a copy of the template in the selected folder, attached
//   as kind 1 and then named by the user.
// - Names that arrive from other computers (the synchronisation) are
//   checked by the buffer at every use; a refused attachment cannot be
//   opened, renamed, exported or shown, and the reason is shown.
// - OnChange follows every change of the attachment list made here.
//
// Paths carry "/" and folders a trailing "/". Main thread only.
#include "forms/Frame.BaseFrame.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAbstractItemView;
class QAction;
class QListView;
class QMenu;
class QStackedWidget;
class QTreeView;
class TFamAttachmentFolder;
class TFormMgrAttachmentEdit;

struct TAttachment {
    QString AttachmentID; // empty for a plain file or a folder
    QString FileName;     // a folder item: the folder's path
    QString PathName;     // folder of the file, trailing "/"; empty for a stored attachment never extracted
    quint8 AttachLink = 255; // 0, 1, 2; 255 for a plain file or a folder
    int State = -1;          // 0 attached, 1 not attached, -1 a folder
    int ExtIcon = 0;
    QString TypeName;

    bool IsFolder() const { return State < 0; }
    bool IsAttachment() const { return AttachLink <= 2; }
    // The caption: the name, for a folder item its last name.
    QString Caption() const;
};

// The list's rows over the items; the caption column edits in place.
class TAttachmentFileModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void Reset(std::vector<TAttachment> items);
    int Append(TAttachment item);
    const std::vector<TAttachment>& Items() const { return FItems; }
    TAttachment& Item(int row) { return FItems[size_t(row)]; }
    void RowChanged(int row);
    void SetLargeIcons(bool large);

    // The rename of a caption: true when the item took the new name.
    std::function<bool(int row, const QString& text)> OnRename;

private:
    QIcon ItemIcon(const TAttachment& item) const;

    std::vector<TAttachment> FItems;
    bool FLargeIcons = false;
    mutable QHash<qint64, QIcon> FIconCache;
};

class TFamAttachmentFile : public TFamBase {
    Q_OBJECT
public:
    explicit TFamAttachmentFile(QWidget* AOwner = nullptr);
    ~TFamAttachmentFile() override;

    void SetAttachmentEdit(TFormMgrAttachmentEdit* AAttachmentEdit) { FAttachmentEdit = AAttachmentEdit; }
    void SetFamAttachmentFolder(TFamAttachmentFolder* AFolder) { FFamAttachmentFolder = AFolder; }

    // Fills the list with every attachment (AAllAttach) or with a folder.
    void LoadAttachmentFile(const QString& AFilePath, bool AAllAttach);
    // The add-files command for the record ATaskID of the account.
    void AddAttachmentFile(bool ACloudAccount, const QString& ATaskID);
    // Rebuilds the New sub-menu from the user's templates folder.
    void BuildNewFileMenu();

    // Views: the icon view (large icons) or the report view.
    void SetIconView(bool AIcons);
    bool IsIconView() const;

    // Enables the commands for the selection (run when the menu opens and
    // when the selection changes).
    void UpdateMenuState();

    // Commands on the current item.
    void brbOpenClick();
    void brbSetAttachmentLinkClick();
    void brbCancelAttachmentLinkClick();
    void brbDeleteClick();
    void brbRenameClick();
    void brbExportClick();
    void brbOpenFilePositionClick();
    void NewFileClick(int AIndex);
    // Renames an item as the in-place edit does.
    bool RenameItem(int ARow, const QString& AText);

    // The current row; -1 without one.
    int CurrentRow() const;
    void SetCurrentRow(int ARow);
    // The row whose caption is this; -1 when none.
    int FindRow(const QString& ACaption) const;
    TAttachmentFileModel* Model() const { return FModel; }
    // The New sub-menu's entries: "caption.ext" = template path.
    const QStringList& ExtList() const { return FExtList; }
    // The folder listed (trailing "/"); empty while every attachment is.
    QString ListedFolder() const { return FListedFolder; }

    std::function<void(QObject* Sender)> OnChange;

    QStackedWidget* pnlViews;
    QListView* lvIcons;
    QTreeView* lvFiles;
    QMenu* pmAttachmentFile;
    QMenu* bsiNewFile;
    QAction* bsiNewFileItem;
    QAction* brbOpen;
    QAction* brbSetAttachmentLink;
    QAction* brbCancelAttachmentLink;
    QAction* brbDelete;
    QAction* brbRename;
    QAction* brbExport;
    QAction* brbOpenFilePosition;

protected:
    void ApplyLanguage() override;

private:
    QAbstractItemView* CurrentView() const;
    void Changed();
    // Adds an item for a file of the folder (attachment or plain).
    TAttachment FileItem(const QString& AFolder, const QString& AName, bool AIsFolder);
    TAttachment AttachmentItem(const QString& AAttachmentID);
    void SetTypeOf(TAttachment& AItem);
    // The file of an item on disk, checked by the buffer for live
    // attachments; empty with the reason in AWhy when there is none.
    QString ItemPath(const TAttachment& AItem, QString* AWhy);
    bool InsideAttachmentDirectory(const QString& APath) const;
    bool AskReplace(const QString& ATarget);

    TAttachmentFileModel* FModel;
    TFormMgrAttachmentEdit* FAttachmentEdit = nullptr;
    TFamAttachmentFolder* FFamAttachmentFolder = nullptr;
    QStringList FExtList;
    QString FListedFolder;
    bool FAllAttach = true;
    QHash<QString, QPair<int, QString>> FExtCache;
};
