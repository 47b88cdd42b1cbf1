#pragma once
// TSQLiteContactCompany: the table class of ContactCompany, the company details
// of a contact, at most one row per contact keyed by ContactID. The family
// of every contact table (contacts/store/SQLite.ContactTable.h) under the
// table's own names.
#include "contacts/store/SQLite.ContactTable.h"

class TSQLiteContactCompany : public TSQLiteContactTable {
public:
    explicit TSQLiteContactCompany(TDMSQLite* dmSQLite) : TSQLiteContactTable(dmSQLite, ctCompany) {}

    void LoadContactCompany(const QStringList& contactIDs) { LoadKeys(contactIDs); }
    void LoadAllContactCompany() { LoadAllRows(); }
    qint64 LoadAllContactCompany(const std::function<void(const Platform::TSqlStatement&)>& perRow)
    {
        return LoadAllRows(perRow);
    }
    void LoadEmptyContactCompany() { LoadEmptyRows(); }
    void LoadSyncContactCompany() { LoadSyncRows(); }
};
