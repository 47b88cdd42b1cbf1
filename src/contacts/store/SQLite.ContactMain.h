#pragma once
// TSQLiteContactMain: the table class of ContactMain, one row per contact.
// The family of every contact table (contacts/store/SQLite.ContactTable.h)
// under the table's own names, and the contact's life: DeleteFlag 0 live,
// 1 in the recycle bin, 2 removed by the user (purged by
// TSQLiteContact::CleanContact). Only ContactMain has a DeleteFlag; the
// detail rows follow it.
#include "contacts/store/SQLite.ContactTable.h"

class TSQLiteContactMain : public TSQLiteContactTable {
public:
    explicit TSQLiteContactMain(TDMSQLite* dmSQLite) : TSQLiteContactTable(dmSQLite, ctMain) {}

    void LoadContactMain(const QStringList& contactIDs) { LoadKeys(contactIDs); }
    void LoadAllContactMain() { LoadAllRows(); }
    qint64 LoadAllContactMain(const std::function<void(const Platform::TSqlStatement&)>& perRow)
    {
        return LoadAllRows(perRow);
    }
    void LoadEmptyContactMain() { LoadEmptyRows(); }
    void LoadSyncContactMain() { LoadSyncRows(); }

    // The live contacts (DeleteFlag 0).
    void LoadContactMain();
    // The same statement streamed, in the table's column order (nothing is
    // kept); returns the number of rows.
    qint64 LoadContactMain(const std::function<void(const Platform::TSqlStatement&)>& perRow);
    // The contacts in the recycle bin (DeleteFlag 1).
    void LoadRecycleContactMain();
    // Moves the contact to the recycle bin: DeleteFlag 1, UpdateDT now,
    // ClientModify 1; the detail rows are not touched. Raises the
    // local-change flag even when no row has the key. Returns the number of
    // rows changed.
    int DeleteContact(const QString& contactID);
};
