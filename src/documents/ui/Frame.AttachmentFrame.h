#pragma once
// TFamAttachment: the attachments page of every record editor: the folder
// tree of the account's attachment directory on the left
// (TFamAttachmentFolder), the file list on the right (TFamAttachmentFile)
// and a toolbar ("新建目录", "添加文件", "视图" with "大图标" and
// "详细信息"). It owns the record's attachment edit buffer.
//
// The owning window loads a record (LoadAttachment), hears of every change
// of the attachment list through OnChange, and stores the list with the
// record (SaveAttachment). A stored attachment (kind 2) that the user
// opened and changed in another program also counts as a change: the page
// reports it when it is shown again, and CheckExtractedFiles reports it
// when the window asks before storing the record.
//
// Main thread only.
#include "forms/Frame.BaseFrame.h"

#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;
class TFamAttachmentFile;
class TFamAttachmentFolder;
class TFormMgrAttachmentEdit;

class TFamAttachment : public TFamBase {
    Q_OBJECT
public:
    explicit TFamAttachment(QWidget* AOwner = nullptr);
    ~TFamAttachment() override;

    // Replaces the buffer by the record's attachments, rebuilds the tree
    // and lists every attachment of the record. Reports no change. A load
    // that fails leaves the frame empty (no buffer, nothing listed).
    void LoadAttachment(bool ACloudAccount, const QString& AForeignID, int AForeignType);
    // Stores the attachment list; answers the rows written.
    int SaveAttachment();
    // Reports a change (OnChange) when an extracted stored attachment was
    // changed since it was extracted or stored; answers whether it did.
    bool CheckExtractedFiles();

    TFormMgrAttachmentEdit* AttachmentEdit() const { return FAttachmentEdit.get(); }
    TFamAttachmentFolder* FamAttachmentFolder() const { return FFamAttachmentFolder; }
    TFamAttachmentFile* FamAttachmentFile() const { return FFamAttachmentFile; }
    bool CloudAccount() const { return FCloudAccount; }
    QString ForeignID() const { return FForeignID; }

    // The change event of the file list; windows detach it (set it empty)
    // while they load a record.
    void SetOnChange(std::function<void(QObject* Sender)> AOnChange);
    const std::function<void(QObject* Sender)>& OnChange() const;

    void brbNewFolderClick();
    void brbAddFileClick();
    void brbLarageIconClick();
    void brbDetailViewClick();
    // Sets the view buttons from the list's view (as the menu does when it
    // opens).
    void UpdateViewButtons();

    QToolBar* barAttachment;
    QAction* brbNewFolder;
    QAction* brbAddFile;
    QMenu* bsiView;
    QToolButton* bsiViewButton;
    QAction* brbLarageIcon;
    QAction* brbDetailView;
    QWidget* pnlLeft;

protected:
    void ApplyLanguage() override;
    void showEvent(QShowEvent* event) override;

private:
    void FolderSelected(const QString& AFilePath, bool AAllAttach);

    TFamAttachmentFolder* FFamAttachmentFolder;
    TFamAttachmentFile* FFamAttachmentFile;
    std::unique_ptr<TFormMgrAttachmentEdit> FAttachmentEdit;
    bool FCloudAccount = false;
    QString FForeignID;
};
