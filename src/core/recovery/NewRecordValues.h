#pragma once
// The values the program gives a new record of each of its tables (its own
// code of a new task, reminder, dream ...), by table and column: what a
// repaired row gets where its own value did not read (DatabaseRepair.h;
// each value so given is noted in the repaired file: RepairedCloudRows.h).
//
// A record of which nothing but its key and place read is so a record the
// program shows: a task is an inbox item (收集) without subject (the kind of
// a task whose kind is unknown) with the status of a new task; a reminder
// is set at a time that is not set (listed, never due). Every synchronised
// table's row is made now, live and with nothing to upload (the repair
// typed nothing of the user's); but a record of a kind the recycle bin
// lists whose deletion state did not read may have been deleted: it is
// kept in the recycle bin, where the user sees it and decides, marked as a
// change of this machine, so that a removal not synchronised yet still goes
// up (DeletedWhenUnknown).
//
// No widget; any thread.
#include <QString>
#include <QVariant>

#include <optional>

// What the program gives a new record of table in column, where it gives
// one: an integer (qint64) or a text (QString, empty); nothing where the
// program gives the column no value of its own. now: the time of the
// record's making, in stored seconds.
std::optional<QVariant> NewRecordValue(const QString& table, const QString& column, qint64 now);

// Whether a row of the table whose deletion state (DeleteFlag) did not read
// goes into the recycle bin (DeleteFlag 1, ClientModify 1) instead of
// NewRecordValue's: a table whose records the recycle bin lists.
bool DeletedWhenUnknown(const QString& table);
