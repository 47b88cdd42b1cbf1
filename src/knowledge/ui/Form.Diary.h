#pragma once
// TFmDiary: the diary workspace of the main window: the diary tree on the
// left, and on the right the selected entry's document ("内容") and its
// file attachments ("附件"), with the tool bar "新建日记", "保存" (Ctrl+S)
// and "取消".
//
// - Selecting an entry opens its document (a THTMLDocumentEdit over the
//   entry's file); selecting a root, a year or a month disables both pages
//   and leaves the last document visible.
// - "保存" and "取消" are enabled exactly while the document or the
//   attachments hold unsaved changes. Before the selection moves to
//   another node, unsaved changes of either raise "是否保存修改": Yes
//   stores both, No drops them, Cancel keeps the entry selected.
// - "取消" reopens the stored document; pending attachment changes stay.
// - The main window settles unsaved changes before the program ends and
//   before a restore or a synchronisation it starts (SettleDocument: asked,
//   No dropping them and the attachment changes too, or stored unasked
//   when the desktop session ends), and afterwards shows the entry as
//   stored (ShowStoredDocument).
// - The attachments page is made at the first change of tab and loads the
//   shown entry's attachments when it is shown.
// - The document shown stays bound to the account and key it was opened
//   for, whatever happens to the tree afterwards.
//
// Main thread only; needs the data centre.
#include "forms/Form.Workspace.h"
#include "knowledge/ui/Form.DocumentPages.h"

#include <QString>

#include <memory>

class QAction;
class QSplitter;
class QTabWidget;
class QToolBar;
class TFamAttachment;
class TFamDiaryTreeView;
class TFamHTMLEditor;
class TFormMgrDiaryEdit;
class THTMLDocumentEdit;

class TFmDiary : public TFmWorkspace {
    Q_OBJECT
public:
    explicit TFmDiary(QWidget* AParent = nullptr);
    ~TFmDiary() override;

    void LoadInitData() override;
    void LeftShow() override;
    void Refresh() override;
    bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) override;
    bool CloseFindForm() override;
    bool UnsavedDocument() override;
    bool SettleDocument(TSettleDocument AHow) override;
    void ShowStoredDocument() override;

    void brbNewDiaryClick();
    void brbSaveClick();
    void brbCancelClick();

    bool ModifyRemark() const { return FPages->ModifyRemark(); }
    bool ModifyAttachment() const { return FPages->ModifyAttachment(); }
    bool CloudAccount() const { return FPages->CloudAccount(); }
    const QString& DiaryID() const { return FPages->Key(); }
    THTMLDocumentEdit* DocumentEdit() const { return FPages->Document(); }

    TFamDiaryTreeView* FFamDiaryTree;
    TFamHTMLEditor* FFamHtmlEditor;
    TFamAttachment* FFamAttachment = nullptr;
    QToolBar* barDiary;
    QAction* brbNewDiary;
    QAction* brbSave;
    QAction* brbCancel;
    QSplitter* splLeft;
    QWidget* pnlLeft;
    QTabWidget* pgcDiary;
    QWidget* tsDiary;
    QWidget* tsAttachment;

private:
    void splLeftMoved();
    void TreeChange();

    // The entry's document and attachment pages.
    TFormDocumentPages* FPages;
    std::unique_ptr<TFormMgrDiaryEdit> FDiaryEdit;
    QString FRemarkFileName;
};
