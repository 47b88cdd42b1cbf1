// A document written into its temporary folder (the template for an empty
// one, image rows beside the text, hostile names kept inside), a plain text
// put into the template, and the order of a save across two databases when
// one of its steps fails.
#include "DocumentsFixture.h"

#include "documents/Form.RichViewToHTML.h"
#include "documents/HTMLDocument.Codec.h"
#include "documents/HTMLDocument.Storage.h"
#include "documents/SQLite.HTMLAttachment.h"

#include <sqlcipher/sqlite3.h>

using namespace DocumentsFixture;

namespace {

class HTMLDocumentStorage : public TAttachmentDb {
protected:
    QString TemplateText() { return QString::fromUtf8(ReadBytes(Home() + "Config/HTMLTemplate.html")); }
};

TEST_F(HTMLDocumentStorage, AnEmptyDocumentIsACopyOfTheTemplateInANewFolder)
{
    SeedImage("K1", "T", "a.png", "a");
    const QString first = THTMLDocumentStorage::LoadDocument(&Attachments, "T", QStringLiteral("ignored"), true);
    const QString second = THTMLDocumentStorage::LoadDocument(&Attachments, "T", QString(), true);
    for (const QString& path : {first, second}) {
        const QFileInfo info(path);
        const QString key = info.completeBaseName();
        EXPECT_EQ(key.size(), 36);
        EXPECT_FALSE(key.contains(u'{'));
        EXPECT_EQ(info.absolutePath(), Home() + "Template/" + key) << "the folder is named after the file's key";
        EXPECT_EQ(info.suffix(), "html");
        EXPECT_EQ(ReadBytes(path), ReadBytes(Home() + "Config/HTMLTemplate.html"));
        EXPECT_EQ(FilesUnder(info.absolutePath()), QStringList{info.fileName()}) << "no image with the template";
    }
    EXPECT_NE(QFileInfo(first).absolutePath(), QFileInfo(second).absolutePath());

    EXPECT_TRUE(THTMLDocumentStorage::IsBlankText(QStringLiteral(" \r\n\t ")));
    EXPECT_FALSE(THTMLDocumentStorage::IsBlankText(QStringLiteral(" x ")));

    QFile::remove(Home() + "Config/HTMLTemplate.html");
    EXPECT_THROW(THTMLDocumentStorage::LoadDocument(&Attachments, "T", QString(), true), std::runtime_error);
}

TEST_F(HTMLDocumentStorage, AStoredDocumentIsWrittenWithEveryImageRow)
{
    const QByteArray png("\x89PNG\r\n\x1a\n\0\xff", 10);
    SeedImage("K1", "T", QStringLiteral("图 1.png"), png);
    SeedImage("K2", "T", "dup.png", "live");
    SeedImage("K3", "T", "gone.png", "removed rows are written too", 2);
    SeedImage("K4", "T", "dup.png", "removed, listed after the live one", 2);
    SeedImage("K5", "U", "other.png", "another document");
    const QString text = QStringLiteral("<html><body contenteditable=\"true\"><div>总结 <img src=\"图 1.png\"></div></body></html>");

    const QString path = THTMLDocumentStorage::LoadDocument(&Attachments, "T", text, false);
    const QString folder = QFileInfo(path).absolutePath() + u'/';
    EXPECT_EQ(ReadBytes(path), text.toUtf8()) << "UTF-8 without a byte-order mark";
    EXPECT_EQ(FilesUnder(folder),
              (QStringList{QFileInfo(path).fileName(), "dup.png", "gone.png", QStringLiteral("图 1.png")}));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("图 1.png")), png) << "byte for byte";
    EXPECT_EQ(ReadBytes(folder + "dup.png"), QByteArray("live")) << "where names repeat the live image is on disk";
}

TEST_F(HTMLDocumentStorage, HostileImageNamesNeverLeaveTheFolder)
{
    const QString names[] = {
        "../escape.png", "..", ".", "", "/tmp/daymark-absolute.png", "sub/x.png", "..\\escape2.png",
        QString("nul") + QChar(0) + ".png", "new\nline.png", QString(300, QLatin1Char('n')),
        "../../Config/HTMLTemplate.html",
    };
    int n = 0;
    for (const QString& name : names)
        SeedImage(QStringLiteral("H%1").arg(n++), "T", name, "hostile");
    SeedImage("GOOD", "T", "good.png", "good");

    const QString path = THTMLDocumentStorage::LoadDocument(&Attachments, "T", "<img src=\"../escape.png\">", false);
    const QString folder = QFileInfo(path).absolutePath();
    EXPECT_EQ(FilesUnder(folder), (QStringList{QFileInfo(path).fileName(), "good.png"}));
    // Nothing else anywhere in the program folder or at the absolute name.
    const QString relativeFolder = "Template/" + QFileInfo(folder).fileName() + "/";
    EXPECT_EQ(FilesUnder(Home()), (QStringList{"Config/Daymark.log", "Config/HTMLTemplate.html", "Data/Local/Attachment.db",
                                               relativeFolder + QFileInfo(path).fileName(),
                                               relativeFolder + "good.png"}));

    const QString log = QString::fromUtf8(ReadBytes(Home() + "Config/Daymark.log"));
    EXPECT_EQ(log.count(QStringLiteral("not written")), int(std::size(names))) << "each refusal is logged";
    EXPECT_EQ(log.count(u'\n'), int(std::size(names))) << "one line each, whatever the name holds";

    // A row named like the document file must not replace the document.
    const THTMLDocumentFile document = THTMLDocumentStorage::NewDocumentFile();
    THTMLDocumentStorage::WriteFile(document.FileName, "the document");
    SeedImage("SELF", "T", QFileInfo(document.FileName).fileName(), "an image");
    EXPECT_EQ(THTMLDocumentStorage::WriteImages(&Attachments, "T", document), 1);
    EXPECT_EQ(ReadBytes(document.FileName), QByteArray("the document"));
    EXPECT_FALSE(QFile::exists("/tmp/daymark-absolute.png"));
    EXPECT_EQ(TemplateText().toUtf8(), ReadBytes(TestSupport::ShippedDir() + "/Config/HTMLTemplate.html"));
}

