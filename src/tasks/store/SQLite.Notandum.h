#pragma once
// TSQLiteNotandum: the queries of the notes list on one account's task
// database: the live notes (kind 8), all of them or those inside a node's
// sub-tree (the node included). Values are bound; no ordering (the grid
// sorts). Offered as TTaskSelect (Select...) for the notes model's
// streamed load, and as loaders of the table class's query.
//
// Main thread only.
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/SQLite.TaskSelect.h"

class TSQLiteNotandum : public TSQLiteTask {
public:
    explicit TSQLiteNotandum(TDMSQLite* dmSQLite);

    static constexpr TGTDTypeSet FGTDTypeSet = GTDTypesNotandum;

    static TTaskSelect SelectNotandum();
    static TTaskSelect SelectNotandum(const QString& taskID);

    void LoadNotandum() { Open(SelectNotandum()); }
    void LoadNotandum(const QString& taskID) { Open(SelectNotandum(taskID)); }

    // Opens the query on "SELECT <every column>" + the statement.
    void Open(const TTaskSelect& select);
};
