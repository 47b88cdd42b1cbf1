// The text helpers: comparison, splitting and cutting, file-name parts, URL
// decoding, pinyin initials, the password scrambler and GUID texts.
#include "core/GuidText.h"
#include "core/PebbleCore.StringFunc.h"
#include "core/PinyinInitials.h"
#include "core/TextScrambler.h"
#include "core/TextTools.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

std::string S(const QString& text)
{
    return text.toStdString();
}

// ---------------------------------------------------------------- texts

TEST(TextTools, PinyinInitials)
{
    struct Case {
        const char* Text;
        const char* Initials;
    } const cases[] = {
        {"中国abc", "ZGabc"},
        {"", ""},
        {"Hello, 123!", "Hello, 123!"},
        {"中，国", "ZG"},           // a full-width comma is a symbol: dropped
        {"亍中", "Z"},              // a second-level character: dropped
        {"丂中", "丂Z"},            // lead byte below 160: passes through
        {"한中", "한Z"},            // not on the code page ("?"): passes through
        {"€", "€"},                 // one byte on the code page
        {"阿吧", "AB"},             // the first codes of A and B
        {"座", "Z"},                // the last first-level character
        {"😀中", "😀Z"},            // surrogate halves pass through unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(GetPYInitials(QString::fromUtf8(c.Text))), c.Initials) << c.Text;
}

TEST(TextTools, IsChineseCharAndIsBlankStr)
{
    EXPECT_TRUE(IsChineseChar(QChar(0x4E00)));
    EXPECT_TRUE(IsChineseChar(QChar(0x9FA5)));
    EXPECT_FALSE(IsChineseChar(QChar(0x4DFF)));
    EXPECT_FALSE(IsChineseChar(QChar(0x9FA6)));
    EXPECT_FALSE(IsChineseChar(QLatin1Char('a')));

    EXPECT_TRUE(IsBlankStr(QString()));
    EXPECT_TRUE(IsBlankStr(QStringLiteral(" \t\r\n\x01 ")));
    EXPECT_FALSE(IsBlankStr(QStringLiteral(" a ")));
    EXPECT_FALSE(IsBlankStr(QString(QChar(0x3000)))); // ideographic space is not below 33
}

TEST(TextTools, SplitToStrings)
{
    struct Case {
        const char* Text;
        const char* Separator;
        QStringList Pieces;
    } const cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}},
        {"a::b", "::", {"a", "b"}},
        {"aXbxc", "x", {"aXb", "c"}}, // case-sensitive
        {",", ",", {"", ""}},
        {"abc", ";", {"abc"}},
        {"", ",", {}},
        {"abc", "", {}},
    };
    for (const Case& c : cases) {
        QStringList list{QStringLiteral("kept")};
        SplitToStrings(QString::fromUtf8(c.Text), QString::fromUtf8(c.Separator), list);
        EXPECT_EQ(list, QStringList{QStringLiteral("kept")} + c.Pieces) << c.Text;
    }
}

TEST(TextTools, SplitToArray)
{
    EXPECT_EQ(SplitToArray(QStringLiteral("a,,b,"), QStringLiteral(",")), (QStringList{"a", "", "b", ""}));
    EXPECT_TRUE(SplitToArray(QString(), QStringLiteral(",")).isEmpty());
    EXPECT_EQ(SplitToArray(QStringLiteral("a,b"), QString()), QStringList{"a,b"});
}

TEST(TextTools, SplitToCommaText)
{
    struct Case {
        const char* Text;
        const char* Separator;
        QStringList Items;
    } const cases[] = {
        {"a;b c;d", ";", {"a", "b c", "d"}}, // blanks survive inside the quotes
        {"a;", ";", {"a", ""}},
        {"", ";", {""}},
        {"x||y", "||", {"x", "y"}},
    };
    for (const Case& c : cases) {
        QStringList list{QStringLiteral("old")};
        SplitToCommaText(QString::fromUtf8(c.Text), QString::fromUtf8(c.Separator), list);
        EXPECT_EQ(list, c.Items) << c.Text;
    }
}

