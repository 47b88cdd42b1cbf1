/*
 * Connects the cloud synchronisation to the rest of the program through callbacks.
 * RegisterCloudSync sets the account calls directly and appends further functions to lists the
 * program holds. Those bodies run later, so they look up the main window at the time of the call
 * and not at registration. Results come back as return values, while a change of the conflict
 * notes is passed on as a TCloudSyncNews signal.
 */
#include "sync/ui/CloudSyncRegistration.h"

#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/CloudAccountCalls.h"
#include "forms/Form.MainForm.h"
#include "forms/ProgramMain.h"
#include "sync/ClientSocket.h"
#include "sync/CloudServer.h"
#include "sync/ui/CloudSyncNotices.h"
#include "sync/ui/Form.CloudSync.h"
#include "sync/ui/Form.CloudSyncLogin.h"
#include "sync/ui/Form.CloudSyncRegister.h"
#include "sync/ui/Form.EditPassword.h"

#include <exception>
#include <memory>

namespace {

// The general options' login test: a download-role connection, then the
// login with the digest as it is.
bool LoginTest(const QString& AUserName, const QString& ADigest, QString& AError)
{
    TClientSyncDownloadSocket socket;
    // Errors are in English unless the language is lgGB2312. HasGeneralOptions() is asked first,
    // so without options the language is not read and English stays off.
    socket.SetErrorStringEn(HasGeneralOptions() && GeneralOptions().Language() != lgGB2312);
    try {
        const TCloudServerAddress address = CloudServerAddress();
        socket.Connect(address.Host, address.Port);
    } catch (const std::exception& e) {
        // Connect fails by throwing, the login by returning false; both end here as false with
        // AError set. On success AError keeps what the caller passed in.
        AError = FormatResString(LanguageCtr_Form::sdxFormConnectSvrFailed, {ShownErrorText(e)});
        return false;
    }
    if (socket.DoCmdLoginMD5(AUserName, ADigest))
        return true;
    AError = socket.ErrorText();
    return false;
}

} // namespace

// The account calls are assigned, but the main form hooks and the module are appended, so a second
// call would register those twice.
void RegisterCloudSync()
{
    TCloudAccountCalls& calls = CloudAccountCalls();
    calls.Login = LoginTest;
    calls.EditPassword = [](const QString& AUserName, QString& ANewPassword, QWidget* AOwner) {
        return TFmEditPassword::ShowForm(AUserName, ANewPassword, AOwner);
    };
    calls.Register = [](QWidget* AOwner) { return TFmCloudSyncRegister::ShowForm(AOwner); };

    ProgramHooks().MainFormHooks.push_back([](TMainFormHooks& hooks, TDataMgrCenter&) {
        hooks.ProbeServer = CloudProbeServer;
        hooks.Poll = CloudStatusPoll;
        hooks.CloudLogin = [] { return TFmCloudSyncLogin::ShowForm(TFmBase::MainForm()); };
        // The unique_ptr keeps the dialog alive after it closes, so its counters can still be
        // read. nullopt means that no run completed, which is different from a completed run whose
        // counts are 0.
        hooks.RunSync = []() -> std::optional<MainFormLogic::TSyncCounts> {
            std::unique_ptr<TFmCloudSync> form;
            if (!TFmCloudSync::ShowForm(form, TFmBase::MainForm()))
                return std::nullopt;
            MainFormLogic::TSyncCounts counts;
            counts.Task = form->FTaskSyncCount;
            counts.ContactCategory = form->FContactCategorySyncCount;
            counts.Contact = form->FContactSyncCount;
            counts.Knowledge = form->FKnowledgeSyncCount;
            counts.Diary = form->FDiarySyncCount;
            counts.Remind = form->FRemindSyncCount;
            return counts;
        };
        hooks.RunSilentSync = [] { TFmCloudSync::ShowAutoCloudForm(TFmBase::MainForm()); };
    });
    // What the synchronisation tells in the main window without a box:
    // conflicts kept, failures and the news of automatic runs.
    ProgramHooks().Modules.push_back(
        [](TFmDaymarkMain& AMain) -> std::unique_ptr<QObject> { return std::make_unique<TCloudSyncNotices>(AMain); });
    // A restore or a merge may bring or take conflict notes.
    TDataMgrCenter::RegisterReload([](TDataMgrCenter&) { emit TCloudSyncNews::Instance().NotesChanged(); });
}
