#pragma once
// The data centre: the one object through which the program reaches its
// data. It owns the seven database modules and the shared data managers,
// connects the databases with their schema upgrades and loads the task and
// contact options, hands out the module of an account, keeps the pick
// lists of the contact editors, tracks the contact-task managers, makes
// temporary folders and has them deleted in the background, writes the
// log, checks the required files at start, renumbers order indexes and fans
// every announced change out to the managers.
//
// Managers and hooks of later libraries
// - The shared managers are defined by the task store, the contact store
//   and the knowledge base, which build on this library. Each registers a
//   factory for its slots (RegisterManagerFactory, before the centre is
//   made); the centre creates them in slot order when it is made and frees
//   them in the same order when it goes. A slot without a factory stays
//   empty (nullptr) and is left out of the fan-out.
// - A manager must implement the receiver interfaces of its slot
//   (core/DataMgr.SyncReceiver.h; table at TDataMgrSlot); the centre refuses
//   one that does not, when it makes it.
// - The contact options, the distinct values behind the contact pick lists,
//   the order-index repairs and the contact-task managers are reached
//   through hooks of TDataMgrCenterHooks, registered the same way. A missing
//   hook does nothing (no values, no repair); GetDataMgrContactTask without
//   its factory raises.
// - After a restore replaced an account's files, every subsystem that keeps
//   rows in memory reloads them through its reload hook (Reloads), so that
//   no row loaded before the restore is written back.
//
// Change fan-out (NotifySync...)
// - Every write made through an edit buffer or a data manager ends in one
//   announcement naming the manager on whose behalf it was made (skipped)
//   or none (every manager is told, the caller included). Task changes go
//   to the task views in a fixed order (the pre-start list and the
//   reminder engine last), then the project cache, then the day views
//   (always; they skip the announcer inside), then every registered
//   contact-task manager; the other kinds reach their own managers only.
// - A receiver that raises does not keep the others from being told (the
//   write has been made; every view must follow it). After all were told
//   the first error is raised to the announcer; any further errors are
//   written to the log.
// - A contact-task manager released while a fan-out runs is no longer told
//   and is freed when the outermost fan-out ends.
//
// Template folders: GetTemplateFilePath makes a new folder under
// "Template/" of the program folder; ClearTemplateFilePath queues every such
// folder of the previous run; a daemon thread deletes the queued folders
// about once a minute. It deletes only entries inside "Template/" (others
// are logged and skipped) and stops within milliseconds when the centre is
// freed.
//
// Threads: everything runs on the main thread except the daemon, which
// touches only the queue (under its lock), the file system and the log.
// AppendTemplateDirectory, TemplateDirectoryList and WriteLog are safe from
// any thread.
#include "core/ClientDataChange.h"
#include "core/DataMgr.Base.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.SyncReceiver.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TProjectTaskOptions;
class TTaskOptionsTables;
class TDataMgrCenter;

// The shared managers, in the order the centre creates and frees them, with
// the receiver interfaces each must implement.
enum TDataMgrSlot : int {
    dmFolderProject,         // ITaskSyncReceiver
    dmInbox,                 // ITaskSyncReceiver
    dmInboxCirculate,        // IInboxCirculateSyncReceiver
    dmProjectWBS,            // ITaskSyncReceiver
    dmProjectCache,          // IProjectCacheReceiver
    dmToday,                 // IDayTaskSyncReceiver
    dmTomorrow,              // IDayTaskSyncReceiver
    dmTimeRoundQuadrant,     // IDayTaskSyncReceiver
    dmNextAction,            // ITaskSyncReceiver
    dmCalendar,              // ITaskSyncReceiver
    dmContactCategory,       // IContactCategorySyncReceiver
    dmContact,               // IContactSyncReceiver
    dmContactBirthdayRemind, // IContactSyncReceiver
    dmKnowledge,             // IKnowledgeSyncReceiver
    dmRemind,                // IRemindSyncReceiver
    dmRemindEngine,          // IRemindSyncReceiver; told of task changes too when an ITaskSyncReceiver
    dmDiary,                 // IDiarySyncReceiver
    dmNotandum,              // ITaskSyncReceiver
    dmDream,                 // IDreamSyncReceiver
    dmPreRemindMinute,       // ITaskSyncReceiver
    // The tree-state managers (expanded nodes, on the configuration
    // database); no receiver interface.
    dmFolderProjectTree,
    dmProjectWBSTree,
    dmContactCategoryTree,
    dmKnowledgeTree,
    dmSlotCount
};