TEST(TextTools, LeftAndRight)
{
    EXPECT_EQ(S(LeftOfLastText("abc", "a")), "");
    EXPECT_EQ(S(LeftOfLastText("a.b.c", ".")), "a.b");
    EXPECT_EQ(S(LeftOfLastText("abc", ".")), "");
    EXPECT_EQ(S(LeftOfLastText("aXbxc", "X")), "aXb"); // last case-insensitive match

    EXPECT_EQ(S(LeftOfText("Key=Value", "KEY")), "");
    EXPECT_EQ(S(LeftOfText("Key=Value", "=")), "Key");
    EXPECT_EQ(S(LeftOfText("Key=Value", ";")), "Key=Value");
    EXPECT_EQ(S(RightOfText("Key=Value", "=")), "Value");
    EXPECT_EQ(S(RightOfText("Key=Value", "key")), "=Value");
    EXPECT_EQ(S(RightOfText("Key=Value", ";")), "Key=Value");
    EXPECT_EQ(S(RightOfText("Key=Value", "")), "Key=Value");
    EXPECT_EQ(S(LeftOfText(QStringLiteral("Ärger"), QStringLiteral("ä"))), "Ärger"); // only ASCII folds

    EXPECT_EQ(S(LeftText("9:30", ":")), "9");
    EXPECT_EQ(S(RightText("9:30", ":")), "30");
    EXPECT_EQ(S(RightText("930", ":")), "930");
}

