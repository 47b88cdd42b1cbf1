#pragma once
// TFmTaskEdit: the modeless editor window of one task record, and the
// machinery of the meeting, project, inbox item and note editors, which are
// this window with the kind's differences (TTaskEditorTraits).
//
// - Pooled: ShowForm takes an idle window of the kind's pool, gives it the
//   buffer (owned until the window closes) and shows the properties page.
//   The summary, contacts and attachments pages are built when first shown
//   and loaded for a record only when opened; every page is emptied when
//   the window is given a record, so nothing of an earlier record is shown
//   or stored under the new key. A page whose load fails shows the error,
//   stays disabled for this record, and its save step is skipped.
// - One modification flag per page and one for the linked reminder; the
//   save buttons are enabled exactly while one is set. Filling controls
//   never counts as a change, and the properties page counts as changed
//   only while its values differ from those shown when the record was
//   given or saved (or a value is still being typed): a value typed and
//   refused, or changed and changed back, leaves nothing to save or ask. The summary reports its changes itself; the
//   save commands and the close question also commit text an input method
//   is still composing and ask the document once more, so a word typed a
//   moment before is never lost.
// - Saving: the input check, then properties, summary, contacts,
//   attachments and reminder, each step only when its flag is set; each
//   step clears its own flag. Once the row was written the buffer counts
//   as stored, so a retry after a later step failed updates the row.
// - The duration (时长) follows the dates: each change of a date picker
//   (or of a template's time of day) computes it again, so it never shows
//   a span of dates that no longer stand. A duration the user typed or
//   chose stands until the next change of a date; when the dates give no
//   span, a computed duration goes back to the one typed or loaded.
//   While the user is in the box it shows the bare number of minutes (what
//   is typed there), else the display text ("1天21小时"); neither swap is a
//   change.
// - 完成率 (TPercentComboBox) holds a rate from 0 to 100: the status and
//   the dates follow what is typed as it is typed; a text that is no rate
//   is refused when the typing ends (the message; the rate, the status
//   and the dates as they were before it was typed; nothing to save or
//   ask), and a save or 标记完成 with such a text stops at its message.
// - 标记完成 is checked on the values it would show before any control
//   changes: refused, the window stays as it was; a save that fails before
//   the row was written shows the values of before again.
// - Close with changes asks "Do you want save changes": Yes saves and
//   closes only when the save succeeded, No closes dropping the changes,
//   anything else keeps the window open.
// - Delete moves the record and its sub-tree to the recycle bin; an open
//   editor of a record below it comes to the front instead, and nothing is
//   deleted.
// - The recurring template (TTaskEditorKind::InboxCirculate, the window
//   TFmInboxCirculateEdit) edits two times of day instead of dates, its
//   reminder, and its rule ("循环", the recurrence dialog), which is the
//   fifth modification flag. Its row and its rule are saved together in one
//   transaction (TFormMgrTaskCirculateEdit::SaveInboxCirculate); save and
//   new starts a new template with a new daily rule under the same parent.
//
// Main thread only.
#include "forms/Form.ExAppIconForm.h"
#include "forms/TypedComboBox.h"
#include "tasks/store/FormMgr.RemindEdit.h"
#include "tasks/store/FormMgr.TaskCirculateEdit.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/TaskEditForm.h"
#include "tasks/ui/PercentComboBox.h"

#include <memory>

class QAction;
class QCheckBox;
class QGridLayout;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TFamAttachment;
class TFamDateTime;
class TTimeComboBox;
class TFamHTMLEditor;
class THTMLDocumentEdit;
class ITaskContactPage;
class TEditFormMgrBase;

class TFmTaskEdit : public TFmExAppIcon {
    Q_OBJECT
public:
    explicit TFmTaskEdit(TTaskEditorKind AKind = TTaskEditorKind::Task);
    ~TFmTaskEdit() override;

    // The editor of the kind on the buffer (a window of its pool, or a
    // window of no pool while the program has none).
    static TFmTaskEdit* ShowForm(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit);
    static TFmTaskEdit* ShowForm(TTaskEditorKind AKind, std::unique_ptr<TFormMgrTaskEdit> ATaskEdit);

    QString GetEditGuid() const override;
    // Stores unsaved changes without asking (the desktop session ends).
    bool StoreUnasked() override;
    TTaskEditorKind Kind() const { return FKind; }
    TFormMgrTaskEdit* TaskEdit() const { return FTaskEdit.get(); }