TEST_F(HTMLDocumentStorage, AFileThatCannotBeWrittenRaises)
{
    THTMLDocumentFile document = THTMLDocumentStorage::NewDocumentFile();
    SeedImage("K1", "T", "a.png", "a");
    QFile::setPermissions(document.Folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFile probe(document.Folder + "probe"); probe.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "the folder stays writable (running as root)";
    EXPECT_THROW(THTMLDocumentStorage::WriteImages(&Attachments, "T", document), std::runtime_error);
    EXPECT_THROW(THTMLDocumentStorage::WriteFile(document.FileName, "x"), std::runtime_error);
    QFile::setPermissions(document.Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(HTMLDocumentStorage, APlainTextGoesIntoTheTemplate)
{
    const QString original = TemplateText();
    ASSERT_TRUE(original.contains("<div></div>"));
    QString html;
    TFmRichViewToHTML::ShowForm(QStringLiteral("<b>粗体</b>\nnext"), html);
    EXPECT_EQ(html, QString(original).replace("<div></div>", QStringLiteral("<div><b>粗体</b>\nnext</div>")))
        << "inserted as it is";

    const struct {
        const char* Template;
        const char* Expected;
    } cases[] = {
        {"<p><DIV></Div><div></div></p>", "<p><div>T</div><div></div></p>"},
        {"<div> </div><div></div>", "<div> </div><div>T</div>"},
    };
    for (const auto& c : cases) {
        WriteBytes(Home() + "Config/HTMLTemplate.html", c.Template);
        TFmRichViewToHTML::ShowForm("T", html);
        EXPECT_EQ(html, QString::fromUtf8(c.Expected)) << c.Template;
    }
    // Without the place for it the text would be lost: refused, naming the
    // template.
    WriteBytes(Home() + "Config/HTMLTemplate.html", "<p>no empty division</p>");
    html = QStringLiteral("before");
    try {
        TFmRichViewToHTML::ShowForm("T", html);
        ADD_FAILURE() << "a template without <div></div> was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(Home() + "Config/HTMLTemplate.html")) << e.what();
    }
    EXPECT_EQ(html, "before");
    QFile::remove(Home() + "Config/HTMLTemplate.html");
    EXPECT_THROW(TFmRichViewToHTML::ShowForm("T", html), std::runtime_error);
}

TEST_F(HTMLDocumentStorage, PlainTextBecomesMarkupThatShowsItAsTyped)
{
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"a < b & \"c\" > d 'e'", "a &lt; b &amp; &quot;c&quot; &gt; d 'e'"},
        {"one\r\ntwo\rthree\nfour\n\n", "one<br>two<br>three<br>four<br><br>"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFmRichViewToHTML::PlainTextToHTML(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected))
            << c.Text;
}

// The save's three steps against the two databases: the text's store
// fails, or the last step does. Either way every image the stored text
// names keeps a live row.
TEST_F(HTMLDocumentStorage, ASaveCutShortLeavesTheStoredTextWithItsImages)
{
    SeedImage("K1", "T", "keep.png", "keep-old");
    SeedImage("K2", "T", "dropped.png", "dropped");
    const QString keep = Home() + "edit/keep.png";
    const QString added = Home() + "edit/added.png";
    WriteBytes(keep, "keep-new");
    WriteBytes(added, "added");

    EXPECT_THROW(THTMLDocumentStorage::SaveDocument(&Attachments, "T", hftTaskSummary, {keep, added},
                                                    [] { throw std::runtime_error("the text could not be stored"); }),
                 std::runtime_error);
    EXPECT_EQ(Images("T"), (QStringList{"keep.png flag=0 type=1 stamped keep-new",
                                        "dropped.png flag=0 type=1 old dropped", "added.png flag=0 type=1 stamped added"}))
        << "the old text still finds dropped.png";

    Attachments.SQLiteConnection().ExecScript(
        "CREATE TEMP TRIGGER FailRemove BEFORE UPDATE OF DeleteFlag ON main.HTMLAttachment WHEN NEW.DeleteFlag = 2 "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    bool stored = false;
    EXPECT_THROW(THTMLDocumentStorage::SaveDocument(&Attachments, "T", hftTaskSummary, {keep, added},
                                                    [&] { stored = true; }),
                 Platform::TSqlError);
    EXPECT_TRUE(stored);
    EXPECT_EQ(Images("T")[1], "dropped.png flag=0 type=1 old dropped") << "an unused row waits for the next save";

    Attachments.SQLiteConnection().ExecScript("DROP TRIGGER FailRemove;");
    THTMLDocumentStorage::SaveDocument(&Attachments, "T", hftTaskSummary, {keep, added}, [] {});
    EXPECT_EQ(Images("T")[1], "dropped.png flag=2 type=1 stamped dropped");

    // A document without its owner's key writes nothing.
    EXPECT_THROW(THTMLDocumentStorage::SaveDocument(&Attachments, " ", hftTaskSummary, {keep}, [] {}),
                 std::invalid_argument);
    EXPECT_TRUE(Images(" ").isEmpty());
}

} // namespace
