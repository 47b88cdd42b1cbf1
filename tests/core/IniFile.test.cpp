/*
 * Checks TIniFile, which parses INI text into ordered sections and keys, reads them as typed
 * values with a default, and writes them back. Most tests stay in memory: text goes in through
 * LoadFromBytes, edits follow, and ToBytes gives the result to compare. The later ones use real
 * files, where Reload must refuse unsuitable input as a whole and UpdateFile must either replace
 * the file completely or leave it alone.
 */
#include "core/IniFile.h"

#include "SettingsFixture.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace SettingsFixture;

namespace {

std::string S(const QString& text)
{
    return text.toStdString();
}

// The path is only a placeholder, as the tests using this helper never call UpdateFile on the
// result. A parse error is reported with EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
TIniFile Parsed(const QString& text)
{
    TIniFile ini(QStringLiteral("/nonexistent/never-written.ini"));
    EXPECT_TRUE(ini.LoadFromBytes(text.toUtf8())) << S(ini.LastError());
    return ini;
}

// How a file is read, shown by how it is written back.
TEST(IniFile, ReadsAndWritesBackTheFileInItsOrder)
{
    // Input and Written differ wherever reading drops or merges something. In the repeated section
    // case, [S] a, [T] b and [s] c become one [S] with a and c, followed by [T]: the first
    // spelling and the first place win. Comments are not kept, quotes and backslashes have no
    // meaning, and writing puts one blank line between sections but none after the last.
    struct Case {
        const char* Name;
        const char* Input;
        const char* Written;
    } const cases[] = {
        {"order of sections and keys kept", "[B]\nz=1\na=2\n\n[A]\nk=v\n", "[B]\nz=1\na=2\n\n[A]\nk=v\n"},
        {"CR LF, CR and a byte-order mark", "\xEF\xBB\xBF[S]\r\na=1\rb=2\r\n", "[S]\na=1\nb=2\n"},
        {"blanks around names and values dropped", "  [ S ]  \n  key  =  some value  \n", "[S]\nkey=some value\n"},
        {"value holds further = signs as written", "[S]\nk=a=b \"c\" 'd' \\n\n", "[S]\nk=a=b \"c\" 'd' \\n\n"},
        {"comments, lines without =, empty keys, keys before a section", "x=1\n;c=2\n[S]\njunk\n=v\n;k=3\nk=4\n", "[S]\nk=4\n"},
        {"a repeated section continues the first", "[S]\na=1\n[T]\nb=2\n[s]\nc=3\n", "[S]\na=1\nc=3\n\n[T]\nb=2\n"},
        {"of a repeated key the first counts", "[S]\na=1\nA=2\n", "[S]\na=1\n"},
        {"a section line without ]", "[S\na=1\n", "[S]\na=1\n"},
        {"an empty section name", "[]\na=1\n", "[]\na=1\n"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all of them share the same checks.
        SCOPED_TRACE(c.Name);
        const TIniFile ini = Parsed(QString::fromUtf8(c.Input));
        EXPECT_EQ(ini.ToBytes().toStdString(), c.Written);
        // Reading what was written changes nothing.
        EXPECT_EQ(Parsed(QString::fromUtf8(ini.ToBytes())).ToBytes(), ini.ToBytes());
    }
}

TEST(IniFile, NamesCompareWithAsciiLettersFolded)
{
    TIniFile ini = Parsed(QStringLiteral("[GeneralOptions]\nLanguage=1\nÄbc=2\n"));
    EXPECT_EQ(S(ini.ReadString("generaloptions", "LANGUAGE", "x")), "1");
    EXPECT_TRUE(ini.SectionExists("GENERALOPTIONS"));
    EXPECT_TRUE(ini.ValueExists("GeneralOptions", "Äbc"));
    EXPECT_FALSE(ini.ValueExists("GeneralOptions", "äbc")); // only ASCII letters fold

    // A key written again keeps its place and first spelling; new keys and
    // sections go to the end.
    ini.WriteString("GENERALOPTIONS", "language", "0");
    // A third spelling of the section name must find the existing section and not open a second
    // one.
    ini.WriteString("generalOptions", "New", "n");
    ini.WriteString("Other", "k", "v");
    EXPECT_EQ(ini.ToBytes().toStdString(), "[GeneralOptions]\nLanguage=0\nÄbc=2\nNew=n\n\n[Other]\nk=v\n");
    EXPECT_EQ(ini.ReadSections(), (QStringList{"GeneralOptions", "Other"}));
    // The key names come back in file order with their first spelling, even though language was
    // written in lower case.
    EXPECT_EQ(ini.ReadSection("generaloptions"), (QStringList{"Language", "Äbc", "New"}));
}

TEST(IniFile, IntegersBooleansFloatsAndTimes)
{
    // With the default 7, a 7 for text such as 1.5 means the value was rejected. Hexadecimal takes
    // $ or 0x and may fill 32 bits: $FFFFFFFF wraps to -1, while $100000000 needs a 33rd bit and
    // gives the default. Decimal numbers must fit a signed int, so 2147483648 is already too
    // large.
    struct Case {
        const char* Value;
        int Integer;  // read with the default 7
        bool Boolean; // read with the default true
    } const cases[] = {
        {"12", 12, true},
        {"-5", -5, true},
        {"+7", 7, true},
        {"0", 0, false},
        {"1", 1, true},
        {"2", 2, true},
        {"$1F", 31, true},
        {"0x1f", 31, true},
        {"$FFFFFFFF", -1, true},
        {"-$10", -16, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"2147483648", 7, true},   // out of range: default
        {"$100000000", 7, true},
        {"true", 7, true},         // not a number: default
        {"false", 7, true},
        {"1.5", 7, true},
        {"0x", 7, true},
        {"$", 7, true},
        {"-", 7, true},
        {"1 2", 7, true},
        {"", 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        const TIniFile ini = Parsed(QStringLiteral("[S]\nk=") + QString::fromUtf8(c.Value) + QStringLiteral("\n"));
        EXPECT_EQ(ini.ReadInteger("S", "k", 7), c.Integer);
        // Booleans are read as numbers: 0 is false and other numbers are true. The word false is
        // no number, so it gives the default, which is true here.
        EXPECT_EQ(ini.ReadBool("S", "k", true), c.Boolean);
    }
    // Without the section the default is returned. Asking with false shows that ReadBool passes
    // the default on and does not simply answer true.
    const TIniFile empty = Parsed(QString());
    EXPECT_EQ(empty.ReadInteger("S", "k", 7), 7);
    EXPECT_FALSE(empty.ReadBool("S", "k", false));

    TIniFile ini = Parsed(QString());
    ini.WriteBool("S", "t", true);
    ini.WriteBool("S", "f", false);
    ini.WriteInteger("S", "i", -42);
    ini.WriteFloat("S", "d", 0.1);
    ini.WriteTime("S", "time", QTime(9, 5, 7));
    EXPECT_EQ(ini.ToBytes().toStdString(), "[S]\nt=1\nf=0\ni=-42\nd=0.1\ntime=09:05:07\n");
    // Compared exactly, so the text written for a float must read back as the same double.
    EXPECT_EQ(ini.ReadFloat("S", "d", 5), 0.1);
    EXPECT_EQ(ini.ReadFloat("S", "t", 5), 1.0);
    // The text 09:05:07 starts with digits but is no number as a whole, so no leading part of it
    // may be used.
    EXPECT_EQ(ini.ReadFloat("S", "time", 5), 5.0);

    // Hours may have one digit and seconds may be left out. An hour of 25 and a word both give the
    // default.
    const TIniFile times = Parsed(QStringLiteral("[S]\na=9:00:00\nb=17:30\nc=25:00\nd=noon\n"));
    EXPECT_EQ(times.ReadTime("S", "a", QTime()), QTime(9, 0));
    EXPECT_EQ(times.ReadTime("S", "b", QTime()), QTime(17, 30));
    EXPECT_EQ(times.ReadTime("S", "c", QTime(1, 2)), QTime(1, 2));
    EXPECT_EQ(times.ReadTime("S", "d", QTime(1, 2)), QTime(1, 2));
}

TEST(IniFile, LineBreaksInWrittenTextCannotStartLinesOfTheirOwn)
{
    TIniFile ini = Parsed(QString());
    // Each line break character becomes one blank, so the closing CR LF leaves two blanks at the
    // end of the line. Kept as they are, the breaks would make [Evil] a section of its own at the
    // next read.
    ini.WriteString("S", "Path", "/a\n[Evil]\nk=v\r\n");
    EXPECT_EQ(ini.ToBytes().toStdString(), "[S]\nPath=/a [Evil] k=v  \n");
    EXPECT_EQ(Parsed(QString::fromUtf8(ini.ToBytes())).ReadSections(), QStringList{"S"});
}

TEST(IniFile, EraseSectionAndDeleteKeyKeepTheRestFindable)
{
    // C stands behind the erased section and c behind the deleted key. Both move up, so a lookup
    // that still used their former positions would miss them.
    TIniFile ini = Parsed(QStringLiteral("[A]\na=1\nb=2\nc=3\n[B]\nx=1\n[C]\ny=2\n"));
    ini.EraseSection("b");
    ini.DeleteKey("A", "B");
    // Deleting a key or naming a section that does not exist changes nothing and raises nothing.
    ini.DeleteKey("A", "missing");
    ini.DeleteKey("missing", "a");
    EXPECT_EQ(S(ini.ReadString("C", "y", "")), "2");
    EXPECT_EQ(S(ini.ReadString("A", "c", "")), "3");
    EXPECT_FALSE(ini.SectionExists("B"));
    // A deleted key has lost its place: written again, b goes behind c and not back between a and
    // c.
    ini.WriteString("A", "b", "new");
    EXPECT_EQ(ini.ToBytes().toStdString(), "[A]\na=1\nc=3\nb=new\n\n[C]\ny=2\n");
    ini.Clear();
    EXPECT_TRUE(ini.ReadSections().isEmpty());
}

TEST(IniFile, RefusesFilesBeyondItsLimitsAsAWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.ini");

    {
        // The file starts with a valid section and is 8 bytes over the limit. Had the reader taken
        // what fits, S would appear in the checks below.
        QByteArray huge("[S]\nk=v\n");
        huge.append(QByteArray(TIniFile::MaxFileSize, 'x'));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(huge);
    }
    TIniFile big(path);
    EXPECT_FALSE(big.Reload());
    EXPECT_TRUE(big.ReadSections().isEmpty());
    // After a refused load the object can still be used and answers with defaults.
    EXPECT_EQ(S(big.ReadString("S", "k", "default")), "default");
    EXPECT_TRUE(big.LastError().startsWith(path)) << S(big.LastError());

    QByteArray many;
    many.append("[S]\n");
    for (int i = 0; i < TIniFile::MaxEntries; ++i)
        many.append("k" + QByteArray::number(i) + "=v\n");
    TIniFile ini(path);
    EXPECT_FALSE(ini.LoadFromBytes(many));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_TRUE(ini.LastError().contains(QStringLiteral("line %1").arg(TIniFile::MaxEntries + 1))) << S(ini.LastError());
    // Cuts off the last key; one key fewer fits beside the header. The literal is the last key for
    // a MaxEntries of 65536 and has to change with that constant.
    many.chop(many.size() - many.lastIndexOf("k65535"));
    EXPECT_TRUE(ini.LoadFromBytes(many)) << S(ini.LastError());
    // The same object failed just before, so a successful load must clear the earlier message.
    EXPECT_TRUE(ini.LastError().isEmpty());

    // Neither a folder, nor a pipe (which would block), nor a device (which
    // never ends), nor a link that leads nowhere.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.ini")).constData(), 0600), 0);
    // A device reports a size of 0, so comparing the file size with the limit would not stop this
    // read.
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("zero.ini")));
    // An existence check follows the link and finds nothing, just as for a missing file. The two
    // must still be told apart, because a missing file loads without an error.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling.ini")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    for (const char* name : {"pipe.ini", "zero.ini", "dangling.ini", "folder.ini"}) {
        TIniFile odd(dir.filePath(name));
        EXPECT_FALSE(odd.Reload()) << name;
        EXPECT_TRUE(odd.LastError().startsWith(dir.filePath(name))) << S(odd.LastError());
    }

