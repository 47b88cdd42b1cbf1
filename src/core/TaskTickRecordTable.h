#pragma once
// The table of an account's task database that records what a tick of a
// row's ✓ in a list wrote (tasks/store/TaskTickRecord.h reads and writes
// it), and the triggers of the Task table that keep it true.
//
// TaskTickRecord holds one entry per row and column the tick wrote: the row
// clicked and every row below it that the tick's completion carried down
// (TickOf names the row clicked), the column (Status, CompletedPercent,
// StartDT, EndDT), the value before the tick and the value the tick wrote,
// each as stored (its storage class kept). It is this installation's own:
// the synchronisation exchanges only the tables it lists, and this is none
// of them; it travels with the file through every backup and restore.
//
// The triggers record where things happen, whoever writes (this
// installation's windows and commands, the synchronisation's merge through
// its own connection, a script):
// - a value of a listed column written with another value takes that
//   entry out (the field is no longer the tick's);
// - a status written with another value ends the row's entries, and the
//   rows the row's tick carried down keep theirs as ticks of their own;
// - a row removed (DeleteFlag set, or deleted), written anew under its key
//   or given another key takes its entries along.
// So the table never holds more than four entries a row of the Task table.
//
// Made where missing at every upgrade of a task database (the start's, a
// backup's before its restore, a repair's): a database from before gets it
// at its first opening.
#include <QString>

namespace Platform {
class TSqlDatabase;
}

namespace TaskTickRecordTable {

// "TaskTickRecord"
QString TableName();
// Whether a trigger is one of the table's.
bool Owns(const QString& trigger);
// Makes the table, its index and the Task table's triggers where missing;
// inside the caller's transaction. Needs the Task table.
void Make(Platform::TSqlDatabase& db);

} // namespace TaskTickRecordTable
