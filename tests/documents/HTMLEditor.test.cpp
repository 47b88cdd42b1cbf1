// The editor object and the document edit of a window over a real owner:
// stored documents opened and stored again, the commands and what they store,
// and the documents a hostile installation could send.
#include "EditorFixture.h"

#include "documents/HTMLDocument.Codec.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QtEndian>

#include <sys/stat.h>

using namespace DocumentsFixture;
using namespace EditorFixture;

namespace {

// Fixture with one editor and one document edit working on it. A test puts a text into Texts under
// a key, opens it through Owner(key), changes the document through the editor, and compares what
// Store() left in Texts, Saves, LastSaved and the image rows. Tests that need a window staying on
// its document build a second edit over the same Editor, with true as the second argument.
class HTMLEditor : public TEditorTest {
protected:
    // Must stay declared before Edit, which is constructed from it: members are built in
    // declaration order and destroyed in reverse, so Edit goes first.
    THtmlEditor Editor;
    THTMLDocumentEdit Edit{Editor, false};

    // Types text at the end of the document, as a user would.
    void TypeAtEnd(const QString& text)
    {
        // The insertion reaches the document through the cursor itself. SetTextCursor then hands
        // the moved cursor back, so that a following command or Undo starts from the end of the
        // typed text.
        QTextCursor cursor = Editor.TextCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        Editor.SetTextCursor(cursor);
    }

    // A document of the template with the given body.
    QString InTemplate(const QString& body)
    {
        // The template's empty div marks the place of the body. replace() would return the
        // template unchanged if that exact text were missing, and the cases would then test an
        // empty document, so a change to the template has to keep it.
        QString text = QString::fromUtf8(ReadBytes(Home() + "Config/HTMLTemplate.html"));
        return text.replace(QStringLiteral("<div></div>"), body);
    }

    // Reads every picture the document shows, as its view would.
    void LoadAllImages()
    {
        // In a QTextDocument a picture is a character with an image format, so walking the
        // fragments of each block finds them. The result of resource() is dropped because the
        // attempt to load is what matters: a picture that blocks or is fetched from a wrong place
        // would show here.
        QTextDocument* document = Editor.Document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat())
                    document->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
            }
        }
    }
};

