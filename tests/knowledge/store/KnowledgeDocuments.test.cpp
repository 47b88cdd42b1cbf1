// Knowledge documents and diary entries edited as files: hostile image-row
// names never write outside the document's folder, images are matched by
// name without regard to case, unused ones are marked removed, and the
// body of a document that is gone is not stored.
#include "KnowledgeFixture.h"

#include "knowledge/store/FormMgr.DiaryEdit.h"
#include "documents/HTMLDocument.Storage.h"
#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "knowledge/store/SQLite.Knowledge.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

using namespace KnowledgeTest;

// Exercises opening knowledge documents and diary entries as files and saving them back with their
// images. Each test plants rows with plain SQL, runs the load or save of an edit class, then reads
// the folder or the tables to see the outcome. Loads are judged by comparing the files on disk
// before and after, saves by the flags and names of the attachment rows and by the stored body.
// The databases, temporary folder and fixed clock come from the base fixture, so one test's rows
// never reach another.
class KnowledgeDocuments : public KnowledgeFixture {
protected:
    // The plain insert puts a name into the table unaltered, however unfit it is for a file. Flag
    // 0 makes a live row, 2 a removed one.
    void Image(const QString& key, const QString& foreign, const QString& name, const QByteArray& bytes, int flag = 0)
    {
        Attachment().SQLExce("INSERT INTO HTMLAttachment (HTMLAttachmentID, ForeignID, ForeignType, FileName, FileBlob, "
                             "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :f, 2, :n, :b, :d, 1, 1, 0)",
                             {{"k", key}, {"f", foreign}, {"n", name}, {"b", bytes}, {"d", flag}});
    }
    // Hidden and system files are listed too, so that a stray file with a dotted name still shows
    // up in a comparison.
    QSet<QString> Files(const QString& root)
    {
        QSet<QString> files;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }
    // "name flag" of the document's image rows, by name.
    QStringList Images(const QString& foreign)
    {
        QStringList rows;
        Attachment().SQLStream("SELECT HTMLAttachmentID, FileName, DeleteFlag FROM HTMLAttachment WHERE ForeignID = :f "
                               "ORDER BY HTMLAttachmentID",
                               {{"f", foreign}}, [&rows](Platform::TSqlStatement& st) {
                                   // A row reads like "I1:x.png:2". Sorting is by key, so the
                                   // position of a row in the list depends on its key, not its
                                   // name.
                                   rows << st.ColumnText(0) + ":" + st.ColumnText(1) + ":" + st.ColumnText(2);
                               });
        return rows;
    }
};

TEST_F(KnowledgeDocuments, HostileImageNamesStayInsideTheDocumentFolder)
{
    Seed("K", QVariant());
    Knowledge().SQLExce("INSERT INTO Diary (DiaryID, Subject, RemarkText, DeleteFlag) VALUES ('D', 'd', '<p>d</p>', 0)");
    for (const QString& owner : {QString("K"), QString("D")}) {
        SCOPED_TRACE(owner.toStdString());
        // Joined from parts because a plain literal would end at the zero character and leave just
        // "a".
        const QString nul = QString("a") + QChar(0) + "b.png";
        Image(owner + "1", owner, "../x", "up");
        Image(owner + "2", owner, "/etc/passwd", "root");
        Image(owner + "3", owner, "", "empty");
        Image(owner + "4", owner, ".", "dot");
        Image(owner + "5", owner, nul, "nul");
        Image(owner + "6", owner, "a.png", "live");
        // Differs from a.png only in case and has the later key; if it were written too, it could
        // replace the live picture where file names ignore case.
        Image(owner + "7", owner, "A.PNG", "removed", 2);
        // Taken after seeding, so the difference computed below holds what the load itself wrote.
        const QSet<QString> before = Files(Home.path());
        QString document;
        if (owner == "K") {
            TFormMgrKnowledgeEdit edit;
            document = edit.LoadKnowledgeEdit(true, "K");
        } else {
            TFormMgrDiaryEdit edit;
            document = edit.LoadDiaryEdit(true, "D");
        }
        const QString folder = QFileInfo(document).absolutePath();
        QSet<QString> added = Files(Home.path()) - before;
        added.remove(Home.filePath("Config/Daymark.log")); // the skipped names are logged
        // The trailing slash keeps a sibling folder whose name merely begins like the document's
        // from passing as inside it.
        for (const QString& file : added)
            EXPECT_TRUE(file.startsWith(folder + "/")) << file.toStdString();
        // A path must not be cut down to its last part either: "../x" may not turn up as "x" in
        // the folder.
        for (const char* name : {"x", "passwd"})
            EXPECT_FALSE(QFileInfo::exists(folder + "/" + QString(name))) << name;
        QFile image(folder + "/a.png");
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        EXPECT_EQ(image.readAll(), "live") << "the live row wins";
    }
}