// The pick lists of the contact editors, each over one contact column.
enum TContactPickList : int {
    pklCompany,         // ContactMain.Company
    pklDepartment,      // ContactMain.Department, seeded
    pklJobTitle,        // ContactMain.JobTitle, seeded
    pklFolk,            // ContactAuxiliary.Folk
    pklGraduateSchool,  // ContactAuxiliary.GraduateSchool
    pklDegree,          // ContactAuxiliary.Degree, seeded
    pklCompanyWEB,      // ContactCompany.CompanyWEB
    pklCompanyKind,     // ContactCompany.CompanyKind
    pklCompanyIndustry, // ContactCompany.CompanyIndustry
    pklCompanyBankName, // ContactCompany.CompanyBankName
    pklSpeciality,      // ContactAuxiliary.Speciality
    pklTechnicalPost,   // ContactAuxiliary.TechnicalPost, seeded
    pklCertificateName, // ContactAuxiliary.CertificateName, seeded
    pklCount
};

// Table and column of a pick list ("ContactMain", "Company").
struct TContactPickColumn {
    const char* Table;
    const char* Column;
};
TContactPickColumn ContactPickColumn(TContactPickList list);

// A task as the project cache keeps it.
struct TTaskCacheEntry {
    bool CloudAccount = false;
    QString TaskID;
    QString ParentID;
    QString Subject;
    TGTDType GTDType = gtdNone;
};

// Makes a manager; it may keep the centre (for its modules) but must not
// touch a database while being made.
using TDataMgrFactory = std::function<std::unique_ptr<TDataMgrBase>(TDataMgrCenter& center)>;

struct TDataMgrCenterHooks {
    // One factory per slot; empty leaves the slot empty.
    std::array<TDataMgrFactory, dmSlotCount> Factories;
    // Makes a contact-task manager (an ITaskSyncReceiver).
    TDataMgrFactory ContactTaskFactory;
    // Creates and loads the contact options (at the end of Connect) and
    // frees them (at the start of Disconnect).
    std::function<void(TDataMgrCenter& center)> ConnectContactOptions;
    std::function<void()> DisconnectContactOptions;
    // The tag list of the contact options; null or no hook: an empty list.
    std::function<const QStringList*()> ContactTags;
    // The distinct non-empty values of a pick list's column among the live
    // contacts of one account's task database, in ascending order.
    std::function<QStringList(TDMSQLite& taskDatabase, TContactPickList list)> ContactDistinctValues;
    // Order-index repairs of one database, each with a fresh table class.
    std::function<void(TDMSQLite& taskDatabase)> CorrectTaskOrderIndex;
    std::function<void(TDMSQLite& knowledgeDatabase)> CorrectKnowledgeOrderIndex;
    std::function<void(TDMSQLite& taskDatabase)> CorrectContactCategoryOrderIndex;
    // Complete what a write over several databases of one account left
    // half done (the process was killed between its commits); run in
    // registration order for each account (cloud, then local) at the end of
    // Connect, and for the account after ReopenAccount. A failing one is
    // written to the log and the others still run: the work stays for the
    // next run. A database SQLite reports damaged is raised instead.
    std::vector<std::function<void(TDataMgrCenter& center, bool cloudAccount)>> FinishInterruptedWrites;
    // The folder path of a task below an attachment directory (the task
    // store's GetProjectPath): relative, each name followed by "/"; empty
    // for an owner that is no task.
    std::function<QString(TDataMgrCenter& center, bool cloudAccount, const QString& taskID)> ProjectPath;
    // Reload what a subsystem keeps in memory from the databases, after a
    // restore replaced an account's files; run in registration order.
    std::vector<std::function<void(TDataMgrCenter& center)>> Reloads;
    // How long the daemon sleeps between passes.
    std::chrono::milliseconds DaemonInterval{60010};
};

// A database that could not be opened, or whose schema upgrade failed,
// while the centre connected. Names the file; the message is the cause.
class TDataMgrConnectError : public Platform::TSqlError {
public:
    enum TStage { csOpen, csUpgrade };
    TDataMgrConnectError(int code, const QString& message, const QString& fileName, TStage stage,
                         const QString& sql = {});
    TStage Stage() const { return FStage; }

private:
    TStage FStage;
};

// The registry later libraries fill before the centre is made.
TDataMgrCenterHooks& DataMgrCenterHooks();