TEST_F(HTMLEditor, StoredDocumentsRoundTrip)
{
    // Qt's own export carries its inline styles and head, which makes it a different dialect from
    // the template and from the browser's markup in the corpus file.
    QTextDocument qt;
    qt.setHtml(QStringLiteral("<p><b>Qt</b> 写的 <span style=\"color:#0000ff\">文档</span></p><ul><li>一</li></ul>"));
    const QString legacy =
        QString::fromUtf8(ReadBytes(TestSupport::SourceDir() + QStringLiteral("/fuzz/corpus/html/legacy-windows.html")));
    // Images holds the expected names in document order, since it is later compared as a list with
    // the names found in the stored markup. The names include a space, CJK letters and an
    // upper-case extension, which must come back unchanged.
    const struct {
        const char* Name;
        QString Text;
        QStringList Images;
    } cases[] = {
        {"made from the template", QString(), {}},
        {"written by Qt", qt.toHtml(), {}},
        {"written by the browser editor", legacy, {"image001.jpg", "image002.jpg"}},
        {"CJK with emoji", InTemplate(QStringLiteral("<div>中文 😀👍🏽 表情</div><div>第二行</div>")), {}},
        {"nested lists",
         InTemplate(QStringLiteral("<ul><li>一<ul><li>二<ol><li>三</li></ol></li></ul></li><li>四</li></ul>")),
         {}},
        {"percent-width table",
         InTemplate(QStringLiteral("<table border=\"1\" width=\"80%\"><tr><td width=\"30%\">甲</td><td width=\"70%\">乙"
                                   "</td></tr></table>")),
         {}},
        {"images by bare name",
         InTemplate(QStringLiteral("<div>图 <img src=\"图 1.png\" width=\"4\" height=\"3\"> 和 <img src=\"B.PNG\"></div>")),
         {"图 1.png", "B.PNG"}},
        {"an empty body", QStringLiteral("<html><body></body></html>"), {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString key = QStringLiteral("K%1").arg(++n);
        // The first case stores a null text, so the document comes from the template, and the null
        // text must still be there after a Store() without an edit.
        Texts[key] = c.Text;
        // The row key joins document key and file name, for instance K3image001.jpg for the third
        // case, so that rows of different cases cannot collide.
        for (const QString& image : c.Images)
            SeedImage(key + image, key, image, Png());
        Saves = 0;

        QSignalSpy changes(&Edit, &THTMLDocumentEdit::Changed);
        Edit.Open(Owner(key), QStringLiteral("主题 %1").arg(n));
        EXPECT_FALSE(Edit.Modified());
        // Writing the document out again may well give other markup than foreign input had, so
        // Store() has to go by whether the user edited and not by comparing texts. Otherwise just
        // looking at an old document would rewrite it.
        EXPECT_FALSE(Edit.Store()) << "opening and storing with no edit stores nothing";
        EXPECT_EQ(Saves, 0);
        EXPECT_EQ(Texts[key], c.Text);

        // Drops whatever opening emitted, so that the count below covers the typing alone.
        changes.clear();
        TypeAtEnd(QStringLiteral("改"));
        EXPECT_TRUE(Edit.Modified());
        // An ASSERT, because the next line indexes the first signal and must not run on an empty
        // list.
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes[0][0].toBool(), true);
        EXPECT_TRUE(Edit.Store());
        EXPECT_EQ(Saves, 1) << "one edit, one store";
        // A successful store makes the stored state the new unmodified one, so a second call has
        // nothing to write.
        EXPECT_FALSE(Edit.Store());
        EXPECT_EQ(Saves, 1);
        const QString stored = Texts[key];
        // The title passed to Open() ends up in the stored head, whatever title the source had.
        EXPECT_TRUE(stored.contains(QStringLiteral("<title>主题 %1</title>").arg(n)));
        EXPECT_TRUE(stored.contains(QStringLiteral("<body contenteditable=\"true\">")));

        // The files listed are exactly the images referenced.
        QStringList listed;
        for (const QString& file : LastSaved.ImageFiles)
            listed << QFileInfo(file).fileName();
        EXPECT_EQ(listed, THTMLDocumentCodec::ImageNames(stored));
        EXPECT_EQ(listed, c.Images);

        // Reopened, the document stores the same bytes again.
        Edit.Open(Owner(key), QStringLiteral("主题 %1").arg(n));
        // The writer's output has to be a fixed point of reading and writing. If it were not, the
        // markup would drift a little with each edit and save.
        EXPECT_EQ(Editor.Html(), stored);
        // Asks the editor directly, because the edit's own Store() returns false for a document
        // nobody changed.
        EXPECT_EQ(Editor.Store().ImageFiles.size(), c.Images.size());
    }
}

// The modified state follows the undo history and is not a flag that sticks after the first
// keystroke: typing sends true, undoing sends false, and redoing makes the document storable
// again.
TEST_F(HTMLEditor, UndoingBackToTheOpenedDocumentIsNotAChange)
{
    Texts["T"] = InTemplate(QStringLiteral("<div>原文</div>"));
    QSignalSpy changes(&Edit, &THTMLDocumentEdit::Changed);
    Edit.Open(Owner("T"), QStringLiteral("T"));
    changes.clear();
    TypeAtEnd(QStringLiteral("x"));
    EXPECT_TRUE(Edit.Modified());
    Editor.EditorOperates().Undo();
    EXPECT_FALSE(Edit.Modified());
    // Two signals, one for each turn of the state: true from the typing, then false from the undo.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_FALSE(changes[1][0].toBool());
    EXPECT_FALSE(Edit.Store());
    Editor.EditorOperates().Redo();
    EXPECT_TRUE(Edit.Store());
}

// Runs each command on the word "beta" in "alpha beta" and checks four things: that the command
// was counted, the body it produces, the state reported for the changed text, and that reading the
// markup again gives the same markup.
TEST_F(HTMLEditor, CommandsStoreTheirMarkupAndTheStatesReportIt)
{
    // A fixed time makes the text of InsertDateTime predictable. The clock is a local object
    // handed over by address, so the fixture's clock has to be put back before this test returns.
    Platform::TFixedClock clock(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)));
    Platform::SetClock(&clock);
    const QString now = QStringLiteral("2025-03-04 05:06:07");
    // Size 9 is out of range and leaves the text alone, so the state answers the default "3". An
    // indent step is 40px: two steps give 80px, one back gives 40px, and an outdent at zero stays
    // there. The table replaces the selected word; the space left at the end of "alpha " is stored
    // as a non-breaking space, since a plain one would collapse, and an empty line follows the
    // table so that typing can go on below it.
    const struct {
        const char* Name;
        std::function<void(TEditorCommands&)> Command;
        QString Stored; // the body stored
        std::function<bool(const TEditorStates&)> State;
    } cases[] = {
        {"bold", [](TEditorCommands& c) { c.Bold(); }, QStringLiteral("<div>alpha <b>beta</b></div>"),
         [](const TEditorStates& s) { return s.IsBold(); }},
        {"size 5", [](TEditorCommands& c) { c.SetFontSize(5); },
         QStringLiteral("<div>alpha <font size=\"5\">beta</font></div>"),
         [](const TEditorStates& s) { return s.FontSize() == "5"; }},
        {"size out of range", [](TEditorCommands& c) { c.SetFontSize(9); }, QStringLiteral("<div>alpha beta</div>"),
         [](const TEditorStates& s) { return s.FontSize() == "3"; }},
        {"colour", [](TEditorCommands& c) { c.SetFontColor(QColor(0x12, 0x34, 0x56)); },
         QStringLiteral("<div>alpha <font color=\"#123456\">beta</font></div>"),
         [](const TEditorStates& s) { return !s.IsBold(); }},
        {"font", [](TEditorCommands& c) { c.SetFontName(QStringLiteral("楷体")); },
         QStringLiteral("<div>alpha <font face=\"楷体\">beta</font></div>"),
         [](const TEditorStates& s) { return s.FontName() == QStringLiteral("楷体"); }},
        {"background", [](TEditorCommands& c) { c.BackColor(Qt::yellow); },
         QStringLiteral("<div>alpha <span style=\"background-color:#ffff00\">beta</span></div>"),
         [](const TEditorStates&) { return true; }},
        {"italic underline strike", [](TEditorCommands& c) { c.Italic(); c.Underline(); c.StrikeThrough(); },
         QStringLiteral("<div>alpha <i><u><s>beta</s></u></i></div>"),
         [](const TEditorStates& s) { return s.IsItalic() && s.IsUnderline() && s.IsStrikeThrough(); }},
        {"left", [](TEditorCommands& c) { c.JustifyLeft(); }, QStringLiteral("<div>alpha beta</div>"),
         [](const TEditorStates& s) { return s.IsJustifyLeft() && !s.IsJustifyCenter(); }},
        {"center", [](TEditorCommands& c) { c.JustifyCenter(); },
         QStringLiteral("<div style=\"text-align:center\">alpha beta</div>"),
         [](const TEditorStates& s) { return s.IsJustifyCenter() && !s.IsJustifyLeft(); }},
        {"right", [](TEditorCommands& c) { c.JustifyRight(); },
         QStringLiteral("<div style=\"text-align:right\">alpha beta</div>"),
         [](const TEditorStates& s) { return s.IsJustifyRight() && !s.IsJustifyFull(); }},
        {"full", [](TEditorCommands& c) { c.JustifyFull(); },
         QStringLiteral("<div style=\"text-align:justify\">alpha beta</div>"),
         [](const TEditorStates& s) { return s.IsJustifyFull() && !s.IsJustifyRight(); }},
        {"ordered list", [](TEditorCommands& c) { c.InsertOrderedList(); },
         QStringLiteral("<ol><li>alpha beta</li></ol>"),
         [](const TEditorStates& s) { return s.IsInsertOrderedList() && !s.IsInsertUnorderedList(); }},
        {"unordered list", [](TEditorCommands& c) { c.InsertUnorderedList(); },
         QStringLiteral("<ul><li>alpha beta</li></ul>"),
         [](const TEditorStates& s) { return s.IsInsertUnorderedList() && !s.IsInsertOrderedList(); }},
        {"a list toggled off", [](TEditorCommands& c) { c.InsertUnorderedList(); c.InsertUnorderedList(); },
         QStringLiteral("<div>alpha beta</div>"),
         [](const TEditorStates& s) { return !s.IsInsertUnorderedList(); }},
        {"indent", [](TEditorCommands& c) { c.Indent(); c.Indent(); },
         QStringLiteral("<div style=\"margin-left:80px\">alpha beta</div>"), [](const TEditorStates&) { return true; }},
        {"indent and outdent", [](TEditorCommands& c) { c.Indent(); c.Indent(); c.Outdent(); },
         QStringLiteral("<div style=\"margin-left:40px\">alpha beta</div>"), [](const TEditorStates&) { return true; }},
        {"outdent at the margin", [](TEditorCommands& c) { c.Outdent(); }, QStringLiteral("<div>alpha beta</div>"),
         [](const TEditorStates&) { return true; }},
        {"list indented", [](TEditorCommands& c) { c.InsertUnorderedList(); c.Indent(); },
         QStringLiteral("<ul><li>alpha beta</li></ul>"),
         [](const TEditorStates& s) { return s.IsInsertUnorderedList(); }},
        {"date and time", [](TEditorCommands& c) { c.InsertDateTime(); },
         QStringLiteral("<div>alpha ") + now + QStringLiteral("</div>"), [](const TEditorStates&) { return true; }},
        {"table 8 x 6",
         [](TEditorCommands& c) { EXPECT_TRUE(c.InsertTable(8, 6)); },
         QStringLiteral("<div>alpha&nbsp;</div><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">") +
             QStringLiteral("<tr><td width=\"16%\"><div><br></div></td><td width=\"16%\"><div><br></div></td>"
                            "<td width=\"16%\"><div><br></div></td><td width=\"16%\"><div><br></div></td>"
                            "<td width=\"16%\"><div><br></div></td><td width=\"20%\"><div><br></div></td></tr>")
                 .repeated(8) +
             QStringLiteral("</table><div><br></div>"),
         [](const TEditorStates&) { return true; }},
    };
    // One folder serves all the cases, as none of them puts a picture into it.
    const QString folder = THTMLDocumentStorage::NewDocumentFile().Folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Loading afresh for each case keeps the formats and lists of the previous command out of
        // the next.
        Editor.LoadFromText(InTemplate(QStringLiteral("<div>alpha beta</div>")), folder);
        QTextCursor cursor(Editor.Document());
        // "alpha " fills positions 0 to 5, so the word starts at 6 and its end lies at 10.
        cursor.setPosition(6);
        cursor.setPosition(10, QTextCursor::KeepAnchor); // "beta"
        Editor.SetTextCursor(cursor);
        const int before = Editor.EditorCommands().Issued();
        c.Command(Editor.EditorCommands());
        // The counter grows for commands without visible effect too, such as an outdent at the
        // margin. It is compared with "greater than" because some cases issue several commands.
        EXPECT_GT(Editor.EditorCommands().Issued(), before);
        EXPECT_EQ(Body(Editor.Html()), c.Stored);
        // The states answer for the selection (the text the command changed).
        QTextCursor check(Editor.Document());
        check.setPosition(6);
        check.setPosition(10, QTextCursor::KeepAnchor);
        // A table has replaced the word, so positions 6 to 10 no longer hold it. The cursor the
        // command left behind is used instead.
        if (c.Stored.contains(QStringLiteral("<table")))
            check = Editor.TextCursor();
        Editor.SetTextCursor(check);
        EXPECT_TRUE(c.State(Editor.EditorStates()));
        // Stored and read again, the same markup.
        EXPECT_EQ(Reread(Editor.Html()), c.Stored);
    }
    // Has to come before the local clock goes out of scope, or later code would read the time
    // through a dangling pointer.
    Platform::SetClock(&FClock);
}

