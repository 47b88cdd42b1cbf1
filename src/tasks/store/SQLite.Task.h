#pragma once
// TSQLiteTask: the table class of Task, every item of the time-management
// side (folders, projects, meetings, inbox items, awaited items, tasks,
// delegations, notes, recurring templates, contact records) in one account's
// task database, arranged in one tree by ParentID and OrderIndex.
//
// Reading
// - Every loader opens the query (Query(), the field handles FTaskID ...
//   FConnectContactID) on the full column list, except LoadHashTask. A
//   column the statement did not select leaves its handle empty. LoadAll
//   also has a streaming form for whole-table loads into a caller's storage.
// - Keys are never pasted into SQL: single keys are bound, lists go through
//   a temporary key list (core/SQLite.KeyList.h), so a list has no
//   length limit and any text is a key.
//
// Writing
// - Every operation that writes runs in one transaction of the module (a
//   savepoint inside a caller's transaction): when it fails half-way the
//   database is as it was and the error propagates (a tree operation also
//   closes the query).
// - Local writes stamp each written row (UpdateDT now, ClientModify 1) and
//   raise the data centre's local-change flag (MarkClientDataChange). The
//   synchronisation copy AssignedValue stamps ClientModify 0 and leaves the
//   flag alone.
// - A tree operation that changes rows leaves the query open on exactly the
//   rows it wrote, with their new values, in the order it selected them
//   (parents before children), on the first of them, and returns their
//   keys; the edit buffers and data managers announce them. Nothing here
//   announces anything. The single-row writes (SaveTaskEdit, PostSQLite,
//   AssignedValue) and CleanTask leave the query as it was, so a caller may
//   write while it walks the rows it loaded.
//
// The tree
// - A top-level row stores ParentID NULL or an empty text. In memory the
//   account roots (CloudRootID, LocalRootID) stand for "no parent": every
//   operation taking a parent treats a blank text or a root key as the top
//   level, and a root key is never written to disk.
// - Sub-trees and ancestor chains are recursive queries over ParentID: any
//   depth, any number of starting keys, and they end on a ParentID cycle
//   that synchronised data may contain. Rows of every DeleteFlag belong to
//   both. Key comparisons in SQL are exact, as stored.
//
// Main thread only. Nothing is cached between calls.
#include "core/FieldChanges.h"
#include "core/SQLite.Base.h"
#include "tasks/store/DataMgr.TaskDefine.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

// One Task row as stored: NULL is an invalid QVariant, integers qlonglong,
// amounts double, texts QString. The unit of the single-row writes.
struct TSQLiteTaskRow {
    QVariant TaskID, Subject, GTDType, ProjectType, Context, Flagging, Status, CompletedPercent, EstimatedTime,
        StartDT, ScheduleDT, EndDT, Quadrant, Tag, Remark, RemindCheck, RemindDT, PreRemindMinute, InMoney, OutMoney,
        Energy, ParentID, OrderIndex, ContactID, ContactName, DeleteFlag, CreateDT, UpdateDT, ClientModify, RemindID,
        ConnectContactID;

    // The values as named statement parameters (":TaskID" ... ).
    QVariantMap Params() const;
};

// What an edit buffer hands to SaveTaskEdit: its row in the buffer's form
// (dates as wall-clock date-times, invalid = none; flags as Booleans). The
// coded values are QVariants so that NULL and out-of-range values reach the
// checks as they are.
struct TTaskEditData {
    TEditFormState EditFormState = efsNew;
    QString TaskID;
    QString Subject;
    QVariant GTDType;
    QVariant ProjectType;
    QString Context;
    bool Flagging = false;
    QVariant Status;
    QVariant CompletedPercent;
    int EstimatedTime = -1;
    QDateTime StartDT;
    QDateTime ScheduleDT;
    QDateTime EndDT;
    QVariant Quadrant;
    QString Tag;
    QString Remark;
    bool RemindCheck = false;
    QDateTime RemindDT;
    int PreRemindMinute = 0;
    QVariant InMoney;  // NULL: no amount
    QVariant OutMoney; // NULL: no amount
    QString Energy;
    QString ParentID;
    int OrderIndex = 0;
    QString ContactID;
    QString ContactName;
    int DeleteFlag = 0;
    QDateTime CreateDT;
    QString RemindID;
    QString ConnectContactID;
    // The columns the program filled from what the row held, not the user
    // (a date filled where it was empty as the task was completed): where
    // a repair gave what was there, the value filled is the repair's too.
    QStringList Filled;
};

