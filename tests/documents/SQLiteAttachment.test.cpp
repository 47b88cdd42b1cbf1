// The Attachment table class: its loaders (content only where the column
// list has it, an empty key list giving an empty result), the single-row
// writes of the recycle bin, and the synchronisation set.
#include "AttachmentFixture.h"

#include "documents/SQLite.Attachment.h"

#include <functional>

using namespace AttachmentFixture;

namespace {

// Fixture for the attachment table over a local account, with a second one reached through
// Db(true) for synchronisation. Tests seed rows, call one loader or write, and compare the keys
// loaded or the rows left in the table.
class AttachmentTable : public TAttachmentAccount {
protected:
    // Collects the keys of the loaded rows, sorted so that a comparison does not depend on the
    // order the query gives. It rewinds the query afterwards, so that the caller can read the
    // first row.
    static QStringList Keys(TSQLiteAttachment& table)
    {
        QStringList keys;
        for (table.Query().First(); !table.Query().Eof(); table.Query().Next())
            keys << table.FAttachmentID->AsString();
        table.Query().First();
        keys.sort();
        return keys;
    }

    // Owner T gets one row for each DeleteFlag 0, 1 and 2, and U shares flag 1, so a loader that
    // filters by flag or by owner shows it. The quotes in Q'K and T' would break a statement that
    // pasted keys into its text.
    void SeedOwner()
    {
        Seed("A0", "T", 0, "/a.txt");
        Seed("A1", "T", 1, "sub/b.doc", {}, 1);
        Seed("A2", "T", 2, "c.bin", QByteArray("c"), 2);
        Seed("B2", "U", 2, "d.bin", QByteArray("d"), 1);
        Seed("Q'K", "T'", 0, "/q.txt");
    }
};

TEST_F(AttachmentTable, LoadersSelectTheirRowsAndReadContentOnlyWithTheFullList)
{
    SeedOwner();
    Db().SQLExce("UPDATE Attachment SET ClientModify = 1 WHERE AttachmentID IN ('A1', 'B2')");
    TSQLiteAttachment table(&Db());
    // The recycle bin holds flag 1 alone, so A2 with flag 2 is absent. In the key list the
    // repeated B2 is loaded once and the unknown key is passed over.
    const struct {
        const char* Name;
        std::function<void()> Load;
        QStringList Keys;
        bool Content;
    } cases[] = {
        {"owner, every DeleteFlag, no content", [&] { table.LoadAttachment(QStringLiteral("T")); },
         {"A0", "A1", "A2"}, false},
        {"owner with content", [&] { table.LoadAttachmentFullField(QStringLiteral("T")); }, {"A0", "A1", "A2"}, true},
        {"owner key is bound", [&] { table.LoadAttachment(QStringLiteral("T'")); }, {"Q'K"}, false},
        {"single", [&] { table.LoadSingleAttachment(QStringLiteral("A2")); }, {"A2"}, true},
        {"keys", [&] { table.LoadAttachment(QStringList{"B2", "Q'K", "NOPE", "B2"}); }, {"B2", "Q'K"}, true},
        {"no keys", [&] { table.LoadAttachment(QStringList{}); }, {}, true},
        {"all", [&] { table.LoadAllAttachment(); }, {"A0", "A1", "A2", "B2", "Q'K"}, true},
        {"empty", [&] { table.LoadEmptyAttachment(); }, {}, true},
        {"recycle bin, every owner", [&] { table.LoadRecycleAttachment(); }, {"A1", "B2"}, true},
        {"changed", [&] { table.LoadSyncAttachment(); }, {"A1", "B2"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        table.LoadAllAttachment(); // a previous result the next load must not leave behind
        c.Load();
        EXPECT_EQ(Keys(table), c.Keys);
        // The field pointer is null when the column list left the content out.
        EXPECT_EQ(bool(table.FFileBlob), c.Content);
        EXPECT_TRUE(table.FAttachmentLink && table.FClientModify);
    }
    table.LoadSingleAttachment("A2");
    EXPECT_EQ(table.FFileBlob->AsBytes(), QByteArray("c"));
    EXPECT_EQ(table.CurrentRow().FileName.toString(), "c.bin");
    table.LoadAttachment(QStringLiteral("T"));
    // An invalid value means that the content was not loaded, which a caller can tell apart from
    // content that is empty.
    EXPECT_FALSE(table.CurrentRow().FileBlob.isValid());
}

// Restoring sets the flag to 0 and the physical delete sets it to 2; the row itself stays. Rows
// not addressed keep their old stamp, and an unknown key returns false.
TEST_F(AttachmentTable, RecycleBinWritesActOnOneRow)
{
    SeedOwner();
    TSQLiteAttachment table(&Db());
    EXPECT_TRUE(table.RestoreAttachment("A1"));
    EXPECT_TRUE(table.PhysicsDeleteAttachment("A0"));
    EXPECT_FALSE(table.RestoreAttachment("NOPE"));
    EXPECT_TRUE(Flag());
    EXPECT_EQ(Rows("T"), (QStringList{"A0 0 /a.txt flag=2 stamped null", "A1 1 sub/b.doc flag=0 stamped null",
                                      "A2 2 c.bin flag=2 old c"}));
    // The successful writes above raised the flag, so it is cleared to show that a write hitting
    // no row leaves it down.
    ResetFlag();
    EXPECT_FALSE(table.PhysicsDeleteAttachment("NOPE"));
    EXPECT_FALSE(Flag());
}

TEST_F(AttachmentTable, PostStampsAndWritesUnderTheKey)
{
    TSQLiteAttachment table(&Db());
    TSQLiteAttachmentRow row;
    row.AttachmentID = "N1";
    row.ForeignID = "T";
    row.ForeignType = 1;
    row.FileName = "n.bin";
    row.FileBlob = QByteArray("n");
    row.AttachmentLink = 2;
    row.DeleteFlag = 0;
    table.PostSQLite(row);
    row.FileName = "renamed.bin";
    // The same key a second time overwrites the row, which is why a single row with the new name
    // remains.
    table.PostSQLite(row);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(Rows("T"), QStringList{"N1 2 renamed.bin flag=0 stamped n"});
    TSQLiteAttachmentRow keyless;
    EXPECT_ANY_THROW(table.PostSQLite(keyless));
}

TEST_F(AttachmentTable, SynchronisationCopyUploadStampAndPurge)
{
    SeedOwner();
    // A creation time and a change mark that the received row has to replace, both checked further
    // down.
    Db().SQLExce("UPDATE Attachment SET CreateDT = -5, ClientModify = 1 WHERE AttachmentID = 'A2'");
    ResetFlag();

    // A received row is written under its key: new keys inserted, known
    // ones overwritten; a source without FileBlob leaves the content.
    TSQLiteAttachment source(&Db(true));
    Seed("A2", "T", 2, "c-peer.bin", QByteArray("peer"), 0, true);
    Seed("NEW", "T", 1, "new.doc", {}, 0, true);
    source.LoadAttachment(QStringList{"A2", "NEW"});
    TSQLiteAttachment target(&Db());
    // AssignedValue copies the row the source query stands on, so the loop has to move the source.
    // A2 overwrites a local row and NEW is inserted.
    for (source.Query().First(); !source.Query().Eof(); source.Query().Next())
        target.AssignedValue(source);
    Db(true).SQLExce("UPDATE Attachment SET FileName = 'short.bin' WHERE AttachmentID = 'A2'");
    source.LoadAttachment(QStringLiteral("T")); // the short list: no content
    // Stops on A2 without testing for the end, which relies on the peer having A2 among the rows
    // of T.
    for (source.Query().First(); source.FAttachmentID->AsString() != "A2"; source.Query().Next()) {
    }
    target.AssignedValue(source);
    EXPECT_FALSE(Flag()) << "a copy is no local change";
    // A2 shows both copies at once: the name comes from the second, while the content "peer" stays
    // from the first, since the short list brought none.
    EXPECT_EQ(Rows("T"), (QStringList{"A0 0 /a.txt flag=0 old null", "A1 1 sub/b.doc flag=1 old null",
                                      "A2 2 short.bin flag=0 other peer", "NEW 1 new.doc flag=0 other null"}));
    TSQLiteQuery q;
    Db().SQLOpen(q, "SELECT CreateDT, UpdateDT, ClientModify FROM Attachment WHERE AttachmentID = 'A2'");
    EXPECT_EQ(q.Field(0)->AsLargeInt(), OldStamp) << "the received creation time";
    EXPECT_EQ(q.Field(1)->AsLargeInt(), NowSeconds());
    EXPECT_EQ(q.Field(2)->AsInteger(), 0);

    Db().SQLExce("UPDATE Attachment SET ClientModify = 1 WHERE AttachmentID IN ('A0', 'B2')");
    // Two rows, A0 and B2: the mark on A2 was already cleared by the copy.
    EXPECT_EQ(target.UpdateClientModifyFalse(), 2);
    // The assignment changes no value. It serves to count the rows still marked as changed.
    EXPECT_EQ(Db().SQLExce("UPDATE Attachment SET DeleteFlag = DeleteFlag WHERE ClientModify = 1"), 0);
    Db().SQLExce("UPDATE Attachment SET DeleteFlag = 2 WHERE AttachmentID = 'A0'");
    // A0 is the one row with flag 2, as the copy had reset A2 to 0. Of the four rows of T, three
    // remain, A1 in the recycle bin among them.
    EXPECT_EQ(target.CleanAttachment(), 1);
    EXPECT_EQ(Rows("T").size(), 3);
}

} // namespace
