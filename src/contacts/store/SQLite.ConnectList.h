#pragma once
// TSQLiteConnectList: the counts of the contact-record filter tree on one
// account's task database. Each count is the number of live contacts that
// TSQLiteContact::SelectByConnectList lists for the same window kind: the
// count runs the very condition of that list (with its bound window), so
// the two never disagree; "No Record" is a NOT EXISTS, so a record without
// a contact does not empty it.
#include "core/Form.FormDefine.h"

#include <QtGlobal>

#include <array>

class TDMSQLite;

class TSQLiteConnectList {
public:
    explicit TSQLiteConnectList(TDMSQLite* dmSQLite) : FDMSQLite(dmSQLite) {}
    // Live contacts with a live contact record in the kind's window (the
    // window from the clock); 0 for the three group heads.
    qint64 LoadContactCount(TContactConnectListNodeType nodeType);
    // Live contacts without any live contact record.
    qint64 LoadUnConnectContactCount();
    // Every kind's count (indexed by the kind; 0 for the group heads) from
    // one statement: the live contacts' keys and, per live record, its
    // contact and the windows it lies in (the list's condition); the
    // distinct live contacts per window are counted here, and "No Record"
    // is the live contacts less those with a record. Equal to the counts
    // above.
    using TCounts = std::array<qint64, lctOCPastYear + 1>;
    TCounts LoadContactCounts();

private:
    TDMSQLite* FDMSQLite;
};
