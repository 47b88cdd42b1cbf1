#include "sync/ui/CloudSyncRegistration.h"

#include "forms/Form.MainForm.h"
#include "forms/ProgramMain.h"
#include "sync/CloudServer.h"
#include "sync/ui/Form.CloudSync.h"
#include "sync/ui/Form.CloudSyncLogin.h"

void RegisterCloudSync()
{
    ProgramHooks().MainFormHooks.push_back([](TMainFormHooks& hooks, TDataMgrCenter&) {
        hooks.ProbeServer = CloudProbeServer;
        hooks.Poll = CloudStatusPoll;
        hooks.CloudLogin = [] { return TFmCloudSyncLogin::ShowForm(TFmBase::MainForm()); };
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
}
