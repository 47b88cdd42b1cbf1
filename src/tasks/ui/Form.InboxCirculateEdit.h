#pragma once
// TFmInboxCirculateEdit: the editor window of a recurring template (Task
// row of kind 9 with its TaskCirculate rule), from the recurring-template
// editor pool: the task editor (TFmTaskEdit) with the template's
// differences - two times of day instead of dates, the reminder, and the
// rule behind "循环" - see Form.TaskEdit.h.
#include "tasks/ui/Form.TaskEdit.h"

class TFmInboxCirculateEdit : public TFmTaskEdit {
    Q_OBJECT
public:
    TFmInboxCirculateEdit() : TFmTaskEdit(TTaskEditorKind::InboxCirculate) {}

    // The editor on the template's two buffers; the window owns them from
    // then on.
    static TFmTaskEdit* ShowForm(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit,
                                 std::unique_ptr<TFormMgrTaskCirculateEdit> ATaskCirculateEdit);
};
