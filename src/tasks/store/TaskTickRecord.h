#pragma once
// TTaskTickRecord: what a tick of a row's ✓ in a list wrote, kept in the
// account's task database (the table TaskTickRecord and the Task table's
// triggers that keep it true: core/TaskTickRecordTable.h), so that the
// untick gives back exactly that, after a restart or a crash too, and from
// a backup put back as it was when the backup was made.
//
// The record is kept where things happen, never read from how a value
// looks:
// - the tick writes it in the transaction of its save, after the rows: on
//   the row clicked each field the tick changed (status, completion rate,
//   start and completion time; a field it found filled is not its own),
//   and on every row below it that the completion carried down each field
//   that completion changed; each with the value before and the value
//   written, as stored;
// - whatever writes one of those fields with another value since (the
//   user in a list's cell or an editor, a command, the synchronisation's
//   merge through its own connection, a script) takes it out: the
//   triggers see the write. A status written with another value ends the
//   row's record (its completion is no longer the tick's, and a later
//   untick follows the ordinary rules); the rows its tick carried down
//   keep theirs, as ticks of their own. A row removed takes its record
//   along;
// - the untick of a row gives back, on the row and on the rows below it
//   that its tick carried down, each field still recorded (the value
//   before the tick), and those records end.
//
// The record is this installation's own: the synchronisation does not
// exchange it (a download that changes a field takes it out like any
// other write).
//
// Main thread; the data centre's connection of the account.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <optional>
#include <vector>

class TDMSQLite;

class TTaskTickRecord {
public:
    // Stored values by TaskRules column.
    using TFields = std::map<int, QVariant>;

    // The columns a tick writes (TaskRules columns).
    static const std::vector<int>& Columns();

    // What a view's post hands to its save (TFormMgrTaskEdit::SetTickWrite).
    struct TWrite {
        enum TKind { None, Tick, Untick };
        TKind Kind = None;
        // A tick: the columns it changed on the row clicked, and the time it
        // fills (stored seconds of the current minute), which its completion
        // fills below too.
        std::vector<int> Columns;
        qint64 FilledAt = 0;
        // An untick: it gave back the row's recorded fields (the row's
        // status among them).
        bool GivenBack = false;
    };

    // ---- the steps of a tick's save, inside its transaction
    // Before the writes: what the row and the rows below it hold.
    static void BeforeTick(TDMSQLite& db, const QString& taskID);
    // After the writes (the row's, and the completion carried down to the
    // rows carried): the record of the row's columns and of what the
    // completion changed on the rows carried.
    static void Ticked(TDMSQLite& db, const QString& taskID, const std::vector<int>& columns,
                       const QStringList& carried);

    // ---- the untick
    // What the untick gives back to the row: each field still recorded,
    // with its stored value before the tick; nothing when the row holds no
    // record.
    static std::optional<TFields> Held(TDMSQLite& db, const QString& taskID);
    // Inside the untick's save, before the row is written: gives back what
    // is recorded on the rows below the row that its tick carried down
    // (stamped as this installation's change) and ends their records;
    // answers their keys.
    static QStringList GiveBackCarried(TDMSQLite& db, const QString& taskID);
    // Inside the untick's save, after the row is written: what is left of
    // the row's record ends (the rows its tick carried down keep theirs, as
    // their own).
    static void Ended(TDMSQLite& db, const QString& taskID);

    // Whether the row holds a record (for tests).
    static bool Holds(TDMSQLite& db, const QString& taskID);
};
