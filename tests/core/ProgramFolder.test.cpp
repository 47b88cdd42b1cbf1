// The program folder: which folder the arguments choose, and its install
// from the shipped files against a second start, a kill, the umask and a
// database-key setting of its own; the start-up gates that report to
// standard error.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "core/FileError.h"
#include "core/ProgramFolder.h"
#include "core/SQLite.GlobalConfig.h"
#include "core/StartUp.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/TextGroups.h"
#include "platform/SqlCipher.h"
#include "DatabaseFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Turns a QString into UTF-8 that can be streamed into a failure message, so a path with Chinese
// characters stays readable there.
std::string S(const QString& text)
{
    return text.toStdString();
}

// Hidden and system entries are listed too, because a leftover lock file or temporary folder may
// well have a dotted name. The result is sorted by name, so callers can compare it with a literal
// list. A folder that does not exist also gives an empty list, so an empty result alone does not
// prove that the folder is there.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened reads as empty, the same as a file without contents. The log checks
// below count on this: a log that was never created reads as nothing logged.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lstat looks at the entry itself and does not follow a link. The mask 07777 keeps the sticky,
// setuid and setgid bits beside the permissions, so 01777 is told apart from 0777. A failed call
// gives 0, which matches none of the modes the tests expect.
mode_t ModeOf(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool IsDatabase(const QString& file)
{
    return file.endsWith(QLatin1String(".db"));
}

// The database key for the lifetime of the object.
class TScopedDatabaseKey {
public:
    // The member initialiser runs before the body, so the key in force is saved before the new one
    // replaces it. The key is shared by the whole process, so the object must outlive the installs
    // and opens that are meant to use it.
    explicit TScopedDatabaseKey(const QByteArray& key) : FOld(TDMSQLite::DatabaseKey()) { TDMSQLite::SetDatabaseKey(key); }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT;
    // otherwise the next test would run with this key.
    ~TScopedDatabaseKey() { TDMSQLite::SetDatabaseKey(FOld); }
    // A copy would put the old key back a second time, possibly while another object still has its
    // own key in force.
    TScopedDatabaseKey(const TScopedDatabaseKey&) = delete;
    TScopedDatabaseKey& operator=(const TScopedDatabaseKey&) = delete;

private:
    QByteArray FOld;
};

// Tells whether the key fits by trying it: Open is expected to throw TSqlError when it does not.
// Only that exception becomes false; one of another type ends the test as an error instead of
// passing for a wrong key.
bool OpensWithKey(const QString& path, const QByteArray& key)
{
    try {
        Platform::TSqlDatabase db;
        db.Open(path, key);
        return true;
    } catch (const Platform::TSqlError&) {
        return false;
    }
}

// GoogleTest builds a new fixture for each test, so each one works in its own temporary folder and
// they cannot see each other's installs. Tests that must damage the shipped files or change their
// modes do so on a copy from CopyShipped, never on FShipped itself.
class ProgramFolderInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests may
        // use both folders without checking them again.
        ASSERT_TRUE(FDir.isValid());
        ASSERT_FALSE(TestSupport::ShippedDir().isEmpty());
        FShipped = TestSupport::ShippedDir();
    }

    QString Path(const QString& relative) const { return FDir.filePath(relative); }

    // A private copy of the shipped files, which a test may change.
    QString CopyShipped(const QString& relative)
    {
        // Only the files named by RequiredFiles are copied, so the copy holds what an install
        // needs and nothing more. CopyFile is relied on to create the parent folders, such as
        // Data/Local.
        for (const QString& file : RequiredFiles())
            TestSupport::CopyFile(FShipped + '/' + file, Path(relative + '/' + file));
        return Path(relative);
    }

    // Every required file is there with the shipped contents (databases
    // compared by size when they were re-keyed), and nothing else is.
    void ExpectComplete(const QString& folder, bool rekeyed = false) const
    {
        // Builds the list of files relative to the folder and compares it with the required list,
        // so one extra file, such as a journal, fails as surely as one too few. The iterator
        // returns files only: an empty leftover folder goes unnoticed here, which is why several
        // tests check Entries as well.
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        // Cutting size() + 1 characters removes the folder and its slash: with the folder "/t/a",
        // "/t/a/Data/x" becomes "Data/x". The folder must therefore be passed without a slash at
        // its end.
        while (it.hasNext())
            files << it.next().mid(folder.size() + 1);
        files.sort();
        QStringList required = RequiredFiles();
        required.sort();
        EXPECT_EQ(files, required) << S(folder);
        for (const QString& file : RequiredFiles()) {
            const QByteArray installed = ReadAll(folder + '/' + file);
            const QByteArray shipped = ReadAll(FShipped + '/' + file);
            // Re-keying encrypts the pages anew, so the bytes differ while the size stays. The
            // plain comparison inside EXPECT_TRUE keeps a failure from printing two whole binary
            // files, as EXPECT_EQ would.
            if (rekeyed && IsDatabase(file))
                EXPECT_EQ(installed.size(), shipped.size()) << S(file);
            else
                EXPECT_TRUE(installed == shipped) << S(file);
        }
    }

    // Deleted with its contents when the fixture is destroyed, so the tests clean up nothing in it
    // themselves.
    QTemporaryDir FDir;
    QString FShipped;
};

