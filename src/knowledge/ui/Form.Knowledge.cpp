/*
 * Joins the knowledge tree, the search results and the document pages into one workspace. A
 * selection in either tree reaches NodeChanged, which records it in the general options and has
 * FPages show the node; before that, FolderChanging can veto the move over unsaved changes.
 * LoadInitData gives the tree the shared cache, and until then ActivatePage and ShowStoredDocument
 * find nothing to work on. Search results share a stack with the tree, and CloseFind brings the
 * tree back.
 */
#include "knowledge/ui/Form.Knowledge.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "core/GeneralOptions.h"
#include "documents/HTMLDocument.Edit.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Frame.KnowledgeFind.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "tasks/ui/Form.FindForm.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QCursor>
#include <QSplitter>
#include <QStackedLayout>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

TFmKnowledge::TFmKnowledge(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmKnowledge"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    barKnowledge = NewToolBar(QStringLiteral("barKnowledge"), this);
    barKnowledge->setWindowTitle(QStringLiteral("Knowledge"));
    brbNewKnowledge =
        AddToolAction(barKnowledge, QStringLiteral("brbNewKnowledge"), QStringLiteral("新建知识"), tiNew);
    brbSearch = AddToolAction(barKnowledge, QStringLiteral("brbSearch"), QStringLiteral("搜索"), tiFind);
    barKnowledge->addSeparator();
    brbSave = AddToolAction(barKnowledge, QStringLiteral("brbSave"), QStringLiteral("保存"), tiSave);
    brbSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // With this context the shortcut works while the focus is in a widget that holds the action or
    // in one of its children. Adding the action to the workspace itself below makes Ctrl+S work
    // from the tree and the editor, not just from the tool bar.
    brbSave->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(brbSave);
    brbCancel = AddToolAction(barKnowledge, QStringLiteral("brbCancel"), QStringLiteral("取消"), tiClose);
    layout->addWidget(barKnowledge);

    splLeft = new QSplitter(Qt::Horizontal, this);
    splLeft->setObjectName(QStringLiteral("splLeft"));
    splLeft->setHandleWidth(4);
    splLeft->setChildrenCollapsible(false);
    pnlLeft = new QWidget(splLeft);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    FLeftStack = new QStackedLayout(pnlLeft);
    FLeftStack->setContentsMargins(0, 0, 0, 0);
    FFamKnowledgeTreeView = new TFamKnowledgeTreeView(pnlLeft);
    FLeftStack->addWidget(FFamKnowledgeTreeView);

    TFormDocumentPages::TSetup pages;
    pages.PagesName = QStringLiteral("pgcClient");
    pages.ContentName = QStringLiteral("tsContent");
    pages.AttachmentType = aftKnowledge;
    pages.RecordKind = TRecordKind::Knowledge;
    pages.AskChecksExtractedFiles = true;
    pages.CancelReloadsAttachments = true;
    // The name is cleared before loading, so a load that throws leaves it empty and not pointing
    // at the previous document. Each load gets a new edit object, which replaces and frees the one
    // before.
    pages.LoadDocument = [this](bool cloudAccount, const QString& knowledgeID) {
        FRemarkFileName.clear();
        FKnowledgeEdit = std::make_unique<TFormMgrKnowledgeEdit>();
        FRemarkFileName = FKnowledgeEdit->LoadKnowledgeEdit(cloudAccount, knowledgeID);
        return FRemarkFileName;
    };
    // Stores under the account and ID passed in and does not touch FKnowledgeEdit, so the result
    // does not depend on which record is loaded there.
    pages.StoreDocument = [](bool cloudAccount, const QString& knowledgeID, const THTMLStoredDocument& document) {
        return TFormMgrKnowledgeEdit::SaveKnowledgeEdit(cloudAccount, knowledgeID, document.Html, document.ImageFiles);
    };
    FPages = new TFormDocumentPages(this, splLeft, brbSave, brbCancel, FFamAttachment, std::move(pages));
    // These members are shortcuts to widgets that FPages provides, so FPages must be constructed
    // before they are read or placed in the splitter.
    pgcClient = FPages->Pages();
    tsContent = FPages->ContentPage();
    tsAttachment = FPages->AttachmentPage();
    FFamHtmlEditor = FPages->HtmlEditor();

    splLeft->addWidget(pnlLeft);
    splLeft->addWidget(pgcClient);
    // With factors 0 and 1 the left panel keeps its width when the window is resized, and the
    // document pages take up the difference.
    splLeft->setStretchFactor(0, 0);
    splLeft->setStretchFactor(1, 1);
    layout->addWidget(splLeft, 1);
    splLeft->setSizes({LeftBarWidth(), 800});

    FFamKnowledgeTreeView->SetOnFolderChanging([this](const QModelIndex&, bool& allow) { FolderChanging(allow); });
    connect(FFamKnowledgeTreeView, &TFamKnowledgeTreeView::SelectedNodeChanged, this, [this] { TreeChange(); });
    connect(splLeft, &QSplitter::splitterMoved, this, [this] { splLeftMoved(); });
    connect(brbNewKnowledge, &QAction::triggered, this, [this] { brbNewKnowledgeClick(); });
    connect(brbSearch, &QAction::triggered, this, [this] { brbSearchClick(); });
    connect(brbSave, &QAction::triggered, this, [this] { brbSaveClick(); });
    connect(brbCancel, &QAction::triggered, this, [this] { brbCancelClick(); });
}

