#pragma once
// TFmWorkspace: the base of the workspaces the main window shows one at a
// time (inbox, projects, next actions, calendar, contacts, knowledge,
// diary, reminders, notes, recycle bin), and the registry through which
// their subsystems tell the main window how to make them.
//
// The main window is the only caller of the protocol below. It creates a
// workspace on the first click of its navigation item (the start workspace
// while it is created itself), parented to the workspace area, and keeps it
// until the window ends:
// - LoadInitData: once, right after creation; builds trees and lists.
// - ActivatePage: on every switch to the workspace, first; a workspace with
//   a folder tree rebuilds it when the folder/project model changed while
//   it was hidden, and registers its trees with the data centre.
// - LeftShow: on every switch, before it is shown; applies the shared
//   left-bar width.
// - LeavePage: when another workspace replaced it; a folder tree remembers
//   the model's change token here.
// - CloseFindForm: before the projects, next-action, contact or knowledge
//   workspace is left; false keeps it (the switch does not happen).
// - Refresh: after a synchronisation the user started transferred records
//   of the workspace's kind, on the visible workspace only.
// - LoadCurrentData: the recycle bin, on every click of its item after the
//   first.
// - UnsavedDocument / SettleDocument: before the program ends, and before
//   a restore or a synchronisation the user starts rewrites what the
//   workspaces show, the main window settles a workspace's unsaved
//   document (the knowledge and diary pages) as moving away from it does.
// - ShowStoredDocument: after such a restore or synchronisation; the
//   document shown is read again.
// - NewDay: on every workspace made, when the date changed (the new-day
//   timer, after the day views of the data moved): what stands on today
//   moves to the new date.
// Hot keys and other windows reach a workspace through RunNewItemCommand,
// GetNewItemParent and ShowRecord.
//
// An item without a registered workspace shows an empty page.
#include "core/DataMgr.DataDefine.h"
#include "core/UnvisibleOptions.h"
#include "forms/Form.BaseForm.h"

#include <QDate>

#include <array>
#include <functional>

class QSplitter;

// How a workspace's unsaved document is settled.
enum class TSettleDocument {
    // "是否保存修改": 是 stores it, 否 drops it (the stored document shows
    // again), 取消 keeps it as it is and answers false.
    Ask,
    // Stored without asking: nobody who may answer is there (the desktop
    // session ends; three wrong local passwords end the program).
    Save,
};

class TFmWorkspace : public TFmBase {
    Q_OBJECT
public:
    explicit TFmWorkspace(QWidget* AParent = nullptr);

    virtual void LoadInitData() {}
    virtual void ActivatePage() {}
    virtual void LeftShow() {}
    virtual void LeavePage() {}
    virtual bool CloseFindForm() { return true; }
    virtual void Refresh() {}
    virtual void LoadCurrentData() {}

    // True while the workspace holds a document (or its attachments) with
    // unsaved changes.
    virtual bool UnsavedDocument() { return false; }
    // Settles the unsaved document; false when it stays unsaved (取消, or
    // the save failed and said so).
    virtual bool SettleDocument(TSettleDocument AHow) { return true; }
    // The document shown is read again from the store, unless it holds
    // unsaved changes; one that is no longer stored is no longer shown.
    virtual void ShowStoredDocument() {}
    virtual void NewDay(const QDate& AToday) {}

    // The workspace's own command for a new record of the kind (the inbox's
    // "new inbox item", the projects' "new project" ...); false when it has
    // none, and the main window opens the new-item editor itself.
    virtual bool RunNewItemCommand(TGTDType AKind) { return false; }
    // The parent and account of a new record made by a hot key while this
    // workspace is selected; false leaves both to the default account.
    virtual bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) { return false; }
    // Selects a record (the knowledge workspace: a document).
    virtual void ShowRecord(bool ACloudAccount, const QString& AKey) {}

    // The left panel's width that the workspaces share (the hidden option
    // LeftBarWidth; 250 without the options).
    static int LeftBarWidth();
    // Gives the first pane of the splitter the shared width when it has
    // another.
    static void ApplyLeftBarWidth(QSplitter* ASplitter);
    // Stores the panel's width as the shared one (the splitter was moved).
    static void SaveLeftBarWidth(const QWidget* APanel);
};

// The page of an item whose workspace does not exist yet.
class TFmEmptyWorkspace : public TFmWorkspace {
    Q_OBJECT
public:
    TFmEmptyWorkspace(const QString& ACaption, QWidget* AParent);
};

using TWorkspaceFactory = std::function<TFmWorkspace*(QWidget* AParent)>;

class TWorkspaceRegistry {
public:
    void Register(TNavigationItem AItem, TWorkspaceFactory AFactory);
    // Null when nothing is registered for the item.
    const TWorkspaceFactory& Factory(TNavigationItem AItem) const;
    bool Has(TNavigationItem AItem) const;

private:
    std::array<TWorkspaceFactory, nviCount> FFactories;
};

// The workspaces the subsystems registered for the program's main window.
TWorkspaceRegistry& WorkspaceRegistry();
