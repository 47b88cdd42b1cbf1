#pragma once
// TFmRemindEdit: the editor window "提醒" of a stand-alone reminder (a
// Remind row without a ForeignID). A modeless editor with its own taskbar
// entry, taken from the reminder editor pool; it owns its reminder buffer
// and saves the reminder itself.
//
// - The rule controls are those of the linked reminder dialog
//   (TFamRemindRule over TRemindRuleForm), with the subject and the remark
//   above them; every save checks the subject first, then the rule.
// - Tool bar: save and close (Ctrl+Enter), save and new, delete, preview,
//   close (Esc). Both save buttons are enabled exactly while something was
//   changed since loading or the last save.
// - Save: the controls into the buffer, SaveRemindEdit with no owner (the
//   reminder list and engine hear of it). Save and new then starts a new
//   one-time reminder of the same account in the same window.
// - Delete moves the reminder to the recycle bin without asking and
//   closes; preview shows a sample pop-up with the subject, the remark and
//   the sound file typed, and stores nothing.
// - Closing (button, Esc, close box) never asks: unsaved changes are
//   dropped. The window frees its buffer and returns to its pool.
// - A failed check keeps the window open with its values; a failed write
//   is reported (log and error box) and keeps it open too.
//
// Main thread only.
#include "forms/Form.ExAppIconForm.h"
#include "tasks/store/RemindRuleForm.h"

#include <memory>

class QAction;
class QLabel;
class QStatusBar;
class QToolBar;
class TFamRemindRule;

class TFmRemindEdit : public TFmExAppIcon {
    Q_OBJECT
public:
    TFmRemindEdit();
    ~TFmRemindEdit() override;

    // Takes a window from the reminder editor pool (a window of no pool
    // while the program has no pools), gives it the buffer and shows it
    // without waiting. Callers that open a stored reminder first ask
    // TEditFormMgrCenter::ExistsShow with its key.
    static TFmRemindEdit* ShowForm(std::unique_ptr<TFormMgrRemindEdit> ARemindEdit);

    QString GetEditGuid() const override;
    void LoadRemind(std::unique_ptr<TFormMgrRemindEdit> ARemindEdit);
    TFormMgrRemindEdit* RemindEdit() const { return FRemindEdit.get(); }
    bool ModifyRemind() const { return FModifyRemind; }

    QToolBar* barRemind;
    QAction* brbSaveAndClose;
    QAction* brbSaveAndNew;
    QAction* brbDelete;
    QAction* brbPreviewRemind;
    QAction* brbClose;
    TFamRemindRule* FamRule;
    QStatusBar* stbRemind;
    QLabel* stbCreate;
    QLabel* stbUpdate;

protected:
    void ReleaseEditRecord() override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void brbSaveAndCloseClick();
    void brbSaveAndNewClick();
    void brbDeleteClick();
    void brbPreviewRemindClick();
    void brbCloseClick();
    // Checks and saves; false when a check failed or the write failed.
    bool Save();
    void SetModify(bool AModify);
    void ShowStamps();

    std::unique_ptr<TFormMgrRemindEdit> FRemindEdit;
    TRemindRuleForm FForm{true};
    bool FModifyRemind = false;
};
