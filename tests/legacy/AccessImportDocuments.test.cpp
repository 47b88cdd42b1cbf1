// The knowledge, diary and attachment importers: old rows staged and
// imported into the local account, compared with the mapping.
#include "AccessImportSupport.h"
#include "legacy/Access.Documents.h"

using namespace AccessImportTest;

namespace {

// Fixture for the document tables. K and D read from the Knowledge database, which holds the diary
// too, and A and Blob from the Attachment database. Each reader takes the key without braces, as
// the import stores it.
class AccessImportDocuments : public AccessImport {
protected:
    QString K(const QString& AKey, const char* AColumn)
    {
        return ValueIn(Knowledge(), QStringLiteral("Knowledge"), QStringLiteral("KnowledgeID"), AKey, QLatin1String(AColumn));
    }
    QString D(const QString& AKey, const char* AColumn)
    {
        return ValueIn(Knowledge(), QStringLiteral("Diary"), QStringLiteral("DiaryID"), AKey, QLatin1String(AColumn));
    }
    QString A(const QString& AKey, const char* AColumn)
    {
        return ValueIn(Attachment(), QStringLiteral("Attachment"), QStringLiteral("AttachmentID"), AKey, QLatin1String(AColumn));
    }
    // Fetches the content as bytes, so zeros inside it can be compared. The result is empty if no
    // row has the key.
    QByteArray Blob(const QString& AKey)
    {
        QByteArray bytes;
        Attachment().SQLStream(QStringLiteral("SELECT FileBlob FROM Attachment WHERE AttachmentID = :k"),
                               {{QStringLiteral("k"), AKey}},
                               [&bytes](Platform::TSqlStatement& st) { bytes = st.ColumnBlob(0); });
        return bytes;
    }
};

} // namespace

TEST(AccessDocumentCodes, ImageIndexAndAttachmentLink)
{
    // Old indexes from 1 to 73 all become 27. The values just outside, 0 and 74, pass through
    // unchanged, as do 80 and -1.
    const std::pair<qint64, qint64> images[] = {{5, 27}, {1, 27}, {73, 27}, {0, 0}, {74, 74}, {80, 80}, {-1, -1}};
    for (const auto& [old, index] : images)
        EXPECT_EQ(TAccessKnowledge::ImageIndex(old), index) << old;
    // Only the low byte counts: 259 is 256 + 3 and is treated like 3, which gives 1, and 256 is
    // treated like 0. Values with no counterpart, such as 7 and 255, give -1.
    const std::pair<qint64, int> links[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {7, -1}, {259, 1}, {256, 0}, {-1, -1}, {255, -1}};
    for (const auto& [old, link] : links)
        EXPECT_EQ(TAccessAttach::GetAttachmentLink(old), link) << old;
}

