#pragma once
// TSQLiteContactMK66: the table class of ContactMK66, the the answers of the 66-item customer profile
// of a contact, at most one row per contact keyed by ContactID. The family
// of every contact table (contacts/store/SQLite.ContactTable.h) under the
// table's own names.
#include "contacts/store/SQLite.ContactTable.h"

class TSQLiteContactMK66 : public TSQLiteContactTable {
public:
    explicit TSQLiteContactMK66(TDMSQLite* dmSQLite) : TSQLiteContactTable(dmSQLite, ctMK66) {}

    void LoadContactMK66(const QStringList& contactIDs) { LoadKeys(contactIDs); }
    void LoadAllContactMK66() { LoadAllRows(); }
    qint64 LoadAllContactMK66(const std::function<void(const Platform::TSqlStatement&)>& perRow)
    {
        return LoadAllRows(perRow);
    }
    void LoadEmptyContactMK66() { LoadEmptyRows(); }
    void LoadSyncContactMK66() { LoadSyncRows(); }
};