TEST_F(KnowledgeDocuments, ImagesAreMatchedByNameAndTheBodyOfAGoneDocumentIsNotStored)
{
    Seed("K", QVariant());
    Image("I1", "K", "x.png", "old");
    Image("I2", "K", "unused.png", "u");
    const QString file = Home.filePath("X.PNG");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("new");
    }
    TFormMgrKnowledgeEdit::SaveKnowledgeEdit(true, "K", "<p><img src=\"X.PNG\"></p>", {file});
    // x.png is X.PNG by name, but its bytes changed: the picture is stored
    // under a new name (a new row), so that no stored text shows bytes it
    // was not saved with; the old row goes.
    const QStringList images = Images("K");
    ASSERT_EQ(images.size(), 3) << images.join(u' ').toStdString();
    // The new row's key is not known beforehand, so only its name and flag are checked. The test
    // counts on that key sorting before I1 and I2.
    EXPECT_TRUE(images[0].endsWith(":X-2.PNG:0")) << images[0].toStdString();
    EXPECT_EQ(images.mid(1), QStringList({"I1:x.png:2", "I2:unused.png:2"}));
    // The image source in the body follows the new file name, otherwise the text would point at
    // the row just marked removed.
    EXPECT_EQ(K("K", "RemarkText"), "<p><img src=\"X-2.PNG\"></p>");
    EXPECT_EQ(K("K", "ClientModify"), "1");

    // Purged and cleaned meanwhile: nothing is written in either database.
    Knowledge().SQLExce("UPDATE Knowledge SET DeleteFlag = 2");
    // The row still exists here but carries flag 2, and that alone must make the save fail.
    EXPECT_THROW(TFormMgrKnowledgeEdit::SaveKnowledgeEdit(true, "K", "<p>late</p>", {file}), Platform::TSqlError)
        << "purged";
    TSQLiteKnowledge(&Knowledge()).CleanKnowledge(&Attachment());
    EXPECT_THROW(TFormMgrKnowledgeEdit::SaveKnowledgeEdit(true, "K", "<p>late</p>", {file}), Platform::TSqlError)
        << "cleaned";
    // Cleaning took the flagged document together with its image rows, and the save refused after
    // it left no picture without an owner.
    EXPECT_TRUE(Dump(Attachment(), "HTMLAttachment").isEmpty());
    EXPECT_TRUE(Dump(Knowledge(), "Knowledge").isEmpty());

    // The same for a diary entry.
    EXPECT_THROW(TFormMgrDiaryEdit::SaveDiaryEdit(true, "NONE", {file}, "<p>late</p>"), Platform::TSqlError);
    EXPECT_TRUE(Dump(Attachment(), "HTMLAttachment").isEmpty());
    EXPECT_TRUE(Dump(Knowledge(), "Diary").isEmpty());
    // The table class itself throws for a missing key, rather than updating zero rows in silence.
    EXPECT_THROW(TSQLiteKnowledge(&Knowledge()).SaveKnowledgeEdit("NONE", "x"), Platform::TSqlError);
}

TEST_F(KnowledgeDocuments, AnEmptyBodyOpensAsTheTemplateAndARenameKeepsASavedDiaryBody)
{
    Knowledge().SQLExce("INSERT INTO Diary (DiaryID, Subject, RemarkText, DeleteFlag) VALUES ('D', 'd', '', 0)");
    TFormMgrDiaryEdit edit;
    const QString document = edit.LoadDiaryEdit(true, "D");
    QFile opened(document), shipped(THTMLDocumentStorage::TemplateFileName());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), shipped.readAll());

    // The shared model loads the entry while its body is still empty. A rename that wrote back the
    // body as loaded here would wipe the one saved next.
    SharedDiary().LoadDiary();
    TFormMgrDiaryEdit::SaveDiaryEdit(true, "D", {}, "<p>saved</p>");
    SharedDiary().SaveSubject(true, "D", "renamed");
    EXPECT_EQ(Value("Diary", "D", "RemarkText"), "<p>saved</p>");
    EXPECT_EQ(Value("Diary", "D", "Subject"), "renamed");
}

} // namespace
