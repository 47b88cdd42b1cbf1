// The text-file reader of the contact import: marks, encodings, line ends
// and the files it refuses.
#include "contacts/store/TextFileByBOM.h"

#include "core/CodePage.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Checks a text-file loader by writing exact bytes to a temporary folder, loading them back and
// comparing the result flag, the encoding code and the lines. A table covers contents. Two further
// tests cover detection from leading bytes, and paths that are refused before their contents
// matter. The outputs are seeded with marker values before a load, so an output left alone can be
// told from one that was set.
QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char lo = char(u & 0xFF), hi = char(u >> 8);
        // For 'A' (U+0041) this appends 41 00, or 00 41 when big-endian. No mark is added; callers
        // put it in front.
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return bytes;
}

class TextFileByBOMTest : public ::testing::Test {
protected:
    QTemporaryDir FDir;
    QString Write(const QByteArray& bytes)
    {
        // A new number for each call, so no case reads the bytes of an earlier one.
        const QString name = FDir.filePath(QStringLiteral("f%1.txt").arg(++FCount));
        // Closed by its destructor on return, so the bytes are on disk before the loader opens the
        // name.
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return name;
    }
    int FCount = 0;
};

// Code is checked for refused contents too. Lines then repeats the seeded "kept", because a
// refusal must leave the caller's list alone.
struct TCase {
    const char* Name;
    QByteArray Bytes;
    bool Ok;
    TTextEncoding Code;
    QStringList Lines;
};

} // namespace

TEST_F(TextFileByBOMTest, ReadsEveryMarkAndLineEnd)
{
    const QString names = QStringLiteral("张三,李四");
    const QString outsideBmp = QString::fromUcs4(U"\U0001F600x");
    const QByteArray bom8("\xEF\xBB\xBF");
    const QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    // Only the first mark is taken off; a second stays as U+FEFF in the text. An odd last byte in
    // UTF-16 is dropped. CR LF counts as one line end, and a final line end opens no further line:
    // "a\n\n" gives "a" and "", not three lines.
    const TCase cases[] = {
        {"empty", {}, true, teNoMark, {}},
        {"one byte", "A", true, teNoMark, {"A"}},
        {"UTF-8 mark only", bom8, true, teUtf8, {}},
        {"UTF-8 with CR LF", bom8 + "a\r\nb\r\n", true, teUtf8, {"a", "b"}},
        {"UTF-8 mark twice", bom8 + bom8 + "a", true, teUtf8, {QString(QChar(0xFEFF)) + u'a'}},
        {"UTF-16LE mark twice", le + le + Utf16("a", false), true, teUtf16LE, {QString(QChar(0xFEFF)) + u'a'}},
        {"UTF-16LE", le + Utf16("A\r\nB", false), true, teUtf16LE, {"A", "B"}},
        {"UTF-16BE", be + Utf16("A\r\nB", true), true, teUtf16BE, {"A", "B"}},
        {"UTF-8 without mark", (names + "\n").toUtf8(), true, teNoMark, {names}},
        {"GB18030 without mark", ToGB18030(names + "\n"), true, teNoMark, {names}},
        {"EF BB alone", "\xEF\xBB", true, teNoMark, {}},
        {"odd UTF-16LE", le + Utf16("AB", false) + "C", true, teUtf16LE, {"AB"}},
        {"odd UTF-16BE", be + Utf16("AB", true) + "C", true, teUtf16BE, {"AB"}},
        {"CR only", "a\rb\r", true, teNoMark, {"a", "b"}},
        {"mixed line ends", "a\r\n\nb\rc\n\r\nd", true, teNoMark, {"a", "", "b", "c", "", "d"}},
        {"blank line at the end", "a\n\n", true, teNoMark, {"a", ""}},
        {"outside the BMP in UTF-16", le + Utf16(outsideBmp, false), true, teUtf16LE, {outsideBmp}},
        {"outside the BMP in UTF-16BE", be + Utf16(outsideBmp, true), true, teUtf16BE, {outsideBmp}},
        {"invalid UTF-8 after the mark", bom8 + "a\xC3(", false, teUtf8, {"kept"}},
        {"neither UTF-8 nor GB18030", "\x81\x20", false, teNoMark, {"kept"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = Write(c.Bytes);
        QStringList lines{"kept"};
        TTextEncoding code = 99;
        const bool ok = LoadTextFileByBOM(name, lines, code);
        EXPECT_EQ(ok, c.Ok);
        EXPECT_EQ(code, c.Code);
        // The empty Lines of this row is not its expectation. The line is encoded back to bytes
        // instead, and the comparison below is skipped.
        if (QLatin1String(c.Name) == QLatin1String("EF BB alone")) {
            // Not valid UTF-8, so GB18030: one character, one line.
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(ToGB18030(lines[0]), QByteArray("\xEF\xBB"));
            continue;
        }
        EXPECT_EQ(lines, c.Lines);
    }
}

TEST_F(TextFileByBOMTest, DetectsFromTheFirstBytesOnly)
{
    // A mark counts only when complete: EF BB is too short, and EF BB BE differs in its last byte.
    const struct {
        QByteArray Head;
        TTextEncoding Code;
    } cases[] = {
        {{}, teNoMark},          {"\xEF", teNoMark},         {"\xEF\xBB", teNoMark},
        {"\xEF\xBB\xBF", teUtf8}, {"\xEF\xBB\xBE", teNoMark}, {"\xFF\xFE", teUtf16LE},
        {"\xFE\xFF", teUtf16BE},  {"\xFF\xFF", teNoMark},     {"ab", teNoMark},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectTextEncoding(c.Head), c.Code) << c.Head.toHex().constData();
    EXPECT_EQ(SwapByteOrder16(u'\x1234'), u'\x3412');
    // FE01 becomes 01FE and then FE01 again, so a set top bit survives both swaps.
    EXPECT_EQ(SwapByteOrder16(SwapByteOrder16(u'\xFE01')), u'\xFE01');
}

TEST_F(TextFileByBOMTest, RefusesWhatIsNotASmallRegularFile)
{
    const QString fifo = FDir.filePath(QStringLiteral("pipe"));
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = FDir.filePath(QStringLiteral("huge.txt"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(65LL * 1024 * 1024)); // sparse: no 65 MiB written
    }
    const QString atLimit = FDir.filePath(QStringLiteral("limit.txt"));
    {
        QFile file(atLimit);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(MaxTextFileSize));
    }
    const QString cases[] = {FDir.filePath(QStringLiteral("missing.txt")), FDir.path(), fifo, huge};
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        QStringList lines{"kept"};
        // Unlike the refused contents in the table, a refused path leaves the code unset, so 77
        // must survive.
        TTextEncoding code = 77;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(LoadTextFileByBOM(name, lines, code));
        EXPECT_LT(timer.elapsed(), 5000); // the FIFO does not wait for a writer
        EXPECT_EQ(code, 77);
        EXPECT_EQ(lines, QStringList{"kept"});
    }
    // A file of exactly the bound is read (zero bytes are valid UTF-8).
    QStringList lines;
    TTextEncoding code = 77;
    EXPECT_TRUE(LoadTextFileByBOM(atLimit, lines, code));
    EXPECT_EQ(code, teNoMark);
    // The zero bytes hold no CR or LF, so the whole file is one line.
    EXPECT_EQ(lines.size(), 1);
}
