#pragma once
// TDataMgrTaskContact: the contacts linked to one task, each with its role,
// behind the contacts page of the task editors. A contact list
// (TDataMgrContact) without the questionnaire answers, with the link's
// TaskContactID, TaskID and RoleSubject (no size limit) after the contact's
// columns.
//
// - Additions and removals live in memory until SaveTaskContact, which
//   writes the task's links in one transaction and then tells every
//   registered contact-task model which contacts gained and lost the task.
// - A posted row saves the contact's changed columns onto the stored
//   contact (TDataMgrContact's in-place save; the answers this model lacks
//   keep their stored values), then OnChange is called. The role itself is
//   stored by SaveTaskContact only.
// - A contact saved elsewhere refreshes a held row; none is ever appended.
//
// Main thread only; needs the data centre connected.
#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/SQLite.TaskContact.h"

#include <functional>

class TDataMgrTaskContact : public TDataMgrContact {
public:
    TDataMgrTaskContact();

    // Replaces the rows by the task's live links with a live contact.
    void LoadTaskContact(bool cloudAccount, const QString& taskID);
    // Adds the listed live contacts of the account that the model does not
    // hold yet, each with a new link key and an empty role; the keys held
    // already are taken out of contactIDs.
    void LoadTaskContact(bool cloudAccount, const QString& taskID, QStringList& contactIDs);
    // Appends the ContactID of every row, in table order.
    void GetContactIDs(QStringList& contactIDs) const;
    // One link per row, in table order.
    void GetTaskContact(TDynTaskContact& taskContacts) const;
    // Writes the task's links (see the note above).
    void SaveTaskContact(bool cloudAccount, const QString& taskID);
    // Removes the rows of the listed contacts; nothing is written.
    void DeleteTaskContact(bool cloudAccount, const QStringList& contactIDs);

    // Called once a posted row was written and stored, with the dataset
    // (from its after-post hook: it may read the model, not move it).
    std::function<void(TMemData&)> OnChange;

    TMemField *FTaskContactID = nullptr, *FTaskID = nullptr, *FRoleSubject = nullptr;

    bool CarriesField(TContactField field) const override;

protected:
    void CreateFields() override;
    void DoBeforePost() override;
    bool AppendsNewContacts() const override { return false; }

private:
    bool FRowWritten = false;
};
