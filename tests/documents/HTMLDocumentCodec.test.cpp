// The image references of stored HTML: which names are safe, where the
// scanner finds <img src>, and the rewriting between the stored form (bare
// names) and the edited form (addresses in the document folder).
#include "DocumentsFixture.h"

#include "documents/HTMLDocument.Codec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Spaces, Chinese text, "?" and "#" are fine in a name, and so are leading dots unless the whole
// name is "." or "..". Refused are the empty name, both kinds of slash, control characters, a lone
// surrogate and a name that is too long.
TEST(HTMLDocumentCodec, SafeImageNames)
{
    // The limit counts UTF-8 bytes. Each "a" is one byte and ".png" is four, so this name sits
    // exactly on the limit and must pass, while the row that appends "x" is one byte over and must
    // fail.
    const QString longest = QString(THTMLDocumentCodec::MaxImageNameBytes - 4, QLatin1Char('a')) + ".png";
    const struct {
        QString Name;
        bool Safe;
    } cases[] = {
        {"a.png", true},
        {QStringLiteral("截图 1.PNG"), true},
        {"what?#.png", true},
        {"...png", true},
        {longest, true},
        {longest + "x", false},
        // A Chinese name of 86 characters is 258 bytes of UTF-8.
        {QString(86, QChar(0x56FE)), false},
        {"", false},
        {".", false},
        {"..", false},
        {"../a.png", false},
        {"sub/a.png", false},
        {"/etc/passwd", false},
        {"a\\b.png", false},
        {"C:\\pics\\a.png", false},
        {QString("a") + QChar(0) + "b.png", false},
        {"a\nb.png", false},
        {QString("a") + QChar(0x7F), false},
        {QString("a") + QChar(0xD800) + "b", false}, // a lone surrogate names no file
    };
    for (const auto& c : cases)
        EXPECT_EQ(THTMLDocumentCodec::IsSafeImageName(c.Name), c.Safe) << c.Name.toStdString();
}

// Folding covers A to Z wherever the letters stand, also beside Chinese characters, but É and é
// remain two names.
TEST(HTMLDocumentCodec, NamesCompareFoldingAsciiLettersOnly)
{
    EXPECT_TRUE(THTMLDocumentCodec::SameImageName("A.PNG", "a.png"));
    EXPECT_TRUE(THTMLDocumentCodec::SameImageName(QStringLiteral("图A.png"), QStringLiteral("图a.PNG")));
    EXPECT_FALSE(THTMLDocumentCodec::SameImageName(QStringLiteral("É.png"), QStringLiteral("é.png")));
    // Nothing is trimmed before the comparison, so a trailing blank makes a different name.
    EXPECT_FALSE(THTMLDocumentCodec::SameImageName("a.png", "a.png "));
}