class TDataMgrCenter final : public IAccountDatabases, public IClientDataChange {
public:
    // Creates the managers from the registered hooks (or the ones given),
    // leaves the modules disconnected and starts the daemon. Raises
    // std::logic_error when a factory's manager lacks its receiver
    // interfaces.
    TDataMgrCenter();
    explicit TDataMgrCenter(TDataMgrCenterHooks hooks);
    // Stops the daemon first, then frees the managers, the options, the
    // modules, the contact-task managers and the pick lists.
    ~TDataMgrCenter();
    TDataMgrCenter(const TDataMgrCenter&) = delete;
    TDataMgrCenter& operator=(const TDataMgrCenter&) = delete;

    static void RegisterManagerFactory(TDataMgrSlot slot, TDataMgrFactory factory);
    static void RegisterReload(std::function<void(TDataMgrCenter& center)> reload);

    // True when each required file is a regular file longer than 0 bytes
    // (all are tested for existence first, then for size).
    static bool SelfCheck();

    // Connects the seven databases in order: local task (upgraded), local
    // knowledge and attachments, cloud task (upgraded), cloud knowledge and
    // attachments, configuration (upgraded); then creates, loads and
    // installs the task options (ProjectTaskOptions()) and the contact
    // options; last the hooks FinishInterruptedWrites run for each account.
    // Errors propagate; a database that does not open or upgrade raises
    // TDataMgrConnectError. The seven files and the transfer template
    // "Config/CloudSync.db" are watched for damage from here until the
    // data centre goes (platform/SqlCipher.h). The task databases' device
    // tags of a moved program folder are renewed later
    // (RenewMovedFolderDeviceTags).
    void Connect();
    // Renews the device tag of each task database whose installation record
    // names another program folder (UpgradeTaskDatabaseAtStart left it):
    // the start calls it once its loading steps and first workspace have
    // read the accounts. Raises TDataMgrConnectError.
    void RenewMovedFolderDeviceTags();
    // Frees the task and contact options, then disconnects the modules.
    // Nobody may keep the options or their lists across it.
    void Disconnect();
    // The three modules of one account alone (backup and restore); the
    // options and the other account stay as they are.
    void DisconnectAccount(bool cloudAccount) override;
    // Connects the three modules again, then runs FinishInterruptedWrites
    // for the account.
    void ReopenAccount(bool cloudAccount) override;

    TDMSQLite* GetDMSQLite(bool cloudAccount) override { return cloudAccount ? &FCloudTask : &FLocalTask; }
    TDMSQLite* GetDMSQLiteKnowledge(bool cloudAccount) override
    {
        return cloudAccount ? &FCloudKnowledge : &FLocalKnowledge;
    }
    TDMSQLite* GetDMSQLiteAttachment(bool cloudAccount) override
    {
        return cloudAccount ? &FCloudAttachment : &FLocalAttachment;
    }
    TDMSQLite* LocalTask() { return &FLocalTask; }
    TDMSQLite* LocalKnowledge() { return &FLocalKnowledge; }
    TDMSQLite* LocalAttachment() { return &FLocalAttachment; }
    TDMSQLite* CloudTask() { return &FCloudTask; }
    TDMSQLite* CloudKnowledge() { return &FCloudKnowledge; }
    TDMSQLite* CloudAttachment() { return &FCloudAttachment; }
    TDMSQLite* LocalConfig() override { return &FLocalConfig; }

    // The manager of a slot; nullptr while its library registered none.
    TDataMgrBase* DataMgr(TDataMgrSlot slot) const { return FDataMgrs.at(static_cast<size_t>(slot)).get(); }
    // The same as its own class, e.g. DataMgr<TDataMgrInbox>(dmInbox);
    // nullptr when the slot is empty or holds another class.
    template <class T>
    T* DataMgr(TDataMgrSlot slot) const
    {
        return dynamic_cast<T*>(DataMgr(slot));
    }

    // The account that new records and views default to (true: cloud).
    bool CloudAccountDefault() const { return FCloudAccountDefault; }
    // Takes CloudAccountDefault from the general option DefaultAccount.
    void UpdateOptions();
    // An account that is not shown; both false unless set.
    bool CloudAccountHide() const { return FCloudAccountHide; }
    void SetCloudAccountHide(bool value) { FCloudAccountHide = value; }
    bool LocalAccountHide() const { return FLocalAccountHide; }
    void SetLocalAccountHide(bool value) { FLocalAccountHide = value; }
    // The interface text of the account ("Cloud Account", "Local Account").
    static QString GetAccountName(bool cloudAccount);

