#pragma once
// TDataMgrInbox: the shared model behind the inbox workspace: the live
// inbox items (kind 4) of one account, or of one node's sub-tree, as a task
// tree (TDataMgrTaskTree: grid edits are written through, new rows and
// drags go through the tree operations), and the entry point of the
// conversions of items into tasks, delegations, projects, meetings, notes
// and knowledge documents (tasks/store/SQLite.Inbox.h).
//
// - A load replaces every row (LoadInbox: the account; LoadRecurseInbox:
//   the node's sub-tree); top-level items show the account root as their
//   parent. Reload runs the last load again (after a restore).
// - The model follows the fan-out as every task tree does, by the scope of
//   its last load (TDataMgrTaskBase): a held item that changes kind
//   (turned into a task in its editor), is deleted or leaves the loaded
//   node's sub-tree leaves it; an item joins when a fresh load would show
//   it: the loaded account, and the loaded node's sub-tree when there is
//   one (items of the other account, or saved elsewhere in the tree, are
//   not shown here), whether it was saved new, turned into an inbox item
//   or moved there.
// - A conversion first posts a row of this model still being edited (its
//   change is written through, as moving off the row would), then writes
//   (see TSQLiteInbox), removes the converted rows from this model and
//   announces them to every model, this one included, as one batch with
//   their new kind, parent, order and DeleteFlag; the new knowledge
//   documents are announced to the knowledge model, each once. A
//   conversion that is refused or fails changes nothing here and the error
//   propagates (documents it could not take back are still announced).
//   Announcements follow the writes; an announcement error is raised once
//   every model and document has been told.
// - A knowledge conversion first completes what an earlier one left
//   between its commits (TInboxKnowledgeJournal) and announces those items
//   as a batch of their own (their documents were announced when written,
//   or the knowledge model was loaded after them); they leave the
//   selection.
//
// Main thread only; needs the data centre.
#include "tasks/store/DataMgr.TaskTree.h"

#include <QStringList>

#include <functional>
#include <optional>

class TDataMgrCenter;
class TSQLiteInbox;
struct TInboxKnowledgeDocument;

class TDataMgrInbox : public TDataMgrTaskTree {
public:
    TDataMgrInbox();

    // The factory of the data centre's slot dmInbox.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    void LoadInbox(bool cloudAccount);
    // The items in the sub-tree of a folder, project or meeting.
    void LoadRecurseInbox(bool cloudAccount, const QString& taskID);
    // Runs the last load again; nothing before the first one.
    void Reload();

    // ---- conversions of the selected items (see tasks/store/SQLite.Inbox.h)
    void InboxToTask(bool cloudAccount, const QString& parentID, const QStringList& taskIDs);
    void InboxToDelegation(bool cloudAccount, const QString& parentID, const QStringList& taskIDs);
    void InboxToProject(bool cloudAccount, const QString& parentID, const QStringList& taskIDs);
    void InboxToMeeting(bool cloudAccount, const QString& parentID, const QStringList& taskIDs);
    void InboxToNotandum(bool cloudAccount, const QString& parentID, const QStringList& taskIDs);
    void InboxToKnowledge(bool cloudAccount, const QString& parentKnowledgeID, const QStringList& taskIDs);

private:
    void Load(bool cloudAccount, const QString& taskID);
    // Runs a conversion on the account's task database and announces it.
    void Convert(bool cloudAccount, const std::function<QStringList(TSQLiteInbox&)>& conversion,
                 std::vector<TInboxKnowledgeDocument>* documents = nullptr);
    void AnnounceConverted(TSQLiteInbox& inbox, bool cloudAccount);

    std::optional<bool> FLoadedAccount;
    QString FLoadedNode;
};