// A new folder and an existing empty one are both installed with private
// modes, whatever the umask, the modes of the shipped files and the mode the
// empty folder had (open to others, or to everybody like a shared temporary
// folder).
TEST_F(ProgramFolderInstall, InstalledFolderIsPrivateWhateverTheUmask)
{
    const QString shipped = CopyShipped("shipped");
    int n = 0;
    // The modes alternate, 0444 for the first file, 0644 for the second and so on. An install that
    // carried the source mode over would leave files that are read-only or open to others, and the
    // check for 0600 would catch both.
    for (const QString& file : RequiredFiles())
        ::chmod(QFile::encodeName(shipped + '/' + file).constData(), n++ % 2 ? 0644 : 0444);
    for (const QString folder : {"Config", "Data", "Data/Local", "Data/Cloud"})
        ::chmod(QFile::encodeName(shipped + '/' + folder).constData(), 0755);
    ASSERT_TRUE(QDir().mkpath(Path("empty")));
    ::chmod(QFile::encodeName(Path("empty")).constData(), 0755);
    // The sticky bit of 01777 has to go as well: ModeOf reports it, so a folder left at 01700
    // would not pass as 0700.
    ASSERT_TRUE(QDir().mkpath(Path("shared")));
    ::chmod(QFile::encodeName(Path("shared")).constData(), 01777);

    // With a umask of 0 the system takes no permission away, so private modes can come only from
    // the install itself. The umask belongs to the whole process, and the guard restores it even
    // when an ASSERT below returns early.
    const mode_t oldMask = ::umask(0);
    const auto restore = qScopeGuard([&] { ::umask(oldMask); });
    const struct {
        const char* Name;
        QString Folder;
        mode_t FolderMode;
    } cases[] = {
        {"new folder with a new parent", Path("new/parent/daymark"), 0700},
        {"existing empty folder", Path("empty"), 0700},
        {"existing empty folder open to everybody", Path("shared"), 0700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        ASSERT_TRUE(InstallProgramFolder(c.Folder, shipped, &error)) << S(error);
        ExpectComplete(c.Folder);
        EXPECT_EQ(ModeOf(c.Folder), c.FolderMode);
        for (const QString folder : {"Config", "Data", "Data/Local", "Data/Cloud"})
            EXPECT_EQ(ModeOf(c.Folder + '/' + folder), 0700u) << S(folder);
        for (const QString& file : RequiredFiles())
            EXPECT_EQ(ModeOf(c.Folder + '/' + file), 0600u) << S(file);
    }
    // Parents that the install had to create are private too, not just the program folder at the
    // end of the path.
    EXPECT_EQ(ModeOf(Path("new")), 0700u);
    EXPECT_EQ(ModeOf(Path("new/parent")), 0700u);
    // No lock file or temporary folder is left beside the folder.
    EXPECT_EQ(Entries(Path("new/parent")), QStringList{"daymark"});
}

// The program folder is the user's own: an empty folder of another user is
// not filled, an installed one is not used; one of ours that others may
// enter is closed at the next start.
TEST_F(ProgramFolderInstall, FolderOfAnotherUserIsRefusedAndOursIsClosed)
{
    QString error;
    ASSERT_TRUE(InstallProgramFolder(Path("ours"), FShipped, &error)) << S(error);
    ::chmod(QFile::encodeName(Path("ours")).constData(), 0755);
    // The folder is already installed, so this call copies nothing new; it stands for the next
    // start, and its effect here is to take the mode from 0755 back to 0700.
    ASSERT_TRUE(InstallProgramFolder(Path("ours"), FShipped, &error)) << S(error);
    EXPECT_EQ(ModeOf(Path("ours")), 0700u);

    // Only root may give a folder away with chown. The part above needs no such right, so it has
    // already run for an ordinary user when the rest is skipped.
    if (::getuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    // Any id other than that of the running user would do. chown takes the bare number, so no
    // account of that id has to exist.
    const uid_t nobody = 65534;
    ASSERT_TRUE(QDir().mkpath(Path("theirs")));
    // Mode 0777 is set after the change of owner so that permissions cannot be the reason for the
    // refusal; only the owner is left. The checks that follow show that the refusal comes before
    // anything is written or the mode is changed.
    ASSERT_EQ(::chown(QFile::encodeName(Path("theirs")).constData(), nobody, nobody), 0);
    ::chmod(QFile::encodeName(Path("theirs")).constData(), 0777);
    EXPECT_FALSE(InstallProgramFolder(Path("theirs"), FShipped, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("another user"))) << S(error);
    EXPECT_TRUE(Entries(Path("theirs")).isEmpty());
    EXPECT_EQ(ModeOf(Path("theirs")), 0777u);
    // This folder was installed and accepted above. With only its owner changed it is refused, so
    // the owner is checked for a filled folder as well as for an empty one.
    ASSERT_EQ(::chown(QFile::encodeName(Path("ours")).constData(), nobody, nobody), 0);
    EXPECT_FALSE(InstallProgramFolder(Path("ours"), FShipped, &error));
}

// A folder that holds anything is the user's: it is neither completed nor
// replaced (the self-check then speaks), and a file is not a folder.
TEST_F(ProgramFolderInstall, FolderThatHoldsAnythingIsLeftAlone)
{
    TestSupport::CopyFile(FShipped + "/Config/Config.db", Path("partial/Config/Config.db"));
    // Cut to 0 bytes, the database is plainly unusable, so a repair or a replacement would show in
    // the size checked below.
    ASSERT_TRUE(QFile(Path("partial/Config/Config.db")).resize(0));
    QFile(Path("plain")).open(QIODevice::WriteOnly);
    QString error;
    // True here means that there was nothing to install, not that the folder is complete. A caller
    // still has to run the self-check, as the start-up test further down shows with a partial
    // folder.
    EXPECT_TRUE(InstallProgramFolder(Path("partial"), FShipped, &error));
    EXPECT_EQ(Entries(Path("partial")), QStringList{"Config"});
    EXPECT_EQ(Entries(Path("partial/Config")), QStringList{"Config.db"});
    EXPECT_EQ(QFileInfo(Path("partial/Config/Config.db")).size(), 0);

    EXPECT_FALSE(InstallProgramFolder(Path("plain"), FShipped, &error));
    EXPECT_TRUE(error.contains(Path("plain"))) << S(error);
    // The parent of this path is a plain file, so the folder cannot be created at all, which must
    // end in false as well.
    EXPECT_FALSE(InstallProgramFolder(Path("plain/sub"), FShipped, &error));
}

// An install that fails removes its own temporary folder and nothing else:
// a new folder is not created, an existing empty one stays, empty.
TEST_F(ProgramFolderInstall, FailedInstallLeavesNothingBehind)
{
    const QString shipped = CopyShipped("shipped");
    // With one source file gone the install has to fail, and the error must name that file by its
    // relative path.
    ASSERT_TRUE(QFile::remove(shipped + "/Data/Local/Task.db"));
    ASSERT_TRUE(QDir().mkpath(Path("home/empty")));
    // A bystander: it shows that the clean-up takes away only what the install made and not its
    // neighbours.
    ASSERT_TRUE(QDir().mkpath(Path("home/other")));
    for (const char* name : {"home/new", "home/empty"}) {
        SCOPED_TRACE(name);
        QString error;
        EXPECT_FALSE(InstallProgramFolder(Path(name), shipped, &error));
        EXPECT_TRUE(error.contains("Data/Local/Task.db")) << S(error);
    }
    // "new" must be absent, and since Entries lists hidden names too, a temporary folder or lock
    // file left beside the targets would also break this comparison.
    EXPECT_EQ(Entries(Path("home")), (QStringList{"empty", "other"}));
    EXPECT_EQ(Entries(Path("home/empty")), QStringList());
}

// Two first starts on one folder: the second waits for the first's install
// and finds the folder complete; neither builds over or removes the other's.
TEST_F(ProgramFolderInstall, TwoStartsOnOneNewFolder)
{
    ASSERT_TRUE(QDir().mkpath(Path("home/empty")));
    for (const char* name : {"home/new", "home/empty"}) {
        SCOPED_TRACE(name);
        const QString folder = Path(name);
        // The hooks force one order of events. The first start stops inside its first step while
        // it holds the install lock; only then does the second start begin, find the lock taken
        // and report it through LockBusy, which lets the first go on. The state is declared inside
        // the loop so that each folder begins with all flags false.
        std::mutex mutex;
        std::condition_variable changed;
        bool firstInside = false;
        bool secondWaits = false;
        bool timedOut = false;

        TInstallHooks first;
        first.Step = [&](const QString&) {
            // Waiting on the condition variable releases the mutex, which lets LockBusy take it
            // and set secondWaits. In later steps the flag is already true, so the wait returns at
            // once and only the first step is held up.
            std::unique_lock lock(mutex);
            firstInside = true;
            changed.notify_all();
            // Safety net only: the second start waits for the lock at once.
            if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return secondWaits; }))
                timedOut = true;
        };
        int secondSteps = 0;
        TInstallHooks second;
        second.Step = [&](const QString&) { ++secondSteps; };
        second.LockBusy = [&] {
            std::lock_guard lock(mutex);
            secondWaits = true;
            changed.notify_all();
        };

        bool firstOk = false;
        QString firstError;
        // The thread writes firstOk and firstError without the mutex. That is sound because they
        // are read only after join, which makes the writes visible to this thread.
        std::thread thread([&] { firstOk = InstallProgramFolder(folder, FShipped, &firstError, first); });
        {
            std::unique_lock lock(mutex);
            // The second start may begin only once the first is inside its install. Without this
            // wait the second could take the lock first and do the work itself, and the count of
            // its steps would no longer be 0.
            changed.wait(lock, [&] { return firstInside; });
        }
        QString secondError;
        const bool secondOk = InstallProgramFolder(folder, FShipped, &secondError, second);
        thread.join();

        EXPECT_FALSE(timedOut);
        EXPECT_TRUE(firstOk) << S(firstError);
        EXPECT_TRUE(secondOk) << S(secondError);
        // No step at all means that the second start neither copied nor placed anything: it
        // waited, then found the folder filled.
        EXPECT_EQ(secondSteps, 0);
        ExpectComplete(folder);
        EXPECT_EQ(Entries(folder), (QStringList{"Config", "Data"}));
    }
    EXPECT_EQ(Entries(Path("home")), (QStringList{"empty", "new"}));
}