    // Local data changed since the last complete synchronisation: set by
    // every write that stamps the synchronisation columns, cleared by the
    // synchronisation run, read by the cloud-sync timer.
    bool ClientDataChange() const { return FClientDataChange; }
    void SetClientDataChange(bool value) override { FClientDataChange = value; }

    // Appends "<local date-time>  <message>" and CR LF to Config/Daymark.log
    // of the program folder (UTF-8; the date in the locale's short format,
    // the time in its long format without a zone). A line that cannot be
    // written is dropped: logging never fails its caller.
    static void WriteLog(const QString& message) noexcept;

    // Pick lists. The contexts, tags and energies are the task options'
    // lists (empty while disconnected), the contact tags the contact
    // options'. The contact lists are built on first use: their seed lines,
    // then the column's values of the cloud account, then of the local
    // account (a hidden account left out), duplicates kept. Later calls
    // return the same list, which the centre owns.
    const QStringList& GetContexts() const;
    const QStringList& GetTags() const;
    const QStringList& GetEnergys() const;
    const QStringList& GetContactTags() const;
    const QStringList& GetContactPickList(TContactPickList list);
    const QStringList& GetCompanys() { return GetContactPickList(pklCompany); }
    const QStringList& GetDepartments() { return GetContactPickList(pklDepartment); }
    const QStringList& GetJobTitles() { return GetContactPickList(pklJobTitle); }
    const QStringList& GetFolks() { return GetContactPickList(pklFolk); }
    const QStringList& GetGraduateSchools() { return GetContactPickList(pklGraduateSchool); }
    const QStringList& GetDegrees() { return GetContactPickList(pklDegree); }
    const QStringList& GetCompanyWEBs() { return GetContactPickList(pklCompanyWEB); }
    const QStringList& GetCompanyKinds() { return GetContactPickList(pklCompanyKind); }
    const QStringList& GetCompanyIndustry() { return GetContactPickList(pklCompanyIndustry); }
    const QStringList& GetCompanyBankNames() { return GetContactPickList(pklCompanyBankName); }
    const QStringList& GetSpecialitys() { return GetContactPickList(pklSpeciality); }
    const QStringList& GetTechnicalPosts() { return GetContactPickList(pklTechnicalPost); }
    const QStringList& GetCertificateNames() { return GetContactPickList(pklCertificateName); }
    // Appends the value when the list was built and holds no entry equal
    // to it without regard to ASCII case; otherwise nothing.
    void AddContactPickListValue(TContactPickList list, const QString& value);
    void AddCompany(const QString& value) { AddContactPickListValue(pklCompany, value); }
    void AddDepartment(const QString& value) { AddContactPickListValue(pklDepartment, value); }
    void AddJobTitle(const QString& value) { AddContactPickListValue(pklJobTitle, value); }
    void AddFolk(const QString& value) { AddContactPickListValue(pklFolk, value); }
    void AddGraduateSchool(const QString& value) { AddContactPickListValue(pklGraduateSchool, value); }
    void AddDegree(const QString& value) { AddContactPickListValue(pklDegree, value); }
    void AddCompanyWEB(const QString& value) { AddContactPickListValue(pklCompanyWEB, value); }
    void AddCompanyKind(const QString& value) { AddContactPickListValue(pklCompanyKind, value); }
    void AddCompanyIndustry(const QString& value) { AddContactPickListValue(pklCompanyIndustry, value); }
    void AddCompanyBankName(const QString& value) { AddContactPickListValue(pklCompanyBankName, value); }
    void AddSpeciality(const QString& value) { AddContactPickListValue(pklSpeciality, value); }
    void AddTechnicalPost(const QString& value) { AddContactPickListValue(pklTechnicalPost, value); }
    void AddCertificateName(const QString& value) { AddContactPickListValue(pklCertificateName, value); }
    // The centre keeps no context, tag, energy or contact-tag list of its
    // own (those belong to the options and their dialogs): these change
    // nothing.
    void AddContext(const QString&) {}
    void AddTag(const QString&) {}
    void AddEnergy(const QString&) {}
    void AddContactTag(const QString&) {}

    // The ProjectPath hook's answer; empty without the hook.
    QString GetProjectPath(bool cloudAccount, const QString& taskID);

