/*
 * Plugs the contact windows into registries that belong to other modules: workspaces, edit forms,
 * reminder hooks, the task editors' contacts page and the record editors. What it hands over are
 * factories and callbacks rather than windows, so the receiving module decides when a window is
 * built.
 */
#include "contacts/ui/ContactWindowsRegistration.h"

#include "contacts/ui/ContactOpener.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ConnectListEdit.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Form.ImportContact.h"
#include "contacts/ui/Frame.TaskContactView.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "tasks/store/Remind.ModuleLogic.h"
#include "tasks/ui/RecordEditors.h"
#include "tasks/ui/TaskContactPage.h"

void RegisterContactWindows()
{
    WorkspaceRegistry().Register(nviContact, [](QWidget* AParent) { return new TFmContact(AParent); });
    RegisterContactEditor();
    ContactOpener().FillRemindHooks(RemindModuleHooks());
    // The task editors' contacts page.
    SetTaskContactPageFactory([](QWidget* AParent) { return new TFamTaskContactEdit(AParent); });
    // Contact records (the task pane's new record, kind 10 anywhere).
    RegisterEditForm(efkConnectList, [] { return new TFmConnectListEdit; });
    // The buffer is moved on to ShowForm, so the caller no longer owns it once the editor has been
    // asked for.
    RecordEditors().Register(TRecordEditor::ConnectList, [](std::unique_ptr<TFormMgrTaskEdit> edit) {
        TFmConnectListEdit::ShowForm(std::move(edit));
    });
    // The workspace's import command runs the import wizard.
    ContactWorkspaceHooks().ImportContact = [](QWidget* owner) { return TFmImportContact::ShowForm(owner); };
}
