/*
 * Builds selects over the class's kinds, narrowed by sub-tree, status set, date window or text,
 * and opens one as a query. A select carries both its FROM text and its parameters, so Open must
 * pass the two from the same object.
 */
#include "tasks/store/SQLite.ProjectWBS.h"

TSQLiteProjectWBS::TSQLiteProjectWBS(TDMSQLite* dmSQLite) : TSQLiteTask(dmSQLite) {}

void TSQLiteProjectWBS::Open(const TTaskSelect& select)
{
    // The qualified name reaches the base's Open for text and parameters, which the Open declared
    // in this class hides.
    TSQLiteBase::Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
}

TTaskSelect TSQLiteProjectWBS::SelectTask()
{
    return TTaskSelect(FGTDTypeSet);
}

TTaskSelect TSQLiteProjectWBS::SelectRecurseTask(const QString& taskID)
{
    // std::move passes the end of the chain on as an rvalue, so the result can be moved.
    return std::move(TTaskSelect(FGTDTypeSet).AndSubTree(taskID));
}

TTaskSelect TSQLiteProjectWBS::SelectTask(TProjectTaskStatusSet statusSet)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndStatus(statusSet));
}

TTaskSelect TSQLiteProjectWBS::SelectTask(const QString& taskID, TProjectTaskStatusSet statusSet)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndStatus(statusSet).AndSubTree(taskID));
}

TTaskSelect TSQLiteProjectWBS::SelectTask(const QDateTime& beginDT, const QDateTime& endDT)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndDateWindow(beginDT, endDT));
}

TTaskSelect TSQLiteProjectWBS::SelectTask(const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndDateWindow(beginDT, endDT).AndSubTree(taskID));
}

TTaskSelect TSQLiteProjectWBS::SelectFindTask(const QString& text)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndText(text));
}
