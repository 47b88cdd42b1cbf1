/*
 * Answers look-ups of a tree's expanded states from a hash, while a short-lived TSQLiteTreeState,
 * built anew in each call that needs the table, loads and saves the rows.
 */
#include "core/DataMgr.TreeState.h"

#include "core/SQLite.TreeState.h"

TDataMgrTreeState::TDataMgrTreeState(TDMSQLite* dmSQLite, const QString& tableName)
    : FDMSQLite(dmSQLite), FTableName(tableName)
{
    // Refuses a bad name now rather than at the first write.
    TSQLiteTreeState check(dmSQLite, tableName);
}

void TDataMgrTreeState::Load()
{
    TSQLiteTreeState table(FDMSQLite, FTableName);
    table.Load();
    TSQLiteQuery& query = table.Query();
    // Only a stored 1 loads as expanded; a row replaces the state held for its key.
    for (query.First(); !query.Eof(); query.Next())
        FHashTable.insert(table.FKeyID->AsString(), table.FExpanded->AsLargeInt() == 1);
}

void TDataMgrTreeState::SetExpandedKey(const QString& keyID, bool expanded)
{
    // A collapse keeps its key with false, so Count includes it and ExpandedKeys must filter.
    FHashTable.insert(keyID, expanded);
    TSQLiteTreeState(FDMSQLite, FTableName).Save(keyID, expanded);
}

bool TDataMgrTreeState::GetExpandedKey(const QString& keyID) const
{
    return FHashTable.value(keyID, false);
}

QStringList TDataMgrTreeState::ExpandedKeys() const
{
    QStringList keys;
    for (auto it = FHashTable.cbegin(); it != FHashTable.cend(); ++it)
        if (it.value())
            keys << it.key();
    return keys;
}

QString TDataMgrTreeState::AccountKey(bool cloudAccount)
{
    // Stored keys begin with this text: changing it would orphan saved states.
    return cloudAccount ? QStringLiteral("-1") : QStringLiteral("0");
}
