/*
 * Hands the contact options dialog to two sets of hooks: the category tree's button passes its own
 * widget as the owner, the main window's command passes none.
 */
#include "contacts/ui/ContactOptionsRegistration.h"

#include "contacts/ui/Form.ContactOptions.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "forms/Form.MainForm.h"
#include "forms/ProgramMain.h"

void RegisterContactOptionsWindows()
{
    ContactCategoryHooks().ShowContactOptions = [](QWidget* owner) { TFmContactOptions::ShowForm(owner); };
    ProgramHooks().MainFormHooks.push_back([](TMainFormHooks& hooks, TDataMgrCenter&) {
        hooks.ContactOptionsDialog = [] { TFmContactOptions::ShowForm(nullptr); };
    });
}
