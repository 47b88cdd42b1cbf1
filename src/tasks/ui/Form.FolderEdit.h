#pragma once
// TFmFolderEdit: the editor window of a folder: its subject and its
// two-valued status ("In progress" 1, "Completed" 5). Pooled like the task
// editor. One modification flag; the save buttons are enabled exactly
// while it is set. Closing never asks: unsaved changes are dropped on
// purpose. Saving a folder as completed completes the open rows below it.
//
// Main thread only.
#include "forms/Form.ExAppIconForm.h"
#include "tasks/store/FormMgr.TaskEdit.h"

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTabWidget;
class QToolBar;

class TFmFolderEdit : public TFmExAppIcon {
    Q_OBJECT
public:
    TFmFolderEdit();
    ~TFmFolderEdit() override;
    static TFmFolderEdit* ShowForm(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit);
    QString GetEditGuid() const override;
    void FillControls(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit);
    TFormMgrTaskEdit* TaskEdit() const { return FTaskEdit.get(); }
    bool Modify() const { return FModify; }

    bool brbSaveAndCloseClick();
    void brbDeleteClick();
    void brbCloseClick();

    QToolBar* barFolderEdit;
    QAction *brbSaveAndClose, *brbSaveAndNew, *brbDelete, *brbClose;
    QTabWidget* pgcClient;
    QWidget* tsProperty;
    QLineEdit* edtSubject;
    QComboBox* cbbStatus;
    QStatusBar* stbProjectEdit;
    QLabel *stbCreate, *stbUpdate;

protected:
    void ReleaseEditRecord() override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FolderFieldChange();
    void UpdateSaveButtons();

    std::unique_ptr<TFormMgrTaskEdit> FTaskEdit;
    bool FModify = false;
    bool FFilling = false;
};
