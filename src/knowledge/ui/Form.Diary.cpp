/*
 * Builds the diary workspace and carries work between its tree and a TFormDocumentPages, which
 * holds the open entry and its unsaved state. A change of selection first asks the pages whether
 * it may go ahead, then TreeChange hands the new node to ShowNode. The pages read and write an
 * entry through the two callbacks filled in by the constructor. LoadInitData has to give the tree
 * its data manager and load it before ShowStoredDocument does anything.
 */
#include "knowledge/ui/Form.Diary.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "core/GeneralOptions.h"
#include "documents/HTMLDocument.Edit.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "knowledge/store/DataMgr.Diary.h"
#include "knowledge/store/FormMgr.DiaryEdit.h"
#include "knowledge/ui/Frame.DiaryTreeView.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

TFmDiary::TFmDiary(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmDiary"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    barDiary = NewToolBar(QStringLiteral("barDiary"), this);
    brbNewDiary = AddToolAction(barDiary, QStringLiteral("brbNewDiary"), QStringLiteral("新建日记"), tiNew);
    barDiary->addSeparator();
    brbSave = AddToolAction(barDiary, QStringLiteral("brbSave"), QStringLiteral("保存"), tiSave);
    brbSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    brbSave->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut context covers the widgets that hold the action and their children. Adding the
    // action to the form as well makes Ctrl+S work while the focus is in the tree or the editor,
    // not just in the tool bar.
    addAction(brbSave);
    brbCancel = AddToolAction(barDiary, QStringLiteral("brbCancel"), QStringLiteral("取消"), tiClose);
    layout->addWidget(barDiary);

    splLeft = new QSplitter(Qt::Horizontal, this);
    splLeft->setObjectName(QStringLiteral("splLeft"));
    splLeft->setHandleWidth(4);
    splLeft->setChildrenCollapsible(false);
    pnlLeft = new QWidget(splLeft);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    FFamDiaryTree = new TFamDiaryTreeView(pnlLeft);
    leftLayout->addWidget(FFamDiaryTree);

    TFormDocumentPages::TSetup pages;
    pages.PagesName = QStringLiteral("pgcDiary");
    pages.ContentName = QStringLiteral("tsDiary");
    pages.AttachmentType = aftDiary;
    pages.RecordKind = TRecordKind::Diary;
    pages.LoadDocument = [this](bool cloudAccount, const QString& diaryID) {
        // Cleared first, so that a load that throws does not leave the previous entry's file name
        // behind.
        FRemarkFileName.clear();
        // Each opening gets a fresh object. It is kept in the member after the callback returns,
        // and the one from the previous opening is destroyed by this assignment.
        FDiaryEdit = std::make_unique<TFormMgrDiaryEdit>();
        FRemarkFileName = FDiaryEdit->LoadDiaryEdit(cloudAccount, diaryID);
        return FRemarkFileName;
    };
    pages.StoreDocument = [](bool cloudAccount, const QString& diaryID, const THTMLStoredDocument& document) {
        return TFormMgrDiaryEdit::SaveDiaryEdit(cloudAccount, diaryID, document.ImageFiles, document.Html);
    };
    // FFamAttachment is passed by reference and is still null here. The pages write the frame into
    // it once they make it, so code using the member has to allow for null until then.
    FPages = new TFormDocumentPages(this, splLeft, brbSave, brbCancel, FFamAttachment, std::move(pages));
    pgcDiary = FPages->Pages();
    tsDiary = FPages->ContentPage();
    tsAttachment = FPages->AttachmentPage();
    FFamHtmlEditor = FPages->HtmlEditor();

    // Both widgets already have the splitter as parent. Adding them again in this order puts the
    // tree at index 0 and the pages at index 1, which the stretch factors rely on: extra width
    // goes to the pages alone.
    splLeft->addWidget(pnlLeft);
    splLeft->addWidget(pgcDiary);
    splLeft->setStretchFactor(0, 0);
    splLeft->setStretchFactor(1, 1);
    layout->addWidget(splLeft, 1);
    splLeft->setSizes({LeftBarWidth(), 800});

    // AskSave answers false after Cancel or a failed save, and the move is refused. After No it
    // answers true with the change flags still set; the ShowNode call that follows through
    // TreeChange discards the changes.
    FFamDiaryTree->SetOnFolderChanging([this](const QModelIndex&, bool& allow) { allow = FPages->AskSave(); });
    connect(FFamDiaryTree, &TFamDiaryTreeView::SelectedNodeChanged, this, [this] { TreeChange(); });
    connect(splLeft, &QSplitter::splitterMoved, this, [this] { splLeftMoved(); });
    connect(brbNewDiary, &QAction::triggered, this, [this] { brbNewDiaryClick(); });
    connect(brbSave, &QAction::triggered, this, [this] { brbSaveClick(); });
    connect(brbCancel, &QAction::triggered, this, [this] { brbCancelClick(); });
}

