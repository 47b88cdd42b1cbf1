/*
 * Holds the databases of both accounts and the configuration database, the data managers made by
 * registered factories, and a thread that deletes temporary folders. The constructor makes the
 * managers; Connect then opens and upgrades the databases, loads the options that read them and
 * finishes interrupted writes. A NotifySync method wraps one change in a callable and passes it to
 * the managers in fixed slots through TFanOut, which goes on after a failing receiver and rethrows
 * the first error at the end. The folder queue is shared with the thread under FQueueLock, its
 * wake, stop and pass state under FDaemonMutex.
 */
#include "core/DataMgr.Center.h"

#include "core/AppPaths.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Upgrade.h"
#include "core/DisplayFormat.h"
#include "core/FieldChanges.h"
#include "core/FileTools.h"
#include "core/GeneralOptions.h"
#include "core/GuidText.h"
#include "core/ProgramFolder.h"
#include "core/ProjectTaskOptions.h"
#include "core/SQLite.TaskConfig.h"
#include "core/SQLite.TaskTemplate.h"
#include "core/SystemTools.h"
#include "core/TextTools.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"
#include "platform/Clock.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <exception>
#include <pthread.h>
#include <stdexcept>

namespace {

// Not owned. SetDataMgrCenter sets it, and a centre that is destroyed while still named here
// clears it.
TDataMgrCenter* GCenter = nullptr;

// The task options' side of the configuration database, over its table
// classes (a fresh one per call, as every table class is used).
class TConfigTaskOptionsTables : public TTaskOptionsTables {
public:
    explicit TConfigTaskOptionsTables(TDMSQLite* config) : FConfig(config) {}
    TTaskTemplate LoadTaskTemplate() override { return TSQLiteTaskTemplate(FConfig).LoadTaskTemplate(); }
    void SaveTaskTemplate(const TTaskTemplate& value) override { TSQLiteTaskTemplate(FConfig).SaveTaskTemplate(value); }
    QString LoadTaskConfig(TTaskConfigType type) override { return TSQLiteTaskConfig(FConfig).LoadTaskConfig(type); }
    void SaveTaskConfig(TTaskConfigType type, const QStringList& values) override
    {
        TSQLiteTaskConfig(FConfig).SaveTaskConfig(type, values);
    }
    void SaveTemplateAndLists(const TTaskTemplate& value, const QStringList& contexts, const QStringList& energies,
                              const QStringList& tags) override
    {
        // The inherited method does the saving; the transaction around it makes the template and
        // the three lists one unit. An error on the way skips Commit.
        TDMSQLiteTransaction transaction(*FConfig);
        TTaskOptionsTables::SaveTemplateAndLists(value, contexts, energies, tags);
        transaction.Commit();
    }

private:
    // Not owned: Connect passes the centre's own FLocalConfig, which has to outlive this object.
    TDMSQLite* FConfig;
};

const QStringList& EmptyList()
{
    // The list getters return references, so the stand-by for missing options must outlive the
    // call; hence one static list for all of them.
    static const QStringList empty;
    return empty;
}

const TResStringRec* SeedText(TContactPickList list)
{
    switch (list) {
    case pklDepartment: return &LanguageCtr_Public::sdxFormDefaultDepartment;
    case pklJobTitle: return &LanguageCtr_Public::sdxFormDefaultHeadShip;
    case pklDegree: return &LanguageCtr_Public::sdxFormDefaultDegree;
    case pklTechnicalPost: return &LanguageCtr_Public::sdxFormDefaultTechnicalPost;
    case pklCertificateName: return &LanguageCtr_Public::sdxFormDefaultCertificateName;
    // Lists without built-in entries give nullptr, and GetContactPickList then fills them from the
    // databases alone.
    default: return nullptr;
    }
}

QString LogDateTimeText(const QDateTime& now)
{
    return DisplayFormat::DateTimeSecondsText(now);
}

// Whether the daemon may delete the entry: it must lie inside the template
// root (a real folder, not a link), after ".." and links in its folder part
// are resolved. The entry itself may be a link; deleting removes the link.
bool InsideTemplateRoot(const QString& path, const QString& root)
{
    const QFileInfo rootInfo(QDir::cleanPath(root));
    if (rootInfo.isSymLink() || !rootInfo.isDir())
        return false;
    const QString canonicalRoot = rootInfo.canonicalFilePath();
    const QFileInfo entry(QDir::cleanPath(path));
    const QString name = entry.fileName();
    // An empty canonical root must stop here: the prefix tested below would shrink to "/", which
    // matches any absolute path.
    if (canonicalRoot.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // With the root "/app/Template", the path "/app/Template/../Data" is cleaned to "/app/Data",
    // its parent is "/app", and it is refused; so is the root itself. The slash added to the
    // prefix keeps out a sibling such as "/app/Template2/x", whose parent begins with the same
    // letters. A parent that does not exist resolves to an empty text and is refused too.
    const QString parent = QFileInfo(entry.absolutePath()).canonicalFilePath();
    return !parent.isEmpty() &&
           (parent == canonicalRoot || parent.startsWith(canonicalRoot + QLatin1Char('/')));
}

QString ErrorText(const std::exception_ptr& error)
{
    // An exception_ptr can be read only by throwing it again, so the text is taken in the
    // handlers. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Which receiver interface a slot's manager must implement.
bool ImplementsSlot(TDataMgrSlot slot, TDataMgrBase* dataMgr)
{
    // The interfaces listed here have to agree with those the NotifySync methods ask for on the
    // same slot. Tell passes over a manager whose cast fails without a word, so the constructor
    // uses this check to turn a mismatch into an error at once.
    switch (slot) {
    case dmFolderProject:
    case dmInbox:
    case dmProjectWBS:
    case dmNextAction:
    case dmCalendar:
    case dmNotandum:
    case dmPreRemindMinute: return dynamic_cast<ITaskSyncReceiver*>(dataMgr) != nullptr;
    case dmInboxCirculate: return dynamic_cast<IInboxCirculateSyncReceiver*>(dataMgr) != nullptr;
    case dmProjectCache: return dynamic_cast<IProjectCacheReceiver*>(dataMgr) != nullptr;
    case dmToday:
    case dmTomorrow:
    case dmTimeRoundQuadrant: return dynamic_cast<IDayTaskSyncReceiver*>(dataMgr) != nullptr;
    case dmContactCategory: return dynamic_cast<IContactCategorySyncReceiver*>(dataMgr) != nullptr;
    case dmContact:
    case dmContactBirthdayRemind: return dynamic_cast<IContactSyncReceiver*>(dataMgr) != nullptr;
    case dmKnowledge: return dynamic_cast<IKnowledgeSyncReceiver*>(dataMgr) != nullptr;
    case dmRemind:
    // The engine is checked for reminder changes only. FanOutTask also offers it task changes,
    // which reach it if it implements ITaskSyncReceiver as well.
    case dmRemindEngine: return dynamic_cast<IRemindSyncReceiver*>(dataMgr) != nullptr;
    case dmDiary: return dynamic_cast<IDiarySyncReceiver*>(dataMgr) != nullptr;
    case dmDream: return dynamic_cast<IDreamSyncReceiver*>(dataMgr) != nullptr;
    // The remaining slots get no announcement through a receiver interface, so any manager will
    // do.
    default: return true;
    }
}

} // namespace

// ---------------------------------------------------------------- fan-out run

// One announcement: tells each receiver in turn, keeps the first error for
// the announcer and logs the others, and frees the contact-task managers
// released meanwhile once the outermost announcement is done.
class TDataMgrCenter::TFanOut {
public:
    explicit TFanOut(TDataMgrCenter& center) : FCenter(center) { ++FCenter.FFanOutDepth; }
    // A receiver may announce a change of its own, which takes the depth from 1 to 2 and back to
    // 1. Managers released in that inner run stay alive, since the outer run may still be inside
    // one of them; they are freed when the depth reaches 0.
    ~TFanOut()
    {
        if (--FCenter.FFanOutDepth == 0)
            FCenter.FReleasedContactTasks.clear();
    }
    TFanOut(const TFanOut&) = delete;
    TFanOut& operator=(const TFanOut&) = delete;

    template <class TCall>
    void Run(TCall&& call)
    {
        try {
            call();
        } catch (...) {
            if (!FFirstError)
                FFirstError = std::current_exception();
            else
                TDataMgrCenter::WriteLog(QStringLiteral("Change notification, a further receiver failed: ") +
                                         ErrorText(std::current_exception()));
        }
    }

    // Has to be the last call of an announcement. The kept error is thrown here and not in the
    // destructor, where a throw would end the program; without this call the error would be lost.
    void Finish()
    {
        if (FFirstError)
            std::rethrow_exception(FFirstError);
    }

private:
    TDataMgrCenter& FCenter;
    std::exception_ptr FFirstError;
};

namespace {

using TCacheEntries = std::vector<TTaskCacheEntry>;

} // namespace

// Tells the manager of one slot, unless the slot is empty or holds the announcer, which made the
// change itself. A null ownerDataMgr leaves nobody out, because an empty slot has already returned
// by then.
template <class TReceiver, class TCall>
void TDataMgrCenter::Tell(TFanOut& run, TDataMgrSlot slot, const TDataMgrBase* ownerDataMgr, TCall&& call)
{
    TDataMgrBase* dataMgr = DataMgr(slot);
    if (!dataMgr || dataMgr == ownerDataMgr)
        return;
    auto* receiver = dynamic_cast<TReceiver*>(dataMgr);
    if (receiver)
        run.Run([&] { call(*receiver); });
}

// ---------------------------------------------------------------- globals

TDataMgrCenter* DataMgrCenter()
{
    return GCenter;
}

void SetDataMgrCenter(TDataMgrCenter* center)
{
    // The change keeper gets the same pointer, so that passing nullptr withdraws the centre from
    // both places together.
    GCenter = center;
    SetClientDataChangeKeeper(center);
}

TDataMgrCenterHooks& DataMgrCenterHooks()
{
    // Built on the first call, so factories and reloads can be registered from static initialisers
    // in other source files, whatever order those run in.
    static TDataMgrCenterHooks hooks;
    return hooks;
}

TContactPickColumn ContactPickColumn(TContactPickList list)
{
    // The enumeration value indexes this table directly, so the pairs must stand in the order of
    // TContactPickList, and a new list needs its pair at the same position. The argument must be
    // below pklCount.
    static const TContactPickColumn columns[pklCount] = {
        {"ContactMain", "Company"},          {"ContactMain", "Department"},
        {"ContactMain", "JobTitle"},         {"ContactAuxiliary", "Folk"},
        {"ContactAuxiliary", "GraduateSchool"}, {"ContactAuxiliary", "Degree"},
        {"ContactCompany", "CompanyWEB"},    {"ContactCompany", "CompanyKind"},
        {"ContactCompany", "CompanyIndustry"}, {"ContactCompany", "CompanyBankName"},
        {"ContactAuxiliary", "Speciality"},  {"ContactAuxiliary", "TechnicalPost"},
        {"ContactAuxiliary", "CertificateName"},
    };
    return columns[list];
}

// ---------------------------------------------------------------- life

TDataMgrCenter::TDataMgrCenter() : TDataMgrCenter(DataMgrCenterHooks())
{
}

// The hooks are this centre's own copy: a factory or reload registered after construction does not
// reach a centre that already exists.
TDataMgrCenter::TDataMgrCenter(TDataMgrCenterHooks hooks) : FHooks(std::move(hooks))
{
    for (int slot = 0; slot < dmSlotCount; ++slot) {
        const TDataMgrFactory& factory = FHooks.Factories[static_cast<size_t>(slot)];
        if (!factory)
            continue;
        // Factories run in slot order on a centre still being built: later slots are empty, and
        // the constructor has opened no database. A factory should therefore do no more with the
        // centre than keep the reference. It may return null, which leaves its slot empty.
        std::unique_ptr<TDataMgrBase> dataMgr = factory(*this);
        if (dataMgr && !ImplementsSlot(static_cast<TDataMgrSlot>(slot), dataMgr.get()))
            throw std::logic_error("The data manager made for slot " + std::to_string(slot) +
                                   " lacks the change receiver of its slot");
        FDataMgrs[static_cast<size_t>(slot)] = std::move(dataMgr);
    }
    UpdateOptions();
    // Started last, when the members the thread reads are set. An error thrown by a factory above
    // then meets no running thread, whose destruction without a join would end the program. Linux
    // allows 15 characters in a thread name; "DataMgrDaemon" has 13.
    FDataMgrDaemonThread = std::thread([this] { DaemonExecute(); });
    ::pthread_setname_np(FDataMgrDaemonThread.native_handle(), "DataMgrDaemon");
}

TDataMgrCenter::~TDataMgrCenter()
{
    // The order counts. The thread goes first because it uses the hooks and the folder queue, then
    // the managers while options and databases still exist for their destructors, then the
    // options, which work on the configuration database, and last the databases.
    StopDaemon();
    for (std::unique_ptr<TDataMgrBase>& dataMgr : FDataMgrs)
        dataMgr.reset();
    FreeOptions();
    for (TDMSQLite* m : {&FLocalTask, &FLocalKnowledge, &FLocalAttachment, &FCloudTask, &FCloudKnowledge,
                         &FCloudAttachment, &FLocalConfig})
        m->Disconnect();
    FContactTaskList.clear();
    FReleasedContactTasks.clear();
    for (std::unique_ptr<QStringList>& list : FContactPickLists)
        list.reset();
    {
        const std::lock_guard<std::mutex> guard(FQueueLock);
        FTemplateDirectoryList.clear();
    }
    // Another centre may have been set in the meantime; then the global pointer is not ours to
    // clear.
    if (GCenter == this)
        SetDataMgrCenter(nullptr);
    // Connect named this centre's files to the damage watch; the empty list takes them out again.
    Platform::WatchForDamage({});
}

void TDataMgrCenter::RegisterManagerFactory(TDataMgrSlot slot, TDataMgrFactory factory)
{
    // A second registration for a slot replaces the first, and a slot outside the table makes at()
    // throw std::out_of_range. Register before the centre is constructed.
    DataMgrCenterHooks().Factories.at(static_cast<size_t>(slot)) = std::move(factory);
}

void TDataMgrCenter::RegisterReload(std::function<void(TDataMgrCenter& center)> reload)
{
    // Reloads add up instead of replacing each other, and ReloadAfterRestore runs them in the
    // order of registration.
    DataMgrCenterHooks().Reloads.push_back(std::move(reload));
}

TDataMgrConnectError::TDataMgrConnectError(int code, const QString& message, const QString& fileName, TStage stage,
                                           const QString& sql)
    : Platform::TSqlError(code, message, sql, fileName), FStage(stage)
{
}

bool TDataMgrCenter::SelfCheck()
{
    // A directory of a required file's name has a size too; only a regular
    // file counts.
    const QString dir = GetAppDir();
    for (const QString& file : RequiredFiles())
        if (!QFileInfo(dir + file).isFile())
            return false;
    // An empty file counts as missing.
    for (const QString& file : RequiredFiles())
        if (QFileInfo(dir + file).size() <= 0)
            return false;
    return true;
}

// ---------------------------------------------------------------- connection

namespace {

// Runs one step of Connect; its error names the database and the stage.
void ConnectStep(const QString& fileName, TDataMgrConnectError::TStage stage, const std::function<void()>& step)
{
    // An SQL error keeps its code and statement in the new error. Any other standard exception
    // carries neither, so it is given the general code SQLITE_ERROR and its text alone.
    try {
        step();
    } catch (const Platform::TSqlError& e) {
        throw TDataMgrConnectError(e.Code(), e.Message(), fileName, stage, e.Sql());
    } catch (const std::exception& e) {
        throw TDataMgrConnectError(SQLITE_ERROR, QString::fromUtf8(e.what()), fileName, stage);
    }
}

// synchronised: the file's rows go to the cloud server (the cloud
// account's databases and the configuration database), so it keeps the
// record of what changed here, field by field (FieldChanges.h).
void ConnectModule(TDMSQLite& module, const QString& fileName, bool cloudAccount,
                   void (*upgrade)(TDMSQLite&) = nullptr, bool synchronised = false)
{
    // The steps build on each other: the upgrade needs the open file, and the change record is set
    // up on the upgraded tables. A step that throws leaves the later ones undone. Setting up the
    // record is reported under the upgrade stage too.
    ConnectStep(fileName, TDataMgrConnectError::csOpen, [&] { module.Connect(fileName, cloudAccount); });
    if (upgrade)
        ConnectStep(fileName, TDataMgrConnectError::csUpgrade, [&] { upgrade(module); });
    if (synchronised)
        ConnectStep(fileName, TDataMgrConnectError::csUpgrade, [&] { FieldChanges::Ensure(module); });
}

} // namespace

// Opens the databases first, then the options stored in the configuration database, then lets the
// hooks finish interrupted writes. An error leaves the databases opened before it connected;
// Disconnect closes them.
void TDataMgrCenter::Connect()
{
    const QString data = GetAppDir() + QStringLiteral("Data/");
    const QStringList files{data + QStringLiteral("Local/Task.db"),      data + QStringLiteral("Local/Knowledge.db"),
                            data + QStringLiteral("Local/Attachment.db"), data + QStringLiteral("Cloud/Task.db"),
                            data + QStringLiteral("Cloud/Knowledge.db"),  data + QStringLiteral("Cloud/Attachment.db"),
                            GetAppDir() + QStringLiteral("Config/Config.db")};
    // Damage of any of them, or of the transfer template a synchronisation
    // reads, wherever it is met, keeps every later write out of that file.
    Platform::WatchForDamage(files + QStringList{GetAppDir() + QStringLiteral("Config/CloudSync.db")});
    // Each file's key takes tens of milliseconds to derive: all at once.
    Platform::TSqlDatabase::DeriveKeys(files, TDMSQLite::DatabaseKey());
    ConnectModule(FLocalTask, data + QStringLiteral("Local/Task.db"), false, &UpgradeTaskDatabaseAtStart);
    ConnectModule(FLocalKnowledge, data + QStringLiteral("Local/Knowledge.db"), false, &UpgradeKnowledgeDatabase);
    ConnectModule(FLocalAttachment, data + QStringLiteral("Local/Attachment.db"), false, &UpgradeAttachmentDatabase);
    ConnectModule(FCloudTask, data + QStringLiteral("Cloud/Task.db"), true, &UpgradeTaskDatabaseAtStart, true);
    ConnectModule(FCloudKnowledge, data + QStringLiteral("Cloud/Knowledge.db"), true, &UpgradeKnowledgeDatabase, true);
    ConnectModule(FCloudAttachment, data + QStringLiteral("Cloud/Attachment.db"), true, &UpgradeAttachmentDatabase, true);
    ConnectModule(FLocalConfig, GetAppDir() + QStringLiteral("Config/Config.db"), false, &UpgradeConfigDatabase, true);

    // A second Connect replaces the options of the first.
    FreeOptions();
    // Both objects stay in locals until Load has succeeded, so a failing load leaves no half-read
    // options in the members. The options point to the tables, so the tables are declared first
    // and destroyed last. Moving the unique_ptr later does not move the object, and the pointer
    // stays valid.
    auto tables = std::make_unique<TConfigTaskOptionsTables>(&FLocalConfig);
    auto options = std::make_unique<TProjectTaskOptions>(GetAppDir(), tables.get());
    options->Load();
    FTaskOptionsTables = std::move(tables);
    FProjectTaskOptions = std::move(options);
    SetProjectTaskOptions(FProjectTaskOptions.get());
    // The flag is set only after the hook has returned, and it tells FreeOptions that there is
    // something to disconnect.
    if (FHooks.ConnectContactOptions) {
        FHooks.ConnectContactOptions(*this);
        FContactOptionsConnected = true;
    }
    // Last, because these hooks receive the whole centre and may use any database or the options.
    // The cloud account comes first, then the local one.
    FinishInterruptedWrites(true);
    FinishInterruptedWrites(false);
}

// Covers the task databases of both accounts, which must be connected. Connect does not call it. A
// failure is reported as an upgrade error naming the file.
void TDataMgrCenter::RenewMovedFolderDeviceTags()
{
    for (TDMSQLite* task : {&FLocalTask, &FCloudTask})
        ConnectStep(task->DataBaseFileName(), TDataMgrConnectError::csUpgrade,
                    [task] { RenewMovedFolderDeviceTag(*task); });
}

void TDataMgrCenter::FinishInterruptedWrites(bool cloudAccount)
{
    // A failing hook is logged and the next one still runs. Its work gets another chance when
    // Connect or ReopenAccount comes here again.
    for (const auto& finish : FHooks.FinishInterruptedWrites) {
        if (!finish)
            continue;
        try {
            finish(*this, cloudAccount);
        } catch (const std::exception& e) {
            // A damaged database is no work left for later: nothing may
            // write to it.
            if (DamagedDatabaseError(e))
                throw;
            // Both texts go into a single arg call, so a "%1" or "%2" inside the error message is
            // not taken for a placeholder.
            WriteLog(QStringLiteral("Finishing interrupted writes of the %1 account failed: %2")
                         .arg(cloudAccount ? QStringLiteral("cloud") : QStringLiteral("local"),
                              QString::fromUtf8(e.what())));
        }
    }
}

// Closes the three databases of one account, so that their files can be exchanged. The
// configuration database, the options and the other account stay as they are; ReopenAccount is the
// counterpart.
void TDataMgrCenter::DisconnectAccount(bool cloudAccount)
{
    for (TDMSQLite* m : {GetDMSQLite(cloudAccount), GetDMSQLiteKnowledge(cloudAccount), GetDMSQLiteAttachment(cloudAccount)})
        m->Disconnect();
}

// Passes no upgrade function, so the files must already have the current table layout. The account
// flag also serves as the synchronised argument: the cloud files get their change record checked,
// the local ones do not, as in Connect.
void TDataMgrCenter::ReopenAccount(bool cloudAccount)
{
    const QString folder = GetAppDir() + (cloudAccount ? QStringLiteral("Data/Cloud/") : QStringLiteral("Data/Local/"));
    ConnectModule(*GetDMSQLite(cloudAccount), folder + QStringLiteral("Task.db"), cloudAccount, nullptr, cloudAccount);
    ConnectModule(*GetDMSQLiteKnowledge(cloudAccount), folder + QStringLiteral("Knowledge.db"), cloudAccount, nullptr,
                  cloudAccount);
    ConnectModule(*GetDMSQLiteAttachment(cloudAccount), folder + QStringLiteral("Attachment.db"), cloudAccount, nullptr,
                  cloudAccount);
    FinishInterruptedWrites(cloudAccount);
}

void TDataMgrCenter::FreeOptions()
{
    // The global pointer is withdrawn before the object behind it is freed, and only if it still
    // names this centre's options, since another centre may have set its own. The options are then
    // freed before the tables they point to.
    if (FProjectTaskOptions && HasProjectTaskOptions() && &ProjectTaskOptions() == FProjectTaskOptions.get())
        SetProjectTaskOptions(nullptr);
    FProjectTaskOptions.reset();
    FTaskOptionsTables.reset();
    // The flag is cleared before the hook runs, so a second call, such as Disconnect followed by
    // the destructor, does not disconnect the contact options twice.
    if (FContactOptionsConnected) {
        FContactOptionsConnected = false;
        if (FHooks.DisconnectContactOptions)
            FHooks.DisconnectContactOptions();
    }
}

void TDataMgrCenter::Disconnect()
{
    // The options go first because their tables work on FLocalConfig, which is closed below.
    // Managers and daemon stay, and Connect may follow again.
    FreeOptions();
    for (TDMSQLite* m : {&FLocalTask, &FLocalKnowledge, &FLocalAttachment, &FCloudTask, &FCloudKnowledge,
                         &FCloudAttachment, &FLocalConfig})
        m->Disconnect();
}

void TDataMgrCenter::UpdateOptions()
{
    // Without general options the cloud account is the default. The member is a copy, so this has
    // to be called again after the option changes.
    FCloudAccountDefault = !HasGeneralOptions() || GeneralOptions().DefaultAccount() == dfaCloud;
}

QString TDataMgrCenter::GetAccountName(bool cloudAccount)
{
    return LoadResString(cloudAccount ? LanguageCtr_DataMgr::sdxCloudAccount : LanguageCtr_DataMgr::sdxLocalAccount);
}

// ---------------------------------------------------------------- log

void TDataMgrCenter::WriteLog(const QString& message) noexcept
{
    // The daemon writes log lines as well as the thread that announces changes, so the writes take
    // turns. The lock is static because the function runs without a centre, and it is taken after
    // the line is built, to hold it for the file write alone.
    static std::mutex lock;
    try {
        const QString line = LogDateTimeText(Platform::Clock().Now()) + QStringLiteral("  ") + message +
                             QStringLiteral("\r\n");
        const std::lock_guard<std::mutex> guard(lock);
        WriteTextFile(line, GetAppDir() + QStringLiteral("Config/Daymark.log"), true);
    } catch (...) {
        // A log line is never worth failing the work it reports on.
    }
}

// ---------------------------------------------------------------- pick lists

const QStringList& TDataMgrCenter::GetContexts() const
{
    // Before Connect and after FreeOptions there are no options, and the shared empty list stands
    // in. A reference from here must not be kept across Connect or Disconnect, which free the
    // options it belongs to. The same holds for tags and energies.
    return FProjectTaskOptions ? FProjectTaskOptions->OptionsContexts() : EmptyList();
}

const QStringList& TDataMgrCenter::GetTags() const
{
    return FProjectTaskOptions ? FProjectTaskOptions->OptionsTags() : EmptyList();
}

const QStringList& TDataMgrCenter::GetEnergys() const
{
    return FProjectTaskOptions ? FProjectTaskOptions->OptionsEnergys() : EmptyList();
}

QString TDataMgrCenter::GetProjectPath(bool cloudAccount, const QString& taskID)
{
    return FHooks.ProjectPath ? FHooks.ProjectPath(*this, cloudAccount, taskID) : QString();
}

const QStringList& TDataMgrCenter::GetContactTags() const
{
    // There may be no hook, or the hook may have no list to give; both end in the empty list.
    const QStringList* tags = FHooks.ContactTags ? FHooks.ContactTags() : nullptr;
    return tags ? *tags : EmptyList();
}

const QStringList& TDataMgrCenter::GetContactPickList(TContactPickList list)
{
    // A list is built on its first request and the same object is returned from then on. Values
    // saved later get in through AddContactPickListValue, not through a new query.
    std::unique_ptr<QStringList>& slot = FContactPickLists.at(static_cast<size_t>(list));
    if (slot)
        return *slot;
    // Built completely before it is kept, so that a failed query leaves the
    // list to be built again by the next call.
    auto values = std::make_unique<QStringList>();
    // The built-in entries come first, then the values of the cloud account, then those of the
    // local one. A hidden account adds none, and its database is not queried.
    if (const TResStringRec* seed = SeedText(list))
        *values << LoadResStringList(*seed);
    if (FHooks.ContactDistinctValues) {
        if (!FCloudAccountHide)
            *values << FHooks.ContactDistinctValues(FCloudTask, list);
        if (!FLocalAccountHide)
            *values << FHooks.ContactDistinctValues(FLocalTask, list);
    }
    slot = std::move(values);
    return *slot;
}

void TDataMgrCenter::AddContactPickListValue(TContactPickList list, const QString& value)
{
    QStringList* values = FContactPickLists.at(static_cast<size_t>(list)).get();
    // A list nobody has asked for yet stays unbuilt: adding one value now would make it look
    // complete, and GetContactPickList would no longer query the databases.
    if (!values)
        return;
    for (const QString& entry : *values)
        if (SameText(entry, value))
            return;
    values->append(value);
}

// ---------------------------------------------------------------- contact-task managers

TDataMgrBase* TDataMgrCenter::GetDataMgrContactTask()
{
    if (!FHooks.ContactTaskFactory)
        throw std::logic_error("No contact-task manager is registered");
    std::unique_ptr<TDataMgrBase> dataMgr = FHooks.ContactTaskFactory(*this);
    // FanOutTask uses the cast of these managers without testing it for null, so a manager lacking
    // the interface must not get into the list.
    if (!dataMgr || !dynamic_cast<ITaskSyncReceiver*>(dataMgr.get()))
        throw std::logic_error("The contact-task manager does not receive task changes");
    TDataMgrBase* result = dataMgr.get();
    // The centre keeps the ownership. The caller gets a plain pointer, valid until it is handed to
    // ReleaseDataMgrContactTask or the centre is destroyed.
    FContactTaskList.push_back({QString::number(GetCpuTicks()), std::move(dataMgr)});
    return result;
}

void TDataMgrCenter::ReleaseDataMgrContactTask(TDataMgrBase* value)
{
    const auto found = std::find_if(FContactTaskList.begin(), FContactTaskList.end(),
                                    [&](const TContactTaskEntry& e) { return e.DataMgr.get() == value; });
    // A null pointer or a manager released before is not in the list and is ignored; only the
    // address is compared, so a stale pointer is not followed.
    if (found == FContactTaskList.end())
        return;
    // Taking the entry out at once ends its announcements. Outside an announcement the local
    // pointer frees the manager on return; during one it moves to FReleasedContactTasks, which the
    // outermost TFanOut clears.
    std::unique_ptr<TDataMgrBase> dataMgr = std::move(found->DataMgr);
    FContactTaskList.erase(found);
    // It may be the receiver that is running right now.
    if (FFanOutDepth > 0)
        FReleasedContactTasks.push_back(std::move(dataMgr));
}

std::vector<TDataMgrBase*> TDataMgrCenter::ContactTaskList() const
{
    // A copy of the pointers, so that FanOutTask can walk it while receivers make or release
    // managers. A pointer in it may have been released by the time it is reached.
    std::vector<TDataMgrBase*> list;
    for (const TContactTaskEntry& e : FContactTaskList)
        list.push_back(e.DataMgr.get());
    return list;
}

// ---------------------------------------------------------------- template folders

QString TDataMgrCenter::GetTemplateFilePath()
{
    const QString path = GetAppDir() + QStringLiteral("Template/") + NewGuidStr();
    // Unlike TDataMgrBase::GetTemplateFile, this gives a folder and not a file path, and it throws
    // when the folder cannot be made.
    if (!MakePrivatePath(path))
        throw std::runtime_error(QStringLiteral("Cannot make the temporary folder \"%1\"").arg(path).toStdString());
    return path + QLatin1Char('/');
}

void TDataMgrCenter::ClearTemplateFilePath()
{
    // Start-up goes on without the clean-up: a folder that cannot be made
    // fails again, with its message, where a document needs it.
    try {
        // Called for its effect, not for the path: making a folder below it brings "Template/"
        // into being, and a failure shows up in the log at start-up.
        GetTemplateFilePath();
    } catch (const std::exception& e) {
        WriteLog(QString::fromUtf8(e.what()));
    }
    const QString root = GetAppDir() + QStringLiteral("Template/");
    QStringList folders;
    ListSubFolders(folders, root);
    // The disk is read before the lock is taken, so the daemon is not held up by it. All folders
    // found are queued, in use or not, so this belongs at start-up, before any document has a
    // folder there.
    const std::lock_guard<std::mutex> guard(FQueueLock);
    for (const QString& folder : folders)
        FTemplateDirectoryList.push_back({folder, root});
}

// The path is not checked here; DaemonPass refuses and logs one that lies outside the root.
// Deletion waits for the next pass, which comes after the daemon's interval or on WakeDaemon.
void TDataMgrCenter::AppendTemplateDirectory(const QString& path)
{
    const QString root = GetAppDir() + QStringLiteral("Template/");
    const std::lock_guard<std::mutex> guard(FQueueLock);
    FTemplateDirectoryList.push_back({path, root});
}

QStringList TDataMgrCenter::TemplateDirectoryList() const
{
    // Shows what still waits. Folders the daemon has already taken are missing here, though they
    // may still be on the disk.
    const std::lock_guard<std::mutex> guard(FQueueLock);
    QStringList paths;
    for (const TQueuedFolder& f : FTemplateDirectoryList)
        paths << f.Path;
    return paths;
}

// Returns the pass number to hand to WaitDaemonPasses. With 4 passes finished and none running it
// is 5; with the fifth under way it is 6.
quint64 TDataMgrCenter::WakeDaemon()
{
    quint64 pass = 0;
    {
        const std::lock_guard<std::mutex> guard(FDaemonMutex);
        // The request is a flag and not just a signal: if the daemon is busy with a pass it misses
        // the signal, but finds the flag when it comes back to wait. Several requests before a
        // pass share that pass.
        FDaemonPassRequested = true;
        // A pass under way may have taken the queue before the caller's
        // last entries; the one after it takes them.
        pass = FDaemonPasses + (FDaemonPassRunning ? 2 : 1);
    }
    FDaemonWake.notify_all();
    return pass;
}

// True once that many passes have been counted, at once if they already have. False means the time
// ran out, as it will while the daemon is paused and no pass can finish.
bool TDataMgrCenter::WaitDaemonPasses(quint64 count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(FDaemonMutex);
    return FDaemonPassDone.wait_for(lock, timeout, [&] { return FDaemonPasses >= count; });
}

// Returns after the thread has ended, so no folder is being deleted from then on. The queue still
// accepts entries, and ResumeDaemon starts a new thread for them.
void TDataMgrCenter::PauseDaemon()
{
    StopDaemon();
}

void TDataMgrCenter::ResumeDaemon()
{
    if (FDataMgrDaemonThread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> guard(FDaemonMutex);
        FDaemonStopRequested = false;
    }
    // Both flags must be reset before the thread starts. A leftover FDaemonStopRequested would end
    // it at once, and a leftover FDaemonStopping would make DaemonPass return without deleting
    // what it took from the queue.
    FDaemonStopping = false;
    FDataMgrDaemonThread = std::thread([this] { DaemonExecute(); });
    ::pthread_setname_np(FDataMgrDaemonThread.native_handle(), "DataMgrDaemon");
}

void TDataMgrCenter::StopDaemon()
{
    // After the join the thread is no longer joinable, so the destructor can call this on a daemon
    // that is already paused.
    if (!FDataMgrDaemonThread.joinable())
        return;
    // Two flags serve two readers. DaemonPass looks at this one between folders, without
    // FDaemonMutex, to cut a long pass short; the other one ends the loop in DaemonExecute.
    FDaemonStopping = true;
    {
        const std::lock_guard<std::mutex> guard(FDaemonMutex);
        // Set under the mutex, so the change cannot fall between the daemon's test of the flag and
        // its going to sleep. Otherwise the signal could be lost and the join would last until the
        // interval ran out.
        FDaemonStopRequested = true;
    }
    FDaemonWake.notify_all();
    FDataMgrDaemonThread.join();
}

void TDataMgrCenter::DaemonExecute()
{
    try {
        std::unique_lock<std::mutex> lock(FDaemonMutex);
        while (!FDaemonStopRequested) {
            // Running out of time leads to a pass as well, so folders queued without WakeDaemon
            // are also dealt with. The condition is tested before sleeping, so a request made
            // during the last pass starts the next one without a wait.
            FDaemonWake.wait_for(lock, FHooks.DaemonInterval,
                                 [&] { return FDaemonStopRequested || FDaemonPassRequested; });
            if (FDaemonStopRequested)
                break;
            // Cleared before the pass and not after it: a request that arrives during the pass
            // must survive, as the queue may already have been taken.
            FDaemonPassRequested = false;
            FDaemonPassRunning = true;
            // Deleting can be slow, so the mutex is free during the pass; otherwise WakeDaemon and
            // StopDaemon would block until it ended.
            lock.unlock();
            try {
                DaemonPass();
            } catch (...) {
                // The next pass tries again; nothing may end the daemon.
            }
            lock.lock();
            FDaemonPassRunning = false;
            // A failed pass counts too, or a waiter would sit out its timeout. The running flag
            // and the count change under one lock, so WakeDaemon sees 4 finished and one running,
            // or 5 finished and none, but no mixture that would make its number wrong.
            ++FDaemonPasses;
            FDaemonPassDone.notify_all();
        }
    } catch (...) {
        // A failing lock leaves the folders for the next start.
    }
}

void TDataMgrCenter::DaemonPass()
{
    std::vector<TQueuedFolder> folders;
    {
        const std::lock_guard<std::mutex> guard(FQueueLock);
        // The swap takes the whole queue in one step and leaves it empty, so the lock is not held
        // while folders are deleted. Entries added from now on wait for the next pass.
        folders.swap(FTemplateDirectoryList);
    }
    for (const TQueuedFolder& folder : folders) {
        // Tested before each folder, so a stop waits for one deletion at most. The rest have left
        // the queue but stay on the disk, where ClearTemplateFilePath finds them at the next
        // start.
        if (FDaemonStopping)
            return;
        try {
            if (!InsideTemplateRoot(folder.Path, folder.Root)) {
                WriteLog(QStringLiteral("Temporary folder not deleted, it lies outside \"%1\": %2")
                             .arg(folder.Root, folder.Path));
                continue;
            }
            DeleteFolder(folder.Path);
        } catch (...) {
            // A folder that cannot be deleted now stays for the next start.
        }
    }
}

// ---------------------------------------------------------------- backup and reload

QString TDataMgrCenter::AutoBackDatabase(bool cloudAccount, const QString& accountName, int fileCount, IWorkerWait* wait)
{
    // Without general options the backups go to "AutoBakDirectory" in the program folder.
    const QString folder = HasGeneralOptions() ? GeneralOptions().AutoBakDirectory()
                                               : GetAppDir() + QStringLiteral("AutoBakDirectory");
    TDateMgrBackupRestore operation(*this);
    if (wait)
        operation.SetWait(*wait);
    return operation.AutoBackDatabase(cloudAccount, accountName, fileCount, folder);
}

void TDataMgrCenter::ReloadAfterRestore()
{
    // Follows the rule of TFanOut: a failing reload does not keep the others from running, since
    // they too must drop what they read before the restore. The first error goes to the caller
    // once all have run, further ones to the log.
    std::exception_ptr first;
    for (const auto& reload : FHooks.Reloads) {
        if (!reload)
            continue;
        try {
            reload(*this);
        } catch (...) {
            if (!first)
                first = std::current_exception();
            else
                WriteLog(QStringLiteral("Reload after a restore, a further reload failed: ") +
                         ErrorText(std::current_exception()));
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// ---------------------------------------------------------------- order indexes

void TDataMgrCenter::CorrectOrderIndex()
{
    // Each part is done for both accounts and left out if its hook is not registered. Contact
    // categories are corrected in the task databases, where they are kept. The databases must be
    // connected.
    if (FHooks.CorrectKnowledgeOrderIndex) {
        FHooks.CorrectKnowledgeOrderIndex(FLocalKnowledge);
        FHooks.CorrectKnowledgeOrderIndex(FCloudKnowledge);
    }
    if (FHooks.CorrectContactCategoryOrderIndex) {
        FHooks.CorrectContactCategoryOrderIndex(FLocalTask);
        FHooks.CorrectContactCategoryOrderIndex(FCloudTask);
    }
}

// Separate from CorrectOrderIndex, which leaves the order of tasks alone, so a caller wanting both
// has to call both.
void TDataMgrCenter::CorrectTaskOrderIndex()
{
    if (FHooks.CorrectTaskOrderIndex) {
        FHooks.CorrectTaskOrderIndex(FLocalTask);
        FHooks.CorrectTaskOrderIndex(FCloudTask);
    }
}

// ---------------------------------------------------------------- task fan-out

namespace {

// The value of a field of the row; a missing field raises, naming it.
QVariant RowValue(const TMemData* data, int row, const QString& name)
{
    return data->ValueAt(row, data->FieldByName(name)->Index());
}

// Reads by row number and leaves the current row alone, so views bound to the table do not move.
// The table must have the five fields named here; a missing one raises.
TTaskCacheEntry RowEntry(const TMemData* data, int row)
{
    TTaskCacheEntry entry;
    entry.CloudAccount = RowValue(data, row, QStringLiteral("CloudAccount")).toBool();
    entry.TaskID = RowValue(data, row, QStringLiteral("TaskID")).toString();
    entry.ParentID = RowValue(data, row, QStringLiteral("ParentID")).toString();
    entry.Subject = RowValue(data, row, QStringLiteral("Subject")).toString();
    entry.GTDType = static_cast<TGTDType>(RowValue(data, row, QStringLiteral("GTDType")).toInt());
    return entry;
}

// The edit buffer's record (its current row).
TCacheEntries EditEntries(TDataMgrBase* taskEdit)
{
    // No buffer means no entries: NotifySyncUpdateNewToInsertBefore passes its buffer on
    // unchecked. A buffer without a current row is a mistake of the caller and raises.
    if (!taskEdit)
        return {};
    const TMemData* data = taskEdit->MemData();
    if (data->CurrentRow() < 0)
        throw std::logic_error("The task edit buffer holds no record");
    return {RowEntry(data, data->CurrentRow())};
}

// The list passed in is a copy that is added to and returned, so calls can be nested: 2 dragged
// tasks and 3 shifted ones give 5 entries, the dragged ones first. All entries get the one account
// flag, since a drag item has none.
TCacheEntries DragEntries(bool cloudAccount, const TDragTaskList& list, TCacheEntries entries = {})
{
    for (const TDragTask& item : list)
        entries.push_back({cloudAccount, item.TaskID, item.ParentID, item.Subject, item.GTDType});
    return entries;
}

} // namespace

void TDataMgrCenter::FanOutTask(const TDataMgrBase* ownerDataMgr,
                                const std::function<void(ITaskSyncReceiver&)>& toTaskView,
                                const std::function<void(IInboxCirculateSyncReceiver&)>& toInboxCirculate,
                                const std::function<std::vector<TTaskCacheEntry>()>& cacheEntries,
                                const std::function<void(IDayTaskSyncReceiver&)>& toDayView)
{
    // The order is fixed: task views, inbox circulation, reminders, project cache, day views,
    // contact-task managers. An empty toInboxCirculate or cacheEntries leaves out its part. The
    // day views and contact-task managers are told after the cache, so they can already read the
    // new entries there.
    TFanOut run(*this);
    for (TDataMgrSlot slot : {dmProjectWBS, dmFolderProject, dmInbox, dmNextAction, dmCalendar, dmNotandum})
        Tell<ITaskSyncReceiver>(run, slot, ownerDataMgr, toTaskView);
    if (toInboxCirculate)
        Tell<IInboxCirculateSyncReceiver>(run, dmInboxCirculate, ownerDataMgr, toInboxCirculate);
    Tell<ITaskSyncReceiver>(run, dmPreRemindMinute, ownerDataMgr, toTaskView);
    // The reminder engine plans a task's reminders again when the task is
    // saved live (restored from the recycle bin, say).
    Tell<ITaskSyncReceiver>(run, dmRemindEngine, ownerDataMgr, toTaskView);

    if (cacheEntries) {
        if (auto* cache = dynamic_cast<IProjectCacheReceiver*>(DataMgr(dmProjectCache))) {
            TCacheEntries entries;
            // Collecting the entries can raise, so it runs under the same protection as a
            // receiver. If it fails the list stays empty, the error is kept, and EndUpdateHash is
            // still called once, as it is after a failed UpdateHash.
            run.Run([&] { entries = cacheEntries(); });
            for (const TTaskCacheEntry& e : entries)
                run.Run([&] { cache->UpdateHash(e.CloudAccount, e.TaskID, e.ParentID, e.Subject, e.GTDType); });
            run.Run([&] { cache->EndUpdateHash(); });
        }
    }

    // Null in place of the announcer: a day view is told even of its own change. The calls hand
    // ownerDataMgr on as an argument instead, so the view can tell the case apart.
    for (TDataMgrSlot slot : {dmToday, dmTomorrow, dmTimeRoundQuadrant})
        Tell<IDayTaskSyncReceiver>(run, slot, nullptr, toDayView);

    // Managers released by an earlier receiver are not told; ones made
    // meanwhile did not exist when the change was made.
    for (TDataMgrBase* dataMgr : ContactTaskList()) {
        if (dataMgr == ownerDataMgr)
            continue;
        // Comparing addresses is enough here. A manager released during the announcement is freed
        // only after it, so a new manager cannot turn up at the same address and be mistaken for
        // the old one.
        const bool registered =
            std::any_of(FContactTaskList.begin(), FContactTaskList.end(),
                        [&](const TContactTaskEntry& e) { return e.DataMgr.get() == dataMgr; });
        if (!registered)
            continue;
        auto* receiver = dynamic_cast<ITaskSyncReceiver*>(dataMgr);
        run.Run([&] { toTaskView(*receiver); });
    }
    run.Finish();
}

// The buffer must hold the saved task as its current row. A null one is refused before any
// receiver is told, so no view gets half a change.
void TDataMgrCenter::NotifySyncUpdateTask(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit)
{
    if (!taskEdit)
        throw std::invalid_argument("NotifySyncUpdateTask needs the saved task's edit buffer");
    // These callables refer to the arguments by reference, which works because FanOutTask has made
    // its calls when it returns. It must not store them.
    FanOutTask(
        ownerDataMgr, [&](ITaskSyncReceiver& r) { r.SyncUpdateTask(taskEdit); }, {},
        [&] { return EditEntries(taskEdit); },
        [&](IDayTaskSyncReceiver& r) { r.SyncUpdateTask(ownerDataMgr, taskEdit); });
}

void TDataMgrCenter::NotifySyncUpdateTaskBase(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskBase)
{
    if (!taskBase)
        throw std::invalid_argument("NotifySyncUpdateTaskBase needs the manager of the changed tasks");
    FanOutTask(
        ownerDataMgr, [&](ITaskSyncReceiver& r) { r.SyncUpdateTaskBase(taskBase); }, {},
        [&] {
            TCacheEntries entries;
            const TMemData* data = taskBase->MemData();
            // Takes all rows of the manager, where NotifySyncUpdateTask takes the current one. An
            // empty table gives no entries, but the receivers are still told.
            for (int row = 0; row < data->RecordCount(); ++row)
                entries.push_back(RowEntry(data, row));
            return entries;
        },
        [&](IDayTaskSyncReceiver& r) { r.SyncUpdateTaskBase(ownerDataMgr, taskBase); });
}

// Gives no cache entries: an entry consists of account, key, parent, subject and type, and a new
// order changes none of them.
void TDataMgrCenter::NotifySyncUpdateOrderIndex(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit1,
                                                TDataMgrBase* taskEdit2)
{
    FanOutTask(
        ownerDataMgr, [&](ITaskSyncReceiver& r) { r.SyncUpdateOrderIndex(taskEdit1, taskEdit2); }, {}, {},
        [&](IDayTaskSyncReceiver& r) { r.SyncUpdateOrderIndex(ownerDataMgr, taskEdit1, taskEdit2); });
}

// The cache takes each task's parent from its own drag item and not from parentID, so the items
// must already name the new parent when this is called.
void TDataMgrCenter::NotifySyncUpdateMoveToAddChild(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                                    const QString& parentID, const TDragTaskList& dragTaskList)
{
    FanOutTask(
        ownerDataMgr, [&](ITaskSyncReceiver& r) { r.SyncUpdateMoveToAddChild(cloudAccount, parentID, dragTaskList); },
        {}, [&] { return DragEntries(cloudAccount, dragTaskList); },
        [&](IDayTaskSyncReceiver& r) {
            r.SyncUpdateMoveToAddChild(ownerDataMgr, cloudAccount, parentID, dragTaskList);
        });
}

// The cache gets the dragged tasks first, then those in effectTaskList. If a task is in both
// lists, the entry from effectTaskList is the last one the cache hears.
void TDataMgrCenter::NotifySyncUpdateMoveToInsertBefore(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                                        const QString& destParentID,
                                                        const TDragTaskList& dragTaskList,
                                                        const TDragTaskList& effectTaskList)
{
    FanOutTask(
        ownerDataMgr,
        [&](ITaskSyncReceiver& r) {
            r.SyncUpdateMoveToInsertBefore(cloudAccount, destParentID, dragTaskList, effectTaskList);
        },
        {}, [&] { return DragEntries(cloudAccount, effectTaskList, DragEntries(cloudAccount, dragTaskList)); },
        [&](IDayTaskSyncReceiver& r) {
            r.SyncUpdateMoveToInsertBefore(ownerDataMgr, cloudAccount, destParentID, dragTaskList, effectTaskList);
        });
}

// The new task comes from the buffer's current row and precedes the tasks in effectTaskList. With
// a null buffer only the latter go to the cache, but the receivers are still called with the null
// pointer.
void TDataMgrCenter::NotifySyncUpdateNewToInsertBefore(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                                       const QString& destParentID, TDataMgrBase* taskEdit,
                                                       const TDragTaskList& effectTaskList)
{
    FanOutTask(
        ownerDataMgr,
        [&](ITaskSyncReceiver& r) {
            r.SyncUpdateNewToInsertBefore(cloudAccount, destParentID, taskEdit, effectTaskList);
        },
        {}, [&] { return DragEntries(cloudAccount, effectTaskList, EditEntries(taskEdit)); },
        [&](IDayTaskSyncReceiver& r) {
            r.SyncUpdateNewToInsertBefore(ownerDataMgr, cloudAccount, destParentID, taskEdit, effectTaskList);
        });
}

// The one task change that also goes to the inbox circulation, which is given taskID alone, while
// the task and day views get taskIDs as well. No entries are passed, so the project cache is not
// called.
void TDataMgrCenter::NotifySyncDeleteTask(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& taskID,
                                          const QStringList& taskIDs)
{
    FanOutTask(
        ownerDataMgr, [&](ITaskSyncReceiver& r) { r.SyncDeleteTask(cloudAccount, taskID, taskIDs); },
        [&](IInboxCirculateSyncReceiver& r) { r.SyncDeleteInboxCirculate(cloudAccount, taskID); }, {},
        [&](IDayTaskSyncReceiver& r) { r.SyncDeleteTask(ownerDataMgr, cloudAccount, taskID, taskIDs); });
}

// ---------------------------------------------------------------- other fan-outs

void TDataMgrCenter::NotifySyncUpdateContactCategory(const TDataMgrBase* ownerDataMgr,
                                                     TDataMgrBase* contactCategoryEdit)
{
    // The pattern of the remaining announcements: a TFanOut, a Tell for each slot concerned, then
    // Finish. With a single slot, a change announced by that slot's own manager reaches nobody.
    TFanOut run(*this);
    Tell<IContactCategorySyncReceiver>(run, dmContactCategory, ownerDataMgr, [&](IContactCategorySyncReceiver& r) {
        r.SyncUpdateContactCategory(contactCategoryEdit);
    });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateContactCategoryMgr(const TDataMgrBase* ownerDataMgr,
                                                        TDataMgrBase* dataMgrContactCategory)
{
    TFanOut run(*this);
    // Passes a manager holding the changed categories where NotifySyncUpdateContactCategory passes
    // one edit buffer. The receiver reads it during the call, so it has to live until this
    // returns.
    Tell<IContactCategorySyncReceiver>(run, dmContactCategory, ownerDataMgr, [&](IContactCategorySyncReceiver& r) {
        r.SyncUpdateContactCategoryMgr(dataMgrContactCategory);
    });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateContactCategoryOrderIndex(const TDataMgrBase* ownerDataMgr,
                                                               TDataMgrBase* contactCategoryEdit1,
                                                               TDataMgrBase* contactCategoryEdit2)
{
    TFanOut run(*this);
    // The two buffers belong to the categories that changed places. They go to the receiver in the
    // order given, and null is not checked for here.
    Tell<IContactCategorySyncReceiver>(run, dmContactCategory, ownerDataMgr, [&](IContactCategorySyncReceiver& r) {
        r.SyncUpdateOrderIndex(contactCategoryEdit1, contactCategoryEdit2);
    });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateContactCategoryMoveToAddChild(const TDataMgrBase* ownerDataMgr,
                                                                   bool cloudAccount, const QString& parentID,
                                                                   TDataMgrBase* contactCategoryEdit)
{
    TFanOut run(*this);
    // The new parent and the moved category travel separately: parentID with its account flag, the
    // category in its edit buffer.
    Tell<IContactCategorySyncReceiver>(run, dmContactCategory, ownerDataMgr, [&](IContactCategorySyncReceiver& r) {
        r.SyncUpdateMoveToAddChild(cloudAccount, parentID, contactCategoryEdit);
    });
    run.Finish();
}

void TDataMgrCenter::NotifySyncDeleteContactCategory(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                                     const QString& contactCategoryID,
                                                     const QStringList& contactCategoryIDs)
{
    TFanOut run(*this);
    // The receiver gets the deleted category and the list of keys side by side; nothing here
    // derives one from the other, so the caller must fill both.
    Tell<IContactCategorySyncReceiver>(run, dmContactCategory, ownerDataMgr, [&](IContactCategorySyncReceiver& r) {
        r.SyncDeleteContactCategory(cloudAccount, contactCategoryID, contactCategoryIDs);
    });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateContact(const TDataMgrBase* ownerDataMgr, TDataMgrBase* contactEdit)
{
    TFanOut run(*this);
    // Two managers show contacts, the contact list and the birthday reminders. If one of them made
    // the change, the other is still told.
    for (TDataMgrSlot slot : {dmContact, dmContactBirthdayRemind})
        Tell<IContactSyncReceiver>(run, slot, ownerDataMgr,
                                   [&](IContactSyncReceiver& r) { r.SyncUpdateContact(contactEdit); });
    run.Finish();
}

void TDataMgrCenter::NotifySyncDeleteContact(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                             const QString& contactID)
{
    TFanOut run(*this);
    // The row may be gone by now, so the account and the key are all that is passed, and no edit
    // buffer is needed.
    for (TDataMgrSlot slot : {dmContact, dmContactBirthdayRemind})
        Tell<IContactSyncReceiver>(run, slot, ownerDataMgr,
                                   [&](IContactSyncReceiver& r) { r.SyncDeleteContact(cloudAccount, contactID); });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateContacts(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                              const QStringList& contactIDs)
{
    TFanOut run(*this);
    // For several contacts at once: the receivers get keys of one account and no values. A change
    // that touches both accounts takes two calls.
    for (TDataMgrSlot slot : {dmContact, dmContactBirthdayRemind})
        Tell<IContactSyncReceiver>(run, slot, ownerDataMgr, [&](IContactSyncReceiver& r) {
            r.SyncUpdateContacts(cloudAccount, contactIDs);
        });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateRemind(const TDataMgrBase* ownerDataMgr, TDataMgrBase* remindEdit)
{
    TFanOut run(*this);
    // The reminder view is told before the engine. An error in the view does not keep the engine
    // from hearing the change, because Run holds it back until Finish.
    for (TDataMgrSlot slot : {dmRemind, dmRemindEngine})
        Tell<IRemindSyncReceiver>(run, slot, ownerDataMgr,
                                  [&](IRemindSyncReceiver& r) { r.SyncUpdateRemind(remindEdit); });
    run.Finish();
}

void TDataMgrCenter::NotifySyncDeleteRemind(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                            const QString& remindID)
{
    TFanOut run(*this);
    // The engine must hear of a deletion as well as the view, or it would go on holding a reminder
    // that no longer exists.
    for (TDataMgrSlot slot : {dmRemind, dmRemindEngine})
        Tell<IRemindSyncReceiver>(run, slot, ownerDataMgr,
                                  [&](IRemindSyncReceiver& r) { r.SyncDeleteRemind(cloudAccount, remindID); });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateDiary(const TDataMgrBase* ownerDataMgr, TDataMgrBase* diaryEdit)
{
    TFanOut run(*this);
    // The diary has a single receiver, so an error from it is also the first one and reaches the
    // caller through Finish unchanged.
    Tell<IDiarySyncReceiver>(run, dmDiary, ownerDataMgr, [&](IDiarySyncReceiver& r) { r.SyncUpdateDiary(diaryEdit); });
    run.Finish();
}

void TDataMgrCenter::NotifySyncDeleteDiary(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                           const QString& diaryID)
{
    TFanOut run(*this);
    Tell<IDiarySyncReceiver>(run, dmDiary, ownerDataMgr,
                             [&](IDiarySyncReceiver& r) { r.SyncDeleteDiary(cloudAccount, diaryID); });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateDiaries(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                             const QStringList& diaryIDs)
{
    TFanOut run(*this);
    // One call for the whole list, so the receiver can refresh once instead of once per entry. An
    // empty list is passed on as it is.
    Tell<IDiarySyncReceiver>(run, dmDiary, ownerDataMgr,
                             [&](IDiarySyncReceiver& r) { r.SyncUpdateDiaries(cloudAccount, diaryIDs); });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateDream(const TDataMgrBase* ownerDataMgr, TDataMgrBase* dreamEdit)
{
    TFanOut run(*this);
    Tell<IDreamSyncReceiver>(run, dmDream, ownerDataMgr, [&](IDreamSyncReceiver& r) { r.SyncUpdateDream(dreamEdit); });
    run.Finish();
}

void TDataMgrCenter::NotifySyncDeleteDream(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                           const QString& dreamID)
{
    TFanOut run(*this);
    // Keys are unique to an account's database, not a description of it, so the account flag has
    // to go along with dreamID.
    Tell<IDreamSyncReceiver>(run, dmDream, ownerDataMgr,
                             [&](IDreamSyncReceiver& r) { r.SyncDeleteDream(cloudAccount, dreamID); });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateDreams(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                            const QStringList& dreamIDs)
{
    TFanOut run(*this);
    Tell<IDreamSyncReceiver>(run, dmDream, ownerDataMgr,
                             [&](IDreamSyncReceiver& r) { r.SyncUpdateDreams(cloudAccount, dreamIDs); });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateInboxCirculate(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit,
                                                    TDataMgrBase* taskCirculateEdit)
{
    TFanOut run(*this);
    // Two buffers go together here, the task and its circulation. The task views are not told; a
    // change that concerns them needs NotifySyncUpdateTask as well.
    Tell<IInboxCirculateSyncReceiver>(run, dmInboxCirculate, ownerDataMgr, [&](IInboxCirculateSyncReceiver& r) {
        r.SyncUpdateInboxCirculate(taskEdit, taskCirculateEdit);
    });
    run.Finish();
}

void TDataMgrCenter::NotifySyncDeleteInboxCirculate(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                                    const QString& taskID)
{
    TFanOut run(*this);
    // Makes the same receiver call as NotifySyncDeleteTask, for the case that the circulation ends
    // and the task itself stays. No task view is told.
    Tell<IInboxCirculateSyncReceiver>(run, dmInboxCirculate, ownerDataMgr, [&](IInboxCirculateSyncReceiver& r) {
        r.SyncDeleteInboxCirculate(cloudAccount, taskID);
    });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateKnowledge(const TDataMgrBase* ownerDataMgr, TDataMgrBase* knowledgeEdit)
{
    TFanOut run(*this);
    Tell<IKnowledgeSyncReceiver>(run, dmKnowledge, ownerDataMgr,
                                 [&](IKnowledgeSyncReceiver& r) { r.SyncUpdateKnowledge(knowledgeEdit); });
    run.Finish();
}

void TDataMgrCenter::NotifySyncUpdateKnowledgeMgr(const TDataMgrBase* ownerDataMgr, TDataMgrBase* dataMgrKnowledge)
{
    TFanOut run(*this);
    // Hands over a whole manager instead of one edit buffer. If dmKnowledge holds the announcer
    // itself, Tell skips it and the call does nothing.
    Tell<IKnowledgeSyncReceiver>(run, dmKnowledge, ownerDataMgr,
                                 [&](IKnowledgeSyncReceiver& r) { r.SyncUpdateKnowledgeMgr(dataMgrKnowledge); });
    run.Finish();
}
