#pragma once
// TFmTreePicker: the skeleton of the dialogs that pick a node of a tree
// (the project picker, the contact category choosers): a find box above,
// the tree in a client box, OK and Cancel below. Each picker makes its own
// tree, says how a search goes (Find) and when it may close.
//
// - The find box (btnFind) searches on its trailing button or on Enter;
//   Enter there never presses OK, and while the box has the focus the
//   dialog has no default button.
// - The tree is made while the dialog is laid out (the maker gets the
//   client box as its parent), so that the focus goes find box, tree, OK,
//   Cancel.
// Main thread only.
#include "forms/Form.ModalForm.h"

#include <functional>

class QGroupBox;
class QLineEdit;

class TFmTreePicker : public TFmModal {
    Q_OBJECT
public:
    // The search of the find box's text.
    virtual void Find() = 0;

    QLineEdit* btnFind;
    QGroupBox* gbClient;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    // findTip: the find button's tool tip (none when empty). makeTree
    // makes the tree in the box it is given and answers it.
    TFmTreePicker(QWidget* AHandle, const QString& findTip, const std::function<QWidget*(QGroupBox*)>& makeTree);

    // The tree made at construction.
    QWidget* Tree() const { return FTree; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FTree = nullptr;
};
