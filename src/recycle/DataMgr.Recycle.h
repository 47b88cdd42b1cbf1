#pragma once
// TDataMgrRecycle: the records of one account that lie in the recycle bin
// (DeleteFlag 1), of every kind the program recycles, in one in-memory
// table for the recycle-bin list; and the restore and purge of one of them.
//
// - Rows (LoadRecycleData): tasks, dreams, stand-alone reminders (those of
//   a task are never listed), contact categories and contacts of the task
//   database, then documents and diary entries of the knowledge database,
//   then file attachments of the attachment database; each kind in the
//   database's order. Fields: GtdID (the key), Subject (a contact's full
//   name, an attachment's file name), RecycleDataType, GTDType (a task's
//   own kind, 0 for the others), DeleteFlag, CreateDT and UpdateDT (stamps
//   not above 0 as no date), ClientModify. The rows carry no account: the
//   whole list is the account of the last load (CloudAccount()). A row is
//   known by its kind and key (the dataset's key), so that a reload keeps
//   a view on the records it showed.
// - RestoreRecycle / PhysicsDeleteRecycle act on one record through the
//   edit buffer of its kind (DeleteFlag back to 0, or on to 2; a task or a
//   contact category with its recycled ancestors, or its subtree); a
//   contact through the contact store's write of the same eight rows
//   without a buffer, announced by key; a dream and a diary entry also
//   announced by key. A key that does not form a GUID text is left alone
//   (false; a batch hands such rows back). Each record's write is one transaction of its store (a
//   savepoint inside the caller's transaction): a record is done or
//   untouched. A record already done (a parent restored with its child
//   before its own row) is done again without harm. Errors of the stores
//   propagate. With later, the record's announcement is handed there
//   (core/DataMgr.Announcement.h).
// - RunRecycleBatch acts on many rows in their order, in chunks of at most
//   chunkRows rows (ChunkRows unless a test asks for fewer) or ChunkMs
//   milliseconds of the program's clock: a chunk is one transaction per
//   database of the account, each row a savepoint inside it, and its rows
//   are announced in order once their database committed; its contacts,
//   dreams, diary entries and restored documents in one announcement per
//   kind after those, so that the lists showing them hear one change (or
//   one reload) a chunk. A kill leaves every record done or untouched. An
//   error ends the batch at its row: that row is untouched, the rows before
//   it stay done and are announced, and the error propagates; only a
//   failure that SQLite answers by rolling a whole transaction back (a full
//   disk) takes the earlier rows of its chunk in that database with it
//   (untold). progress, when given, is called after each chunk with the
//   number of its rows, no transaction open: the place to let a window
//   repaint. Answers the rows it left alone (keys not in their key form),
//   in their order, for the caller to name.
//
// Main thread only; needs the data centre with the task, contact and
// knowledge stores registered.
#include "core/DataMgr.Announcement.h"
#include "core/DataMgr.Base.h"
#include "core/DataMgr.DataDefine.h"

#include <QList>
#include <QString>

#include <functional>

enum class TRecycleAction { Restore, Purge };

struct TRecycleRow {
    TRecycleDataType Kind = cdtTask;
    QString GtdID;
    int Slot = -1; // the row of the list it was taken from (RowAt), -1 for none
};

class TDataMgrRecycle : public TDataMgrBase {
public:
    TDataMgrRecycle();

    void LoadRecycleData(bool cloudAccount);
    bool CloudAccount() const { return FCloudAccount; }

    // The kind and key of a row of the table.
    TRecycleRow RowAt(int slot) const;
    // The text the list shows for a row of the table.
    QString SubjectAt(int slot) const;

    static constexpr int ChunkRows = 200;
    static constexpr qint64 ChunkMs = 100;

    static bool RestoreRecycle(bool cloudAccount, const TRecycleRow& row, TAnnouncement* later = nullptr);
    static bool PhysicsDeleteRecycle(bool cloudAccount, const TRecycleRow& row, TAnnouncement* later = nullptr);
    static QList<TRecycleRow> RunRecycleBatch(bool cloudAccount, TRecycleAction action, const QList<TRecycleRow>& rows,
                                              const std::function<void(int rows)>& progress = {},
                                              int chunkRows = ChunkRows);
    // The check both apply first: "{" + key + "}" is a GUID text.
    static bool ValidKey(const QString& gtdID);

    TMemField *FGtdID = nullptr, *FSubject = nullptr, *FRecycleDataType = nullptr, *FGTDType = nullptr,
              *FDeleteFlag = nullptr, *FCreateDT = nullptr, *FUpdateDT = nullptr, *FClientModify = nullptr;

protected:
    void CreateFields() override;

private:
    bool FCloudAccount = true;
};

// The recycle-bin query of one kind: its table's rows with DeleteFlag 1 as
// the list's columns. Shared with the benchmark's raw loop.
QString RecycleSelectStatement(TRecycleDataType kind);
