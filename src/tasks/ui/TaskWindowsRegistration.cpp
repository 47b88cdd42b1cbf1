#include "tasks/ui/TaskWindowsRegistration.h"

#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.Workspace.h"
#include "tasks/store/Remind.ModuleLogic.h"
#include "tasks/ui/Form.Remind.h"
#include "tasks/ui/Form.RemindEdit.h"
#include "tasks/ui/RecordEditors.h"

void RegisterTaskWindows()
{
    RegisterEditForm(efkRemind, [] { return new TFmRemindEdit; });
    WorkspaceRegistry().Register(nviRemind, [](QWidget* AParent) { return new TFmRemind(AParent); });
    RecordEditors().RegisterRemind([](std::unique_ptr<TFormMgrRemindEdit> ARemindEdit) {
        TFmRemindEdit::ShowForm(std::move(ARemindEdit));
    });
    RecordEditors().FillRemindHooks(RemindModuleHooks());
}
