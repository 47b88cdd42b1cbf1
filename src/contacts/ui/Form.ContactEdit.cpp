/*
 * Edits one contact buffer in a window of tabs; the pages behind the first are built when they are
 * entered. Leaving a field page writes it into the buffer and entering one fills it from there, so
 * pages see each other's changes before anything is stored. Three modify flags drive the save
 * buttons, and the FLoad flags tell which pages hold data of the present contact. SaveAll ends
 * typed dates, commits the editors, asks TContactEditRules for a plan and runs its steps.
 * LoadContact and ReleaseEditRecord swap the buffer under the same window, so one window can serve
 * many contacts.
 */
#include "contacts/ui/Form.ContactEdit.h"

#include "contacts/store/ContactEditRules.h"
#include "contacts/store/ContactOptions.h"
#include "contacts/store/FormMgr.ContactRemarkEdit.h"
#include "contacts/ui/ContactOpener.h"
#include "contacts/ui/Frame.ContactAuxiliaryEdit.h"
#include "contacts/ui/Frame.ContactCompanyEdit.h"
#include "contacts/ui/Frame.MK66Edit.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "contacts/ui/Frame.ContactTaskView.h"
#include "core/recovery/DamageRecord.h"
#include "core/DataMgr.DataDefine.h"
#include "core/TextTools.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "documents/HTMLDocument.Edit.h"
#include "documents/ui/Frame.AttachmentFrame.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/GuardedCommand.h"
#include "forms/MessageBoxes.h"
#include "forms/WaitCursor.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>
#include <optional>
#include <vector>

namespace {

// Indexed by TPageKind and shared by all contact editors. An entry that was not set is an empty
// function; EnsurePage then builds no page.
std::array<TFmContactEdit::TPageFactory, 3>& PageFactories()
{
    static std::array<TFmContactEdit::TPageFactory, 3> factories;
    return factories;
}

// The text of the customer-profile tab: the options' name for it when set.
QString ProfileCaption()
{
    return LoadResString(LanguageCtr_Form::sdxFormCustomerProfile);
}

} // namespace

// Takes effect for pages built afterwards; a window keeps a page it has already made.
void TFmContactEdit::SetPageFactory(TPageKind AKind, TPageFactory AFactory)
{
    PageFactories()[AKind] = std::move(AFactory);
}