    // Gives the window a record (InitEditForm, FillControls, ClearModify).
    // A template given without its rule reads the stored one, or starts a
    // new daily rule when it has none.
    void LoadRecord(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit);
    void LoadRecord(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit,
                    std::unique_ptr<TFormMgrTaskCirculateEdit> ATaskCirculateEdit);
    // The template's rule buffer (null for the other kinds).
    TFormMgrTaskCirculateEdit* TaskCirculateEdit() const { return FTaskCirculateEdit.get(); }

    bool Modified() const;
    // Whether the record's row differs from what the window showed (its
    // values, or its parent, reminder, contact names or kind).
    bool ModifyTask() const { return TaskChanged(); }
    bool ModifySummary() const { return FModifySummary; }
    bool ModifyContacts() const { return FModifyContacts; }
    bool ModifyAttachment() const { return FModifyAttachment; }
    bool ModifyRemind() const { return FModifyRemind; }
    bool ModifyTaskCirculate() const { return FModifyTaskCirculate; }
    bool SummaryLoaded() const { return FLoadSummary; }
    bool AttachmentsLoaded() const { return FLoadAttachments; }

    // The commands (the toolbar's handlers).
    bool brbSaveAndCloseClick();
    bool brbSaveAndNewClick();
    void brbCompletedTaskClick();
    void brbDelegateClick();
    void brbNoDelegateClick();
    void brbDeleteClick();
    void brbCirculateRemindClick();
    // The template's rule in the recurrence dialog.
    void brbTaskCirculateClick();
    void brbCloseClick();
    void btnProjectPropertiesButtonClick();
    // The save sequence; false when a check or a step failed. A text a
    // box still shows refused stops it (told again) unless ARefusedStops is
    // false (the end that asks nobody): the box's value is stored then.
    bool SaveAll(bool ARefusedStops = true);

    // The project picker (a seam for tests): true on OK with the choice.
    using TPickProject = std::function<bool(const QString& AParentID, bool ACloudAccount, QString& ASubject,
                                            QString& ATaskID, QWidget* AOwner, const QString& AEditedTaskID)>;
    static void SetProjectPicker(TPickProject APicker);
    // The linked reminder dialog (a seam for tests): true on OK or delete.
    using TEditRemind = std::function<bool(TFormMgrRemindEdit* ARemindEdit, QWidget* AOwner)>;
    static void SetRemindDialog(TEditRemind ADialog);
    // The recurrence dialog (a seam for tests): true on OK.
    using TEditCirculate = std::function<bool(TFormMgrTaskCirculateEdit* ATaskCirculateEdit, QWidget* AOwner)>;
    static void SetCirculateDialog(TEditCirculate ADialog);

    QToolBar* barTaskEdit;
    QAction *brbSaveAndClose, *brbSaveAndNew, *brbCompletedTask, *brbDelegate, *brbNoDelegate, *brbDelete,
        *brbCirculateRemind, *brbTaskCirculate, *brbClose;
    QTabWidget* pgcClient;
    QWidget *tsProperty, *tsSummary, *tsContacts, *tsAttachment;
    QPlainTextEdit* mmSubject;
    QComboBox* ibbQuadrant;
    QToolButton* btnFlagged;
    QComboBox* cbbContext;
    QLineEdit* btnProject;
    QAction* btnProjectButton;
    TFamDateTime *fdtStartDT, *fdtScheduleDT, *fdtEndDT;
    QComboBox* cbbStatus;
    TPercentComboBox* cbbCompletedPercent;
    TMinutesComboBox* cbbEstimatedTime;
    QToolButton* btnCalcEstimateTime;
    TMinutesComboBox* cbbPreRemindMinute;
    QComboBox *cbbTag, *cbbEnergy;
    QDoubleSpinBox *cedtInMoney, *cedtOutMoney;
    QPlainTextEdit* mmRemark;
    // The template's times of day and reminder (null for the other kinds).
    TTimeComboBox *cbbStartDT = nullptr, *cbbEndDT = nullptr;
    QCheckBox* chbRemindDT = nullptr;
    TFamDateTime* fdtRemindDT = nullptr;
    QStatusBar* stbProjectEdit;
    QLabel *stbCreate, *stbUpdate;

