// The synchronisation operations of the nine contact tables, the photo
// (file checks before any write) and the remark document.
#include "ContactStoreFixture.h"

#include "contacts/store/FormMgr.ContactRemarkEdit.h"
#include "contacts/store/SQLite.ContactAddress.h"
#include "contacts/store/SQLite.ContactAuxiliary.h"
#include "contacts/store/SQLite.ContactCompany.h"
#include "contacts/store/SQLite.ContactImage.h"
#include "contacts/store/SQLite.ContactInternet.h"
#include "contacts/store/SQLite.ContactMK66.h"
#include "contacts/store/SQLite.ContactMain.h"
#include "contacts/store/SQLite.ContactPhone.h"
#include "contacts/store/SQLite.ContactRemark.h"
#include "contacts/store/SQLite.ContactUser.h"
#include "documents/HTMLDocument.Storage.h"
#include "documents/SQLite.HTMLAttachment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <sys/stat.h>

using namespace ContactStoreFixture;

namespace {

// Adds a second task database and a file writer to the account set-up. Db stands for the account
// and Other for the transfer file, so a test can load rows from one and assign them into the
// other. Other stays unconnected until a test calls OpenOther, which only the synchronisation test
// does, while TearDown disconnects it after each test.
class ContactTableClasses : public TContactDb {
protected:
    // A second task database (the transfer file of a synchronisation).
    void OpenOther()
    {
        const QString file = FHome.filePath(QStringLiteral("Other/Task.db"));
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Local/Task.db"), file);
        // The connection is opened on a copy, so the shipped database is not written to. The
        // upgrade works through this connection and therefore comes last.
        Other.Connect(file, true);
        UpgradeTaskDatabase(Other);
    }
    void TearDown() override
    {
        // Other's file lies under FHome, so its connection is dropped before the base class tears
        // down the shared set-up.
        Other.Disconnect();
        TContactDb::TearDown();
    }
    // Creates the folders on the way and returns the full path. The file closes when f goes out of
    // scope, so the bytes are on disk before the caller uses the path. The open check is an EXPECT
    // because gtest's ASSERT macros need a void function.
    QString WriteFile(const QString& relative, const QByteArray& bytes)
    {
        const QString path = FHome.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    TDMSQLite Other;
};

// Every contact table, through the same steps: the sync load returns the
// rows with ClientModify 1; AssignedValue onto an appended row takes the
// key, onto an edited row keeps its own, stamps 0 and leaves the flag; after
// UpdateClientModifyFalse the sync load is empty.
TEST_F(ContactTableClasses, SynchronisationOperationsOfEveryTable)
{
    OpenOther();
    // Saving through the store leaves CHANGED marked for upload in each of the eight tables. The
    // QUIET rows seeded next carry ClientModify 0 and must stay out of the sync load.
    TSQLiteContact(&Db).SaveContactEdit(NewContact(QStringLiteral("CHANGED")));
    for (const QString& table : ContactTables())
        SeedDetail(table, QStringLiteral("QUIET"));
    // ContactImage is not in ContactTables(), so its two rows are seeded by hand. One has a NULL
    // blob and one has bytes, to cover both cases in the copy. The stamp 5 differs from the test
    // clock, so a new stamp is recognisable.
    SeedRow(QStringLiteral("ContactImage"), {{"ContactID", "CHANGED"}, {"ImageFileName", "a.png"}, {"ImageFileBlob", QVariant()},
                                             {"CreateDT", 5}, {"UpdateDT", 5}, {"ClientModify", 1}});
    SeedRow(QStringLiteral("ContactImage"), {{"ContactID", "QUIET"}, {"ImageFileName", "b.png"}, {"ImageFileBlob", QByteArray("xy")},
                                             {"CreateDT", 5}, {"UpdateDT", 5}, {"ClientModify", 0}});

    // The bound is inclusive: the pass with t equal to ctCount is the photo table, which has its
    // own class and no TContactTable value. The casts below are therefore made only when image is
    // false.
    for (int t = 0; t <= ctCount; ++t) {
        const bool image = t == ctCount;
        const QString name = image ? QStringLiteral("ContactImage") : ContactTableName(static_cast<TContactTable>(t));
        SCOPED_TRACE(name.toStdString());
        QStringList synced;
        // The sync load of the account, copied into the transfer file.
        if (image) {
            TSQLiteContactImage source(&Db);
            source.LoadSyncContactImage();
            TSQLiteContactImage target(&Other);
            // The empty load gives the target a query without rows, so each AssignedValue call
            // without a key appends one.
            target.LoadEmptyContactImage();
            for (source.Query().First(); !source.Query().Eof(); source.Query().Next()) {
                synced << source.FContactID->AsString();
                target.AssignedValue(source);
            }
        } else {
            auto source = TableClass(static_cast<TContactTable>(t), &Db);
            source->LoadSyncRows();
            auto target = TableClass(static_cast<TContactTable>(t), &Other);
            target->LoadEmptyRows();
            for (source->Query().First(); !source->Query().Eof(); source->Query().Next()) {
                synced << source->FContactID->AsString();
                // The flag is cleared before each copy, so the check that follows speaks for this
                // one call.
                ResetFlag();
                target->AssignedValue(*source);
                EXPECT_FALSE(Flag());
            }
        }
        // One comparison covers both sides: CHANGED was loaded and QUIET was not.
        EXPECT_EQ(synced, QStringList{QStringLiteral("CHANGED")});
        // For the photo this shows that the copy sets its own UpdateDT: the source row holds 5,
        // the copied row the test clock's time. ClientModify goes from 1 to 0.
        EXPECT_EQ(Count(name, QStringLiteral("ContactID = 'CHANGED' AND ClientModify = 0 AND UpdateDT = %1").arg(NowSeconds()), &Other), 1);

        // Onto an edited row: the row keeps its key.
        SeedRow(name, {{"ContactID", "LOCAL"}, {"CreateDT", 1}, {"UpdateDT", 1}, {"ClientModify", 1}}, &Other);
        if (image) {
            TSQLiteContactImage source(&Db);
            source.LoadContactImage(QStringLiteral("QUIET"));
            TSQLiteContactImage(&Other).AssignedValue(source, QStringLiteral("LOCAL"));
            // LOCAL was seeded with CreateDT 1 and ClientModify 1 and now shows the values of
            // QUIET: CreateDT 5 and the blob "xy", which Rows prints in hex as 7879.
            EXPECT_EQ(Rows(Other, QStringLiteral("SELECT ImageFileName, ImageFileBlob, CreateDT, ClientModify FROM "
                                                 "ContactImage WHERE ContactID = 'LOCAL'")),
                      QStringLiteral("t:b.png|b:7879|i:5|i:0"));
            // A NULL blob stays NULL.
            EXPECT_EQ(Rows(Other, QStringLiteral("SELECT ImageFileBlob FROM ContactImage WHERE ContactID = 'CHANGED'")),
                      QStringLiteral("<null>"));
        } else {
            auto source = TableClass(static_cast<TContactTable>(t), &Db);
            source->LoadKeys({QStringLiteral("QUIET")});
            TableClass(static_cast<TContactTable>(t), &Other)->AssignedValue(*source, QStringLiteral("LOCAL"));
            // CreateDT moves from the seeded 1 to OldStamp, so the values came from QUIET while
            // the key stayed LOCAL.
            EXPECT_EQ(Count(name, QStringLiteral("ContactID = 'LOCAL' AND ClientModify = 0 AND CreateDT = %1").arg(OldStamp), &Other), 1);
            // A QUIET row here would mean that the copy had replaced the key or appended a row
            // instead of editing.
            EXPECT_EQ(Count(name, QStringLiteral("ContactID = 'QUIET'"), &Other), 0);
        }

        // After the upload nothing is left to send.
        if (image) {
            TSQLiteContactImage table(&Db);
            // The result is the number of rows whose mark was cleared. It is 1 because only
            // CHANGED was marked, and no load is needed first.
            EXPECT_EQ(table.UpdateClientModifyFalse(), 1);
            table.LoadSyncContactImage();
            EXPECT_TRUE(table.Query().IsEmpty());
        } else {
            auto table = TableClass(static_cast<TContactTable>(t), &Db);
            EXPECT_EQ(table->UpdateClientModifyFalse(), 1);
            table->LoadSyncRows();
            EXPECT_TRUE(table->Query().IsEmpty());
        }
    }

    // The remark's synchronisation copy takes the row of the received
    // contact, its key included.
    TSQLiteContactRemark(&Db).SaveContactRemark(QStringLiteral("CHANGED"), QStringLiteral("remote text"));
    // Both databases now hold a remark for the same contact, each saved separately, so the copy
    // has to find the local row by contact and not by remark key.
    TSQLiteContactRemark(&Other).SaveContactRemark(QStringLiteral("CHANGED"), QStringLiteral("local text"));
    TSQLiteContactRemark source(&Db);
    source.LoadSyncContactRemark();
    // The copy and the expected key below both read the source's current row, so the test stops
    // here if there is none.
    ASSERT_EQ(source.Query().RecordCount(), 1);
    TSQLiteContactRemark(&Other).AssignedValue(source);
    // The key is known only at run time, so SQL compares it and yields 1 for a match. There is no
    // WHERE clause, so a leftover local row would show up as a second line.
    EXPECT_EQ(Rows(Other, QStringLiteral("SELECT ContactRemarkID = '%1', RemarkText, ClientModify FROM ContactRemark")
                              .arg(source.FContactRemarkID->AsString())),
              QStringLiteral("i:1|t:remote text|i:0"));
    EXPECT_EQ(TSQLiteContactRemark(&Db).UpdateClientModifyFalse(), 1);

    // PostSQLite stamps and raises the flag (the legacy import's write).
    ResetFlag();
    TSQLiteContactUser user(&Db);
    user.LoadEmptyContactUser();
    // Entries follow the order of Columns(): 0 is ContactID, 1 is User1 and 7 is CreateDT. A
    // change in the column order must be carried over to these indexes.
    TContactRow row(int(user.Columns().size()));
    row[0] = QStringLiteral("IMPORTED");
    row[1] = QStringLiteral("u1");
    row[7] = QVariant(qlonglong(OldStamp));
    user.PostSQLite(row);
    EXPECT_TRUE(Flag());
    // The given CreateDT of 1000 is kept, while UpdateDT comes from the clock and ClientModify
    // becomes 1 although the row set neither.
    EXPECT_EQ(Rows(Db, QStringLiteral("SELECT User1, CreateDT, UpdateDT, ClientModify FROM ContactUser WHERE ContactID = 'IMPORTED'")),
              QStringLiteral("t:u1|i:%1|i:%2|i:1").arg(OldStamp).arg(NowSeconds()));
}

TEST_F(ContactTableClasses, PhotoFilesAreCheckedBeforeAnythingIsWritten)
{
    // 204800 bytes in a pattern that runs through all 256 byte values, zero included, because 31
    // is odd. A blob cut at a zero byte or altered as text would not compare equal.
    QByteArray jpeg(200 * 1024, '\0');
    for (int i = 0; i < jpeg.size(); ++i)
        jpeg[i] = char(i * 31);
    const QString photo = WriteFile(QStringLiteral("a/b/c/photo.jpg"), jpeg);
    TSQLiteContactImage image(&Db);

    // A file under folders: its bare name and its bytes.
    image.SaveContactEdit(QStringLiteral("P"), photo);
    ASSERT_TRUE(image.LoadContactImage(QStringLiteral("P")));
    EXPECT_EQ(image.FImageFileName->AsString(), QStringLiteral("photo.jpg"));
    EXPECT_EQ(image.FImageFileBlob->AsBytes(), jpeg);
    EXPECT_EQ(image.FCreateDT->AsLargeInt(), NowSeconds());

    // A symbolic link: its target's bytes, under the link's name.
    const QString link = FHome.filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(photo, link));
    image.SaveContactEdit(QStringLiteral("L"), link);
    image.LoadContactImage(QStringLiteral("L"));
    EXPECT_EQ(image.FImageFileBlob->AsBytes(), jpeg);
    EXPECT_EQ(image.FImageFileName->AsString(), QStringLiteral("link.jpg"));

