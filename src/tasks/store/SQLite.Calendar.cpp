/*
 * Builds the calendar's queries as TTaskSelect values that start from FGTDTypeSet and are narrowed
 * by status, date window or sub-tree. The Select functions run nothing themselves; Open turns a
 * selection into a statement and passes the parameters that belong to its text.
 */
#include "tasks/store/SQLite.Calendar.h"

TSQLiteCalendar::TSQLiteCalendar(TDMSQLite* dmSQLite) : TSQLiteTask(dmSQLite) {}

void TSQLiteCalendar::Open(const TTaskSelect& select)
{
    TSQLiteBase::Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
}

TTaskSelect TSQLiteCalendar::SelectTask()
{
    return TTaskSelect(FGTDTypeSet);
}

TTaskSelect TSQLiteCalendar::SelectRecurseTask(const QString& taskID)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndSubTree(taskID));
}

TTaskSelect TSQLiteCalendar::SelectTask(TProjectTaskStatusSet statusSet)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndStatus(statusSet));
}

TTaskSelect TSQLiteCalendar::SelectTask(const QString& taskID, TProjectTaskStatusSet statusSet)
{
    // Both conditions must hold: a row of the sub-tree whose status is outside statusSet is left
    // out.
    return std::move(TTaskSelect(FGTDTypeSet).AndStatus(statusSet).AndSubTree(taskID));
}

TTaskSelect TSQLiteCalendar::SelectTask(const QDateTime& beginDT, const QDateTime& endDT)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndDateWindow(beginDT, endDT));
}

TTaskSelect TSQLiteCalendar::SelectTask(const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndDateWindow(beginDT, endDT).AndSubTree(taskID));
}
