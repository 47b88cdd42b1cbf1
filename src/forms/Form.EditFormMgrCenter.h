#pragma once
// Editor-window pools. Creating a record editor is slow, so editors live in
// pools: a closed editor goes back to its pool hidden and is handed out
// again for the next record of its kind.
//
// - A pool (TEditFormMgrBase) keeps the forms it handed out (using list, in
//   order of handing out) and the closed ones waiting (idle list); a form is
//   in at most one of them. It creates its editors through the factory that
//   the editor's subsystem registered for the pool's kind; without one it
//   creates none (GetEditForm answers null).
// - An editor closing hides, forgets its record and returns to its pool
//   (TFmExAppIcon). CloseAllForms closes the handed-out editors from the last
//   handed out to the first and stops at the first that refuses.
// - The centre (TEditFormMgrCenter) holds the ten pools in a fixed order,
//   finds the open editor of a record (ExistsShow; keys compare without
//   regard to the case of ASCII letters) and runs the program's close test
//   (CloseEditForm).
// - The one centre of the program is created at the loading window's step
//   "create the editor-window pools" (RegisterEditFormLoadStep) and freed by
//   the main window's close query when the close goes ahead.
//
// Main thread only.
#include "forms/Form.ExAppIconForm.h"

#include <array>
#include <functional>

class TLoadStepRegistry;

// The ten pools, in the centre's order.
enum TEditFormKind : int {
    efkProject,
    efkMeeting,
    efkFolder,
    efkTask,
    efkContact,
    efkRemind,
    efkNotandum,
    efkInbox,
    efkInboxCirculate,
    efkConnectList,
};
inline constexpr int EditFormKindCount = 10;

// Makes one editor window of a pool's kind (not shown).
using TEditFormFactory = std::function<TFmExAppIcon*()>;

// One factory per pool kind.
using TEditFormFactories = std::array<TEditFormFactory, EditFormKindCount>;

// The factories the editors' subsystems registered for the program's centre.
TEditFormFactories& EditFormFactories();
void RegisterEditForm(TEditFormKind AKind, TEditFormFactory AFactory);

class TEditFormMgrBase {
public:
    TEditFormMgrBase(TEditFormKind AKind, TEditFormFactory AFactory);
    // CloseAllForms; forms still handed out are not freed (they free
    // themselves when they close, as windows of no pool do).
    virtual ~TEditFormMgrBase();
    TEditFormMgrBase(const TEditFormMgrBase&) = delete;
    TEditFormMgrBase& operator=(const TEditFormMgrBase&) = delete;

    TEditFormKind Kind() const { return FKind; }

    // The first idle form, or a new one; appended to the using list. Null
    // when the pool has no factory. The caller loads its record and shows it.
    TFmExAppIcon* GetEditForm();
    // The same, typed as the pool's editor class.
    template <class TForm>
    TForm* GetEditFormAs()
    {
        return static_cast<TForm*>(GetEditForm());
    }
    // Moves a handed-out form to the end of the idle list; ignores others.
    void ReleaseEditForm(TFmExAppIcon* AForm);

    int GetUsingCount() const;
    int GetIdleCount() const;
    bool IsUsing(const TFmExAppIcon* AForm) const;
    bool IsIdle(const TFmExAppIcon* AForm) const;

    // Creates one form and appends it to the idle list.
    void AddIdleForm();

    // Closes the handed-out forms, last handed out first; false at the first
    // that stays in use (it refused). When all closed, frees the idle forms.
    bool CloseAllForms();

protected:
    virtual TFmExAppIcon* CreateEditForm();

private:
    friend class TFmExAppIcon;
    // A form of this pool is being destroyed.
    void Forget(TFmExAppIcon* AForm);
    TFmExAppIcon* Adopt(TFmExAppIcon* AForm);

    TEditFormKind FKind;
    TEditFormFactory FFactory;
    QList<TFmExAppIcon*> FUsingList;
    QList<TFmExAppIcon*> FIdleList;
};

// The pool of one kind; the names are those the editors use.
template <TEditFormKind K>
class TEditFormMgr : public TEditFormMgrBase {
public:
    explicit TEditFormMgr(TEditFormFactory AFactory) : TEditFormMgrBase(K, std::move(AFactory)) {}
};

using TProjectEditFormMgr = TEditFormMgr<efkProject>;
using TMeetingEditFormMgr = TEditFormMgr<efkMeeting>;
using TFolderEditFormMgr = TEditFormMgr<efkFolder>;
using TTaskEditFormMgr = TEditFormMgr<efkTask>;
using TContactEditFormMgr = TEditFormMgr<efkContact>;
using TRemindEditFormMgr = TEditFormMgr<efkRemind>;
using TNotandumEditFormMgr = TEditFormMgr<efkNotandum>;
using TInboxEditFormMgr = TEditFormMgr<efkInbox>;
using TInboxCirculateEditFormMgr = TEditFormMgr<efkInboxCirculate>;
using TConnectListEditFormMgr = TEditFormMgr<efkConnectList>;

class TEditFormMgrCenter {
public:
    explicit TEditFormMgrCenter(const TEditFormFactories& AFactories = EditFormFactories());
    ~TEditFormMgrCenter();
    TEditFormMgrCenter(const TEditFormMgrCenter&) = delete;
    TEditFormMgrCenter& operator=(const TEditFormMgrCenter&) = delete;

    // One idle editor each for the project, meeting, folder, task, contact
    // and inbox-item pools, in this order.
    void InitializeFormBuffer();

    // True when any pool has a form handed out.
    bool ExistsEditForm() const;
    // True when any editor window exists, pooled or not.
    static bool CheckEditForm();
    // Brings the first editor window (creation order) whose record key equals
    // AGuid, ASCII letters compared without case, to the front and answers
    // true; false when none matches. Callers open a new editor only on false.
    static bool ExistsShow(const QString& AGuid);
    // The program's close test: closes every editor (pools first, in their
    // order, then editors of no pool, last created first) and then every
    // other window but the main window. False, with everything left as it
    // is, at the first editor that refuses.
    bool CloseEditForm();

    TEditFormMgrBase& Pool(TEditFormKind AKind) { return *FPools[AKind]; }

    TProjectEditFormMgr* FProjectEditFormMgr;
    TMeetingEditFormMgr* FMeetingEditFormMgr;
    TFolderEditFormMgr* FFolderEditFormMgr;
    TTaskEditFormMgr* FTaskEditFormMgr;
    TContactEditFormMgr* FContactEditFormMgr;
    TRemindEditFormMgr* FRemindEditFormMgr;
    TNotandumEditFormMgr* FNotandumEditFormMgr;
    TInboxEditFormMgr* FInboxEditFormMgr;
    TInboxCirculateEditFormMgr* FInboxCirculateEditFormMgr;
    TConnectListEditFormMgr* FConnectListEditFormMgr;

private:
    std::array<TEditFormMgrBase*, EditFormKindCount> FPools;
};

// The program's centre: null before the loading step and after it was freed.
TEditFormMgrCenter* EditFormMgrCenter();
void CreateEditFormMgrCenter();
void FreeEditFormMgrCenter();

// Registers the loading step that creates the centre and its idle editors.
void RegisterEditFormLoadStep(TLoadStepRegistry& ARegistry);

// ASCII letters compared without case; other characters exactly.
bool SameEditGuid(const QString& A, const QString& B);
