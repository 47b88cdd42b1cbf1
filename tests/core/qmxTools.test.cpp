/*
 * Tests the general helpers: text functions, GUID texts, file and folder operations, hot keys and
 * a few system queries. The text and hot-key tests are mostly tables run through one loop, with
 * the failing entry named in the message. The file tests share a fixture that gives each test its
 * own temporary folder, and those about refusals compare a listing of the whole tree before and
 * after the call. Locks are taken in child processes, since a process's own record locks do not
 * stand in its own way. Tests that change the current folder, the environment or an installed
 * source put it back before they end.
 */
#include "core/qmxTools.h"

#include "platform/IdleTime.h"
#include "platform/NetworkAdapter.h"
#include "core/PebbleCore.StringFunc.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeySequence>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives UTF-8, so results can be compared with plain literals and a failure prints readable text.
std::string S(const QString& text)
{
    return text.toStdString();
}

// ---------------------------------------------------------------- texts

TEST(qmxToolsText, PinyinInitials)
{
    // Both columns are UTF-8. The first entry shows the basic rule: each Chinese character becomes
    // one capital letter and ASCII text is copied, so mixed text keeps its order.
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

TEST(qmxToolsText, IsChineseCharAndIsBlankStr)
{
    // Both ends of the range 4E00 to 9FA5 count as Chinese, and the code just outside each end
    // does not.
    EXPECT_TRUE(IsChineseChar(QChar(0x4E00)));
    EXPECT_TRUE(IsChineseChar(QChar(0x9FA5)));
    EXPECT_FALSE(IsChineseChar(QChar(0x4DFF)));
    EXPECT_FALSE(IsChineseChar(QChar(0x9FA6)));
    EXPECT_FALSE(IsChineseChar(QLatin1Char('a')));

    // Blank means that no character has a code of 33 or more. A null text has no characters and so
    // is blank, and the control character 1 counts like a space.
    EXPECT_TRUE(IsBlankStr(QString()));
    EXPECT_TRUE(IsBlankStr(QStringLiteral(" \t\r\n\x01 ")));
    EXPECT_FALSE(IsBlankStr(QStringLiteral(" a ")));
    EXPECT_FALSE(IsBlankStr(QString(QChar(0x3000)))); // ideographic space is not below 33
}

TEST(qmxToolsText, SplitToStrings)
{
    // Each separator found adds a piece, even an empty one: the three commas of "a,,b," give four
    // pieces. An empty text or an empty separator adds nothing.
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
        // The entry put in beforehand must still come first afterwards, since the pieces are
        // appended to the caller's list.
        QStringList list{QStringLiteral("kept")};
        SplitToStrings(QString::fromUtf8(c.Text), QString::fromUtf8(c.Separator), list);
        EXPECT_EQ(list, QStringList{QStringLiteral("kept")} + c.Pieces) << c.Text;
    }
}

TEST(qmxToolsText, SplitToArray)
{
    EXPECT_EQ(SplitToArray(QStringLiteral("a,,b,"), QStringLiteral(",")), (QStringList{"a", "", "b", ""}));
    EXPECT_TRUE(SplitToArray(QString(), QStringLiteral(",")).isEmpty());
    // Differs from SplitToStrings, which adds nothing for an empty separator: here the whole text
    // comes back as one piece.
    EXPECT_EQ(SplitToArray(QStringLiteral("a,b"), QString()), QStringList{"a,b"});
}

TEST(qmxToolsText, SplitToCommaText)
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
        // Here the old entry must be gone, because the list is replaced and not extended. An empty
        // text also differs from the other two functions: it gives one empty item.
        QStringList list{QStringLiteral("old")};
        SplitToCommaText(QString::fromUtf8(c.Text), QString::fromUtf8(c.Separator), list);
        EXPECT_EQ(list, c.Items) << c.Text;
    }
}

