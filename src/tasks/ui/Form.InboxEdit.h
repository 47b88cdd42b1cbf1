#pragma once
// TFmInboxEdit: the editor window of a inbox item: the task editor (TFmTaskEdit)
// with the inbox item's differences (TTaskEditForm::Traits), from the inbox item
// editor pool.
#include "tasks/ui/Form.TaskEdit.h"

class TFmInboxEdit : public TFmTaskEdit {
    Q_OBJECT
public:
    TFmInboxEdit() : TFmTaskEdit(TTaskEditorKind::Inbox) {}
    static TFmTaskEdit* ShowForm(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit)
    {
        return TFmTaskEdit::ShowForm(TTaskEditorKind::Inbox, std::move(ATaskEdit));
    }
};
