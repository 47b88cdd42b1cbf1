#pragma once
// The receiving side of the change fan-out: what the shared data managers
// implement so that the data centre can tell them of a change written
// elsewhere (see TDataMgrCenter::NotifySync...).
//
// - The managers live in later libraries (task store, contact store,
//   knowledge base) and the data centre in this one, so the changed records
//   travel as pointers to core types: an edit buffer or a manager holding
//   changed rows is a TDataMgrBase whose in-memory table carries the
//   entity's columns; the receiver knows its concrete class and casts.
//   Drag lists and key lists travel as they are.
// - A receiver decides itself whether the change concerns its rows (task
//   kind, account, date range) and updates its in-memory table in place.
//   One whose table is not open ignores the call.
// - A receiver may raise: the fan-out still tells every other receiver and
//   raises the first error to the announcer afterwards.
// - Each manager implements the interfaces of its slot (see the table in
//   core/DataMgr.Center.h); the data centre refuses a manager that lacks one.
//
// Main thread only.
#include "core/DataMgr.DataDefine.h"
#include "core/DataMgr.DragTask.h"

#include <QString>
#include <QStringList>

class TDataMgrBase;

// Task views: work breakdown, folder/project, inbox, next actions,
// calendar, notes, pre-start reminders and every contact-task manager.
// taskEdit is a task edit buffer (one Task row), taskBase a task manager
// whose in-memory table holds the changed tasks.
class ITaskSyncReceiver {
public:
    virtual ~ITaskSyncReceiver() = default;
    virtual void SyncUpdateTask(TDataMgrBase* taskEdit) = 0;
    virtual void SyncUpdateTaskBase(TDataMgrBase* taskBase) = 0;
    virtual void SyncUpdateOrderIndex(TDataMgrBase* taskEdit1, TDataMgrBase* taskEdit2) = 0;
    virtual void SyncUpdateMoveToAddChild(bool cloudAccount, const QString& parentID,
                                          const TDragTaskList& dragTaskList) = 0;
    virtual void SyncUpdateMoveToInsertBefore(bool cloudAccount, const QString& destParentID,
                                              const TDragTaskList& dragTaskList,
                                              const TDragTaskList& effectTaskList) = 0;
    // taskEdit may be null (nothing new to show, only the shifted siblings).
    virtual void SyncUpdateNewToInsertBefore(bool cloudAccount, const QString& destParentID, TDataMgrBase* taskEdit,
                                             const TDragTaskList& effectTaskList) = 0;
    // taskIDs: the keys deleted together with taskID (its descendants).
    virtual void SyncDeleteTask(bool cloudAccount, const QString& taskID, const QStringList& taskIDs) = 0;
};

// The today, tomorrow and time-range views. They are told of every task
// change, the announcer included, and pass ownerDataMgr on to their
// quadrant managers, which skip it themselves.
class IDayTaskSyncReceiver {
public:
    virtual ~IDayTaskSyncReceiver() = default;
    virtual void SyncUpdateTask(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit) = 0;
    virtual void SyncUpdateTaskBase(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskBase) = 0;
    virtual void SyncUpdateOrderIndex(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit1,
                                      TDataMgrBase* taskEdit2) = 0;
    virtual void SyncUpdateMoveToAddChild(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                          const QString& parentID, const TDragTaskList& dragTaskList) = 0;
    virtual void SyncUpdateMoveToInsertBefore(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                              const QString& destParentID, const TDragTaskList& dragTaskList,
                                              const TDragTaskList& effectTaskList) = 0;
    virtual void SyncUpdateNewToInsertBefore(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                             const QString& destParentID, TDataMgrBase* taskEdit,
                                             const TDragTaskList& effectTaskList) = 0;
    virtual void SyncDeleteTask(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& taskID,
                                const QStringList& taskIDs) = 0;
};

