#include "tasks/store/DataMgr.Inbox.h"

#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "tasks/store/SQLite.Inbox.h"

#include <exception>

namespace {

// Tells the knowledge model of each document; the first error is kept for
// the caller, the others go to the log.
void AnnounceDocuments(const std::vector<std::unique_ptr<TFormMgrKnowledgeEdit>>& documents,
                       std::exception_ptr& firstError)
{
    for (const auto& document : documents) {
        try {
            document->AnnounceKnowledgeEdit(nullptr);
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

bool TDataMgrInbox::InScope(bool cloudAccount, const QString& taskID) const
{
    if (!FLoadedAccount || *FLoadedAccount != cloudAccount)
        return false;
    if (FLoadedNode.isEmpty())
        return true;
    return TSQLiteInbox(&TaskDatabase(cloudAccount)).InSubTree(FLoadedNode, taskID);
}

// ---------------------------------------------------------------- conversions

void TDataMgrInbox::Convert(bool cloudAccount, const std::function<QStringList(TSQLiteInbox&)>& conversion,
                            std::vector<std::unique_ptr<TFormMgrKnowledgeEdit>>* documents)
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
            AnnounceDocuments(*documents, ignored);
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
        AnnounceDocuments(*documents, firstError);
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
    std::vector<std::unique_ptr<TFormMgrKnowledgeEdit>> documents;
    Convert(
        cloudAccount,
        [&](TSQLiteInbox& inbox) { return inbox.InboxToKnowledge(parentKnowledgeID, taskIDs, documents); },
        &documents);
}

// ---------------------------------------------------------------- reactions

void TDataMgrInbox::SyncUpdateTask(TDataMgrBase* taskEdit)
{
    if (!AppliesSavedTask(taskEdit))
        return;
    const TTaskRowValues row = TTaskRowValues::FromTaskEdit(taskEdit);
    if (!HoldsTask(row.CloudAccount(), row.TaskID()) &&
        (row.EditFormState != efsNew || !InScope(row.CloudAccount(), row.TaskID())))
        return;
    TDataMgrTaskTree::SyncUpdateTask(taskEdit);
}

void TDataMgrInbox::SyncUpdateTaskBase(TDataMgrBase* taskBase)
{
    if (!FMemData->Active() || !taskBase)
        return;
    std::vector<TTaskRowValues> rows;
    for (TTaskRowValues& row : BatchRows(taskBase)) {
        const bool joins = InGTDTypeSet(FGTDTypeSet, row.GTDType()) && row.DeleteFlag() == 0;
        if (HoldsTask(row.CloudAccount(), row.TaskID()) || (joins && InScope(row.CloudAccount(), row.TaskID())))
            rows.push_back(std::move(row));
    }
    if (rows.empty())
        return;
    TReactionTimer timer("Task Tree, Sync Update Task Base %dms");
    React([this, rows = std::move(rows)] { ApplyBatch(rows); });
}

void TDataMgrInbox::SyncUpdateNewToInsertBefore(bool cloudAccount, const QString& destParentID,
                                                TDataMgrBase* taskEdit, const TDragTaskList& effectTaskList)
{
    if (!FMemData->Active())
        return;
    TDataMgrBase* shown = taskEdit;
    if (taskEdit) {
        const TTaskRowValues row = TTaskRowValues::FromTaskEdit(taskEdit);
        if (!HoldsTask(row.CloudAccount(), row.TaskID()) && !InScope(row.CloudAccount(), row.TaskID()))
            shown = nullptr;
    }
    TDataMgrTaskTree::SyncUpdateNewToInsertBefore(cloudAccount, destParentID, shown, effectTaskList);
}