// A start killed at any step of its install leaves no folder or a complete
// one (a new folder), and the next start ends with a complete folder and no
// trace of the killed one.
TEST_F(ProgramFolderInstall, KilledInstallIsNeverHalfMade)
{
    // The steps are numbered from 1 and both ends are included. Each number must really be
    // reached, since a child that ends normally fails the WIFSIGNALED check. For a new folder that
    // is 11 copies + "built" + "placed" = 13; an existing one has two "placed" steps, hence 14.
    // Another shipped file would shift these numbers.
    const struct {
        const char* Name;
        bool Existing;
        QByteArray Key;
        int FirstStep;
        int LastStep;
    } cases[] = {
        // New folder: eleven copies, "built", "placed".
        {"new folder", false, {}, 1, 13},
        // Existing empty folder: eleven copies, "built", "placed Config",
        // "placed Data".
        {"existing empty folder", true, {}, 1, 14},
        // Killed while the databases are re-keyed.
        {"new folder, own key", false, "own key", 12, 13},
    };
    for (const auto& c : cases) {
        // Set before the fork, so the child inherits the key for its install, and kept until the
        // second install in this process has been checked.
        const TScopedDatabaseKey key(c.Key);
        for (int k = c.FirstStep; k <= c.LastStep; ++k) {
            SCOPED_TRACE(testing::Message() << c.Name << ", killed after step " << k);
            // A new home for each step number, so what one killed install leaves behind cannot
            // help or disturb the next.
            QTemporaryDir home;
            const QString folder = home.filePath("daymark");
            if (c.Existing) {
                ASSERT_TRUE(QDir().mkpath(folder));
            }
            // The install runs in a child process because SIGKILL ends a process without
            // destructors or clean-up, just like a real kill. The child counts in its own copy of
            // the memory.
            const pid_t pid = TestSupport::ForkChild([&] {
                int count = 0;
                TInstallHooks hooks;
                hooks.Step = [&](const QString&) {
                    // SIGKILL cannot be caught or put off, so nothing after step k runs. With k =
                    // 1 the child dies in its first call of the hook.
                    if (++count == k)
                        ::raise(SIGKILL);
                };
                InstallProgramFolder(folder, FShipped, nullptr, hooks);
            });
            ASSERT_GT(pid, 0);
            int status = 0;
            // Waiting here makes sure that the child is gone before its folder is looked at and
            // installed again.
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status));
            // A new folder must be absent or whole. An existing one is left out, because its parts
            // are placed one after the other: killed after "placed Config", it may hold Config
            // without Data until the next start finishes the work.
            if (!c.Existing && QFileInfo::exists(folder))
                ExpectComplete(folder, !c.Key.isEmpty());

            QString error;
            ASSERT_TRUE(InstallProgramFolder(folder, FShipped, &error)) << S(error);
            ExpectComplete(folder, !c.Key.isEmpty());
            // ExpectComplete sees only files, so these two lists look for leftover folders, inside
            // the program folder and beside it.
            EXPECT_EQ(Entries(folder), (QStringList{"Config", "Data"}));
            EXPECT_EQ(Entries(home.path()), QStringList{"daymark"});
            for (const QString& file : RequiredFiles()) {
                // ExpectComplete compares re-keyed databases by size alone, which says nothing
                // about the key, so each one is opened with it here.
                if (!c.Key.isEmpty() && IsDatabase(file)) {
                    EXPECT_TRUE(OpensWithKey(folder + '/' + file, c.Key)) << S(file);
                }
            }
        }
    }
}