    TFamHTMLEditor* FFamHTMLEditor = nullptr;
    ITaskContactPage* FFamTaskContact = nullptr;
    TFamAttachment* FFamAttachment = nullptr;

protected:
    bool CloseQuery() override;
    // Ends what is being typed and stores the changes: asked first (是 / 否 /
    // 取消) where AAsk, else unasked. False keeps the window open.
    bool SettleChanges(bool AAsk);
    void ReleaseEditRecord() override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Ctrl+Enter in the memos saves instead of breaking the line.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildProperties();
    void InitEditForm();
    void FillControls();
    void ClearModify();
    void AttachChangeEvents(bool AAttach);
    void UpdateSaveButtons();
    void TaskFieldChange();
    void DateRangeChange();
    void TimeOfDayChange();
    void ShowDuration(int AMinutes);
    // The input check; a failure is shown, its control focused.
    bool InputPasses(const TTaskEditValues& AValues);
    // Shows the status, the rate and the dates of the values (no change
    // handler runs).
    void ShowStatusValues(const TTaskEditValues& AValues);
    void BuildTimesOfDay(QGridLayout* AGrid, int& ARow);
    void ClearAllModify();
    // Before a save and the close question: commits text still being
    // composed in the memos and the summary, and asks the summary document
    // once more whether it changed.
    void CheckLastInput();
    // Ends a date or a time still being typed in a picker or a time box,
    // a duration in 时长 or 提前提醒, or a rate in 完成率 (Ctrl+Enter and
    // the tool buttons leave the focus where it is), so that it counts as
    // typed; false when the box refused it (its message shown). ARefusedToo
    // (a save): a refused text a box still shows is told again and answers
    // false too.
    bool EndTypedValues(bool ARefusedToo = true);
    void StatusChanged();
    void PercentChanged();
    // The dates the coupling filled, as the pickers show them.
    void KeepAutoDatesAsShown();
    // What was typed into 完成率 was refused: the box holds the rate it held,
    // the status and the dates are as they were before the typing.
    void PercentRefused();
    // The user set the minutes of 时长 or 提前提醒 (typed, chosen, stepped).
    void MinutesEdited(TMinutesComboBox* ABox);
    // The user typed into 时长 or 提前提醒 (the text is read later).
    void MinutesTyped(TMinutesComboBox* ABox);
    // What was typed into the box was refused: it holds what it held.
    void MinutesRefused(TMinutesComboBox* ABox);
    bool TaskChanged() const;
    // The duration the dates (a template's times of day) give; 0 for none.
    int DatesMinutes(const TTaskEditValues& AValues) const;
    // The calculation button: the duration the dates give, when they give
    // one; the box follows the dates from then on.
    void CalcEstimateTime();
    // A date changed: a box that follows the dates shows what they give now
    // (nothing when they give none).
    void FollowDates();
    void EnsurePage(int AIndex);
    void PageChanged(int AIndex);
    void LoadSummaryPage();
    void LoadContactsPage();
    void LoadAttachmentsPage();
    void EmptyPages();
    void ShowPageError(QWidget* APage, const QString& AMessage);
    TTaskEditValues ReadControls() const;
    void WriteDates(const TTaskEditValues& AValues);
    bool EditLinkRemind();
    void SetCaption();
    TEditFormMgrBase* Pool() const;

    TTaskEditorKind FKind;
    TTaskEditorTraits FTraits;
    std::unique_ptr<TFormMgrTaskEdit> FTaskEdit;
    std::unique_ptr<TFormMgrRemindEdit> FRemindEdit;
    std::unique_ptr<TFormMgrTaskCirculateEdit> FTaskCirculateEdit;
    THTMLDocumentEdit* FDocument = nullptr;
    bool FLoadSummary = false, FLoadContacts = false, FLoadAttachments = false, FLoadRemind = false;
    bool FSummaryFailed = false, FContactsFailed = false, FAttachmentsFailed = false;
    bool FModifyTask = false, FModifySummary = false, FModifyContacts = false, FModifyAttachment = false,
         FModifyRemind = false, FModifyTaskCirculate = false;
    // The values the controls showed when the record was given or last
    // saved: the row changes only where the controls differ from them.
    TTaskEditValues FShownValues;
    // The buffer itself changed (parent, reminder, contact names, kind).
    bool FBufferChanged = false;
    bool FAttached = false;
    bool FFilling = false;
    // The duration box follows the dates: it shows nothing, a duration the
    // dates gave, or a loaded one equal to what the dates give. A duration
    // typed or chosen, or loaded and different, stays until the user
    // changes the box.
    bool FDurationFollows = true;
    // A duration is being typed; whether the box followed the dates before.
    bool FDurationTyping = false;
    bool FFollowedBeforeTyping = true;
    // The status, the rate and the dates before a rate was typed.
    TTaskEditValues FBeforePercentTyping;
    // The dates the status and the rate filled by themselves since the
    // record was shown.
    TTaskEditForm::TAutoDates FAutoDates;
    QList<QMetaObject::Connection> FConnections;
};