TEST(qmxToolsText, LeftAndRight)
{
    // An empty result has two causes: the separator stands at the very start, as here, or it does
    // not occur at all, as with "abc" and a dot below.
    EXPECT_EQ(S(LeftOfLastText("abc", "a")), "");
    EXPECT_EQ(S(LeftOfLastText("a.b.c", ".")), "a.b");
    EXPECT_EQ(S(LeftOfLastText("abc", ".")), "");
    EXPECT_EQ(S(LeftOfLastText("aXbxc", "X")), "aXb"); // last case-insensitive match

    EXPECT_EQ(S(LeftOfText("Key=Value", "KEY")), "");
    EXPECT_EQ(S(LeftOfText("Key=Value", "=")), "Key");
    // When the separator is missing, LeftOfText returns the whole text, unlike LeftOfLastText,
    // which returns an empty one. RightOfText also returns the whole text, and does so for an
    // empty separator too.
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

TEST(qmxToolsText, RightOfLastTextAndFileNamePart)
{
    // Covers the part after the last separator. Asking for either slash finds whichever of the two
    // comes last, a text without the separator comes back whole, and one that ends with it gives
    // an empty result.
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
    // The result is cut to 65535 characters. The text has no separator, so without that limit all
    // 70000 would come back.
    EXPECT_EQ(RightOfLastText(QString(70000, QLatin1Char('a')), QLatin1Char('/')).size(), 65535);
}

TEST(qmxToolsText, CleanFileName)
{
    // The text holds each of the nine removed characters once, between letters. They are dropped
    // without a replacement, while blanks and Chinese characters stay.
    EXPECT_EQ(S(CleanFileName(QStringLiteral("a<b>c?d/e\\f:g*h|i\"j 中.txt"))), "abcdefghij 中.txt");
}

TEST(qmxToolsText, URLDecodeText)
{
    // Escapes are read by position. In "%U4E2D" the percent sign takes the next two characters,
    // "U4", as its pair; that is not hexadecimal, so it is dropped and "E2D" remains. An escape
    // for character 0 is dropped as well, which turns "x%00y" into "xy".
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

TEST(qmxToolsText, Scrambler)
{
    // 907718 is 13 * 65536 + 55750, and 55750 is 0xD9C6, the starting state in the worked example
    // below.
    const int key = 907718;
    EXPECT_EQ(S(ScrambleText(QString(), key)), "");
    EXPECT_EQ(S(UnscrambleText(QString(), key)), "");
    // Worked by hand: state 0xD9C6; 0x41 ^ 0xD9 = 0x98; state (0xD9C6 + 0x98) * 2179 = 0xAE1A; 0x00 ^ 0xAE.
    EXPECT_EQ(S(ScrambleText("A", key)), "98AE");
    EXPECT_EQ(S(UnscrambleText("98ae", key)), "A"); // either case of hexadecimal digits

    // Beyond plain ASCII: two-byte characters, a surrogate pair and a long run of the highest
    // code.
    const QString texts[] = {QStringLiteral("secret"), QStringLiteral("密码 pass 123"), QStringLiteral("😀"),
                             QString(300, QChar(0xFFFF))};
    for (const QString& text : texts) {
        const QString scrambled = ScrambleText(text, key);
        // Each UTF-16 unit is two bytes, low byte first, and each byte two hexadecimal digits. The
        // emoji is two units and so gives eight digits.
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

TEST(qmxToolsGuid, Formats)
{
    const QString guid = NewGuidStr();
    // 32 digits, four hyphens and two braces. The opening brace is at index 0 and the first eight
    // digits at 1 to 8, which puts the first hyphen at 9.
    EXPECT_EQ(guid.size(), 38);
    EXPECT_EQ(guid, guid.toUpper());
    EXPECT_TRUE(guid.startsWith('{') && guid.endsWith('}'));
    EXPECT_EQ(guid[9], '-');
    EXPECT_TRUE(IsGuidStr(guid));
    EXPECT_NE(NewGuidStr(), guid);

    // The check is on the form alone: lower case and all zeros pass, while a missing brace or a
    // letter that is no hexadecimal digit does not.
    EXPECT_TRUE(IsGuidStr("{3c51d4a5-2d22-4028-9bc8-5958ef0ca27d}"));
    EXPECT_TRUE(IsGuidStr("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_FALSE(IsGuidStr("3C51D4A5-2D22-4028-9BC8-5958EF0CA27D"));
    EXPECT_FALSE(IsGuidStr("{3C51D4A5-2D22-4028-9BC8-5958EF0CA27D"));
    EXPECT_FALSE(IsGuidStr("{ZC51D4A5-2D22-4028-9BC8-5958EF0CA27D}"));
    EXPECT_FALSE(IsGuidStr(""));
}

// ---------------------------------------------------------------- files and folders

class qmxToolsFiles : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on paths of a
    // folder that was not created.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString Path(const QString& relative) const { return FDir.filePath(relative); }

    // Makes the parent folders as needed and replaces a file that exists. The assertion leaves
    // only this helper when it fails; the calling test is marked as failed but goes on.
    void Write(const QString& relative, const QByteArray& data = "x")
    {
        QDir().mkpath(QFileInfo(Path(relative)).absolutePath());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // A missing file reads as empty data, just like an empty one, so tests that care about the
    // difference also ask whether the file exists.
    QByteArray Read(const QString& relative) const
    {
        QFile file(Path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The names cover the cases the listing functions treat differently: an extension in capitals,
    // no extension, files and folders that begin with a dot, and two levels of sub-folders.
    void MakeTree()
    {
        Write("a.txt");
        Write("b.TXT");
        Write("noext");
        Write(".hidden.txt");
        Write("sub/c.txt");
        Write("sub/deeper/d.txt");
        Write("sub/.dot/e.txt");
        Write(".dotdir/f.txt");
    }

    void Link(const QString& target, const QString& relative)
    {
        ASSERT_TRUE(QFile::link(target, Path(relative))) << S(relative);
    }

    // Every entry below the folder with the contents of its files, links
    // not followed: a tree compared before and after.
    QStringList Tree() const
    {
        QStringList entries;
        QDirIterator it(FDir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            // Keeps the leading slash of the relative path; the call to Read below drops it again,
            // because Path expects a name relative to the folder.
            QString entry = path.mid(FDir.path().size());
            // Must be asked before isFile, which follows a link and would record the target's
            // contents instead of the link.
            if (info.isSymLink())
                entry += " -> " + info.symLinkTarget();
            else if (info.isFile())
                entry += " = " + QString::fromUtf8(Read(entry.mid(1)));
            entries << entry;
        }
        // The iterator gives no fixed order, and two listings are compared entry by entry.
        entries.sort();
        return entries;
    }

    QTemporaryDir FDir;
};

TEST_F(qmxToolsFiles, ListFiles)
{
    MakeTree();
    const QString root = FDir.path();
    QStringList list{QStringLiteral("kept")};
    ListFiles(list, root, "*.txt", false);
    list.sort();
    // The pattern ignores case, the hidden file is left out although its extension fits, and the
    // earlier entry stays because the files are appended.
    EXPECT_EQ(list, (QStringList{root + "/a.txt", root + "/b.TXT", "kept"}));

    QStringList all;
    QStringList seen;
    // A trailing backslash on the folder is accepted, and "*.*" also matches a name without a dot,
    // such as noext. The callback gets entries that do not end up in the list, so its paths are
    // collected apart.
    ListFiles(all, root + "\\", "*.*", true, [&](const QString& path, const QFileInfo&) { seen << path; });
    // Sorts a copy, since the order checks below need the list as it was filled.
    QStringList sorted = all;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{root + "/a.txt", root + "/b.TXT", root + "/noext", root + "/sub/c.txt",
                                   root + "/sub/deeper/d.txt"}));
    // A folder's files come before those of its sub-folders.
    EXPECT_LT(all.indexOf(root + "/noext"), all.indexOf(root + "/sub/c.txt"));
    EXPECT_LT(all.indexOf(root + "/sub/c.txt"), all.indexOf(root + "/sub/deeper/d.txt"));
    // The callback sees directories and dot-names too.
    EXPECT_TRUE(seen.contains(root + "/sub"));
    EXPECT_TRUE(seen.contains(root + "/.hidden.txt"));
}

TEST_F(qmxToolsFiles, ListSubFolders)
{
    MakeTree();
    QStringList paths;
    ListSubFolders(paths, FDir.path() + "/");
    // Only the direct sub-folder is listed, without deeper and without .dotdir. The path has a
    // single slash although the folder was given with one at its end.
    EXPECT_EQ(paths, QStringList{FDir.path() + "/sub"});
    QStringList names{QStringLiteral("kept")};
    ListSubFolderNames(names, Path("sub"));
    EXPECT_EQ(names, (QStringList{"kept", "deeper"}));
}

TEST_F(qmxToolsFiles, SizeCreateAndDirectoryTests)
{
    Write("five", "12345");
    EXPECT_EQ(GetFileSize64(Path("five")), 5);
    EXPECT_EQ(GetFileSize64(Path("missing")), -1);
    // A folder gives -1 like a missing file, so 0 stands only for a file that exists and is empty.
    EXPECT_EQ(GetFileSize64(FDir.path()), -1);

    CreateEmptyFile(Path("empty"));
    EXPECT_EQ(GetFileSize64(Path("empty")), 0);
    CreateEmptyFile(Path("five"));
    // Creating an empty file where one exists must leave its contents alone.
    EXPECT_EQ(Read("five"), "12345");

    EXPECT_TRUE(IsDirectory(FDir.path() + "/"));
    EXPECT_TRUE(IsDirectory(FDir.path() + "\\"));
    EXPECT_FALSE(IsNotDirectory(FDir.path()));
    EXPECT_FALSE(IsDirectory(Path("five")));
    EXPECT_TRUE(IsNotDirectory(Path("five")));
    // A missing path is neither a directory nor something that is not one, so the two functions
    // are not opposites of each other.
    EXPECT_FALSE(IsDirectory(Path("missing")));
    EXPECT_FALSE(IsNotDirectory(Path("missing")));
}

// The kinds of lock another program keeps on a file it has open.
enum class TLockKind { Flock, FlockShared, RecordRead, RecordWriteFarByte };

// Returns whether the lock was obtained. The flock calls wait while another holder stands in the
// way; the record locks use F_SETLK, which fails at once instead.
bool TakeLock(int fd, TLockKind kind)
{
    switch (kind) {
    case TLockKind::Flock:
        return ::flock(fd, LOCK_EX) == 0;
    case TLockKind::FlockShared:
        return ::flock(fd, LOCK_SH) == 0;
    case TLockKind::RecordRead:
    case TLockKind::RecordWriteFarByte: {
        struct flock lock = {};
        lock.l_whence = SEEK_SET;
        lock.l_type = kind == TLockKind::RecordRead ? F_RDLCK : F_WRLCK;
        // SQLite locks single bytes at 1 GiB, far beyond a small file's end.
        lock.l_start = kind == TLockKind::RecordRead ? 0 : 0x40000000;
        // A length of 0 covers the file to its end, however far it grows. The write lock covers
        // the single byte at 0x40000000.
        lock.l_len = kind == TLockKind::RecordRead ? 0 : 1;
        return ::fcntl(fd, F_SETLK, &lock) == 0;
    }
    }
    return false;
}

// A lock on a file held by a child process until Release. The child only
// makes system calls, so forking a test process with threads is safe.
class TChildLock {
public:
    // Takes the lock in a child and returns once the child has reported. One pipe carries the
    // child's answer back; the other only keeps the child waiting. When a pipe or the fork fails,
    // Locked stays false, so a test has to check it before relying on the lock.
    TChildLock(const QString& path, TLockKind kind)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        // Encoded before the fork because it allocates memory, which must not be done in the child
        // of a process that may have other threads.
        const QByteArray name = QFile::encodeName(path);
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(name.constData(), O_RDWR);
            // The answer is one character, 1 for a lock held and 0 for a file that could not be
            // opened or locked.
            char c = fd >= 0 && TakeLock(fd, kind) ? '1' : '0';
            [[maybe_unused]] const auto w = ::write(ready[1], &c, 1);
            // Waits until the parent closes its end of the pipe, which ends the read without data.
            // The child has closed its own copy of that end; otherwise the read would not return.
            // The lock ends with the process.
            [[maybe_unused]] const auto r = ::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char c = '0';
        // Blocks until the child has tried to lock. Because the parent has closed its copy of the
        // writing end, a child that dies early ends the read with 0 bytes instead of leaving it
        // waiting.
        FLocked = FPid > 0 && ::read(ready[0], &c, 1) == 1 && c == '1';
        ::close(ready[0]);
        FRelease = release[1];
    }
    ~TChildLock() { Release(); }
    // Two copies would close the same descriptor and wait for the same child twice.
    TChildLock(const TChildLock&) = delete;
    TChildLock& operator=(const TChildLock&) = delete;

    // Tells whether the lock was obtained at the start; Release does not reset it.
    bool Locked() const { return FLocked; }
    // Closing the pipe lets the child end, and waiting for it makes sure that the lock is gone on
    // return. Both members are set to -1 afterwards, so the destructor may call this again after a
    // test has done so.
    void Release()
    {
        if (FRelease >= 0)
            ::close(FRelease);
        FRelease = -1;
        if (FPid > 0)
            ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    int FRelease = -1;
    bool FLocked = false;
};

// Whether another process finds a record lock on the file (F_GETLK never
// reports the asking process's own locks).
bool RecordLockedForOthers(const QString& path)
{
    // Encoded before the fork for the same reason as in TChildLock: the child is left with system
    // calls only.
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(name.constData(), O_RDWR);
        struct flock lock = {};
        // Asks about a write lock on the whole file, since the length stays 0; that conflicts with
        // a read lock as well as a write lock anywhere in it. F_GETLK changes the type to F_UNLCK
        // when nothing is in the way.
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::_exit(fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child answers with its exit code, 1 for a lock found. A file it could not open counts as
    // not locked.
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST_F(qmxToolsFiles, IsFileInUse)
{
    Write("file");
    EXPECT_FALSE(IsFileInUse(Path("missing")));
    EXPECT_FALSE(IsFileInUse(FDir.path()));
    // The starting point for the cases below: the file exists, and without a lock it is not in
    // use.
    EXPECT_FALSE(IsFileInUse(Path("file")));

    const struct {
        const char* Name;
        TLockKind Kind;
    } cases[] = {
        {"exclusive flock", TLockKind::Flock},
        {"shared flock", TLockKind::FlockShared},
        {"record read lock on the whole file", TLockKind::RecordRead},
        {"record write lock on one byte past the end", TLockKind::RecordWriteFarByte},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildLock lock(Path("file"), c.Kind);
        // Without this check a lock that the child failed to get would look like a wrong answer
        // from IsFileInUse.
        ASSERT_TRUE(lock.Locked());
        EXPECT_TRUE(IsFileInUse(Path("file")));
        lock.Release();
        // The file must be free again at once, which holds because Release has waited for the
        // child to end.
        EXPECT_FALSE(IsFileInUse(Path("file")));
    }
}

// A file this process holds open (a database with its record locks) is in
// use, and asking must not drop those locks: closing any descriptor of a
// file ends every record lock the process holds on it.
TEST_F(qmxToolsFiles, IsFileInUseKeepsThisProcesssLocks)
{
    Write("db");
    const int fd = ::open(QFile::encodeName(Path("db")).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(TakeLock(fd, TLockKind::RecordWriteFarByte));
    // Shows that the lock can be seen from outside before the question is asked, so the same check
    // after IsFileInUse really tells whether the lock survived.
    ASSERT_TRUE(RecordLockedForOthers(Path("db")));
    // Trying for a record lock would not find this one, because a process's own record locks do
    // not conflict with each other.
    EXPECT_TRUE(IsFileInUse(Path("db")));
    EXPECT_TRUE(RecordLockedForOthers(Path("db")));
    ::close(fd);
    EXPECT_FALSE(IsFileInUse(Path("db")));
}

TEST_F(qmxToolsFiles, WriteFiles)
{
    // The result is the number of bytes written by this call, not the size of the file: the second
    // call returns 2 though the file then holds 5.
    EXPECT_EQ(WriteAnsiFile("abc", Path("log"), true), 3); // created when missing
    EXPECT_EQ(WriteAnsiFile("de", Path("log"), true), 2);
    EXPECT_EQ(Read("log"), "abcde");
    // Counts UTF-8 bytes and not characters: two Chinese characters of three bytes each make 6.
    EXPECT_EQ(WriteTextFile(QStringLiteral("中文"), Path("log"), false), 6);
    EXPECT_EQ(Read("log"), QStringLiteral("中文").toUtf8());
    // Without append a longer file is cut to the bytes written.
    EXPECT_EQ(WriteAnsiFile("xy", Path("log"), false), 2);
    EXPECT_EQ(Read("log"), "xy");
    // A missing file is created but a missing folder is not; the failure is told by -1.
    EXPECT_EQ(WriteTextFile("x", Path("no/such/folder/log"), true), -1);
}

TEST_F(qmxToolsFiles, CopyFiles)
{
    Write("a.txt", "new a");
    Write("b.txt", "new b");
    Write("dest/a.txt", "old a");
    const QStringList files{Path("a.txt"), Path("b.txt")};

    // With ask and nobody to answer, existing files are kept.
    EXPECT_TRUE(CopyFilesToFolder(Path("dest"), files, true));
    EXPECT_EQ(Read("dest/a.txt"), "old a");
    EXPECT_EQ(Read("dest/b.txt"), "new b");
    QStringList asked;
    // Both targets exist by now, since the first call copied b.txt, so the question comes once for
    // each, in the order of the list. Answering true replaces the file.
    EXPECT_TRUE(CopyFilesToFolder(Path("dest"), files, true, [&](const QString& target) {
        asked << target;
        return true;
    }));
    // The question names the full target path, not the source.
    EXPECT_EQ(asked, (QStringList{Path("dest") + "/a.txt", Path("dest") + "/b.txt"}));
    EXPECT_EQ(Read("dest/a.txt"), "new a");

    // Without ask existing files are replaced and a missing folder is made.
    Write("a.txt", "newer a");
    EXPECT_TRUE(CopyFilesToFolder(Path("made/here"), files, false));
    EXPECT_TRUE(CopyFilesToFolder(Path("dest"), files, false));
    EXPECT_EQ(Read("dest/a.txt"), "newer a");
    EXPECT_EQ(Read("made/here/b.txt"), "new b");
    // A source that does not exist makes the result false.
    EXPECT_FALSE(CopyFilesToFolder(Path("dest"), {Path("missing")}, false));
}

TEST_F(qmxToolsFiles, CopyFileOrFolder)
{
    Write("src/x.txt", "x");
    Write("src/inner/y.txt", "y");
    QDir().mkpath(Path("dest"));
    // Into an existing folder.
    EXPECT_TRUE(CopyFileOrFolder(Path("src"), Path("dest"), false));
    // An existing destination folder receives the source under its own name, here dest/src. A
    // destination that does not exist, as in the next case, is itself the new name.
    EXPECT_EQ(Read("dest/src/inner/y.txt"), "y");
    // To a new name.
    EXPECT_TRUE(CopyFileOrFolder(Path("src"), Path("copy"), false));
    EXPECT_EQ(Read("copy/x.txt"), "x");
    EXPECT_TRUE(CopyFileOrFolder(Path("src/x.txt"), Path("dest/renamed.txt"), false));
    EXPECT_EQ(Read("dest/renamed.txt"), "x");
    EXPECT_FALSE(CopyFileOrFolder(Path("missing"), Path("dest"), false));
    // Never into its own tree.
    EXPECT_FALSE(CopyFileOrFolder(Path("src"), Path("src/inner"), false));
    EXPECT_FALSE(CopyFileOrFolder(Path("src"), Path("src/new"), false));
    // A refusal must come before anything is created, so no half-made copy may be left in the
    // source's sub-folder.
    EXPECT_FALSE(QFileInfo::exists(Path("src/inner/src")));
}

// A copy that would land on its source or inside the source's own tree,
// reached by any path, is refused and touches nothing: copying a file into
// the folder that holds it used to delete it, and a folder copied into
// itself used to nest until the path grew too long.
TEST_F(qmxToolsFiles, CopyOntoItselfOrIntoItsOwnTreeIsRefused)
{
    Write("dir/a.txt", "keep me");
    Write("src/x.txt", "x");
    Write("src/inner/y.txt", "y");
    Link(Path("dir"), "dirlink");
    Link(Path("src/inner"), "innerlink");
    Link(Path("src"), "srclink");
    // Answers every question with yes, to show that a confirmed overwrite does not lift the
    // refusal.
    const auto yes = [](const QString&) { return true; };
    // The links make the same place reachable by other spellings. In "innerlink/../inner" the link
    // leads to src/inner, the two dots to src and the last name back to src/inner, so comparing
    // the paths as written would miss it. Each entry carries its own call, because the cases use
    // two different functions.
    const struct {
        const char* Name;
        std::function<bool()> Copy;
    } cases[] = {
        {"file into its own folder", [&] { return CopyFilesToFolder(Path("dir"), {Path("dir/a.txt")}, false); }},
        {"file into its own folder, overwriting confirmed",
         [&] { return CopyFilesToFolder(Path("dir") + "/", {Path("dir/a.txt")}, true, yes); }},
        {"file into its own folder through a link",
         [&] { return CopyFilesToFolder(Path("dirlink"), {Path("dir/a.txt")}, false); }},
        {"file onto itself", [&] { return CopyFileOrFolder(Path("dir/a.txt"), Path("dir"), false); }},
        {"file onto itself through a link",
         [&] { return CopyFileOrFolder(Path("dirlink/a.txt"), Path("dir/a.txt"), false); }},
        {"folder into itself", [&] { return CopyFilesToFolder(Path("src"), {Path("src")}, false); }},
        {"folder into its sub-folder", [&] { return CopyFilesToFolder(Path("src/inner"), {Path("src")}, false); }},
        {"folder into its sub-folder through a link",
         [&] { return CopyFilesToFolder(Path("innerlink"), {Path("src")}, false); }},
        {"folder into its sub-folder through a link and ..",
         [&] { return CopyFilesToFolder(Path("innerlink/../inner"), {Path("src")}, false); }},
        {"folder to a new name in its sub-folder through a link",
         [&] { return CopyFileOrFolder(Path("src"), Path("innerlink/copy"), false); }},
        {"folder into a link to its sub-folder", [&] { return CopyFileOrFolder(Path("src"), Path("innerlink"), false); }},
        {"link to a folder into that folder", [&] { return CopyFileOrFolder(Path("srclink"), Path("src/inner"), false); }},
        {"folder onto itself", [&] { return CopyFileOrFolder(Path("src"), FDir.path(), false); }},
    };
    const QStringList before = Tree();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(c.Copy());
        // Compared after each case, so damage is reported under the name of the case that did it.
        EXPECT_EQ(Tree(), before);
    }
    // The refused entry does not stop the others.
    EXPECT_FALSE(CopyFilesToFolder(Path("dir"), {Path("dir/a.txt"), Path("src/x.txt")}, false));
    EXPECT_EQ(Read("dir/a.txt"), "keep me");
    EXPECT_EQ(Read("dir/x.txt"), "x");
}

// An empty name would mean the root to the folder helpers and a relative
// one the current folder; both are refused and nothing is touched.
TEST_F(qmxToolsFiles, EmptyAndRelativeNamesAreRefused)
{
    Write("work/rel/a.txt", "a");
    Write("work/rel/sub/b.txt", "b");
    // Looked for in the root folder below, so the name must not match a file that is really there.
    const QString unique = QStringLiteral("daymark-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Write(unique, "u");
    const QString current = QDir::currentPath();
    // Makes the relative names exist from the current folder. Otherwise they would be refused
    // merely for being missing, and the test would show nothing.
    ASSERT_TRUE(QDir::setCurrent(Path("work")));
    // Returns to the old folder however the test ends, since the current folder belongs to the
    // whole process and this one is deleted with the fixture.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(current); });
    const QStringList before = Tree();
    for (const QString& name : {QString(), QStringLiteral("rel"), QStringLiteral("rel/"), QStringLiteral("./rel"),
                                QStringLiteral("rel\\"), QStringLiteral("rel/sub")}) {
        SCOPED_TRACE(S("\"" + name + "\""));
        QStringList list;
        // Sub-folders are left out for the empty name: a fault would list
        // the whole file system.
        ListFiles(list, name, "*", !name.isEmpty());
        // The three listing functions share one list; it has to stay empty after all of them.
        ListSubFolders(list, name);
        ListSubFolderNames(list, name);
        EXPECT_EQ(list, QStringList());
        EXPECT_FALSE(CopyFilesToFolder(name, {Path(unique)}, false));
        EXPECT_FALSE(CopyFileOrFolder(Path(unique), name, false));
        EXPECT_FALSE(CopyFileOrFolder(name, Path("copy"), false));
        EXPECT_FALSE(RenameFileOrFolder(name, Path("moved")));
        EXPECT_FALSE(DeleteFolder(name));
        // Never tried with the empty name: a fault would empty the root.
        if (!name.isEmpty()) {
            EXPECT_FALSE(EmptyFolder(name, true, false));
        }
        EXPECT_EQ(Tree(), before);
        // Tree sees only the temporary folder, so a copy that landed in the root has to be looked
        // for separately. The next line removes such a copy before the following name is tried.
        EXPECT_FALSE(QFileInfo::exists("/" + unique));
        QFile::remove("/" + unique);
    }
}

// Emptying or deleting a folder removes a link to another folder as a link:
// the folder it points to keeps its contents.
TEST_F(qmxToolsFiles, LinksToFoldersAreRemovedNotFollowed)
{
    Write("outside/keep.txt", "keep");
    // Two equal folders, one to be emptied and one to be deleted, each with a link at the top and
    // another inside a sub-folder.
    for (const char* folder : {"a", "b"}) {
        Write(QString(folder) + "/file.txt");
        Write(QString(folder) + "/sub/file.txt");
        Link(Path("outside"), QString(folder) + "/link");
        Link(Path("outside"), QString(folder) + "/sub/link");
    }
    EXPECT_TRUE(EmptyFolder(Path("a"), true, false));
    // System is among the filters so that a link whose target is gone would be seen too.
    EXPECT_TRUE(QDir(Path("a")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(Read("outside/keep.txt"), "keep");

    EXPECT_TRUE(DeleteFolder(Path("b")));
    EXPECT_FALSE(QFileInfo::exists(Path("b")));
    EXPECT_EQ(Read("outside/keep.txt"), "keep");

    // With a slash at the end, the system takes a path as the folder behind the link, so the
    // separator has to be removed before the link can be deleted as a link.
    for (const char* separator : {"", "/", "\\"}) {
        SCOPED_TRACE(separator);
        // Made anew in each round, because the deletion before it has removed the link.
        Link(Path("outside"), "link");
        EXPECT_TRUE(DeleteFolder(Path("link") + separator));
        EXPECT_FALSE(QFileInfo(Path("link")).isSymLink());
        EXPECT_EQ(Read("outside/keep.txt"), "keep");
    }
}

TEST_F(qmxToolsFiles, ResolvedPath)
{
    Write("real/sub/f.txt");
    Link(Path("real"), "link");
    Link(Path("real/sub"), "sublink");
    // The temporary folder may itself lie behind a link, so the expected paths are built from the
    // resolved form.
    const QString real = QFileInfo(Path("real")).canonicalFilePath();
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Path("real")));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(current); });
    // Links are resolved in the part of the path that exists, and names that do not exist yet are
    // kept behind it: link/new/deeper gives real/new/deeper. A relative name starts from the
    // current folder, while an empty one stays empty.
    const struct {
        QString Path;
        QString Resolved;
    } cases[] = {
        {Path("real"), real},
        {Path("link"), real},
        {Path("link/"), real},
        {Path("link/sub/f.txt"), real + "/sub/f.txt"},
        {Path("link/new/deeper"), real + "/new/deeper"},
        {Path("link/new/../sub"), real + "/sub"},
        // ".." after a link goes up from the link's target.
        {Path("sublink/.."), real},
        {Path("sublink/../new"), real + "/new"},
        {Path("./link/./sub"), real + "/sub"},
        {"sub", real + "/sub"},
        {"new", real + "/new"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetResolvedPath(c.Path), c.Resolved) << S(c.Path);
}

TEST_F(qmxToolsFiles, RenameAndDelete)
{
    Write("old/f.txt");
    Write("taken");
    EXPECT_TRUE(RenameFileOrFolder(Path("old"), Path("new")));
    EXPECT_TRUE(QFileInfo::exists(Path("new/f.txt")));
    // An existing target is not replaced, even when a folder meets a plain file.
    EXPECT_FALSE(RenameFileOrFolder(Path("new"), Path("taken")));
    EXPECT_FALSE(RenameFileOrFolder(Path("missing"), Path("other")));

    EXPECT_TRUE(DeleteFolder(Path("new") + "/"));
    EXPECT_FALSE(QFileInfo::exists(Path("new")));
    // In spite of its name the function also deletes a plain file.
    EXPECT_TRUE(DeleteFolder(Path("taken")));
    EXPECT_FALSE(QFileInfo::exists(Path("taken")));
    EXPECT_FALSE(DeleteFolder(Path("missing")));
}

TEST_F(qmxToolsFiles, EmptyFolder)
{
    MakeTree();
    // The second argument chooses whether sub-folders go too. With false only the files directly
    // in the folder are removed, the hidden one among them.
    EXPECT_TRUE(EmptyFolder(FDir.path(), false, false));
    EXPECT_FALSE(QFileInfo::exists(Path("a.txt")));
    EXPECT_FALSE(QFileInfo::exists(Path(".hidden.txt")));
    EXPECT_TRUE(QFileInfo::exists(Path("sub/deeper/d.txt"))); // sub-folders stay with their contents
    EXPECT_TRUE(QFileInfo::exists(Path(".dotdir/f.txt")));

    EXPECT_TRUE(EmptyFolder(FDir.path(), true, false));
    EXPECT_TRUE(QDir(FDir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // The folder itself must be left over, unlike after DeleteFolder.
    EXPECT_TRUE(QFileInfo(FDir.path()).isDir());
    EXPECT_FALSE(EmptyFolder(Path("missing"), true, false));
}

TEST_F(qmxToolsFiles, EmptyFolderToTrash)
{
    // The desktop trash of a private data folder (it must exist beforehand).
    ASSERT_TRUE(QDir().mkpath(Path("xdg")));
    // Sends the trash into the test's own folder instead of the user's. The files lie in the same
    // temporary folder and so on the same file system, where they can simply be moved.
    TestSupport::ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(Path("xdg")));
    Write("bin/a.txt", "a");
    Write("bin/sub/b.txt", "b");
    Write("outside/keep.txt", "keep");
    Link(Path("outside"), "bin/link");
    EXPECT_TRUE(EmptyFolder(Path("bin"), true, true));
    EXPECT_FALSE(QFileInfo::exists(Path("bin/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(Path("bin/sub")));
    EXPECT_FALSE(QFileInfo(Path("bin/link")).isSymLink());
    EXPECT_EQ(Read("xdg/Trash/files/a.txt"), "a");
    // A sub-folder goes to the trash as one entry with its contents, not file by file.
    EXPECT_EQ(Read("xdg/Trash/files/sub/b.txt"), "b");
    // The link goes to the trash as a link.
    EXPECT_TRUE(QFileInfo(Path("xdg/Trash/files/link")).isSymLink());
    EXPECT_EQ(Read("outside/keep.txt"), "keep");
}

TEST(qmxToolsShell, TypeNames)
{
    // No exact wording is expected here, only that there is some, that a leading dot makes no
    // difference and that the html name keeps to 80 characters.
    EXPECT_FALSE(GetShellTypeName("txt").isEmpty());
    EXPECT_EQ(GetShellTypeName(".txt"), GetShellTypeName("txt"));
    EXPECT_LE(GetShellTypeName("html").size(), 80);
}

// ---------------------------------------------------------------- hot keys

TEST(qmxToolsHotKey, DefaultsRoundTrip)
{
    // A stored value has the key's code in its low byte and the modifiers above it: 0x2000 for
    // Shift, 0x4000 for Ctrl and 0x8000 for Alt. So 16457 is 0x4000 + 0x49, which is Ctrl and the
    // letter I.
    struct Case {
        int Value;
        const char* Stored; // as the options name it
        const char* Text;
        QKeyCombination Keys;
    } const cases[] = {
        {117, "F6", "F6", QKeyCombination(Qt::Key_F6)},
        {16457, "CTRL+I", "Ctrl+I", QKeyCombination(Qt::ControlModifier, Qt::Key_I)},
        {16464, "CTRL+P", "Ctrl+P", QKeyCombination(Qt::ControlModifier, Qt::Key_P)},
        {16461, "CTRL+M", "Ctrl+M", QKeyCombination(Qt::ControlModifier, Qt::Key_M)},
        {16468, "CTRL+T", "Ctrl+T", QKeyCombination(Qt::ControlModifier, Qt::Key_T)},
        {16452, "CTRL+D", "Ctrl+D", QKeyCombination(Qt::ControlModifier, Qt::Key_D)},
        {0x2000 | 0x8000 | 0x75, "shift + alt + f6", "Shift+Alt+F6",
         QKeyCombination(Qt::ShiftModifier | Qt::AltModifier, Qt::Key_F6)},
        {0x4000 | 0x61, "Ctrl+Num 1", "Ctrl+Num 1",
         QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_1)},
        {0x4000 | 0xBD, "Ctrl+-", "Ctrl+-", QKeyCombination(Qt::ControlModifier, Qt::Key_Minus)},
        {0x8000 | 0x2E, "Alt+Del", "Alt+Del", QKeyCombination(Qt::AltModifier, Qt::Key_Delete)},
    };
    for (const Case& c : cases) {
        // Reading ignores case and blanks around the plus sign, so "shift + alt + f6" gives
        // 0xA075. Writing uses one fixed spelling, which is why the two text columns may differ.
        EXPECT_EQ(TextToShortCut(c.Stored), c.Value) << c.Stored;
        EXPECT_EQ(S(ShortCutToText(c.Value)), c.Text);
        EXPECT_EQ(TextToShortCut(ShortCutToText(c.Value)), c.Value);
        EXPECT_EQ(ShortCutToKeyCombination(c.Value), c.Keys) << c.Text;
        // The way through Qt's keys must lose nothing. The keypad's 1 keeps its own code 0x61 only
        // because KeypadModifier goes along with it.
        EXPECT_EQ(KeyCombinationToShortCut(ShortCutToKeyCombination(c.Value)), c.Value) << c.Text;
    }
    EXPECT_EQ(QKeySequence(ShortCutToKeyCombination(16457)).toString(), "Ctrl+I");

    int vk = 0;
    Qt::KeyboardModifiers modifiers;
    ShortCutToKey(16457, vk, modifiers);
    EXPECT_EQ(vk, 'I');
    EXPECT_EQ(modifiers, Qt::ControlModifier);
    EXPECT_EQ(KeyToShortCut(vk, modifiers), 16457);

    EXPECT_EQ(ShortCutHotKeyModifiers(16457), 2);
    EXPECT_EQ(ShortCutHotKeyModifiers(0x2000 | 0x8000 | 0x75), 1 | 4);
    EXPECT_EQ(ShortCutHotKeyModifiers(117), 0);
}

TEST(qmxToolsHotKey, UnknownInput)
{
    EXPECT_EQ(TextToShortCut(""), 0);
    EXPECT_EQ(TextToShortCut("Hyper+Q"), 0);
    // Modifiers without a key give 0 as a whole, not the bare 0x4000 of Ctrl. The same holds below
    // for a key that has no code here.
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(S(ShortCutToText(0)), "");
    EXPECT_EQ(KeyCombinationToShortCut(QKeyCombination(Qt::ControlModifier, Qt::Key_VolumeUp)), 0);
    EXPECT_EQ(ShortCutToKeyCombination(0), QKeyCombination());
}

// ---------------------------------------------------------------- system

TEST(qmxToolsSystem, IdleTimeComesFromTheInstalledSource)
{
    Platform::TFixedIdleTime idle(61000);
    Platform::SetIdleTime(&idle);
    EXPECT_EQ(GetIdleMilliseconds(), 61000u);
    idle.Set(5);
    // The source is asked at each call, so a changed value shows at once.
    EXPECT_EQ(GetIdleMilliseconds(), 5u);
    // The installed pointer refers to a local object, so it has to be taken out before that object
    // is destroyed.
    Platform::SetIdleTime(nullptr);
}

// One adapter with a fixed address under number 0; any other number gives no bytes, which stands
// for an adapter that does not exist.
class TFakeAdapters : public Platform::INetworkAdapters {
public:
    QByteArray HardwareAddress(int adapterNumber) const override
    {
        return adapterNumber == 0 ? QByteArray::fromHex("001a2b3c4dfe") : QByteArray();
    }
};

TEST(qmxToolsSystem, MacAddressAndTicks)
{
    TFakeAdapters adapters;
    Platform::SetNetworkAdapters(&adapters);
    // Each byte becomes two lower-case digits with a hyphen between bytes, and the leading zero of
    // the first byte is kept.
    EXPECT_EQ(S(GetMacAddress(0)), "00-1a-2b-3c-4d-fe");
    EXPECT_EQ(S(GetMacAddress(1)), "");
    Platform::SetNetworkAdapters(nullptr);

    const qint64 first = GetCpuTicks();
    // Two calls directly after each other must already differ, so a counter that moves only in
    // coarse steps would not do.
    EXPECT_LT(first, GetCpuTicks());
}

TEST(qmxToolsSystem, RegistryKeysAreMissing)
{
    QStringList list{QStringLiteral("kept")};
    // The key counts as missing: the call returns false and leaves the caller's list as it was,
    // and reading a value gives an empty text.
    EXPECT_FALSE(ReadRegSubKeys(TRegRoot::CurrentUser, "Software", list));
    EXPECT_EQ(list, QStringList{"kept"});
    EXPECT_EQ(S(ReadRegString(TRegRoot::LocalMachine, "Software", "Value")), "");
}

} // namespace
