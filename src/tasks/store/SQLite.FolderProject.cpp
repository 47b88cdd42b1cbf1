/*
 * Queries the folder tree in two ways. The tree itself and the filtered parent list go through a
 * TTaskSelect limited to FGTDTypeSet, while the full ancestor chain uses its own statement,
 * because that selection would drop other kinds and deleted rows.
 */
#include "tasks/store/SQLite.FolderProject.h"

TSQLiteFolderProject::TSQLiteFolderProject(TDMSQLite* dmSQLite) : TSQLiteTask(dmSQLite) {}

void TSQLiteFolderProject::Open(const TTaskSelect& select)
{
    TSQLiteBase::Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
}

TTaskSelect TSQLiteFolderProject::SelectFolderProject(bool loadCompleted)
{
    TTaskSelect select(FGTDTypeSet);
    // A cancelled folder stays in the list, whereas a cancelled project or meeting does not. The
    // outer parentheses keep the OR branches together as one condition. Each named parameter is
    // bound once, though the status names occur several times.
    if (!loadCompleted)
        select.And(QStringLiteral("((GTDType = :FolderKind AND Status <> :StatusCompleted) "
                                  "OR (GTDType = :ProjectKind AND Status NOT IN (:StatusCompleted, :StatusCancel)) "
                                  "OR (GTDType = :MeetingKind AND Status NOT IN (:StatusCompleted, :StatusCancel)))"),
                   {{QStringLiteral("FolderKind"), qlonglong(gtdFolder)},
                    {QStringLiteral("ProjectKind"), qlonglong(gtdProject)},
                    {QStringLiteral("MeetingKind"), qlonglong(gtdMeeting)},
                    {QStringLiteral("StatusCompleted"), qlonglong(tstCompleted)},
                    {QStringLiteral("StatusCancel"), qlonglong(tstCancel)}});
    return select;
}

void TSQLiteFolderProject::LoadFolderProject(bool loadCompleted)
{
    Open(SelectFolderProject(loadCompleted));
}

void TSQLiteFolderProject::LoadParentProject(const QString& taskID)
{
    TTaskSelect select(FGTDTypeSet);
    // The colon belongs to the name in the SQL text only; the parameter map has the name without
    // it.
    select.And(QStringLiteral("TaskID IN (") + GetUpRecurseSQLTaskID(QStringLiteral(":ParentChainID")) +
                   QLatin1Char(')'),
               {{QStringLiteral("ParentChainID"), taskID}});
    Open(select);
}

void TSQLiteFolderProject::LoadParentChain(const QString& taskID)
{
    TSQLiteBase::Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Task WHERE TaskID IN (") +
                          GetUpRecurseSQLTaskID(QStringLiteral(":ParentChainID")) + QLatin1Char(')'),
                      {{QStringLiteral("ParentChainID"), taskID}});
}
