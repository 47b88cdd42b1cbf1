#pragma once
// The values the program gives a new record of each of its tables (its own
// code of a new task, reminder, dream ...), by table and column: what a
// repaired row gets where its own value did not read (DatabaseRepair.h;
// each value so given is noted in the repaired file: RepairedCloudRows.h).
//
// A record of which nothing but its key and place read is so a record the
// program shows: a task is an inbox item (收集) without subject (the kind of
// a task whose kind is unknown), live, with the status of a new task; a
// reminder is set at a time that is not set (listed, never due). Every
// synchronised table's row is live, made now, and has nothing to upload
// (the repair typed nothing of the user's).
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
