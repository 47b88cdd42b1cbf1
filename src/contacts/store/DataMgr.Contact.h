#pragma once
// TDataMgrContact: a list of whole contacts of either account in an
// in-memory table that a grid shows: the shared list of the data centre
// (slot dmContact), the picker's two lists, the import's private list.
// TDataMgrContactNameExists: an index of such a list by full name.
//
// Rows
// - The columns are the 150 fields of the joined view (ContactDefine.h) in
//   their order, with HomeDetailAddress after HomeZipCode and
//   CompanyDetailAddress after CompanyZipCode, then CloudAccount. Texts
//   have no size limit; dates are date-times where NULL is the only empty
//   date (a birthday before 1970 is a date).
// - The dataset's key {CloudAccount, ContactID} ("1-" + key for a cloud
//   row) is the row index: every row is found by it, rows a caller
//   appended included.
// - Loads stream the joined statement straight into the dataset; the
//   dataset object stays across loads, so views stay bound. Reload runs
//   the last load again (after a restore).
// - Every fill (from a query row, a buffer or another list) gives the same
//   cells: a refill keeps the row's key, the detail addresses are computed
//   from the row's own parts (ComputeDetailAddress).
//
// In-place save (a row posted by a grid or a caller)
// - Writes the columns the post changed (posting values against the row's
//   stored values) onto the contact as the database holds it, read inside
//   the save's transaction; every other column keeps its stored value, so
//   a stale list never writes old values back. Only the rows of the tables
//   holding a changed column and the ContactMain row are written (UpdateDT
//   now, ClientModify 1); the others stay byte for byte, and a post that
//   changed no contact column (a role) writes nothing. Announced
//   (SyncUpdate) with this list as the announcer. The posted
//   row then shows the contact as stored. A failing save rejects the post:
//   nothing is written and the row stays in edit state.
// - Detached during loads, Clone and the reactions.
//
// Reactions (IContactSyncReceiver): a closed list ignores them; a buffer
// whose DeleteFlag is not 0 changes nothing. A list loaded by one of the
// loads above keeps to what it was loaded for: a saved contact (new or
// changed) is held afterwards exactly when a fresh load of the same list
// would hold it now (the load's own selects, asked of that contact on its
// account's database): it is appended or refreshed when they take it, and
// leaves when they no longer do (a new contact saved while a category is
// shown has no category, so it does not join that category's list). Any
// other list (filled by Clone, or by a subclass's own load) refreshes a
// held row and appends a new contact when AppendsNewContacts. One that
// arrives while a row of the list is being edited or posted is kept (with
// a copy of the buffer) and applied once the list is free: at its next
// reaction or from the event loop, so that a pending grid edit is never
// posted behind the in-place save's back.
// Many contacts announced by key (SyncUpdateContacts) are read once, in
// one statement per select, and applied in one update bracket (the views
// hear one change): a loaded list then holds each of them exactly when a
// fresh load would, with the cells such a load gives; any other list
// refreshes the held rows of live ones.
//
// Main thread only; needs the data centre connected.
#include "contacts/store/ContactDefine.h"
#include "contacts/store/ContactEditData.h"
#include "contacts/store/SQLite.Contact.h"
#include "core/DataMgr.Base.h"
#include "core/DataMgr.SyncReceiver.h"
#include "core/Form.FormDefine.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDataMgrCenter;
class TFormMgrContactEdit;

class TDataMgrContact : public TDataMgrBase, public IContactSyncReceiver {
public:
    TDataMgrContact();
    ~TDataMgrContact() override;

    // The factory of the data centre's slot dmContact.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    // ---- loads (each replaces every row)
    void LoadContact(bool cloudAccount);
    // The live contacts among the keys; an empty list runs no query.
    void LoadContact(bool cloudAccount, const QStringList& contactIDs);
    // The live contacts linked to the category or any category below it.
    void LoadContact(bool cloudAccount, const QString& contactCategoryID);
    void LoadContactByTag(bool cloudAccount, const QString& tag);
    void LoadContactByCompany(bool cloudAccount, const QString& company);
    void LoadContactByJobTitle(bool cloudAccount, const QString& jobTitle);
    void LoadContactByStar(bool cloudAccount, TStarType starType);
    void LoadContactByAddress(bool cloudAccount, const QString& province, const QString& city);
    void LoadContactByConnectList(bool cloudAccount, TContactConnectListNodeType nodeType);
    // Both accounts: cloud rows first, then local rows.
    void FindContact(const QString& text);
    // The last load again; nothing before the first one.
    void Reload();

