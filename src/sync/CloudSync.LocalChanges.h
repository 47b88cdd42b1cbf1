#pragma once
// What this installation did to each synchronised row, recorded where it
// happens: the database itself numbers every local change. A local write
// is one that leaves ClientModify 1 (the table classes, the editors, the
// recurrence pass, an upgrade that marks rows for upload, whatever
// connection it comes from); the triggers of a table give such a row the
// next number of the database's counter, kept with the row's rowid in
// "CloudSyncLocalChange". The synchronisation's own writes leave
// ClientModify 0 and get no number.
//
// The upload notes each marked row's number as it reads the row (in the
// same statement, so the number belongs to the values sent); the reset
// after the upload, or after the server said that an unheard upload was
// merged, clears a row only while its number is the one noted. Its content
// plays no part: a row changed X -> Y -> X since has a newer number.
//
// The numbers only grow within one generation (a random id drawn when the
// table is made). A table made anew (lost, left out of a repair) starts a
// new generation, and triggers made anew mean that changes in between
// were not numbered: the rows noted before then cannot be told unchanged.
#include <QString>

class TDMSQLite;

// The side table: TableName, RowNo (the row's rowid), Number. The row
// ('', 0) holds the last number given, ('', 1) the generation.
inline constexpr char CloudLocalChangeTable[] = "CloudSyncLocalChange";

struct TCloudLocalChanges {
    qint64 Generation = 0;
    // The triggers of the table were missing and are made now.
    bool MadeNow = false;
};

// Makes the side table and the table's triggers where they are missing
// (ATable: a synchronised table of the database, with ClientModify).
TCloudLocalChanges EnsureCloudLocalChanges(TDMSQLite& ADb, const QString& ATable);

// An expression of a statement over ATable (not aliased) that reads the
// current row's number, NULL when it has none.
QString CloudLocalChangeNumberSql(const QString& ATable);
