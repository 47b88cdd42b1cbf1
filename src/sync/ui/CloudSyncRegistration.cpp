#include "sync/ui/CloudSyncRegistration.h"

#include "forms/Form.MainForm.h"
#include "forms/ProgramMain.h"
#include "sync/CloudServer.h"
#include "sync/ui/Form.CloudSyncLogin.h"

void RegisterCloudSync()
{
    ProgramHooks().MainFormHooks.push_back([](TMainFormHooks& hooks, TDataMgrCenter&) {
        hooks.ProbeServer = CloudProbeServer;
        hooks.Poll = CloudStatusPoll;
        hooks.CloudLogin = [] { return TFmCloudSyncLogin::ShowForm(TFmBase::MainForm()); };
    });
}
