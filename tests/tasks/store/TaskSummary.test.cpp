// Task summaries: the TaskSummary table class, and a summary with its
// images taken into a temporary document folder, edited there, saved back
// and loaded again; a save cut short between the task and the attachment
// database never leaves the stored summary naming an image without a live
// row.
#include <QString>

#include <ostream>

// Texts in failure messages as text, not as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

#include "TaskStoreFixture.h"

#include "documents/HTMLDocument.Codec.h"
#include "documents/SQLite.HTMLAttachment.h"
#include "tasks/store/FormMgr.TaskSummaryEdit.h"
#include "tasks/store/SQLite.TaskSummary.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <ostream>

using namespace TaskStoreFixture;

namespace {

// A file that cannot be opened yields the bytes "<missing>", so a comparison can tell it from an
// empty file and the failure message shows it.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole content of the file. The ASSERT macros need a void function, and on failure
// they leave only this function: the calling test goes on, with the failure recorded.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The folder's files and their contents, "name=bytes", sorted.
QStringList FolderContents(const QString& folder)
{
    // Hidden files are listed too, so an unexpected leftover shows up in a comparison; subfolders
    // are not. The bytes are decoded as UTF-8, which is why the tests use readable text as image
    // content.
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        files << info.fileName() + u'=' + QString::fromUtf8(ReadBytes(info.absoluteFilePath()));
    return files;
}

// The fixture works on two separate databases: Db holds the TaskSummary rows and Attachments the
// HTMLAttachment rows. No transaction shown here spans both, so what a task's summary refers to
// has to be checked across the two.
class TaskSummary : public TTaskDb {
protected:
    void SetUp() override
    {
        TTaskDb::SetUp();
        // The template a task without summary text opens with. Template() reads this same copy, so
        // the expected content follows the shipped file.
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Config/HTMLTemplate.html"),
                              FHome.filePath(QStringLiteral("Config/HTMLTemplate.html")));
    }

    // Inserts the row by plain SQL, past the class under test, with old time stamps and
    // ClientModify 0, so that a later save shows in those columns. Nothing checks the task first:
    // a second row for a task that has one can be made this way.
    void SeedSummary(const QString& key, const QString& taskID, const QVariant& text)
    {
        Db.SQLExce(QStringLiteral("INSERT INTO TaskSummary (TaskSummaryID, TaskID, SummaryText, DeleteFlag, "
                                  "CreateDT, UpdateDT, ClientModify) VALUES (:Key, :TaskID, :Text, 0, :Old, :Old, 0)"),
                   {{QStringLiteral("Key"), key},
                    {QStringLiteral("TaskID"), taskID},
                    {QStringLiteral("Text"), text},
                    {QStringLiteral("Old"), OldStamp}});
    }

