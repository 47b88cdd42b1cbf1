#pragma once
// TSQLiteContactCategoryLink: the table ContactCategoryLink of one
// account's task database, the memberships of contacts in categories. Rows
// are never deleted: a membership removed keeps its row at DeleteFlag 1.
//
// A link names a category of its own database: the saves pass over an
// account root key and skip (and report) a key that has no ContactCategory
// row here, whatever its DeleteFlag.
//
// Main thread only.
#include "core/SQLite.Base.h"

#include <QStringList>

class TSQLiteContactCategoryLink : public TSQLiteBase {
public:
    explicit TSQLiteContactCategoryLink(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite) {}

    static QString FieldList();

    void Load(const QString& contactID); // every row of the contact
    void LoadAllContactCategoryLink();
    // An empty list leaves the query as it was.
    void LoadContactCategoryLink(const QStringList& contactCategoryLinkIDs);
    void LoadEmptyContactCategoryLink();
    void LoadSyncContactCategoryLink();

    // Makes the contact's memberships equal the list, in one transaction:
    // a listed pair's row is revived (or appended), every other row of the
    // contact gets DeleteFlag 1 and is stamped. Returns the skipped keys.
    QStringList Save(const QString& contactID, const QStringList& contactCategoryIDs);
    // Adds one membership: the pair's row is reused (revived when removed),
    // else appended. Returns the skipped key (empty when linked).
    QStringList Save(const QString& contactID, const QString& contactCategoryID);
    // The same in the caller's open transaction, without a savepoint of
    // its own (see TSQLiteContact::WriteContactEdit).
    QStringList Write(const QString& contactID, const QString& contactCategoryID);
    // The synchronisation copy of value's current row under its key:
    // UpdateDT now, ClientModify 0, the flag not raised.
    void AssignedValue(const TSQLiteContactCategoryLink& value);
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FContactCategoryLinkID, FContactID, FContactCategoryID, FDeleteFlag, FCreateDT, FUpdateDT,
        FClientModify;

protected:
    void BindFields() override;

private:
    bool CategoryExists(const QString& contactCategoryID);
};