TEST_F(HTMLEditor, TablesStayWithinTheirLimits)
{
    // Each column gets the whole-number share and the last one takes the rest, so the widths add
    // up to 100: for 6 columns 100 / 6 = 16, and 100 - 5 * 16 = 20; for 7 columns 14 each and 100
    // - 6 * 14 = 16. No columns give an empty list.
    EXPECT_EQ(TEditorCommands::TableColumnWidths(6), (QList<int>{16, 16, 16, 16, 16, 20}));
    EXPECT_EQ(TEditorCommands::TableColumnWidths(1), (QList<int>{100}));
    EXPECT_EQ(TEditorCommands::TableColumnWidths(7), (QList<int>{14, 14, 14, 14, 14, 14, 16}));
    EXPECT_EQ(TEditorCommands::TableColumnWidths(0), QList<int>());

    Editor.LoadFromText(InTemplate(QStringLiteral("<div>x</div>")), THTMLDocumentStorage::NewDocumentFile().Folder);
    const QString before = Editor.Html();
    // The pairs step just outside the bounds of 1 to 100 rows and 1 to 20 columns, one side at a
    // time, then both with negative numbers. A refusal returns false and must leave the document
    // as it was.
    for (const auto& [rows, columns] : {std::pair{0, 1}, {1, 0}, {101, 1}, {1, 21}, {-5, -5}})
        EXPECT_FALSE(Editor.EditorCommands().InsertTable(rows, columns)) << rows << " x " << columns;
    EXPECT_EQ(Editor.Html(), before);
    // The largest table allowed, which shows that both upper bounds are inclusive.
    EXPECT_TRUE(Editor.EditorCommands().InsertTable(100, 20));

    // With a picture selected nothing is inserted.
    const QString image = Home() + "pic.png";
    WriteBytes(image, Png());
    Editor.LoadFromText(InTemplate(QStringLiteral("<div>x</div>")), THTMLDocumentStorage::NewDocumentFile().Folder);
    Editor.EditorCommands().InsertImage(image);
    QTextCursor cursor = Editor.TextCursor();
    // A picture takes one position in the document, so moving left by one character with the
    // anchor kept selects exactly the picture just inserted.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    Editor.SetTextCursor(cursor);
    const QString withImage = Editor.Html();
    EXPECT_FALSE(Editor.EditorCommands().InsertTable(2, 2));
    EXPECT_EQ(Editor.Html(), withImage);
    // With a picture selected, the text states answer with neutral values: not bold, and an empty
    // font name.
    EXPECT_FALSE(Editor.EditorStates().IsBold());
    EXPECT_EQ(Editor.EditorStates().FontName(), QString());
}

