#pragma once
// The reminder windows' fixture with every record editor of the program
// registered, as the task editor and the recurring-template tests open
// them; the editor factories the fixture found are put back at the end,
// after windows left with changes were closed without saving.
#include "RemindWindowsFixture.h"

#include "forms/MessageBoxes.h"
#include "tasks/ui/TaskWindowsRegistration.h"

namespace RemindWindowsFixture {

class TRecordEditorWindows : public TRemindWindows {
protected:
    void SetUp() override
    {
        TRemindWindows::SetUp();
        FreeEditFormMgrCenter();
        for (int k = 0; k < EditFormKindCount; ++k)
            FSaved[k] = EditFormFactories()[k];
        RegisterRecordEditors();
        CreateEditFormMgrCenter();
    }
    void TearDown() override
    {
        // Windows left with changes are closed without saving.
        for (int i = 0; i < 20; ++i)
            Boxes().PushAnswer(idNo);
        TRemindWindows::TearDown();
        for (int k = 0; k < EditFormKindCount; ++k)
            if (k != efkRemind)
                RegisterEditForm(TEditFormKind(k), FSaved[k]);
    }

private:
    TEditFormFactory FSaved[EditFormKindCount];
};

} // namespace RemindWindowsFixture