TEST_F(AccessImportDocuments, KnowledgeAndDiaryMapping)
{
    TOldGtd old;
    // One index inside the replaced range and three outside it, for the keys K0 to K3.
    const QVariant images[] = {5, 0, 80, -1};
    for (int i = 0; i < 4; ++i)
        old.Add(QStringLiteral("Knowledge"), {{"KnowledgeID", QStringLiteral("{K%1}").arg(i)}, {"ImageIndex", images[i]}});
    old.Add(QStringLiteral("Knowledge"),
            {{"KnowledgeID", "{KD}"}, {"ParentID", "{K0}"}, {"Title", "知识"}, {"OrderIndex", 9}, {"IsPutup", 2}, {"DocType", 0},
             {"Encrypt", true}, {"Content", "a < b & c\nnext"}, {"CreateDT", Ole(2005, 3, 4, 5, 6)}});
    old.Add(QStringLiteral("Diary"), {{"DiaryID", "{D1}"}, {"DiaryDT", QVariant()}, {"CreateDT", Ole(2001, 1, 1)}, {"Title", "日记"}});
    old.Add(QStringLiteral("Diary"), {{"DiaryID", "{D2}"}, {"DiaryDT", Ole(2002, 2, 2)}, {"Encrypt", true}, {"Content", "<b>x</b>"}});
    Import(old, false);
    const QString now = N(DateTimeToSeconds(Now));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(K(QStringLiteral("K%1").arg(i), "ImageIndex"), QString::number(TAccessKnowledge::ImageIndex(images[i].toLongLong())));
    // The loop above takes its expectation from ImageIndex itself; this literal ties the stored
    // value down independently.
    EXPECT_EQ(K("K0", "ImageIndex"), "27");
    EXPECT_EQ(K("K0", "ParentID"), "");
    EXPECT_EQ(K("K0", "CreateDT"), now);
    EXPECT_EQ(K("KD", "ParentID"), "K0");
    EXPECT_EQ(K("KD", "Subject"), "知识");
    EXPECT_EQ(K("KD", "OrderIndex"), "9");
    // The expected 2 is the old IsPutup; the old DocType was set to 0 so that the two cannot be
    // confused.
    EXPECT_EQ(K("KD", "DocType"), "2");
    // The flag's column is spelled Encrypte in Knowledge but Encrypt in Diary.
    EXPECT_EQ(K("KD", "Encrypte"), "1");
    EXPECT_EQ(K("KD", "DeleteFlag"), "0");
    EXPECT_EQ(K("KD", "ClientModify"), "1");
    EXPECT_EQ(K("KD", "CreateDT"), N(Secs(2005, 3, 4, 5, 6)));
    // The text shows as typed: markup characters escaped, the break kept.
    EXPECT_TRUE(K("KD", "RemarkText").contains(QStringLiteral("a &lt; b &amp; c<br>next"))) << K("KD", "RemarkText").toStdString();
    EXPECT_TRUE(D("D2", "RemarkText").contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
    // A missing DiaryDT takes the import time, not the row's own CreateDT of 2001.
    EXPECT_EQ(D("D1", "DiaryDT"), now);
    EXPECT_EQ(D("D1", "CreateDT"), N(Secs(2001, 1, 1)));
    EXPECT_EQ(D("D1", "Subject"), "日记");
    EXPECT_EQ(D("D2", "DiaryDT"), N(Secs(2002, 2, 2)));
    EXPECT_EQ(D("D2", "Encrypt"), "1");
    EXPECT_EQ(D("D2", "CreateDT"), now);

    // A re-import an hour later: deleted rows come back, the first import's
    // times stay.
    Knowledge().SQLExce(QStringLiteral("UPDATE Knowledge SET DeleteFlag = 1"));
    Knowledge().SQLExce(QStringLiteral("UPDATE Diary SET DeleteFlag = 1"));
    FClock.Set(Now.addSecs(3600));
    Import(old, false);
    // K0 to K3 and KD make five: the rows were revived in place, not added again.
    EXPECT_EQ(CountIn(Knowledge(), QStringLiteral("Knowledge"), QStringLiteral("DeleteFlag = 0")), 5);
    EXPECT_EQ(CountIn(Knowledge(), QStringLiteral("Diary"), QStringLiteral("DeleteFlag = 0")), 2);
    EXPECT_EQ(D("D1", "DiaryDT"), now);
    EXPECT_EQ(K("K0", "CreateDT"), now);
    // UpdateDT follows the second run, while CreateDT above stays with the first.
    EXPECT_EQ(K("K0", "UpdateDT"), N(DateTimeToSeconds(Now.addSecs(3600))));
}

TEST_F(AccessImportDocuments, KindsSwitchedOffImportNoDocuments)
{
    TOldGtd old;
    old.Add(QStringLiteral("Knowledge"), {{"KnowledgeID", "{K}"}});
    old.Add(QStringLiteral("Diary"), {{"DiaryID", "{D}"}});
    // With only the first of the three kinds on, neither document table may receive a row.
    Import(old, false, nullptr, nullptr, TKinds{true, false, false});
    EXPECT_EQ(CountIn(Knowledge(), QStringLiteral("Knowledge")), 0);
    EXPECT_EQ(CountIn(Knowledge(), QStringLiteral("Diary")), 0);
}

TEST_F(AccessImportDocuments, AttachmentsAlwaysImportedAndNullContentKeepsTheBlob)
{
    TOldGtd old;
    // Old link codes for A0 to A5; the array expected below holds their results from
    // GetAttachmentLink in the same order.
    const qint64 links[] = {0, 1, 2, 3, 7, 259};
    for (int i = 0; i < 6; ++i)
        old.Add(QStringLiteral("Attach"), {{"AttachID", QStringLiteral("{A%1}").arg(i)}, {"ForeignID", "{NOT-IMPORTED}"},
                                           {"AttachLink", links[i]}, {"FileName", QStringLiteral("文件%1.txt").arg(i)},
                                           {"FileFormat", QByteArray("bytes\0of", 8) + QByteArray::number(i)}});
    // All three kinds are off and the attachments come in regardless, even though the item they
    // refer to was not imported.
    Import(old, false, nullptr, nullptr, TKinds{false, false, false});
    const char* expected[] = {"0", "1", "2", "1", "-1", "1"};
    for (int i = 0; i < 6; ++i) {
        const QString key = QStringLiteral("A%1").arg(i);
        EXPECT_EQ(A(key, "AttachmentLink"), QLatin1String(expected[i])) << i;
        EXPECT_EQ(A(key, "ForeignID"), "NOT-IMPORTED");
        EXPECT_EQ(A(key, "ForeignType"), "0");
        EXPECT_EQ(A(key, "FileName"), QStringLiteral("文件%1.txt").arg(i));
        EXPECT_EQ(Blob(key), QByteArray("bytes\0of", 8) + QByteArray::number(i));
    }
    // The old file lost its content: the earlier blob stays.
    TOldGtd again;
    // The row has no FileFormat. The other columns must still be updated, so name and link change
    // while the content of A0 stays.
    again.Add(QStringLiteral("Attach"), {{"AttachID", "{A0}"}, {"AttachLink", 2}, {"FileName", "new.txt"}});
    Import(again, false, nullptr, nullptr, TKinds{false, false, false});
    EXPECT_EQ(Blob(QStringLiteral("A0")), QByteArray("bytes\0of0", 9));
    EXPECT_EQ(A("A0", "FileName"), "new.txt");
    EXPECT_EQ(A("A0", "AttachmentLink"), "2");
}

// An attachment above the limit stops the run before anything is written;
// the message names the key, the file name and the size.
TEST_F(AccessImportDocuments, OversizedAttachmentStopsTheRunBeforeWriting)
{
    // The limit is set on the class, not on one import, so it would carry over into later tests.
    TAccessAttach::SetMaxAttachmentBytes(64);
    struct TRestore {
        // Runs however the test is left, also after a failed check or an exception.
        ~TRestore() { TAccessAttach::SetMaxAttachmentBytes(0); }
    } restore;
    TOldGtd old;
    old.Add(QStringLiteral("Task"), {{"TaskID", "{T}"}});
    old.Add(QStringLiteral("Knowledge"), {{"KnowledgeID", "{K}"}});
    // 64 bytes is exactly the limit and must pass: the error has to name BIG, with its 65 bytes,
    // and not this row.
    old.Add(QStringLiteral("Attach"), {{"AttachID", "{SMALL}"}, {"FileFormat", QByteArray(64, 'x')}});
    old.Add(QStringLiteral("Attach"), {{"AttachID", "{BIG}"}, {"FileName", "大.bin"}, {"FileFormat", QByteArray(65, 'x')}});
    const qint64 tasks = Count(QStringLiteral("Task"));
    try {
        Import(old);
        FAIL() << "no error";
    } catch (const TLegacyError& e) {
        // The message shows the key as it stands in the old file, with braces, so that the user
        // can find the row there.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("{BIG}"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("大.bin")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("65")));
    }
    EXPECT_EQ(Count(QStringLiteral("Task")), tasks);
    EXPECT_EQ(CountIn(Knowledge(), QStringLiteral("Knowledge")), 0);
    EXPECT_EQ(CountIn(Attachment(), QStringLiteral("Attachment")), 0);
    // A run that stopped before writing must not report changed data either.
    EXPECT_FALSE(FCenter->ClientDataChange());
}

// Hostile rows: no key, a text of 2 MB, text where numbers belong,
// characters outside the basic plane and control characters.
TEST_F(AccessImportDocuments, HostileRows)
{
    TOldGtd old;
    const QString huge(2 * 1024 * 1024, QChar(0x4e2d));
    const QString odd = QStringLiteral("\U0001F600 \x01\x1f tab\t") + QChar(0xFFFD);
    old.Add(QStringLiteral("Knowledge"), {{"KnowledgeID", QVariant()}, {"Title", odd}, {"Content", huge}});
    // Stripping the braces leaves nothing of this key, so the row meets the key-less one above.
    // The order index is the largest 32-bit value, and the date lies far outside any calendar.
    old.Add(QStringLiteral("Knowledge"), {{"KnowledgeID", "{{}}"}, {"ParentID", "{}"}, {"OrderIndex", 2147483647}, {"CreateDT", -1e300}});
    old.Add(QStringLiteral("Diary"), {{"DiaryID", "{X}"}, {"DiaryDT", 1e300}, {"Title", odd}});
    Import(old, false);
    // The key-less row and the braces-only key are one row: the empty key.
    EXPECT_EQ(CountIn(Knowledge(), QStringLiteral("Knowledge")), 1);
    // The value comes from the second of the two rows, so the later one wins.
    EXPECT_EQ(K("", "OrderIndex"), "2147483647");
    EXPECT_EQ(K("", "CreateDT"), N(DateTimeToSeconds(Now)));
    EXPECT_EQ(D("X", "Subject"), odd);
    // A date that cannot be converted is treated like a missing one and becomes the import time.
    EXPECT_EQ(D("X", "DiaryDT"), N(DateTimeToSeconds(Now)));
}
