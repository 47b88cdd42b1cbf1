/*
 * Keeps one open record's document and attachments together with the flags that say whether either
 * has unsaved changes. ShowNode opens the document, while attachments wait until their page is
 * current; change notifications from both sides set the flags, which in turn drive the save and
 * cancel actions. Asking, settling, saving and cancelling all read these flags, so each path that
 * changes one must end in UpdateSaveButtons. A caller that goes on after AskSave is expected to
 * call ShowNode next, because answering No leaves the flags set.
 */
#include "knowledge/ui/Form.DocumentPages.h"

#include "core/DataMgr.Center.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "documents/ui/Frame.AttachmentFrame.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/GuardedCommand.h"
#include "forms/MessageBoxes.h"
#include "forms/WaitCursor.h"

#include <QAction>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <utility>

// attachmentFrame is kept as a reference to the workspace's own pointer, so that pointer must
// outlive its use here and start as null: MakeAttachmentFrame takes a non-null value to mean that
// the frame exists.
TFormDocumentPages::TFormDocumentPages(QWidget* owner, QWidget* pagesParent, QAction* save, QAction* cancel,
                                       TFamAttachment*& attachmentFrame, TSetup setup)
    : QObject(owner), FOwner(owner), FSave(save), FCancel(cancel), FAttachment(attachmentFrame),
      FSetup(std::move(setup))
{
    FPages = new QTabWidget(pagesParent);
    FPages->setObjectName(FSetup.PagesName);
    FContentPage = new QWidget;
    FContentPage->setObjectName(FSetup.ContentName);
    auto* contentLayout = new QVBoxLayout(FContentPage);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    FHtmlEditor = new TFamHTMLEditor(FContentPage);
    contentLayout->addWidget(FHtmlEditor);
    FAttachmentPage = new QWidget;
    FAttachmentPage->setObjectName(QStringLiteral("tsAttachment"));
    auto* attachmentLayout = new QVBoxLayout(FAttachmentPage);
    attachmentLayout->setContentsMargins(0, 0, 0, 0);
    FPages->addTab(FContentPage, QStringLiteral("内容"));
    FPages->addTab(FAttachmentPage, QStringLiteral("附件"));

    FDocument = new THTMLDocumentEdit(*FHtmlEditor->HTMLEditor(), true, owner);
    connect(FDocument, &THTMLDocumentEdit::Changed, this, [this](bool modified) {
        if (FModifyRemark == modified)
            return;
        FModifyRemark = modified;
        UpdateSaveButtons();
    });
    FHtmlEditor->SetEnabled(false);
    UpdateSaveButtons();
    // Connected only after both tabs are in place. Adding the first tab makes it current and emits
    // currentChanged, which would otherwise create the attachment frame during construction.
    connect(FPages, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
}

void TFormDocumentPages::EnablePages(bool enabled)
{
    FHtmlEditor->SetEnabled(enabled);
    if (FAttachment)
        FAttachment->setEnabled(enabled);
}

bool TFormDocumentPages::Unsaved()
{
    // Must run before the flags are read, since a change it finds counts only through
    // FModifyAttachment. It is skipped when the attachments are not loaded or are already known to
    // be changed.
    if (FSetup.AskChecksExtractedFiles && FAttachment && FLoadAttachments && !FModifyAttachment)
        FAttachment->CheckExtractedFiles();
    // Attachment changes count as the document's do.
    return FModifyRemark || FModifyAttachment;
}

bool TFormDocumentPages::AskSave()
{
    if (!Unsaved())
        return true;
    switch (::YesNoCancelBox(FOwner, LoadResString(LanguageCtr_Public::sdxComfirmSave))) {
    case idYes:
        // A failed save keeps the document and the selection.
        return RunGuarded(FOwner, [this] { SaveChanges(); });
    case idNo:
        return true;
    default:
        return false;
    }
}

bool TFormDocumentPages::Settle(bool AAsk)
{
    if (!Unsaved())
        return true;
    // This path shows no box, so the exception is caught here instead of by RunGuarded. The false
    // result tells the caller that the changes are still unsaved.
    if (!AAsk) {
        try {
            SaveChanges();
            return true;
        } catch (const std::exception& e) {
            TDataMgrCenter::WriteLog(QStringLiteral("An unsaved document could not be stored: ") +
                                     QString::fromUtf8(e.what()));
            return false;
        }
    }
    switch (::YesNoCancelBox(FOwner, LoadResString(LanguageCtr_Public::sdxComfirmSave))) {
    case idYes:
        return RunGuarded(FOwner, [this] { SaveChanges(); });
    case idNo:
        DropChanges();
        return true;
    default:
        return false;
    }
}

void TFormDocumentPages::DropChanges()
{
    TWaitCursor wait;
    RunGuarded(FOwner, [this] {
        // Reopening under the same account and key replaces the edited text with the stored one
        // and resets FModifyRemark. Each part is read again only if it was changed.
        if (FModifyRemark && FDocument->IsOpen())
            OpenDocument(FCloudAccount, FKey, FDocument->Subject());
        if (FModifyAttachment && FAttachment && FLoadAttachments)
            LoadAttachments();
    });
    UpdateSaveButtons();
}

void TFormDocumentPages::ShowStored(bool AStored, const QString& ASubject)
{
    // With unsaved changes the reload is skipped, as it would overwrite them.
    if (!FDocumentShown || Unsaved())
        return;
    ShowNode(AStored, FCloudAccount, FKey, ASubject);
}

void TFormDocumentPages::ShowNode(bool document, bool cloudAccount, const QString& key, const QString& subject)
{
    // The loaded attachments belong to the previous record. Clearing FLoadAttachments makes the
    // page load again when it is next shown, and keeps SaveChanges from storing the old list under
    // the new key.
    FModifyAttachment = false;
    FLoadAttachments = false;
    if (!document) {
        // The last document stays visible, disabled, as it was stored:
        // changes the user chose not to keep are dropped now.
        if (FModifyRemark && FDocument->IsOpen())
            RunGuarded(FOwner, [&] { OpenDocument(FCloudAccount, FKey, FDocument->Subject()); });
        FDocumentShown = false;
        EnablePages(false);
        UpdateSaveButtons();
        return;
    }
    EnablePages(true);
    TWaitCursor wait;
    // The flag becomes true only if the document opened without an error. Otherwise the pages are
    // disabled, and CancelClick and PageChanged treat the record as not shown.
    FDocumentShown = RunGuarded(FOwner, [&] {
        const TRecordReading reading(FSetup.RecordKind, cloudAccount, key, subject);
        OpenDocument(cloudAccount, key, subject);
    });
    // If the attachment page is already current, no tab change will follow to trigger loading, so
    // it is done here. The frame exists by then, because PageChanged made it when that page became
    // current.
    if (!FDocumentShown)
        EnablePages(false);
    else if (FPages->currentWidget() == FAttachmentPage)
        RunGuarded(FOwner, [this] { LoadAttachments(); });
    UpdateSaveButtons();
}

void TFormDocumentPages::OpenDocument(bool cloudAccount, const QString& key, const QString& subject)
{
    FCloudAccount = cloudAccount;
    FKey = key;
    THTMLDocumentOwner owner;
    // The callbacks hold copies of the account and key, so a later Store writes to the record that
    // was opened, even if the tree has moved on.
    owner.Load = [load = FSetup.LoadDocument, cloudAccount, key] { return load(cloudAccount, key); };
    owner.Save = [store = FSetup.StoreDocument, cloudAccount, key](const THTMLStoredDocument& document) {
        return store(cloudAccount, key, document);
    };
    // Open may emit Changed while it fills the editor, so the flag is cleared before and then set
    // from the document's own state afterwards.
    FModifyRemark = false;
    FDocument->Open(owner, subject);
    FModifyRemark = FDocument->Modified();
}

// -------------------------------------------------------------- attachments

void TFormDocumentPages::MakeAttachmentFrame()
{
    if (FAttachment)
        return;
    FAttachment = new TFamAttachment(FAttachmentPage);
    FAttachmentPage->layout()->addWidget(FAttachment);
    FAttachment->setEnabled(false);
}

void TFormDocumentPages::PageChanged(int index)
{
    // The frame is made on a change to either tab, but its content is loaded only for the
    // attachment page and once per record. A failed load leaves FLoadAttachments false, so the
    // next switch to the page tries again.
    MakeAttachmentFrame();
    if (FPages->widget(index) != FAttachmentPage || FLoadAttachments)
        return;
    if (!FDocumentShown) {
        FAttachment->setEnabled(false);
        return;
    }
    TWaitCursor wait;
    if (RunGuarded(FOwner, [this] { LoadAttachments(); }))
        FAttachment->setEnabled(true);
}

void TFormDocumentPages::LoadAttachments()
{
    // The load's own changes are not the user's.
    FAttachment->SetOnChange({});
    // The destructor puts the handler back even when LoadAttachment throws; without it, later
    // edits by the user would go unnoticed. The flags below change only after a successful load.
    struct TReattach {
        TFormDocumentPages* Pages;
        ~TReattach()
        {
            Pages->FAttachment->SetOnChange([pages = Pages](QObject*) { pages->AttachmentChange(); });
        }
    } reattach{this};
    FAttachment->LoadAttachment(FCloudAccount, FKey, FSetup.AttachmentType);
    FLoadAttachments = true;
    FModifyAttachment = false;
}

void TFormDocumentPages::AttachmentChange()
{
    if (FModifyAttachment)
        return;
    FModifyAttachment = true;
    UpdateSaveButtons();
}

void TFormDocumentPages::UpdateSaveButtons()
{
    const bool changed = FModifyRemark || FModifyAttachment;
    FSave->setEnabled(changed);
    FCancel->setEnabled(changed);
}

// ------------------------------------------------------------ save, cancel

void TFormDocumentPages::SaveChanges()
{
    TWaitCursor wait;
    // The document is stored first, and each flag is reset only after its own part succeeded. If
    // the document is stored but SaveAttachment throws, FModifyRemark is already false and
    // FModifyAttachment still true, so the next save writes just the attachments.
    if (FModifyRemark && FDocument->IsOpen()) {
        FDocument->Store();
        FModifyRemark = FDocument->Modified();
    }
    if (FModifyAttachment && FAttachment && FLoadAttachments) {
        FAttachment->SaveAttachment();
        FModifyAttachment = false;
    }
    UpdateSaveButtons();
}

void TFormDocumentPages::SaveClick()
{
    RunGuarded(FOwner, [this] { SaveChanges(); });
}

void TFormDocumentPages::CancelClick()
{
    if (!FDocumentShown)
        return;
    TWaitCursor wait;
    RunGuarded(FOwner, [this] {
        FHtmlEditor->SetEnabled(true);
        if (FModifyRemark)
            OpenDocument(FCloudAccount, FKey, FDocument->Subject());
        // Without CancelReloadsAttachments pending attachment changes survive. With both parts
        // changed, FModifyRemark becomes false and FModifyAttachment stays true, so both actions
        // remain enabled.
        if (FSetup.CancelReloadsAttachments && FModifyAttachment && FAttachment && FLoadAttachments)
            LoadAttachments();
    });
    UpdateSaveButtons();
}
