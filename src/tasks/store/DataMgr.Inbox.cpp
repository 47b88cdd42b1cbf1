#include "tasks/store/DataMgr.Inbox.h"

#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "tasks/store/SQLite.Inbox.h"

#include <QSet>

#include <exception>

namespace {

// Tells the knowledge model of each document; the first error is kept for
// the caller, the others go to the log.
void AnnounceDocuments(bool cloudAccount, const std::vector<TInboxKnowledgeDocument>& documents,
                       std::exception_ptr& firstError)
{
    const TInboxKnowledgeHooks& hooks = InboxKnowledgeHooks();
    if (!hooks.AnnounceDocument)
        return;
    for (const TInboxKnowledgeDocument& document : documents) {
        try {
            hooks.AnnounceDocument(cloudAccount, document);
        } catch (const std::exception& e) {
            if (!firstError)
                firstError = std::current_exception();
            else
                TDataMgrCenter::WriteLog(QStringLiteral("Inbox to knowledge, a document was not announced: ") +
                                         QString::fromUtf8(e.what()));
        }
    }
}

} // namespace

TDataMgrInbox::TDataMgrInbox()
{
    FGTDTypeSet = GTDTypesInbox;
}

std::unique_ptr<TDataMgrBase> TDataMgrInbox::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrInbox>();
}

// ---------------------------------------------------------------- loads

void TDataMgrInbox::Load(bool cloudAccount, const QString& taskID)
{
    FlushDeferred();
    // The account's root stands for the whole account.
    const QString node = IsBlankStr(taskID) || IsAccountRootID(taskID) ? QString() : taskID;
    FLoadedAccount = cloudAccount;
    FLoadedNode = node;
    LoadSelects(
        {{cloudAccount, node.isEmpty() ? TSQLiteInbox::SelectInbox() : TSQLiteInbox::SelectRecurseInbox(node)}});
}

void TDataMgrInbox::LoadInbox(bool cloudAccount)
{
    Load(cloudAccount, QString());
}

void TDataMgrInbox::LoadRecurseInbox(bool cloudAccount, const QString& taskID)
{
    Load(cloudAccount, taskID);
}

void TDataMgrInbox::Reload()
{
    if (FLoadedAccount)
        Load(*FLoadedAccount, FLoadedNode);
}

// ---------------------------------------------------------------- conversions

void TDataMgrInbox::Convert(bool cloudAccount, const std::function<QStringList(TSQLiteInbox&)>& conversion,
                            std::vector<TInboxKnowledgeDocument>* documents)
{
    // A row still being edited in the grid is written first, as moving off
    // it would: posted after the conversion, it would write the item back
    // into the inbox.
    if (FMemData->State() == dsEdit || FMemData->State() == dsInsert)
        FMemData->Post();
    FlushDeferred();
    TSQLiteInbox inbox(&TaskDatabase(cloudAccount));
    QStringList keys;
    try {
        TDetachScope detach(*this);
        keys = conversion(inbox);
    } catch (...) {
        // Documents that were written and could not be taken back exist:
        // the knowledge model hears of them all the same.
        if (documents && !documents->empty()) {
            std::exception_ptr ignored;
            AnnounceDocuments(cloudAccount, *documents, ignored);
        }
        throw;
    }
    std::exception_ptr firstError;
    if (!keys.isEmpty()) {
        try {
            AnnounceConverted(inbox, cloudAccount);
        } catch (...) {
            firstError = std::current_exception();
        }
    }
    if (documents)
        AnnounceDocuments(cloudAccount, *documents, firstError);
    if (firstError)
        std::rethrow_exception(firstError);
}

void TDataMgrInbox::AnnounceConverted(TSQLiteInbox& inbox, bool cloudAccount)
{
    QStringList keys;
    TSQLiteQuery& query = inbox.Query();
    for (query.First(); !query.Eof(); query.Next())
        keys << inbox.FTaskID->AsString();
    query.First();
    React([this, cloudAccount, keys] { DeleteHeld(cloudAccount, keys); });

    TDataMgrTaskBase batch;
    batch.CreateMemData(false);
    batch.AppendSQLiteTask(inbox, AccountRootID(cloudAccount), cloudAccount);
    if (TDataMgrCenter* center = DataMgrCenter())
        center->NotifySyncUpdateTaskBase(nullptr, &batch);
}

void TDataMgrInbox::InboxToTask(bool cloudAccount, const QString& parentID, const QStringList& taskIDs)
{
    Convert(cloudAccount, [&](TSQLiteInbox& inbox) { return inbox.InboxToTask(parentID, taskIDs); });
}

void TDataMgrInbox::InboxToDelegation(bool cloudAccount, const QString& parentID, const QStringList& taskIDs)
{
    Convert(cloudAccount, [&](TSQLiteInbox& inbox) { return inbox.InboxToDelegation(parentID, taskIDs); });
}

void TDataMgrInbox::InboxToProject(bool cloudAccount, const QString& parentID, const QStringList& taskIDs)
{
    Convert(cloudAccount, [&](TSQLiteInbox& inbox) { return inbox.InboxToProject(parentID, taskIDs); });
}

void TDataMgrInbox::InboxToMeeting(bool cloudAccount, const QString& parentID, const QStringList& taskIDs)
{
    Convert(cloudAccount, [&](TSQLiteInbox& inbox) { return inbox.InboxToMeeting(parentID, taskIDs); });
}

void TDataMgrInbox::InboxToNotandum(bool cloudAccount, const QString& parentID, const QStringList& taskIDs)
{
    Convert(cloudAccount, [&](TSQLiteInbox& inbox) { return inbox.InboxToNotandum(parentID, taskIDs); });
}

void TDataMgrInbox::InboxToKnowledge(bool cloudAccount, const QString& parentKnowledgeID,
                                     const QStringList& taskIDs)
{
    if (taskIDs.isEmpty())
        return;
    // What an earlier run left between its commits is completed and
    // announced first: the views lose those items even when the new
    // conversion fails, and they leave the selection (converted already).
    QStringList finished;
    Convert(cloudAccount, [&](TSQLiteInbox& inbox) { return finished = inbox.FinishKnowledgeConversions(); });
    QSet<QString> done;
    for (const QString& key : finished)
        done.insert(FoldedKeyText(key));
    QStringList selection;
    for (const QString& key : taskIDs) {
        if (!done.contains(FoldedKeyText(key)))
            selection << key;
    }
    if (selection.isEmpty())
        return;
    std::vector<TInboxKnowledgeDocument> documents;
    Convert(
        cloudAccount,
        [&](TSQLiteInbox& inbox) { return inbox.InboxToKnowledge(parentKnowledgeID, selection, documents); },
        &documents);
}
