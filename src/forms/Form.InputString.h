#pragma once
// TFmInputString: asks for one line of text under a caption the caller
// gives. The edit starts empty.
#include "forms/Form.ModalForm.h"

class QLineEdit;

class TFmInputString : public TFmModal {
    Q_OBJECT
public:
    TFmInputString(const QString& ACaption, QWidget* AHandle, bool AStayOnTop);

    // True with the text on OK. AStayOnTop keeps the prompt above every
    // other window.
    static bool ShowForm(const QString& ACaption, QString& AText, QWidget* AHandle, bool AStayOnTop = false);

    QLineEdit* edtText;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    void ApplyLanguage() override;
};
