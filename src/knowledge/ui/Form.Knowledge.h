#pragma once
// TFmKnowledge: the knowledge workspace of the main window: the knowledge
// tree on the left (or the search results in front of it), and on the
// right the selected document's body ("内容") and its file attachments
// ("附件"), with the tool bar "Knowledge": "新建知识", "搜索", "保存" (Ctrl+S)
// and "取消".
//
// - Selecting a document (in the tree or in the search results) opens it
//   and remembers the selection in the general options; selecting an
//   account root disables both pages and leaves the last document visible.
//   The lock mark of a document is not consulted.
// - The body is edited through a THTMLDocumentEdit: images inserted from
//   elsewhere are copied into the document's folder at once, and the
//   edit's change signal keeps "保存" and "取消" enabled exactly while the
//   body or the attachments hold unsaved changes.
// - Before another node is selected, a new document is made, a search
//   runs, the search box closes or the workspace is left, unsaved changes
//   (body or attachments) raise "Do you want save changes": Yes stores
//   both, No goes on without storing, Cancel stays. A change refused this
//   way does not happen.
// - "取消" reopens the stored body and reloads the stored attachments.
// - The main window settles unsaved changes before the program ends and
//   before a restore or a synchronisation it starts (SettleDocument: asked,
//   No dropping them, or stored unasked when the desktop session ends),
//   and afterwards shows the document as stored (ShowStoredDocument).
// - The attachments page is made at the first change of tab and loads the
//   open document's attachments when it is shown.
// - The search box (TFmFind) searches titles and bodies of both accounts;
//   its results replace the tree until the box closes, which brings the
//   tree back and reopens the tree's selected document.
// - The main window registers the tree with the shared knowledge cache on
//   every switch here (ActivatePage), so changes saved elsewhere reach it;
//   a cache read again behind the tree's back (a picker deleted documents)
//   rebuilds the tree then.
//
// Main thread only; needs the data centre.
#include "forms/Form.Workspace.h"
#include "knowledge/ui/Form.DocumentPages.h"

#include <QModelIndex>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QSplitter;
class QStackedLayout;
class QTabWidget;
class QToolBar;
class TFamAttachment;
class TFamHTMLEditor;
class TFamKnowledgeFind;
class TFamKnowledgeTreeView;
class TFmFind;
class TFormMgrKnowledgeEdit;
class THTMLDocumentEdit;

class TFmKnowledge : public TFmWorkspace {
    Q_OBJECT
public:
    explicit TFmKnowledge(QWidget* AParent = nullptr);
    ~TFmKnowledge() override;

    void LoadInitData() override;
    void ActivatePage() override;
    void LeftShow() override;
    bool CloseFindForm() override;
    void Refresh() override;
    bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) override;
    bool UnsavedDocument() override;
    bool SettleDocument(TSettleDocument AHow) override;
    void ShowStoredDocument() override;
    void ShowRecord(bool ACloudAccount, const QString& AKey) override;

    // Selects the document in the tree, which opens it.
    void SelectKnowledge(bool ACloudAccount, const QString& AKnowledgeID);

    void brbNewKnowledgeClick();
    void brbSaveClick();
    void brbCancelClick();
    void brbSearchClick();

    // ---- state, for the owner and tests
    bool ModifyRemark() const { return FPages->ModifyRemark(); }
    bool ModifyAttachment() const { return FPages->ModifyAttachment(); }
    bool FindExecuted() const { return FFindExecuted; }
    TFmFind* FindForm() const;
    bool CloudAccount() const { return FPages->CloudAccount(); }
    const QString& KnowledgeID() const { return FPages->Key(); }
    THTMLDocumentEdit* DocumentEdit() const { return FPages->Document(); }

    TFamKnowledgeTreeView* FFamKnowledgeTreeView;
    TFamKnowledgeFind* FFamKnowledgeFind = nullptr;
    TFamHTMLEditor* FFamHtmlEditor;
    TFamAttachment* FFamAttachment = nullptr;
    QToolBar* barKnowledge;
    QAction* brbNewKnowledge;
    QAction* brbSearch;
    QAction* brbSave;
    QAction* brbCancel;
    QSplitter* splLeft;
    QWidget* pnlLeft;
    QTabWidget* pgcClient;
    QWidget* tsContent;
    QWidget* tsAttachment;

private:
    void splLeftMoved();
    // The changing handler of both trees: false when the user cancelled.
    bool AskSave();
    void FolderChanging(bool& allow);
    void TreeChange();
    void FindChange();
    // The selection change of either tree, for its selected node.
    void NodeChanged(const QModelIndex& index);
    // After a build: opens the selected node unless it is the open
    // document; without a selection selects the default account's root.
    void SelectAfterBuild();
    void ExecuteFind(const QString& text, bool& executed);
    void CloseFind(bool& canClose);
    void ShowFindResults(bool show);

    QStackedLayout* FLeftStack;
    // The document's body and attachment pages.
    TFormDocumentPages* FPages;
    std::unique_ptr<TFormMgrKnowledgeEdit> FKnowledgeEdit;
    QString FRemarkFileName;
    QPointer<TFmFind> FFmFind;
    bool FFindExecuted = false;
};
