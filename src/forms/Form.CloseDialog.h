#pragma once
// TFmCloseDialog: asks, when the close button of the main window is pressed,
// whether to end the program or hide it to the tray, and whether to ask
// again. OK stores the answer in the options (ShowCloseDialog,
// CloseDialogType) and saves them; Cancel changes nothing.
#include "forms/Form.ModalForm.h"

class IDialogOptions;
class QCheckBox;
class QLabel;
class QRadioButton;

class TFmCloseDialog : public TFmModal {
    Q_OBJECT
public:
    TFmCloseDialog(QWidget* AHandle, IDialogOptions& AOptions);

    // ACloseDialogType (0 exit, 1 hide) preselects the choice and receives
    // the one made on OK. False on cancel, leaving it unchanged.
    static bool ShowForm(int& ACloseDialogType, QWidget* AHandle, IDialogOptions& AOptions);

    QLabel* imgAlert;
    QLabel* lblHint;
    QRadioButton* rbHide;
    QRadioButton* rbExit;
    QCheckBox* chkNoRemind;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void ApplyLanguage() override;
    bool CanClose(int AResult) override;

private:
    IDialogOptions& FOptions;
};
