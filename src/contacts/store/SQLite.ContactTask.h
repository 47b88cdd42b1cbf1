#pragma once
// TSQLiteContactTask: the tasks of one contact on an account's task
// database: the live Task rows that are the contact's records
// (ConnectContactID) or that a live TaskContact link names it in. A link
// taken off its task (DeleteFlag 1) no longer counts. Task's column list
// and field handles (TSQLiteTask).
//
// Main thread only.
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/SQLite.TaskSelect.h"

class TSQLiteContactTask : public TSQLiteTask {
public:
    explicit TSQLiteContactTask(TDMSQLite* dmSQLite) : TSQLiteTask(dmSQLite) {}

    // Opens the contact's tasks, every kind.
    void LoadContactTask(const QString& contactID);

    // The same rows as a view's select (every kind 0 to 10), for the
    // contact-task model's load and scope.
    static TTaskSelect SelectContactTask(const QString& contactID);
    // "(ConnectContactID = :ContactTaskContact OR TaskID IN (SELECT TaskID
    // FROM TaskContact WHERE ContactID = :ContactTaskContact AND DeleteFlag
    // = 0))".
    static QString ContactCondition();
};
