#pragma once
// TFmProjectEdit: the editor window of a project: the task editor (TFmTaskEdit)
// with the project's differences (TTaskEditForm::Traits), from the project
// editor pool.
#include "tasks/ui/Form.TaskEdit.h"

class TFmProjectEdit : public TFmTaskEdit {
    Q_OBJECT
public:
    TFmProjectEdit() : TFmTaskEdit(TTaskEditorKind::Project) {}
    static TFmTaskEdit* ShowForm(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit)
    {
        return TFmTaskEdit::ShowForm(TTaskEditorKind::Project, std::move(ATaskEdit));
    }
};
