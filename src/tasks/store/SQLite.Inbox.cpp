#include "tasks/store/SQLite.Inbox.h"

#include "core/DataMgr.Center.h"
#include "core/FieldChanges.h"
#include "core/TextTools.h"
#include "documents/Form.RichViewToHTML.h"
#include "documents/SQLite.HTMLAttachment.h"
#include "tasks/store/InboxKnowledgeJournal.h"
#include "tasks/store/SQLite.TaskSummary.h"

#include <QHash>
#include <QSet>

#include <functional>

namespace {

// Keys compare without regard to the case of ASCII letters (SameKeyText).
QString FoldedKey(const QString& key)
{
    return FoldedKeyText(key);
}

QSet<QString> FoldedKeys(const QStringList& keys)
{
    QSet<QString> set;
    for (const QString& key : keys)
        set.insert(FoldedKey(key));
    return set;
}

// An attachment or image row a knowledge conversion moved, with what it
// held before, so that a failed conversion can give it back.
struct TMovedAttachment {
    const char* Table;
    const char* KeyColumn;
    QString Key;
    QString TaskID;
    QVariant ForeignType, UpdateDT, ClientModify;
};

// Runs a step that takes back part of a failed conversion; false when it
// failed too. That failure is only logged, so that the error that stopped
// the conversion is the one the caller sees.
bool TakeBack(const char* what, const std::function<void()>& step) noexcept
{
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("Inbox to knowledge, %1 could not be taken back: %2")
                                     .arg(QLatin1String(what), QString::fromUtf8(e.what())));
    } catch (...) {
        TDataMgrCenter::WriteLog(
            QStringLiteral("Inbox to knowledge, %1 could not be taken back").arg(QLatin1String(what)));
    }
    return false;
}

} // namespace

TInboxKnowledgeHooks& InboxKnowledgeHooks()
{
    static TInboxKnowledgeHooks hooks;
    return hooks;
}

TInboxConvertError::TInboxConvertError(const QString& message, const QString& key)
    : std::runtime_error(message.toStdString()), FKey(key)
{
}

TSQLiteInbox::TSQLiteInbox(TDMSQLite* dmSQLite) : TSQLiteTask(dmSQLite) {}

// ---------------------------------------------------------------- loaders

TTaskSelect TSQLiteInbox::SelectInbox()
{
    return TTaskSelect(GTDTypeBit(gtdInbox));
}

TTaskSelect TSQLiteInbox::SelectRecurseInbox(const QString& taskID)
{
    TTaskSelect select(GTDTypeBit(gtdInbox));
    select.AndSubTree(taskID);
    return select;
}

void TSQLiteInbox::LoadInbox()
{
    const TTaskSelect select = SelectInbox();
    Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
}

void TSQLiteInbox::LoadRecurseInbox(const QString& taskID)
{
    const TTaskSelect select = SelectRecurseInbox(taskID);
    Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
}

void TSQLiteInbox::LoadInboxCircualte()
{
    const TTaskSelect select(GTDTypeBit(gtdInboxCirculate));
    Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
}

void TSQLiteInbox::LoadInboxCircualte(const QString& taskID)
{
    TTaskSelect select(GTDTypeBit(gtdInboxCirculate));
    select.AndSubTree(taskID);
    Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
}

// ---------------------------------------------------------------- checks

QVariantMap TSQLiteInbox::LiveRow(const QString& taskID)
{
    QVariantMap row;
    Stream(QStringLiteral("SELECT GTDType, DeleteFlag, ParentID, Subject, Remark FROM Task WHERE TaskID = :TaskID"),
           {{QStringLiteral("TaskID"), taskID}}, [&row](Platform::TSqlStatement& st) {
               row.insert(QStringLiteral("GTDType"), st.ColumnInt64(0));
               row.insert(QStringLiteral("DeleteFlag"), st.ColumnInt64(1));
               row.insert(QStringLiteral("ParentID"), st.ColumnText(2));
               row.insert(QStringLiteral("Subject"), st.ColumnText(3));
               row.insert(QStringLiteral("Remark"), st.ColumnText(4));
           });
    return row;
}

