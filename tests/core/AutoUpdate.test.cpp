// The updater is installed and started only when nobody else can have
// written it; programs are started through a recording starter.
#include "core/AutoUpdate.h"

#include "SettingsFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace SettingsFixture;

namespace {

// Stands in for the process start: each call is kept as "program arguments in folder" and nothing
// is run. It is recorded even when Succeeds is false, so a refused start (an empty list) differs
// from a failed one.
class TRecordingStarter : public IProcessStarter {
public:
    bool StartDetached(const QString& AProgram, const QStringList& AArguments, const QString& AWorkingDir) override
    {
        Started << AProgram + QLatin1Char(' ') + AArguments.join(QLatin1Char(' ')) + QStringLiteral(" in ")
                       + AWorkingDir;
        return Succeeds;
    }
    QStringList Started;
    bool Succeeds = true;
};

class AutoUpdateTest : public ::testing::Test {
protected:
    // The tested functions get the folder with a trailing slash, while Dir.path() has none; the
    // start test expects the working folder without it.
    QString Folder() const { return Dir.path() + QLatin1Char('/'); }
    QString Updater() const { return AutoUpdate::UpdaterPath(Folder()); }
    QString Waiting() const { return AutoUpdate::WaitingUpdaterPath(Folder()); }
    // The mode is set by chmod after writing, because the umask would strip bits such as group
    // write from a mode given at creation.
    void Make(const QString& path, const QString& text, int mode)
    {
        WriteText(path, text);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    TUpdateLog Logger()
    {
        return [this](const QString& line) { Log << line; };
    }

    QTemporaryDir Dir;
    TRecordingStarter Starter;
    QStringList Log;
};

TEST_F(AutoUpdateTest, OnlyAFileOfTheUserThatNobodyElseCanWriteMayRun)
{
    EXPECT_EQ(AutoUpdate::UpdaterName(), QStringLiteral("UpdateDaymark.exe"));
    const QString file = Dir.filePath(QStringLiteral("u"));
    // Write permission for group or others is enough to refuse the file. The 0666 case is not
    // executable either, and is still reported as writable by others.
    struct Case {
        const char* Name;
        int Mode;
        TUpdaterCheck Check;
    } const cases[] = {
        {"0700", 0700, TUpdaterCheck::Ok},
        {"0755", 0755, TUpdaterCheck::Ok},
        {"group-writable", 0775, TUpdaterCheck::WritableByOthers},
        {"world-writable", 0757, TUpdaterCheck::WritableByOthers},
        {"0666", 0666, TUpdaterCheck::WritableByOthers},
    };
    for (const Case& c : cases) {
        Make(file, QStringLiteral("#!/bin/sh\n"), c.Mode);
        EXPECT_EQ(AutoUpdate::CheckUpdater(file), c.Check) << c.Name;
    }
    EXPECT_EQ(AutoUpdate::CheckUpdater(Dir.filePath(QStringLiteral("none"))), TUpdaterCheck::Missing);
    QDir(Dir.path()).mkdir(QStringLiteral("folder"));
    EXPECT_EQ(AutoUpdate::CheckUpdater(Dir.filePath(QStringLiteral("folder"))), TUpdaterCheck::NotRegularFile);
    // A link is not followed, even to a good file.
    Make(file, QStringLiteral("x"), 0700);
    // The target has mode 0700 and would pass by itself, so the refusal can come from the link
    // alone.
    const QString link = Dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(AutoUpdate::CheckUpdater(link), TUpdaterCheck::NotRegularFile);
    // Opening a FIFO for reading normally blocks until a writer comes, so a check that did so
    // before looking at the type would hang here.
    const QString fifo = Dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(AutoUpdate::CheckUpdater(fifo), TUpdaterCheck::NotRegularFile);
    // Giving a file to another user takes root rights, so the ownership case is left out for an
    // ordinary user.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        EXPECT_EQ(AutoUpdate::CheckUpdater(file), TUpdaterCheck::NotOwned);
    }
}

TEST_F(AutoUpdateTest, StartsTheUpdaterWithItsArgumentOnlyWhenItPassesTheCheck)
{
    // With no updater in the folder nothing is started and one log line says why.
    EXPECT_FALSE(AutoUpdate::StartUpdater(Folder(), QStringLiteral("Hide"), Starter, Logger()));
    EXPECT_TRUE(Starter.Started.isEmpty());
    EXPECT_EQ(Log.size(), 1);
    EXPECT_TRUE(Log.value(0).contains(QStringLiteral("missing")));

    Make(Updater(), QStringLiteral("v1"), 0757);
    Log.clear();
    EXPECT_FALSE(AutoUpdate::StartUpdater(Folder(), QStringLiteral("Hide"), Starter, Logger()));
    EXPECT_TRUE(Starter.Started.isEmpty());
    EXPECT_TRUE(Log.value(0).contains(QStringLiteral("writable by other users")));

    Make(Updater(), QStringLiteral("v1"), 0755);
    EXPECT_TRUE(AutoUpdate::StartUpdater(Folder(), QStringLiteral("Show"), Starter, Logger()));
    EXPECT_EQ(Starter.Started, QStringList{Updater() + QStringLiteral(" Show in ") + Dir.path()});

    // Now the check passes and the start itself fails, which must also give false and one log
    // line.
    Starter.Succeeds = false;
    Log.clear();
    EXPECT_FALSE(AutoUpdate::StartUpdater(Folder(), QStringLiteral("Hide"), Starter, Logger()));
    EXPECT_EQ(Log.size(), 1);
}

TEST_F(AutoUpdateTest, AWaitingUpdaterReplacesTheOldOne)
{
    Make(Updater(), QStringLiteral("old"), 0755);
    // No waiting copy is the ordinary case, not an error: the answer is false and the log stays
    // empty.
    EXPECT_FALSE(AutoUpdate::InstallWaitingUpdater(Folder(), Logger())); // nothing waits
    EXPECT_TRUE(Log.isEmpty());

    Make(Waiting(), QStringLiteral("new"), 0755);
    EXPECT_TRUE(AutoUpdate::InstallWaitingUpdater(Folder(), Logger()));
    EXPECT_EQ(ReadText(Updater()), QStringLiteral("new"));
    EXPECT_FALSE(QFile::exists(Waiting()));
    // The mode comes along with the content, so the installed updater can still be executed and
    // passes the check at the next start.
    EXPECT_EQ(FileMode(Updater()), 0755);
    EXPECT_EQ(AutoUpdate::CheckUpdater(Updater()), TUpdaterCheck::Ok);
    EXPECT_EQ(OtherFiles(Dir.path(), {QStringLiteral("UpdateDaymark.exe")}), QStringList());

    // Without an old one the waiting copy becomes the updater.
    QFile::remove(Updater());
    Make(Waiting(), QStringLiteral("newer"), 0700);
    EXPECT_TRUE(AutoUpdate::InstallWaitingUpdater(Folder(), Logger()));
    EXPECT_EQ(ReadText(Updater()), QStringLiteral("newer"));
}

TEST_F(AutoUpdateTest, AWaitingUpdaterOthersCouldWriteIsLeftAlone)
{
    Make(Updater(), QStringLiteral("old"), 0755);
    // The waiting copy is open to all for writing, so the old updater stays, the copy is not
    // removed and one line is logged.
    Make(Waiting(), QStringLiteral("planted"), 0777);
    EXPECT_FALSE(AutoUpdate::InstallWaitingUpdater(Folder(), Logger()));
    EXPECT_EQ(ReadText(Updater()), QStringLiteral("old"));
    EXPECT_TRUE(QFile::exists(Waiting()));
    EXPECT_EQ(Log.size(), 1);

    // A link in its place is not followed either.
    QFile::remove(Waiting());
    // The target would pass with its mode 0755; it is the link under the waiting name that gets
    // refused.
    const QString target = Dir.filePath(QStringLiteral("elsewhere"));
    Make(target, QStringLiteral("elsewhere"), 0755);
    ASSERT_TRUE(QFile::link(target, Waiting()));
    EXPECT_FALSE(AutoUpdate::InstallWaitingUpdater(Folder(), Logger()));
    EXPECT_EQ(ReadText(Updater()), QStringLiteral("old"));
}

TEST_F(AutoUpdateTest, AFailedCopyLeavesTheOldUpdater)
{
    Make(Updater(), QStringLiteral("old"), 0755);
    Make(Waiting(), QString(8192, QLatin1Char('n')), 0755);
    {
        // The waiting file of 8192 bytes is written before the limit applies. The copy then breaks
        // off after 4096 bytes, and the block ends the limit before the results are read.
        TFileSizeLimit limit(4096); // the disk fills up half-way
        EXPECT_FALSE(AutoUpdate::InstallWaitingUpdater(Folder(), Logger()));
    }
    // A copy written straight over the updater would have left 4096 bytes of the new one here. The
    // waiting file stays too, so a later start can try again.
    EXPECT_EQ(ReadText(Updater()), QStringLiteral("old"));
    EXPECT_TRUE(QFile::exists(Waiting()));
    EXPECT_EQ(OtherFiles(Dir.path(), {QStringLiteral("UpdateDaymark.exe")}), QStringList());
}

} // namespace
