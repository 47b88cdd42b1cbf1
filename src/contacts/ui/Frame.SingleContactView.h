#pragma once
// TFamSingleContact: a read-only contact list of the contact picker, over a
// contact list (TDataMgrContact) its host owns.
//
// - The column set of the contact grids; no in-place editing, whole rows
//   selected. The layout is read from the contact grid's layout file and
//   never written; the grouping follows the hidden option ContactView.
// - Loads: a tree node (an account root lists its live contacts, a
//   category its contacts and those of the categories below it) or a
//   search over both accounts. After a load the groups open and the
//   first row is focused.
// - Rows of another account than the host's (SetAccount) are drawn in the
//   grey-text colour: the picker lists them in a search but never chooses
//   them.
// - New, Edit and Delete go through TContactOpener. New takes the account
//   and category the host names (NewContactTarget); Delete deletes from
//   this frame's own list and tells the host which contacts went.
// Main thread only; needs the data centre.
#include "contacts/store/ContactCategoryData.h"
#include "contacts/ui/ContactOpener.h"
#include "core/UnvisibleOptions.h"
#include "forms/Frame.GridFrame.h"

#include <functional>
#include <utility>

class QAction;
class QMenu;
class TDataMgrContact;

class TFamSingleContact : public TFamGrid {
    Q_OBJECT
public:
    explicit TFamSingleContact(QWidget* AOwner = nullptr);

    TDataMgrContact* DataMgrContact() const { return FDataMgrContact; }
    void SetDataMgrContact(TDataMgrContact* AValue) { FDataMgrContact = AValue; }
    // The account whose rows are drawn normally.
    void SetAccount(bool ACloudAccount) { FCloudAccount = ACloudAccount; }
    TContactViewType ContactView() const { return FContactView; }

    void InitFrameState();
    void tvContactCategoryChange(const TContactCategoryData* ANode);
    void Find(const QString& AText);
    // Binds the grid to the list (once), opens the groups, focuses the
    // first row.
    void Bind();

    // The selected data rows in selection order (group rows left out).
    QList<TContactRef> SelectedContacts() const;

    void brbNewContactClick();
    void brbEditContactClick();
    void brbDeleteContactClick();

    // The account and category a new contact gets.
    std::function<std::pair<bool, QString>()> NewContactTarget;
    // Called after contacts of the selection were deleted.
    std::function<void(const QList<TContactRef>&)> OnContactsDeleted;

    QMenu* pmContent;
    QAction* brbNewContact;
    QAction* brbEditContact;
    QAction* brbDeleteContact;

private:
    TDataMgrContact* FDataMgrContact = nullptr;
    TContactViewType FContactView = cntNone;
    bool FCloudAccount = true;
};
