/*
 * Decides whether a contact may be opened, created or deleted, and hands the loaded buffer to
 * whatever editor is registered. Each opening passes the same gates: no blank key, no contact
 * being deleted, and no second editor for one already shown. DeleteContacts sets the state those
 * gates read, FDeleting and FPendingDelete, and holds it until the grid has been updated. This
 * matters because it lets events run between contacts, so other commands can arrive midway.
 */
#include "contacts/ui/ContactOpener.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.SingleProgress.h"
#include "platform/MemData.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/Remind.ModuleLogic.h"
#include "tasks/ui/RecordEditors.h"

#include <QCoreApplication>
#include <QEventLoop>

// One instance for the program, so a deletion begun in one place blocks editing from all callers.
TContactOpener& ContactOpener()
{
    static TContactOpener opener;
    return opener;
}

bool TContactOpener::ExistsShow(const QString& AKey) const
{
    // An idle pooled editor answers the empty key.
    if (IsBlankStr(AKey))
        return false;
    return FExistsShow ? FExistsShow(AKey) : TEditFormMgrCenter::ExistsShow(AKey);
}

// The key joins the account with the upper-cased ID, so letter case doesn't matter. DeleteContacts
// must build its keys the same way, or the lookup misses them.
bool TContactOpener::PendingDelete(bool ACloudAccount, const QString& AContactID) const
{
    return FPendingDelete.contains(TDataMgrContact::GetHashKey(ACloudAccount, AContactID.toUpper()));
}

void TContactOpener::Log(const QString& ALine) const
{
    if (FLog)
        FLog(ALine);
    else
        TDataMgrCenter::WriteLog(ALine);
}

// Takes over the buffer. With no editor registered, the buffer is logged and freed here, and any
// unsaved new contact goes with it.
TContactOpener::TOpened TContactOpener::ShowForm(std::unique_ptr<TFormMgrContactEdit> AContactEdit)
{
    if (!AContactEdit)
        return TOpened::Nothing;
    if (!FShowForm) {
        Log(QStringLiteral("No contact editor is registered: contact %1 not opened")
                .arg(AContactEdit->Field(cfContactID)->AsString()));
        return TOpened::Nothing;
    }
    FShowForm(std::move(AContactEdit));
    return TOpened::Editor;
}

// Looks for an open editor before loading, so the user's unsaved window comes forward instead of a
// second copy.
TContactOpener::TOpened TContactOpener::EditContact(TDataMgrContact& AList, bool ACloudAccount,
                                                    const QString& AContactID)
{
    if (IsBlankStr(AContactID) || PendingDelete(ACloudAccount, AContactID))
        return TOpened::Nothing;
    if (ExistsShow(AContactID))
        return TOpened::BroughtToFront;
    std::unique_ptr<TFormMgrContactEdit> edit;
    if (!AList.GetContactEdit(ACloudAccount, AContactID, edit))
        return TOpened::Nothing;
    return ShowForm(std::move(edit));
}

// Loads by key without a contact list, for callers that have none. The delete flag is read only
// after a successful load; from 2 up the contact is not opened.
TContactOpener::TOpened TContactOpener::EditStoredContact(bool ACloudAccount, const QString& AContactID)
{
    if (IsBlankStr(AContactID) || PendingDelete(ACloudAccount, AContactID) || !DataMgrCenter())
        return TOpened::Nothing;
    if (ExistsShow(AContactID))
        return TOpened::BroughtToFront;
    auto edit = std::make_unique<TFormMgrContactEdit>();
    if (!edit->GetContactEdit(ACloudAccount, AContactID) || edit->Field(cfDeleteFlag)->AsInteger() >= 2)
        return TOpened::Nothing;
    return ShowForm(std::move(edit));
}

TContactOpener::TOpened TContactOpener::NewContact(bool ACloudAccount, const QString& AContactCategoryID,
                                                   QString* ANewContactID)
{
    if (!DataMgrCenter())
        return TOpened::Nothing;
    auto edit = std::make_unique<TFormMgrContactEdit>();
    edit->NewContactEdit(ACloudAccount, AContactCategoryID);
    // Read before ShowForm takes the buffer away. The caller gets the ID even when no editor
    // opens.
    if (ANewContactID)
        *ANewContactID = edit->Field(cfContactID)->AsString();
    return ShowForm(std::move(edit));
}

void TContactOpener::NewConnectList(bool ACloudAccount, const QString& AContactID)
{
    if (IsBlankStr(AContactID) || !DataMgrCenter())
        return;
    auto edit = std::make_unique<TFormMgrTaskEdit>();
    edit->NewConnectListEdit(ACloudAccount, QString(), TFormMgrTaskEdit::GetMaxOrderIndex(ACloudAccount, QString()),
                             AContactID);
    RecordEditors().OpenTaskEdit(std::move(edit));
}

// All or nothing at the start: one contact open in an editor refuses the whole call before
// anything is marked or deleted. True means the run went through, even if some contacts were no
// longer in the list.
bool TContactOpener::DeleteContacts(QWidget* AOwner, TDataMgrContact& AList, const QList<TContactRef>& AContacts)
{
    if (FDeleting || AContacts.isEmpty())
        return false;
    for (const TContactRef& contact : AContacts)
        if (ExistsShow(contact.ContactID))
            return false;

    FDeleting = true;
    for (const TContactRef& contact : AContacts)
        FPendingDelete.insert(TDataMgrContact::GetHashKey(contact.CloudAccount, contact.ContactID.toUpper()));
    // Everything is put back in every case: an error of the store ends the
    // loop and reaches the command.
    struct TEnd {
        // Locals end in reverse order: the grid is updated, the progress form closes, and these
        // flags clear last. A contact thus stays closed to editing until its row is gone.
        TContactOpener& Opener;
        ~TEnd()
        {
            Opener.FDeleting = false;
            Opener.FPendingDelete.clear();
        }
    } end{*this};

    TFmSingleProgress progress(AOwner);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.ShowForm(int(AContacts.size()), 0);
    struct TClose {
        TFmSingleProgress& Form;
        ~TClose() { Form.CloseForm(); }
    } close{progress};
    // The grid hears the removals once, at the end.
    TMemDataUpdateGuard updates(*AList.MemData());
    // Each account's contacts are written in one transaction, then
    // announced; a contact the list no longer holds is left alone.
    for (const bool cloudAccount : {true, false}) {
        // Checked for each account just before its deletion, so contacts that left the list during
        // the first pass are skipped in the second.
        QStringList contactIDs;
        for (const TContactRef& contact : AContacts)
            if (contact.CloudAccount == cloudAccount && AList.ExistsContact(cloudAccount, contact.ContactID))
                contactIDs << contact.ContactID;
        TFormMgrContactEdit::DeleteContactEdits(cloudAccount, contactIDs, nullptr, [&progress] {
            // Steps once per callback, so skipped contacts leave the bar short of its maximum.
            progress.IncPostion(1);
            // Lets the form repaint while holding back clicks and keys. Timers still run and may
            // call in here, which FDeleting and the pending keys answer.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    }
    return true;
}

void TContactOpener::FillRemindHooks(TRemindModuleHooks& AHooks)
{
    // The hook keeps this pointer, so the opener must outlive the hooks. The outcome is dropped: a
    // reminder for a contact that can't be opened does nothing visible here.
    AHooks.ShowContactEdit = [this](bool ACloudAccount, const QString& AContactID) {
        EditStoredContact(ACloudAccount, AContactID);
    };
}