QStringList TSQLiteInbox::CheckedRows(const QStringList& taskIDs)
{
    for (const QString& taskID : taskIDs) {
        const QVariantMap row = LiveRow(taskID);
        if (row.isEmpty())
            throw TInboxConvertError(QStringLiteral("The inbox item \"%1\" does not exist").arg(taskID), taskID);
        const qint64 deleteFlag = row.value(QStringLiteral("DeleteFlag")).toLongLong();
        if (deleteFlag == 1)
            throw TInboxConvertError(
                QStringLiteral("The inbox item \"%1\" is in the recycle bin; restore it before converting it")
                    .arg(taskID),
                taskID);
        if (deleteFlag != 0)
            throw TInboxConvertError(QStringLiteral("The inbox item \"%1\" was removed").arg(taskID), taskID);
        if (row.value(QStringLiteral("GTDType")).toLongLong() != gtdInbox)
            throw TInboxConvertError(
                QStringLiteral("\"%1\" is no longer an item of the inbox (converted already?)").arg(taskID), taskID);
    }
    QStringList rows;
    QSet<QString> seen;
    for (const QString& taskID : taskIDs) {
        QStringList subTree;
        GetRecurseTaskID(taskID, subTree);
        for (const QString& key : subTree) {
            if (!seen.contains(FoldedKey(key))) {
                seen.insert(FoldedKey(key));
                rows << key;
            }
        }
    }
    return rows;
}

void TSQLiteInbox::CheckTargetParent(const QString& parentID, const QStringList& rows)
{
    if (IsBlankStr(parentID) || IsAccountRootID(parentID))
        return;
    const QVariantMap row = LiveRow(parentID);
    if (row.isEmpty() || row.value(QStringLiteral("DeleteFlag")).toLongLong() != 0)
        throw TInboxConvertError(
            QStringLiteral("The folder, project or meeting \"%1\" to receive the items does not exist").arg(parentID),
            parentID);
    if (FoldedKeys(rows).contains(FoldedKey(parentID)))
        throw TInboxConvertError(
            QStringLiteral("\"%1\" cannot receive the items: it lies among the items being converted").arg(parentID),
            parentID);
}

// ---------------------------------------------------------------- kind conversions

QStringList TSQLiteInbox::Convert(const QString& parentID, const QStringList& taskIDs, TGTDType selectedKind,
                                  TGTDType otherKind)
{
    if (taskIDs.isEmpty())
        return {};
    QStringList keys;
    try {
        TDMSQLiteTransaction transaction(*FDMSQLite);
        const QStringList rows = CheckedRows(taskIDs);
        CheckTargetParent(parentID, rows);
        const QSet<QString> selected = FoldedKeys(taskIDs);
        const bool inPlace = IsBlankStr(parentID);
        const QVariant newParent = inPlace || IsAccountRootID(parentID) ? QVariant() : QVariant(parentID);
        const QVariant now(GetNowSeconds());
        // The next order index of each parent that receives items, asked of
        // the table once: only this conversion adds children to it meanwhile.
        QHash<QString, int> nextOrderIndex;
        const auto takeOrderIndex = [&](const QString& parent) {
            const QString group = IsBlankStr(parent) || IsAccountRootID(parent) ? QString() : parent;
            auto it = nextOrderIndex.find(group);
            if (it == nextOrderIndex.end())
                it = nextOrderIndex.insert(group, GetMaxOrderIndex(group));
            return it.value()++;
        };
        QList<QPair<QString, int>> places;
        for (const QString& key : rows) {
            QVariantMap params{{QStringLiteral("TaskID"), key}, {QStringLiteral("UpdateDT"), now}};
            if (!selected.contains(FoldedKey(key))) {
                params.insert(QStringLiteral("GTDType"), QVariant(qint64(otherKind)));
                Exec(QStringLiteral("UPDATE Task SET GTDType = :GTDType, UpdateDT = :UpdateDT, ClientModify = 1 "
                                    "WHERE TaskID = :TaskID"),
                     params);
                continue;
            }
            // Selected siblings line up one after the other at the end.
            params.insert(QStringLiteral("GTDType"), QVariant(qint64(selectedKind)));
            if (inPlace) {
                places.append({key, takeOrderIndex(LiveRow(key).value(QStringLiteral("ParentID")).toString())});
                Exec(QStringLiteral("UPDATE Task SET GTDType = :GTDType, UpdateDT = :UpdateDT, ClientModify = 1 "
                                    "WHERE TaskID = :TaskID"),
                     params);
            } else {
                places.append({key, takeOrderIndex(parentID)});
                params.insert(QStringLiteral("ParentID"), newParent);
                Exec(QStringLiteral("UPDATE Task SET GTDType = :GTDType, ParentID = :ParentID, "
                                    "UpdateDT = :UpdateDT, ClientModify = 1 WHERE TaskID = :TaskID"),
                     params);
            }
        }
        // Their places at the end are the program's, made for them: they
        // give way to places the server holds from elsewhere.
        if (!places.isEmpty()) {
            FieldChanges::TWriteOrigin program(*FDMSQLite, FieldChanges::TOrigin::Program);
            for (const auto& [key, orderIndex] : places)
                Exec(QStringLiteral("UPDATE Task SET OrderIndex = :OrderIndex, UpdateDT = :UpdateDT, ClientModify = 1 "
                                    "WHERE TaskID = :TaskID"),
                     {{QStringLiteral("TaskID"), key},
                      {QStringLiteral("OrderIndex"), orderIndex},
                      {QStringLiteral("UpdateDT"), now}});
            program.Commit();
        }
        keys = OpenRows(rows);
        transaction.Commit();
    } catch (...) {
        FQuery->Close();
        throw;
    }
    MarkClientDataChange();
    return keys;
}