// One stored value as SQLite keeps it: its storage class (a
// Platform::TSqlStatement::SqlInteger ...) and its value, a text's or a
// blob's bytes as they are.
struct TStoredCell {
    int Class = 0;
    qint64 Integer = 0;
    double Real = 0;
    QByteArray Bytes;
    bool operator==(const TStoredCell&) const = default;
};

// Rows of the task table as stored, every column of each, for a write
// taken back byte for byte: the table's columns, then per row its key, its
// rowid and its values in the columns' order.
struct TStoredTaskRows {
    struct TRow {
        QString TaskID;
        qint64 RowID = 0;
        std::vector<TStoredCell> Cells;
        bool operator==(const TRow&) const = default;
    };
    QStringList Columns;
    std::vector<TRow> Rows;
    bool operator==(const TStoredTaskRows&) const = default;
};

// The typed columns of one row for a streaming whole-table load; valid only
// during the call that hands it over. Dates are stored seconds (IsNull tells
// NULL apart), amounts doubles.
class TSQLiteTaskCursor {
public:
    explicit TSQLiteTaskCursor(const Platform::TSqlStatement& st) : FSt(st) {}
    enum TColumn {
        colTaskID, colSubject, colGTDType, colProjectType, colContext, colFlagging, colStatus, colCompletedPercent,
        colEstimatedTime, colStartDT, colScheduleDT, colEndDT, colQuadrant, colTag, colRemark, colRemindCheck,
        colRemindDT, colPreRemindMinute, colInMoney, colOutMoney, colEnergy, colParentID, colOrderIndex, colContactID,
        colContactName, colDeleteFlag, colCreateDT, colUpdateDT, colClientModify, colRemindID, colConnectContactID,
        ColumnCount
    };
    bool IsNull(TColumn c) const { return FSt.ColumnIsNull(c); }
    QString Text(TColumn c) const { return FSt.ColumnText(c); }
    qint64 Integer(TColumn c) const { return FSt.ColumnInt64(c); }
    double Float(TColumn c) const { return FSt.ColumnDouble(c); }
    QVariant Value(TColumn c) const { return FSt.ColumnValue(c); }

private:
    const Platform::TSqlStatement& FSt;
};

class TSQLiteTask : public TSQLiteBase {
public:
    explicit TSQLiteTask(TDMSQLite* dmSQLite);

    // "TaskID, Subject, ..., ConnectContactID": what every task query selects.
    static QString FieldList();

    // ------------------------------------------------------------ loaders
    // True when exactly one row has the key.
    bool LoadTask(const QString& taskID);
    // The rows of the listed keys; an empty list leaves the query as it was.
    void LoadTask(const QStringList& taskIDs);
    // Every row, whatever its DeleteFlag.
    void LoadAllTask();
    // Every row, streamed: perRow sees each row once, in table order, and
    // nothing is kept; returns the number of rows.
    qint64 LoadAllTask(const std::function<void(const TSQLiteTaskCursor&)>& perRow);
    void LoadRecycleTask(); // DeleteFlag 1
    void LoadSyncTask();    // ClientModify 1
    void LoadEmptyTask();   // no row, every column
    // TaskID, Subject, GTDType and ParentID of every row.
    void LoadHashTask();
    // The same streamed (for the project cache): perRow sees each row once
    // with those four columns (a NULL text as the empty text, a NULL kind as
    // 0; the subject only for the rows of subjectKinds), in table order;
    // returns the number of rows. The walk is remembered for the loads of
    // a few kinds (TaskTableWalk).
    qint64 LoadHashTask(
        const std::function<void(const QString& taskID, const QString& subject, int gtdType, const QString& parentID)>&
            perRow,
        TGTDTypeSet subjectKinds);

    // The query's current row (NULL for a column it did not select).
    TSQLiteTaskRow CurrentRow() const;