    // A missing file is no error.
    TIniFile missing(dir.filePath("missing.ini"));
    EXPECT_TRUE(missing.Reload());
    EXPECT_TRUE(missing.LastError().isEmpty());
}

TEST(IniFile, SavesAtomically)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config/Options.ini");
    const QString old = QStringLiteral("[S]\nold=1\n");
    WriteText(path, old);

    TIniFile ini(path);
    // More than 70,000 bytes in all, so the write cannot finish under the limit below.
    for (int i = 0; i < 2000; ++i)
        ini.WriteString("S", QStringLiteral("key%1").arg(i), QStringLiteral("a value that makes the file long"));
    {
        // The write fails after 64 bytes, part-way through the new file.
        TFileSizeLimit limit(64);
        EXPECT_THROW(ini.UpdateFile(), EIniFileError);
    }
    // This holds only if the new text goes to another file first and takes the old one's place
    // once it is complete.
    EXPECT_EQ(S(ReadText(path)), S(old));
    EXPECT_EQ(OtherFiles(dir.filePath("Config"), {"Options.ini"}), QStringList());

    // The failed attempt must not lose the entries in memory: the same object writes them all once
    // the limit is gone.
    ini.UpdateFile();
    EXPECT_EQ(ReadText(path).toUtf8(), ini.ToBytes());
    EXPECT_EQ(OtherFiles(dir.filePath("Config"), {"Options.ini"}), QStringList());

    // A folder that cannot be made: the error names the file.
    WriteText(dir.filePath("File"), "x");
    // File is a regular file, so no folder of that name can be created for Options.ini.
    TIniFile blocked(dir.filePath("File/Options.ini"));
    blocked.WriteString("S", "k", "v");
    // Written out instead of EXPECT_THROW because the message is checked too.
    try {
        blocked.UpdateFile();
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(dir.filePath("File/Options.ini"))) << e.what();
    }
}

TEST(IniFile, PrivateFilesAreReadableByTheOwnerAlone)
{
    QTemporaryDir dir;
    // Fixes the mode of an ordinary new file at 0666 without the masked bits, which is 0644,
    // whatever mask the tests are started with.
    TUmask umask(022);
    const QString plain = dir.filePath("Plain.ini");
    const QString secret = dir.filePath("Secret.ini");
    const QString older = dir.filePath("Older.ini");
    WriteText(older, "[S]\nk=1\n");
    ::chmod(QFile::encodeName(older).constData(), 0644);

    TIniFile plainIni(plain);
    plainIni.WriteString("S", "k", "v");
    plainIni.UpdateFile();
    EXPECT_EQ(FileMode(plain), 0644);

    // One path is new and the other already exists with 0644. Replacing a file must not carry its
    // wider mode over to the private content.
    for (const QString& path : {secret, older}) {
        TIniFile ini(path);
        ini.SetPrivate(true);
        ini.WriteString("S", "Password", "digest");
        ini.UpdateFile();
        EXPECT_EQ(FileMode(path), 0600) << S(path);
    }
}

} // namespace
