#include "core/FileTools.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string S(const QString& text)
{
    return text.toStdString();
}

// ---------------------------------------------------------------- files and folders

class FileTools : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString Path(const QString& relative) const { return FDir.filePath(relative); }

    void Write(const QString& relative, const QByteArray& data = "x")
    {
        QDir().mkpath(QFileInfo(Path(relative)).absolutePath());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QByteArray Read(const QString& relative) const
    {
        QFile file(Path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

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
            QString entry = path.mid(FDir.path().size());
            if (info.isSymLink())
                entry += " -> " + info.symLinkTarget();
            else if (info.isFile())
                entry += " = " + QString::fromUtf8(Read(entry.mid(1)));
            entries << entry;
        }
        entries.sort();
        return entries;
    }

    QTemporaryDir FDir;
};

TEST_F(FileTools, ListFiles)
{
    MakeTree();
    const QString root = FDir.path();
    QStringList list{QStringLiteral("kept")};
    ListFiles(list, root, "*.txt", false);
    list.sort();
    EXPECT_EQ(list, (QStringList{root + "/a.txt", root + "/b.TXT", "kept"}));

    QStringList all;
    QStringList seen;
    ListFiles(all, root + "\\", "*.*", true, [&](const QString& path, const QFileInfo&) { seen << path; });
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

TEST_F(FileTools, ListSubFolders)
{
    MakeTree();
    QStringList paths;
    ListSubFolders(paths, FDir.path() + "/");
    EXPECT_EQ(paths, QStringList{FDir.path() + "/sub"});
    QStringList names{QStringLiteral("kept")};
    ListSubFolderNames(names, Path("sub"));
    EXPECT_EQ(names, (QStringList{"kept", "deeper"}));
}

TEST_F(FileTools, SizeCreateAndDirectoryTests)
{
    Write("five", "12345");
    EXPECT_EQ(GetFileSize64(Path("five")), 5);
    EXPECT_EQ(GetFileSize64(Path("missing")), -1);
    EXPECT_EQ(GetFileSize64(FDir.path()), -1);

    CreateEmptyFile(Path("empty"));
    EXPECT_EQ(GetFileSize64(Path("empty")), 0);
    CreateEmptyFile(Path("five"));
    EXPECT_EQ(Read("five"), "12345");

    EXPECT_TRUE(IsDirectory(FDir.path() + "/"));
    EXPECT_TRUE(IsDirectory(FDir.path() + "\\"));
    EXPECT_FALSE(IsNotDirectory(FDir.path()));
    EXPECT_FALSE(IsDirectory(Path("five")));
    EXPECT_TRUE(IsNotDirectory(Path("five")));
    EXPECT_FALSE(IsDirectory(Path("missing")));
    EXPECT_FALSE(IsNotDirectory(Path("missing")));
}

// The kinds of lock another program keeps on a file it has open.
enum class TLockKind { Flock, FlockShared, RecordRead, RecordWriteFarByte };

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
    TChildLock(const QString& path, TLockKind kind)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        const QByteArray name = QFile::encodeName(path);
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(name.constData(), O_RDWR);
            char c = fd >= 0 && TakeLock(fd, kind) ? '1' : '0';
            [[maybe_unused]] const auto w = ::write(ready[1], &c, 1);
            [[maybe_unused]] const auto r = ::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char c = '0';
        FLocked = FPid > 0 && ::read(ready[0], &c, 1) == 1 && c == '1';
        ::close(ready[0]);
        FRelease = release[1];
    }
    ~TChildLock() { Release(); }
    TChildLock(const TChildLock&) = delete;
    TChildLock& operator=(const TChildLock&) = delete;

    bool Locked() const { return FLocked; }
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
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(name.constData(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::_exit(fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST_F(FileTools, IsFileInUse)
{
    Write("file");
    EXPECT_FALSE(IsFileInUse(Path("missing")));
    EXPECT_FALSE(IsFileInUse(FDir.path()));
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
        ASSERT_TRUE(lock.Locked());
        EXPECT_TRUE(IsFileInUse(Path("file")));
        lock.Release();
        EXPECT_FALSE(IsFileInUse(Path("file")));
    }
}

// A file this process holds open (a database with its record locks) is in
// use, and asking must not drop those locks: closing any descriptor of a
// file ends every record lock the process holds on it.
TEST_F(FileTools, IsFileInUseKeepsThisProcesssLocks)
{
    Write("db");
    const int fd = ::open(QFile::encodeName(Path("db")).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(TakeLock(fd, TLockKind::RecordWriteFarByte));
    ASSERT_TRUE(RecordLockedForOthers(Path("db")));
    EXPECT_TRUE(IsFileInUse(Path("db")));
    EXPECT_TRUE(RecordLockedForOthers(Path("db")));
    ::close(fd);
    EXPECT_FALSE(IsFileInUse(Path("db")));
}

TEST_F(FileTools, WriteFiles)
{
    EXPECT_EQ(WriteAnsiFile("abc", Path("log"), true), 3); // created when missing
    EXPECT_EQ(WriteAnsiFile("de", Path("log"), true), 2);
    EXPECT_EQ(Read("log"), "abcde");
    EXPECT_EQ(WriteTextFile(QStringLiteral("中文"), Path("log"), false), 6);
    EXPECT_EQ(Read("log"), QStringLiteral("中文").toUtf8());
    // Without append a longer file is cut to the bytes written.
    EXPECT_EQ(WriteAnsiFile("xy", Path("log"), false), 2);
    EXPECT_EQ(Read("log"), "xy");
    EXPECT_EQ(WriteTextFile("x", Path("no/such/folder/log"), true), -1);
}

TEST_F(FileTools, CopyFiles)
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
    EXPECT_TRUE(CopyFilesToFolder(Path("dest"), files, true, [&](const QString& target) {
        asked << target;
        return true;
    }));
    EXPECT_EQ(asked, (QStringList{Path("dest") + "/a.txt", Path("dest") + "/b.txt"}));
    EXPECT_EQ(Read("dest/a.txt"), "new a");

    // Without ask existing files are replaced and a missing folder is made.
    Write("a.txt", "newer a");
    EXPECT_TRUE(CopyFilesToFolder(Path("made/here"), files, false));
    EXPECT_TRUE(CopyFilesToFolder(Path("dest"), files, false));
    EXPECT_EQ(Read("dest/a.txt"), "newer a");
    EXPECT_EQ(Read("made/here/b.txt"), "new b");
    EXPECT_FALSE(CopyFilesToFolder(Path("dest"), {Path("missing")}, false));
}

TEST_F(FileTools, CopyFileOrFolder)
{
    Write("src/x.txt", "x");
    Write("src/inner/y.txt", "y");
    QDir().mkpath(Path("dest"));
    // Into an existing folder.
    EXPECT_TRUE(CopyFileOrFolder(Path("src"), Path("dest"), false));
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
    EXPECT_FALSE(QFileInfo::exists(Path("src/inner/src")));
}

// A copy that fails half-way keeps the file it was to replace: the copy is
// made beside it and renamed over it only when complete. (A source that
// opens but cannot be read stands in for a failing disk; reading address 0
// of a process's memory always fails.)
TEST_F(FileTools, AFailedCopyKeepsTheFileItWasToReplace)
{
    Write("dest/mem", "the old file");
    Write("dest/kept.txt", "kept");
    const QString failing = QStringLiteral("/proc/self/mem");
    ASSERT_TRUE(QFileInfo::exists(failing));
    EXPECT_FALSE(CopyFileOrFolder(failing, Path("dest"), false));
    EXPECT_FALSE(CopyFilesToFolder(Path("dest"), {failing}, false));
    EXPECT_EQ(Read("dest/mem"), "the old file");
    EXPECT_EQ(QDir(Path("dest")).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A copy that succeeds replaces the target whole, mode and all.
    Write("src/kept.txt", "new");
    QFile::setPermissions(Path("src/kept.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(CopyFileOrFolder(Path("src/kept.txt"), Path("dest"), false));
    EXPECT_EQ(Read("dest/kept.txt"), "new");
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("dest/kept.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(Path("dest")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Copies land in the user-only program folder: every copied file is 0600
// and every folder made for one 0700, whatever the source's mode and the
// umask; a folder that exists keeps its mode.
TEST_F(FileTools, CopiesAreUserOnlyWhateverTheSource)
{
    const auto mode = [this](const QString& relative) {
        struct stat st = {};
        return ::lstat(QFile::encodeName(Path(relative)).constData(), &st) == 0 ? st.st_mode & 07777 : 01u << 20;
    };
    Write("src/open.txt", "open");
    Write("src/run.sh", "#!/bin/sh");
    Write("src/inner/deep.txt", "deep");
    ::chmod(QFile::encodeName(Path("src/open.txt")).constData(), 0644);
    ::chmod(QFile::encodeName(Path("src/run.sh")).constData(), 0755);
    ::chmod(QFile::encodeName(Path("src/inner/deep.txt")).constData(), 0666);
    ::chmod(QFile::encodeName(Path("src/inner")).constData(), 0755);
    QDir().mkpath(Path("kept"));
    ::chmod(QFile::encodeName(Path("kept")).constData(), 0755);
    const mode_t umask = ::umask(0);
    const auto restore = qScopeGuard([umask] { ::umask(umask); });

    EXPECT_TRUE(CopyFilesToFolder(Path("made/files"), {Path("src/open.txt"), Path("src/run.sh")}, false));
    EXPECT_TRUE(CopyFileOrFolder(Path("src"), Path("tree/copy"), false));
    EXPECT_TRUE(CopyFilesToFolder(Path("kept"), {Path("src/open.txt")}, false));
    const struct {
        const char* Entry;
        unsigned Mode;
    } cases[] = {
        {"made", 0700},           {"made/files", 0700},         {"made/files/open.txt", 0600},
        {"made/files/run.sh", 0600}, {"tree", 0700},            {"tree/copy", 0700},
        {"tree/copy/inner", 0700}, {"tree/copy/inner/deep.txt", 0600}, {"tree/copy/open.txt", 0600},
        {"kept", 0755},           {"kept/open.txt", 0600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mode(QString::fromLatin1(c.Entry)), c.Mode) << c.Entry;
    EXPECT_EQ(Read("tree/copy/inner/deep.txt"), "deep");
}

// An export is the user's new file: 0666, or 0777 from a source with an
// execute bit, and folders it makes 0777, each less the user's mask (the
// one the program was started with when it recorded one, else the
// process's); never the source's other bits.
TEST_F(FileTools, ExportsTakeTheModeOfTheUsersNewFiles)
{
    Write("src/open.txt", "open");
    Write("src/secret.txt", "secret");
    Write("src/run.sh", "#!/bin/sh");
    Write("src/own.sh", "#!/bin/sh");
    ::chmod(QFile::encodeName(Path("src/open.txt")).constData(), 0644);
    ::chmod(QFile::encodeName(Path("src/secret.txt")).constData(), 0600);
    ::chmod(QFile::encodeName(Path("src/run.sh")).constData(), 0755);
    ::chmod(QFile::encodeName(Path("src/own.sh")).constData(), 0700);
    const mode_t before = ::umask(022);
    const auto restore = qScopeGuard([before] {
        ::umask(before);
        SetUserFileCreationMask(-1);
    });
    const struct {
        mode_t Process;
        int User;
    } masks[] = {{022, -1}, {077, -1}, {002, -1}, {077, 022}, {022, 077}};
    for (const auto& m : masks) {
        ::umask(m.Process);
        SetUserFileCreationMask(m.User);
        const mode_t user = m.User < 0 ? m.Process : mode_t(m.User);
        EXPECT_EQ(UserFileCreationMask(), user);
        const QString out = QStringLiteral("out-%1-%2/").arg(m.Process, 0, 8).arg(user, 0, 8);
        EXPECT_TRUE(CopyFilesToFolder(Path(out + "made"), {Path("src/open.txt"), Path("src/secret.txt"),
                                                          Path("src/run.sh"), Path("src/own.sh")},
                                      false, {}, TCopyAccess::AsNewFile));
        EXPECT_TRUE(CopyFileOrFolder(Path("src/run.sh"), Path(out + "renamed.sh"), false, {}, TCopyAccess::AsNewFile));
        const struct {
            const char* Entry;
            mode_t Mode;
        } cases[] = {
            {"made", 0777},          {"made/open.txt", 0666}, {"made/secret.txt", 0666},
            {"made/run.sh", 0777},   {"made/own.sh", 0777},   {"renamed.sh", 0777},
        };
        for (const auto& c : cases) {
            struct stat st = {};
            ASSERT_EQ(::lstat(QFile::encodeName(Path(out + c.Entry)).constData(), &st), 0) << c.Entry;
            EXPECT_EQ(st.st_mode & 07777, c.Mode & ~user) << out.toStdString() << c.Entry;
        }
        EXPECT_EQ(Read(out + "made/own.sh"), "#!/bin/sh");
    }
    // Nothing but the copies is left beside them.
    EXPECT_EQ(QDir(Path("out-22-22/made")).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// A copy that would land on its source or inside the source's own tree,
// reached by any path, is refused and touches nothing: copying a file into
// the folder that holds it used to delete it, and a folder copied into
// itself used to nest until the path grew too long.
TEST_F(FileTools, CopyOntoItselfOrIntoItsOwnTreeIsRefused)
{
    Write("dir/a.txt", "keep me");
    Write("src/x.txt", "x");
    Write("src/inner/y.txt", "y");
    Link(Path("dir"), "dirlink");
    Link(Path("src/inner"), "innerlink");
    Link(Path("src"), "srclink");
    const auto yes = [](const QString&) { return true; };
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
        EXPECT_EQ(Tree(), before);
    }
    // The refused entry does not stop the others.
    EXPECT_FALSE(CopyFilesToFolder(Path("dir"), {Path("dir/a.txt"), Path("src/x.txt")}, false));
    EXPECT_EQ(Read("dir/a.txt"), "keep me");
    EXPECT_EQ(Read("dir/x.txt"), "x");
}

// An empty name would mean the root to the folder helpers and a relative
// one the current folder; both are refused and nothing is touched.
TEST_F(FileTools, EmptyAndRelativeNamesAreRefused)
{
    Write("work/rel/a.txt", "a");
    Write("work/rel/sub/b.txt", "b");
    const QString unique = QStringLiteral("daymark-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Write(unique, "u");
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Path("work")));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(current); });
    const QStringList before = Tree();
    for (const QString& name : {QString(), QStringLiteral("rel"), QStringLiteral("rel/"), QStringLiteral("./rel"),
                                QStringLiteral("rel\\"), QStringLiteral("rel/sub")}) {
        SCOPED_TRACE(S("\"" + name + "\""));
        QStringList list;
        // Sub-folders are left out for the empty name: a fault would list
        // the whole file system.
        ListFiles(list, name, "*", !name.isEmpty());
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
        EXPECT_FALSE(QFileInfo::exists("/" + unique));
        QFile::remove("/" + unique);
    }
}

// Emptying or deleting a folder removes a link to another folder as a link:
// the folder it points to keeps its contents.
TEST_F(FileTools, LinksToFoldersAreRemovedNotFollowed)
{
    Write("outside/keep.txt", "keep");
    for (const char* folder : {"a", "b"}) {
        Write(QString(folder) + "/file.txt");
        Write(QString(folder) + "/sub/file.txt");
        Link(Path("outside"), QString(folder) + "/link");
        Link(Path("outside"), QString(folder) + "/sub/link");
    }
    EXPECT_TRUE(EmptyFolder(Path("a"), true, false));
    EXPECT_TRUE(QDir(Path("a")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(Read("outside/keep.txt"), "keep");

    EXPECT_TRUE(DeleteFolder(Path("b")));
    EXPECT_FALSE(QFileInfo::exists(Path("b")));
    EXPECT_EQ(Read("outside/keep.txt"), "keep");

    for (const char* separator : {"", "/", "\\"}) {
        SCOPED_TRACE(separator);
        Link(Path("outside"), "link");
        EXPECT_TRUE(DeleteFolder(Path("link") + separator));
        EXPECT_FALSE(QFileInfo(Path("link")).isSymLink());
        EXPECT_EQ(Read("outside/keep.txt"), "keep");
    }
}

TEST_F(FileTools, ResolvedPath)
{
    Write("real/sub/f.txt");
    Link(Path("real"), "link");
    Link(Path("real/sub"), "sublink");
    const QString real = QFileInfo(Path("real")).canonicalFilePath();
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Path("real")));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(current); });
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

TEST_F(FileTools, RenameAndDelete)
{
    Write("old/f.txt");
    Write("taken");
    EXPECT_TRUE(RenameFileOrFolder(Path("old"), Path("new")));
    EXPECT_TRUE(QFileInfo::exists(Path("new/f.txt")));
    EXPECT_FALSE(RenameFileOrFolder(Path("new"), Path("taken")));
    EXPECT_FALSE(RenameFileOrFolder(Path("missing"), Path("other")));

    EXPECT_TRUE(DeleteFolder(Path("new") + "/"));
    EXPECT_FALSE(QFileInfo::exists(Path("new")));
    EXPECT_TRUE(DeleteFolder(Path("taken")));
    EXPECT_FALSE(QFileInfo::exists(Path("taken")));
    EXPECT_FALSE(DeleteFolder(Path("missing")));
}

TEST_F(FileTools, EmptyFolder)
{
    MakeTree();
    EXPECT_TRUE(EmptyFolder(FDir.path(), false, false));
    EXPECT_FALSE(QFileInfo::exists(Path("a.txt")));
    EXPECT_FALSE(QFileInfo::exists(Path(".hidden.txt")));
    EXPECT_TRUE(QFileInfo::exists(Path("sub/deeper/d.txt"))); // sub-folders stay with their contents
    EXPECT_TRUE(QFileInfo::exists(Path(".dotdir/f.txt")));

    EXPECT_TRUE(EmptyFolder(FDir.path(), true, false));
    EXPECT_TRUE(QDir(FDir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFileInfo(FDir.path()).isDir());
    EXPECT_FALSE(EmptyFolder(Path("missing"), true, false));
}

TEST_F(FileTools, EmptyFolderToTrash)
{
    // The desktop trash of a private data folder (it must exist beforehand).
    ASSERT_TRUE(QDir().mkpath(Path("xdg")));
    TestSupport::ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(Path("xdg")));
    // The home trash serves files on the home's file system only; elsewhere
    // the desktop uses a trash at the top of that file system.
    TestSupport::ScopedEnv home("HOME", QFile::encodeName(FDir.path()));
    Write("bin/a.txt", "a");
    Write("bin/sub/b.txt", "b");
    Write("outside/keep.txt", "keep");
    Link(Path("outside"), "bin/link");
    EXPECT_TRUE(EmptyFolder(Path("bin"), true, true));
    EXPECT_FALSE(QFileInfo::exists(Path("bin/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(Path("bin/sub")));
    EXPECT_FALSE(QFileInfo(Path("bin/link")).isSymLink());
    EXPECT_EQ(Read("xdg/Trash/files/a.txt"), "a");
    EXPECT_EQ(Read("xdg/Trash/files/sub/b.txt"), "b");
    // The link goes to the trash as a link.
    EXPECT_TRUE(QFileInfo(Path("xdg/Trash/files/link")).isSymLink());
    EXPECT_EQ(Read("outside/keep.txt"), "keep");
}

} // namespace

namespace {

TEST(FileToolsNames, OneNameOfAFileOrFolder)
{
    const struct {
        QString Name;
        bool Valid;
    } cases[] = {
        {"report.docx", true},  {"计划 2025", true},          {".hidden", true},       {QString(255, u'n'), true},
        {"", false},            {".", false},                 {"..", false},           {"a/b", false},
        {"a\\b", false},        {"a\tb", false},              {"a\nb", false},         {QString(256, u'n'), false},
        {QString(86, QChar(0x6587)), false}, // 258 bytes of UTF-8
        {QStringLiteral("a") + QChar(0) + "b", false},        {QString(QChar(0xD800)), false},
        {QStringLiteral("x") + QChar(0x7F), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSingleFileName(c.Name), c.Valid) << S(c.Name);
}

TEST_F(FileTools, OnlyTreesOfEmptyFoldersAreRemoved)
{
    QDir().mkpath(Path("empty/a/b"));
    QDir().mkpath(Path("empty/c"));
    EXPECT_FALSE(FolderTreeHoldsFiles(Path("empty")));
    QString error;
    EXPECT_TRUE(RemoveEmptyFolderTree(Path("empty/"), &error)) << S(error);
    EXPECT_FALSE(QFileInfo::exists(Path("empty")));

    // A file deep down (hidden ones count) keeps its folders and those above.
    Write("full/a/b/.keep");
    QDir().mkpath(Path("full/c"));
    EXPECT_TRUE(FolderTreeHoldsFiles(Path("full")));
    error.clear();
    EXPECT_FALSE(RemoveEmptyFolderTree(Path("full"), &error));
    EXPECT_TRUE(error.contains(Path("full/a/b/.keep"))) << S(error);
    EXPECT_TRUE(QFileInfo::exists(Path("full/a/b/.keep")));
    EXPECT_FALSE(QFileInfo::exists(Path("full/c"))) << "empty folders beside it go";

    // A link is an entry: never followed, never removed, keeps its folder.
    Write("target/precious.txt");
    QDir().mkpath(Path("linked/a"));
    ASSERT_TRUE(QFile::link(Path("target"), Path("linked/a/link")));
    ASSERT_TRUE(QFile::link(Path("linked"), Path("linked/a/loop")));
    EXPECT_TRUE(FolderTreeHoldsFiles(Path("linked")));
    EXPECT_FALSE(RemoveEmptyFolderTree(Path("linked")));
    EXPECT_TRUE(QFileInfo::exists(Path("target/precious.txt")));
    EXPECT_TRUE(QFileInfo(Path("linked/a/link")).isSymLink());

    // The folder itself must not be a link.
    QDir().mkpath(Path("real"));
    ASSERT_TRUE(QFile::link(Path("real"), Path("alias")));
    EXPECT_FALSE(RemoveEmptyFolderTree(Path("alias")));
    EXPECT_TRUE(QFileInfo(Path("real")).isDir());
    EXPECT_TRUE(FolderTreeHoldsFiles(Path("alias")));
    EXPECT_FALSE(RemoveEmptyFolderTree("relative/path"));
    EXPECT_FALSE(RemoveEmptyFolderTree("/"));
}

} // namespace