// A database-key setting of its own: the installed databases are re-keyed
// to it, so they open with it and no longer with the shipped key.
TEST_F(ProgramFolderInstall, DatabasesAreRekeyedToTheKeySetting)
{
    const TScopedDatabaseKey key("a key of this installation");
    QString error;
    ASSERT_TRUE(InstallProgramFolder(Path("daymark"), FShipped, &error)) << S(error);
    ExpectComplete(Path("daymark"), true);
    int databases = 0;
    for (const QString& file : RequiredFiles()) {
        if (!IsDatabase(file))
            continue;
        ++databases;
        SCOPED_TRACE(S(file));
        const QString path = Path("daymark/" + file);
        EXPECT_TRUE(OpensWithKey(path, "a key of this installation"));
        // Both answers are needed: the new key must open the file and the shipped key must not.
        // The first check alone would also pass if any key were accepted.
        EXPECT_FALSE(OpensWithKey(path, TDMSQLite::DefaultDatabaseKey()));
        EXPECT_EQ(ModeOf(path), 0600u);
    }
    // Guards against a loop that checked nothing, for instance if the suffix no longer matched.
    // The number has to follow the list of shipped databases.
    EXPECT_EQ(databases, 8);
    // SQLite names a rollback journal after its database with "-journal" added; one left here
    // would mean that a re-keying did not end cleanly.
    EXPECT_EQ(Entries(Path("daymark/Config")).filter("journal"), QStringList());
}

// ---------------------------------------------------------------- which folder

class ProgramFolderChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The temporary folder may itself be reached through a link. Since the code under test
        // returns resolved paths, the expected ones must start from a resolved root too.
        FRoot = QFileInfo(FDir.path()).canonicalFilePath();
        ASSERT_TRUE(QDir().mkpath(FRoot + "/real"));
        ASSERT_TRUE(QFile::link(FRoot + "/real", FRoot + "/link"));
    }

    QTemporaryDir FDir;
    QString FRoot;
};

