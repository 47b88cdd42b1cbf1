#pragma once
// TFmSelectAttachmentLinkType: asks how files being added are attached:
// as links to where they lie (kind 0), as copies in the account's
// attachment directory (kind 1), or stored in the database (kind 2). The
// first choice is selected at start.
#include "forms/Form.ModalForm.h"

class QButtonGroup;
class QLabel;
class QRadioButton;

class TFmSelectAttachmentLinkType : public TFmModal {
    Q_OBJECT
public:
    explicit TFmSelectAttachmentLinkType(QWidget* AHandle = nullptr);

    // True on OK with the chosen kind (255 when none is selected); false on
    // Cancel. The dialog is shown above AHandle and freed in every case.
    static bool ShowForm(int& ALinkType, QWidget* AHandle);

    // The kind of the selected button; 255 when none is.
    int LinkType() const;

    QButtonGroup* rgLinkType;
    QRadioButton* rbFileLink;
    QRadioButton* rbUserPath;
    QRadioButton* rbUserDB;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    void ApplyLanguage() override;
};
