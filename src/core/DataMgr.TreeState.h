#pragma once
// TDataMgrTreeState: the expanded nodes of one tree, in memory and in its
// table of the configuration database (TSQLiteTreeState). The data centre
// keeps one per tree (folder/project, work breakdown, contact categories,
// knowledge) for the life of the program; each tree reads the states while
// it builds itself and records every expand and collapse at once.
//
// - Load reads every stored state once at start; it adds to what is held
//   (a later Load does not forget earlier states).
// - SetExpandedKey records the state in memory, then writes it. A write
//   that fails raises; the state in memory stays as set.
// - GetExpandedKey answers from memory, with no query: false for a key
//   never set.
// - Keys start with the account as the run-time wrote a Boolean: "-1" for
//   the cloud account, "0" for the local one (AccountKey), then "-" and
//   what the tree adds; the subclasses build them.
//
// The manager holds no rows in its in-memory table; it is a data manager
// so that the data centre can own it in its slot. Main thread only.
#include "core/DataMgr.Base.h"

#include <QHash>
#include <QString>
#include <QStringList>

class TDMSQLite;

class TDataMgrTreeState : public TDataMgrBase {
public:
    // dmSQLite: the configuration database's module (not owned; it need
    // not be connected yet).
    TDataMgrTreeState(TDMSQLite* dmSQLite, const QString& tableName);

    void Load();
    void SetExpandedKey(const QString& keyID, bool expanded);
    bool GetExpandedKey(const QString& keyID) const;
    // How many states are held.
    int Count() const { return int(FHashTable.size()); }
    // The keys whose state is expanded, in no order.
    QStringList ExpandedKeys() const;

    // "-1" for the cloud account, "0" for the local one.
    static QString AccountKey(bool cloudAccount);
    const QString& TableName() const { return FTableName; }

private:
    TDMSQLite* FDMSQLite;
    QString FTableName;
    QHash<QString, bool> FHashTable;
};
