// The reader and the writer of stored documents: what each kind of markup
// becomes in the stored form, and that storing what was read is a fixed
// point after one pass.
#include "EditorFixture.h"

#include "documents/HTMLDocument.Reader.h"
#include "documents/HTMLDocument.TextDocument.h"
#include "documents/HTMLDocument.Writer.h"

#include <QDirIterator>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <functional>

using namespace EditorFixture;

namespace {

// One full pass: reads the text into a fresh document and returns the body the writer makes of it.
// Applying it to its own result is how the tests below check for a fixed point.
QString WrittenBody(const QString& html)
{
    QTextDocument document;
    THTMLDocumentReader::Read(html, document);
    return THTMLDocumentWriter::WriteBody(document);
}

// Each row is one kind of input markup and the exact body stored for it. Old editor tags, CSS and
// Qt's own output all end up in the same small set of tags, so a change to the reader or the
// writer that alters stored text shows up here by the name of the row.
TEST(HTMLDocumentReader, EachKindOfMarkupBecomesTheStoredVocabulary)
{
    // Some expected values are computed. A relative font size counts from 3, so "+2" is stored as
    // 5. Each blockquote level adds 40px, so the inner one has 80px. A table at the very start or
    // end gets an empty block on that side, as a Qt text document keeps a block around a table.
    // One <br> at the end of a block adds no line and is dropped, but two are both kept.
    const struct {
        const char* Name;
        const char* Html;
        const char* Stored;
    } cases[] = {
        {"empty template div", "<div></div>", "<div><br></div>"},
        {"old editor bold", "<P><STRONG>粗</STRONG><B>体</B></P>", "<div><b>粗体</b></div>"},
        {"font face size colour", "<FONT face=宋体 size=5 color=#ff0000>字</FONT>",
         "<div><font face=\"宋体\" size=\"5\" color=\"#ff0000\">字</font></div>"},
        {"colour without #, relative size", "<font color=00ff00 size=+2>g</font>",
         "<div><font size=\"5\" color=\"#00ff00\">g</font></div>"},
        {"align attribute", "<P align=center>c</P><DIV align=right>r</DIV><p align=justify>j</p>",
         "<div style=\"text-align:center\">c</div><div style=\"text-align:right\">r</div>"
         "<div style=\"text-align:justify\">j</div>"},
        {"blockquote indents", "<BLOCKQUOTE style=\"MARGIN-RIGHT: 0px\" dir=ltr><P>q</P><BLOCKQUOTE>qq</BLOCKQUOTE></BLOCKQUOTE>",
         "<div style=\"margin-left:40px\">q</div><div style=\"margin-left:80px\">qq</div>"},
        {"strike, s and del", "<STRIKE>a</STRIKE><s>b</s><del>c</del>", "<div><s>abc</s></div>"},
        {"u, i, em", "<U>u</U><I>i</I><EM>e</EM>", "<div><u>u</u><i>ie</i></div>"},
        {"lists", "<UL><LI>a<LI>b</UL><OL><LI>c</LI></OL>",
         "<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol>"},
        {"nested lists", "<OL><LI>a<OL><LI>b</LI></OL></LI><LI>c</LI></OL>",
         "<ol><li>a<ol><li>b</li></ol></li><li>c</li></ol>"},
        {"percent table",
         "<TABLE style=\"WIDTH: 100%\" cellSpacing=0 cellPadding=0 border=1><TBODY><TR><TD width=\"50%\">a</TD>"
         "<TD width=\"50%\">b</TD></TR></TBODY></TABLE>",
         "<div><br></div><table border=\"1\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\"><tr><td width=\"50%\">"
         "<div>a</div></td><td width=\"50%\"><div>b</div></td></tr></table><div><br></div>"},
        {"Qt's spans", "<p style=\" margin-top:0px; -qt-block-indent:0;\"><span style=\" font-weight:700;\">x</span>"
                       "<span style=\" font-style:italic; text-decoration: underline;\">y</span></p>",
         "<div><b>x</b><i><u>y</u></i></div>"},
        {"Qt's font size and family", "<p><span style=\" font-family:'Noto Sans'; font-size:18pt;\">z</span></p>",
         "<div><font face=\"Noto Sans\" size=\"5\">z</font></div>"},
        {"whitespace collapses", "<div>  a \n\t  b  </div>", "<div>a b</div>"},
        {"kept spaces", "<div>&nbsp;a&nbsp;&nbsp;b&nbsp;</div>", "<div>&nbsp;a&nbsp;&nbsp;b&nbsp;</div>"},
        {"line breaks", "<div>a<br>b<br></div><div>c<br><br></div><div><br></div>",
         "<div>a<br>b</div><div>c<br><br></div><div><br></div>"},
        {"links", "<a href=\"javascript:alert(1)\">x</a><A HREF=\"https://e.cn/?a=1&amp;b=2\">y</A><a href=mailto:a@b.cn>m</a>",
         "<div>x<a href=\"https://e.cn/?a=1&amp;b=2\">y</a><a href=\"mailto:a@b.cn\">m</a></div>"},
        {"images by bare name", "<IMG border=0 src=\"about:image001.jpg\" width=10 height=20><img src=\"a&amp;b.png\">",
         "<div><img src=\"image001.jpg\" width=\"10\" height=\"20\"><img src=\"a&amp;b.png\"></div>"},
        {"references", "&lt;b&gt; &amp; &#x4E2D;&#25991; &copy &bogus;", "<div>&lt;b&gt; &amp; 中文 © &amp;bogus;</div>"},
        {"background colour", "<span style=\"background-color: rgb(255, 255, 0)\">h</span>",
         "<div><span style=\"background-color:#ffff00\">h</span></div>"},
        {"headings", "<h1>t</h1><h3>s</h3>", "<div><font size=\"6\"><b>t</b></font></div><div><font size=\"4\"><b>s</b></font></div>"},
        {"text outside blocks", "a<div>b</div>c", "<div>a</div><div>b</div><div>c</div>"},
        {"CJK and emoji", "<div>中文😀👍🏽</div>", "<div>中文😀👍🏽</div>"},
        {"tab kept", "<div>a&#9;b</div>", "<div>a&#9;b</div>"},
    };
    for (const auto& c : cases) {
        // The row's name is added to a failure message, since the comparison alone would show only
        // two long strings.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WrittenBody(QString::fromUtf8(c.Html)), QString::fromUtf8(c.Stored));
    }
}

// Follows a title and a body through reading and writing, then checks which attributes are taken
// from a template.
TEST(HTMLDocumentReader, TheStoredFormKeepsTheTemplatesMarkupAndTheEscapedTitle)
{
    QTextDocument document;
    // Read returns the title with its references decoded and puts the body into the document. The
    // base tag and the onload handler in this input must leave no trace in what is written below.
    const QString title = THTMLDocumentReader::Read(
        QStringLiteral("<HTML><HEAD><TITLE>旧 &amp; 新</TITLE><base href=\"http://evil/\"></HEAD><BODY "
                       "contentEditable=true onload=\"x()\"><DIV>正文</DIV></BODY></HTML>"),
        document);
    EXPECT_EQ(title, QStringLiteral("旧 & 新"));

    THTMLWriteOptions options;
    // The title is given as plain text, and escaping it is the writer's work. Unescaped, this one
    // would put a script element into the stored page.
    options.Title = QStringLiteral("<script>alert(1)</script> & 计划");
    // The whole page is compared, line ends included. The old title does not appear, because the
    // writer takes the title from the options and not from the document.
    EXPECT_EQ(THTMLDocumentWriter::Write(document, options),
              QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                             "<title>&lt;script&gt;alert(1)&lt;/script&gt; &amp; 计划</title>\n</head>\n"
                             "<body contenteditable=\"true\"><div>正文</div></body>\n</html>\n"));