// The search box's handlers capture this workspace. They are emptied here so that a box closing
// later cannot call into a destroyed object; the QPointer is already null if the box went first.
TFmKnowledge::~TFmKnowledge()
{
    if (FFmFind) {
        FFmFind->SetOnCloseFind({});
        FFmFind->SetOnExecuteFind({});
    }
}

TFmFind* TFmKnowledge::FindForm() const
{
    return FFmFind;
}

// ------------------------------------------------------ workspace protocol

void TFmKnowledge::LoadInitData()
{
    TWaitCursor wait;
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return;
    // The order matters: the tree gets its cache first, the cache is loaded next, and only then is
    // the tree built from it and a node selected.
    auto* shared = center->DataMgr<TDataMgrKnowledge>(dmKnowledge);
    FFamKnowledgeTreeView->SetDataMgrKnowledge(shared);
    shared->LoadKnowledge();
    FFamKnowledgeTreeView->GenerateTreeView();
    SelectAfterBuild();
}

void TFmKnowledge::SelectAfterBuild()
{
    const QModelIndex index = FFamKnowledgeTreeView->SelectedIndex();
    if (index.isValid()) {
        const bool document = index.data(TKnowledgeTreeModel::KnowledgeTypeRole).toInt() == kwtKnowledge;
        // A document counts as already open only when the pages show one and both account and ID
        // match. In that case TreeChange is skipped and a rebuild of the tree does not reopen the
        // body being edited. An account root always goes through TreeChange.
        if (!document || !FPages->DocumentShown() ||
            index.data(TKnowledgeTreeModel::CloudAccountRole).toBool() != FPages->CloudAccount() ||
            index.data(TKnowledgeTreeModel::KnowledgeIDRole).toString() != FPages->Key())
            TreeChange();
        return;
    }
    // Without general options the cloud account is the default.
    const bool cloud = !HasGeneralOptions() || GeneralOptions().DefaultAccount() == dfaCloud;
    const QModelIndex root = FFamKnowledgeTreeView->Model()->RootIndex(cloud);
    if (root.isValid())
        FFamKnowledgeTreeView->tvKnowledge->setCurrentIndex(root);
}

void TFmKnowledge::ActivatePage()
{
    FFamKnowledgeTreeView->SetRegistered(true);
    const TDataMgrKnowledge* cache = FFamKnowledgeTreeView->DataMgrKnowledge();
    const TKnowledgeTreeModel* model = FFamKnowledgeTreeView->Model();
    // The model's tag equals the cache's modify token while the tree matches the cache, so an
    // ordinary switch to this page costs no rebuild. A cache that is not loaded is left to
    // LoadInitData.
    if (!cache || !model || !cache->Loaded() || model->Tag() == cache->ModifyToken())
        return;
    TWaitCursor wait;
    RunGuarded(this, [this] {
        FFamKnowledgeTreeView->GenerateTreeView();
        SelectAfterBuild();
    });
}

void TFmKnowledge::LeftShow()
{
    ApplyLeftBarWidth(splLeft);
    if (FFmFind)
        FFmFind->show();
}

bool TFmKnowledge::CloseFindForm()
{
    // Asks before anything is hidden, so a refusal leaves the search box as it was. The box is
    // then hidden and not closed: the results stay in place and LeftShow brings the box back.
    if (!AskSave())
        return false;
    if (FFmFind)
        FFmFind->hide();
    return true;
}

void TFmKnowledge::Refresh()
{
    RunGuarded(this, [this] { FFamKnowledgeTreeView->brbRefreshClick(); });
}

// Only the account comes from the selection; the parent ID is handed back empty. Without a
// selection the result is false and both arguments keep their values.
bool TFmKnowledge::GetNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    if (!FFamKnowledgeTreeView->SelectedIndex().isValid())
        return false;
    AParentID.clear();
    ACloudAccount = FFamKnowledgeTreeView->GetSelectCloudAccount();
    return true;
}

bool TFmKnowledge::UnsavedDocument()
{
    return FPages->Unsaved();
}

bool TFmKnowledge::SettleDocument(TSettleDocument AHow)
{
    return FPages->Settle(AHow == TSettleDocument::Ask);
}

void TFmKnowledge::ShowStoredDocument()
{
    TDataMgrKnowledge* cache = FFamKnowledgeTreeView->DataMgrKnowledge();
    if (!cache || !cache->Loaded())
        return;
    RunGuarded(this, [&] {
        // LocateKnowledge moves the cache to the record, so FSubject may be read only after it
        // succeeds. When the record is gone, the pages get false and an empty subject.
        const bool stored = cache->LocateKnowledge(FPages->CloudAccount(), FPages->Key());
        FPages->ShowStored(stored, stored ? cache->FSubject->AsString() : QString());
    });
}