// Inserting copies the file into the document's folder straight away, under a name not yet taken
// there, so the document depends neither on the source file nor on its folder afterwards.
TEST_F(HTMLEditor, AnInsertedImageIsCopiedAtOnceUnderANameOfItsOwn)
{
    Texts["T"] = InTemplate(QStringLiteral("<div><img src=\"photo.png\"></div>"));
    SeedImage("I1", "T", "photo.png", Png(2, 2, Qt::blue));
    Edit.Open(Owner("T"), QStringLiteral("T"));
    const QString folder = Editor.Folder();

    // Two pictures named like the one in the document, from two folders.
    WriteBytes(Home() + "a/PHOTO.png", Png(5, 5, Qt::green));
    WriteBytes(Home() + "b/photo.png", Png(6, 6, Qt::yellow));
    // Names are compared without regard to case: PHOTO.png clashes with photo.png and becomes
    // "PHOTO (2).png", keeping its own spelling. The next photo.png clashes with both the plain
    // name and number 2, and so gets number 3. Names differing only in case would be one file on
    // some file systems.
    const QString first = Editor.EditorCommands().InsertImage(Home() + "a/PHOTO.png");
    const QString second = Editor.EditorCommands().InsertImage(Home() + "b/photo.png");
    EXPECT_EQ(first, QStringLiteral("PHOTO (2).png"));
    EXPECT_EQ(second, QStringLiteral("photo (3).png"));
    EXPECT_EQ(ReadBytes(folder + "photo.png"), Png(2, 2, Qt::blue)) << "the document's own picture stays";
    // Compares bytes, so a picture that was decoded and encoded again on the way would fail even
    // if it looked the same.
    EXPECT_EQ(ReadBytes(folder + first), Png(5, 5, Qt::green));
    EXPECT_EQ(ReadBytes(folder + second), Png(6, 6, Qt::yellow));

    // Deleting the source after inserting changes nothing.
    QFile::remove(Home() + "a/PHOTO.png");
    ASSERT_TRUE(Edit.Store());
    QStringList rows = Images("T");
    // Whether a row kept its old time or got a new stamp does not matter here, so that word is
    // removed, leaving name, flag, type and content to compare.
    for (QString& row : rows)
        row.replace(QStringLiteral(" old "), QStringLiteral(" ")).replace(QStringLiteral(" stamped "), QStringLiteral(" "));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("photo.png flag=0 type=1 ") + Png(2, 2, Qt::blue),
                                 QStringLiteral("PHOTO (2).png flag=0 type=1 ") + Png(5, 5, Qt::green),
                                 QStringLiteral("photo (3).png flag=0 type=1 ") + Png(6, 6, Qt::yellow)}));
    EXPECT_TRUE(Texts["T"].contains(QStringLiteral("<img src=\"PHOTO (2).png\" width=\"5\" height=\"5\">")));

    // Not a picture: refused, nothing copied.
    WriteBytes(Home() + "notes.png", "not a picture");
    const QStringList before = FilesUnder(folder);
    // The contents decide, not the extension: notes.png holds plain text. It and the missing file
    // both raise THTMLDocumentError, and the folder listing taken beforehand must still match.
    EXPECT_THROW(Editor.EditorCommands().InsertImage(Home() + "notes.png"), THTMLDocumentError);
    EXPECT_THROW(Editor.EditorCommands().InsertImage(Home() + "missing.png"), THTMLDocumentError);
    EXPECT_EQ(FilesUnder(folder), before);
}

