#pragma once
// TSQLiteContactPhone: the table class of ContactPhone, the telephone, fax and e-mail fields
// of a contact, at most one row per contact keyed by ContactID. The family
// of every contact table (contacts/store/SQLite.ContactTable.h) under the
// table's own names.
#include "contacts/store/SQLite.ContactTable.h"

class TSQLiteContactPhone : public TSQLiteContactTable {
public:
    explicit TSQLiteContactPhone(TDMSQLite* dmSQLite) : TSQLiteContactTable(dmSQLite, ctPhone) {}

    void LoadContactPhone(const QStringList& contactIDs) { LoadKeys(contactIDs); }
    void LoadAllContactPhone() { LoadAllRows(); }
    qint64 LoadAllContactPhone(const std::function<void(const Platform::TSqlStatement&)>& perRow)
    {
        return LoadAllRows(perRow);
    }
    void LoadEmptyContactPhone() { LoadEmptyRows(); }
    void LoadSyncContactPhone() { LoadSyncRows(); }
};
