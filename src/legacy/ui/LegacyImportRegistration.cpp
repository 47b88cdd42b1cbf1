/*
 * Links the legacy dialogs to the main window through a queued function that fills its hooks once
 * they are supplied.
 */
#include "legacy/ui/LegacyImportRegistration.h"

#include "forms/Form.MainForm.h"
#include "forms/ProgramMain.h"
#include "legacy/ui/Form.AutoCode.h"
#include "legacy/LegacyStoreRegistration.h"
#include "legacy/ui/Form.Import692DataOptions.h"

void RegisterLegacyImport()
{
    RegisterLegacyStore();
    // The main form is looked up at the moment of use, not at registration.
    ProgramHooks().MainFormHooks.push_back([](TMainFormHooks& hooks, TDataMgrCenter&) {
        hooks.ImportOldData = [](const QString& AFileName) {
            return TFmImport692DataOptions::ShowForm(AFileName, TFmBase::MainForm());
        };
        // The never-visible "Auto Code" item of the main window.
        hooks.AutoCode = [] { TFmAutoCode::ShowForm(); };
    });
}
