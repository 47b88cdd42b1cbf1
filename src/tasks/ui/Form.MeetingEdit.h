#pragma once
// TFmMeetingEdit: the editor window of a meeting: the task editor (TFmTaskEdit)
// with the meeting's differences (TTaskEditForm::Traits), from the meeting
// editor pool.
#include "tasks/ui/Form.TaskEdit.h"

class TFmMeetingEdit : public TFmTaskEdit {
    Q_OBJECT
public:
    TFmMeetingEdit() : TFmTaskEdit(TTaskEditorKind::Meeting) {}
    static TFmTaskEdit* ShowForm(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit)
    {
        return TFmTaskEdit::ShowForm(TTaskEditorKind::Meeting, std::move(ATaskEdit));
    }
};