// The project cache: kind, parent and subject of every task by key. The
// fan-out calls it for every saved, moved, inserted or batch-announced task.
class IProjectCacheReceiver {
public:
    virtual ~IProjectCacheReceiver() = default;
    virtual void UpdateHash(bool cloudAccount, const QString& taskID, const QString& parentID,
                            const QString& subject, TGTDType gtdType) = 0;
    // Once after the last UpdateHash of an announcement (also when it had
    // none), so that a receiver can act on a whole batch at once.
    virtual void EndUpdateHash() {}
};

// The recurring-template list. taskEdit is the template's task part,
// taskCirculateEdit its rule.
class IInboxCirculateSyncReceiver {
public:
    virtual ~IInboxCirculateSyncReceiver() = default;
    virtual void SyncUpdateInboxCirculate(TDataMgrBase* taskEdit, TDataMgrBase* taskCirculateEdit) = 0;
    virtual void SyncDeleteInboxCirculate(bool cloudAccount, const QString& taskID) = 0;
};

// The shared contact-category manager.
class IContactCategorySyncReceiver {
public:
    virtual ~IContactCategorySyncReceiver() = default;
    virtual void SyncUpdateContactCategory(TDataMgrBase* contactCategoryEdit) = 0;
    // dataMgrContactCategory holds the restored categories.
    virtual void SyncUpdateContactCategoryMgr(TDataMgrBase* dataMgrContactCategory) = 0;
    virtual void SyncUpdateOrderIndex(TDataMgrBase* contactCategoryEdit1, TDataMgrBase* contactCategoryEdit2) = 0;
    virtual void SyncUpdateMoveToAddChild(bool cloudAccount, const QString& parentID,
                                          TDataMgrBase* contactCategoryEdit) = 0;
    virtual void SyncDeleteContactCategory(bool cloudAccount, const QString& contactCategoryID,
                                           const QStringList& contactCategoryIDs) = 0;
};

// The contact list and the birthday model.
class IContactSyncReceiver {
public:
    virtual ~IContactSyncReceiver() = default;
    virtual void SyncUpdateContact(TDataMgrBase* contactEdit) = 0;
    virtual void SyncDeleteContact(bool cloudAccount, const QString& contactID) = 0;
    // Contacts of the account written without a buffer (a batch of the
    // recycle bin): the receiver reads what it shows of them as stored now.
    virtual void SyncUpdateContacts(bool cloudAccount, const QStringList& contactIDs) = 0;
};

// The reminder list and the reminder engine.
class IRemindSyncReceiver {
public:
    virtual ~IRemindSyncReceiver() = default;
    virtual void SyncUpdateRemind(TDataMgrBase* remindEdit) = 0;
    virtual void SyncDeleteRemind(bool cloudAccount, const QString& remindID) = 0;
};

class IDiarySyncReceiver {
public:
    virtual ~IDiarySyncReceiver() = default;
    virtual void SyncUpdateDiary(TDataMgrBase* diaryEdit) = 0;
    virtual void SyncDeleteDiary(bool cloudAccount, const QString& diaryID) = 0;
    // Entries of the account written without a buffer (restored or purged
    // by the recycle bin): the receiver reads what it shows of them as
    // stored now.
    virtual void SyncUpdateDiaries(bool cloudAccount, const QStringList& diaryIDs) = 0;
};

class IDreamSyncReceiver {
public:
    virtual ~IDreamSyncReceiver() = default;
    virtual void SyncUpdateDream(TDataMgrBase* dreamEdit) = 0;
    virtual void SyncDeleteDream(bool cloudAccount, const QString& dreamID) = 0;
    // Dreams of the account written without a buffer (restored or purged
    // by the recycle bin): the receiver reads what it shows of them as
    // stored now.
    virtual void SyncUpdateDreams(bool cloudAccount, const QStringList& dreamIDs) = 0;
};

class IKnowledgeSyncReceiver {
public:
    virtual ~IKnowledgeSyncReceiver() = default;
    virtual void SyncUpdateKnowledge(TDataMgrBase* knowledgeEdit) = 0;
    // dataMgrKnowledge holds the restored documents.
    virtual void SyncUpdateKnowledgeMgr(TDataMgrBase* dataMgrKnowledge) = 0;
};