    // ---- rows
    static QString GetHashKey(bool cloudAccount, const QString& contactID);
    // Makes the row current; false (cursor unchanged) when not held.
    bool LocateContact(bool cloudAccount, const QString& contactID);
    // Whether the row is held; the cursor does not move.
    bool ExistsContact(bool cloudAccount, const QString& contactID) const;
    // A new buffer filled from the held row (efsEdit); false (and
    // contactEdit left alone) when not held.
    bool GetContactEdit(bool cloudAccount, const QString& contactID, std::unique_ptr<TFormMgrContactEdit>& contactEdit);
    // The values of a new contact on the row the caller appended: a new
    // key, Star 3, no birthday or remembered date, the flags off,
    // DeleteFlag 0, created and updated now, ClientModify, the account.
    void AssignedInitialValue(bool cloudAccount);
    // Appends a copy of each listed contact of the account that source
    // holds (in list order; keys source lacks are skipped, no duplicate
    // check here).
    void Clone(TDataMgrContact& source, bool cloudAccount, const QStringList& contactIDs);

    // Whether in-place saves announce (true after creation).
    bool SyncUpdate() const { return FSyncUpdate; }
    void SetSyncUpdate(bool value) { FSyncUpdate = value; }

    // ---- IContactSyncReceiver
    void SyncUpdateContact(TDataMgrBase* contactEdit) override;
    void SyncDeleteContact(bool cloudAccount, const QString& contactID) override;
    void SyncUpdateContacts(bool cloudAccount, const QStringList& contactIDs) override;

    // ---- fills (the row being edited or appended)
    // From another contact dataset's current row (a list or a buffer): the
    // fields of the same name; the key only when the row has none; dates
    // copied when valid; then the detail addresses.
    void FillRowFrom(const TMemData& source);
    // The detail address of six parts (country, province, city, county,
    // address, postcode): each of the first five that is not blank and one
    // blank, then the postcode when not blank.
    static QString DetailAddress(const std::array<QString, 6>& parts);

    // Whether this model carries the field (the task-contact model leaves
    // the questionnaire answers out).
    virtual bool CarriesField(TContactField field) const;

    TMemField* Field(TContactField field) const { return FFields[size_t(field)]; }
    TMemField *FHomeDetailAddress = nullptr, *FCompanyDetailAddress = nullptr, *FCloudAccount = nullptr;

protected:
    void CreateFields() override;
    // The in-place save; the task-contact model adds its own step.
    virtual void DoBeforePost();
    // Whether a contact saved new elsewhere joins this list (the
    // task-contact model holds the task's links only).
    virtual bool AppendsNewContacts() const { return true; }
    // Computes both detail addresses of the row being edited or appended.
    void ComputeDetailAddresses();
    // Replaces every row by the selects' rows, each on its account.
    void LoadSelects(std::vector<std::pair<bool, TContactSelect>> selects);
    // Appends the rows of one select of one account (inside a load).
    int AppendSelect(bool cloudAccount, const TContactSelect& select);
    // Computes the detail addresses of the rows after the first before
    // ones, just loaded (inside the load's update bracket).
    void ComputeLoadedDetailAddresses(int before);
    // The in-place save is attached from the first load on.
    void MarkLoaded() { FLoaded = true; }
    // Keeps the in-place save detached and views' updates collected for a
    // scope; nestable.
    class TDetachScope {
    public:
        explicit TDetachScope(TDataMgrContact& owner);
        ~TDetachScope();
        TDetachScope(const TDetachScope&) = delete;
        TDetachScope& operator=(const TDetachScope&) = delete;

    private:
        TDataMgrContact& FOwner;
    };
    bool Detached() const { return FDetachDepth > 0; }
    // Writes the posting row's changes (see the note above); fills the row
    // from the stored contact afterwards.
    void SaveChangedColumns();

    std::array<TMemField*, cfCount> FFields{};

private:
    void ApplyUpdate(const TFormMgrContactEdit& edit);
    void ApplyDelete(bool cloudAccount, const QString& contactID);
    void ApplyUpdates(bool cloudAccount, const QStringList& contactIDs);
    bool Busy() const;
    void Defer(std::function<void()> reaction);
    void FlushDeferred();

    bool FSyncUpdate = true;
    std::vector<std::function<void()>> FDeferred;
    // Shared with queued event-loop calls, which find it false once this
    // list is gone.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    int FDetachDepth = 0;
    // Whether a reload would list the contact (FScoped lists only).
    bool ListsNow(bool cloudAccount, const QString& contactID) const;

    std::vector<std::pair<bool, TContactSelect>> FLastSelects;
    bool FLoaded = false;
    // Loaded by LoadSelects: FLastSelects decide which contacts belong.
    bool FScoped = false;
};

// The rows of a contact list by full name, exactly as stored (letter case
// and surrounding blanks count); rows with a blank full name are left out.
class TDataMgrContactNameExists {
public:
    // Indexes every row of the list in list order (the first row of a name
    // wins).
    void LoadBookmark(const TDataMgrContact& dataMgrContact);
    // Indexes one row (one the caller appended after LoadBookmark); a name
    // already indexed keeps its first row.
    void AddBookmark(const QString& fullName, const TBookmark& bookmark);
    // The list's current row.
    void AddBookmark(const TDataMgrContact& dataMgrContact);
    // The row of that exact name; empty when none.
    TBookmark GetBookmark(const QString& fullName) const;

private:
    QHash<QString, TBookmark> FNameHashBookmark;
};