QStringList TSQLiteInbox::ConvertItems(const QString& parentID, const QStringList& taskIDs, TGTDType kind)
{
    return Convert(parentID, taskIDs, kind, kind);
}

QStringList TSQLiteInbox::ConvertRoots(const QString& parentID, const QStringList& taskIDs, TGTDType kind)
{
    return Convert(parentID, taskIDs, kind, gtdTask);
}

QStringList TSQLiteInbox::InboxToTask(const QString& parentID, const QStringList& taskIDs)
{
    return ConvertItems(parentID, taskIDs, gtdTask);
}

QStringList TSQLiteInbox::InboxToDelegation(const QString& parentID, const QStringList& taskIDs)
{
    return ConvertItems(parentID, taskIDs, gtdDelegation);
}

QStringList TSQLiteInbox::InboxToProject(const QString& parentID, const QStringList& taskIDs)
{
    return ConvertRoots(parentID, taskIDs, gtdProject);
}

QStringList TSQLiteInbox::InboxToMeeting(const QString& parentID, const QStringList& taskIDs)
{
    return ConvertRoots(parentID, taskIDs, gtdMeeting);
}

QStringList TSQLiteInbox::InboxToNotandum(const QString& parentID, const QStringList& taskIDs)
{
    return ConvertRoots(parentID, taskIDs, gtdNotandum);
}

// ---------------------------------------------------------------- knowledge

QStringList TSQLiteInbox::FinishKnowledgeConversions()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("Converting inbox items into knowledge needs the data centre");
    const QStringList finished = TInboxKnowledgeJournal::FinishAccount(*center, FDMSQLite->CloudAccount());
    if (finished.isEmpty())
        return {};
    return OpenRows(finished);
}

