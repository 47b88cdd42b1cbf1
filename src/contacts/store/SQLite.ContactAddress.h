#pragma once
// TSQLiteContactAddress: the table class of ContactAddress, the home and company address
// of a contact, at most one row per contact keyed by ContactID. The family
// of every contact table (contacts/store/SQLite.ContactTable.h) under the
// table's own names.
#include "contacts/store/SQLite.ContactTable.h"

class TSQLiteContactAddress : public TSQLiteContactTable {
public:
    explicit TSQLiteContactAddress(TDMSQLite* dmSQLite) : TSQLiteContactTable(dmSQLite, ctAddress) {}

    void LoadContactAddress(const QStringList& contactIDs) { LoadKeys(contactIDs); }
    void LoadAllContactAddress() { LoadAllRows(); }
    qint64 LoadAllContactAddress(const std::function<void(const Platform::TSqlStatement&)>& perRow)
    {
        return LoadAllRows(perRow);
    }
    void LoadEmptyContactAddress() { LoadEmptyRows(); }
    void LoadSyncContactAddress() { LoadSyncRows(); }
};