    // -------------------------------------------------- single-row writes
    // Writes an edit buffer's row: the row of its key is updated, or
    // inserted when efsEdit finds none; efsNew always inserts (a second
    // insert of one key fails on the primary key). Coded values that fail
    // their check are stored as their defaults (kind 6, project type 2,
    // status 1, percentage and quadrant 0); a root parent is stored as NULL;
    // dates that fail the date check as NULL. Returns the row's Status
    // before the write (0 for an inserted row). An empty key raises: a row
    // without a key would be the parent of every top-level row.
    int SaveTaskEdit(const TTaskEditData& taskEdit);
    // Whether SaveTaskEdit of the buffer would store the row as it is
    // stored (as CurrentRow reads it), but for the stamp (UpdateDT,
    // ClientModify): every column the same value of the same storage class,
    // a top-level parent (NULL, empty, a root key) alike however it is
    // written, NULL alike with an empty text, and with 0 for a flag or a
    // number of minutes (Flagging, RemindCheck, EstimatedTime,
    // PreRemindMinute). Such a save changes
    // nothing the user can see; a value a save would correct (an
    // out-of-range status) is a change.
    static bool StoresAs(const TSQLiteTaskRow& stored, const TTaskEditData& taskEdit);
    // Stamps the row (UpdateDT now, ClientModify 1; the struct is updated;
    // a root parent becomes NULL), writes it under its key (update, or
    // insert when the key is new) and raises the local-change flag.
    void PostSQLite(TSQLiteTaskRow& row);
    // The synchronisation copy: writes the current row of value's query
    // under its key (update, or insert when the key is new) with the coded
    // values checked, dates not above 0 as NULL, a root parent as NULL,
    // UpdateDT now and ClientModify 0; the local-change flag stays as it is.
    void AssignedValue(const TSQLiteTask& value);
    // After an upload: every row with ClientModify 1 gets 0 and UpdateDT now.
    // Returns the number of rows.
    int UpdateClientModifyFalse();
    // Purges the rows with DeleteFlag 2 and what hangs on them: their
    // Attachment and HTMLAttachment rows in the account's attachment
    // database, then their TaskCirculate, TaskContact, TaskSummary and
    // Remind rows and the rows themselves. Nothing is executed when there is
    // no such row. Returns the purged keys.
    //
    // Two databases cannot share a transaction, so the attachments go first
    // (one transaction there), then the task side (one transaction here).
    // A failure in between leaves the removed rows in place, without their
    // attachments, and the next run finishes the work; the reverse order
    // would leave attachments that no later run could find.
    // uploadedOnly: only rows whose removal reached the server
    // (ClientModify 0); the synchronisation run purges so, and gives the
    // candidates when only those keys can be due.
    QStringList CleanTask(TDMSQLite* attachment, bool uploadedOnly = false, const QStringList* candidates = nullptr);
    // The same with the account's attachment module from the data centre
    // (raises when there is none).
    QStringList CleanTask();

    // ---------------------------------------------- sub-trees and chains
    // Statement texts selecting the keys of a row and all its descendants,
    // or of a row and all its ancestors; the row's key is the named
    // parameter (bind it). Embed as "TaskID IN (" + statement + ")". The
    // starting key is selected even when no row has it (it then matches
    // nothing in such an IN list), so embed rather than run them alone.
    static QString GetRecurseSQLTaskID(const QString& keyParameter = QStringLiteral(":RecurseTaskID"));
    static QString GetUpRecurseSQLTaskID(const QString& keyParameter = QStringLiteral(":RecurseTaskID"));
    // The same, starting from every key a SELECT returns (e.g. a key list).
    static QString GetRecurseSQLFrom(const QString& keySelect);
    static QString GetUpRecurseSQLFrom(const QString& keySelect);
    // Appends the keys of the row and its descendants that exist, the row
    // first.
    void GetRecurseTaskID(const QString& taskID, QStringList& taskIDs);
    // The same for the live rows (DeleteFlag 0) of the sub-tree.
    void GetLiveRecurseTaskID(const QString& taskID, QStringList& taskIDs);
    // Appends the keys TaskToProject and TaskToMeeting change: the row
    // and its live ancestors of kind 4..8, the row first, then upwards.
    void GetRetypedTaskID(const QString& taskID, QStringList& taskIDs);

