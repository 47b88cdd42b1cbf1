#pragma once
// TSQLiteFolderProject: the queries of the folder tree on one account's task
// database: the live folders, projects and meetings (all of them, or only
// the open ones), and the chain of a task's ancestors.
//
// As with TSQLiteNextAction, each list is offered as a TTaskSelect for the
// streaming load of the folder/project model and as a loader that opens the
// table class's query. Every value is bound. No statement has an ordering.
//
// Main thread only.
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/SQLite.TaskSelect.h"

class TSQLiteFolderProject : public TSQLiteTask {
public:
    explicit TSQLiteFolderProject(TDMSQLite* dmSQLite);

    // Folders, projects and meetings.
    static constexpr TGTDTypeSet FGTDTypeSet = GTDTypesFolderProject;

    // loadCompleted: every live folder, project and meeting; otherwise
    // folders that are not completed and projects and meetings that are
    // neither completed nor cancelled.
    static TTaskSelect SelectFolderProject(bool loadCompleted);
    void LoadFolderProject(bool loadCompleted);
    // The live folders, projects and meetings among the task and its
    // ancestors, in no particular order.
    void LoadParentProject(const QString& taskID);
    // The task and every ancestor it has, of every kind and DeleteFlag, in
    // no particular order. Ends on a ParentID cycle.
    void LoadParentChain(const QString& taskID);

private:
    void Open(const TTaskSelect& select);
};
