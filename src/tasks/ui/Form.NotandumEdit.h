#pragma once
// TFmNotandumEdit: the editor window of a note: the task editor (TFmTaskEdit)
// with the note's differences (TTaskEditForm::Traits), from the note
// editor pool.
#include "tasks/ui/Form.TaskEdit.h"

class TFmNotandumEdit : public TFmTaskEdit {
    Q_OBJECT
public:
    TFmNotandumEdit() : TFmTaskEdit(TTaskEditorKind::Notandum) {}
    static TFmTaskEdit* ShowForm(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit)
    {
        return TFmTaskEdit::ShowForm(TTaskEditorKind::Notandum, std::move(ATaskEdit));
    }
};