    // Stores an image row of the task directly. A deleteFlag of 0 makes the row live; the tests
    // use 2 for an image the user removed.
    void SeedImage(const QString& key, const QString& taskID, const QString& name, const QByteArray& bytes,
                   int deleteFlag = 0)
    {
        Attachments.SQLExce(QStringLiteral("INSERT INTO HTMLAttachment (HTMLAttachmentID, ForeignID, ForeignType, "
                                           "FileName, FileBlob, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                                           "(:Key, :TaskID, 1, :Name, :Bytes, :Flag, :Old, :Old, 0)"),
                            {{QStringLiteral("Key"), key},
                             {QStringLiteral("TaskID"), taskID},
                             {QStringLiteral("Name"), name},
                             {QStringLiteral("Bytes"), bytes},
                             {QStringLiteral("Flag"), deleteFlag},
                             {QStringLiteral("Old"), OldStamp}});
    }

    // The stored summary text of the task ("<none>" without a row).
    QString StoredText(const QString& taskID)
    {
        TSQLiteTaskSummary summary(&Db);
        if (!summary.LoadTaskSummary(taskID))
            return QStringLiteral("<none>");
        return summary.FSummaryText->AsString();
    }

    // "name flag=<DeleteFlag> <bytes>" of the task's image rows, in table
    // order.
    QStringList Images(const QString& taskID)
    {
        // Rowid order keeps seeded rows in the order of their seeding and puts rows added by a
        // save after them, so the tests can compare whole lists.
        QStringList rows;
        Attachments.SQLStream(QStringLiteral("SELECT FileName, DeleteFlag, FileBlob FROM HTMLAttachment WHERE "
                                             "ForeignID = :TaskID ORDER BY rowid"),
                              {{QStringLiteral("TaskID"), taskID}}, [&rows](Platform::TSqlStatement& st) {
                                  rows << QStringLiteral("%1 flag=%2 %3")
                                              .arg(st.ColumnText(0))
                                              .arg(st.ColumnInt64(1))
                                              .arg(QString::fromUtf8(st.ColumnBlob(2)));
                              });
        return rows;
    }

    // The names the stored summary refers to that have no live row.
    QStringList ImagesMissingFromTheStoredSummary(const QString& taskID)
    {
        QStringList missing;
        for (const QString& name : THTMLDocumentCodec::ImageNames(StoredText(taskID))) {
            // The update sets DeleteFlag to itself: it changes no value and serves to count the
            // matching live rows through its result. As it touches only rows with flag 0, it also
            // passes the FailRemove trigger used further down, which fires only for a new flag of
            // 2. NOCASE lets names differ in the case of ASCII letters.
            const int live = Attachments.SQLExce(
                QStringLiteral("UPDATE HTMLAttachment SET DeleteFlag = DeleteFlag WHERE ForeignID = :TaskID AND "
                               "FileName = :Name COLLATE NOCASE AND DeleteFlag = 0"),
                {{QStringLiteral("TaskID"), taskID}, {QStringLiteral("Name"), name}});
            if (live == 0)
                missing << name;
        }
        return missing;
    }

    // Writes the document and its images into a folder of their own and returns the path of the
    // HTML file; the folder is found from that path.
    QString Load(const QString& taskID) { return TFormMgrTaskSummaryEdit::LoadTaskSummary(&Db, &Attachments, taskID); }
    // The text is the document in its stored form, and images are the full paths of the files it
    // uses, not bare names.
    void Save(const QString& taskID, const QString& text, const QStringList& images)
    {
        TFormMgrTaskSummaryEdit::SaveTaskSummary(&Db, &Attachments, taskID, text, images);
    }
    QByteArray Template() { return ReadBytes(FHome.filePath(QStringLiteral("Config/HTMLTemplate.html"))); }
};

// One plain name and one with a space and a non-ASCII character, so both kinds pass through the
// document, the folder and the database. The tests replace exact pieces of this text; a change of
// its markup can turn such a replacement into a no-op.
const QString TwoImages = QStringLiteral(
    "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>任务</title></head>"
    "<body contenteditable=\"true\"><div>总结<img src=\"a.png\"><img src=\"图 b.png\"></div></body></html>");

// One table object runs all the loaders in turn, so each case also shows that a load replaces the
// rows of the one before. The quote in T'3 has to survive in the single and the list form, and
// "t1" finds nothing because task keys are compared with their case.
TEST_F(TaskSummary, LoadersSelectTheirRows)
{
    SeedSummary("S1", "T1", "one");
    SeedSummary("S2", "T2", "two");
    SeedSummary("S3", "T'3", "three");
    // Only S2 is marked as changed here, so it is the one row the sync loader may return.
    Db.SQLExce("UPDATE TaskSummary SET ClientModify = 1 WHERE TaskSummaryID = 'S2'");
    TSQLiteTaskSummary summary(&Db);
    // Collects the keys of the loaded rows and sorts them: the cases compare which rows were
    // selected, not their order.
    const auto keys = [&summary] {
        QStringList keys;
        for (summary.Query().First(); !summary.Query().Eof(); summary.Query().Next())
            keys << summary.FTaskSummaryID->AsString();
        keys.sort();
        return keys;
    };
    const struct {
        const char* Name;
        std::function<void()> Load;
        QStringList Keys;
    } cases[] = {
        {"task", [&] { EXPECT_TRUE(summary.LoadTaskSummary(QStringLiteral("T'3"))); }, {"S3"}},
        {"no summary", [&] { EXPECT_FALSE(summary.LoadTaskSummary(QStringLiteral("t1"))); }, {}},
        {"tasks", [&] { summary.LoadTaskSummary(QStringList{"T1", "T'3", "NONE"}); }, {"S1", "S3"}},
        {"all", [&] { summary.LoadAllTaskSummary(); }, {"S1", "S2", "S3"}},
        {"sync", [&] { summary.LoadSyncTaskSummary(); }, {"S2"}},
        {"empty", [&] { summary.LoadEmptyTaskSummary(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Load();
        EXPECT_EQ(keys(), c.Keys);
        // Checked for the cases without rows as well: the field pointers have to be set even when
        // the result is empty.
        EXPECT_TRUE(summary.FSummaryText && summary.FClientModify) << "every column is bound";
    }
    summary.LoadTaskSummary(QStringList{});
    EXPECT_TRUE(summary.Query().IsEmpty()) << "an empty list leaves the query as it was";
}

TEST_F(TaskSummary, SavingTwiceUpdatesTheOneRow)
{
    TSQLiteTaskSummary summary(&Db);
    summary.SaveTaskSummary("T", "first");
    EXPECT_TRUE(Flag());
    ASSERT_TRUE(summary.LoadTaskSummary("T"));
    // Kept as a row of values, because the next load moves summary on to other data while the
    // first state is still needed for comparison.
    const TSQLiteTaskSummaryRow first = summary.CurrentRow();
    // 36 characters is the length of a UUID in text without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(first.TaskSummaryID.toString().size(), 36);
    EXPECT_EQ(first.DeleteFlag.toLongLong(), 0);
    EXPECT_EQ(first.CreateDT.toLongLong(), NowSeconds());

    // The clock moves on but NowSeconds() keeps the starting time. After the second save CreateDT
    // must therefore still equal NowSeconds(), while UpdateDT is 60 seconds later.
    FClock.Set(Now.addSecs(60));
    // An empty text is saved like any other: the row stays, with its key, and is not removed.
    summary.SaveTaskSummary("T", "");
    summary.LoadTaskSummary("T");
    ASSERT_EQ(summary.Query().RecordCount(), 1);
    const TSQLiteTaskSummaryRow second = summary.CurrentRow();
    EXPECT_EQ(second.TaskSummaryID, first.TaskSummaryID) << "the key stays";
    EXPECT_EQ(second.SummaryText.toString(), QString());
    EXPECT_EQ(second.CreateDT.toLongLong(), NowSeconds());
    EXPECT_EQ(second.UpdateDT.toLongLong(), NowSeconds() + 60);
    EXPECT_EQ(second.ClientModify.toLongLong(), 1);

    // Where older data left two rows for one task, the first is the summary.
    SeedSummary("ZZ-SECOND", "T", "second row");
    summary.SaveTaskSummary("T", "third");
    EXPECT_EQ(StoredText("T"), "third");
    // The extra row keeps its text, so the save neither wrote to both rows nor cleared the second
    // one away.
    EXPECT_EQ(Snapshot(Db, "TaskSummary").count("second row"), 1);

    // A task key of blanks alone is refused with an exception.
    EXPECT_ANY_THROW(summary.SaveTaskSummary(" ", "x"));
}

TEST_F(TaskSummary, SynchronisationCopyMergesByTask)
{
    // The received rows, as the transfer database would hand them over.
    SeedSummary("RECEIVED", "T", "received text");
    SeedSummary("NEW", "U", "received for a task without summary");
    // A value no clock here would give, so that the snapshot below proves CreateDT is taken over
    // from the received row, while UpdateDT is set to the present.
    Db.SQLExce("UPDATE TaskSummary SET CreateDT = -7");
    // Both received rows have to be loaded before the table is emptied: from then on these two
    // objects are the only place that still holds them.
    TSQLiteTaskSummary forT(&Db);
    forT.LoadTaskSummary(QStringLiteral("T"));
    TSQLiteTaskSummary forU(&Db);
    forU.LoadTaskSummary(QStringLiteral("U"));
    // The local state: T has a summary of its own key, and a stale row of
    // another task holds the received key.
    Db.SQLExce("DELETE FROM TaskSummary");
    SeedSummary("LOCAL", "T", "local text");
    SeedSummary("RECEIVED", "OTHER", "stale");

    // For T the row LOCAL is found by its task and becomes RECEIVED with the received text, and
    // the OTHER row holding that key is removed. U has no local row, so NEW is added. Two rows
    // remain, both with ClientModify 0, and Flag() stays false: a merged row does not count as a
    // local change.
    TSQLiteTaskSummary(&Db).AssignedValue(forT);
    TSQLiteTaskSummary(&Db).AssignedValue(forU);
    EXPECT_FALSE(Flag());
    const QString now = QString::number(NowSeconds());
    EXPECT_EQ(Snapshot(Db, "TaskSummary"), "NEW|U|received for a task without summary|0|-7|" + now + "|0\n" +
                                               "RECEIVED|T|received text|0|-7|" + now + "|0")
        << "the task's row takes the received key; the stale row of that key gives way";

    Db.SQLExce("UPDATE TaskSummary SET ClientModify = 1");
    // The result is the number of rows reset, here both of them.
    EXPECT_EQ(TSQLiteTaskSummary(&Db).UpdateClientModifyFalse(), 2);
    TSQLiteTaskSummaryRow row;
    row.TaskSummaryID = "P";
    row.TaskID = "V";
    // Unlike the merge above, posting a row counts as a local change and raises the flag. It also
    // writes the stamp back into the caller's row, which is read below; the text left unset reads
    // as empty.
    TSQLiteTaskSummary(&Db).PostSQLite(row);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(StoredText("V"), QString());
    EXPECT_EQ(row.UpdateDT.toLongLong(), NowSeconds());
}

TEST_F(TaskSummary, ATaskWithoutSummaryOpensTheTemplate)
{
    // A summary of nothing but white space counts as none. Its image must not appear in the folder
    // either, as the expected content is the HTML file alone.
    SeedSummary("BLANK", "B", " \r\n\t");
    SeedImage("I", "B", "a.png", "a");
    for (const QString& taskID : {QStringLiteral("NONE"), QStringLiteral("B")}) {
        SCOPED_TRACE(taskID.toStdString());
        const QString first = Load(taskID);
        const QString second = Load(taskID);
        EXPECT_NE(QFileInfo(first).absolutePath(), QFileInfo(second).absolutePath());
        for (const QString& path : {first, second}) {
            // The first absolutePath gives the folder of this load, the second its parent: each
            // load makes its own folder directly below Template.
            EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), FHome.filePath("Template"));
            EXPECT_TRUE(path.endsWith(".html"));
            EXPECT_EQ(FolderContents(QFileInfo(path).absolutePath()),
                      QStringList{QFileInfo(path).fileName() + u'=' + QString::fromUtf8(Template())});
        }
    }
    EXPECT_FALSE(Flag()) << "loading writes nothing";
}

TEST_F(TaskSummary, ASummaryWithTwoImagesRoundTripsThroughItsFolder)
{
    SeedSummary("S", "T", TwoImages);
    SeedImage("IA", "T", "a.png", "a-bytes");
    SeedImage("IB", "T", QStringLiteral("图 b.png"), "b-bytes");
    // The same file name under another task: neither loading nor saving T may read or change this
    // row.
    SeedImage("IX", "X", "a.png", "another task's image");

    const QString path = Load("T");
    // The closing slash is needed, as file names are appended to this string directly.
    const QString folder = QFileInfo(path).absolutePath() + u'/';
    EXPECT_EQ(FolderContents(folder),
              (QStringList{QFileInfo(path).fileName() + u'=' + TwoImages, "a.png=a-bytes",
                           QStringLiteral("图 b.png=b-bytes")}));

    // The editor's part: the document is changed, b is dropped, a is
    // replaced and c is added in the folder.
    QString edited = QString(TwoImages).replace(QStringLiteral("<img src=\"图 b.png\">"),
                                               QStringLiteral("改 <img src=\"C.png\">"));
    WriteBytes(folder + "a.png", "a-changed");
    WriteBytes(folder + "C.png", "c-bytes");
    // The images are already named relative to the folder, so the text comes back unchanged;
    // ImageFiles supplies the paths that Save expects.
    const THTMLStoredDocument stored = THTMLDocumentCodec::ToStoredForm(edited, folder);
    EXPECT_EQ(stored.Html, edited);
    // The folder's document is brought up to date as well, because the expected content of the
    // second load is derived from this folder.
    WriteBytes(path, stored.Html.toUtf8());
    Save("T", stored.Html, stored.ImageFiles);
    EXPECT_TRUE(Flag());
    // a.png changed its bytes under its name: it is stored as a-2.png (and
    // the document says so), the old row goes with b.
    EXPECT_EQ(Images("T"), (QStringList{"a.png flag=2 a-bytes", QStringLiteral("图 b.png flag=2 b-bytes"),
                                        "a-2.png flag=0 a-changed", "C.png flag=0 c-bytes"}));
    EXPECT_EQ(Images("X"), QStringList{"a.png flag=0 another task's image"});

    // Loaded again: the document and every image it uses are as edited; the
    // removed images are written too (the old a.png with its old bytes), and
    // nothing refers to them.
    const QString again = Load("T");
    // Listed after the save. None of the steps below adds a-2.png, so the edited folder has to
    // hold it by now for the comparison to succeed. They only change the HTML file's name, give
    // a.png its old bytes and make the document refer to a-2.png.
    QStringList expected = FolderContents(folder);
    expected.replaceInStrings(QFileInfo(path).fileName(), QFileInfo(again).fileName());
    expected.replaceInStrings(QStringLiteral("a.png=a-changed"), QStringLiteral("a.png=a-bytes"));
    expected.replaceInStrings(QStringLiteral("<img src=\"a.png\">"), QStringLiteral("<img src=\"a-2.png\">"));
    // The new HTML file name can sort to another place than the old one, and the folder listing is
    // in name order.
    expected.sort();
    EXPECT_EQ(FolderContents(QFileInfo(again).absolutePath()), expected);
    EXPECT_EQ(THTMLDocumentCodec::ImageNames(QString::fromUtf8(ReadBytes(again))), (QStringList{"a-2.png", "C.png"}));
}

TEST_F(TaskSummary, AnImageInsertedAgainStaysStored)
{
    SeedSummary("S", "T", TwoImages);
    SeedImage("IA", "T", "a.png", "a-bytes");
    SeedImage("IB", "T", QStringLiteral("图 b.png"), "b-bytes", 2);
    // The test writes no image files itself: b, although marked as removed, is in the folder
    // because loading writes removed images too.
    const QString folder = QFileInfo(Load("T")).absolutePath() + u'/';
    // The user had removed b earlier; now the same image is back.
    Save("T", TwoImages, {folder + "a.png", folder + QStringLiteral("图 b.png")});
    // The old row of b is made live again, flag 2 to 0; no second row is added for the same name
    // and bytes.
    EXPECT_EQ(Images("T"), (QStringList{"a.png flag=0 a-bytes", QStringLiteral("图 b.png flag=0 b-bytes")}));
    EXPECT_EQ(ImagesMissingFromTheStoredSummary("T"), QStringList{});
}

// Save works in a fixed order: store the images, then the summary, then mark the images no longer
// used. Stopping after any step leaves at worst a live image nobody refers to, and never a summary
// naming an image that is gone. Marking before the summary is stored would break this.
TEST_F(TaskSummary, ASaveCutShortBetweenTheDatabasesKeepsEveryImageOfTheStoredSummary)
{
    SeedSummary("S", "T", TwoImages);
    SeedImage("IA", "T", "a.png", "a-bytes");
    SeedImage("IB", "T", QStringLiteral("图 b.png"), "b-bytes");
    const QString folder = QFileInfo(Load("T")).absolutePath() + u'/';
    const QString edited = QString(TwoImages).replace(QStringLiteral("图 b.png"), QStringLiteral("c.png"));
    WriteBytes(folder + "c.png", "c-bytes");
    const QStringList images{folder + "a.png", folder + "c.png"};

    // The summary's write fails after the images were stored.
    Db.SQLiteConnection().ExecScript(
        "CREATE TEMP TRIGGER FailSummary BEFORE UPDATE ON main.TaskSummary "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    // A temporary trigger belongs to the connection that created it, so it was set on the
    // connection of the Db that Save is given. ABORT undoes the failing statement, and the error
    // reaches the caller.
    EXPECT_THROW(Save("T", edited, images), Platform::TSqlError);
    EXPECT_EQ(StoredText("T"), TwoImages);
    EXPECT_EQ(ImagesMissingFromTheStoredSummary("T"), QStringList{});
    // The old summary names a and b, and both are live. The new c is stored already, though
    // nothing refers to it yet.
    EXPECT_EQ(Images("T"), (QStringList{"a.png flag=0 a-bytes", QStringLiteral("图 b.png flag=0 b-bytes"),
                                        "c.png flag=0 c-bytes"}));
    Db.SQLiteConnection().ExecScript("DROP TRIGGER FailSummary;");

    // Marking the unused image fails after the summary was stored.
    Attachments.SQLiteConnection().ExecScript(
        "CREATE TEMP TRIGGER FailRemove BEFORE UPDATE ON main.HTMLAttachment WHEN NEW.DeleteFlag = 2 "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    // This trigger lets every write pass that does not set the flag to 2, so the images and the
    // summary go through and only the last step fails.
    EXPECT_THROW(Save("T", edited, images), Platform::TSqlError);
    EXPECT_EQ(StoredText("T"), edited);
    // The stored text now names a and c, both live; b, which could not be marked, is merely left
    // over.
    EXPECT_EQ(ImagesMissingFromTheStoredSummary("T"), QStringList{});
    Attachments.SQLiteConnection().ExecScript("DROP TRIGGER FailRemove;");

    // The next save finishes the work.
    Save("T", edited, images);
    // After three attempts there is still one row for c: an image already stored with the same
    // name and bytes is reused.
    EXPECT_EQ(Images("T"), (QStringList{"a.png flag=0 a-bytes", QStringLiteral("图 b.png flag=2 b-bytes"),
                                        "c.png flag=0 c-bytes"}));

    // An image that cannot be read stops the save before anything is written.
    const QString before = Snapshot(Db, "TaskSummary") + Images("T").join('\n');
    // The readable a.png comes first in the list and gone.png was never written. The files
    // therefore have to be read before the first write, or the failure would come after part of
    // the work was done.
    EXPECT_THROW(Save("T", "<p>new</p>", {folder + "a.png", folder + "gone.png"}), std::runtime_error);
    EXPECT_EQ(Snapshot(Db, "TaskSummary") + Images("T").join('\n'), before);
}

TEST_F(TaskSummary, TheAccountFormsUseTheDataCentre)
{
    // These overloads are given no databases and take them from the data centre. The first check
    // needs the fixture's centre still in place, so it is cleared only afterwards; without a
    // centre the call ends in a logic_error.
    TFormMgrTaskSummaryEdit edit;
    // The fixture's centre has no connected databases.
    EXPECT_ANY_THROW(edit.LoadTaskSummary("T", false));
    SetDataMgrCenter(nullptr);
    EXPECT_THROW(edit.SaveTaskSummary("T", true, "x", {}), std::logic_error);
}

} // namespace