// One window is reused for several records. If opening the next one fails, the window must hold
// neither: text typed for A must not be stored under B, and later typing must reach no record at
// all.
TEST_F(HTMLEditor, APooledWindowThatCannotOpenTheNextRecordStoresNothingOfThePrevious)
{
    Texts["A"] = InTemplate(QStringLiteral("<div>记录甲 <img src=\"a.png\"></div>"));
    SeedImage("IA", "A", "a.png", Png());
    Edit.Open(Owner("A"), QStringLiteral("甲"));
    TypeAtEnd(QStringLiteral("未保存"));
    ASSERT_TRUE(Edit.Modified());

    THTMLDocumentOwner missing = Owner("B");
    // Load returns the path of a file that does not exist, so the failure comes in reading the
    // document, after the owner has done its part.
    missing.Load = [this] { return Home() + "Template/none/none.html"; };
    try {
        Edit.Open(missing, QStringLiteral("乙"));
        FAIL() << "no error";
    } catch (const THTMLDocumentError& error) {
        // The message has to carry the title of the record that failed, not of the one open before
        // it.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("乙"))) << error.what();
    }
    // A failed Open() also lets go of the previous document: nothing is open, and both text and
    // folder are empty.
    EXPECT_FALSE(Edit.IsOpen());
    EXPECT_TRUE(Editor.Document()->toPlainText().isEmpty());
    EXPECT_TRUE(Editor.Folder().isEmpty());
    // The editor still accepts text, but with no document open Store() refuses, so this line ends
    // up under neither key.
    TypeAtEnd(QStringLiteral("typed after the failure"));
    EXPECT_FALSE(Edit.Store());
    EXPECT_FALSE(Texts.contains("B"));
    EXPECT_TRUE(Images("B").isEmpty());
    EXPECT_FALSE(Texts["A"].contains(QStringLiteral("未保存")));

    // An owner that fails names the record too and leaves the editor empty.
    Edit.Open(Owner("A"), QStringLiteral("甲"));
    THTMLDocumentOwner failing;
    // A foreign exception from the loader has to arrive as THTMLDocumentError, so that callers
    // need to catch just one type.
    failing.Load = []() -> QString { throw std::runtime_error("database is locked"); };
    EXPECT_THROW(Edit.Open(failing, QStringLiteral("丙")), THTMLDocumentError);
    EXPECT_TRUE(Editor.Document()->toPlainText().isEmpty());
}

