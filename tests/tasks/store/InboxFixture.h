#pragma once
// A data centre on a program folder with the shipped databases whose inbox
// slot holds the real inbox model, whose knowledge slot records what it is
// told, and whose other task slots hold recording views (TaskViewFixture).
// Seeds a small cloud account: a folder with a project, inbox items with
// children (one in the recycle bin), a summary with an image, file
// attachments, and one knowledge document.
#include "CirculateFixture.h"
#include "TaskViewFixture.h"

#include "core/DataMgr.SyncReceiver.h"
#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "knowledge/store/InboxKnowledgeDocuments.h"
#include "tasks/store/DataMgr.Inbox.h"
#include "tasks/store/SQLite.Inbox.h"

#include <QHash>

namespace InboxFixture {

using namespace TaskViewFixture;

// The knowledge model's stand-in: logs the subject of every document it
// is told of; an optional reaction runs after that.
class TRecordingKnowledge : public TDataMgrBase, public IKnowledgeSyncReceiver {
public:
    explicit TRecordingKnowledge(QStringList* log) : FLog(log) {}
    void SyncUpdateKnowledge(TDataMgrBase* knowledgeEdit) override
    {
        auto* edit = dynamic_cast<TFormMgrKnowledgeEdit*>(knowledgeEdit);
        *FLog << QStringLiteral("knowledge ") + (edit ? edit->FSubject->AsString() : QStringLiteral("?"));
        if (OnDocument)
            OnDocument();
    }
    void SyncUpdateKnowledgeMgr(TDataMgrBase*) override { *FLog << QStringLiteral("knowledge manager"); }
    std::function<void()> OnDocument;

private:
    QStringList* FLog;
};

class TInboxTest : public TViewTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        // The knowledge store's side of the conversion, as the program
        // registers it.
        RegisterInboxKnowledgeDocuments();
        hooks.Factories[dmInbox] = &TDataMgrInbox::Factory;
        hooks.Factories[dmKnowledge] = [this](TDataMgrCenter&) {
            return std::make_unique<TRecordingKnowledge>(&Log);
        };
    }

    TDataMgrInbox& Inbox() { return *Center->DataMgr<TDataMgrInbox>(dmInbox); }
    TRecordingKnowledge& KnowledgeModel() { return *Center->DataMgr<TRecordingKnowledge>(dmKnowledge); }
    TDMSQLite& KnowledgeDb(bool cloudAccount = true) { return *Center->GetDMSQLiteKnowledge(cloudAccount); }
    TDMSQLite& AttachmentDb(bool cloudAccount = true) { return *Center->GetDMSQLiteAttachment(cloudAccount); }

    static void Insert(TDMSQLite& db, const QString& table, const QVariantMap& values)
    {
        CirculateFixture::InsertRow(db, table, values);
    }

    // The account every test starts from (cloud):
    //   F folder (top, 1)      P project (F, 1)      PT task (P, 5)
    //   I1 inbox (top, 2)      I1a task (I1, 1)      I1b inbox (I1a, 1)
    //   I1x task in the recycle bin (I1, 2)
    //   I2 inbox (top, 3), markup in its subject and remark
    //   I3 inbox (F, 2)
    // I1 has a summary using the image pic.png (H1) and a linked file
    // whose file is missing (A1); I1a has a stored file (A2); AX and HX
    // belong to someone else. The knowledge base holds KD (top, 7).
    void SeedAccount()
    {
        Seed("F", {{"GTDType", gtdFolder}});
        Seed("P", {{"GTDType", gtdProject}, {"ParentID", "F"}});
        Seed("PT", {{"ParentID", "P"}, {"OrderIndex", 5}});
        Seed("I1", {{"GTDType", gtdInbox}, {"OrderIndex", 2}, {"Remark", "r1"}});
        Seed("I1a", {{"ParentID", "I1"}, {"Remark", "r1a"}});
        Seed("I1b", {{"GTDType", gtdInbox}, {"ParentID", "I1a"}});
        Seed("I1x", {{"ParentID", "I1"}, {"OrderIndex", 2}, {"DeleteFlag", 1}});
        Seed("I2", {{"GTDType", gtdInbox}, {"OrderIndex", 3}, {"Subject", "<b>I2</b>"},
                    {"Remark", "a < b & \"c\"\nline2"}});
        Seed("I3", {{"GTDType", gtdInbox}, {"ParentID", "F"}, {"OrderIndex", 2}});
        Insert(Db(), "TaskSummary",
               {{"TaskSummaryID", "S1"}, {"TaskID", "I1"}, {"SummaryText", "<p>summary <img src=\"pic.png\"></p>"},
                {"DeleteFlag", 0}, {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
        const auto attachment = [&](const QString& key, const QString& foreignID, int link) {
            Insert(AttachmentDb(), "Attachment",
                   {{"AttachmentID", key}, {"ForeignID", foreignID}, {"ForeignType", 1},
                    {"FileName", link == 0 ? QStringLiteral("/nowhere/missing.txt") : QStringLiteral("notes.txt")},
                    {"FileBlob", link == 2 ? QVariant(QByteArray("bytes")) : QVariant()}, {"AttachmentLink", link},
                    {"DeleteFlag", 0}, {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
        };
        attachment("A1", "I1", 0);
        attachment("A2", "I1a", 2);
        attachment("AX", "OTHER", 2);
        const auto image = [&](const QString& key, const QString& foreignID) {
            Insert(AttachmentDb(), "HTMLAttachment",
                   {{"HTMLAttachmentID", key}, {"ForeignID", foreignID}, {"ForeignType", 1}, {"FileName", "pic.png"},
                    {"FileBlob", QByteArray("png")}, {"DeleteFlag", 0}, {"CreateDT", OldStamp},
                    {"UpdateDT", OldStamp}, {"ClientModify", 0}});
        };
        image("H1", "I1");
        image("HX", "OTHER");
        Insert(KnowledgeDb(), "Knowledge",
               {{"KnowledgeID", "KD"}, {"Subject", "KD"}, {"RemarkText", "<p>kd</p>"}, {"ParentID", QVariant()},
                {"OrderIndex", 7}, {"ImageIndex", 3}, {"DocType", 0}, {"Encrypte", 0}, {"DeleteFlag", 0},
                {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
    }

    // Empties every table the tests touch, in both accounts' databases.
    void ClearAccount()
    {
        for (bool cloud : {true, false}) {
            for (const char* table : {"Task", "TaskSummary"})
                Db(cloud).SQLExce(QStringLiteral("DELETE FROM ") + QLatin1String(table));
            for (const char* table : {"Attachment", "HTMLAttachment"})
                AttachmentDb(cloud).SQLExce(QStringLiteral("DELETE FROM ") + QLatin1String(table));
            KnowledgeDb(cloud).SQLExce(QStringLiteral("DELETE FROM Knowledge"));
        }
    }

    // Task rows as "key kind parent order deleteFlag", "*" when the row was
    // stamped now (UpdateDT now, ClientModify 1), "-" for no parent.
    QStringList TaskRows(bool cloudAccount = true)
    {
        QStringList rows;
        Db(cloudAccount).SQLStream(
            QStringLiteral("SELECT TaskID, GTDType, IFNULL(NULLIF(ParentID, ''), '-'), OrderIndex, DeleteFlag, "
                           "UpdateDT = :now AND ClientModify = 1 FROM Task ORDER BY TaskID"),
            {{QStringLiteral("now"), NowSeconds()}}, [&rows](Platform::TSqlStatement& st) {
                rows << QStringLiteral("%1 %2 %3 %4 %5%6")
                            .arg(st.ColumnText(0), st.ColumnText(1), st.ColumnText(2), st.ColumnText(3),
                                 st.ColumnText(4), st.ColumnInt64(5) ? QStringLiteral("*") : QString());
            });
        return rows;
    }

    // Knowledge documents as "subject parent order" in order, "*" when
    // stamped now.
    QStringList KnowledgeRows(bool cloudAccount = true)
    {
        QStringList rows;
        KnowledgeDb(cloudAccount)
            .SQLStream(QStringLiteral("SELECT Subject, IFNULL(ParentID, '-'), OrderIndex, "
                                      "UpdateDT = :now AND ClientModify = 1 FROM Knowledge ORDER BY OrderIndex"),
                       {{QStringLiteral("now"), NowSeconds()}}, [&rows](Platform::TSqlStatement& st) {
                           rows << QStringLiteral("%1 %2 %3%4").arg(st.ColumnText(0), st.ColumnText(1),
                                                                     st.ColumnText(2),
                                                                     st.ColumnInt64(3) ? QStringLiteral("*")
                                                                                       : QString());
                       });
        return rows;
    }

    // A document's column by the document's subject.
    QString KnowledgeValue(const QString& subject, const QString& column, bool cloudAccount = true)
    {
        QString value = QStringLiteral("<none>");
        KnowledgeDb(cloudAccount)
            .SQLStream(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Knowledge WHERE Subject = :s"),
                       {{QStringLiteral("s"), subject}},
                       [&value](Platform::TSqlStatement& st) { value = st.ColumnText(0); });
        return value;
    }

    // Attachment and image rows as "key owner type", the owner a task key
    // or "K:" + the subject of the document it belongs to, "*" when
    // stamped now.
    QStringList AttachmentRows(bool cloudAccount = true)
    {
        QHash<QString, QString> documents;
        KnowledgeDb(cloudAccount)
            .SQLStream(QStringLiteral("SELECT KnowledgeID, Subject FROM Knowledge"), {},
                       [&documents](Platform::TSqlStatement& st) {
                           documents.insert(st.ColumnText(0), st.ColumnText(1));
                       });
        QStringList rows;
        for (const char* sql : {"SELECT AttachmentID, ForeignID, ForeignType, UpdateDT = :now AND ClientModify = 1 "
                                "FROM Attachment ORDER BY 1",
                                "SELECT HTMLAttachmentID, ForeignID, ForeignType, UpdateDT = :now AND "
                                "ClientModify = 1 FROM HTMLAttachment ORDER BY 1"}) {
            AttachmentDb(cloudAccount)
                .SQLStream(QLatin1String(sql), {{QStringLiteral("now"), NowSeconds()}},
                           [&](Platform::TSqlStatement& st) {
                               const QString owner = st.ColumnText(1);
                               rows << QStringLiteral("%1 %2 %3%4")
                                           .arg(st.ColumnText(0),
                                                documents.contains(owner) ? QStringLiteral("K:") + documents[owner]
                                                                          : owner,
                                                st.ColumnText(2), st.ColumnInt64(3) ? QStringLiteral("*") : QString());
                           });
        }
        return rows;
    }

    // Every column of every row of a table, for whole-table comparisons.
    static QString TableSnapshot(TDMSQLite& db, const QString& table)
    {
        TSQLiteQuery q;
        db.SQLOpen(q, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1"), {},
                   TSQLiteBlobs::Read);
        QStringList lines;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList values;
            for (int i = 0; i < q.FieldCount(); ++i)
                values << (q.Field(i)->IsNull() ? QStringLiteral("<null>") : q.Field(i)->Value().toString());
            lines << values.join(QLatin1Char('|'));
        }
        return lines.join(QLatin1Char('\n'));
    }
    // The four tables a conversion may touch.
    QString AllTables(bool cloudAccount = true)
    {
        return TableSnapshot(Db(cloudAccount), "Task") + "\n--\n" +
               TableSnapshot(KnowledgeDb(cloudAccount), "Knowledge") + "\n--\n" +
               TableSnapshot(AttachmentDb(cloudAccount), "Attachment") + "\n--\n" +
               TableSnapshot(AttachmentDb(cloudAccount), "HTMLAttachment");
    }

    // The keys the inbox model holds, sorted.
    QStringList InboxKeys()
    {
        QStringList keys;
        const TMemData& data = *Inbox().MemData();
        if (!data.Active())
            return keys;
        for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot))
            keys << data.SlotValue(slot, Inbox().FTaskID->Index()).toString();
        keys.sort();
        return keys;
    }

    // Makes every statement of the kind on the table of that module fail
    // when the condition holds.
    static void FailOn(TDMSQLite& db, const QString& name, const QString& event, const QString& condition)
    {
        db.SQLiteConnection().ExecScript(QStringLiteral("CREATE TEMP TRIGGER %1 %2 WHEN %3 BEGIN "
                                                        "SELECT RAISE(ABORT, 'injected failure'); END;")
                                             .arg(name, event, condition));
    }
    static void DropTrigger(TDMSQLite& db, const QString& name)
    {
        db.SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1;").arg(name));
    }
};

inline std::string Text(const QStringList& list)
{
    return list.join(QStringLiteral(" | ")).toStdString();
}

} // namespace InboxFixture