    // The template's own markup: only its harmless attributes.
    const THTMLDocumentTemplate markup = THTMLDocumentReader::ReadTemplate(QStringLiteral(
        "<html lang=\"en\" onclick=\"x()\"><body contenteditable=\"true\" style=\"background:url(http://x)\" "
        "spellcheck=\"false\" onload=\"y()\"></body></html>"));
    // "lang", "contenteditable" and "spellcheck" are kept, while the event handlers and the style
    // with its remote background are dropped. The lists also fix the order of the attributes.
    EXPECT_EQ(markup.HtmlAttributes, (QList<QPair<QString, QString>>{{"lang", "en"}}));
    EXPECT_EQ(markup.BodyAttributes,
              (QList<QPair<QString, QString>>{{"contenteditable", "true"}, {"spellcheck", "false"}}));
}

// A title is cut to 4096 UTF-16 units after decoding. Counting the escaped text instead would
// shorten a title each time it is stored and read again.
TEST(HTMLDocumentReader, ALongTitleReadsBackAsStoredWhateverItsEscapes)
{
    // What a title holds, and the title read once: the cap counts characters,
    // never the escapes they are written with.
    const QString angles(3000, QLatin1Char('<'));
    // The emoji is a surrogate pair at positions 4096 and 4097, so the cap falls between its
    // halves. The pair is dropped whole, leaving 4095 letters, and the "x" behind it does not move
    // up into the free place.
    const QString wide = QString(4095, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600x");
    // In the last row 4095 letters leave room for one more character. The first "&amp;" decodes to
    // a single "&" and fits; the second is cut.
    const struct {
        const char* Name;
        QString Raw;
        QString Title;
    } cases[] = {
        {"each character escaped", angles.toHtmlEscaped(), angles},
        {"longer than the cap", QString(5000, QLatin1Char('b')), QString(4096, QLatin1Char('b'))},
        {"a pair across the cap", wide, QString(4095, QLatin1Char('a'))},
        {"a reference across the cap", QString(4095, QLatin1Char('c')) + QStringLiteral("&amp;&amp;"),
         QString(4095, QLatin1Char('c')) + QLatin1Char('&')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTextDocument document;
        const QString title =
            THTMLDocumentReader::Read(QStringLiteral("<title>") + c.Raw + QStringLiteral("</title><div>x</div>"), document);
        // The first read may shorten the title. From here on nothing may change any more, which
        // the second read and the second write confirm.
        EXPECT_EQ(title, c.Title);
        THTMLWriteOptions options;
        options.Title = title;
        const QString stored = THTMLDocumentWriter::Write(document, options);
        QTextDocument again;
        EXPECT_EQ(THTMLDocumentReader::Read(stored, again), title);
        options.Title = title;
        // Comparing whole pages shows that the body is as stable as the title.
        EXPECT_EQ(THTMLDocumentWriter::Write(again, options), stored);
    }
}

// Stored text is read and written again each time a document is edited, so a pass that kept
// changing its own output would let documents drift without any edit by the user.
TEST(HTMLDocumentReader, StoringWhatWasReadIsAFixedPointAfterOnePass)
{
    QStringList texts;
    QDirIterator corpus(TestSupport::SourceDir() + QStringLiteral("/fuzz/corpus/html"), QDir::Files);
    while (corpus.hasNext())
        texts << QString::fromUtf8(DocumentsFixture::ReadBytes(corpus.next()));
    // Stops the test when the corpus folder is missing or nearly empty; otherwise the loop below
    // would pass while checking hardly anything.
    ASSERT_GE(texts.size(), 6);
    // Added by hand are shapes where a second pass could easily differ: blanks at the edges of
    // formatted runs, nested and empty lists, a table within a table, preformatted text, line
    // breaks at the end of a block, and image names with a repeated "about:" prefix.
    texts << QStringLiteral("<div> a  <b> b </b>  c </div><p> </p>x <i> </i> y")
          << QStringLiteral("<ul><li>a<ul><li>b<ul><li>c</li></ul></li></ul></li></ul><ol><li></li></ol>")
          << QStringLiteral("<table><tr><td rowspan=2>a</td><td colspan=3>b</td></tr><tr><td>c<table><tr><td>d"
                            "</td></tr></table></td></tr></table>")
          << QStringLiteral("<pre>  a\n\tb  </pre><img src=\"../x\"> <img src=\"y.png\"> z<br> <br>")
          // Runs that differ only in what is not written; a break in bold.
          << QStringLiteral("<i>a </i><font size=3><i>&nbsp;b</i></font><div><b>a<br></b><br></div>")
          << QStringLiteral("<title>t \x01 </title><div>x</div>")
          << QStringLiteral("<img src=\"about:about:x.png\"><img src=\"ABOUT:y.png\"><img src=\"about: z.png\">");
    // A document Qt wrote.
    QTextDocument qt;
    qt.setHtml(QStringLiteral("<p><b>粗</b> <i>斜</i></p><ul><li>一</li><li>二</li></ul>"
                              "<table width=\"50%\"><tr><td>格</td></tr></table><p align=\"center\">中</p>"));
    // Qt's HTML has its own style properties and wrappers, so this sample covers text that came
    // from toHtml() rather than from the writer here.
    texts << qt.toHtml();
    for (const QString& text : std::as_const(texts)) {
        SCOPED_TRACE(text.left(200).toStdString());
        // The input is not compared with the first result, as the first pass may rewrite it
        // freely. Only that result has to survive a second pass unchanged.
        const QString once = WrittenBody(text);
        EXPECT_EQ(WrittenBody(once), once);
    }
}

// Hostile shapes of a megabyte each: what the read keeps grows with what
// the text shows, not with its tags. Equal styles are kept once, an
// element after its closed twin continues it, nesting stops at the depth
// limit, and distinct styles, pictures and tag names stop at theirs; the
// text itself is all there.
TEST(HTMLDocumentReader, HostileShapesKeepATreeOfWhatTheTextShows)
{
    // 65536 pieces per shape, far more than the small bounds in the table, so a count that grows
    // with the number of tags cannot stay below them.
    constexpr int Pieces = 1 << 16;
    // An element and its text per level, and a format each.
    constexpr qsizetype Deep = 2 * THTMLDocumentReader::MaxDepth + 4;
    const auto repeat = [](const std::function<QString(int)>& piece) {
        QString text;
        for (int i = 0; i < Pieces; ++i)
            text += piece(i);
        return text;
    };
    const struct {
        const char* Name;
        QString Html;
        // These four are upper bounds, not exact counts. Where a bound is a small number such as 4
        // or 8, the count must not depend on Pieces at all; where it contains Pieces, growth is
        // allowed because the text really shows that many separate things.
        qsizetype MaxNodes, MaxStyles, MaxImages, MaxFormats;
        // This number is compared exactly: limits may cost formatting, but never a letter.
        qsizetype Letters; // "x" in the document's text
    } cases[] = {
        {"unclosed bold", repeat([](int) { return QStringLiteral("<b>x"); }), Deep, 1, 0, Deep, Pieces},
        {"bold after bold", repeat([](int) { return QStringLiteral("<b>x</b>"); }), 4, 1, 0, 8, Pieces},
        {"bold and italic in turn", repeat([](int i) { return i % 2 ? QStringLiteral("<i>x</i>") : QStringLiteral("<b>x</b>"); }),
         2 * Pieces + 4, 2, 0, 8, Pieces},
        {"unclosed spans of many styles",
         repeat([](int i) { return QStringLiteral("<span style=\"color:#%1\">x").arg(i % 4096, 3, 16, QLatin1Char('0')); }),
         Deep, 64, 0, Deep, Pieces},
        {"distinct colours",
         repeat([](int i) { return QStringLiteral("<font color=\"#%1\">x</font>").arg(i, 6, 16, QLatin1Char('0')); }),
         Pieces + 4, 4096, 0, 4200, Pieces},
        {"unclosed unknown tags", repeat([](int i) { return QStringLiteral("<t%1>x").arg(i); }), Deep, 0, 0, 8, Pieces},
        {"distinct pictures", repeat([](int i) { return QStringLiteral("<img src=\"i%1.png\">").arg(i); }), Pieces + 4,
         0, THTMLDocumentReader::MaxImages + 1, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTextDocument document;
        THTMLReadStats stats;
        // The empty third argument leaves the images without a folder; the last one collects the
        // counts checked below.
        THTMLDocumentReader::Read(c.Html, document, {}, &stats);
        EXPECT_LE(stats.Nodes, c.MaxNodes);
        EXPECT_LE(stats.Styles, c.MaxStyles);
        EXPECT_LE(stats.Images, c.MaxImages);
        EXPECT_LE(stats.Formats, c.MaxFormats);
        EXPECT_EQ(document.toPlainText().count(QLatin1Char('x')), c.Letters);
    }
    // Continued runs keep their rendering.
    QTextDocument bold;
    // The merged run must still look the same: "x" and "y" come out in one bold element, and "z",
    // which follows the closing tag, stays plain.
    THTMLDocumentReader::Read(QStringLiteral("<b>x</b><b>y</b>z"), bold);
    EXPECT_EQ(THTMLDocumentWriter::WriteBody(bold), QStringLiteral("<div><b>xy</b>z</div>"));
}

// Lists of any length keep every item an item of their one list, with the
// numbers a browser shows, and pictures past the runs a real document
// holds are all kept; the read says it simplified nothing, and what the
// writer stores from it is one list and reads back as itself.
TEST(HTMLDocumentReader, ListsAndPicturesOfAnyNumberAreKeptWhole)
{
    const auto repeat = [](int count, const std::function<QString(int)>& piece) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += piece(i);
        return text;
    };
    // Builds a complete list whose items carry their own number, counted from 1.
    const auto items = [&](const char* list, int count) {
        return QStringLiteral("<%1>").arg(QLatin1String(list)) +
               repeat(count, [](int i) { return QStringLiteral("<li>第%1项</li>").arg(i + 1); }) +
               QStringLiteral("</%1>").arg(QLatin1String(list));
    };
    constexpr int Runs = THTMLDocumentReader::MaxRuns;
    // The nested case has 3000 outer items plus 2 inner ones, so 3002 in all, of which 3000 show
    // numbers. The picture case makes 4/5 of MaxRuns pieces, each with a run of text and every
    // second one with a picture. Together that is 6/5 of MaxRuns. The picture names repeat, so
    // only 1000 are distinct and the limit on distinct pictures plays no part.
    const struct {
        const char* Name;
        QString Html;
        int Items;    // list items in the text (every block is one)
        int Numbered; // items of the outer list showing their numbers
        int Lists;    // lists the writer stores
        bool Parts;   // a list goes on in parts
        int Pictures; // pictures in the text
    } cases[] = {
        {"a checklist of 600", items("ul", 600), 600, 0, 1, false, 0},
        {"a numbered list of 600", items("ol", 600), 600, 600, 1, false, 0},
        {"a bulleted list of 100,000", items("ul", 100'000), 100'000, 0, 1, true, 0},
        {"a numbered list of 100,000", items("ol", 100'000), 100'000, 100'000, 1, true, 0},
        {"a numbered list of 3000 with a list inside its item 950",
         QStringLiteral("<ol>") + repeat(3000, [](int i) {
             return i == 949 ? QStringLiteral("<li>x<ul><li>a</li><li>b</li></ul></li>") : QStringLiteral("<li>x</li>");
         }) + QStringLiteral("</ol>"),
         3002, 3000, 2, true, 0},
        // Runs and pictures together past MaxRuns, where pictures were dropped.
        {"40,000 pictures among 80,000 runs of text",
         QStringLiteral("<div>") + repeat(Runs * 4 / 5, [](int i) {
             return i % 2 ? QStringLiteral("<i>x</i><img src=\"图%1.png\">").arg(i % 2000) : QStringLiteral("<b>x</b>");
         }) + QStringLiteral("</div>"),
         0, 0, 0, false, Runs * 2 / 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTextDocument document;
        THTMLReadStats stats;
        THTMLDocumentReader::Read(c.Html, document, {}, &stats);
        // Simplified is a set of flags, one for each kind of loss; zero means that nothing was
        // given up.
        EXPECT_EQ(stats.Simplified, 0u);
        // A very long list is held in the document as several Qt lists, so the reader counts more
        // lists than the writer stores. Lists of 600 items must not be divided.
        EXPECT_EQ(stats.Lists > c.Lists, c.Parts);
        int listed = 0;
        int numbered = 0;
        int pictures = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QTextList* list = block.textList();
            // Adds 1 for a block that belongs to a list and 0 for any other.
            listed += list != nullptr;
            // The numbers shown, in order, in the outer list.
            if (list && list->format().indent() == 1 && HTMLFormat::IsOrderedList(list->format().style()) &&
                list->itemText(block) == QStringLiteral("%1.").arg(numbered + 1))
                ++numbered;
            // Each picture is one character, and neighbouring pictures of the same format share a
            // fragment, so the length is added up rather than the number of fragments.
            for (auto it = block.begin(); !it.atEnd(); ++it)
                pictures += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
        }
        EXPECT_EQ(listed, c.Items);
        // The count moves on only when an item shows exactly the next number. If a later part of a
        // divided list began again at 1, no item after that point would match and the total would
        // fall short.
        EXPECT_EQ(numbered, c.Numbered) << "every item shows its own number";
        EXPECT_EQ(pictures, c.Pictures);
        const QString once = THTMLDocumentWriter::WriteBody(document);
        EXPECT_EQ(once.count(QStringLiteral("<li>")), c.Items);
        // The parts of a divided list must be joined again when written, so the number of opening
        // tags equals the number of lists in the source.
        EXPECT_EQ(once.count(QStringLiteral("<ol>")) + once.count(QStringLiteral("<ul>")), c.Lists);
        EXPECT_EQ(once.count(QStringLiteral("<img")), c.Pictures);
        EXPECT_EQ(WrittenBody(once), once);
    }
    // A long list pasted right after one of the document stays a list of
    // its own.
    QTextDocument document;
    THTMLDocumentReader::Read(items("ul", 3000), document);
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    // Inserting at the end places the second list directly behind the first, where the two could
    // be mistaken for parts of one list.
    THTMLDocumentReader::Insert(items("ul", 3000), end);
    const QString written = THTMLDocumentWriter::WriteBody(document);
    // Two lists with 3000 items each: the writer joins the parts of a long list but not two
    // neighbouring lists, and no item is lost where they meet.
    EXPECT_EQ(written.count(QStringLiteral("<ul>")), 2);
    EXPECT_EQ(written.count(QStringLiteral("<li>")), 6000);
}

// Past what a real document holds the reader stops making blocks, tables,
// runs and line breaks, flattens nesting and shows further distinct
// pictures as the placeholder: a block becomes a line of the last one, a
// table its cells' blocks, a format the one before, a break a space; the
// text stays, and the read says what it simplified. What the writer stores
// from such a document reads back as the same stored text.
TEST(HTMLDocumentReader, CappedDocumentsKeepTheirTextSayWhatWasSimplifiedAndReadBackAsStored)
{
    const auto repeat = [](int count, const std::function<QString(int)>& piece) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += piece(i);
        return text;
    };
    // U+2028 is how Qt marks a line break inside a block. The raw text is needed here because
    // toPlainText() turns it into "\n", the same as the end of a block.
    const auto lineBreaks = [](const QTextDocument& document) {
        return document.toRawText().count(QChar(0x2028));
    };
    // A fragment is a stretch of text with one format inside one block, so counting fragments
    // gives the runs the document really holds.
    const auto runs = [](const QTextDocument& document) {
        qsizetype count = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                ++count;
        return count;
    };
    // Collects the different picture names in a set, so repeats count once. Pictures that yield no
    // name, as the placeholder does, are taken out before counting.
    const auto named = [](const QTextDocument& document) {
        QSet<QString> names;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    names << HTMLFormat::ImageNameOfResource(it.fragment().charFormat().toImageFormat().name());
        names.remove(QString());
        return qsizetype(names.size());
    };
    // The inputs are built from the reader's own limits, so each row still goes just past its
    // limit when a constant changes.
    constexpr int Blocks = THTMLDocumentReader::MaxBlocks;
    constexpr int Runs = THTMLDocumentReader::MaxRuns;
    constexpr int Breaks = THTMLDocumentReader::MaxBreaks;
    constexpr int Depth = THTMLDocumentReader::MaxDepth;
    constexpr int Images = THTMLDocumentReader::MaxImages;
    const struct {
        const char* Name;
        QString Html;
        qsizetype Letters;
        // Exactly one flag is expected per row; a second one would mean that the input ran into
        // another limit too.
        unsigned Simplified;
        // Looks at the document itself, since the flag only says that something was simplified and
        // not that the limit held.
        std::function<bool(const QTextDocument&)> Capped;
    } cases[] = {
        {"paragraphs", repeat(Blocks + 500, [](int) { return QStringLiteral("<p>x"); }), Blocks + 500, hsBlocks,
         [&](const QTextDocument& d) { return d.blockCount() == Blocks && lineBreaks(d) == 500; }},
        {"tables",
         repeat(THTMLDocumentReader::MaxTables + 10,
                [](int) { return QStringLiteral("<table><tr><td>x</td></tr></table>"); }),
         THTMLDocumentReader::MaxTables + 10, hsTables,
         [&](const QTextDocument& d) {
             return d.rootFrame()->childFrames().size() == THTMLDocumentReader::MaxTables;
         }},
        {"formats in turn",
         repeat(Runs + 500, [](int i) { return i % 2 ? QStringLiteral("<i>x</i>") : QStringLiteral("<b>x</b>"); }),
         Runs + 500, hsFormats, [&](const QTextDocument& d) { return runs(d) == Runs; }},
        {"line breaks", repeat(Breaks + 500, [](int) { return QStringLiteral("x<br>"); }), Breaks + 500, hsBreaks,
         [&](const QTextDocument& d) { return lineBreaks(d) == Breaks; }},
        {"nesting", repeat(Depth + 10, [](int) { return QStringLiteral("<div>"); }) + QStringLiteral("x"), 1,
         hsNesting, [&](const QTextDocument& d) { return d.blockCount() < Depth; }},
        {"distinct pictures",
         repeat(Images + 10, [](int i) { return QStringLiteral("x<img src=\"%1.png\">").arg(i); }), Images + 10,
         hsPictures, [&](const QTextDocument& d) { return named(d) == Images; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTextDocument document;
        THTMLReadStats stats;
        THTMLDocumentReader::Read(c.Html, document, {}, &stats);
        // Tested for equality, so a missing flag and an unexpected one both fail.
        EXPECT_EQ(stats.Simplified, c.Simplified);
        EXPECT_TRUE(c.Capped(document)) << document.blockCount() << " blocks, " << runs(document) << " runs, "
                                        << lineBreaks(document) << " breaks";
        // Every "x" of the input is still there, including those in the paragraphs, cells and runs
        // that were simplified.
        EXPECT_EQ(document.toPlainText().count(QLatin1Char('x')), c.Letters);
        const QString once = THTMLDocumentWriter::WriteBody(document);
        // A document cut down to its limits must not be cut down further when its stored text is
        // read again.
        EXPECT_EQ(WrittenBody(once), once);
    }
}

// The families are split at commas, and joining them with ", " must give a text that splits into
// the same list again.
TEST(HTMLDocumentReader, FontFamiliesReadBackAsWritten)
{
    // The awkward inputs are quotes within quotes, empty entries and blanks between commas, and a
    // name of more than 120 characters with a blank near its end.
    const QStringList cases = {QStringLiteral("宋体, 'Times New Roman'"), QStringLiteral("\"'x'\""),
                               QStringLiteral(" , a,,b "), QString(120, u'f') + QStringLiteral(" g")};
    for (const QString& text : cases) {
        const QStringList once = THTMLDocumentReader::FontFamilies(text);
        // As with whole documents, the first split may tidy the text; only its result has to stay
        // the same.
        EXPECT_EQ(THTMLDocumentReader::FontFamilies(once.join(QStringLiteral(", "))), once) << text.toStdString();
    }
    // Shows one split in full: the order is kept, and the quotes around a name with blanks are
    // removed.
    EXPECT_EQ(THTMLDocumentReader::FontFamilies(QStringLiteral("宋体, 'Times New Roman'")),
              (QStringList{QStringLiteral("宋体"), QStringLiteral("Times New Roman")}));
}

} // namespace
