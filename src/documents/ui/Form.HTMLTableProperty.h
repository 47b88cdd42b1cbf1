#pragma once
// TFmHTMLTableProperty: the "表格" dialog that asks for the rows and columns
// of a new table. The spin boxes hold what the editor can insert: 1 to 100
// rows, 1 to 20 columns; values given outside are brought inside.
#include "forms/Form.ModalForm.h"

class QLabel;
class QPushButton;
class QSpinBox;

class TFmHTMLTableProperty : public TFmModal {
    Q_OBJECT
public:
    explicit TFmHTMLTableProperty(QWidget* AOwner);

    // Shows the dialog above the owner's window with the given values; on
    // OK writes the chosen values back and answers true, on Cancel leaves
    // them and answers false.
    static bool ShowForm(QWidget* AOwnerForm, int& ARows, int& AColumns);

    QLabel* lblRows;
    QLabel* lblColumns;
    QSpinBox* seRows;
    QSpinBox* seColumns;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
