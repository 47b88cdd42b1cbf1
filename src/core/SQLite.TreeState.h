#pragma once
// TSQLiteTreeState: the table class of one table of expanded tree nodes in
// the configuration database (FolderProjectTree, ProjectWBSTree,
// ContactCategoryTree, KnowledgeTree): "KeyID" (the node's key, at most 100
// characters) and "Expanded" (1 expanded; any other value reads as
// collapsed). The tables belong to the machine: rows are never stamped for
// synchronisation and never deleted.
//
// - Load opens the query on every row (fields FKeyID, FExpanded).
// - Save writes one node's state: the row of the key is updated, or added
//   when there is none, in one transaction. The query is not touched, so a
//   caller may save while it walks loaded rows.
//
// Main thread only.
#include "core/SQLite.Base.h"

#include <QString>

class TSQLiteTreeState : public TSQLiteBase {
public:
    // tableName: one of the program's tree-state tables (letters only).
    TSQLiteTreeState(TDMSQLite* dmSQLite, const QString& tableName);

    // "KeyID, Expanded".
    static QString FieldList();

    void Load();
    void Save(const QString& keyID, bool expanded);

    const QString& TableName() const { return FTableName; }

    TSQLiteFieldPtr FKeyID, FExpanded;

protected:
    void BindFields() override;

private:
    QString FTableName;
};
