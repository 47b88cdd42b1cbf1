// The HTMLAttachment table class: loaders, the single-row writes on the
// query's current row, the synchronisation set, and the reconciliation of a
// document's rows with the images it uses (an image used again is live
// again; an unreadable or too large file writes nothing).
#include "DocumentsFixture.h"

#include "documents/SQLite.HTMLAttachment.h"

#include <functional>

using namespace DocumentsFixture;

namespace {

class HTMLAttachmentTable : public TAttachmentDb {
protected:
    static QStringList Keys(TSQLiteHTMLAttachment& images)
    {
        QStringList keys;
        for (images.Query().First(); !images.Query().Eof(); images.Query().Next())
            keys << images.FHTMLAttachmentID->AsString();
        images.Query().First();
        return keys;
    }

    // An image file outside any document folder.
    QString ImageFile(const QString& relative, const QByteArray& bytes)
    {
        const QString path = Home() + QStringLiteral("pictures/") + relative;
        WriteBytes(path, bytes);
        return path;
    }

    // The document "T" holds a.png, a removed b.png and c.png; another
    // document's rows stay untouched by every operation on it.
    void SeedDocument()
    {
        SeedImage("K1", "T", "a.png", "a-old");
        SeedImage("K2", "T", "b.png", "b-old", 2);
        SeedImage("K3", "T", "c.png", "c-old");
        SeedImage("OTHER", "U", "a.png", "u");
    }
};

TEST_F(HTMLAttachmentTable, LoadersSelectTheirRowsWithTheirBytes)
{
    SeedDocument();
    SeedImage("O'K", "T'", "q.png", "q");
    Attachments.SQLExce("UPDATE HTMLAttachment SET ClientModify = 1 WHERE HTMLAttachmentID IN ('K2', 'OTHER')");

    TSQLiteHTMLAttachment images(&Attachments);
    const struct {
        const char* Name;
        std::function<void()> Load;
        QStringList Keys;
    } cases[] = {
        {"document, removed rows too", [&] { images.LoadHTMLAttachment(QStringLiteral("T")); }, {"K1", "K2", "K3"}},
        {"document key is bound", [&] { images.LoadHTMLAttachment(QStringLiteral("T'")); }, {"O'K"}},
        {"keys", [&] { images.LoadHTMLAttachment(QStringList{"K3", "O'K", "NOPE", "K3"}); }, {"K3", "O'K"}},
        {"all", [&] { images.LoadAllHTMLAttachment(); }, {"K1", "K2", "K3", "O'K", "OTHER"}},
        {"empty", [&] { images.LoadEmptyHTMLAttachment(); }, {}},
        {"sync", [&] { images.LoadSyncHTMLAttachment(); }, {"K2", "OTHER"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Load();
        QStringList keys = Keys(images);
        keys.sort();
        EXPECT_EQ(keys, c.Keys);
        EXPECT_TRUE(images.FFileBlob && images.FClientModify) << "every column is bound";
    }
    images.LoadHTMLAttachment(QStringLiteral("T"));
    EXPECT_EQ(images.FFileBlob->AsBytes(), QByteArray("a-old"));
    images.LoadHTMLAttachment(QStringList{});
    EXPECT_TRUE(Keys(images).isEmpty()) << "an empty key list gives an empty result, not the previous one";
}

TEST_F(HTMLAttachmentTable, SingleRowWritesActOnTheCurrentRowAndStampIt)
{
    SeedDocument();
    TSQLiteHTMLAttachment images(&Attachments);
    images.LoadHTMLAttachment(QStringLiteral("T"));
    images.Query().Next(); // b.png, removed
    images.EditHTMLAttachment(ImageFile("B.PNG", "b-new"));
    EXPECT_TRUE(Flag());
    images.Query().Next(); // c.png
    images.DeleteHTMLAttachment();
    const QString key = images.AppendHTMLAttachment("T", hftTaskSummary, ImageFile("sub/d.png", "d"));
    EXPECT_EQ(key.size(), 36);
    EXPECT_EQ(Keys(images), (QStringList{"K1", "K2", "K3"})) << "writes leave the query as it was";
    EXPECT_EQ(Images("T"), (QStringList{"a.png flag=0 type=1 old a-old", "B.PNG flag=2 type=1 stamped b-new",
                                        "c.png flag=2 type=1 stamped c-old", "d.png flag=0 type=1 stamped d"}))
        << "an edit keeps the row's DeleteFlag";
    EXPECT_EQ(Images("U"), QStringList{"a.png flag=0 type=1 old u"});

    while (!images.Query().Eof())
        images.Query().Next();
    EXPECT_THROW(images.DeleteHTMLAttachment(), std::logic_error);
    images.Query().First();
    EXPECT_THROW(images.EditHTMLAttachment(Home() + "pictures/none.png"), std::runtime_error);
    EXPECT_THROW(images.AppendHTMLAttachment("T", 1, Home() + "pictures/"), std::invalid_argument);
    EXPECT_EQ(Images("T").size(), 4) << "a failed write writes nothing";
}

TEST_F(HTMLAttachmentTable, ReconcilingRewritesUsedImagesAppendsNewOnesAndRemovesTheRest)
{
    SeedDocument();
    const QString a = ImageFile("x/A.PNG", "a-new");
    const QString c1 = ImageFile("x/c.png", "c-first");
    const QString c2 = ImageFile("y/c.png", "c-second");
    const QString d = ImageFile("x/d.png", "d-new");
    TSQLiteHTMLAttachment(&Attachments).SaveHTMLAttachment("T", {a, d, c1, c2, d}, htfKnowledge);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(Images("T"), (QStringList{
                               // a name that differs in case refreshes the stored row
                               "A.PNG flag=0 type=1 stamped a-new",
                               // a row removed before keeps its stamp
                               "b.png flag=2 type=1 old b-old",
                               // two files of one name: one row, the last file's content
                               "c.png flag=0 type=1 stamped c-second",
                               // a new file gets a row of the caller's kind, once
                               "d.png flag=0 type=2 stamped d-new",
                           }));
    EXPECT_EQ(Images("U"), QStringList{"a.png flag=0 type=1 old u"});

    // Without images every row of the document is removed.
    TSQLiteHTMLAttachment(&Attachments).SaveHTMLAttachment("T", {}, hftTaskSummary);
    for (const QString& row : Images("T"))
        EXPECT_TRUE(row.contains(QStringLiteral(" flag=2 "))) << row.toStdString();
}

TEST_F(HTMLAttachmentTable, OnlyRowsThatChangeAreWrittenAndStamped)
{
    // Stored rows against the document's files: a stamped row (UpdateDT
    // now, ClientModify 1) is uploaded again by the next synchronisation.
    const struct {
        const char* Stored;   // name, or nullptr for a file without a row
        const char* Bytes;
        int Flag;
        const char* File;     // the document's file, or nullptr when dropped
        const char* FileBytes;
        const char* Expected;
    } cases[] = {
        {"same.png", "s", 0, "same.png", "s", "same.png flag=0 type=1 old s"},
        {"new.png", "old", 0, "new.png", "new!", "new.png flag=0 type=1 stamped new!"},
        {"len.png", "xy", 0, "len.png", "yx", "len.png flag=0 type=1 stamped yx"},
        {"A.PNG", "a", 0, "a.png", "a", "a.png flag=0 type=1 stamped a"},
        {"drop.png", "d", 0, nullptr, nullptr, "drop.png flag=2 type=1 stamped d"},
        {"back.png", "b", 2, "back.png", "b", "back.png flag=0 type=1 stamped b"},
        {"gone.png", "g", 2, nullptr, nullptr, "gone.png flag=2 type=1 old g"},
        {nullptr, nullptr, 0, "fresh.png", "fresh", "fresh.png flag=0 type=1 stamped fresh"},
    };
    QStringList files;
    QStringList expected;
    int key = 0;
    for (const auto& c : cases) {
        if (c.Stored)
            SeedImage(QStringLiteral("K%1").arg(++key), "T", c.Stored, c.Bytes, c.Flag);
        if (c.File)
            files << ImageFile(QStringLiteral("doc/") + c.File, c.FileBytes);
        expected << c.Expected;
    }
    TSQLiteHTMLAttachment(&Attachments).SaveHTMLAttachment("T", files, hftTaskSummary);
    EXPECT_EQ(Images("T"), expected);
    EXPECT_TRUE(Flag());

    // The same files again: nothing is written.
    Attachments.SQLExce(QStringLiteral("UPDATE HTMLAttachment SET UpdateDT = %1, ClientModify = 0").arg(OldStamp));
    const QStringList stored = Images("T");
    ResetFlag();
    TSQLiteHTMLAttachment(&Attachments).SaveHTMLAttachment("T", files, hftTaskSummary);
    EXPECT_EQ(Images("T"), stored);
    EXPECT_FALSE(Flag());
}

TEST_F(HTMLAttachmentTable, AFileIsComparedWithWhatItsRowHeldWhenTheDocumentWasLoaded)
{
    SeedImage("K1", "T", "a.png", "aaaa");
    SeedImage("K2", "T", "b.png", "bbbb");
    TSQLiteHTMLAttachment(&Attachments).StreamHTMLAttachment("T", [](const TSQLiteHTMLAttachmentRow&) {});
    // Another installation's bytes arrive for both meanwhile (same length).
    Attachments.SQLExce("UPDATE HTMLAttachment SET FileBlob = CAST('xxxx' AS BLOB)");
    const QString a = ImageFile("a.png", "aaaa"); // left alone by the user
    const QString b = ImageFile("b.png", "cccc"); // edited by the user
    TSQLiteHTMLAttachment(&Attachments).SaveHTMLAttachment("T", {a, b}, hftTaskSummary);
    EXPECT_EQ(Images("T"), (QStringList{"a.png flag=0 type=1 old xxxx", "b.png flag=0 type=1 stamped cccc"}))
        << "the newer bytes stay where the user changed nothing";
}

TEST_F(HTMLAttachmentTable, WritesRolledBackAreNotTakenForStored)
{
    SeedImage("K1", "T", "a.png", "a-old");
    SeedImage("K2", "T", "b.png", "b");
    const QString a = ImageFile("a.png", "a-new"); // the same length as the stored bytes
    Attachments.SQLiteConnection().ExecScript(
        "CREATE TEMP TRIGGER FailRemove BEFORE UPDATE OF DeleteFlag ON main.HTMLAttachment WHEN NEW.DeleteFlag = 2 "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    TSQLiteHTMLAttachment images(&Attachments);
    EXPECT_THROW(images.SaveHTMLAttachment("T", {a}, hftTaskSummary), Platform::TSqlError);
    EXPECT_EQ(Images("T")[0], "a.png flag=0 type=1 old a-old") << "a.png was written, then rolled back";

    Attachments.SQLiteConnection().ExecScript("DROP TRIGGER FailRemove;");
    images.SaveHTMLAttachment("T", {a}, hftTaskSummary);
    EXPECT_EQ(Images("T"), (QStringList{"a.png flag=0 type=1 stamped a-new", "b.png flag=2 type=1 stamped b"}));
}

TEST_F(HTMLAttachmentTable, AnImageUsedAgainIsLiveAgain)
{
    // An image removed from the document and inserted again before the
    // cloud account purged its row: left at 2, the purge after the next
    // synchronisation would delete an image the document shows.
    SeedImage("K2", "T", "b.png", "b-old", 2);
    TSQLiteHTMLAttachment(&Attachments).SaveHTMLAttachment("T", {ImageFile("b.png", "b-again")}, hftTaskSummary);
    EXPECT_EQ(Images("T"), QStringList{"b.png flag=0 type=1 stamped b-again"});
    EXPECT_EQ(TSQLiteHTMLAttachment(&Attachments).CleanHTMLAttachment(), 0);
    EXPECT_EQ(Images("T").size(), 1);
}

TEST_F(HTMLAttachmentTable, AFileThatCannotBeStoredWritesNothing)
{
    SeedDocument();
    const QString good = ImageFile("a.png", "a-new");
    QString huge = Home() + QStringLiteral("pictures/huge.png");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(TSQLiteHTMLAttachment::MaxImageFileSize + 1)); // sparse: no disk used
    }
    QFile unreadable(ImageFile("locked.png", "x"));
    unreadable.setPermissions(QFileDevice::WriteOwner);
    const bool canReadAnyway = unreadable.open(QIODevice::ReadOnly); // running as root
    unreadable.close();

    const QString badName = ImageFile(QStringLiteral("new\nline.png"), "n");
    const QString before = Images("T").join('\n');
    const struct {
        const char* Name;
        QString File;
    } cases[] = {
        {"too large", huge},
        {"missing", Home() + "pictures/none.png"},
        {"a folder", Home() + "pictures"},
        {"a device", "/dev/zero"},
        {"no safe name", badName},
        {"unreadable", canReadAnyway ? QString() : unreadable.fileName()},
    };
    for (const auto& c : cases) {
        if (c.File.isEmpty())
            continue;
        SCOPED_TRACE(c.Name);
        ResetFlag();
        EXPECT_ANY_THROW(TSQLiteHTMLAttachment(&Attachments).SaveHTMLAttachment("T", {good, c.File}, 1));
        EXPECT_EQ(Images("T").join('\n'), before) << "the good file before it is not stored either";
        EXPECT_FALSE(Flag());
    }
    EXPECT_EQ(TSQLiteHTMLAttachment::ReadImageFile(good), QByteArray("a-new"));
}

TEST_F(HTMLAttachmentTable, SynchronisationCopyUploadStampAndPurge)
{
    SeedDocument();
    Attachments.SQLExce("UPDATE HTMLAttachment SET ClientModify = 1, CreateDT = -5 WHERE HTMLAttachmentID = 'K3'");

    // The copy writes the received row under its key: a new key is
    // inserted, a known one overwritten.
    TSQLiteHTMLAttachment source(&Attachments);
    source.LoadHTMLAttachment(QStringList{"K3"});
    Attachments.SQLExce("UPDATE HTMLAttachment SET HTMLAttachmentID = 'K3-LOCAL' WHERE HTMLAttachmentID = 'K3'");
    TSQLiteHTMLAttachment target(&Attachments);
    target.AssignedValue(source);
    Attachments.SQLExce("UPDATE HTMLAttachment SET FileName = 'changed' WHERE HTMLAttachmentID = 'K3'");
    target.AssignedValue(source);
    EXPECT_FALSE(Flag()) << "the copy is no local change";
    TSQLiteQuery q;
    Attachments.SQLOpen(q, "SELECT FileName, FileBlob, CreateDT, UpdateDT, ClientModify, ForeignID FROM HTMLAttachment "
                           "WHERE HTMLAttachmentID = 'K3'",
                        {}, TSQLiteBlobs::Read);
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Field(0)->AsString(), "c.png");
    EXPECT_EQ(q.Field(1)->AsBytes(), QByteArray("c-old"));
    EXPECT_EQ(q.Field(2)->AsLargeInt(), -5) << "a creation time before 1970 survives";
    EXPECT_EQ(q.Field(3)->AsLargeInt(), NowSeconds());
    EXPECT_EQ(q.Field(4)->AsInteger(), 0);
    EXPECT_EQ(q.Field(5)->AsString(), "T");

    Attachments.SQLExce("UPDATE HTMLAttachment SET ClientModify = 1 WHERE HTMLAttachmentID IN ('K1', 'OTHER')");
    EXPECT_EQ(TSQLiteHTMLAttachment(&Attachments).UpdateClientModifyFalse(), 3);
    EXPECT_EQ(Attachments.SQLExce("UPDATE HTMLAttachment SET DeleteFlag = DeleteFlag WHERE ClientModify = 1"), 0);
    EXPECT_EQ(TSQLiteHTMLAttachment(&Attachments).CleanHTMLAttachment(), 1);
    EXPECT_EQ(Images("T").size(), 3) << "only the removed row b.png is purged";

    TSQLiteHTMLAttachmentRow keyless;
    EXPECT_ANY_THROW(TSQLiteHTMLAttachment(&Attachments).PostSQLite(keyless));
}

} // namespace