TFmContactEdit::TFmContactEdit()
{
    setObjectName(QStringLiteral("FmContactEdit"));
    resize(784, 562 + 40);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    barContactEditBar = NewToolBar(QStringLiteral("barContactEditBar"), this);
    brbSaveAndClose = AddToolAction(barContactEditBar, QStringLiteral("brbSaveAndClose"), U("保存并关闭"), tiSave);
    // Qt tells the main Return key and the keypad's Enter key apart, so both are listed.
    brbSaveAndClose->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    brbSaveAndClose->setShortcutContext(Qt::WindowShortcut);
    brbSaveAndNew = AddToolAction(barContactEditBar, QStringLiteral("brbSaveAndNew"), U("保存并新增"), tiNew);
    barContactEditBar->addSeparator();
    brbDelete = AddToolAction(barContactEditBar, QStringLiteral("brbDelete"), U("删除"), tiDelete);
    barContactEditBar->addSeparator();
    brbClose = AddToolAction(barContactEditBar, QStringLiteral("brbClose"), U("关闭"), tiClose);
    layout->addWidget(barContactEditBar);
    connect(brbSaveAndClose, &QAction::triggered, this, [this] { brbSaveAndCloseClick(); });
    connect(brbSaveAndNew, &QAction::triggered, this, [this] { brbSaveAndNewClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(brbClose, &QAction::triggered, this, [this] { brbCloseClick(); });

    pgcClient = new QTabWidget(this);
    pgcClient->setObjectName(QStringLiteral("pgcClient"));
    // Each sheet gets its layout here, because the code that builds pages later adds its frames
    // through layout() without checking it.
    auto sheet = [](const char* name) {
        auto* w = new QWidget;
        w->setObjectName(QLatin1String(name));
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        return w;
    };
    tsNormal = sheet("tsNormal");
    tsCompany = sheet("tsCompany");
    tsPerson = sheet("tsPerson");
    tsRemark = sheet("tsRemark");
    tsMK66 = sheet("tsMK66");
    tsContactTask = sheet("tsContactTask");
    tsAttachment = sheet("tsAttachment");
    pgcClient->addTab(tsNormal, U("常用"));
    pgcClient->addTab(tsCompany, U("公司"));
    pgcClient->addTab(tsPerson, U("详情"));
    pgcClient->addTab(tsRemark, U("备注"));
    pgcClient->addTab(tsMK66, ProfileCaption());
    pgcClient->addTab(tsContactTask, U("关联任务"));
    pgcClient->addTab(tsAttachment, U("附件"));
    layout->addWidget(pgcClient, 1);

    // The only page built with the window. The rest of the code uses FFamNormalEdit without a null
    // check and relies on this.
    FFamNormalEdit = new TFamContactNormalEdit(tsNormal);
    tsNormal->layout()->addWidget(FFamNormalEdit);
    FFamNormalEdit->FOnChange = [this] { ContactChanged(); };
    // The first tab became current when it was added, before currentChanged was connected, so the
    // page in front is noted by hand.
    FCurrentPage = tsNormal;
    connect(pgcClient, &QTabWidget::currentChanged, this, &TFmContactEdit::PageChanged);

    tmrCheckRemarkModify = new QTimer(this);
    // Looks every five seconds, as a second way beside the document's Changed signal.
    // LoadRemarkPage starts the timer.
    tmrCheckRemarkModify->setInterval(5000);
    connect(tmrCheckRemarkModify, &QTimer::timeout, this, &TFmContactEdit::tmrCheckRemarkModifyTimer);
    UpdateSaveButtons();
}

TFmContactEdit::~TFmContactEdit() = default;

// Takes a window from the pool when there is one. Without a form centre, or when the pool yields
// no contact editor, a window is made directly. The contact is loaded before show, so the window
// appears filled.
TFmContactEdit* TFmContactEdit::ShowForm(std::unique_ptr<TFormMgrContactEdit> AContactEdit)
{
    TFmContactEdit* form = nullptr;
    if (TEditFormMgrCenter* center = EditFormMgrCenter())
        form = qobject_cast<TFmContactEdit*>(center->Pool(efkContact).GetEditForm());
    if (!form)
        form = new TFmContactEdit;
    form->LoadContact(std::move(AContactEdit));
    form->show();
    return form;
}

// Returns an empty string while no contact is loaded, for example after ReleaseEditRecord.
QString TFmContactEdit::GetEditGuid() const
{
    return FContactEdit && FContactEdit->HasRecord() ? FContactEdit->Field(cfContactID)->AsString() : QString();
}

// Lists only the pages built so far. FFamNormalEdit is not among them, so callers that renew or
// clear the buffer pointer must treat it separately.
QList<TContactEditPage*> TFmContactEdit::Pages() const
{
    QList<TContactEditPage*> pages;
    for (TContactEditPage* p : {FFamCompanyEdit, FFamAuxiliaryEdit, FFamMK66Edit})
        if (p)
            pages << p;
    return pages;
}

void TFmContactEdit::LoadContact(std::unique_ptr<TFormMgrContactEdit> AContactEdit)
{
    // While this is set, PageChanged neither writes nor fills a page and the change handlers raise
    // no flag. Without it, the move to the first tab would write the old page into the old buffer,
    // and filling the fields would count as a change by the user.
    FSwitching = true;
    StopRemarkCheck();
    if (FDocument)
        FDocument->Close();
    pgcClient->setCurrentWidget(tsNormal);
    FCurrentPage = tsNormal;
    // The frames are kept for the next contact. A cleared flag marks their content as belonging to
    // the previous one, so it is loaded again on entry and not written before that.
    FLoadCompany = FLoadAuxiliary = FLoadMK66 = FLoadRemark = FLoadAttachment = false;
    // This frees the previous buffer. The pages hold plain pointers to it, so they must be pointed
    // at the new one before they are used again.
    FContactEdit = std::move(AContactEdit);
    for (TContactEditPage* p : Pages())
        p->FContactEdit = FContactEdit.get();
    SetCaption();
    FFamNormalEdit->FContactEdit = FContactEdit.get();
    RunGuarded(this, [this] {
        // The photo that meets a damaged database ends the run; the
        // contact is named when the next start tells it.
        std::optional<TRecordReading> reading;
        // The reading stays in force until the lambda ends and so covers the filling of the page.
        // It is optional because without a record there is no contact to name.
        if (FContactEdit && FContactEdit->HasRecord())
            reading.emplace(TRecordKind::Contact, FContactEdit->FCloudAccount->AsBoolean(),
                            FContactEdit->Field(cfContactID)->AsString(), FContactEdit->Field(cfFullName)->AsString());
        FFamNormalEdit->ShowContactNormal();
    });
    ClearModify();
    // Related tasks are shown for a stored contact only. PageEntering checks the same state before
    // it loads them.
    pgcClient->setTabVisible(pgcClient->indexOf(tsContactTask),
                             FContactEdit && FContactEdit->HasRecord() && FContactEdit->EditFormState() == efsEdit);
    FSwitching = false;
}

void TFmContactEdit::SetCaption()
{
    const QString word = LoadResString(LanguageCtr_Form::sdxFormContact);
    if (!FContactEdit || !FContactEdit->HasRecord()) {
        setWindowTitle(word);
        return;
    }
    setWindowTitle(TContactEditRules::WindowTitle(word, FContactEdit->Field(cfDisplayName)->AsString(),
                                                  FContactEdit->Field(cfFullName)->AsString()));
}

void TFmContactEdit::ClearModify()
{
    FModifyContact = FModifyRemark = FModifyAttachment = false;
    UpdateSaveButtons();
}

void TFmContactEdit::UpdateSaveButtons()
{
    const bool modified = FModifyContact || FModifyRemark || FModifyAttachment;
    // A disabled action ignores its shortcuts, so the save keys have no effect either while
    // nothing is modified.
    brbSaveAndClose->setEnabled(modified);
    brbSaveAndNew->setEnabled(modified);
}

void TFmContactEdit::ContactChanged()
{
    // Only the first change after a load or save has work to do; later ones return here.
    if (FSwitching || FModifyContact)
        return;
    FModifyContact = true;
    UpdateSaveButtons();
}

void TFmContactEdit::AttachmentChanged()
{
    if (FSwitching || FModifyAttachment)
        return;
    FModifyAttachment = true;
    UpdateSaveButtons();
}

void TFmContactEdit::tmrCheckRemarkModifyTimer()
{
    // The check only raises the flag; saving or loading takes it back. CommitEditors calls it
    // directly, so a change made since the last tick is not missed.
    if (FModifyRemark || !FLoadRemark || !FDocument)
        return;
    FModifyRemark = FDocument->Modified();
    UpdateSaveButtons();
}

void TFmContactEdit::StopRemarkCheck()
{
    tmrCheckRemarkModify->stop();
}

// Brings values still held by the editors into their pages. It must run before the modify flags
// are read, because a change reported on the way counts too. Pages built for an earlier contact
// are committed as well, which writes nothing to the buffer.
void TFmContactEdit::CommitEditors()
{
    for (TContactEditPage* p : Pages())
        p->CommitEditor();
    tmrCheckRemarkModifyTimer();
    if (FLoadAttachment && FFamAttachment)
        RunGuarded(this, [this] { FFamAttachment->CheckExtractedFiles(); });
}

// Ends the typing in each date box of the pages built so far and stops at the first one that
// refuses. With ARefusedToo, boxes that already show a refused date are tried again, so a save
// stops on them; closing passes false and lets them be.
bool TFmContactEdit::EndTypedDates(bool ARefusedToo)
{
    for (TDateEdit* date : findChildren<TDateEdit*>()) {
        if (!date->Typing() && !(ARefusedToo && date->Refused()))
            continue;
        // Climbs from the box to the tab that holds it and brings that tab to the front, so the
        // box is in sight when EndTyping refuses. indexOf answers -1 for widgets that are not
        // tabs.
        for (QWidget* page = date; page; page = page->parentWidget()) {
            if (pgcClient->indexOf(page) >= 0) {
                pgcClient->setCurrentWidget(page);
                break;
            }
        }
        if (!date->EndTyping())
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ pages

TContactEditPage* TFmContactEdit::EnsurePage(TPageKind AKind, QWidget* ASheet, TContactEditPage*& AFrame)
{
    // AFrame refers to the window's own member, so a page is built once and kept. Its buffer
    // pointer is renewed on every call, as the buffer changes with each contact. Without a factory
    // the result is null and the caller leaves the load flag false.
    if (!AFrame && PageFactories()[AKind]) {
        AFrame = PageFactories()[AKind](ASheet);
        ASheet->layout()->addWidget(AFrame);
        AFrame->FOnChange = [this] { ContactChanged(); };
    }
    if (AFrame)
        AFrame->FContactEdit = FContactEdit.get();
    return AFrame;
}

void TFmContactEdit::WritePage(TContactEditPage* APage, bool ALoaded)
{
    // A kept frame that is not loaded still shows the previous contact's values; writing it would
    // put them into the present contact.
    if (!APage || !ALoaded)
        return;
    // An editor still open must hand over its value before SaveContact reads the page. The fields
    // are then written between EditCache and PostCache.
    APage->CommitEditor();
    FContactEdit->EditCache();
    APage->SaveContact();
    FContactEdit->PostCache();
}

void TFmContactEdit::PageChanging(QWidget* ALeaving)
{
    // The remark and the attachments are not written here: they have save steps of their own and
    // keep their changes in their frames until then. The task page has no part in the save.
    if (ALeaving == tsNormal) {
        FContactEdit->EditCache();
        FFamNormalEdit->SaveContactNormal();
        FContactEdit->PostCache();
    } else if (ALeaving == tsCompany) {
        WritePage(FFamCompanyEdit, FLoadCompany);
    } else if (ALeaving == tsPerson) {
        WritePage(FFamAuxiliaryEdit, FLoadAuxiliary);
    } else if (ALeaving == tsMK66) {
        WritePage(FFamMK66Edit, FLoadMK66);
    }
}

void TFmContactEdit::PageEntering(QWidget* AEntering)
{
    // The field pages are filled anew at each entry, since another page may have changed the
    // buffer. The remark and the attachments load once per contact, because a second load would
    // replace changes not yet saved.
    if (AEntering == tsNormal) {
        FFamNormalEdit->ShowContactNormal();
    } else if (AEntering == tsCompany) {
        if (TContactEditPage* p = EnsurePage(pkCompany, tsCompany, FFamCompanyEdit)) {
            p->ShowContact();
            FLoadCompany = true;
        }
    } else if (AEntering == tsPerson) {
        if (TContactEditPage* p = EnsurePage(pkAuxiliary, tsPerson, FFamAuxiliaryEdit)) {
            p->ShowContact();
            FLoadAuxiliary = true;
        }
    } else if (AEntering == tsMK66) {
        if (TContactEditPage* p = EnsurePage(pkMK66, tsMK66, FFamMK66Edit)) {
            p->ShowContact();
            FLoadMK66 = true;
        }
    } else if (AEntering == tsRemark) {
        if (!FFamHTMLEditor) {
            FFamHTMLEditor = new TFamHTMLEditor(tsRemark);
            tsRemark->layout()->addWidget(FFamHTMLEditor);
            // The view takes its size on the sheet before the remark loads:
            // a new widget's default width is a few characters, and a long
            // paragraph laid out at it makes hundreds of thousands of lines.
            FFamHTMLEditor->show();
            tsRemark->layout()->activate();
            FFamHTMLEditor->layout()->activate();
            FDocument = new THTMLDocumentEdit(*FFamHTMLEditor->HTMLEditor(), false, this);
            // The flag follows the document at once: a change made just
            // before closing is seen.
            connect(FDocument, &THTMLDocumentEdit::Changed, this, [this](bool modified) {
                // Changes reported while FLoadRemark is false, as during the opening of the
                // document, are not the user's.
                if (!FLoadRemark || FModifyRemark || !modified)
                    return;
                FModifyRemark = true;
                UpdateSaveButtons();
            });
        }
        if (!FLoadRemark)
            LoadRemarkPage();
    } else if (AEntering == tsContactTask) {
        if (FContactEdit->EditFormState() != efsEdit)
            return;
        if (!FFamContactTask) {
            FFamContactTask = new TFamContactTask(tsContactTask);
            tsContactTask->layout()->addWidget(FFamContactTask);
            FFamContactTask->InitFrameState();
        }
        // The tasks are read at each entry, so changes made to them elsewhere show up.
        TWaitCursor wait;
        FFamContactTask->LoadContactTask(FContactEdit->FCloudAccount->AsBoolean(),
                                         FContactEdit->Field(cfContactID)->AsString());
    } else if (AEntering == tsAttachment) {
        if (!FFamAttachment) {
            FFamAttachment = new TFamAttachment(tsAttachment);
            tsAttachment->layout()->addWidget(FFamAttachment);
        }
        if (!FLoadAttachment)
            LoadAttachmentPage();
    }
}

void TFmContactEdit::PageChanged(int AIndex)
{
    QWidget* entering = pgcClient->widget(AIndex);
    QWidget* leaving = FCurrentPage;
    // The signal brings only the new index, so the page in front is remembered here. That happens
    // even while switching; otherwise the next change would take the wrong page as the one being
    // left.
    FCurrentPage = entering;
    if (FSwitching || !FContactEdit || !FContactEdit->HasRecord())
        return;
    // The page being left is written before the next is filled: going from tsCompany to tsNormal,
    // SaveContact runs ahead of ShowContactNormal, which then reads the new values. The two are
    // guarded separately, so a failed write does not keep the new page from being filled.
    RunGuarded(this, [&] {
        if (leaving && leaving != entering)
            PageChanging(leaving);
    });
    // The page is filled anew from the contact: a date it shows refused
    // (its refusal told with the page in sight again, or left by a click
    // on another page) keeps its text over the date it held.
    struct TRefusedDate {
        // Becomes null if the box is deleted while the page is filled.
        QPointer<TDateEdit> Box;
        QDate Held;
        QString Text;
    };
    std::vector<TRefusedDate> refused;
    // Collected before PageEntering, because filling the page replaces the refused text.
    if (entering)
        for (TDateEdit* date : entering->findChildren<TDateEdit*>())
            if (date->Refused())
                refused.push_back({date, date->date(), date->RefusedText()});
    RunGuarded(this, [&] {
        // A page's details that meet a damaged database end the run; the
        // contact is named when the next start tells it.
        const TRecordReading reading(TRecordKind::Contact, FContactEdit->FCloudAccount->AsBoolean(),
                                     FContactEdit->Field(cfContactID)->AsString(),
                                     FContactEdit->Field(cfFullName)->AsString());
        PageEntering(entering);
    });
    // The text returns only over the same value. A box that held the 5th and showed a refused 32nd
    // gets its text back if it is filled with the 5th again; if it now holds the 6th, the new date
    // stays.
    for (const TRefusedDate& date : refused)
        if (date.Box && !date.Box->Refused() && date.Box->date() == date.Held)
            date.Box->ShowRefused(date.Text);
}

void TFmContactEdit::LoadRemarkPage()
{
    TWaitCursor wait;
    StopRemarkCheck();
    // The key and the account are copied into the callbacks, so these do not depend on
    // FContactEdit, which is replaced with the next contact.
    const QString key = FContactEdit->Field(cfContactID)->AsString();
    const bool cloud = FContactEdit->FCloudAccount->AsBoolean();
    THTMLDocumentOwner owner;
    owner.Load = [key, cloud] { return TFormMgrContactRemarkEdit().LoadContactRemark(key, cloud); };
    // Each call uses a remark manager of its own; the remark is stored apart from the contact
    // buffer.
    owner.Save = [key, cloud](const THTMLStoredDocument& document) {
        return TFormMgrContactRemarkEdit().SaveContactRemark(key, cloud, document.ImageFiles, document.Html);
    };
    // Taken from the box on the first page, so a name not yet saved is used too.
    const QString fullName = FFamNormalEdit->cbbFullName->currentText();
    // The remark is laid out once: with the scroll bar already shown, a long
    // remark's layout does not make it appear and start over at the
    // narrower width. A short remark drops it again afterwards.
    QTextEdit* view = FFamHTMLEditor->wbHTML;
    const Qt::ScrollBarPolicy policy = view->verticalScrollBarPolicy();
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RunGuarded(this, [&] {
        FDocument->Open(owner, IsBlankStr(fullName) ? QString() : fullName);
        // Reached only when Open succeeded. After a failure the flag stays false: the next entry
        // tries again, and SaveState reports the remark as not loaded.
        FLoadRemark = true;
    });
    view->setVerticalScrollBarPolicy(policy);
    tmrCheckRemarkModify->start();
}

void TFmContactEdit::LoadAttachmentPage()
{
    TWaitCursor wait;
    // The handler is off while the list is filled, so loading does not count as a change. It is
    // set again after a failed load as well.
    FFamAttachment->SetOnChange({});
    RunGuarded(this, [this] {
        FFamAttachment->LoadAttachment(FContactEdit->FCloudAccount->AsBoolean(),
                                       FContactEdit->Field(cfContactID)->AsString(), aftContact);
        FLoadAttachment = true;
    });
    FFamAttachment->SetOnChange([this](QObject*) { AttachmentChanged(); });
}

// --------------------------------------------------------------- commands

TContactEditRules::TSaveState TFmContactEdit::SaveState() const
{
    // Gathers plain values, so the rules can decide without touching a window.
    TContactEditRules::TSaveState state;
    state.FullNameBlank = IsBlankStr(FFamNormalEdit->cbbFullName->currentText());
    state.ModifyContact = FModifyContact;
    state.ModifyRemark = FModifyRemark;
    state.ModifyAttachment = FModifyAttachment;
    // The flag and the frame are checked together because RunSaveStep uses the frame without a
    // null check.
    state.LoadCompany = FLoadCompany && FFamCompanyEdit;
    state.LoadAuxiliary = FLoadAuxiliary && FFamAuxiliaryEdit;
    state.LoadMK66 = FLoadMK66 && FFamMK66Edit;
    state.LoadRemark = FLoadRemark && FDocument;
    state.LoadAttachment = FLoadAttachment && FFamAttachment;
    state.ChosenCategories = FFamAuxiliaryEdit && FFamAuxiliaryEdit->HasContactCategories();
    state.Stored = FContactEdit->EditFormState() == efsEdit;
    state.NewContactCategory = !IsBlankStr(FContactEdit->NewContactCategoryID());
    return state;
}

void TFmContactEdit::RunSaveStep(const TContactEditRules::TSavePlan& APlan, TContactEditRules::TSaveStep AStep)
{
    using R = TContactEditRules;
    switch (AStep) {
    case R::TSaveStep::Contact: {
        FContactEdit->EditCache();
        // The plan settles which pages are written and in what order; all of them go into the
        // buffer within one edit.
        for (R::TPageWrite page : APlan.Pages) {
            switch (page) {
            case R::TPageWrite::Normal: FFamNormalEdit->SaveContactNormal(); break;
            case R::TPageWrite::Company: FFamCompanyEdit->SaveContact(); break;
            case R::TPageWrite::Auxiliary: FFamAuxiliaryEdit->SaveContact(); break;
            case R::TPageWrite::MK66: FFamMK66Edit->SaveContact(); break;
            }
        }
        FContactEdit->PostCache();
        // The contact and its category links are one write.
        switch (APlan.Links) {
        case R::TCategoryLinks::Chosen:
            // The chosen categories come from the details page. The other cases pass the one
            // category kept in the buffer, or no list at all.
            FContactEdit->SaveContactEdit(nullptr, true, FFamAuxiliaryEdit->ContactCategoryIDs());
            break;
        case R::TCategoryLinks::NewContactCategory:
            FContactEdit->SaveContactEdit(nullptr, true, QStringList{FContactEdit->NewContactCategoryID()});
            break;
        case R::TCategoryLinks::None: FContactEdit->SaveContactEdit(nullptr, true); break;
        }
        // Comes after the write: if SaveContactEdit fails, the buffer is not marked.
        FContactEdit->MarkStored();
        break;
    }
    case R::TSaveStep::Remark:
        FDocument->Store();
        break;
    case R::TSaveStep::Attachments:
        FFamAttachment->SaveAttachment();
        break;
    }
}

// Answers true only when every step of the plan ran. False also covers no contact, a refused date
// and a refused plan, and in those cases no step was started.
bool TFmContactEdit::SaveAll(bool ARefusedStops)
{
    if (!FContactEdit || !FContactEdit->HasRecord())
        return false;
    // A date still being typed is read first (the tool bar leaves the focus
    // in its box); a refused one stops the save on its message.
    if (!EndTypedDates(ARefusedStops))
        return false;
    CommitEditors();
    // Taken after CommitEditors, so the plan sees the flags that the last edits raised.
    const TContactEditRules::TSaveState state = SaveState();
    const TContactEditRules::TSavePlan plan = TContactEditRules::SavePlan(state);
    if (plan.Refused) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormPleaseInputFullName));
        // The change of tab passes through PageChanged, which first writes the page being left
        // into the buffer.
        if (pgcClient->currentWidget() != tsNormal)
            pgcClient->setCurrentWidget(tsNormal);
        FFamNormalEdit->cbbFullName->setFocus();
        return false;
    }
    TWaitCursor wait;
    // Counts the finished steps. If the second of three fails, done stays at 1 and the third is
    // not run.
    int done = 0;
    const bool saved = RunGuarded(this, [&] {
        for (TContactEditRules::TSaveStep step : plan.Steps) {
            RunSaveStep(plan, step);
            ++done;
        }
    });
    // The flags are set after a failure too, from the number of steps done, so the buttons and a
    // later save go by what is still open.
    const TContactEditRules::TSaveFlags flags = TContactEditRules::FlagsAfter(state, plan, done);
    FModifyContact = flags.ModifyContact;
    FModifyRemark = flags.ModifyRemark;
    FModifyAttachment = flags.ModifyAttachment;
    UpdateSaveButtons();
    return saved;
}

bool TFmContactEdit::brbSaveAndCloseClick()
{
    if (!SaveAll())
        return false;
    // With the flags cleared, CloseQuery finds nothing to ask about.
    ClearModify();
    close();
    return true;
}

bool TFmContactEdit::brbSaveAndNewClick()
{
    if (!SaveAll())
        return false;
    ClearModify();
    // Read before LoadContact replaces the buffer; the next contact starts in the same account.
    const bool cloud = FContactEdit->FCloudAccount->AsBoolean();
    auto next = std::make_unique<TFormMgrContactEdit>();
    // If the new buffer cannot be prepared, the window keeps the contact just saved.
    if (!RunGuarded(this, [&] { next->NewContactEdit(cloud, QString()); }))
        return false;
    LoadContact(std::move(next));
    FFamNormalEdit->edtFirstName->setFocus();
    return true;
}

void TFmContactEdit::brbDeleteClick()
{
    if (!FContactEdit || !FContactEdit->HasRecord())
        return;
    TWaitCursor wait;
    // A contact not yet stored has nothing to delete, so its window just closes. If the deletion
    // fails, the window stays open with its flags unchanged.
    if (FContactEdit->EditFormState() == efsEdit &&
        !RunGuarded(this, [this] { FContactEdit->DeleteContactEdit(nullptr); }))
        return;
    // Clears the flags so that closing does not offer to save the deleted contact.
    ClearModify();
    close();
}

void TFmContactEdit::brbCloseClick()
{
    close();
}

// Answers whether the window may close. The editors are committed before the flags are read, so a
// last edit without a change of focus still brings up the question.
bool TFmContactEdit::CloseQuery()
{
    // A refused date still shown is no change: it stops only a save.
    if (!EndTypedDates(false))
        return false;
    if (FContactEdit && FContactEdit->HasRecord())
        CommitEditors();
    if (!FModifyContact && !FModifyRemark && !FModifyAttachment)
        return true;
    // Yes closes only if the save succeeded, No closes and drops the changes, and any other answer
    // keeps the window open.
    switch (YesNoCancelBox(LoadResString(LanguageCtr_Public::sdxComfirmSave))) {
    case idYes:
        if (!SaveAll())
            return false;
        ClearModify();
        return true;
    case idNo: return true;
    default: return false;
    }
}

// Follows CloseQuery but saves without asking. False means that a date being typed was refused or
// the save did not finish; the flags then stay as SaveAll left them.
bool TFmContactEdit::StoreUnasked()
{
    if (!EndTypedDates(false))
        return false;
    if (FContactEdit && FContactEdit->HasRecord())
        CommitEditors();
    if (!FModifyContact && !FModifyRemark && !FModifyAttachment)
        return true;
    // A refused date (no value of the contact) does not keep the rest from
    // being stored.
    if (!SaveAll(false))
        return false;
    ClearModify();
    return true;
}

void TFmContactEdit::ReleaseEditRecord()
{
    // The timer, the document and the attachment handler are stopped before the buffer is freed,
    // so none of them works on a contact that is gone. The frames stay for the next LoadContact.
    StopRemarkCheck();
    FSwitching = true;
    if (FDocument)
        FDocument->Close();
    if (FFamAttachment)
        FFamAttachment->SetOnChange({});
    FContactEdit.reset();
    // The pages hold plain pointers to the buffer just freed; they are cleared at once.
    FFamNormalEdit->FContactEdit = nullptr;
    for (TContactEditPage* p : Pages())
        p->FContactEdit = nullptr;
    FLoadCompany = FLoadAuxiliary = FLoadMK66 = FLoadRemark = FLoadAttachment = false;
    ClearModify();
    FSwitching = false;
}

void TFmContactEdit::showEvent(QShowEvent* event)
{
    TFmExAppIcon::showEvent(event);
    // A window used again would otherwise keep the focus where the last contact left it. Moving
    // the cursor to the end also drops any selection, so typing does not replace the name.
    FFamNormalEdit->edtFirstName->setFocus();
    FFamNormalEdit->edtFirstName->setCursorPosition(FFamNormalEdit->edtFirstName->text().size());
}

void TFmContactEdit::keyPressEvent(QKeyEvent* event)
{
    // Only plain Escape closes, by the same way as the close button; with a modifier the key goes
    // to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        brbCloseClick();
        return;
    }
    TFmExAppIcon::keyPressEvent(event);
}

// Sets the page factories before the form itself is registered, so the first editor opened already
// finds them. From the last call on, ContactOpener can show buffers; the window that ShowForm
// returns is not needed there.
void RegisterContactEditor()
{
    TFmContactEdit::SetPageFactory(TFmContactEdit::pkCompany,
                                   [](QWidget* AParent) { return new TFamContactCompanyEdit(AParent); });
    TFmContactEdit::SetPageFactory(TFmContactEdit::pkAuxiliary,
                                   [](QWidget* AParent) { return new TFamContactAuxiliaryEdit(AParent); });
    TFmContactEdit::SetPageFactory(TFmContactEdit::pkMK66, [](QWidget* AParent) { return new TFamMK66Edit(AParent); });
    RegisterEditForm(efkContact, [] { return new TFmContactEdit; });
    ContactOpener().RegisterShowForm(
        [](std::unique_ptr<TFormMgrContactEdit> AContactEdit) { TFmContactEdit::ShowForm(std::move(AContactEdit)); });
}
