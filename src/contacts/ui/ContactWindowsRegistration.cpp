#include "contacts/ui/ContactWindowsRegistration.h"

#include "contacts/ui/ContactOpener.h"
#include "contacts/ui/Form.Contact.h"
#include "tasks/store/Remind.ModuleLogic.h"

void RegisterContactWindows()
{
    WorkspaceRegistry().Register(nviContact, [](QWidget* AParent) { return new TFmContact(AParent); });
    ContactOpener().FillRemindHooks(RemindModuleHooks());
}
