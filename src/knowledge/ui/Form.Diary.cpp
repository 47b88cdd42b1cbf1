#include "knowledge/ui/Form.Diary.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "core/GeneralOptions.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "documents/HTMLDocument.Edit.h"
#include "documents/ui/Frame.AttachmentFrame.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/GuardedCommand.h"
#include "forms/MessageBoxes.h"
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

    pgcDiary = new QTabWidget(splLeft);
    pgcDiary->setObjectName(QStringLiteral("pgcDiary"));
    tsDiary = new QWidget;
    tsDiary->setObjectName(QStringLiteral("tsDiary"));
    auto* contentLayout = new QVBoxLayout(tsDiary);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    FFamHtmlEditor = new TFamHTMLEditor(tsDiary);
    contentLayout->addWidget(FFamHtmlEditor);
    tsAttachment = new QWidget;
    tsAttachment->setObjectName(QStringLiteral("tsAttachment"));
    auto* attachmentLayout = new QVBoxLayout(tsAttachment);
    attachmentLayout->setContentsMargins(0, 0, 0, 0);
    pgcDiary->addTab(tsDiary, QStringLiteral("内容"));
    pgcDiary->addTab(tsAttachment, QStringLiteral("附件"));

    splLeft->addWidget(pnlLeft);
    splLeft->addWidget(pgcDiary);
    splLeft->setStretchFactor(0, 0);
    splLeft->setStretchFactor(1, 1);
    layout->addWidget(splLeft, 1);
    splLeft->setSizes({LeftBarWidth(), 800});

    FDocument = new THTMLDocumentEdit(*FFamHtmlEditor->HTMLEditor(), true, this);
    connect(FDocument, &THTMLDocumentEdit::Changed, this, [this](bool modified) {
        if (FModifyRemark == modified)
            return;
        FModifyRemark = modified;
        UpdateSaveButtons();
    });
    FFamHtmlEditor->SetEnabled(false);
    UpdateSaveButtons();

    FFamDiaryTree->SetOnFolderChanging([this](const QModelIndex&, bool& allow) { allow = AskSave(); });
    connect(FFamDiaryTree, &TFamDiaryTreeView::SelectedNodeChanged, this, [this] { TreeChange(); });
    connect(splLeft, &QSplitter::splitterMoved, this, [this] { splLeftMoved(); });
    connect(pgcDiary, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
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
    RunGuarded(this, [&] {
        shared->LoadDiary();
        FFamDiaryTree->GenerateTreeView();
    });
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

void TFmDiary::splLeftMoved()
{
    SaveLeftBarWidth(pnlLeft);
}

bool TFmDiary::AskSave()
{
    // Attachment changes count as the document's do.
    if (!FModifyRemark && !FModifyAttachment)
        return true;
    switch (YesNoCancelBox(LoadResString(LanguageCtr_Public::sdxComfirmSave))) {
    case idYes: return RunGuarded(this, [this] { SaveChanges(); });
    case idNo: return true;
    default: return false;
    }
}

void TFmDiary::TreeChange()
{
    const QModelIndex index = FFamDiaryTree->SelectedIndex();
    const TDiaryData* data = FFamDiaryTree->Model() ? FFamDiaryTree->Model()->NodeData(index) : nullptr;
    FModifyAttachment = false;
    FLoadAttachments = false;
    if (!data || data->DiaryType != dytDiary) {
        // The last document stays visible, disabled, as it was stored.
        if (FModifyRemark && FDocument->IsOpen())
            RunGuarded(this, [&] { OpenDocument(FCloudAccount, FDiaryID, FDocument->Subject()); });
        FDocumentShown = false;
        FFamHtmlEditor->SetEnabled(false);
        if (FFamAttachment)
            FFamAttachment->setEnabled(false);
        UpdateSaveButtons();
        return;
    }
    FFamHtmlEditor->SetEnabled(true);
    if (FFamAttachment)
        FFamAttachment->setEnabled(true);
    TWaitCursor wait;
    const bool cloudAccount = data->CloudAccount;
    const QString diaryID = data->DiaryID;
    const QString subject = index.data().toString();
    FDocumentShown = RunGuarded(this, [&] { OpenDocument(cloudAccount, diaryID, subject); });
    if (!FDocumentShown) {
        FFamHtmlEditor->SetEnabled(false);
        if (FFamAttachment)
            FFamAttachment->setEnabled(false);
    } else if (pgcDiary->currentWidget() == tsAttachment) {
        RunGuarded(this, [this] { LoadAttachments(); });
    }
    UpdateSaveButtons();
}

void TFmDiary::OpenDocument(bool cloudAccount, const QString& diaryID, const QString& subject)
{
    FDiaryEdit = std::make_unique<TFormMgrDiaryEdit>();
    FCloudAccount = cloudAccount;
    FDiaryID = diaryID;
    FRemarkFileName.clear();
    THTMLDocumentOwner owner;
    TFormMgrDiaryEdit* edit = FDiaryEdit.get();
    owner.Load = [this, edit, cloudAccount, diaryID] {
        FRemarkFileName = edit->LoadDiaryEdit(cloudAccount, diaryID);
        return FRemarkFileName;
    };
    owner.Save = [cloudAccount, diaryID](const THTMLStoredDocument& document) {
        TFormMgrDiaryEdit::SaveDiaryEdit(cloudAccount, diaryID, document.ImageFiles, document.Html);
    };
    FModifyRemark = false;
    FDocument->Open(owner, subject);
    FModifyRemark = FDocument->Modified();
}

void TFmDiary::MakeAttachmentFrame()
{
    if (FFamAttachment)
        return;
    FFamAttachment = new TFamAttachment(tsAttachment);
    tsAttachment->layout()->addWidget(FFamAttachment);
    FFamAttachment->setEnabled(false);
}

void TFmDiary::PageChanged(int index)
{
    MakeAttachmentFrame();
    if (pgcDiary->widget(index) != tsAttachment || FLoadAttachments)
        return;
    if (!FDocumentShown) {
        FFamAttachment->setEnabled(false);
        return;
    }
    TWaitCursor wait;
    if (RunGuarded(this, [this] { LoadAttachments(); }))
        FFamAttachment->setEnabled(true);
}

void TFmDiary::LoadAttachments()
{
    FFamAttachment->SetOnChange({});
    struct TReattach {
        TFmDiary* Form;
        ~TReattach()
        {
            Form->FFamAttachment->SetOnChange([form = Form](QObject*) { form->AttachmentChange(); });
        }
    } reattach{this};
    FFamAttachment->LoadAttachment(FCloudAccount, FDiaryID, aftDiary);
    FLoadAttachments = true;
    FModifyAttachment = false;
}

void TFmDiary::AttachmentChange()
{
    if (FModifyAttachment)
        return;
    FModifyAttachment = true;
    UpdateSaveButtons();
}

void TFmDiary::UpdateSaveButtons()
{
    const bool changed = FModifyRemark || FModifyAttachment;
    brbSave->setEnabled(changed);
    brbCancel->setEnabled(changed);
}

void TFmDiary::SaveChanges()
{
    TWaitCursor wait;
    if (FModifyRemark && FDocument->IsOpen()) {
        FDocument->Store();
        FModifyRemark = FDocument->Modified();
    }
    if (FModifyAttachment && FFamAttachment && FLoadAttachments) {
        FFamAttachment->SaveAttachment();
        FModifyAttachment = false;
    }
    UpdateSaveButtons();
}

void TFmDiary::brbSaveClick()
{
    RunGuarded(this, [this] { SaveChanges(); });
}

void TFmDiary::brbCancelClick()
{
    if (!FDocumentShown)
        return;
    TWaitCursor wait;
    RunGuarded(this, [this] {
        FFamHtmlEditor->SetEnabled(true);
        if (FModifyRemark)
            OpenDocument(FCloudAccount, FDiaryID, FDocument->Subject());
    });
    UpdateSaveButtons();
}

void TFmDiary::brbNewDiaryClick()
{
    RunGuarded(this, [this] { FFamDiaryTree->brbNewDiaryClick(); });
}
