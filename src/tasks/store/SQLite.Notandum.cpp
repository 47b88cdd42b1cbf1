/*
 * Builds the selects for notes, all or within one node's sub-tree, and opens a select by putting
 * the field list before its FROM part.
 */
#include "tasks/store/SQLite.Notandum.h"

TSQLiteNotandum::TSQLiteNotandum(TDMSQLite* dmSQLite) : TSQLiteTask(dmSQLite) {}

void TSQLiteNotandum::Open(const TTaskSelect& select)
{
    TSQLiteBase::Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
}

TTaskSelect TSQLiteNotandum::SelectNotandum()
{
    return TTaskSelect(FGTDTypeSet);
}

TTaskSelect TSQLiteNotandum::SelectNotandum(const QString& taskID)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndSubTree(taskID));
}