TEST_F(ProgramFolderChoice, HomeArgument)
{
    // HOME is what "~" stands for in the cases below, and DAYMARK_HOME gives the folder when the
    // arguments name none. Both are put back at the end of the test.
    const TestSupport::ScopedEnv home("HOME", QFile::encodeName(FRoot + "/user"));
    const TestSupport::ScopedEnv env("DAYMARK_HOME", QFile::encodeName(FRoot + "/env"));
    const QString current = QDir::currentPath();
    // The relative case "rel/dir" is resolved against the current folder, which belongs to the
    // whole process; the guard returns to the old one on any way out.
    ASSERT_TRUE(QDir::setCurrent(FRoot));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(current); });
    const QString x = FRoot + "/x";
    // The last --home wins, so x followed by y gives y, but a last one without a value is an error
    // even after a good one. A value that starts with a dash is taken only in the form with "=",
    // since as a separate argument it looks like the next option. In "link/new/" the folder does
    // not exist yet: the link before it is still resolved and the slash at the end dropped.
    const struct {
        QStringList Arguments;
        QString Folder; // empty: an error
    } cases[] = {
        {{"daymark"}, FRoot + "/env"},
        {{"daymark", "--home", x}, x},
        {{"daymark", "--home=" + x}, x},
        {{"daymark", "--other", "--home", x, "--more"}, x},
        {{"daymark", "--home", x, "--home=" + FRoot + "/y"}, FRoot + "/y"},
        {{"daymark", "--home=-dash"}, FRoot + "/-dash"},
        {{"daymark", "--home", "rel/dir"}, FRoot + "/rel/dir"},
        {{"daymark", "--home=~/d"}, FRoot + "/user/d"},
        {{"daymark", "--home", FRoot + "/link"}, FRoot + "/real"},
        {{"daymark", "--home", FRoot + "/link/new/"}, FRoot + "/real/new"},
        {{"daymark", "--home"}, {}},
        {{"daymark", "--home="}, {}},
        {{"daymark", "--home", ""}, {}},
        {{"daymark", "--home", "  "}, {}},
        {{"daymark", "--home", "--other"}, {}},
        {{"daymark", "--home", "-"}, {}},
        {{"daymark", "--home", x, "--home"}, {}},
        // The program's own name is not an option.
        {{"--home"}, FRoot + "/env"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.Arguments.join(' ')));
        QString error;
        const std::optional<QString> folder = ResolveProgramFolder(c.Arguments, &error);
        if (c.Folder.isEmpty()) {
            EXPECT_FALSE(folder.has_value());
            EXPECT_TRUE(error.contains("--home")) << S(error);
        } else {
            ASSERT_TRUE(folder.has_value()) << S(error);
            EXPECT_EQ(*folder, c.Folder);
        }
    }

    const TestSupport::ScopedEnv noEnv("DAYMARK_HOME", "");
    // With no folder from the arguments or from DAYMARK_HOME, the choice falls to
    // .local/share/daymark under HOME. A null error pointer is accepted here.
    EXPECT_EQ(ResolveProgramFolder({"daymark"}, nullptr), FRoot + "/user/.local/share/daymark");
}

// The folder reached through a link is the same program folder: one name,
// so the installation record keeps its device tag from start to start.
TEST_F(ProgramFolderChoice, LinkedFolderIsTheSameProgramFolder)
{
    SetAppDir(FRoot + "/link");
    EXPECT_EQ(GetAppDir(), FRoot + "/real/");
    // Going up from the link leads to FRoot whether ".." is applied to the text or to the folder
    // the link points to, as "link" and "real" are neighbours. The result must again be the one
    // resolved name, with one slash at the end.
    SetAppDir(FRoot + "/link/../link/");
    EXPECT_EQ(GetAppDir(), FRoot + "/real/");

    QString error;
    ASSERT_TRUE(InstallProgramFolder(FRoot + "/link/daymark", TestSupport::ShippedDir(), &error)) << S(error);
    EXPECT_TRUE(QFileInfo(FRoot + "/real/daymark/Config/Config.db").isFile());
    // The second kind of link: this one points at the program folder itself, while "link" stands
    // for its parent.
    ASSERT_TRUE(QFile::link(FRoot + "/real/daymark", FRoot + "/daymark-link"));
    DatabaseFixture::TFakeAdapters adapters;
    QStringList tags;
    // Three names for one folder, each opened as a separate start would do it. The first pass
    // settles the device tag in the database; the later ones get the same tag only if the folder
    // counts as the same place.
    for (const QString& folder : {FRoot + "/real/daymark", FRoot + "/daymark-link", FRoot + "/link/daymark"}) {
        SetAppDir(folder);
        TDMSQLite db;
        db.Connect(GetAppDir() + "Data/Cloud/Task.db", true);
        UpgradeTaskDatabase(db);
        TSQLiteGlobalConfig config(&db);
        config.Load();
        // Fatal, because the next line uses the pointer.
        ASSERT_NE(config.FDeviceTag, nullptr);
        tags << config.FDeviceTag->AsString();
    }
    EXPECT_EQ(tags.size(), 3);
    EXPECT_EQ(tags.at(1), tags.at(0));
    EXPECT_EQ(tags.at(2), tags.at(0));
}

// ---------------------------------------------------------------- start-up gates

// What a start-up failure wrote to standard error.
class TCapturedStderr {
public:
    // The redirection is done on descriptor 2, so it also catches output that bypasses stdio. Text
    // already buffered is flushed first, or it would end up in the capture file. dup keeps the old
    // target so that Take can put it back.
    TCapturedStderr()
    {
        FFile.open();
        std::fflush(stderr);
        FSaved = ::dup(2);
        ::dup2(FFile.handle(), 2);
    }
    ~TCapturedStderr() { Take(); }
    TCapturedStderr(const TCapturedStderr&) = delete;
    TCapturedStderr& operator=(const TCapturedStderr&) = delete;