TFmDiary::~TFmDiary() = default;

void TFmDiary::LoadInitData()
{
    TWaitCursor wait;
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return;
    auto* shared = center->DataMgr<TDataMgrDiary>(dmDiary);
    FFamDiaryTree->SetDataMgrDiary(shared);
    // The records are loaded before the nodes are generated from them. An error in either step
    // becomes a message, and a root is still looked for and selected below.
    RunGuarded(this, [&] {
        shared->LoadDiary();
        FFamDiaryTree->GenerateTreeView();
    });
    // Without general options the cloud account is taken. If the tree has no root for the chosen
    // account, the first top-level node is selected instead.
    const bool cloud = !HasGeneralOptions() || GeneralOptions().DefaultAccount() == dfaCloud;
    QModelIndex root = FFamDiaryTree->Model()->RootIndex(cloud);
    if (!root.isValid())
        root = FFamDiaryTree->Model()->index(0, 0);
    FFamDiaryTree->SelectNode(root);
}

void TFmDiary::LeftShow()
{
    ApplyLeftBarWidth(splLeft);
}

void TFmDiary::Refresh()
{
    RunGuarded(this, [this] { FFamDiaryTree->brbRefreshClick(); });
}

bool TFmDiary::GetNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    AParentID.clear();
    ACloudAccount = FFamDiaryTree->GetSelectedCloudAccount();
    return true;
}

bool TFmDiary::CloseFindForm()
{
    return true;
}

bool TFmDiary::UnsavedDocument()
{
    return FPages->Unsaved();
}

bool TFmDiary::SettleDocument(TSettleDocument AHow)
{
    return FPages->Settle(AHow == TSettleDocument::Ask);
}

void TFmDiary::ShowStoredDocument()
{
    TDataMgrDiary* cache = FFamDiaryTree->DataMgrDiary();
    if (!cache || !cache->Loaded())
        return;
    RunGuarded(this, [&] {
        // LocateDiary moves the cache to the entry, so FSubject is read only after it answered
        // true. An entry that is gone is passed on as not stored with an empty subject, which
        // disables the pages.
        const bool stored = cache->LocateDiary(FPages->CloudAccount(), FPages->Key());
        FPages->ShowStored(stored, stored ? cache->FSubject->AsString() : QString());
    });
}

void TFmDiary::splLeftMoved()
{
    SaveLeftBarWidth(pnlLeft);
}

void TFmDiary::TreeChange()
{
    const QModelIndex index = FFamDiaryTree->SelectedIndex();
    const TDiaryData* data = FFamDiaryTree->Model() ? FFamDiaryTree->Model()->NodeData(index) : nullptr;
    // Anything but a diary entry, including no selection or a tree without a model, goes to
    // ShowNode as "no document"; the empty key is not used on that path.
    if (!data || data->DiaryType != dytDiary) {
        FPages->ShowNode(false, false, QString(), QString());
        return;
    }
    FPages->ShowNode(true, data->CloudAccount, data->DiaryID, index.data().toString());
}

void TFmDiary::brbSaveClick()
{
    FPages->SaveClick();
}

void TFmDiary::brbCancelClick()
{
    FPages->CancelClick();
}

void TFmDiary::brbNewDiaryClick()
{
    RunGuarded(this, [this] { FFamDiaryTree->brbNewDiaryClick(); });
}