    // Makes a contact-task manager that hears of every task change until it
    // is released, and returns it (owned by the centre). Raises
    // std::logic_error when no factory is registered.
    TDataMgrBase* GetDataMgrContactTask();
    // Unregisters and frees the manager; one that is not registered is
    // ignored.
    void ReleaseDataMgrContactTask(TDataMgrBase* value);
    // The registered contact-task managers in list order.
    std::vector<TDataMgrBase*> ContactTaskList() const;

    // A new empty folder "Template/{GUID}" of the program folder, with a
    // trailing "/". Raises std::runtime_error when it cannot be made.
    QString GetTemplateFilePath();
    // Queues every folder under "Template/" (names starting with "." left
    // out) for deletion by the daemon, making "Template/" first (when that
    // fails, the reason is logged and nothing is queued).
    void ClearTemplateFilePath();
    // Queues one path for the daemon. Any thread.
    void AppendTemplateDirectory(const QString& path);
    // The paths queued and not yet taken by the daemon. Any thread.
    QStringList TemplateDirectoryList() const;
    // Asks the daemon for a pass now and returns the number of the pass
    // that will have taken everything queued before the call;
    // WaitDaemonPasses waits until that many passes are done (false after
    // the time-out). Tests use them instead of waiting a minute.
    quint64 WakeDaemon();
    bool WaitDaemonPasses(quint64 count, std::chrono::milliseconds timeout);
    // Ends the daemon thread, after the pass under way, and starts a new one;
    // what is queued meanwhile waits for it. For a moment in which the
    // process must have no other thread: a child forked beside one runs on
    // with every lock that thread held kept held (the kill tests' children).
    // Main thread only.
    void PauseDaemon();
    void ResumeDaemon();

    // The automatic backup of one account into the folder of the general
    // option AutoBakDirectory (TDateMgrBackupRestore::AutoBackDatabase);
    // returns the new file. Errors propagate. wait: how the calling thread
    // waits while the backup is checked (null: it blocks).
    QString AutoBackDatabase(bool cloudAccount, const QString& accountName, int fileCount, IWorkerWait* wait = nullptr);

    // Runs every reload hook, each once, after a restore. A hook that raises
    // does not keep the others from running; the first error is raised
    // afterwards and the others are written to the log.
    void ReloadAfterRestore();

    // Renumbers the order indexes at start: knowledge documents of the local
    // then the cloud knowledge database, contact categories of the local
    // then the cloud task database. Errors propagate.
    void CorrectOrderIndex();
    // The same for the tasks of the local then the cloud task database: a
    // step of its own, made after the start's walk of the task tables, which
    // tells the repair whether it has anything to look for.
    void CorrectTaskOrderIndex();

    // ---- change fan-out; ownerDataMgr is the announcer (skipped) or null.
    void NotifySyncUpdateTask(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit);
    void NotifySyncUpdateTaskBase(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskBase);
    void NotifySyncUpdateOrderIndex(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit1, TDataMgrBase* taskEdit2);
    void NotifySyncUpdateMoveToAddChild(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& parentID,
                                        const TDragTaskList& dragTaskList);
    void NotifySyncUpdateMoveToInsertBefore(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                            const QString& destParentID, const TDragTaskList& dragTaskList,
                                            const TDragTaskList& effectTaskList);
    void NotifySyncUpdateNewToInsertBefore(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                           const QString& destParentID, TDataMgrBase* taskEdit,
                                           const TDragTaskList& effectTaskList);
    void NotifySyncDeleteTask(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& taskID,
                              const QStringList& taskIDs);