// After a store the editor shows the stored form of the document, so what the user sees and what
// is in Texts agree, including anything the writer left out.
TEST_F(HTMLEditor, AWindowThatStaysOnTheDocumentShowsWhatWasStored)
{
    THTMLDocumentEdit staying(Editor, true);
    Texts["K"] = InTemplate(QStringLiteral("<div>知识 <img src=\"http://example.com/x.png\"></div>"));
    staying.Open(Owner("K"), QStringLiteral("知识"));
    TypeAtEnd(QStringLiteral("!"));
    ASSERT_TRUE(staying.Store());
    EXPECT_FALSE(staying.Modified());
    EXPECT_EQ(Editor.Html(), Texts["K"]);
    // In plain text a picture would appear as the object replacement character U+FFFC between the
    // space and the exclamation mark, so this comparison also proves that it was removed.
    EXPECT_EQ(Editor.Document()->toPlainText(), QStringLiteral("知识 !")) << "the picture from the web is gone";
    // Replacing the shown text with the stored one must not count as an edit, or each save would
    // ask for another.
    EXPECT_FALSE(staying.Store());
    TypeAtEnd(QStringLiteral("?"));
    EXPECT_TRUE(staying.Store());
    // The refused Store() in between added nothing to the count.
    EXPECT_EQ(Saves, 2);
}

// A document the reader could not show whole (here nested deeper than it
// goes) opens read-only and says what was simplified: nothing of it is
// stored, not even the picture row it no longer uses marked removed, until
// the user agrees to edit it; a save then stores the simplified document.
TEST_F(HTMLEditor, ADocumentTheReaderSimplifiedIsStoredOnlyOnceTheUserAgreesToEditIt)
{
    THTMLDocumentEdit staying(Editor, true);
    QString deep;
    // Ten levels more than the reader follows, and never closed, so the text and the picture lie
    // beyond the limit.
    for (int i = 0; i < THTMLDocumentReader::MaxDepth + 10; ++i)
        deep += QStringLiteral("<div>");
    Texts["S"] = InTemplate(deep + QStringLiteral("深处 <img src=\"a.png\">"));
    const QString text = Texts["S"];
    SeedImage("IA", "S", "a.png", Png());
    // The text does not mention b.png. A normal store would mark such a row removed, which makes
    // it a witness for whether anything was written.
    SeedImage("IB", "S", "b.png", "a picture a cut-short save left");
    // The snapshot includes the stamp word, so a row rewritten with the same content would be
    // noticed as well.
    const QStringList rows = Images("S");
    QSignalSpy readOnly(&Editor, &THtmlEditor::ReadOnlyChanged);
    staying.Open(Owner("S"), QStringLiteral("深"));
    EXPECT_TRUE(Editor.ReadOnly());
    EXPECT_EQ(readOnly.size(), 1);
    // Simplified() is a set of bits, and the comparison demands that nesting is the sole reason
    // given.
    EXPECT_EQ(Editor.Simplified(), unsigned(hsNesting));
    EXPECT_FALSE(Editor.SimplifiedText().isEmpty());
    // The text goes in through the document's cursor, which read-only mode does not stop. The
    // document really is modified, so the false from Store() below can come only from the
    // read-only state.
    TypeAtEnd(QStringLiteral("改"));
    ASSERT_TRUE(staying.Modified());
    EXPECT_FALSE(staying.Store());
    EXPECT_EQ(Saves, 0);
    EXPECT_EQ(Texts["S"], text);
    EXPECT_EQ(Images("S"), rows);

    // Stands for the user's consent. The edit made before it is kept and goes out with the next
    // store.
    Editor.SetReadOnly(false);
    EXPECT_TRUE(staying.Store());
    EXPECT_EQ(Saves, 1);
    // The stored markup has been flattened to fewer levels than the limit, which is why it can be
    // read whole from now on.
    EXPECT_LT(Texts["S"].count(QStringLiteral("<div")), THTMLDocumentReader::MaxDepth);
    EXPECT_TRUE(Texts["S"].contains(QStringLiteral("改")));
    // The unused row is marked with flag 2 and stamped, while its content stays in place.
    EXPECT_EQ(Images("S")[1], "b.png flag=2 type=1 stamped a picture a cut-short save left");
    EXPECT_FALSE(Editor.ReadOnly()) << "the document stored reads whole";

    // A document read whole is not read-only.
    Edit.Open(Owner("S"), QStringLiteral("深"));
    EXPECT_FALSE(Editor.ReadOnly());
    EXPECT_EQ(Editor.Simplified(), 0u);
}

