#pragma once
// TInboxKnowledgeJournal: the inbox-to-knowledge conversions under way in
// one account, and what finishes one that a kill (or a failure that could
// not be taken back) left between its commits.
//
// A conversion writes three databases that share no transaction: the
// documents (knowledge database), then the items' files and images
// (attachment database), then the removal of the items (task database).
// To make it complete-or-repeatable:
// - Each item's document has a key derived from the item's key
//   (DocumentKey; the same for every spelling of the item's key), so that
//   writing the document again finds it instead of adding a second one.
// - The journal (table InboxKnowledgeJournal of the knowledge database:
//   TaskID, KnowledgeID; made on first use) gets one row per converted row
//   in the same transaction that writes the documents, and loses them
//   (Remove) once the items are removed. A journal row thus stands for a
//   document that was committed while its item may still be live.
// - Finish completes every journal row of the account: the row's files
//   and images move to its document (those still pointing at the item),
//   the item is removed (DeleteFlag 2), then the journal rows go; each
//   step in one transaction of its database and repeatable, so a kill
//   inside Finish leaves work for the next Finish. A row whose document
//   is missing altogether is taken back instead: its files return to the
//   item, which stays. Moved rows are stamped for the synchronisation
//   (UpdateDT now, ClientModify 1).
//
// The data centre runs Finish for both accounts at every start (hook
// FinishInterruptedWrites, see FinishAccount); a conversion runs it before
// it starts. Nothing here announces anything. Main thread only.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace Platform {
class TSqlStatement;
}
class TDataMgrCenter;
class TDMSQLite;

class TInboxKnowledgeJournal {
public:
    struct TEntry {
        QString TaskID;
        QString KnowledgeID;
    };

    TInboxKnowledgeJournal(TDMSQLite& task, TDMSQLite& knowledge, TDMSQLite& attachment);

    // The key of the document an item becomes: a GUID without braces, 36
    // upper-case characters, derived from the item's key.
    static QString DocumentKey(const QString& taskID);

    // Records the entries; inside the caller's transaction of the knowledge
    // database it is part of that transaction.
    void Add(const std::vector<TEntry>& entries);
    // Drops the entries of these items (one transaction of the knowledge
    // database).
    void Remove(const QStringList& taskIDs);
    // The recorded entries, in no particular order.
    std::vector<TEntry> Entries();

    // Moves the files and images of each entry's item to its document
    // (ForeignID, ForeignType of a document), or back from the document to
    // the item (ForeignType of a task), stamped at now; one pass over each
    // table, inside the caller's transaction when there is one. before, when
    // given, sees each row about to move: its table and key column, and the
    // columns key, ForeignID, ForeignType, UpdateDT, ClientModify. Returns
    // the rows moved.
    using TFileRowVisitor =
        std::function<void(const char* table, const char* keyColumn, Platform::TSqlStatement& row)>;
    static int MoveFiles(TDMSQLite& attachment, const std::vector<TEntry>& entries, bool toDocuments, qint64 now,
                         const TFileRowVisitor& before = {});

    // Completes the recorded conversions (see above); returns the keys of
    // the items it removed. Errors propagate; what was committed stays and
    // the next Finish goes on from there.
    QStringList Finish();

    // Finish on one account of the data centre; failures are the caller's.
    static QStringList FinishAccount(TDataMgrCenter& center, bool cloudAccount);

private:
    bool HasTable();

    TDMSQLite& FTask;
    TDMSQLite& FKnowledge;
    TDMSQLite& FAttachment;
};
