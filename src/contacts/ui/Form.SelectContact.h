#pragma once
// TFmSelectContact: the contact picker ("选择人脉"): one account's category
// tree over a private copy of its categories, a find box over the list of
// candidates and the list of chosen contacts, each list over its own
// contact list that the dialog owns (never registered with the data
// centre).
//
// - ShowForm starts with the live contacts of the account among the given
//   keys as the chosen list; on OK the keys are replaced by the chosen
//   list's keys in its order, otherwise they are left alone.
// - Add copies the selected candidates of the picker's account that are
//   not chosen yet; candidates of the other account (a search lists both)
//   stay greyed in the candidate list and are never chosen. Remove takes
//   the selected rows out of the chosen list. Nothing is written.
// - The find box: a search runs once per text (letter case ignored);
//   editing the text offers the search button again; Esc or the clear
//   button empties the box and lists the selected node's contacts again.
// - New contact takes the picker's own tree: its account and the selected
//   category (none for the account root). Delete deletes through
//   TContactOpener::DeleteContacts from the list it was called on and
//   removes the deleted rows from both lists.
// Main thread only; needs the data centre.
#include "contacts/ui/ContactOpener.h"
#include "forms/Form.ModalForm.h"

#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSplitter;
class QWidget;
class TDataMgrContact;
class TDataMgrContactCategory;
class TFamContactCategory;
class TFamSingleContact;

class TFmSelectContact : public TFmModal {
    Q_OBJECT
public:
    explicit TFmSelectContact(QWidget* AHandle = nullptr);
    ~TFmSelectContact() override;

    // Shows the picker modally over AHandle (see the note above).
    static bool ShowForm(bool ACloudAccount, QStringList& ASelContactIDs, QWidget* AHandle);
    // Replaces ShowForm (tests, the tab's scripted picker); empty: the
    // dialog.
    using TShowForm = std::function<bool(bool ACloudAccount, QStringList& ASelContactIDs, QWidget* AHandle)>;
    static void SetShowFormHook(TShowForm AHook);

    // Fills the tree, the candidates of the first node and the chosen list.
    void Prepare(bool ACloudAccount, const QStringList& ASelContactIDs);
    // The chosen list's keys in its order.
    QStringList ChosenIDs() const;

    void btnAddContactClick();
    void btnDeleteContactClick();
    void Search();
    void Clear();
    // How many searches ran (tests).
    int SearchCount() const { return FSearchCount; }
    const QString& FindText() const { return FFindText; }

    TFamContactCategory* FFamContactCategory = nullptr;
    TFamSingleContact* FFamContact = nullptr;
    TFamSingleContact* FFamSelContact = nullptr;
    QGroupBox* grpContactCategory;
    QWidget* pnlClient;
    QLineEdit* btnFind;
    QAction* btnFindSearch;
    QAction* btnFindClear;
    QGroupBox* grpClientBottom;
    QPushButton* btnAddContact;
    QPushButton* btnDeleteContact;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FindTextChanged(const QString& AText);
    void LoadSelectedNode();
    void RemoveRows(TDataMgrContact& AList, const QList<TContactRef>& AContacts);
    void ContactsDeleted(const QList<TContactRef>& AContacts);

    std::unique_ptr<TDataMgrContactCategory> FDataMgrContactCategory;
    std::unique_ptr<TDataMgrContact> FDataMgrContact;
    std::unique_ptr<TDataMgrContact> FDataMgrSelContact;
    bool FCloudAccount = true;
    QString FFindText;
    int FSearchCount = 0;
};
