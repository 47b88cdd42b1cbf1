#pragma once
// TSQLiteContactUser: the table class of ContactUser, the the six free fields
// of a contact, at most one row per contact keyed by ContactID. The family
// of every contact table (contacts/store/SQLite.ContactTable.h) under the
// table's own names.
#include "contacts/store/SQLite.ContactTable.h"

class TSQLiteContactUser : public TSQLiteContactTable {
public:
    explicit TSQLiteContactUser(TDMSQLite* dmSQLite) : TSQLiteContactTable(dmSQLite, ctUser) {}

    void LoadContactUser(const QStringList& contactIDs) { LoadKeys(contactIDs); }
    void LoadAllContactUser() { LoadAllRows(); }
    qint64 LoadAllContactUser(const std::function<void(const Platform::TSqlStatement&)>& perRow)
    {
        return LoadAllRows(perRow);
    }
    void LoadEmptyContactUser() { LoadEmptyRows(); }
    void LoadSyncContactUser() { LoadSyncRows(); }
};