// Computes the CRC-32 that PNG chunks carry, bit by bit without a table: it starts from all ones,
// and the result is inverted. Empty input gives 0.
quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0x89 would be extended to
        // 0xFFFFFF89 and spoil the upper bits.
        crc ^= quint8(byte);
        // Subtracting the lowest bit from zero gives a mask: all ones if the bit is 1, zero if it
        // is 0. The polynomial is thus applied exactly when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims the size; no pixel data worth decoding.
QByteArray PngHeader(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The chunk type starts the buffer because the checksum covers type and data, while the length
    // counts the data alone: 4 + 4 + 5 = 13.
    QByteArray ihdr("IHDR");
    quint32 w = qToBigEndian(width), h = qToBigEndian(height);
    ihdr.append(reinterpret_cast<const char*>(&w), 4).append(reinterpret_cast<const char*>(&h), 4);
    // The length is given explicitly because the literal contains zero bytes, at which a plain C
    // string would end.
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    const quint32 length = qToBigEndian(quint32(13));
    const quint32 crc = qToBigEndian(Crc32(ihdr));
    png.append(reinterpret_cast<const char*>(&length), 4).append(ihdr).append(reinterpret_cast<const char*>(&crc), 4);
    return png;
}

TEST_F(HTMLEditor, HostileDocumentsAreRefusedOrOpenWithPlaceholders)
{
    // A FIFO no one writes: opening it to read would block for ever.
    const QString outside = Home() + "outside";
    QDir().mkpath(outside);
    // An ASSERT, since without the FIFO the cases that point to it would pass and prove nothing.
    ASSERT_EQ(mkfifo(QFile::encodeName(outside + "/fifo.png").constData(), 0600), 0);
    // With this many levels, a reader or writer that called itself once for each level could
    // exhaust the stack.
    const QString deep = QStringLiteral("<div>").repeated(100000) + QStringLiteral("深") +
                         QStringLiteral("</div>").repeated(100000);
    // Text lists fragments to be found in the stored markup, and Refused marks input that must not
    // open at all. A div whose pictures were all dropped is stored with a line break, as an empty
    // line. The NUL case passes its length, 5 + 3 + 6 = 14, because a C string would stop at the
    // zero byte. In the invalid UTF-8 case each of the three bad bytes becomes one U+FFFD, and the
    // bracket after them survives.
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Refused;
        QStringList Text; // what the stored body must hold
    } cases[] = {
        {"script", "<div>a<script>document.write('<b>x</b>')</script>b</div>", false, {"<div>ab</div>"}},
        {"event attribute", "<body onload=\"steal()\"><div onclick=\"x()\" onmouseover=x>a</div></body>", false,
         {"<div>a</div>"}},
        {"iframe", "<div>a<iframe src=\"http://evil/\">fallback</iframe>b</div>", false, {"<div>ab</div>"}},
        {"object", "<div>a<object data=\"x.swf\"><param name=a value=b>inner</object><embed src=x>b</div>", false,
         {"<div>ab</div>"}},
        {"base", "<head><base href=\"http://evil/\"></head><div><img src=\"a.png\"></div>", false,
         {"<img src=\"a.png\">"}},
        {"meta refresh", "<head><meta http-equiv=\"refresh\" content=\"0;url=http://evil/\"></head><div>a</div>", false,
         {"<div>a</div>"}},
        {"javascript link", "<a href=\" JavaScript:alert(1)\">a</a><a href=\"vbscript:x\">b</a>", false, {"<div>ab</div>"}},
        {"/dev/zero", "<img src=\"file:///dev/zero\">", false, {"<div><br></div>"}},
        {"parent folder", "<img src=\"../x.png\"><img src=\"..\\x.png\">", false, {"<div><br></div>"}},
        {"absolute path", "<img src=\"/etc/passwd\">", false, {"<div><br></div>"}},
        {"FIFO outside", "<img src=\"" + QFile::encodeName(outside) + "/fifo.png\"><img src=\"../../outside/fifo.png\">",
         false, {"<div><br></div>"}},
        {"http image", "<img src=\"http://example.com/a.png\"><img src=\"//example.com/b.png\">", false,
         {"<div><br></div>"}},
        {"nested divs", deep.toUtf8(), false, {"深"}},
        {"invalid UTF-8", "<div>a\xff\xfe\xc3(b</div>", false, {QStringLiteral("<div>a\uFFFD\uFFFD\uFFFD(b</div>").toUtf8()}},
        {"byte-order mark", "\xEF\xBB\xBF<div>a</div>", false, {"<div>a</div>"}},
        {"NUL", QByteArray("<div>a\0b</div>", 14), false, {"<div>ab</div>"}},
        {"big picture", "<img src=\"big.png\"><img src=\"fifo.png\">", false,
         {"<img src=\"big.png\"><img src=\"fifo.png\">"}},
        {"50 MB", QByteArray(50 * 1024 * 1024, 'a'), true, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString key = QStringLiteral("H%1").arg(++n);
        THTMLDocumentOwner owner = Owner(key);
        // Writes the raw bytes to the file the reader will open. Going through Texts would turn
        // them into a QString first, and the broken UTF-8 would be repaired before the reader saw
        // it.
        owner.Load = [&, key] {
            const THTMLDocumentFile file = THTMLDocumentStorage::NewDocumentFile();
            WriteBytes(file.FileName, c.Bytes);
            // A file of 33 bytes that claims 900 million pixels, about 3.6 GB at four bytes each.
            // Both this and the FIFO lie in the folder in all cases, so the placeholder checks
            // below hold whatever the body refers to.
            WriteBytes(file.Folder + "big.png", PngHeader(30000, 30000));
            EXPECT_EQ(mkfifo(QFile::encodeName(file.Folder + "fifo.png").constData(), 0600), 0);
            return file.FileName;
        };
        if (c.Refused) {
            try {
                Edit.Open(owner, QStringLiteral("记录%1").arg(n));
                // Unlike FAIL, this does not return from the test, so the remaining cases still
                // run.
                ADD_FAILURE() << "opened";
            } catch (const THTMLDocumentError& error) {
                EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("记录%1").arg(n))) << error.what();
            }
            EXPECT_FALSE(Edit.IsOpen());
            continue;
        }
        Edit.Open(owner, QStringLiteral("记录%1").arg(n));
        // Comes before the markup is read, so that the loads a view would trigger have happened. A
        // picture that opened the FIFO would hang the test here.
        LoadAllImages();
        const QString stored = Editor.Html();
        // The message is cut to 500 characters because the stored text of the nesting case can be
        // very long.
        for (const QString& text : c.Text)
            EXPECT_TRUE(stored.contains(text)) << stored.left(500).toStdString();
        // Runs over the whole stored document, head included, and ignores case, so a leftover such
        // as JavaScript: is found in whatever spelling it came.
        for (const char* active : {"<script", "onload", "onclick", "onmouseover", "<iframe", "<object", "<embed",
                                   "<param", "<base", "http-equiv", "refresh", "javascript:", "vbscript:", "http:",
                                   "/dev/", "/etc/", ".."})
            EXPECT_FALSE(stored.contains(QString::fromUtf8(active), Qt::CaseInsensitive)) << active;
        EXPECT_FALSE(stored.contains(QChar(0)));
        EXPECT_FALSE(stored.contains(QChar(0xFEFF)));
        // Nothing outside the folder was opened; inside, neither the FIFO nor
        // the picture too big to decode gave anything but the placeholder.
        const QImage placeholder = THTMLTextDocument::Placeholder();
        // Asks for the pictures by name, so the answer is checked in cases whose body does not
        // show them too.
        EXPECT_EQ(Editor.Document()->LoadImage(QStringLiteral("big.png")), placeholder);
        EXPECT_EQ(Editor.Document()->LoadImage(QStringLiteral("fifo.png")), placeholder);
        EXPECT_EQ(Editor.Document()->LoadImage(QStringLiteral("../x.png")), placeholder);
    }
}

} // namespace