// The scanner must tell image tags from text that only resembles them. Comments, script, style and
// title hide their content, a ">" inside a quoted value does not end the tag, and "imgx", "x-img"
// and "< img" are not images. A tag, comment or script still open at the end of the text yields
// nothing, but sources found before it are kept.
TEST(HTMLDocumentCodec, FindsTheSourceOfEveryImageTag)
{
    const struct {
        const char* Html;
        QStringList Values;
    } cases[] = {
        {R"(<p><img src="a.png"><IMG SRC='b.png'><img src=c.png></p>)", {"a.png", "b.png", "c.png"}},
        {R"(<img alt="x" width=3 border src = "a.png" />)", {"a.png"}},
        {R"(<img/src="a.png">)", {"a.png"}},
        {R"(<img src="a.png" src="b.png">)", {"a.png"}}, // the first one counts
        {R"(<img alt="<img src=x.png>" src="a.png">)", {"a.png"}},
        {R"(<img src="a&amp;b.png"><img src="&#x56FE;&#22270;.png">)", {"a&b.png", QStringLiteral("图图.png")}},
        {R"(<imgx src="a.png"><x-img src="b.png">< img src="c.png">)", {}},
        {R"(<!-- <img src="a.png"> --><img src="b.png">)", {"b.png"}},
        {R"(<script>x = '<img src="a.png">';</script><img src="b.png">)", {"b.png"}},
        {R"(<title><img src="a.png"></TITLE ><style>/*<img src=b.png>*/</style><img src="c.png">)", {"c.png"}},
        {R"(<!DOCTYPE html><?xml x?></p><img src="a.png">)", {"a.png"}},
        {R"(1 < 2 <3 <img src="a.png">)", {"a.png"}},
        // Cut off by the end of the text: no tag, and the scan stops.
        {R"(<img src="a.png")", {}},
        {R"(<img src="a.png"><img src="b.png)", {"a.png"}},
        {R"(<img src="a.png"><!-- <img src="b.png">)", {"a.png"}},
        {R"(<img src="a.png"><script><img src="b.png">)", {"a.png"}},
        {R"(<img src=)", {}},
        {"", {}},
        {"<", {}},
    };
    for (const auto& c : cases) {
        const QString html = QString::fromUtf8(c.Html);
        QStringList values;
        // Besides the value, the position of each source is checked, because replacing a value in
        // place needs the exact span.
        for (const THTMLImageSource& source : THTMLDocumentCodec::ImageSources(html)) {
            values << source.Value;
            // The span is the attribute value with its quotes.
            QString raw = html.mid(source.Start, source.Length);
            // An unquoted value such as src=c.png has a span without quotes, so the outer
            // characters are cut off only when a quote opens the span.
            if (raw.startsWith(u'"') || raw.startsWith(u'\''))
                raw = raw.mid(1, raw.size() - 2);
            // The raw text decodes to the reported value: the span "a&amp;b.png" with its quotes
            // is 13 characters, 11 without them, and decodes to a&b.png.
            EXPECT_EQ(THTMLDocumentCodec::DecodeAttribute(raw), source.Value);
        }
        // Comparing whole lists also checks the order of the sources and that no extra one was
        // reported.
        EXPECT_EQ(values, c.Values) << c.Html;
    }
}

// Numeric references work without the closing ";", while named ones need it: "&#38" becomes "&"
// but "&amp" stays. Zero, a surrogate, 1114112 (one past the last code point) and a number too big
// for an integer all become U+FFFD. Unknown or empty references stay as written.
TEST(HTMLDocumentCodec, DecodesCharacterReferences)
{
    const struct {
        const char* Raw;
        QString Decoded;
    } cases[] = {
        {"a&amp;b&lt;&gt;&quot;&apos;&nbsp;", QStringLiteral("a&b<>\"'\u00A0")},
        {"&#38;&#x26;&#X26;&#38", "&&&&"},
        {"&#0;|&#xD800;|&#1114112;|&#99999999999999999999;", QStringLiteral("\uFFFD|\uFFFD|\uFFFD|\uFFFD")},
        {"&#x1F600;", QString::fromUcs4(U"\U0001F600")},
        {"&bogus;|&amp|&|&#;|&#x;|a&", "&bogus;|&amp|&|&#;|&#x;|a&"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(THTMLDocumentCodec::DecodeAttribute(QString::fromUtf8(c.Raw)), c.Decoded) << c.Raw;
    // Both kinds of quote are escaped, so the result fits in an attribute quoted either way.
    EXPECT_EQ(THTMLDocumentCodec::EscapeAttribute(QStringLiteral("a&b<c>\"d'")),
              QStringLiteral("a&amp;b&lt;c&gt;&quot;d&#39;"));
}

// Gives each test a temporary directory with two sibling folders: the document's own, and one
// standing for any other place on the disk.
class HTMLDocumentForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Both paths end in "/" because the tests append file names to them directly.
        Folder = FDir.path() + QStringLiteral("/doc/");
        Outside = FDir.path() + QStringLiteral("/elsewhere/");
        ASSERT_TRUE(QDir().mkpath(Folder) && QDir().mkpath(Outside));
    }
    // Creates a file of one byte; the tests depend on its existence and name, not on its content.
    // A failed ASSERT here leaves only this helper, not the calling test.
    static void Touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("x");
    }
    // Full encoding turns "#" into %23 and a space into %20; a bare "#" would start a fragment and
    // cut the file name short.
    QString Address(const QString& path) const { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

    QTemporaryDir FDir;
    QString Folder;
    QString Outside;
};

// Of the eight images only the first two have safe bare names and get an address. Paths, the
// backslash name, the remote image and ".." must come through untouched.
TEST_F(HTMLDocumentForms, TheEditedFormAddressesOnlySafeNamesInsideTheFolder)
{
    const QString html = QStringLiteral(
        "<!DOCTYPE html><html><body contenteditable=\"true\"><div>文字 &amp; <img src=\"a.png\" alt=x>"
        "<img src='截图 #1.png'><img src=\"../up.png\"><img src=\"/etc/passwd\"><img src=\"sub/x.png\">"
        "<img src=\"a\\b.png\"><img src=\"http://example.com/r.png\"><img src=\"..\"></div></body></html>");
    const QString edited = THTMLDocumentCodec::ToEditedForm(html, Folder);
    // The expected text is the input with two replacements, so a change anywhere else, such as in
    // "&amp;" or the unquoted alt, fails the test. A rewritten value always gets double quotes,
    // even where the input had single ones.
    const QString expected = QString(html)
                                 .replace(QStringLiteral("\"a.png\""), u'"' + Address(Folder + "a.png") + u'"')
                                 .replace(QStringLiteral("'截图 #1.png'"),
                                          u'"' + Address(Folder + QStringLiteral("截图 #1.png")) + u'"');
    EXPECT_EQ(edited, expected);
    // Checks the rule itself, apart from the expected text: whatever is now a local file address
    // lies directly in the folder. Values left alone carry no file scheme and are skipped.
    for (const THTMLImageSource& source : THTMLDocumentCodec::ImageSources(edited)) {
        const QUrl url(source.Value);
        if (url.isLocalFile()) {
            // absolutePath() returns no trailing "/", so one is added to match Folder.
            EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath() + u'/', Folder) << source.Value.toStdString();
        }
    }
    // The folder may be given without its trailing "/".
    EXPECT_EQ(THTMLDocumentCodec::ToEditedForm(html, Folder.chopped(1)), edited);
}