    // Flushes while descriptor 2 still leads to the file, then restores the old target. FSaved is
    // -1 afterwards, so a second call, such as the one from the destructor, restores nothing again
    // and just reads the file. Reading by name opens the file anew, from its beginning.
    QString Take()
    {
        if (FSaved >= 0) {
            std::fflush(stderr);
            ::dup2(FSaved, 2);
            ::close(FSaved);
            FSaved = -1;
        }
        return QString::fromUtf8(ReadAll(FFile.fileName()));
    }

private:
    QTemporaryFile FFile;
    int FSaved = -1;
};

TEST_F(ProgramFolderInstall, StartUpFailuresGoToStandardErrorAndTheBox)
{
    const QString shipped = CopyShipped("shipped");
    const QString broken = CopyShipped("broken");
    ASSERT_TRUE(QFile::remove(broken + "/Config/City.xml"));
    // A folder that holds even an empty Config counts as the user's, so nothing is installed into
    // it and the start gets as far as the self-check, which then fails.
    ASSERT_TRUE(QDir().mkpath(Path("partial/Config")));
    const QString errorCaption = LoadResString(LanguageCtr_Public::sdxErrorBoxTitle);
    const QString selfCheck = LoadResString(LanguageCtr_DataMgr::sdxSelfCheckFailure);
    const struct {
        const char* Name;
        QStringList Arguments;
        QString Shipped;
        bool Ok;
        QString Caption;
        QString Text; // a part of the box's text
        QString Stderr; // a part of the line on standard error
    } cases[] = {
        {"bare --home", {"daymark", "--home"}, shipped, false, errorCaption, "The option --home", "--home DIR"},
        {"install fails", {"daymark", "--home", Path("new")}, broken, false, errorCaption, "Cannot read",
         "Config/City.xml"},
        {"self-check fails", {"daymark", "--home=" + Path("partial")}, shipped, false,
         LoadResString(LanguageCtr_Public::sdxInformationBoxTitle), selfCheck, "Config/Config.db"},
        {"new folder", {"daymark", "--home", Path("daymark")}, shipped, true, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QList<TStartUpFailure> shown;
        TCapturedStderr captured;
        // The callback stands in for the message box and collects what would be shown, so the test
        // can check that a failure is shown exactly once and a good start shows nothing.
        const bool ok = PrepareProgramFolder(c.Arguments, c.Shipped,
                                             [&](const TStartUpFailure& failure) { shown << failure; });
        const QString written = captured.Take();
        EXPECT_EQ(ok, c.Ok);
        if (c.Ok) {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(written, QString());
            EXPECT_EQ(GetAppDir(), QFileInfo(Path("daymark")).canonicalFilePath() + '/');
            continue;
        }
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.at(0).Caption, c.Caption);
        // The Caption column also decides this flag: a failure under any caption but the error one
        // must be marked as information, which applies to the self-check case.
        EXPECT_EQ(shown.at(0).Information, c.Caption != errorCaption);
        EXPECT_TRUE(shown.at(0).Text.contains(c.Text)) << S(shown.at(0).Text);
        // The line begins with the text of the box and may go on with details, such as the file
        // the self-check missed. The checks below hold it to a single line, closed by its only
        // newline.
        EXPECT_TRUE(written.startsWith("daymark: " + shown.at(0).Text)) << S(written);
        EXPECT_TRUE(written.contains(c.Stderr)) << S(written);
        EXPECT_TRUE(written.endsWith('\n'));
        EXPECT_EQ(written.count('\n'), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(Path("new")));

}

// What the user, standard error and the log are told when a database fails
// the start: in the interface language, naming the file and what happened
// to it (missing, read-only, its folder read-only, the disk full), never the
// statement nor SQLite's English text for those (which only the log gets);
// a database SQLite reports damaged or not a database is named damaged,
// wherever the start met it (the program adds the way back to its box).
TEST(StartUpFailure, ConnectFailuresNameTheDatabaseInTheInterfaceLanguage)
{
    SetChineseTexts();
    QTemporaryDir home;
    // The log is written to Config/Daymark.log under the program folder, and this test installs
    // nothing, so the Config folder has to be made by hand.
    QDir().mkpath(home.filePath("Config"));
    const QString before = GetAppDir();
    SetAppDir(home.path());
    const auto restore = qScopeGuard([before] { SetAppDir(before); });
    const QString unableToStart = QStringLiteral("，程序无法启动！");
    const struct {
        const char* Name;
        // A function rather than a ready value, so that the failure is made inside the loop, after
        // the old log was removed and in the language set above. Anything logged while making it
        // is then still there to be checked.
        std::function<TStartUpFailure()> Failure;
        QString Text;
        QString Log; // in the log line; empty: none written
    } cases[] = {
        {"not a database",
         [] {
             return ConnectFailure(TDataMgrConnectError(SQLITE_NOTADB, "Cannot open database: file is not a database",
                                                        "/h/Data/Cloud/Task.db", TDataMgrConnectError::csOpen));
         },
         "数据库“/h/Data/Cloud/Task.db”已损坏" + unableToStart, "/h/Data/Cloud/Task.db"},
        {"does not open",
         [] {
             // The cause shown to the user is chosen by the result code; the English message given
             // here must turn up in the log alone.
             return ConnectFailure(TDataMgrConnectError(SQLITE_CANTOPEN, "Database file \"/h/Data/Cloud/Task.db\" does not exist",
                                                        "/h/Data/Cloud/Task.db", TDataMgrConnectError::csOpen));
         },
         "无法打开数据库“/h/Data/Cloud/Task.db”：文件不存在或无法打开", "does not exist"},
        {"a read-only file",
         [] {
             return ConnectFailure(TDataMgrConnectError(SQLITE_READONLY,
                                                        "Database file \"/h/Data/Local/Task.db\" cannot be written",
                                                        "/h/Data/Local/Task.db", TDataMgrConnectError::csOpen));
         },
         "无法打开数据库“/h/Data/Local/Task.db”：文件是只读的", "cannot be written"},
        {"a read-only folder",
         [] {
             // A code of TDMSQLite's own, told apart from SQLITE_READONLY because the remedy
             // differs: SQLite creates its journal beside the database, so a writable file in a
             // read-only folder is not enough.
             return ConnectFailure(TDataMgrConnectError(TDMSQLite::ReadOnlyFolderCode,
                                                        "The folder of database file \"/h/Data/Local/Task.db\" cannot "
                                                        "be written",
                                                        "/h/Data/Local/Task.db", TDataMgrConnectError::csOpen));
         },
         "无法打开数据库“/h/Data/Local/Task.db”：文件所在的文件夹是只读的", "The folder of database file"},
        {"a full disk met by the upgrade",
         [] {
             // The stage csUpgrade changes the wording from "cannot open" to "cannot upgrade",
             // while the cause still comes from the code.
             return ConnectFailure(TDataMgrConnectError(SQLITE_FULL,
                                                        "Cannot commit the transaction on \"/h/Config/Config.db\": "
                                                        "database or disk is full",
                                                        "/h/Config/Config.db", TDataMgrConnectError::csUpgrade));
         },
         "无法升级数据库“/h/Config/Config.db”：磁盘已满", "Cannot commit the transaction"},
        {"upgrade",
         [] {
             // The general error code 1 has no words of its own, so SQLite's message is shown as
             // it is. The statement is kept from the user and appears in the log in square
             // brackets.
             return ConnectFailure(TDataMgrConnectError(1, "table GlobalConfig already exists", "/h/Config/Config.db",
                                                        TDataMgrConnectError::csUpgrade, "CREATE TABLE GlobalConfig (K)"));
         },
         "无法升级数据库“/h/Config/Config.db”：table GlobalConfig already exists",
         "table GlobalConfig already exists [CREATE TABLE GlobalConfig (K)]"},
        {"a damaged page met by the upgrade",
         [] {
             // Damage outranks the stage: though the upgrade met it, the text says that the
             // database is damaged and not that it cannot be upgraded.
             return ConnectFailure(TDataMgrConnectError(SQLITE_CORRUPT, "database disk image is malformed",
                                                        "/h/Data/Local/Knowledge.db", TDataMgrConnectError::csUpgrade,
                                                        "SELECT * FROM GlobalConfig"));
         },
         "数据库“/h/Data/Local/Knowledge.db”已损坏" + unableToStart,
         "database disk image is malformed [SELECT * FROM GlobalConfig] (database \"/h/Data/Local/Knowledge.db\")"},
        {"a damaged page met by a loading step",
         [] {
             // A plain TSqlError carries no stage; its last argument names the file, which is
             // enough for the same damage text.
             return ConnectFailure(Platform::TSqlError(SQLITE_CORRUPT, "database disk image is malformed",
                                                       "SELECT TaskID FROM Task", "/h/Data/Local/Task.db"));
         },
         "数据库“/h/Data/Local/Task.db”已损坏" + unableToStart,
         "database disk image is malformed [SELECT TaskID FROM Task]"},
        {"another database error",
         [] {
             return ConnectFailure(Platform::TSqlError(SQLITE_FULL, "database or disk is full",
                                                       "INSERT INTO Task (TaskID) VALUES (:k)", "/h/Data/Local/Task.db"));
         },
         "程序无法启动：数据库“/h/Data/Local/Task.db”出错：磁盘已满",
         "database or disk is full [INSERT INTO Task (TaskID) VALUES (:k)]"},
        {"anything else", [] { return ConnectFailure(std::runtime_error("Cannot read \"%s\"")); },
         "程序无法启动：Cannot read \"%s\"", {}},
    };
    const QString log = home.filePath("Config/Daymark.log");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(log);
        const TStartUpFailure failure = c.Failure();
        EXPECT_EQ(failure.Caption, "错误");
        EXPECT_FALSE(failure.Information);
        EXPECT_EQ(failure.Text, c.Text);
        TCapturedStderr captured;
        // No function for the box is passed, and the line must still reach standard error.
        ReportStartUpFailure(failure, {});
        EXPECT_EQ(captured.Take(), "daymark: " + c.Text + "\n");
        const QString written = QString::fromUtf8(ReadAll(log));
        if (c.Log.isEmpty())
            EXPECT_EQ(written, QString());
        else
            EXPECT_TRUE(written.contains(c.Log)) << S(written);
    }
    // A damaged database met once the program runs (a workspace's first
    // load) ends it, and says so.
    EXPECT_EQ(ConnectFailure(Platform::TSqlError(SQLITE_CORRUPT, "database disk image is malformed", "SELECT 1",
                                                 "/h/Config/Config.db"),
                             TDamageMoment::End)
                  .Text,
              "数据库“/h/Config/Config.db”已损坏，程序将退出！");
}

