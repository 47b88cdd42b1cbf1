/*
 * Keeps the list of inbox items being turned into knowledge documents and completes those that
 * were interrupted. Add records pairs of item and document beside the documents themselves,
 * MoveFiles points attachment and image rows from one side of a pair to the other, and Remove
 * drops the pairs at the end. Finish reads the pairs back, sorts them by whether the document
 * still exists, and commits to the attachment, task and knowledge databases in that order. The
 * pairs must go last, because they are all that tells a later run what is unfinished.
 */
#include "tasks/store/InboxKnowledgeJournal.h"

#include "core/ClientDataChange.h"
#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "platform/SqlCipher.h"
#include "documents/SQLite.HTMLAttachment.h"
#include "tasks/store/DataMgr.TaskDefine.h"

#include <QSet>
#include <QUuid>

namespace {

const QString JournalTable = QStringLiteral("InboxKnowledgeJournal");

// The name space of the derived document keys.
const QUuid DocumentKeySpace(QStringLiteral("{6f3d2a4e-8b1c-4e57-9a0d-3c5b7e91f2a8}"));

// The pairs of a move of files, on the attachment database's connection.
const QString MovesTable = QStringLiteral("InboxKnowledgeMoves");

// One row per table whose files follow an item: its key column, and the ForeignType values for a
// task and for a document. MoveFiles builds its SQL from these names, so another table needs only
// another row if it has the same ForeignID, ForeignType, UpdateDT and ClientModify columns.
struct TFileTable {
    const char* Table;
    const char* KeyColumn;
    int TaskType;
    int KnowledgeType;
};
constexpr TFileTable FileTables[] = {
    {"Attachment", "AttachmentID", aftTask, aftKnowledge},
    {"HTMLAttachment", "HTMLAttachmentID", hftTaskSummary, htfKnowledge},
};

} // namespace

TInboxKnowledgeJournal::TInboxKnowledgeJournal(TDMSQLite& task, TDMSQLite& knowledge, TDMSQLite& attachment)
    : FTask(task), FKnowledge(knowledge), FAttachment(attachment)
{
}

QString TInboxKnowledgeJournal::DocumentKey(const QString& taskID)
{
    // A version 5 UUID is a hash of name space and name, so the same folded key gives the same
    // document key in every run. Changing DocumentKeySpace or the folding would give a repeated
    // conversion a different key, and it would add a second document.
    return QUuid::createUuidV5(DocumentKeySpace, FoldedKeyText(taskID)).toString(QUuid::WithoutBraces).toUpper();
}

bool TInboxKnowledgeJournal::HasTable()
{
    // The table is made only by the first Add, so an account that never converted anything has
    // none and reading it would raise.
    return FKnowledge.TableNames().contains(JournalTable, Qt::CaseInsensitive);
}

void TInboxKnowledgeJournal::Add(const std::vector<TEntry>& entries)
{
    TDMSQLiteTransaction transaction(FKnowledge);
    FKnowledge.SQLExce(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TaskID TEXT NOT NULL PRIMARY KEY COLLATE "
                                      "NOCASE, KnowledgeID TEXT NOT NULL)")
                           .arg(JournalTable));
    // Repeating a conversion replaces the item's row instead of failing on the primary key. TaskID
    // compares without case, so two spellings of one key share one row.
    Platform::TSqlStatement insert =
        FKnowledge.Prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (TaskID, KnowledgeID) VALUES (?, ?)")
                               .arg(JournalTable));
    for (const TEntry& entry : entries) {
        insert.BindText(1, entry.TaskID);
        insert.BindText(2, entry.KnowledgeID);
        insert.Execute();
        insert.Reset();
    }
    transaction.Commit();
}

void TInboxKnowledgeJournal::Remove(const QStringList& taskIDs)
{
    if (taskIDs.isEmpty() || !HasTable())
        return;
    TDMSQLiteTransaction transaction(FKnowledge);
    Platform::TSqlStatement remove =
        FKnowledge.Prepare(QStringLiteral("DELETE FROM %1 WHERE TaskID = ?").arg(JournalTable));
    for (const QString& taskID : taskIDs) {
        remove.BindText(1, taskID);
        remove.Execute();
        remove.Reset();
    }
    transaction.Commit();
}

std::vector<TInboxKnowledgeJournal::TEntry> TInboxKnowledgeJournal::Entries()
{
    std::vector<TEntry> entries;
    if (!HasTable())
        return entries;
    FKnowledge.SQLStream(QStringLiteral("SELECT TaskID, KnowledgeID FROM %1").arg(JournalTable), {},
                         [&entries](Platform::TSqlStatement& st) {
                             entries.push_back({st.ColumnText(0), st.ColumnText(1)});
                         });
    return entries;
}

