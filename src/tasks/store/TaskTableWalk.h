#pragma once
// TaskTableWalk: the walk of an account's whole task table that the project
// cache makes (the key, subject, kind and parent of every row), remembered
// so that other loads need not walk the table again. The folder tree
// (folders, projects, meetings) and the inbox select a few kinds, and no
// index leads by kind: without the walk each would read every row to find
// theirs. The walk keeps the rowids of the rows of each kind, and a select
// of a few kinds (at most a tenth of the rows; not a node's sub-tree) then
// reads only those rows, each by its rowid, in table order as a walk
// gives them (Narrow). At start the cache is loaded first, so the start
// reads the table once.
//
// What the walk saw holds only while the table is as it was: a row written
// through the connection since (of any table, temporary ones included), a
// commit of another connection or the connection opened anew ends it, and
// the loads walk the table as without it. Its own list of rowids (a
// temporary table) it writes knowingly.
//
// Main thread, as the connections it reads.
#include "tasks/store/DataMgr.TaskDefine.h"

#include <QString>

#include <functional>

class TDMSQLite;
class TTaskSelect;

namespace TaskTableWalk {

// Hands every row of the database's task table to perRow, in table order
// (a NULL text as the null text, a NULL kind as 0), and remembers the walk
// in place of an earlier one; returns the number of rows. Only the rows of
// subjectKinds come with their subject; the others' is the null text (and
// is not read).
qint64 Walk(TDMSQLite& db,
            const std::function<void(const QString& taskID, const QString& subject, int gtdType,
                                     const QString& parentID)>& perRow,
            TGTDTypeSet subjectKinds);
// The walk of the database while it holds: a number no other walk of the
// process has; 0 when none holds.
quint64 Holding(TDMSQLite& db);
// Limits the select to the rows of its kinds that a walk that holds saw,
// when they are at most a tenth of the table and the select is not a
// sub-tree's; answers whether it did.
bool Narrow(TDMSQLite& db, TTaskSelect& select);
// Whether a walk that holds found no two rows of one parent (ParentID not
// NULL, DeleteFlag not 2) with the same order index; false when it may have, or when no walk
// holds. The order-index repair then has nothing to do.
bool OrderIndexesUnique(TDMSQLite& db);
// Keeps the walk with this token (from Holding before the write) across
// writes of this connection that added or removed no row and changed no
// key, subject, kind or parent: what the walk saw still holds. A commit of
// another connection since the walk still ends it.
void KeepAcross(TDMSQLite& db, quint64 token, bool orderIndexesUnique);
// Forgets the walk of the database.
void Forget(TDMSQLite& db);

} // namespace TaskTableWalk