void TFmKnowledge::ShowRecord(bool ACloudAccount, const QString& AKey)
{
    SelectKnowledge(ACloudAccount, AKey);
}

void TFmKnowledge::SelectKnowledge(bool ACloudAccount, const QString& AKnowledgeID)
{
    FFamKnowledgeTreeView->SelectedNode(ACloudAccount, AKnowledgeID);
}

void TFmKnowledge::splLeftMoved()
{
    SaveLeftBarWidth(pnlLeft);
}

// ---------------------------------------------------------------- selection

bool TFmKnowledge::AskSave()
{
    return FPages->AskSave();
}

void TFmKnowledge::FolderChanging(bool& allow)
{
    allow = AskSave();
}

void TFmKnowledge::TreeChange()
{
    NodeChanged(FFamKnowledgeTreeView->SelectedIndex());
}

void TFmKnowledge::FindChange()
{
    if (FFamKnowledgeFind)
        NodeChanged(FFamKnowledgeFind->SelectedIndex());
}

// Serves both trees, so the search results must answer the same TKnowledgeTreeModel roles as the
// main tree. An invalid index changes neither the remembered selection nor the pages. Account
// roots are remembered as well as documents.
void TFmKnowledge::NodeChanged(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const bool cloudAccount = index.data(TKnowledgeTreeModel::CloudAccountRole).toBool();
    const QString knowledgeID = index.data(TKnowledgeTreeModel::KnowledgeIDRole).toString();
    const bool document = index.data(TKnowledgeTreeModel::KnowledgeTypeRole).toInt() == kwtKnowledge;
    const QString subject = index.data().toString();
    if (HasGeneralOptions()) {
        GeneralOptions().SetSelectedKnowledgeCloudAccount(cloudAccount);
        GeneralOptions().SetSelectedKnowledgeID(knowledgeID);
    }
    FPages->ShowNode(document, cloudAccount, knowledgeID, subject);
}

void TFmKnowledge::brbSaveClick()
{
    FPages->SaveClick();
}

void TFmKnowledge::brbCancelClick()
{
    FPages->CancelClick();
}

void TFmKnowledge::brbNewKnowledgeClick()
{
    RunGuarded(this, [this] { FFamKnowledgeTreeView->brbNewKnowledgeClick(); });
}

// ------------------------------------------------------------------ search

void TFmKnowledge::brbSearchClick()
{
    // An existing box is used again. CloseFind clears the pointer, so the next click makes a new
    // box, and the handlers set below are needed for that one.
    if (!FFmFind)
        FFmFind = TFmFind::ShowForm(QCursor::pos().x(), QCursor::pos().y(), this);
    FFmFind->SetOnExecuteFind([this](QObject*, const QString& text, bool& executed) { ExecuteFind(text, executed); });
    FFmFind->SetOnCloseFind([this](QObject*, bool& canClose) { CloseFind(canClose); });
}

void TFmKnowledge::ShowFindResults(bool show)
{
    // The results frame is made at the first search and kept for later ones. It gets the same veto
    // handler as the tree, so unsaved changes are also asked about when moving between results.
    if (show && !FFamKnowledgeFind) {
        FFamKnowledgeFind = new TFamKnowledgeFind(pnlLeft);
        FLeftStack->addWidget(FFamKnowledgeFind);
        FFamKnowledgeFind->SetOnFolderChanging([this](const QModelIndex&, bool& allow) { FolderChanging(allow); });
        connect(FFamKnowledgeFind, &TFamKnowledgeFind::SelectedNodeChanged, this, [this] { FindChange(); });
    }
    if (show)
        FLeftStack->setCurrentWidget(FFamKnowledgeFind);
    else
        FLeftStack->setCurrentWidget(FFamKnowledgeTreeView);
}

void TFmKnowledge::ExecuteFind(const QString& text, bool& executed)
{
    // Asked before the results replace the tree, because choosing a result opens another document.
    // On a refusal the box learns through executed that no search ran.
    if (!AskSave()) {
        executed = false;
        return;
    }
    TWaitCursor wait;
    executed = RunGuarded(this, [this, &text] {
        ShowFindResults(true);
        FFamKnowledgeFind->GenerateTreeView(text);
        FFindExecuted = true;
    });
}

void TFmKnowledge::CloseFind(bool& canClose)
{
    if (!AskSave()) {
        canClose = false;
        return;
    }
    // Dropped only once the close is certain; after a refusal above, the pointer must still lead
    // to the open box.
    FFmFind = nullptr;
    // If no search has run, the tree was not replaced and the open document is still the one
    // chosen there.
    if (!FFindExecuted)
        return;
    FFindExecuted = false;
    TWaitCursor wait;
    ShowFindResults(false);
    // Putting the tree back in front does not change its selection, so no change signal can be
    // relied on. The direct call replaces a document opened from the results with the tree's own.
    TreeChange();
}
