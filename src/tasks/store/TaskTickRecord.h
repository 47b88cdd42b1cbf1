#pragma once
// TTaskTickRecord: what a tick of a row's ✓ in a list filled in (the
// status, completion rate, start and completion time it changed, each with
// the value it had before), kept by row until the tick is taken back, so
// that the untick gives back exactly those values.
//
// The record is kept where things happen, never read from how a value
// looks:
// - the tick notes each field it changed (a field it found filled is not
//   its own);
// - every later change of the row by the user (a list cell, an editor's
//   save) takes the fields it changed out of the record: they are the
//   user's now, and the untick leaves them as they are;
// - a change of the status by anything but the tick (the user's, a
//   command's, a completion or cancellation carried down from a parent)
//   ends the record: the completion is no longer the tick's, and a later
//   untick follows the ordinary rules.
//
// One record for the whole program (every list's model of a row hears of
// the tick), held while a task view lives; main thread only.
#include <QString>
#include <QVariant>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class TTaskTickRecord {
public:
    // The fields a tick fills (TaskRules columns).
    using TFields = std::map<int, QVariant>;

    // The tick of the row: the fields it changed, with their values before.
    static void Ticked(bool cloudAccount, const QString& taskID, TFields before);
    // A change of the row not made by its tick nor its untick: the columns
    // it changed. A status among them ends the record.
    static void Changed(bool cloudAccount, const QString& taskID, const std::vector<int>& columns);
    // The records of the rows end (their status was changed for them).
    static void Forget(bool cloudAccount, const QStringList& taskIDs);
    // The untick: what is left of the record (the fields to give back, with
    // the values they had before the tick), and the record ends; nothing
    // when the row's completion is not a tick's.
    static std::optional<TFields> TakeBack(bool cloudAccount, const QString& taskID);
    // Whether the row holds a record (for tests).
    static bool Holds(bool cloudAccount, const QString& taskID);
    // Every record ends (the last task view has gone: the program ends).
    static void Clear();

private:
    static std::map<std::pair<bool, QString>, TFields>& Records();
};
