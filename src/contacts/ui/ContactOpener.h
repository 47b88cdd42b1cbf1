#pragma once
// TContactOpener: the one way contacts are opened for editing, created and
// deleted by the contact grid, the contact picker and the birthday
// pop-ups, so that every path asks for open editors the same way.
//
// Opening
// - A stored contact: first TEditFormMgrCenter::ExistsShow with its key,
//   which brings an open editor of it to the front; otherwise a buffer of
//   it (from the caller's list, or from the account's database for the
//   pop-ups) goes to the contact editor, which owns it from then on.
// - A new contact: a buffer from NewContactEdit with the account and the
//   category given.
// - The contact editor registers its ShowForm here as it is built; until
//   then a request is written to the log and its buffer freed.
// - A new contact record of a contact goes to the contact-record editor
//   through TRecordEditors, at the top level of its account.
//
// Deleting (DeleteContacts)
// - Every contact of the selection is checked against open editors before
//   anything is deleted; the first open one comes to the front and nothing
//   is deleted.
// - Then the contacts go to the recycle bin one by one under a progress
//   window that is modal and repaints only: no click or key reaches the
//   program while the loop runs, and the list's display is suspended
//   until the end. Requests to open a contact still to be deleted are
//   refused meanwhile, and a second delete while one runs does nothing.
//
// Main thread only; needs the data centre.
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TDataMgrContact;
class TFormMgrContactEdit;
struct TRemindModuleHooks;

// A contact of a list by its account and key.
struct TContactRef {
    bool CloudAccount = false;
    QString ContactID;
};

class TContactOpener {
public:
    // Shows the contact editor on the buffer; the window owns it.
    using TShowForm = std::function<void(std::unique_ptr<TFormMgrContactEdit> AContactEdit)>;
    using TExistsShow = std::function<bool(const QString& AKey)>;

    enum class TOpened { Nothing, BroughtToFront, Editor };

    // An empty form takes the registration back.
    void RegisterShowForm(TShowForm AShowForm) { FShowForm = std::move(AShowForm); }
    bool Registered() const { return bool(FShowForm); }
    // Replaces ExistsShow and the log (tests); empty: the program's.
    void SetExistsShow(TExistsShow AExistsShow) { FExistsShow = std::move(AExistsShow); }
    void SetLog(std::function<void(const QString&)> ALog) { FLog = std::move(ALog); }

    // A contact the list holds.
    TOpened EditContact(TDataMgrContact& AList, bool ACloudAccount, const QString& AContactID);
    // A contact read from its account's database (a contact in the recycle
    // bin opens too; a removed or missing one opens nothing).
    TOpened EditStoredContact(bool ACloudAccount, const QString& AContactID);
    // ANewContactID, when given, gets the new contact's key.
    TOpened NewContact(bool ACloudAccount, const QString& AContactCategoryID, QString* ANewContactID = nullptr);
    // A new contact record of the contact, at the top level of its account.
    void NewConnectList(bool ACloudAccount, const QString& AContactID);
    // Hands a buffer to the editor (logs and frees it while none is
    // registered).
    TOpened ShowForm(std::unique_ptr<TFormMgrContactEdit> AContactEdit);

    // False (nothing deleted) when one of them is open in an editor or a
    // delete is running; the list is the one whose rows go.
    bool DeleteContacts(QWidget* AOwner, TDataMgrContact& AList, const QList<TContactRef>& AContacts);
    bool Deleting() const { return FDeleting; }

    // ShowContactEdit of the reminder module (the birthday pop-up's link).
    void FillRemindHooks(TRemindModuleHooks& AHooks);

private:
    bool ExistsShow(const QString& AKey) const;
    bool PendingDelete(bool ACloudAccount, const QString& AContactID) const;
    void Log(const QString& ALine) const;

    TShowForm FShowForm;
    TExistsShow FExistsShow;
    std::function<void(const QString&)> FLog;
    bool FDeleting = false;
    QSet<QString> FPendingDelete;
};

// The program's opener.
TContactOpener& ContactOpener();
