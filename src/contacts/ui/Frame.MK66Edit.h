#pragma once
// TFamMK66Edit: the customer-profile tab of the contact editor: the 66
// questions of the contact options, one row each, with the answer (columns
// MK1..MK66) in an editable multi-line cell.
//
// - Filling raises no change. Typing in an answer raises the change at
//   once and puts the text into the grid as it is typed, so an answer
//   still being typed is never lost by a save, a tab switch or closing;
//   CommitEditor closes an open cell editor keeping its text.
// - Writing sets MK<n> of every row n; an answer left alone keeps a NULL
//   column NULL.
#include "contacts/ui/ContactEditPage.h"

class QTableWidget;

class TFamMK66Edit : public TContactEditPage {
    Q_OBJECT
public:
    static constexpr int Questions = 66;

    explicit TFamMK66Edit(QWidget* AOwner = nullptr);

    void ShowContact() override;
    void SaveContact() override;
    void CommitEditor() override;
    void ShowContactMK66(TFormMgrContactEdit* AContactEdit)
    {
        FContactEdit = AContactEdit;
        ShowContact();
    }
    void SaveContactMK66() { SaveContact(); }

    QTableWidget* grdContactMK66;

private:
    void AnswerChanged();
    bool FFilling = false;
};