    // Things that are no photo file fail at once, naming the file, and
    // write nothing.
    const QString fifo = FHome.filePath(QStringLiteral("fifo"));
    // Opening a pipe for reading blocks while nobody writes to it, so the save has to recognise it
    // before a plain open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString locked = WriteFile(QStringLiteral("locked.jpg"), "secret");
    // An empty permission set takes the read right from the owner too, so the file exists but
    // cannot be opened.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    const QString sparse = FHome.filePath(QStringLiteral("sparse.jpg"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 2 GiB in length with no data written. The qint64 is needed because 2 << 30 does not fit
        // a 32-bit int.
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    const QString before = Rows(Db, QStringLiteral("SELECT * FROM ContactImage ORDER BY ContactID"));
    const bool root = ::geteuid() == 0;
    // Each path is saved under P, which already has a photo, so a failed save must also leave an
    // existing row as it was. The folder a/b exists since photo.jpg was written below it.
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), FHome.filePath(QStringLiteral("a/b")), locked, sparse,
                                FHome.filePath(QStringLiteral("missing.jpg"))}) {
        if (path == locked && root)
            continue; // root reads any file
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer timer;
        timer.start();
        try {
            image.SaveContactEdit(QStringLiteral("P"), path);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(path)) << e.what();
        }
        // The limit in milliseconds catches a save that reads a long way into /dev/zero or the 2
        // GiB file before giving up.
        EXPECT_LT(timer.elapsed(), 2000);
    }
    EXPECT_EQ(Rows(Db, QStringLiteral("SELECT * FROM ContactImage ORDER BY ContactID")), before);

    // A second photo replaces name and bytes, keeps CreateDT.
    FClock.Set(Now.addSecs(3600));
    // Clears the marks of the earlier saves, so the ClientModify 1 expected below can only come
    // from the second save.
    Db.SQLExce(QStringLiteral("UPDATE ContactImage SET ClientModify = 0"));
    // With / as the separator, the backslashes belong to the file's name and no folders x and y
    // are made. The stored name is still second.png, so the bare name is cut at backslashes as
    // well.
    const QString second = WriteFile(QStringLiteral("x\\y\\second.png"), "png bytes");
    image.SaveContactEdit(QStringLiteral("P"), second);
    EXPECT_EQ(Rows(Db, QStringLiteral("SELECT ImageFileName, ImageFileBlob, CreateDT, UpdateDT, ClientModify FROM "
                                      "ContactImage WHERE ContactID = 'P'")),
              QStringLiteral("t:second.png|b:%1|i:%2|i:%3|i:1")
                  .arg(QString::fromLatin1(QByteArray("png bytes").toHex()))
                  .arg(NowSeconds())
                  .arg(NowSeconds() + 3600));
}