TEST_F(HTMLDocumentForms, TheStoredFormNamesTheImagesOfTheFolderByTheirBareNames)
{
    // "A.png" and "gone.png" appear in the text below but are not created, so they can show what
    // happens to names without a file.
    for (const QString& name : {QStringLiteral("a.png"), QStringLiteral("截图 #1.png"), QStringLiteral("a&b.png")})
        Touch(Folder + name);
    Touch(Outside + "o.png");
    const QString stored = QStringLiteral(
        "<html><body><img src=\"a.png\"><img src='截图 #1.png'><img src=\"a&amp;b.png\"><img src=\"A.png\">"
        "<img src=\"gone.png\"><img src=\"http://example.com/r.png\"></body></html>");

    // Stored form -> edited form -> stored form gives the text back.
    const THTMLStoredDocument back = THTMLDocumentCodec::ToStoredForm(THTMLDocumentCodec::ToEditedForm(stored, Folder),
                                                                      Folder);
    // The one difference after the round trip is the quoting: the single-quoted value was
    // rewritten with double quotes. "a&amp;b.png" is decoded for the address and escaped again on
    // the way back.
    EXPECT_EQ(back.Html, QString(stored).replace(QStringLiteral("'截图 #1.png'"), QStringLiteral("\"截图 #1.png\"")));
    EXPECT_EQ(back.ImageFiles,
              (QStringList{Folder + "a.png", Folder + QStringLiteral("截图 #1.png"), Folder + "a&b.png"}))
        << "missing files, remote images and names of another case (a different file here) are not listed, "
           "but the missing files of the folder keep their bare names";

    // An image from elsewhere is taken only when the caller accepts it.
    const QString outside = QStringLiteral("<img src=\"%1\"><img src=\"%2\"><img src=\"%1\">")
                                .arg(Address(Outside + "o.png"), Outside + "o.png");
    // Without the third argument no image outside the folder is accepted, so the text stays as it
    // was and no file is listed.
    const THTMLStoredDocument refused = THTMLDocumentCodec::ToStoredForm(outside, Folder);
    EXPECT_EQ(refused.Html, outside);
    EXPECT_TRUE(refused.ImageFiles.isEmpty());
    const THTMLStoredDocument taken =
        THTMLDocumentCodec::ToStoredForm(outside, Folder, [](const QString& path) { return QFile::exists(path); });
    // The file address and the plain path lead to the same file, so all three references become
    // one bare name.
    EXPECT_EQ(taken.Html, QStringLiteral("<img src=\"o.png\"><img src=\"o.png\"><img src=\"o.png\">"));
    EXPECT_EQ(taken.ImageFiles, QStringList{Outside + "o.png"}) << "each file once";

    // An address whose file name is no safe name stays as it is.
    const QString odd = QStringLiteral("<img src=\"file:///\"><img src=\"file:///tmp/..\">");
    // The callback accepts every path, so only the check of the name can keep these two addresses
    // from being rewritten.
    EXPECT_EQ(THTMLDocumentCodec::ToStoredForm(odd, Folder, [](const QString&) { return true; }).Html, odd);
}

// "A.PNG" counts as a repeat of "a.png", and the spelling met first is the one returned. Names
// with a slash are left out.
TEST_F(HTMLDocumentForms, ImageNamesAreTheSafeBareNamesOnceEach)
{
    EXPECT_EQ(THTMLDocumentCodec::ImageNames(QStringLiteral(
                  "<img src=a.png><img src=\"A.PNG\"><img src=\"../b.png\"><img src=\"c.png\"><img src=\"http://x/d\">")),
              (QStringList{"a.png", "c.png"}));
}

} // namespace