QStringList TSQLiteInbox::InboxToKnowledge(const QString& parentKnowledgeID, const QStringList& taskIDs,
                                           std::vector<TInboxKnowledgeDocument>& documents)
{
    documents.clear();
    if (taskIDs.isEmpty())
        return {};
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("Converting inbox items into knowledge needs the data centre");
    const TInboxKnowledgeHooks& hooks = InboxKnowledgeHooks();
    if (!hooks.IsLiveDocument || !hooks.WriteDocuments || !hooks.TakeBackDocuments)
        throw std::logic_error("Converting inbox items into knowledge needs the knowledge store");
    const bool cloudAccount = FDMSQLite->CloudAccount();
    TDMSQLite& knowledge = *center->GetDMSQLiteKnowledge(cloudAccount);
    TDMSQLite& attachment = *center->GetDMSQLiteAttachment(cloudAccount);
    TInboxKnowledgeJournal journal(*FDMSQLite, knowledge, attachment);

    // A conversion that an earlier run left between its commits is
    // completed first; its items are converted already and leave the
    // selection.
    const QStringList finished = journal.Finish();
    QStringList selection;
    {
        const QSet<QString> done = FoldedKeys(finished);
        for (const QString& taskID : taskIDs) {
            if (!done.contains(FoldedKey(taskID)))
                selection << taskID;
        }
    }
    if (selection.isEmpty())
        return OpenRows(finished);

    // Everything is read, and every document body made, before the first
    // write: a missing template or a bad key stops the conversion here.
    struct TItem {
        QString TaskID, Subject, Body, DocumentID;
    };
    std::vector<TItem> items;
    {
        const QStringList rows = CheckedRows(selection);
        if (!IsBlankStr(parentKnowledgeID) && !IsAccountRootID(parentKnowledgeID) &&
            !hooks.IsLiveDocument(knowledge, parentKnowledgeID))
            throw TInboxConvertError(
                QStringLiteral("The knowledge document \"%1\" to receive the items does not exist")
                    .arg(parentKnowledgeID),
                parentKnowledgeID);
        TSQLiteTaskSummary summary(FDMSQLite);
        for (const QString& key : rows) {
            const QVariantMap row = LiveRow(key);
            if (row.isEmpty() || row.value(QStringLiteral("DeleteFlag")).toLongLong() != 0)
                continue;
            QString body;
            if (summary.LoadTaskSummary(key)) {
                summary.Query().First();
                body = summary.FSummaryText->AsString();
            }
            if (IsBlankStr(body))
                TFmRichViewToHTML::ShowForm(
                    TFmRichViewToHTML::PlainTextToHTML(row.value(QStringLiteral("Remark")).toString()), body);
            items.push_back({key, row.value(QStringLiteral("Subject")).toString(), body,
                             TInboxKnowledgeJournal::DocumentKey(key)});
        }
    }
    QStringList itemKeys, documentIDs;
    std::vector<TInboxKnowledgeJournal::TEntry> entries;
    for (const TItem& item : items) {
        itemKeys << item.TaskID;
        documentIDs << item.DocumentID;
        entries.push_back({item.TaskID, item.DocumentID});
    }

    // 1. The documents, with the journal entries that stand for them until
    // the items are removed, in one transaction of the knowledge database.
    // A document's key comes from its item's: writing it again replaces it.
    // The rows are written as they are (an edit buffer per document would
    // cost a dataset each); the caller announces them.
    try {
        TDMSQLiteTransaction transaction(knowledge);
        journal.Add(entries);
        for (const TItem& item : items)
            documents.push_back({item.DocumentID, QString(), item.Subject, item.Body});
        hooks.WriteDocuments(knowledge, parentKnowledgeID, documents);
        transaction.Commit();
    } catch (...) {
        documents.clear();
        throw;
    }
    // Documents that cannot be taken back stay in the list: they exist, and
    // the caller tells the knowledge model of them. Their journal entries
    // stay with them, so that the next start completes the conversion.
    const auto takeBackDocuments = [&] {
        if (TakeBack("the new documents", [&] {
                TDMSQLiteTransaction transaction(knowledge);
                hooks.TakeBackDocuments(knowledge, documentIDs);
                journal.Remove(itemKeys);
                transaction.Commit();
            }))
            documents.clear();
    };

    // 2. The files and images move to the documents, in one transaction of
    // the attachment database; what they held before is kept for taking
    // them back.
    std::vector<TMovedAttachment> moved;
    try {
        TDMSQLiteTransaction transaction(attachment);
        TInboxKnowledgeJournal::MoveFiles(
            attachment, entries, true, GetNowSeconds(),
            [&moved](const char* table, const char* keyColumn, Platform::TSqlStatement& row) {
                moved.push_back({table, keyColumn, row.ColumnText(0), row.ColumnText(1), row.ColumnValue(2),
                                 row.ColumnValue(3), row.ColumnValue(4)});
            });
        transaction.Commit();
    } catch (...) {
        takeBackDocuments();
        throw;
    }
    if (!moved.empty())
        MarkClientDataChange();

    // 3. Only now the items leave the inbox, in one transaction of the task
    // database.
    QStringList keys;
    try {
        TDMSQLiteTransaction transaction(*FDMSQLite);
        const QVariant now(GetNowSeconds());
        for (const TItem& item : items) {
            Exec(QStringLiteral("UPDATE Task SET DeleteFlag = 2, UpdateDT = :UpdateDT, ClientModify = 1 "
                                "WHERE TaskID = :TaskID"),
                 {{QStringLiteral("TaskID"), item.TaskID}, {QStringLiteral("UpdateDT"), now}});
        }
        keys = OpenRows(finished + itemKeys);
        transaction.Commit();
    } catch (...) {
        FQuery->Close();
        // The documents go only once the files are the items' again: a
        // document that keeps them must stay.
        const bool given = TakeBack("the moved attachments", [&] {
            TDMSQLiteTransaction transaction(attachment);
            for (const TMovedAttachment& row : moved)
                attachment.SQLExce(QStringLiteral("UPDATE %1 SET ForeignID = :TaskID, ForeignType = :ForeignType, "
                                                  "UpdateDT = :UpdateDT, ClientModify = :ClientModify "
                                                  "WHERE %2 = :Key")
                                       .arg(QLatin1String(row.Table), QLatin1String(row.KeyColumn)),
                                   {{QStringLiteral("TaskID"), row.TaskID},
                                    {QStringLiteral("ForeignType"), row.ForeignType},
                                    {QStringLiteral("UpdateDT"), row.UpdateDT},
                                    {QStringLiteral("ClientModify"), row.ClientModify},
                                    {QStringLiteral("Key"), row.Key}});
            transaction.Commit();
        });
        if (given)
            takeBackDocuments();
        throw;
    }
    MarkClientDataChange();
    // 4. The conversion is complete; entries left behind by a failure here
    // are found complete by the next Finish, which only drops them.
    try {
        journal.Remove(itemKeys);
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("Inbox to knowledge, the journal keeps the finished conversion: ") +
                                 QString::fromUtf8(e.what()));
    }
    return keys;
}
