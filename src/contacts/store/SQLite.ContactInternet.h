#pragma once
// TSQLiteContactInternet: the table class of ContactInternet, the web site and instant-messaging accounts
// of a contact, at most one row per contact keyed by ContactID. The family
// of every contact table (contacts/store/SQLite.ContactTable.h) under the
// table's own names.
#include "contacts/store/SQLite.ContactTable.h"

class TSQLiteContactInternet : public TSQLiteContactTable {
public:
    explicit TSQLiteContactInternet(TDMSQLite* dmSQLite) : TSQLiteContactTable(dmSQLite, ctInternet) {}

    void LoadContactInternet(const QStringList& contactIDs) { LoadKeys(contactIDs); }
    void LoadAllContactInternet() { LoadAllRows(); }
    qint64 LoadAllContactInternet(const std::function<void(const Platform::TSqlStatement&)>& perRow)
    {
        return LoadAllRows(perRow);
    }
    void LoadEmptyContactInternet() { LoadEmptyRows(); }
    void LoadSyncContactInternet() { LoadSyncRows(); }
};
