#pragma once
// TFmExAppIcon: the base of the modeless editor windows of single records
// (task, meeting, project, inbox item, note, folder, recurring template,
// reminder, contact, contact record). Each is a top-level window without an
// owner, so it has its own taskbar entry and stays visible while the main
// window is minimised or hidden.
//
// - GetEditGuid answers the key of the record the window edits (empty when
//   it holds none); the editor-window pools compare it to find an open
//   editor of a record.
// - Showing the window brings it to the front.
// - Closing: CloseQuery may refuse (unsaved changes and Cancel). A window
//   that belongs to no pool frees itself when it closes. A pooled window
//   hides instead, calls ReleaseEditRecord (the subclass frees its edit
//   buffer and forgets its record) and returns itself to its pool.
// - StoreUnasked: when the desktop session ends nobody answers the save
//   question; an editor that would ask it stores its changes instead
//   (false when they could not be stored), leaving out a text a box shows
//   refused, which is no value (the program's end logs it). Editors whose
//   closing drops their changes do nothing.
// - CloseDroppingChanges: closes the window without its close query, what
//   it holds unsaved given up (the program ends on a termination signal
//   and the changes could not be stored).
#include "forms/Form.BaseForm.h"

class TEditFormMgrBase;

class TFmExAppIcon : public TFmBase {
    Q_OBJECT
    Q_PROPERTY(QString Guid READ Guid)
public:
    TFmExAppIcon();
    ~TFmExAppIcon() override;

    QString Guid() const { return GetEditGuid(); }
    virtual QString GetEditGuid() const = 0;

    // Raises the window above the others and gives it the focus; a minimised
    // window is restored first. A hidden window stays hidden.
    void BringToFront();

    virtual bool StoreUnasked() { return true; }
    void CloseDroppingChanges();

    // The pool the window belongs to; null for a window of no pool.
    TEditFormMgrBase* EditFormMgr() const { return FEditFormMgr; }

    // Every live editor window, in creation order.
    static QList<TFmExAppIcon*> EditForms();

protected:
    virtual void ReleaseEditRecord() {}

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TEditFormMgrBase;
    TEditFormMgrBase* FEditFormMgr = nullptr;
    bool FDropChanges = false;
};