TEST_F(ContactTableClasses, RemarkDocuments)
{
    // The test writes the template itself, at the path the storage class reports, and reads it
    // back as the expected text for contacts without a real remark.
    const QString templateFile = THTMLDocumentStorage::TemplateFileName();
    QDir().mkpath(QFileInfo(templateFile).path());
    {
        QFile f(templateFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><div></div></body></html>");
    }
    const auto read = [](const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    };
    const QString templateText = read(templateFile);

    // Seed runs just before the load of its case. Expected is the whole text of the document file
    // that the load returns.
    struct TCase {
        const char* Name;
        std::function<void()> Seed;
        QString Expected;
    };
    // Each call makes a new ContactRemarkID, so one contact can be given two rows.
    const auto remark = [this](const char* key, const QString& text) {
        SeedRow(QStringLiteral("ContactRemark"), {{"ContactRemarkID", TSQLiteBase::NewGUIDKey()}, {"ContactID", key},
                                                  {"RemarkText", text}, {"DeleteFlag", 0}, {"CreateDT", 1},
                                                  {"UpdateDT", 1}, {"ClientModify", 0}});
    };
    const TCase cases[] = {
        {"no row", [] {}, templateText},
        {"widememo", [&] { remark("W", QStringLiteral("(widememo)")); }, templateText},
        {"plain text", [&] { remark("T", QStringLiteral("just text 张三")); }, QStringLiteral("just text 张三")},
        {"two rows", [&] {
             remark("2", QStringLiteral("first"));
             remark("2", QStringLiteral("second"));
         }, QStringLiteral("first")},
    };
    // Runs parallel to cases: keys[i] must be the contact that cases[i] seeds, such as W for the
    // widememo case. N gets no row, which the first save below relies on.
    const char* keys[] = {"N", "W", "T", "2"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        cases[i].Seed();
        EXPECT_EQ(read(TFormMgrContactRemarkEdit::LoadContactRemark(&Db, &Attachments, QLatin1String(keys[i]))),
                  cases[i].Expected)
            << cases[i].Name;
    }
    // The placeholder is matched in any letter case but only as the entire text; anything after it
    // makes a real remark.
    EXPECT_TRUE(TFormMgrContactRemarkEdit::IsEmptyRemark(QStringLiteral("(WideMemo)")));
    EXPECT_FALSE(TFormMgrContactRemarkEdit::IsEmptyRemark(QStringLiteral("(WIDEMEMO) x")));

    // Save appends, a second save edits the same row; with two rows the
    // first one is written.
    ResetFlag();
    TFormMgrContactRemarkEdit::SaveContactRemark(&Db, &Attachments, QStringLiteral("N"), {}, QStringLiteral("one"));
    TFormMgrContactRemarkEdit::SaveContactRemark(&Db, &Attachments, QStringLiteral("N"), {}, QStringLiteral("two"));
    EXPECT_TRUE(Flag());
    // A single line proves that the second save edited the row: an appended one would add a line
    // with its own text.
    EXPECT_EQ(Rows(Db, QStringLiteral("SELECT RemarkText, DeleteFlag, ClientModify FROM ContactRemark WHERE ContactID = 'N'")),
              QStringLiteral("t:two|i:0|i:1"));
    TFormMgrContactRemarkEdit::SaveContactRemark(&Db, &Attachments, QStringLiteral("2"), {}, QStringLiteral("new"));
    // Ordering by rowid gives the order of insertion, so the first line is the row that the load
    // also picked.
    EXPECT_EQ(Rows(Db, QStringLiteral("SELECT RemarkText FROM ContactRemark WHERE ContactID = '2' ORDER BY rowid")),
              QStringLiteral("t:new\nt:second"));

    // Images: stored with the contact's kind; a row with an unsafe name
    // is skipped when the document is written.
    const QString picture = WriteFile(QStringLiteral("img/pic.png"), "picture");
    // The picture is passed by its full path, while the HTML refers to it by its bare name.
    TFormMgrContactRemarkEdit::SaveContactRemark(&Db, &Attachments, QStringLiteral("T"), {picture},
                                                 QStringLiteral("<img src=\"pic.png\">"));
    EXPECT_EQ(Count(QStringLiteral("HTMLAttachment"), QStringLiteral("ForeignID = 'T' AND ForeignType = %1 AND DeleteFlag = 0").arg(int(htfContact)), &Attachments), 1);
    // From the document's folder this name would lead to x.png one level up, where the next check
    // looks.
    Attachments.SQLExce(QStringLiteral("UPDATE HTMLAttachment SET FileName = '../x.png' WHERE ForeignID = 'T'"));
    const QString document = TFormMgrContactRemarkEdit::LoadContactRemark(&Db, &Attachments, QStringLiteral("T"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(document).path() + QStringLiteral("/../x.png")));
    // The one file left in the folder is the document itself, so the skipped image was not written
    // under another name either.
    EXPECT_EQ(QDir(QFileInfo(document).path()).entryList(QDir::Files).size(), 1);
}

} // namespace