TEST(TextTools, RightOfLastTextAndFileNamePart)
{
    struct Case {
        const char* Text;
        char Separator;
        const char* Right;
    } const cases[] = {
        {"C:\\a\\b.txt", '\\', "b.txt"},
        {"b.txt", '\\', "b.txt"},
        {"/home/u/b.txt", '\\', "b.txt"}, // both path separators count
        {"C:/a\\b/c.txt", '/', "c.txt"},
        {"dir/", '\\', ""},
        {"aXbxc", 'x', "c"},
        {"aXbc", 'x', "bc"}, // case-insensitive
        {"abc", '.', "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(RightOfLastText(QString::fromUtf8(c.Text), QLatin1Char(c.Separator))), c.Right) << c.Text;

    EXPECT_EQ(S(GetFileNamePart("C:\\a\\b.txt")), "b.txt");
    EXPECT_EQ(S(GetFileNamePart("/a/b/c.txt")), "c.txt");
    EXPECT_EQ(RightOfLastText(QString(70000, QLatin1Char('a')), QLatin1Char('/')).size(), 65535);
}

TEST(TextTools, CleanFileName)
{
    EXPECT_EQ(S(CleanFileName(QStringLiteral("a<b>c?d/e\\f:g*h|i\"j 中.txt"))), "abcdefghij 中.txt");
}

TEST(TextTools, URLDecodeText)
{
    struct Case {
        const char* Encoded;
        QString Decoded;
    } const cases[] = {
        {"a+b%20c%u4E2D", QStringLiteral("a b c中")},
        {"x%00y", QStringLiteral("xy")},
        {"%E4%B8%AD", QString::fromLatin1("\xE4\xB8\xAD")}, // one character per escaped byte
        {"%zz1", QStringLiteral("1")},                       // invalid pair dropped
        {"%u0041x", QStringLiteral("Ax")},
        {"%u0000x", QStringLiteral("x")},
        {"%U4E2D", QStringLiteral("E2D")}, // only a lower-case u starts a wide escape
        {"%u4E", QString(QChar(0x4E))},   // fewer digits remain: read what is there
        {"%4", QString(QChar(4))},
        {"100%", QStringLiteral("100")},  // a "%" at the end has no digits: dropped
        {"%u", QString()},
        {"plain", QStringLiteral("plain")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLDecodeText(QString::fromLatin1(c.Encoded)), c.Decoded) << c.Encoded;
}

TEST(TextTools, Scrambler)
{
    const int key = 907718;
    EXPECT_EQ(S(ScrambleText(QString(), key)), "");
    EXPECT_EQ(S(UnscrambleText(QString(), key)), "");
    // Worked by hand: state 0xD9C6; 0x41 ^ 0xD9 = 0x98; state (0xD9C6 + 0x98) * 2179 = 0xAE1A; 0x00 ^ 0xAE.
    EXPECT_EQ(S(ScrambleText("A", key)), "98AE");
    EXPECT_EQ(S(UnscrambleText("98ae", key)), "A"); // either case of hexadecimal digits

    const QString texts[] = {QStringLiteral("secret"), QStringLiteral("密码 pass 123"), QStringLiteral("😀"),
                             QString(300, QChar(0xFFFF))};
    for (const QString& text : texts) {
        const QString scrambled = ScrambleText(text, key);
        EXPECT_EQ(scrambled.size(), text.size() * 4);
        EXPECT_EQ(scrambled, scrambled.toUpper());
        EXPECT_EQ(UnscrambleText(scrambled, key), text);
        EXPECT_NE(UnscrambleText(scrambled, key + 1), text);
        EXPECT_NE(ScrambleText(text, 12345), scrambled);
    }
    // Keys are taken modulo 65536.
    EXPECT_EQ(ScrambleText("abc", key), ScrambleText("abc", key + 65536));
}

// ---------------------------------------------------------------- GUIDs

TEST(GuidText, Formats)
{
    const QString guid = NewGuidStr();
    EXPECT_EQ(guid.size(), 38);
    EXPECT_EQ(guid, guid.toUpper());
    EXPECT_TRUE(guid.startsWith('{') && guid.endsWith('}'));
    EXPECT_EQ(guid[9], '-');
    EXPECT_TRUE(IsGuidStr(guid));
    EXPECT_NE(NewGuidStr(), guid);

    EXPECT_TRUE(IsGuidStr("{3c51d4a5-2d22-4028-9bc8-5958ef0ca27d}"));
    EXPECT_TRUE(IsGuidStr("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_FALSE(IsGuidStr("3C51D4A5-2D22-4028-9BC8-5958EF0CA27D"));
    EXPECT_FALSE(IsGuidStr("{3C51D4A5-2D22-4028-9BC8-5958EF0CA27D"));
    EXPECT_FALSE(IsGuidStr("{ZC51D4A5-2D22-4028-9BC8-5958EF0CA27D}"));
    EXPECT_FALSE(IsGuidStr(""));
}

// The milliseconds a GUID's first twelve digits name.
qint64 GuidMilliseconds(const QString& guid)
{
    return (guid.mid(1, 8) + guid.mid(10, 4)).toLongLong(nullptr, 16);
}

qint64 NowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// New GUIDs lead with the time they were made and grow with every one made
// after them, also in a burst far faster than the clock's milliseconds and
// from several threads at once; the rest is random, in the form of a
// version-7 GUID.
TEST(GuidText, NewGuidsIncreaseWithTimeAndStayUniqueUnderABurst)
{
    const qint64 before = NowMilliseconds();
    const QString first = NewGuidStr();
    const qint64 after = NowMilliseconds();
    EXPECT_GE(GuidMilliseconds(first), before) << S(first);
    EXPECT_LE(GuidMilliseconds(first), after + 1) << S(first);
    EXPECT_EQ(first[15], '7') << S(first);
    EXPECT_TRUE(QStringLiteral("89AB").contains(first[20])) << S(first);

    // One thread's burst: each GUID greater than the one before.
    constexpr int Burst = 200000;
    QString previous = first;
    int notGreater = 0;
    for (int i = 0; i < Burst; ++i) {
        const QString next = NewGuidStr();
        if (!(next > previous))
            ++notGreater;
        previous = next;
    }
    EXPECT_EQ(notGreater, 0);
    // The counter within a millisecond moves the time on only as far as
    // the burst needs: at most one millisecond per 2,048 GUIDs.
    EXPECT_LE(GuidMilliseconds(previous), NowMilliseconds() + Burst / 2048 + 1);
    EXPECT_GE(GuidMilliseconds(previous), GuidMilliseconds(first));

    // Four threads at once: every GUID unique, each thread's increasing.
    constexpr int PerThread = 50000;
    std::vector<std::vector<QString>> made(4);
    std::vector<std::thread> threads;
    for (auto& list : made) {
        threads.emplace_back([&list] {
            list.reserve(PerThread);
            for (int i = 0; i < PerThread; ++i)
                list.push_back(NewGuidStr());
        });
        ::pthread_setname_np(threads.back().native_handle(), "GuidMaker");
    }
    for (std::thread& thread : threads)
        thread.join();
    QSet<QString> all;
    for (const auto& list : made) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        for (const QString& guid : list)
            all.insert(guid);
    }
    EXPECT_EQ(all.size(), 4 * PerThread);
    // The random part differs from GUID to GUID.
    QSet<QString> tails;
    for (const QString& guid : made[0])
        tails.insert(guid.right(13));
    EXPECT_EQ(tails.size(), PerThread);
}

} // namespace