    // ------------------------------------------------------ order index
    // Raises (naming the row's and the parent's key), before anything is
    // written, when parentID may not become the parent of each of
    // taskIDs: it is one of them or lies in the sub-tree of one of them
    // (the tree would close a cycle), or it is a row only the other
    // account has (rows of one account never refer to the other). A blank
    // parent, an account root (the top level, stored as no parent) and a
    // key that no row of either account has pass. The one check of the row save (when
    // the parent changes) and of the drags.
    void CheckParent(const QStringList& taskIDs, const QString& parentID);

    // The largest OrderIndex among the parent's children (every DeleteFlag)
    // + 1; 1 when it has none. A blank parent or a root key means the top
    // level: NULL and empty parents together.
    int GetMaxOrderIndex(const QString& parentID);
    // Whether the live children of the parent (a blank parent or a root
    // key: the top level), in their order, hold the listed rows, in list
    // order, right before the row beforeTaskID (empty: as the last ones):
    // a move of them there changes nothing the user sees. False when two
    // of those children share an order index.
    bool InPlace(const QString& parentID, const QString& beforeTaskID, const QStringList& taskIDs);
    // Swaps the OrderIndex of the two rows; nothing unless both exist and
    // differ, and their indexes too.
    QStringList ExchageOrderIndex(const QString& taskID1, const QString& taskID2);
    // Every child of the parent at or after orderIndex that is not removed
    // for good (DeleteFlag 2: such a row is left as it is) moves down by
    // count and gets the parent text (a blank parent stays an
    // empty text, a root key becomes NULL); an entry per row is appended to
    // effectTaskList (with the account flag, the new order index and the
    // parent as stored).
    // With before, the rows it moves are read into it first, as they are
    // stored.
    QStringList IncOrderIndex(const QString& parentID, int orderIndex, int count, TDragTaskList& effectTaskList,
                              TStoredTaskRows* before = nullptr);
    // The listed rows get the parent (stored as by IncOrderIndex) and the
    // order indexes orderIndex, orderIndex + 1, ... in list order; each
    // entry whose row exists takes the new parent and index. An entry
    // without a row keeps its values and still uses up its index.
    QStringList SetParentIDOrderIndex(const QString& parentID, int orderIndex, TDragTaskList& dragTaskList);
    // Renumbers 1..n, in OrderIndex order, every child of each parent that
    // has two children with one order index, stamping each row whose index
    // changes (a row keeping its index is not written). Rows removed for
    // good (DeleteFlag 2) neither count nor are renumbered. Rows with a NULL
    // parent are never renumbered; rows with an empty-text parent are. Run
    // at start-up, local account first.
    QStringList CorrectOrderIndex();

    // ----------------------------------------------------- status, kinds
    // Completes (status 5, 100 %, start and end now where missing) or
    // cancels (status 6) the live descendants that are neither completed
    // nor cancelled; the row itself is left to its own save.
    QStringList CompletedTask(const QString& taskID);
    QStringList CancelTask(const QString& taskID);
    // Sets the status of the listed live rows. Status 2 fills a missing
    // start date and keeps the percentage between 1 and 99; 5 and 6
    // cascade to every live descendant that is not already completed or
    // cancelled. Status outside 0..6 raises.
    QStringList SetStatus(const QStringList& taskIDs, int status);
    // Sets the quadrant of the listed rows (every DeleteFlag). Quadrant
    // outside 0..4 raises.
    QStringList SetQuadrant(const QStringList& taskIDs, int quadrant);
    // The row and each live ancestor of kind 4..8 become projects (2) or
    // meetings (3).
    QStringList TaskToProject(const QString& taskID);
    QStringList TaskToMeeting(const QString& taskID);
    // The row and its whole live sub-tree become tasks (6) or delegations (7).
    QStringList ProjectMeetingToTask(const QString& taskID);
    QStringList ProjectMeetingToDelegation(const QString& taskID);

    // ----------------------------------------------------------- deletion
    // Moves the row and its sub-tree to the recycle bin (DeleteFlag 1) and
    // appends their keys to deleteTaskIDs, the row first. Rows the user
    // already removed (DeleteFlag 2) stay removed.
    QStringList DeleteTask(const QString& taskID, QStringList& deleteTaskIDs);
    // Brings back the row and those of its ancestors that are in the
    // recycle bin; its descendants stay there. A row brought back whose
    // parent is removed for good (DeleteFlag 2) or no longer exists goes
    // to the top level of its account, after its last row, so that no
    // purge (CleanTask) leaves it below a parent that is gone.
    QStringList RestoreTask(const QString& taskID);
    // Removes the row and its whole sub-tree from the recycle bin
    // (DeleteFlag 2); CleanTask deletes them later.
    QStringList PhysicsDeleteTask(const QString& taskID);