    void NotifySyncUpdateContactCategory(const TDataMgrBase* ownerDataMgr, TDataMgrBase* contactCategoryEdit);
    void NotifySyncUpdateContactCategoryMgr(const TDataMgrBase* ownerDataMgr, TDataMgrBase* dataMgrContactCategory);
    void NotifySyncUpdateContactCategoryOrderIndex(const TDataMgrBase* ownerDataMgr,
                                                   TDataMgrBase* contactCategoryEdit1,
                                                   TDataMgrBase* contactCategoryEdit2);
    void NotifySyncUpdateContactCategoryMoveToAddChild(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                                       const QString& parentID, TDataMgrBase* contactCategoryEdit);
    void NotifySyncDeleteContactCategory(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                         const QString& contactCategoryID, const QStringList& contactCategoryIDs);
    void NotifySyncUpdateContact(const TDataMgrBase* ownerDataMgr, TDataMgrBase* contactEdit);
    void NotifySyncDeleteContact(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& contactID);
    // Many contacts of an account at once, by key (see IContactSyncReceiver).
    void NotifySyncUpdateContacts(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                  const QStringList& contactIDs);
    void NotifySyncUpdateRemind(const TDataMgrBase* ownerDataMgr, TDataMgrBase* remindEdit);
    void NotifySyncDeleteRemind(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& remindID);
    void NotifySyncUpdateDiary(const TDataMgrBase* ownerDataMgr, TDataMgrBase* diaryEdit);
    void NotifySyncDeleteDiary(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& diaryID);
    // Many entries of an account at once, by key (see IDiarySyncReceiver).
    void NotifySyncUpdateDiaries(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QStringList& diaryIDs);
    void NotifySyncUpdateDream(const TDataMgrBase* ownerDataMgr, TDataMgrBase* dreamEdit);
    void NotifySyncDeleteDream(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& dreamID);
    // Many dreams of an account at once, by key (see IDreamSyncReceiver).
    void NotifySyncUpdateDreams(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QStringList& dreamIDs);
    void NotifySyncUpdateInboxCirculate(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit,
                                        TDataMgrBase* taskCirculateEdit);
    void NotifySyncDeleteInboxCirculate(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& taskID);
    void NotifySyncUpdateKnowledge(const TDataMgrBase* ownerDataMgr, TDataMgrBase* knowledgeEdit);
    void NotifySyncUpdateKnowledgeMgr(const TDataMgrBase* ownerDataMgr, TDataMgrBase* dataMgrKnowledge);

private:
    class TFanOut;
    friend class TFanOut;
    struct TQueuedFolder {
        QString Path;
        QString Root; // "Template/" of the program folder when it was queued
    };
    struct TContactTaskEntry {
        QString Label;
        std::unique_ptr<TDataMgrBase> DataMgr;
    };

    template <class TReceiver, class TCall>
    void Tell(TFanOut& run, TDataMgrSlot slot, const TDataMgrBase* ownerDataMgr, TCall&& call);
    void FanOutTask(const TDataMgrBase* ownerDataMgr, const std::function<void(ITaskSyncReceiver&)>& toTaskView,
                    const std::function<void(IInboxCirculateSyncReceiver&)>& toInboxCirculate,
                    const std::function<std::vector<TTaskCacheEntry>()>& cacheEntries,
                    const std::function<void(IDayTaskSyncReceiver&)>& toDayView);
    void FreeOptions();
    void FinishInterruptedWrites(bool cloudAccount);
    void StopDaemon();
    void DaemonExecute();
    void DaemonPass();

    TDataMgrCenterHooks FHooks;

    TDMSQLite FLocalTask;
    TDMSQLite FLocalKnowledge;
    TDMSQLite FLocalAttachment;
    TDMSQLite FCloudTask;
    TDMSQLite FCloudKnowledge;
    TDMSQLite FCloudAttachment;
    TDMSQLite FLocalConfig;
    std::array<std::unique_ptr<TDataMgrBase>, dmSlotCount> FDataMgrs;
    bool FCloudAccountDefault = true;
    bool FCloudAccountHide = false;
    bool FLocalAccountHide = false;
    std::array<std::unique_ptr<QStringList>, pklCount> FContactPickLists;
    std::vector<TContactTaskEntry> FContactTaskList;
    // Contact-task managers released during a fan-out, freed when it ends.
    std::vector<std::unique_ptr<TDataMgrBase>> FReleasedContactTasks;
    int FFanOutDepth = 0;
    std::unique_ptr<TTaskOptionsTables> FTaskOptionsTables;
    std::unique_ptr<TProjectTaskOptions> FProjectTaskOptions;
    bool FContactOptionsConnected = false;
    bool FClientDataChange = false;

    // The template-folder queue and its lock.
    mutable std::mutex FQueueLock;
    std::vector<TQueuedFolder> FTemplateDirectoryList;

    // The daemon thread.
    std::mutex FDaemonMutex;
    std::condition_variable FDaemonWake;
    std::condition_variable FDaemonPassDone;
    bool FDaemonStopRequested = false;
    bool FDaemonPassRequested = false;
    bool FDaemonPassRunning = false;
    quint64 FDaemonPasses = 0;
    std::atomic<bool> FDaemonStopping{false};
    std::thread FDataMgrDaemonThread;
};

// The program's one data centre, from just after start-up until after the
// message loop; nullptr outside that time (and in tests that make none).
// Setting it makes it the keeper of the local-change mark
// (core/ClientDataChange.h).
TDataMgrCenter* DataMgrCenter();
void SetDataMgrCenter(TDataMgrCenter* center);

