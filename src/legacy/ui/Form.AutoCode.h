#pragma once
// TFmAutoCode ("FmAutoCode", 637 x 667): the developer's table code
// generator behind the main window's never-visible "Auto Code" item. The
// table name ("表名"), the database list (the seven entries of
// TAutoCode::DataBaseEntries, "Local Task" selected), "生成代码" for the
// chosen database, "生成Access代码" for an Access file picked in a file
// dialog, and the memo with the generated text. A failure is shown in an
// error box; the memo keeps its text.
#include "forms/Form.ModalForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFmAutoCode : public TFmModal {
    Q_OBJECT
public:
    explicit TFmAutoCode(QWidget* AHandle = nullptr);

    static void ShowForm();

    void btnGenerateCodeClick();
    void btnAccessAutoCodeClick();

    QLabel* lblTableName;
    QLineEdit* edtTableName;
    QComboBox* cbbDataBase;
    QPushButton* btnGenerateCode;
    QPushButton* btnAccessAutoCode;
    QPlainTextEdit* mmCode;

private:
    void ShowCode(const QString& AText);
};
