#pragma once
// TSQLiteContactAuxiliary: the table class of ContactAuxiliary, the personal details (tag, sex, education, memorial day, identity document)
// of a contact, at most one row per contact keyed by ContactID. The family
// of every contact table (contacts/store/SQLite.ContactTable.h) under the
// table's own names.
#include "contacts/store/SQLite.ContactTable.h"

class TSQLiteContactAuxiliary : public TSQLiteContactTable {
public:
    explicit TSQLiteContactAuxiliary(TDMSQLite* dmSQLite) : TSQLiteContactTable(dmSQLite, ctAuxiliary) {}

    void LoadContactAuxiliary(const QStringList& contactIDs) { LoadKeys(contactIDs); }
    void LoadAllContactAuxiliary() { LoadAllRows(); }
    qint64 LoadAllContactAuxiliary(const std::function<void(const Platform::TSqlStatement&)>& perRow)
    {
        return LoadAllRows(perRow);
    }
    void LoadEmptyContactAuxiliary() { LoadEmptyRows(); }
    void LoadSyncContactAuxiliary() { LoadSyncRows(); }
};