int TInboxKnowledgeJournal::MoveFiles(TDMSQLite& attachment, const std::vector<TEntry>& entries, bool toDocuments,
                                      qint64 now, const TFileRowVisitor& before)
{
    if (entries.empty())
        return 0;
    // The pairs go into a table of the connection's own, so that each table
    // is walked once (ForeignID has no index) whatever the number of items.
    TDMSQLiteTransaction transaction(attachment);
    attachment.SQLExce(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (FromID TEXT NOT NULL PRIMARY KEY, "
                                      "ToID TEXT NOT NULL)")
                           .arg(MovesTable));
    // The temporary table lives as long as the connection, so pairs of an earlier call must be
    // cleared before new ones go in.
    attachment.SQLExce(QStringLiteral("DELETE FROM temp.%1").arg(MovesTable));
    {
        Platform::TSqlStatement insert =
            attachment.Prepare(QStringLiteral("INSERT OR REPLACE INTO temp.%1 (FromID, ToID) VALUES (?, ?)")
                                   .arg(MovesTable));
        for (const TEntry& entry : entries) {
            // The direction is settled here alone: FromID is the side that owns the files now and
            // ToID the side that gets them, so the SQL below is the same both ways.
            insert.BindText(1, toDocuments ? entry.TaskID : entry.KnowledgeID);
            insert.BindText(2, toDocuments ? entry.KnowledgeID : entry.TaskID);
            insert.Execute();
            insert.Reset();
        }
    }
    const QString moving = QStringLiteral("ForeignID IN (SELECT FromID FROM temp.%1)").arg(MovesTable);
    int moved = 0;
    for (const TFileTable& table : FileTables) {
        const QString name = QLatin1String(table.Table);
        // The visitor runs before the update, so it still sees the old owner, type and stamp,
        // which a caller needs if it wants to put the rows back.
        if (before)
            attachment.SQLStream(QStringLiteral("SELECT %1, ForeignID, ForeignType, UpdateDT, ClientModify FROM %2 "
                                                "WHERE ")
                                         .arg(QLatin1String(table.KeyColumn), name) +
                                     moving,
                                 {}, [&](Platform::TSqlStatement& row) { before(table.Table, table.KeyColumn, row); });
        // For a pair from item A to document B, a row with ForeignID A gets ForeignID B and the
        // document's type. Run again, it finds no row under A, moves nothing and leaves the stamp
        // alone, which makes the step repeatable.
        moved += attachment.SQLExce(
            QStringLiteral("UPDATE %1 SET ForeignID = (SELECT ToID FROM temp.%2 WHERE FromID = %1.ForeignID), "
                           "ForeignType = :ForeignType, UpdateDT = :UpdateDT, ClientModify = 1 WHERE ")
                    .arg(name, MovesTable) +
                moving,
            {{QStringLiteral("ForeignType"), toDocuments ? table.KnowledgeType : table.TaskType},
             {QStringLiteral("UpdateDT"), now}});
    }
    attachment.SQLExce(QStringLiteral("DELETE FROM temp.%1").arg(MovesTable));
    transaction.Commit();
    return moved;
}

QStringList TInboxKnowledgeJournal::Finish()
{
    const std::vector<TEntry> entries = Entries();
    if (entries.empty())
        return {};
    // Documents were committed together with their entries; one that is
    // gone was deleted outright since, and its item stays.
    std::vector<TEntry> forward;
    // Entries whose document is gone; their files go back to the item.
    std::vector<TEntry> back;
    {
        QSet<QString> documents;
        FKnowledge.SQLStream(QStringLiteral("SELECT KnowledgeID FROM Knowledge WHERE KnowledgeID IN "
                                            "(SELECT KnowledgeID FROM %1)")
                                 .arg(JournalTable),
                             {}, [&documents](Platform::TSqlStatement& st) {
                                 documents.insert(FoldedKeyText(st.ColumnText(0)));
                             });
        // Both sides are folded, so a document key stored in another case still counts as found. A
        // false miss here would send the files back and leave the item live beside its document.
        for (const TEntry& entry : entries)
            (documents.contains(FoldedKeyText(entry.KnowledgeID)) ? forward : back).push_back(entry);
    }
    const qint64 now = TSQLiteBase::GetNowSeconds();
    bool changed = false;
    {
        // Both directions share one transaction, so a failure in the second also undoes the first.
        TDMSQLiteTransaction transaction(FAttachment);
        changed |= MoveFiles(FAttachment, forward, true, now) > 0;
        changed |= MoveFiles(FAttachment, back, false, now) > 0;
        transaction.Commit();
    }
    QStringList removed;
    {
        TDMSQLiteTransaction transaction(FTask);
        for (const TEntry& entry : forward) {
            // Rows already at DeleteFlag 2 are left out, so a second run neither stamps them anew
            // nor returns their keys. A null flag is read as 0, since a plain comparison with null
            // would skip the row.
            if (FTask.SQLExce(QStringLiteral("UPDATE Task SET DeleteFlag = 2, UpdateDT = :UpdateDT, ClientModify = 1 "
                                             "WHERE TaskID = :TaskID AND IFNULL(DeleteFlag, 0) <> 2"),
                              {{QStringLiteral("TaskID"), entry.TaskID}, {QStringLiteral("UpdateDT"), now}}) > 0)
                removed << entry.TaskID;
        }
        transaction.Commit();
    }
    QStringList keys;
    for (const TEntry& entry : entries)
        keys << entry.TaskID;
    // Both kinds of entry are dropped, and only after the two commits above. A stop before this
    // point leaves the journal whole, and the next run repeats steps that then find nothing to
    // change.
    Remove(keys);
    // A run that only dropped journal rows changed no file or task row, so it does not mark the
    // data as changed.
    if (changed || !removed.isEmpty())
        MarkClientDataChange();
    return removed;
}

QStringList TInboxKnowledgeJournal::FinishAccount(TDataMgrCenter& center, bool cloudAccount)
{
    return TInboxKnowledgeJournal(*center.GetDMSQLite(cloudAccount), *center.GetDMSQLiteKnowledge(cloudAccount),
                                  *center.GetDMSQLiteAttachment(cloudAccount))
        .Finish();
}
