#include "contacts/ui/ContactWindowsRegistration.h"

#include "contacts/ui/ContactOpener.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Form.ImportContact.h"
#include "tasks/store/Remind.ModuleLogic.h"

void RegisterContactWindows()
{
    WorkspaceRegistry().Register(nviContact, [](QWidget* AParent) { return new TFmContact(AParent); });
    RegisterContactEditor();
    ContactOpener().FillRemindHooks(RemindModuleHooks());
    // The workspace's import command runs the import wizard.
    ContactWorkspaceHooks().ImportContact = [](QWidget* owner) { return TFmImportContact::ShowForm(owner); };
}
