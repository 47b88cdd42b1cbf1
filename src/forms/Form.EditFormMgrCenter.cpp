/*
 * Lends editor windows out of per-kind pools and closes them all when the program wants to end. A
 * window moves from the idle list to the using list in GetEditForm and back through its own close
 * event, which calls ReleaseEditForm. The centre owns the pools and is itself owned by one static
 * pointer, so CreateEditFormMgrCenter must run before EditFormMgrCenter() answers anything but
 * null. Closing goes through the pools first, then the editors outside them, then the remaining
 * windows.
 */
#include "forms/Form.EditFormMgrCenter.h"

#include "core/TextTools.h"
#include "forms/Form.SoftLoadProgress.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<TEditFormMgrCenter>& CenterRef()
{
    static std::unique_ptr<TEditFormMgrCenter> center;
    return center;
}

// Lets deleteLater() of closed windows happen before we look again.
void ProcessPendingMessages()
{
    // processEvents leaves DeferredDelete events in the queue, so they are sent explicitly. Both
    // calls can run handlers that destroy further windows, which is why CloseEditForm holds its
    // windows in QPointers.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

bool SameEditGuid(const QString& A, const QString& B)
{
    return SameText(A, B);
}

TEditFormFactories& EditFormFactories()
{
    static TEditFormFactories factories;
    return factories;
}

void RegisterEditForm(TEditFormKind AKind, TEditFormFactory AFactory)
{
    // A second registration replaces the first. Pools copy their factory when they are built, so a
    // change made later reaches only a centre created after it.
    EditFormFactories()[AKind] = std::move(AFactory);
}

// ---------------------------------------------------------------- pool

TEditFormMgrBase::TEditFormMgrBase(TEditFormKind AKind, TEditFormFactory AFactory)
    : FKind(AKind), FFactory(std::move(AFactory))
{
}

TEditFormMgrBase::~TEditFormMgrBase()
{
    CloseAllForms();
    // Editors still handed out (one refused to close) become windows of no
    // pool: they free themselves when they close at last.
    for (TFmExAppIcon* form : std::exchange(FUsingList, {})) {
        form->FEditFormMgr = nullptr;
        form->setAttribute(Qt::WA_DeleteOnClose, true);
    }
    // Idle forms remain here only if a refusal stopped CloseAllForms early. The pool pointer is
    // cleared first so that the form's destructor does not call Forget on this pool.
    for (TFmExAppIcon* form : std::exchange(FIdleList, {})) {
        form->FEditFormMgr = nullptr;
        delete form;
    }
}

TFmExAppIcon* TEditFormMgrBase::CreateEditForm()
{
    return FFactory ? FFactory() : nullptr;
}

TFmExAppIcon* TEditFormMgrBase::Adopt(TFmExAppIcon* AForm)
{
    // The window's constructor turns WA_DeleteOnClose on; it is turned off here because a pooled
    // window must survive its close to be lent again. Null passes through, so a pool without a
    // factory yields null.
    if (AForm) {
        AForm->FEditFormMgr = this;
        AForm->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    return AForm;
}

TFmExAppIcon* TEditFormMgrBase::GetEditForm()
{
    TFmExAppIcon* form = nullptr;
    // Idle windows are reused in turn: with A and B idle, A goes out, and once closed it queues
    // behind B.
    if (!FIdleList.isEmpty())
        form = FIdleList.takeFirst();
    else
        form = Adopt(CreateEditForm());
    if (form)
        FUsingList.append(form);
    return form;
}

void TEditFormMgrBase::ReleaseEditForm(TFmExAppIcon* AForm)
{
    // The removal acts as the guard: a second release, or a window of another pool, finds nothing
    // to remove and so cannot enter the idle list twice.
    if (FUsingList.removeOne(AForm))
        FIdleList.append(AForm);
}

int TEditFormMgrBase::GetUsingCount() const
{
    return static_cast<int>(FUsingList.size());
}

int TEditFormMgrBase::GetIdleCount() const
{
    return static_cast<int>(FIdleList.size());
}

bool TEditFormMgrBase::IsUsing(const TFmExAppIcon* AForm) const
{
    return FUsingList.contains(AForm);
}

bool TEditFormMgrBase::IsIdle(const TFmExAppIcon* AForm) const
{
    return FIdleList.contains(AForm);
}

void TEditFormMgrBase::AddIdleForm()
{
    if (TFmExAppIcon* form = Adopt(CreateEditForm()))
        FIdleList.append(form);
}

bool TEditFormMgrBase::CloseAllForms()
{
    while (!FUsingList.isEmpty()) {
        TFmExAppIcon* form = FUsingList.last();
        // An accepted close reaches ReleaseEditForm, which takes the window off the using list; a
        // window still listed has refused. With A, B and C lent out and B refusing, C ends up
        // idle, A and B stay lent, and no idle window is freed.
        form->close();
        if (FUsingList.contains(form))
            return false;
    }
    for (TFmExAppIcon* form : std::exchange(FIdleList, {})) {
        form->FEditFormMgr = nullptr;
        delete form;
    }
    return true;
}

void TEditFormMgrBase::Forget(TFmExAppIcon* AForm)
{
    // Called from the window's destructor, whichever list it is in, so that neither keeps a
    // dangling pointer.
    FUsingList.removeOne(AForm);
    FIdleList.removeOne(AForm);
}

// ---------------------------------------------------------------- centre

TEditFormMgrCenter::TEditFormMgrCenter(const TEditFormFactories& AFactories)
{
    FProjectEditFormMgr = new TProjectEditFormMgr(AFactories[efkProject]);
    FMeetingEditFormMgr = new TMeetingEditFormMgr(AFactories[efkMeeting]);
    FFolderEditFormMgr = new TFolderEditFormMgr(AFactories[efkFolder]);
    FTaskEditFormMgr = new TTaskEditFormMgr(AFactories[efkTask]);
    FContactEditFormMgr = new TContactEditFormMgr(AFactories[efkContact]);
    FRemindEditFormMgr = new TRemindEditFormMgr(AFactories[efkRemind]);
    FNotandumEditFormMgr = new TNotandumEditFormMgr(AFactories[efkNotandum]);
    FInboxEditFormMgr = new TInboxEditFormMgr(AFactories[efkInbox]);
    FInboxCirculateEditFormMgr = new TInboxCirculateEditFormMgr(AFactories[efkInboxCirculate]);
    FConnectListEditFormMgr = new TConnectListEditFormMgr(AFactories[efkConnectList]);
    // The order must match TEditFormKind, because Pool() uses the kind as an index: efkTask is 3
    // and has to be the fourth entry.
    FPools = {FProjectEditFormMgr, FMeetingEditFormMgr,  FFolderEditFormMgr,         FTaskEditFormMgr,
              FContactEditFormMgr, FRemindEditFormMgr,   FNotandumEditFormMgr,       FInboxEditFormMgr,
              FInboxCirculateEditFormMgr, FConnectListEditFormMgr};
}

TEditFormMgrCenter::~TEditFormMgrCenter()
{
    for (TEditFormMgrBase* pool : FPools)
        delete pool;
}

void TEditFormMgrCenter::InitializeFormBuffer()
{
    // The other four pools start empty and create their first editor on demand.
    for (TEditFormMgrBase* pool : {static_cast<TEditFormMgrBase*>(FProjectEditFormMgr),
                                   static_cast<TEditFormMgrBase*>(FMeetingEditFormMgr),
                                   static_cast<TEditFormMgrBase*>(FFolderEditFormMgr),
                                   static_cast<TEditFormMgrBase*>(FTaskEditFormMgr),
                                   static_cast<TEditFormMgrBase*>(FContactEditFormMgr),
                                   static_cast<TEditFormMgrBase*>(FInboxEditFormMgr)})
        pool->AddIdleForm();
}

bool TEditFormMgrCenter::ExistsEditForm() const
{
    // Counts lent windows only. CheckEditForm differs: it is also true for an idle, hidden editor
    // or one outside the pools.
    return std::any_of(FPools.begin(), FPools.end(),
                       [](const TEditFormMgrBase* pool) { return pool->GetUsingCount() > 0; });
}

bool TEditFormMgrCenter::CheckEditForm()
{
    return !TFmExAppIcon::EditForms().isEmpty();
}

bool TEditFormMgrCenter::ExistsShow(const QString& AGuid)
{
    for (TFmExAppIcon* form : TFmExAppIcon::EditForms()) {
        if (SameEditGuid(form->GetEditGuid(), AGuid)) {
            form->BringToFront();
            return true;
        }
    }
    return false;
}

bool TEditFormMgrCenter::CloseEditForm()
{
    // A pool that closes completely also deletes its idle windows, so the editors collected below
    // are those outside the pools.
    for (TEditFormMgrBase* pool : FPools) {
        if (!pool->CloseAllForms())
            return false;
    }

    QList<QPointer<TFmExAppIcon>> editors;
    // Prepending reverses the creation order, so the newest editor is closed first.
    for (TFmExAppIcon* form : TFmExAppIcon::EditForms())
        editors.prepend(form);
    for (const QPointer<TFmExAppIcon>& editor : editors) {
        if (!editor)
            continue;
        // Brought forward before closing, so that a question asked by its close query appears with
        // the editor it concerns.
        editor->BringToFront();
        const bool closed = editor->close();
        ProcessPendingMessages();
        if (!closed)
            return false;
    }

    QList<QPointer<TFmBase>> forms;
    for (TFmBase* form : TFmBase::Forms())
        forms.prepend(form);
    for (const QPointer<TFmBase>& form : forms) {
        // Windows destroyed meanwhile and forms embedded in others are skipped. The result of
        // close() is not looked at, so a window that is no editor cannot make the test fail by
        // refusing.
        if (!form || form == TFmBase::MainForm() || !form->isWindow())
            continue;
        form->close();
        ProcessPendingMessages();
    }
    return true;
}

// ---------------------------------------------------------------- the program's centre

TEditFormMgrCenter* EditFormMgrCenter()
{
    return CenterRef().get();
}

void CreateEditFormMgrCenter()
{
    // The new centre is built before the old one, if there is one, is destroyed.
    CenterRef() = std::make_unique<TEditFormMgrCenter>();
}

void FreeEditFormMgrCenter()
{
    CenterRef().reset();
}

void RegisterEditFormLoadStep(TLoadStepRegistry& ARegistry)
{
    ARegistry.Register(lspCreateEditForms, QStringLiteral("TEditFormMgrCenter.InitializeFormBuffer"), [] {
        // Must come first: EditFormMgrCenter() is null until the centre exists.
        CreateEditFormMgrCenter();
        EditFormMgrCenter()->InitializeFormBuffer();
    });
}
