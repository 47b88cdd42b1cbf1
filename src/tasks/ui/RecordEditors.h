#pragma once
// TRecordEditors: the one opener of task records. Every list, tree,
// calendar and pop-up link opens a record through it, so a record always
// opens in the editor of its kind, and a record that is already open only
// comes to the front.
//
// Opening a task record
// - First TEditFormMgrCenter::ExistsShow with the record's key: an open
//   editor of the record comes to the front and nothing else happens.
// - Otherwise the record is read into a task buffer (or the caller hands
//   one over, filled from its list) and given to the editor of its kind:
//   1 folder, 2 project, 3 meeting, 4 inbox item, 8 note, 9 recurring
//   template, 10 contact record (the contact workspace's editor); any
//   other kind goes to the task editor. A record in the recycle bin opens
//   too; a removed one (DeleteFlag 2) is gone for the user and opens
//   nothing, as a missing one does.
// - An opener offers only some kinds (the folder tree: folders, projects
//   and meetings); a record of another kind opens nothing there.
// - The editors register their openers as they are built. A kind whose
//   editor is not registered is written to the log and opens nothing.
//
// Opening a reminder of the reminder list (OpenRemind): a reminder without
// a ForeignID opens in the reminder editor; a task's reminder (ForeignType
// 1) opens its record as above, or the reminder itself in the reminder
// editor when its record no longer exists; a reminder of another kind of
// record opens nothing.
//
// The reminder module's links reach the editors through the hooks this
// opener fills (FillRemindHooks).
//
// Main thread only.
#include "tasks/store/DataMgr.TaskDefine.h"
#include "tasks/store/FormMgr.RemindEdit.h"
#include "tasks/store/FormMgr.TaskEdit.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class TDataMgrRemind;
struct TRemindModuleHooks;

// The editor windows of task records, by the kinds they edit.
enum class TRecordEditor : int {
    Folder,
    Project,
    Meeting,
    Inbox,
    Notandum,
    InboxCirculate,
    ConnectList,
    Task,
};
inline constexpr int RecordEditorCount = 8;

// Every kind of task record.
inline constexpr TGTDTypeSet AllGTDTypes = 0x7FE; // kinds 1 .. 10

class TRecordEditors {
public:
    // Shows the editor on the buffer; the window owns it from then on.
    using TOpener = std::function<void(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit)>;
    using TRemindOpener = std::function<void(std::unique_ptr<TFormMgrRemindEdit> ARemindEdit)>;
    // Brings the open editor of a key to the front; false when none.
    using TExistsShow = std::function<bool(const QString& AKey)>;

    // What an open request did.
    enum class TOpened {
        Nothing,       // nothing opened or came forward
        BroughtToFront, // an open editor of the record came to the front
        RecordEditor,  // the record's editor opened
        RemindEditor,  // the reminder editor opened
    };

    TRecordEditors();

    // An empty opener takes the registration back.
    void Register(TRecordEditor AEditor, TOpener AOpener);
    void RegisterRemind(TRemindOpener AOpener);
    bool Registered(TRecordEditor AEditor) const;
    // Replaces ExistsShow and the log (tests); empty: the program's.
    void SetExistsShow(TExistsShow AExistsShow);
    void SetLog(std::function<void(const QString&)> ALog);

    // The editor of a kind.
    static TRecordEditor EditorOf(int AGTDType);

    // A record by key: an open editor to the front, else its editor on a
    // buffer read from the account's database.
    TOpened OpenTask(bool ACloudAccount, const QString& ATaskID, TGTDTypeSet AOffered = AllGTDTypes);
    // A record whose buffer the caller filled (from a list's row).
    TOpened OpenTaskEdit(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit, TGTDTypeSet AOffered = AllGTDTypes);
    // The reminder editor on a buffer.
    TOpened OpenRemindEdit(std::unique_ptr<TFormMgrRemindEdit> ARemindEdit);
    // A reminder of the list (moved to it), as described above.
    TOpened OpenRemind(TDataMgrRemind& AList, bool ACloudAccount, const QString& ARemindID);

    // ShowRemindEdit and ShowTaskEdit of the reminder module.
    void FillRemindHooks(TRemindModuleHooks& AHooks);

private:
    bool ExistsShow(const QString& AKey) const;
    void Log(const QString& ALine) const;

    std::array<TOpener, RecordEditorCount> FOpeners;
    TRemindOpener FRemindOpener;
    TExistsShow FExistsShow;
    std::function<void(const QString&)> FLog;
};

// The program's opener.
TRecordEditors& RecordEditors();
