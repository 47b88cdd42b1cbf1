#pragma once
// TFamStringEdit: a list of texts (lstStrings, several selectable) with an
// edit (edtText) and the buttons delete, clear, add and replace; the
// task-options and contact-options dialogs edit their pick lists with it.
//
// - Add is enabled while the text is not blank and no item equals it
//   (letter case ignored); Replace while the text is not blank, an item is
//   current and the text differs from it (ASCII letter case ignored).
// - Add appends the text (the edit keeps it), Replace puts it in place of
//   the current item; both then disable themselves. Delete removes the
//   selected items; Clear removes all. Each change of the list fires
//   OnChange with the list as sender.
// - Clicking an item copies it into the edit, unless it is the item copied
//   last (an edited text is kept).
// Main thread only.
#include "forms/Frame.BaseFrame.h"

#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;

class TFamStringEdit : public TFamBase {
    Q_OBJECT
public:
    explicit TFamStringEdit(QWidget* AOwner = nullptr);

    // The items, in order.
    QStringList Strings() const;
    void SetStrings(const QStringList& strings);
    // Enables or disables the frame, the list and the delete and clear
    // buttons, then re-evaluates add and replace.
    void SetEnabled(bool enabled);

    QListWidget* lstStrings;
    QPushButton* btnDelete;
    QPushButton* btnClear;
    QLineEdit* edtText;
    QPushButton* btnAdd;
    QPushButton* btnReplace;

signals:
    void OnChange(QObject* sender);

protected:
    void ApplyLanguage() override;

private:
    void edtTextChange();
    void btnAddClick();
    void btnReplaceClick();
    void btnDeleteClick();
    void btnClearClick();
    void lstStringsClick(int row);
    int FItemIndex = -1;
};
