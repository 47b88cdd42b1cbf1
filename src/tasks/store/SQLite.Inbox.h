#pragma once
// TSQLiteInbox: the inbox queries of the Task table and the conversions of
// inbox items, on one account's task database.
//
// Loaders open the query (the full task column list) on the live inbox
// items (kind 4) of the account or of a node's sub-tree, or on the live
// recurring templates (kind 9) as plain task rows. The Select... forms give
// the same statements for the inbox model's streaming load.
//
// Conversions. Each takes the selected items (ATaskIDs) with everything
// below them: the rows are the sub-trees of the selected items in list
// order, each walked from its top, a row met twice taken once.
// - InboxToTask, InboxToDelegation: every row takes the target kind.
//   InboxToProject, InboxToMeeting, InboxToNotandum: the selected items
//   take it, the rows below them become tasks. No other column changes.
// - A selected item keeps its parent when parentID is blank, else moves
//   under parentID (an account root: the top level, stored NULL), even when
//   it lay below another selected item; either way it goes after the last
//   of its new siblings. The rows below keep their places.
// - InboxToKnowledge makes each live row a document of its own directly
//   under the knowledge node (its subject; its summary, or when that is
//   blank its remark escaped into the document template, as the body), in
//   row order after the node's last document; the task's file attachments
//   and summary images move to the document (ForeignID, ForeignType,
//   stamped for the synchronisation); then the task rows are removed
//   (DeleteFlag 2). Rows below the selected items that are in the recycle
//   bin or removed stay as they are: they never become live documents.
//
// Refused before anything is written (TInboxConvertError): a selected key
// that is not a live inbox item (missing, in the recycle bin, removed, or
// no longer in the inbox, e.g. converted before), a target parent that is
// not a live row or lies inside the rows being converted (the items would
// end up below themselves), a knowledge node that is not a live document.
//
// All or nothing: a kind conversion runs in one transaction of the task
// database. The knowledge conversion touches three databases that share no
// transaction; it writes each in one transaction, in the order that loses
// nothing: documents, then attachments, then the task rows. It is
// complete-or-repeatable (tasks/store/InboxKnowledgeJournal.h): each
// document's key is derived from its item's, and the documents are written
// together with journal entries that stay until the items are removed, so
// that what a kill leaves between the commits is completed at the next
// start or before the next knowledge conversion of the account (whose
// selection then loses the items completed, which are not refused). When a
// later step fails, the earlier ones are taken back (attachments pointed at
// the task again with their old stamps, documents and their entries
// deleted) and the error propagates; when that taking back fails too
// (logged), the documents and their entries stay and the conversion is
// completed later, never an item left without its document or its files.
//
// A conversion that wrote rows leaves the query open on them with their new
// values, in row order, and returns their keys; an empty selection changes
// nothing and returns none. Nothing here announces anything (the inbox
// model does; the knowledge documents are handed back for it).
//
// The knowledge base lies above the task store: what the knowledge
// conversion needs of its table (is the target a live document, write the
// documents, take them back, tell its model) goes through
// InboxKnowledgeHooks(), which the knowledge store fills when the program
// registers it. Unfilled, the conversion is refused before anything is
// written (std::logic_error), as without the data centre.
//
// Main thread only. InboxToKnowledge needs the data centre (for the
// account's knowledge and attachment databases).
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/SQLite.TaskSelect.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

// A document an inbox item became, as the knowledge table holds it (an
// empty ParentID: the top level).
struct TInboxKnowledgeDocument {
    QString KnowledgeID;
    QString ParentID;
    QString Subject;
    QString Body;
    int OrderIndex = 0;
};

struct TInboxKnowledgeHooks {
    // Whether the document exists and is neither in the recycle bin nor
    // removed.
    std::function<bool(TDMSQLite& knowledge, const QString& knowledgeID)> IsLiveDocument;
    // Writes the documents (KnowledgeID, Subject and Body given) in their
    // order directly under parentID after its last document, as new plain
    // documents stamped now, and fills in the ParentID and OrderIndex they
    // were stored with. Inside the caller's transaction.
    std::function<void(TDMSQLite& knowledge, const QString& parentID, std::vector<TInboxKnowledgeDocument>& documents)>
        WriteDocuments;
    // Deletes the documents outright (a failed conversion taken back).
    std::function<void(TDMSQLite& knowledge, const QStringList& knowledgeIDs)> TakeBackDocuments;
    // Tells the knowledge model of one written document; unset: nobody is
    // told.
    std::function<void(bool cloudAccount, const TInboxKnowledgeDocument& document)> AnnounceDocument;
};

// The registry the knowledge store fills at start.
TInboxKnowledgeHooks& InboxKnowledgeHooks();

// A conversion refused before anything was written; names the key.
class TInboxConvertError : public std::runtime_error {
public:
    TInboxConvertError(const QString& message, const QString& key);
    const QString& Key() const { return FKey; }

private:
    QString FKey;
};

class TSQLiteInbox : public TSQLiteTask {
public:
    explicit TSQLiteInbox(TDMSQLite* dmSQLite);

    // ---- statements and loaders
    static TTaskSelect SelectInbox();
    static TTaskSelect SelectRecurseInbox(const QString& taskID);
    void LoadInbox();
    void LoadRecurseInbox(const QString& taskID);
    void LoadInboxCircualte();
    void LoadInboxCircualte(const QString& taskID);

    // ---- conversions (see above); each returns the keys of the rows
    QStringList InboxToTask(const QString& parentID, const QStringList& taskIDs);
    QStringList InboxToDelegation(const QString& parentID, const QStringList& taskIDs);
    QStringList InboxToProject(const QString& parentID, const QStringList& taskIDs);
    QStringList InboxToMeeting(const QString& parentID, const QStringList& taskIDs);
    QStringList InboxToNotandum(const QString& parentID, const QStringList& taskIDs);
    // documents receives the written documents' rows in row order, for the
    // caller to announce; also when the conversion fails after they were
    // written and they could not be taken back.
    QStringList InboxToKnowledge(const QString& parentKnowledgeID, const QStringList& taskIDs,
                                 std::vector<TInboxKnowledgeDocument>& documents);
    // Completes the knowledge conversions of the account left between their
    // commits; the query is open on the items it removed, whose keys it
    // returns (none: nothing to do, the query untouched).
    QStringList FinishKnowledgeConversions();

private:
    QStringList ConvertItems(const QString& parentID, const QStringList& taskIDs, TGTDType kind);
    QStringList ConvertRoots(const QString& parentID, const QStringList& taskIDs, TGTDType kind);
    QStringList Convert(const QString& parentID, const QStringList& taskIDs, TGTDType selectedKind,
                        TGTDType otherKind);
    // The checks every conversion starts with; returns the rows' keys.
    QStringList CheckedRows(const QStringList& taskIDs);
    void CheckTargetParent(const QString& parentID, const QStringList& rows);
    QVariantMap LiveRow(const QString& taskID);
};