    // ---------------------------------------------- rows taken back whole
    // The rows of the keys as stored, every column, in the order given (a
    // key without a row is left out).
    TStoredTaskRows ReadStored(const QStringList& taskIDs);
    // Takes back a row made to be typed into (taskID) and left without a
    // subject, as if it had never been made: the row is deleted, and the
    // rows its making moved get back every byte they had (before), in
    // one transaction. Only when the row has no row below it and the
    // moved rows are stored as its making left them (after: nothing wrote
    // them since); else nothing is written and the answer is false. No
    // row is stamped and the local-change flag is not raised: nothing is
    // left for the next synchronisation. The row as it was stored goes to
    // removed; the query is left open on the rows put back.
    bool TakeBackNewRow(const QString& taskID, const TStoredTaskRows& before, const TStoredTaskRows& after,
                        TStoredTaskRows& removed);
    // When a synchronisation may have read a row taken back before it
    // was gone: the row (removed, as TakeBackNewRow gave it) is stored
    // again, removed for good (DeleteFlag 2), and it and the rows put back
    // are stamped as local changes, so that the next synchronisation
    // sends what the table holds.
    void StampTakenBack(const TStoredTaskRows& removed, const QStringList& putBack);

    // Field handles of the open query, one per column; nullptr when the
    // statement did not select the column.
    TSQLiteFieldPtr FTaskID, FSubject, FGTDType, FProjectType, FContext, FFlagging, FStatus, FCompletedPercent,
        FEstimatedTime, FStartDT, FScheduleDT, FEndDT, FQuadrant, FTag, FRemark, FRemindCheck, FRemindDT,
        FPreRemindMinute, FInMoney, FOutMoney, FEnergy, FParentID, FOrderIndex, FContactID, FContactName, FDeleteFlag,
        FCreateDT, FUpdateDT, FClientModify, FRemindID, FConnectContactID;

protected:
    void BindFields() override;
    // Opens the query on the rows of the keys, in list order (a key listed
    // twice gives its row once, at its first place), and returns their
    // keys. For a subclass's operation that hands back the rows it wrote.
    QStringList OpenRows(const QStringList& taskIDs);

private:
    // Writes the row's every column back under its rowid: an update of the
    // stored row, or (insert) a new row.
    void WriteStored(const QStringList& columns, const TStoredTaskRows::TRow& row, bool insert);
    // Writes the row under its key: update, or insert when no row has it.
    // Returns true when it inserted.
    bool WriteRow(const TSQLiteTaskRow& row);
    // The rows whose keys the SELECT returns (it may read the argument key
    // list, filled first from arguments) get the assignments and the local
    // stamp, in one transaction; the query is then open on them in the
    // SELECT's order (reversed with topDown: a walk up a chain is handed
    // back from the top). Returns their keys.
    // What the assignments set is written as origin's (the user's: recorded
    // as set even where it was there already); what they fill from what the
    // row holds (a date where it is empty) as the program's.
    QStringList UpdateSelected(const QString& select, const QVariantMap& selectParams, const QString& assignments,
                               QVariantMap assignParams, const QStringList* arguments = nullptr,
                               bool topDown = false, FieldChanges::TOrigin origin = FieldChanges::TOrigin::User);
    // An edited row written back (SaveTaskEdit): the user's, but for the
    // columns filled, which keep their stored value in the user's write and
    // are then written as the program's.
    void WriteEdited(const TSQLiteTaskRow& row, const QStringList& filled);
    // Opens the query on the rows of the changed-key list, in its order, and
    // returns their keys.
    QStringList OpenChanged(bool reversed);
    // Runs write (which returns the changed keys) in one transaction; on an
    // error the query is closed, so no half-written row is read, and the
    // error goes on. Changed keys mark local data as changed.
    QStringList WriteChanged(const std::function<QStringList()>& write);
};