// The text of an error box: a database error in the interface language with
// the file and what happened to it (SQLite's text for a cause without words
// of its own), a file's failure with the file and the system's reason in the
// interface language; the statement and the system's text in the log alone.
TEST(StartUpFailure, ErrorBoxesTellDatabaseErrorsWithoutTheirStatement)
{
    SetChineseTexts();
    QTemporaryDir home;
    QDir().mkpath(home.filePath("Config"));
    const QString before = GetAppDir();
    SetAppDir(home.path());
    const auto restore = qScopeGuard([before] { SetAppDir(before); });
    const struct {
        const char* Name;
        // Throws instead of returning, because the code under test gets a std::exception reference
        // and has to find the real type behind it, as it would in a catch block.
        std::function<void()> Raise;
        QString Text;
        QString Log; // empty: nothing logged
    } cases[] = {
        {"damaged",
         [] {
             // The same code that stops a start gets another text here: the program is running, so
             // the user is pointed to the menu for restoring a backup.
             throw Platform::TSqlError(SQLITE_CORRUPT, "database disk image is malformed",
                                       "SELECT * FROM Knowledge WHERE ParentID = :p", "/h/Data/Cloud/Knowledge.db");
         },
         "数据库“/h/Data/Cloud/Knowledge.db”已损坏，请用备份数据文件还原数据"
         "（“数据”菜单的“还原数据”）",
         "[SELECT * FROM Knowledge WHERE ParentID = :p]"},
        {"locked",
         [] {
             throw Platform::TSqlError(SQLITE_BUSY, "database is locked", "UPDATE Task SET Subject = :s",
                                       "/h/Data/Local/Task.db");
         },
         "数据库“/h/Data/Local/Task.db”出错：文件正被其他程序使用", "database is locked [UPDATE Task SET Subject = :s]"},
        {"full",
         [] {
             throw Platform::TSqlError(SQLITE_FULL, "Cannot commit the transaction on \"/h/Data/Local/Task.db\": database "
                                       "or disk is full", {}, "/h/Data/Local/Task.db");
         },
         "数据库“/h/Data/Local/Task.db”出错：磁盘已满", "Cannot commit the transaction on"},
        {"another database error",
         [] {
             // A constraint failure has no wording in the interface language, so SQLite's text
             // follows the file name, still without the statement.
             throw Platform::TSqlError(SQLITE_CONSTRAINT, "UNIQUE constraint failed: Task.TaskID",
                                       "INSERT INTO Task (TaskID) VALUES (:k)", "/h/Data/Local/Task.db");
         },
         "数据库“/h/Data/Local/Task.db”出错：UNIQUE constraint failed: Task.TaskID",
         "UNIQUE constraint failed: Task.TaskID [INSERT INTO Task (TaskID) VALUES (:k)]"},
        {"a file the disk has no room for",
         [] { throw TFileError(TFileError::foWrite, "Cannot write", "/out/列表.txt", ENOSPC); },
         "无法写入文件“/out/列表.txt”：磁盘已满", "Cannot write \"/out/列表.txt\": "},
        {"a file in a read-only folder",
         [] { throw TFileError(TFileError::foWrite, "Cannot write a file beside", "/out/page.html", EACCES); },
         "无法写入文件“/out/page.html”：文件或它所在的文件夹是只读的", "Cannot write a file beside"},
        {"a file that cannot be read",
         [] { throw TFileError(TFileError::foRead, "Cannot open for reading", "/h/Data/Local/Task.db", ENOENT); },
         "无法读取文件“/h/Data/Local/Task.db”：文件或它所在的文件夹不存在", "Cannot open for reading"},
        {"a file the user may not read",
         [] { throw TFileError(TFileError::foRead, "Cannot open for reading", "/in/备份.bak", EACCES); },
         "无法读取文件“/in/备份.bak”：没有读取这个文件的权限", "Cannot open for reading"},
        {"a file the library could not write",
         [] {
             // An error number of 0 means that there is no system reason to translate. The text
             // then ends after the file name, and the library's own message goes to the log only.
             throw TFileError(TFileError::foWrite, "Cannot write the workbook", "/out/list.xlsx", 0,
                              "Error creating output xlsx file");
         },
         "无法写入文件“/out/list.xlsx”", "Error creating output xlsx file"},
        {"no connection",
         [] { throw Platform::TSqlError(SQLITE_MISUSE, "Database is not open", "SELECT 1"); },
         "数据库出错：Database is not open", "Database is not open [SELECT 1]"},
        {"not a database error", [] { throw std::runtime_error("Cannot write \"/x\""); }, "Cannot write \"/x\"", {}},
    };
    const QString log = home.filePath("Config/Daymark.log");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(log);
        try {
            c.Raise();
        } catch (const std::exception& e) {
            // The order matters: UserErrorText must leave the log untouched, which can only be
            // seen before LoggedErrorText writes to it. Both must give the user the same text.
            EXPECT_EQ(UserErrorText(e), c.Text);
            EXPECT_FALSE(ReadAll(log).size()) << "UserErrorText logs nothing";
            EXPECT_EQ(LoggedErrorText(e), c.Text);
        }
        const QString written = QString::fromUtf8(ReadAll(log));
        if (c.Log.isEmpty())
            EXPECT_EQ(written, QString());
        else
            EXPECT_TRUE(written.contains(c.Log)) << S(written);
    }
}

} // namespace
