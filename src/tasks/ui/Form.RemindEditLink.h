#pragma once
// TFmRemindEditLink: the modal dialog "关联提醒" in which the user edits the
// one reminder of a task record (ForeignType 1, ForeignID the record's
// key). The task, meeting, project and note editors (and the contact-record
// editor) open it with a reminder buffer they own and save together with
// their record; the dialog never touches the database.
//
// - ShowForm loads the buffer into the rule controls (TFamRemindRule over
//   a TRemindRuleForm), runs the dialog and answers true after OK (the rule
//   written into the buffer) and after delete (DeleteFlag 1 in the buffer;
//   the caller tells the two apart by that flag and decides what deleting
//   means for its record). Close and Esc answer false with the buffer as
//   it was.
// - OK is enabled exactly while something was changed since loading; a
//   failed check shows its message, focuses its control and keeps the
//   dialog open with the buffer untouched.
// - The status bar shows the buffer's creation and last update.
//
// Main thread only.
#include "forms/Form.ModalForm.h"
#include "tasks/store/RemindRuleForm.h"

class QAction;
class QLabel;
class QStatusBar;
class QTabWidget;
class QToolBar;
class TFamRemindRule;

class TFmRemindEditLink : public TFmModal {
    Q_OBJECT
public:
    explicit TFmRemindEditLink(QWidget* AHandle = nullptr);

    // The dialog over the buffer (not owned), above AHandle (null: the main
    // window). True after OK or delete.
    static bool ShowForm(TFormMgrRemindEdit* ARemindEdit, QWidget* AHandle = nullptr);

    void LoadRemind(TFormMgrRemindEdit* ARemindEdit);
    bool ModifyRemind() const { return FModifyRemind; }

    QTabWidget* pgcRemind;
    QToolBar* barRemind;
    QAction* brbOk;
    QAction* brbDelete;
    QAction* brbClose;
    TFamRemindRule* FamRule;
    QStatusBar* stbRemind;
    QLabel* stbCreate;
    QLabel* stbUpdate;

private:
    void brbOkClick();
    void brbDeleteClick();
    void brbCloseClick();
    void SetModify(bool AModify);

    TFormMgrRemindEdit* FRemindEdit = nullptr;
    TRemindRuleForm FForm;
    bool FModifyRemind = false;
};
