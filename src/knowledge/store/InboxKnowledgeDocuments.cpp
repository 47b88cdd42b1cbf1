/*
 * Connects the inbox's conversion to the knowledge table and the edit buffer by filling a shared
 * set of hooks with lambdas; nothing touches a database until one of them is called. Data goes one
 * way through the document structs: the write hook puts the parent and order index it used into
 * each struct, and the announcing hook passes these on to the buffer it opens.
 */
#include "knowledge/store/InboxKnowledgeDocuments.h"

#include "core/SQLite.Base.h"
#include "core/SQLite.Query.h"
#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "knowledge/store/SQLite.Knowledge.h"
#include "tasks/store/SQLite.Inbox.h"

void RegisterInboxKnowledgeDocuments()
{
    TInboxKnowledgeHooks& hooks = InboxKnowledgeHooks();
    hooks.IsLiveDocument = [](TDMSQLite& knowledge, const QString& knowledgeID) {
        return TSQLiteKnowledge(&knowledge).IsLiveKnowledge(knowledgeID);
    };
    // The rows are written as they are: an edit buffer per document would
    // cost a dataset each.
    hooks.WriteDocuments = [](TDMSQLite& knowledge, const QString& parentID,
                              std::vector<TInboxKnowledgeDocument>& documents) {
        TSQLiteKnowledge table(&knowledge);
        // Asked once for the whole batch and counted up here, so the documents keep the order of
        // the list: from a start of 7, three documents get 7, 8 and 9.
        int orderIndex = table.GetMaxOrderIndex(parentID);
        const QVariant created = QVariant(qlonglong(TSQLiteBase::GetNowSeconds()));
        for (TInboxKnowledgeDocument& document : documents) {
            TSQLiteKnowledgeRow row;
            row.KnowledgeID = document.KnowledgeID;
            row.Subject = document.Subject;
            row.RemarkText = document.Body;
            row.ParentID = parentID;
            row.OrderIndex = qlonglong(orderIndex++);
            row.ImageIndex = qlonglong(TFormMgrKnowledgeEdit::DefaultImageIndex);
            row.DocType = qlonglong(0);
            row.Encrypte = qlonglong(0);
            row.DeleteFlag = qlonglong(0);
            row.CreateDT = created;
            table.PostSQLite(row);
            // Written back through the caller's list, because AnnounceDocument opens its buffer
            // with this ParentID and OrderIndex.
            document.ParentID = StoredAsString(row.ParentID);
            document.OrderIndex = int(row.OrderIndex.toLongLong());
        }
    };
    hooks.TakeBackDocuments = [](TDMSQLite& knowledge, const QStringList& knowledgeIDs) {
        TSQLiteKnowledge(&knowledge).TakeBackKnowledge(knowledgeIDs);
    };
    hooks.AnnounceDocument = [](bool cloudAccount, const TInboxKnowledgeDocument& document) {
        TFormMgrKnowledgeEdit edit;
        edit.NewKnowledgeEdit(cloudAccount, document.ParentID, document.OrderIndex);
        edit.EditCache();
        edit.FKnowledgeID->SetAsString(document.KnowledgeID);
        edit.FSubject->SetAsString(document.Subject);
        edit.FRemarkText->SetAsString(document.Body);
        edit.PostCache();
        edit.AnnounceKnowledgeEdit(nullptr);
    };
}
