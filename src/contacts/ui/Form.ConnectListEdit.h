#pragma once
// TFmConnectListEdit: the editor window of a contact record (a task row of
// kind 10 that belongs to one contact): the task editor (TFmTaskEdit) with
// the record's differences (TTaskEditForm::Traits: the "Connect Record"
// caption, no delegate command; the record's contact is neither shown nor
// changed), from the contact-record editor pool. Save and new starts
// another record of the same contact under the same parent in the same
// account.
#include "tasks/ui/Form.TaskEdit.h"

class TFmConnectListEdit : public TFmTaskEdit {
    Q_OBJECT
public:
    TFmConnectListEdit() : TFmTaskEdit(TTaskEditorKind::ConnectList) {}
    static TFmTaskEdit* ShowForm(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit)
    {
        return TFmTaskEdit::ShowForm(TTaskEditorKind::ConnectList, std::move(ATaskEdit));
    }
};
