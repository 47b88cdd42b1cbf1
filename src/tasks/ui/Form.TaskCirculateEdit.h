#pragma once
// TFmTaskCirculateEdit: the modal dialog "自动工作篮" in which the user sets
// the recurrence rule of a recurring template: how often an item is made,
// from when to when, which kind of record it becomes and the date up to
// which items were made already. The template editor opens it on its rule
// buffer; the dialog writes into that buffer only, the editor saves it.
//
// - The rule controls are the reminder windows' (TFamRemindRule) in their
//   recurrence form, over a TTaskCirculateRuleForm: the same checks as the
//   linked reminder dialog (a weekday, a day, a month, a yearly day its
//   month has, a start not after the end) and the same encoding.
// - Below them the generated kind ("生成类型": inbox item, project,
//   meeting, task, delegation) and the last-recurrence date; an emptied
//   start or last-recurrence date is written as today.
// - OK is enabled exactly while something changed since loading; a date
//   still being typed is read first. A typed date refused (also by the
//   click on OK itself) or a failed check shows its message, focuses its
//   control and keeps the dialog open with the buffer untouched. OK writes and answers true; Cancel, Esc and
//   the close button answer false with the buffer as it was.
//
// Main thread only.
#include "forms/Form.ModalForm.h"
#include "tasks/store/RemindRuleForm.h"

class QComboBox;
class QLabel;
class QPushButton;
class TDateEdit;
class TFamRemindRule;

class TFmTaskCirculateEdit : public TFmModal {
    Q_OBJECT
public:
    explicit TFmTaskCirculateEdit(QWidget* AHandle = nullptr);

    // The dialog over the buffer (not owned), above AHandle (null: the main
    // window). True after OK, the rule written into the buffer.
    static bool ShowForm(TFormMgrTaskCirculateEdit* ATaskCirculateEdit, QWidget* AHandle = nullptr);

    void LoadTaskCirculate(TFormMgrTaskCirculateEdit* ATaskCirculateEdit);
    bool ModifyTaskCirculate() const { return FModifyTaskCirculate; }

    TFamRemindRule* FamRule;
    QComboBox* cbbCirculateGTDType;
    TDateEdit* deLastCirculateDT;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    bool CanClose(int AResult) override;

private:
    void Changed();
    void SetModify(bool AModify);

    TFormMgrTaskCirculateEdit* FTaskCirculateEdit = nullptr;
    TTaskCirculateRuleForm FForm;
    bool FModifyTaskCirculate = false;
    bool FLoading = false;
};
