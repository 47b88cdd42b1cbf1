// The knowledge store's side of the inbox's conversion, as the program
// registers it: the target check, the documents written after the last
// one of their parent and filled in as stored, their announcement to the
// knowledge model, and the deletion that takes a failed conversion back.
#include "KnowledgeFixture.h"

#include "knowledge/store/KnowledgeStoreRegistration.h"
#include "tasks/store/SQLite.Inbox.h"

using namespace KnowledgeTest;

namespace {

class InboxKnowledgeDocuments : public KnowledgeFixture {};

TEST_F(InboxKnowledgeDocuments, TheRegisteredStoreChecksWritesAnnouncesAndTakesBackDocuments)
{
    RegisterKnowledgeStore();
    const TInboxKnowledgeHooks& hooks = InboxKnowledgeHooks();
    ASSERT_TRUE(hooks.IsLiveDocument && hooks.WriteDocuments && hooks.TakeBackDocuments && hooks.AnnounceDocument);
    Seed("A", QVariant(), 3);
    Seed("A1", QString("A"), 2);
    Seed("B", QVariant(), 5, 1);
    EXPECT_TRUE(hooks.IsLiveDocument(Knowledge(), "A"));
    EXPECT_FALSE(hooks.IsLiveDocument(Knowledge(), "B")) << "in the recycle bin";
    EXPECT_FALSE(hooks.IsLiveDocument(Knowledge(), "NONE"));

    SharedKnowledge().LoadKnowledge();
    const struct {
        const char* Parent;
        std::vector<TInboxKnowledgeDocument> Documents;
        QStringList Filled;  // "key parent order" as handed back
        QStringList Stored;  // "key parent order image type locked deleted created updated modified"
    } cases[] = {
        {"",
         {{"D1", "?", "one", "<p>1</p>"}, {"D2", "?", "two", "<p>2</p>"}},
         {"D1  6", "D2  7"},
         {"D1 <null> 6 25 0 0 0 now now 1", "D2 <null> 7 25 0 0 0 now now 1"}},
        {"A", {{"D3", "?", "three", "<p>3</p>"}}, {"D3 A 3"}, {"D3 A 3 25 0 0 0 now now 1"}},
    };
    const QString now = QString::number(NowSeconds());
    QStringList written;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Parent);
        std::vector<TInboxKnowledgeDocument> documents = c.Documents;
        hooks.WriteDocuments(Knowledge(), c.Parent, documents);
        QStringList filled, stored;
        for (const TInboxKnowledgeDocument& d : documents) {
            filled << d.KnowledgeID + " " + d.ParentID + " " + QString::number(d.OrderIndex);
            QStringList columns{d.KnowledgeID};
            for (const char* column : {"ParentID", "OrderIndex", "ImageIndex", "DocType", "Encrypte", "DeleteFlag",
                                       "CreateDT", "UpdateDT", "ClientModify"})
                columns << K(d.KnowledgeID, column).replace(now, "now");
            stored << columns.join(' ');
            EXPECT_EQ(K(d.KnowledgeID, "Subject") + K(d.KnowledgeID, "RemarkText"), d.Subject + d.Body);
            hooks.AnnounceDocument(true, d);
            EXPECT_TRUE(SharedKnowledge().LocateKnowledge(true, d.KnowledgeID)) << "the model shows it";
            written << d.KnowledgeID;
        }
        EXPECT_EQ(filled, c.Filled);
        EXPECT_EQ(stored, c.Stored);
    }

    hooks.TakeBackDocuments(Knowledge(), written + QStringList{"NONE"});
    for (const QString& key : written)
        EXPECT_EQ(K(key, "Subject"), "<none>");
    EXPECT_EQ(K("A", "Subject") + K("A1", "Subject") + K("B", "Subject"), "AA1B") << "the others stay";
}

} // namespace
