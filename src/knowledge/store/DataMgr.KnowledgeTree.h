#pragma once
// TDataMgrKnowledgeTree: the expanded nodes of the knowledge tree, in
// memory and in table KnowledgeTree of the configuration database (see
// core/DataMgr.TreeState.h). A node's key is the account ("-1" cloud, "0"
// local), "-" and the document's key; the account roots are nodes like any
// other ("-1-" + CloudRootID). The data centre owns one (slot
// dmKnowledgeTree); the loading window reads the table once, after the
// other three trees.
#include "core/DataMgr.TreeState.h"
#include "core/SQLite.TreeState.h"

#include <memory>

class TDataMgrCenter;

class TSQLiteKnowledgeTree : public TSQLiteTreeState {
public:
    explicit TSQLiteKnowledgeTree(TDMSQLite* dmSQLite);
};

class TDataMgrKnowledgeTree : public TDataMgrTreeState {
public:
    explicit TDataMgrKnowledgeTree(TDMSQLite* dmSQLite);
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    static QString KeyOf(bool cloudAccount, const QString& knowledgeID);
    // The account and key of a state key made by KeyOf; false for another.
    static bool SplitKey(const QString& key, bool& cloudAccount, QString& knowledgeID);
    void SetExpanded(bool cloudAccount, const QString& knowledgeID, bool expanded);
    bool GetExpanded(bool cloudAccount, const QString& knowledgeID) const;
};
