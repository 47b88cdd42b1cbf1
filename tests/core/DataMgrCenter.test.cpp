// The data centre: connection of the seven databases with the task
// options, the self-check, the log, the template folders and their daemon,
// the pick lists, the contact-task managers, the order-index repairs and
// the manager slots.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/GuidText.h"
#include "core/ProgramFolder.h"
#include "core/ProjectTaskOptions.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/TextGroups.h"
#include "platform/Clock.h"

#include "DatabaseFixture.h"
#include "SettingsFixture.h"
#include "DaemonPause.h"
#include "TestSupport.h"
#include "ProgramFolderFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pthread.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Converted to std::string, a value in a failed check prints as readable text.
std::string S(const QString& text)
{
    return text.toStdString();
}

// A program folder holding the shipped files.
class DataCenterTest : public ::testing::Test {
protected:
    // Can be called again within a test to put back the files that a case has broken. The wrapper
    // stops the set-up when the helper itself fails, so no test runs on half a folder.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TestSupport::MakeProgramFolder(Home.path()));
    }

    // The centre is given no path in these tests; it finds its files through the program folder of
    // the process. Paths built here name the same files from the outside.
    QString Path(const QString& relative) const { return Home.filePath(relative); }

    // Members are destroyed in reverse order, so the adapters go before the temporary folder is
    // removed.
    QTemporaryDir Home;
    DatabaseFixture::TFakeAdapters Adapters;
};

// ---------------------------------------------------------------- connection

TEST_F(DataCenterTest, ConnectOpensTheSevenDatabasesUpgradedAndLoadsTheTaskOptions)
{
    // Lists stored in the configuration database by an earlier run.
    {
        // The block closes this connection before the centre opens the same file.
        TDMSQLite config;
        config.Connect(Path(QStringLiteral("Config/Config.db")), false);
        config.SQLExce(QStringLiteral("INSERT INTO TaskTemplate VALUES ('T', 2, 40, '@home', 'high', 'work', 1, 0, 0, 0)"));
        // The second column picks the list: 1 is contexts, 2 tags, 3 energies. The fourth is the
        // order and the fifth marks a deleted row, so the contexts are read back as @home (0),
        // then @office (1), without @gone.
        config.SQLExce(QStringLiteral("INSERT INTO TaskConfig VALUES ('C1', 1, '@office', 1, 0, 0, 0, 0), "
                                      "('C2', 1, '@home', 0, 0, 0, 0, 0), ('C3', 1, '@gone', 2, 1, 0, 0, 0), "
                                      "('E1', 3, 'low', 0, 0, 0, 0, 0), ('G1', 2, 'work', 0, 0, 0, 0, 0)"));
    }
    // Before Connect there are no task options, and the list getters must answer with an empty
    // list and not fail.
    TDataMgrCenter center{TDataMgrCenterHooks{}};
    EXPECT_FALSE(HasProjectTaskOptions());
    EXPECT_TRUE(center.GetContexts().isEmpty());
    center.Connect();

    // The table is used again after Disconnect: the module objects belong to the centre and stay
    // the same, and only their connections close.
    const struct {
        TDMSQLite* Module;
        const char* File;
        bool Cloud;
    } modules[] = {
        {center.LocalTask(), "Data/Local/Task.db", false},
        {center.LocalKnowledge(), "Data/Local/Knowledge.db", false},
        {center.LocalAttachment(), "Data/Local/Attachment.db", false},
        {center.CloudTask(), "Data/Cloud/Task.db", true},
        {center.CloudKnowledge(), "Data/Cloud/Knowledge.db", true},
        {center.CloudAttachment(), "Data/Cloud/Attachment.db", true},
        {center.LocalConfig(), "Config/Config.db", false},
    };
    for (const auto& m : modules) {
        SCOPED_TRACE(m.File);
        EXPECT_TRUE(m.Module->Connected());
        // The relative name is appended directly, so GetAppDir has to end with a slash.
        EXPECT_EQ(S(m.Module->DataBaseFileName()), S(GetAppDir() + QLatin1String(m.File)));
        EXPECT_EQ(m.Module->CloudAccount(), m.Cloud);
    }
    EXPECT_EQ(center.GetDMSQLite(true), center.CloudTask());
    EXPECT_EQ(center.GetDMSQLiteKnowledge(false), center.LocalKnowledge());
    EXPECT_EQ(center.GetDMSQLiteAttachment(true), center.CloudAttachment());
    // The upgrades ran: each task database has its installation record,
    // the configuration database its tree-state tables.
    for (TDMSQLite* task : {center.LocalTask(), center.CloudTask()}) {
        TSQLiteQuery q;
        task->SQLOpen(q, QStringLiteral("SELECT count(*) FROM GlobalConfig"));
        EXPECT_EQ(q.Field(0)->AsInteger(), 1);
    }
    EXPECT_TRUE(center.LocalConfig()->TableNames().contains(QStringLiteral("FolderProjectTree")));

    ASSERT_TRUE(HasProjectTaskOptions());
    TProjectTaskOptions& options = ProjectTaskOptions();
    EXPECT_EQ(options.TemplateStatus(), tstDoing);
    EXPECT_EQ(S(options.TemplateEnvironment()), "@home");
    EXPECT_EQ(center.GetContexts(), (QStringList{"@home", "@office"}));
    EXPECT_EQ(center.GetEnergys(), QStringList{"low"});
    EXPECT_EQ(center.GetTags(), QStringList{"work"});
    // The addresses are compared: the centre hands out the options' own list, not a copy. A
    // reference to it must not be kept across Disconnect, which takes the options away.
    EXPECT_EQ(&center.GetContexts(), &options.OptionsContexts());

    // A backup or restore: disconnected, connected again, new options.
    center.Disconnect();
    EXPECT_FALSE(HasProjectTaskOptions());
    EXPECT_TRUE(center.GetContexts().isEmpty());
    for (const auto& m : modules)
        EXPECT_FALSE(m.Module->Connected()) << m.File;
    center.Connect();
    ASSERT_TRUE(HasProjectTaskOptions());
    EXPECT_EQ(center.GetContexts(), (QStringList{"@home", "@office"}));
}

// The first start of a build that sends again the dates an earlier one
// sent as NULL (a template's times of day, a date before 1970): the record
// of the cloud account's changes is there before the upgrade, which
// records each such date as the program's, changed from NULL (what the
// server holds), and nothing else of the row; a row the user changed
// before the record existed is changed whole. The next start adds nothing.
TEST_F(DataCenterTest, TheUpgradeRecordsTheDatesItSendsAgainAsTheProgramsFromNull)
{
    {
        // Writes the rows through a connection of its own, closed at the end of the block, so that
        // the centre below meets them as the content of an existing file.
        TDMSQLite task;
        task.Connect(Path(QStringLiteral("Data/Cloud/Task.db")), true);
        // TPL has two dates before 1970 and no user change, EDITED is already marked as changed,
        // and PLAIN has a date after 1970 and should get no entry. Setting user_version back to 0
        // makes the file look as if no upgrade had run on it.
        task.SQLiteConnection().ExecScript(QStringLiteral(
            "INSERT INTO Task (TaskID, Subject, GTDType, StartDT, EndDT, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
            "VALUES ('TPL', '晨跑', 9, -2209129200, -2209123800, 0, 1765000000, 1765000000, 0), ('EDITED', '改过的', 6, "
            "1765100000, NULL, 0, 1765000000, 1765000000, 1), ('PLAIN', '普通', 6, 1765100000, NULL, 0, 1765000000, "
            "1765000000, 0); PRAGMA user_version = 0;"));
    }
    // Opens the file afresh at each call, after the centre has disconnected, and so sees what was
    // really stored.
    const auto entries = [this] {
        TDMSQLite task;
        task.Connect(Path(QStringLiteral("Data/Cloud/Task.db")), true);
        TSQLiteQuery q;
        // RowNo refers to the task's rowid, hence the join. quote() turns a NULL base into the
        // word NULL; without it one NULL would make the whole concatenated line NULL.
        task.SQLOpen(q, QStringLiteral("SELECT T.TaskID || ' ' || F.ColumnName || ' ' || F.Origin || ' ' || F.HasBase || "
                                       "' ' || quote(F.Base) || ' ' || T.ClientModify FROM CloudSyncField F CROSS JOIN "
                                       "Task T ON T.rowid = F.RowNo WHERE F.TableName = 'Task' ORDER BY 1"));
        QStringList lines;
        for (q.First(); !q.Eof(); q.Next())
            lines << q.Field(0)->AsString();
        return lines;
    };
    // Each line reads task, column, origin, has a base, base, ClientModify. "TPL EndDT 2 1 NULL 1"
    // is one date recorded with origin 2 and a known base of NULL, on a row that is now marked for
    // sending. The star of EDITED stands for the whole row, which has no base.
    const QStringList expected{"EDITED * 1 0 NULL 1", "TPL EndDT 2 1 NULL 1", "TPL StartDT 2 1 NULL 1"};
    // The second pass expects the very same list, so an upgrade that ran again or recorded the
    // dates twice would fail here.
    for (int start = 0; start < 2; ++start) {
        TDataMgrCenter center{TDataMgrCenterHooks{}};
        center.Connect();
        center.Disconnect();
        EXPECT_EQ(entries(), expected) << start;
    }
}

TEST_F(DataCenterTest, TheCentreFreesTheTaskOptionsItInstalled)
{
    {
        // There is no Disconnect here on purpose: the destructor alone has to take the options
        // away.
        TDataMgrCenter center{TDataMgrCenterHooks{}};
        center.Connect();
        EXPECT_TRUE(HasProjectTaskOptions());
    }
    EXPECT_FALSE(HasProjectTaskOptions());
}

// The shipped configuration has no template row, so Connect has to write a default one. That row
// counts as a change made on this client: it carries ClientModify 1, and ClientDataChange turns
// true.
TEST_F(DataCenterTest, AnEmptyTemplateTableIsFilledAtConnect)
{
    TDataMgrCenter center{TDataMgrCenterHooks{}};
    SetDataMgrCenter(&center);
    center.Connect();
    // The global pointer is taken back before the centre goes out of scope, so it never points at
    // a destroyed object.
    SetDataMgrCenter(nullptr);
    EXPECT_EQ(ProjectTaskOptions().TemplateStatus(), tstNoBegin);
    TSQLiteQuery q;
    center.LocalConfig()->SQLOpen(q, QStringLiteral("SELECT count(*) FROM TaskTemplate WHERE ClientModify = 1"));
    EXPECT_EQ(q.Field(0)->AsInteger(), 1);
    EXPECT_TRUE(center.ClientDataChange());
}

TEST_F(DataCenterTest, TheContactOptionsAreMadeAfterTheTaskOptionsAndFreedFirst)
{
    // The list is declared before the centres whose hooks write to it, because the last entry is
    // only added by a destructor.
    QStringList calls;
    TDataMgrCenterHooks hooks;
    hooks.ConnectContactOptions = [&](TDataMgrCenter& c) {
        calls << QStringLiteral("connect, task options %1, config %2")
                     .arg(HasProjectTaskOptions())
                     .arg(c.LocalConfig()->Connected());
    };
    // When this hook runs, HasProjectTaskOptions already gives false, so code placed here must not
    // reach for the task options.
    hooks.DisconnectContactOptions = [&] {
        calls << QStringLiteral("disconnect, task options %1").arg(HasProjectTaskOptions());
    };
    {
        TDataMgrCenter center(hooks);
        center.Disconnect(); // never connected: nothing to free
        center.Connect();
        center.Disconnect();
        // This second connection is left open; the last "disconnect" entry expected below comes
        // from the destructor.
        center.Connect();
    }
    EXPECT_EQ(calls, (QStringList{"connect, task options 1, config 1", "disconnect, task options 0",
                                  "connect, task options 1, config 1", "disconnect, task options 0"}));
}

TEST_F(DataCenterTest, AFailedConnectPropagates)
{
    // A missing database has to be an error. SQLite can create a file that is not there, which
    // would hide the loss behind an empty account.
    QFile::remove(Path(QStringLiteral("Data/Cloud/Knowledge.db")));
    TDataMgrCenter center{TDataMgrCenterHooks{}};
    // The next test catches the same failure as TDataMgrConnectError, so that type has to stay
    // catchable as a TSqlError.
    EXPECT_THROW(center.Connect(), Platform::TSqlError);
    EXPECT_FALSE(HasProjectTaskOptions());
}

// The start-up reports which file failed and whether it did not open or did
// not upgrade.
TEST_F(DataCenterTest, AFailedConnectNamesTheDatabaseAndTheStage)
{
    const QString cloudKnowledge = Path(QStringLiteral("Data/Cloud/Knowledge.db"));
    const QString localTask = Path(QStringLiteral("Data/Local/Task.db"));
    // Break damages one file of a fresh program folder; File and Stage are what the error must
    // then report. The first two cases stop at opening, while in the third the file opens and
    // fails only when its tables are upgraded.
    const struct {
        const char* Name;
        std::function<void()> Break;
        QString File;
        TDataMgrConnectError::TStage Stage;
    } cases[] = {
        {"missing", [&] { QFile::remove(cloudKnowledge); }, cloudKnowledge, TDataMgrConnectError::csOpen},
        {"not a database",
         [&] {
             QFile file(cloudKnowledge);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(4096, 'x'));
         },
         cloudKnowledge, TDataMgrConnectError::csOpen},
        {"upgrade fails",
         [&] {
             // A view of the name of a table the upgrade creates.
             TDMSQLite db;
             db.Connect(localTask, false);
             db.SQLExce(QStringLiteral("CREATE VIEW GlobalConfig AS SELECT 1 AS x"));
         },
         localTask, TDataMgrConnectError::csUpgrade},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from whole files again; otherwise the database broken by the case
        // before would fail first.
        SetUp();
        c.Break();
        TDataMgrCenter center{TDataMgrCenterHooks{}};
        // A try block is used and not EXPECT_THROW because the content of the error is checked
        // too. ADD_FAILURE covers the path where nothing is raised.
        try {
            center.Connect();
            ADD_FAILURE() << "Connect did not raise";
        } catch (const TDataMgrConnectError& e) {
            EXPECT_EQ(e.FileName(), c.File);
            EXPECT_EQ(e.Stage(), c.Stage);
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }
}

// ---------------------------------------------------------------- after a restore

TEST_F(DataCenterTest, EveryReloadRunsOnceAndTheFirstErrorIsRaised)
{
    QStringList calls;
    TDataMgrCenterHooks hooks;
    // Four reloads are registered: one that works, two that fail and an empty one between them.
    // The empty one has to be skipped, and a failure must not keep the later ones from running.
    hooks.Reloads.push_back([&](TDataMgrCenter&) { calls << QStringLiteral("a"); });
    hooks.Reloads.push_back([&](TDataMgrCenter&) {
        calls << QStringLiteral("b");
        throw std::runtime_error("b failed");
    });
    hooks.Reloads.push_back(nullptr);
    hooks.Reloads.push_back([&](TDataMgrCenter&) {
        calls << QStringLiteral("c");
        throw std::runtime_error("c failed");
    });
    TDataMgrCenter center{hooks};
    try {
        center.ReloadAfterRestore();
        ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& e) {
        // Only one error can be raised, and it is the first. The later one would be lost, so it
        // has to be found in the log.
        EXPECT_STREQ(e.what(), "b failed");
    }
    EXPECT_EQ(calls, (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(SettingsFixture::ReadText(Path(QStringLiteral("Config/Daymark.log"))).contains("c failed"));
}

TEST_F(DataCenterTest, InterruptedWritesAreFinishedForEachAccountOnceItsDatabasesAreOpen)
{
    QStringList calls;
    TDataMgrCenterHooks hooks;
    // Builds a hook that notes its name, the account and whether the databases it needs are open.
    // The inner lambda copies the name, since the parameter of the outer one is gone by the time
    // the hook runs.
    const auto record = [&](const char* name) {
        return [&calls, name](TDataMgrCenter& c, bool cloudAccount) {
            calls << QStringLiteral("%1 %2 %3")
                         .arg(QLatin1String(name), cloudAccount ? QStringLiteral("cloud") : QStringLiteral("local"))
                         .arg(c.GetDMSQLiteAttachment(cloudAccount)->Connected() && c.LocalConfig()->Connected());
        };
    };
    hooks.FinishInterruptedWrites.push_back(record("a"));
    hooks.FinishInterruptedWrites.push_back([&](TDataMgrCenter&, bool) {
        calls << QStringLiteral("b");
        throw std::runtime_error("b failed");
    });
    hooks.FinishInterruptedWrites.push_back(nullptr);
    hooks.FinishInterruptedWrites.push_back(record("c"));
    TDataMgrCenter center{hooks};
    center.Connect();
    // The whole row of hooks runs for the cloud account and then again for the local one. The
    // final 1 in an entry shows that the account's attachment database and the configuration were
    // both open by then.
    EXPECT_EQ(calls, (QStringList{"a cloud 1", "b", "c cloud 1", "a local 1", "b", "c local 1"}))
        << "a failing one keeps neither the others nor the start from running";
    EXPECT_TRUE(SettingsFixture::ReadText(Path(QStringLiteral("Config/Daymark.log"))).contains("b failed"));

    // After a restore reopened an account's files.
    calls.clear();
    // Only the local account is closed and reopened, so the hooks must run for that account alone.
    center.DisconnectAccount(false);
    center.ReopenAccount(false);
    EXPECT_EQ(calls, (QStringList{"a local 1", "b", "c local 1"}));
}

TEST_F(DataCenterTest, AutomaticBackupsGoToTheFolderOfTheGeneralOptions)
{
    TDataMgrCenter center{TDataMgrCenterHooks{}};
    center.Connect();
    // Without general options (tests): the folder's default.
    const QString made = center.AutoBackDatabase(false, QStringLiteral("本地帐户"), 5);
    // By default the backup goes to AutoBakDirectory in the program folder, in a subfolder named
    // after the account.
    EXPECT_EQ(QFileInfo(made).absolutePath(), Path(QStringLiteral("AutoBakDirectory/本地帐户")));

    TGeneralOptions options(Home.path());
    options.SetAutoBakDirectory(Path(QStringLiteral("elsewhere")));
    // The centre is not told about the new options, so it has to look up the folder when a backup
    // is made and not keep the one from Connect.
    SetGeneralOptions(&options);
    const QString moved = center.AutoBackDatabase(true, QStringLiteral("云同步帐户"), 5);
    // The options are a local object, so the global pointer is cleared before they are destroyed.
    SetGeneralOptions(nullptr);
    EXPECT_EQ(QFileInfo(moved).absolutePath(), Path(QStringLiteral("elsewhere/云同步帐户")));
    EXPECT_TRUE(QFileInfo(moved).size() > 0);
    // After a backup the live database must still be connected, since the program goes on working
    // with it.
    EXPECT_TRUE(center.CloudTask()->Connected());
}

// ---------------------------------------------------------------- self-check

TEST_F(DataCenterTest, SelfCheckRefusesExactlyWhenARequiredFileIsMissingEmptyOrNotAFile)
{
    // The untouched folder has to pass first; otherwise the refusals below would prove nothing
    // about the file being broken.
    EXPECT_TRUE(TDataMgrCenter::SelfCheck());
    ASSERT_EQ(RequiredFiles().size(), 11);
    for (const QString& file : RequiredFiles()) {
        const QString path = Path(file);
        // The file is moved aside and not deleted, so it can be put back unchanged before the next
        // one is tried.
        const QString keep = path + QStringLiteral(".keep");
        ASSERT_TRUE(QFile::rename(path, keep));
        {
            SCOPED_TRACE(S(file) + " missing");
            EXPECT_FALSE(TDataMgrCenter::SelfCheck());
        }
        {
            SCOPED_TRACE(S(file) + " empty");
            QFile empty(path);
            // Opening for writing and closing again leaves a file of zero bytes, which a check for
            // mere existence would accept.
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
            empty.close();
            EXPECT_FALSE(TDataMgrCenter::SelfCheck());
            QFile::remove(path);
        }
        {
            SCOPED_TRACE(S(file) + " a directory");
            // The folder gets something inside it, so it exists under the file's name and is not
            // empty either; only a check of the kind of entry can refuse it.
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
            EXPECT_FALSE(TDataMgrCenter::SelfCheck());
            QDir(path).removeRecursively();
        }
        ASSERT_TRUE(QFile::rename(keep, path));
        // Passing again shows that the file is back, so each refusal comes from one file alone.
        EXPECT_TRUE(TDataMgrCenter::SelfCheck()) << S(file);
    }
}

// ---------------------------------------------------------------- log

class LogTest : public DataCenterTest {
protected:
    // Fixes the locale and the clock, both of which apply to the whole process, so the expected
    // log lines can be written out in full.
    void SetUp() override
    {
        DataCenterTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Platform::SetClock(&Clock);
    }
    // The clock is a member of the fixture, so the global pointer to it has to be cleared before
    // the fixture is destroyed.
    void TearDown() override
    {
        Platform::SetClock(nullptr);
        QLocale::setDefault(QLocale::system());
    }
    QString Log() const { return SettingsFixture::ReadText(Path(QStringLiteral("Config/Daymark.log"))); }

    Platform::TFixedClock Clock{QDateTime(QDate(2024, 3, 4), QTime(15, 4, 5), Qt::UTC)};
};

TEST_F(LogTest, EachLineIsTheLocalTimeTwoBlanksAndTheMessage)
{
    TDataMgrCenter::WriteLog(QStringLiteral("Task Tree, Sync Update Task 12ms"));
    // The clock moves on between two writes, which shows that each line takes the time of its own
    // call and is appended after the earlier ones.
    Clock.Set(QDateTime(QDate(2024, 12, 31), QTime(9, 0, 0), Qt::UTC));
    TDataMgrCenter::WriteLog(QStringLiteral("任务树"));
    // One format whatever the locale (here American English).
    EXPECT_EQ(S(Log()), "2024-03-04 15:04:05  Task Tree, Sync Update Task 12ms\r\n"
                        "2024-12-31 09:00:00  任务树\r\n");

    // A change of the default locale must not change the format, as a log can hold lines written
    // under different settings.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    TDataMgrCenter::WriteLog(QStringLiteral("x"));
    EXPECT_TRUE(Log().endsWith(QStringLiteral("2024-12-31 09:00:00  x\r\n"))) << S(Log());
}

TEST_F(LogTest, ALogThatCannotBeWrittenIsSkipped)
{
    // A folder in the log's place cannot be opened by anyone, root included.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("Config/Daymark.log"))));
    // WriteLog is called while other errors are being handled, so a failure of its own must not
    // raise.
    EXPECT_NO_THROW(TDataMgrCenter::WriteLog(QStringLiteral("lost")));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Config/Daymark.log"))).isDir());

    // With the whole Config folder gone the message is dropped, and the log must not create the
    // folder again.
    QDir(Path(QStringLiteral("Config"))).removeRecursively();
    EXPECT_NO_THROW(TDataMgrCenter::WriteLog(QStringLiteral("lost")));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Config"))));
}

// ---------------------------------------------------------------- template folders

class TemplateFolderTest : public DataCenterTest {
protected:
    // Without a name this gives the Template folder with its closing slash; callers that need the
    // bare name chop the last character.
    QString Template(const QString& name = {}) const { return Path(QStringLiteral("Template/")) + name; }
    // With an hour between passes the daemon does nothing by itself during a test, so the queue
    // can be looked at before a pass is asked for.
    static TDataMgrCenterHooks Sleepy()
    {
        TDataMgrCenterHooks hooks;
        hooks.DaemonInterval = 1h;
        return hooks;
    }
    // A daemon pass that takes everything queued so far.
    static void Pass(TDataMgrCenter& center) { ASSERT_TRUE(center.WaitDaemonPasses(center.WakeDaemon(), 30s)); }
};

TEST_F(TemplateFolderTest, EveryCallGivesANewFolder)
{
    TDataMgrCenter center(Sleepy());
    const QString first = center.GetTemplateFilePath();
    const QString second = center.GetTemplateFilePath();
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        EXPECT_TRUE(path.startsWith(Template())) << S(path);
        EXPECT_TRUE(path.endsWith(QLatin1Char('/')));
        // Cutting the Template prefix and the closing slash leaves the folder's own name, which
        // has to be a GUID.
        EXPECT_TRUE(IsGuidStr(path.mid(Template().size()).chopped(1))) << S(path);
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
}

TEST_F(TemplateFolderTest, AFolderThatCannotBeMadeRaises)
{
    // A file under the name of the Template folder keeps any folder from being made below it, even
    // for root, whom permissions would not stop.
    SettingsFixture::WriteText(Template().chopped(1), QStringLiteral("a file in the way"));
    TDataMgrCenter center(Sleepy());
    EXPECT_THROW(center.GetTemplateFilePath(), std::runtime_error);
    // The start-up clean-up goes on without it.
    EXPECT_NO_THROW(center.ClearTemplateFilePath());
    // The clean-up meets the same obstacle but only logs it and queues nothing, so the program can
    // still start.
    EXPECT_TRUE(center.TemplateDirectoryList().isEmpty());
    EXPECT_TRUE(SettingsFixture::ReadText(Path(QStringLiteral("Config/Daymark.log"))).contains(QStringLiteral("Template")));
}

TEST_F(TemplateFolderTest, TheFoldersOfTheLastRunAreDeletedByTheDaemon)
{
    TDataMgrCenter center(Sleepy());
    const QString old = center.GetTemplateFilePath();
    SettingsFixture::WriteText(old + QStringLiteral("doc/page.html"), QStringLiteral("<p>"));
    // Neither a folder with a name that is no GUID nor a loose file belongs to a run, so both have
    // to outlive the clean-up.
    ASSERT_TRUE(QDir().mkpath(Template(QStringLiteral(".keep"))));
    SettingsFixture::WriteText(Template(QStringLiteral("loose.txt")), QStringLiteral("x"));

    center.ClearTemplateFilePath();
    const QStringList queued = center.TemplateDirectoryList();
    EXPECT_EQ(queued.size(), 2) << S(queued.join(' ')); // the old folder and the one made now
    // Queued paths have no closing slash, whereas GetTemplateFilePath returns one, hence the chop.
    EXPECT_TRUE(queued.contains(old.chopped(1)));
    const QString later = center.GetTemplateFilePath(); // made after the call: kept

    Pass(center);
    EXPECT_TRUE(center.TemplateDirectoryList().isEmpty());
    // Hidden entries are listed as well, or .keep would be missing from the result even though it
    // is still there.
    QStringList left = QDir(Template()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QStringList expected{".keep", later.mid(Template().size()).chopped(1), "loose.txt"};
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST_F(TemplateFolderTest, NothingOutsideTheTemplateFolderIsEverDeleted)
{
    TDataMgrCenter center(Sleepy());
    center.GetTemplateFilePath();
    QTemporaryDir outside;
    SettingsFixture::WriteText(outside.filePath(QStringLiteral("inner/precious.txt")), QStringLiteral("keep"));
    // The link lies in the Template folder but leads out of it, so a check of the path's beginning
    // alone would let "link/inner" through to the outside.
    ASSERT_TRUE(QFile::link(outside.path(), Template(QStringLiteral("link"))));

    // Eight paths that must be refused: places outside, the Template folder itself in several
    // spellings, a way up by "..", and one through the link. Each has to leave a line in the log,
    // which the count of 8 at the end checks.
    for (const QString& path :
         {Path(QStringLiteral("Data")), Template(QStringLiteral("../Config")), Template(), Template(QStringLiteral(".")),
          Template(QStringLiteral("..")), Template(QStringLiteral("link/inner")), outside.filePath(QStringLiteral("inner")),
          QStringLiteral("/")})
        center.AppendTemplateDirectory(path);
    center.AppendTemplateDirectory(Template(QStringLiteral("link"))); // the link goes, not its target
    // A folder of the run holding a link: the folder goes, the target stays.
    const QString document = center.GetTemplateFilePath();
    ASSERT_TRUE(QFile::link(outside.path(), document + QStringLiteral("inner-link")));
    center.AppendTemplateDirectory(document);
    Pass(center);

    // The self-check needs the shipped files, so it shows that the Data and Config folders named
    // above were left whole.
    EXPECT_TRUE(TDataMgrCenter::SelfCheck());
    EXPECT_TRUE(QFileInfo(Template()).isDir());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("inner/precious.txt"))));
    EXPECT_FALSE(QFileInfo(Template(QStringLiteral("link"))).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(document));
    const QString log = SettingsFixture::ReadText(Path(QStringLiteral("Config/Daymark.log")));
    EXPECT_EQ(log.count(QStringLiteral("Temporary folder not deleted")), 8) << S(log);
}

TEST_F(TemplateFolderTest, ALinkedTemplateFolderIsNotFollowed)
{
    QTemporaryDir outside;
    SettingsFixture::WriteText(outside.filePath(QStringLiteral("victim/file.txt")), QStringLiteral("keep"));
    // Here the Template folder itself is the link. The slash is chopped because the link needs a
    // bare name.
    ASSERT_TRUE(QFile::link(outside.path(), Template().chopped(1)));
    TDataMgrCenter center(Sleepy());
    center.ClearTemplateFilePath();
    Pass(center);
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("victim/file.txt"))));
}

TEST_F(TemplateFolderTest, TheDaemonStopsAtOnceWhileItSleeps)
{
    QElapsedTimer timer;
    {
        TDataMgrCenter center(Sleepy());
        center.AppendTemplateDirectory(center.GetTemplateFilePath());
        // The timer starts last in the block, so it measures the destructor, which has to wake the
        // sleeping daemon and wait for its end.
        timer.start();
    }
    // An hour's sleep would end the test by its time-out; a generous bound
    // keeps loaded machines from failing it.
    EXPECT_LT(timer.elapsed(), 1000);
}

// The kill tests' fork guard names the threads it finds alive: the daemon
// is listed by its own name while it runs, resumed too, and is gone while
// it is paused.
TEST_F(TemplateFolderTest, TheDaemonThreadCarriesItsNameAndIsGoneWhilePaused)
{
    const QString daemon = QStringLiteral("DataMgrDaemon");
    TDataMgrCenter center(Sleepy());
    EXPECT_TRUE(TestSupport::OtherThreads().contains(daemon)) << TestSupport::OtherThreads().join(u',').toStdString();
    {
        // The pause lasts as long as this object. Leaving the block resumes the daemon, which the
        // check after it relies on.
        const TestSupport::TDaemonPause pause(&center);
        EXPECT_FALSE(TestSupport::ThreadsLivingOn().contains(daemon));
    }
    EXPECT_TRUE(TestSupport::OtherThreads().contains(daemon)) << TestSupport::OtherThreads().join(u',').toStdString();
}

TEST_F(TemplateFolderTest, AppendsFromASecondThreadAreNeitherLostNorTorn)
{
    constexpr int Count = 200;
    TDataMgrCenter center(Sleepy());
    QStringList folders;
    for (int i = 0; i < Count; ++i)
        folders << center.GetTemplateFilePath();

    // The second thread takes the even indexes and this one the odd ones, so no folder is queued
    // twice. The list of folders is complete by now and is only read, so it needs no lock.
    std::thread second([&] {
        for (int i = 0; i < Count; i += 2)
            center.AppendTemplateDirectory(folders.at(i));
    });
    ::pthread_setname_np(second.native_handle(), "SecondAppender");
    // Passes run while both threads append.
    for (int i = 1; i < Count; i += 2) {
        // For 200 folders this loop appends 100 and wakes the daemon at 1, 21, 41 and so on up to
        // 181, ten times in all, so that passes empty the queue while it is being filled.
        center.AppendTemplateDirectory(folders.at(i));
        if (i % 20 == 1)
            center.WakeDaemon();
    }
    // The join comes before the last pass; a folder appended after that pass began could otherwise
    // still be queued when the checks run.
    second.join();
    Pass(center);
    EXPECT_TRUE(center.TemplateDirectoryList().isEmpty());
    EXPECT_TRUE(QDir(Template()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// ---------------------------------------------------------------- pick lists

class PickListTest : public DataCenterTest {
protected:
    // One of these tests loads the Chinese texts, and clearing them keeps the next test from
    // inheriting them.
    void TearDown() override { cxClearResourceStrings(); }

    // Departments and companies as the two accounts' contacts hold them.
    TDataMgrCenterHooks Contacts()
    {
        TDataMgrCenterHooks hooks;
        hooks.DaemonInterval = 1h;
        // The hook stands in for the query on the contacts and notes each question in Asked. It
        // tells the accounts apart by the path of the database, and holds the fixture by pointer,
        // so the centre must not outlive the test.
        hooks.ContactDistinctValues = [this](TDMSQLite& db, TContactPickList list) {
            Asked << QStringLiteral("%1 %2").arg(db.DataBaseFileName().contains(QLatin1String("Cloud")) ? "cloud" : "local",
                                                 QLatin1String(ContactPickColumn(list).Column));
            if (list == pklDepartment)
                return QStringList{"Audit", "Sales Department"};
            if (list == pklCompany)
                return db.DataBaseFileName().contains(QLatin1String("Cloud")) ? QStringList{"Acme", "Kelvo"}
                                                                                : QStringList{"Acme"};
            return QStringList();
        };
        return hooks;
    }
    QStringList Asked;
};

TEST_F(PickListTest, AListIsBuiltOnceFromItsSeedThenTheCloudThenTheLocalValues)
{
    TDataMgrCenter center(Contacts());
    center.Connect();
    const QStringList& companies = center.GetCompanys();
    // Acme comes from both accounts and stays twice: building a list joins the values in order
    // without removing duplicates.
    EXPECT_EQ(companies, (QStringList{"Acme", "Kelvo", "Acme"}));
    EXPECT_EQ(&center.GetCompanys(), &companies);
    // Still one question for each account after two calls, so the second call was answered from
    // the list already built.
    EXPECT_EQ(Asked, (QStringList{"cloud Company", "local Company"}));

    EXPECT_EQ(center.GetDepartments(),
              LoadResStringList(LanguageCtr_Public::sdxFormDefaultDepartment) +
                  (QStringList{"Audit", "Sales Department", "Audit", "Sales Department"}));
    EXPECT_EQ(center.GetTechnicalPosts(), LoadResStringList(LanguageCtr_Public::sdxFormDefaultTechnicalPost));
    // Folks have neither a seed nor values from the hook, and an empty list is a valid result.
    EXPECT_TRUE(center.GetFolks().isEmpty());
}

TEST_F(PickListTest, TheSeedsAreTheChineseTexts)
{
    SetChineseTexts();
    // There is no connection and no hook here, so the lists hold their seeds alone.
    TDataMgrCenter center{TDataMgrCenterHooks{}};
    EXPECT_EQ(S(center.GetDepartments().join(',')), "采购部,销售部,开发部,服务部,管理部,制造部");
    EXPECT_EQ(S(center.GetJobTitles().join(',')), "董事长,总经理,部门经理,主管,工程师,普通职员");
    EXPECT_EQ(S(center.GetDegrees().join(',')), "博士,硕士,学士,大专,中专,高中,其它");
    EXPECT_EQ(center.GetTechnicalPosts().size(), 19);
    // First and last are joined into one string, which together with the count of 19 pins the ends
    // of the list without writing it all out.
    EXPECT_EQ(S(center.GetTechnicalPosts().first() + center.GetTechnicalPosts().last()), "正高级工程师会计员");
    EXPECT_EQ(S(center.GetCertificateNames().join(',')), "身份证,护照");
    EXPECT_TRUE(center.GetCompanys().isEmpty());
}

TEST_F(PickListTest, AHiddenAccountIsLeftOut)
{
    TDataMgrCenter center(Contacts());
    center.Connect();
    // The account is hidden before the list is first asked for, since a list is built once and
    // then kept. The hidden account is not even queried.
    center.SetCloudAccountHide(true);
    EXPECT_EQ(center.GetCompanys(), QStringList{"Acme"});
    EXPECT_EQ(Asked, QStringList{"local Company"});
}

TEST_F(PickListTest, AddOnlyExtendsABuiltListWithANewValue)
{
    TDataMgrCenter center(Contacts());
    center.Connect();
    // Nothing has been built yet, so the value is dropped. It would normally come back from the
    // database when the list is built.
    center.AddDepartment(QStringLiteral("Before"));
    EXPECT_FALSE(center.GetDepartments().contains(QStringLiteral("Before")));

    // Everything after this position was added by the calls below, so only the additions are
    // compared.
    const int built = center.GetDepartments().size();
    // Differs from the "Sales Department" already in the list only by case, so it must not be
    // added.
    center.AddDepartment(QStringLiteral("sales DEPARTMENT"));
    center.AddDepartment(QStringLiteral("Logistics"));
    center.AddDepartment(QStringLiteral("LOGISTICS"));
    center.AddDepartment(QStringLiteral("Ärger"));
    center.AddDepartment(QStringLiteral("ärger")); // only ASCII letters fold
    EXPECT_EQ(center.GetDepartments().mid(built), (QStringList{"Logistics", QStringLiteral("Ärger"), QStringLiteral("ärger")}));

    center.AddCompany(QStringLiteral("Other")); // another list, not built yet
    EXPECT_FALSE(center.GetCompanys().contains(QStringLiteral("Other")));
}

TEST_F(PickListTest, TheTaskListsAreTheOptionsListsAndAddLeavesThemAlone)
{
    TDataMgrCenterHooks hooks = Contacts();
    const QStringList contactTags{"VIP"};
    // The hook returns a pointer to a list that it does not hand over; that list has to live as
    // long as the centre may ask for it.
    hooks.ContactTags = [&] { return &contactTags; };
    TDataMgrCenter center(hooks);
    center.Connect();
    // OptionsTags gives access to the options' own list, so the change shows at once in GetTags.
    ProjectTaskOptions().OptionsTags() = QStringList{"work"};
    center.AddTag(QStringLiteral("new"));
    center.AddContext(QStringLiteral("new"));
    center.AddEnergy(QStringLiteral("new"));
    center.AddContactTag(QStringLiteral("new"));
    EXPECT_EQ(center.GetTags(), QStringList{"work"});
    EXPECT_TRUE(center.GetContexts().isEmpty());
    EXPECT_TRUE(center.GetEnergys().isEmpty());
    EXPECT_EQ(center.GetContactTags(), QStringList{"VIP"});
    // Without a hook the getter must give an empty list and not follow a missing pointer.
    EXPECT_TRUE(TDataMgrCenter(TDataMgrCenterHooks{}).GetContactTags().isEmpty());
}

// ---------------------------------------------------------------- managers

// Records its creation and its end in a shared list.
class TSlotMgr : public TDataMgrBase {
public:
    // Keeps a reference to the log and writes to it in the destructor too, so the log must be
    // declared before the centre that owns the manager.
    TSlotMgr(QStringList& log, QString name) : FLog(log), FName(std::move(name)) { FLog << "make " + FName; }
    ~TSlotMgr() override { FLog << "free " + FName; }
    QStringList& FLog;
    QString FName;
};

// A type of its own, so that a typed lookup of a slot can be seen to tell it from the other
// managers.
class TSlotTreeMgr : public TSlotMgr {
    using TSlotMgr::TSlotMgr;
};

// Adds the receiver interface that a contact-task manager must have. The bodies are empty because
// these tests look at creation and ownership, not at the updates.
class TSlotContactTaskMgr : public TSlotMgr, public ITaskSyncReceiver {
public:
    using TSlotMgr::TSlotMgr;
    void SyncUpdateTask(TDataMgrBase*) override {}
    void SyncUpdateTaskBase(TDataMgrBase*) override {}
    void SyncUpdateOrderIndex(TDataMgrBase*, TDataMgrBase*) override {}
    void SyncUpdateMoveToAddChild(bool, const QString&, const TDragTaskList&) override {}
    void SyncUpdateMoveToInsertBefore(bool, const QString&, const TDragTaskList&, const TDragTaskList&) override {}
    void SyncUpdateNewToInsertBefore(bool, const QString&, TDataMgrBase*, const TDragTaskList&) override {}
    void SyncDeleteTask(bool, const QString&, const QStringList&) override {}
};

TEST(DataCenterManagers, TreeStateManagersAreMadeAndFreedInSlotOrderAfterTheDaemonStops)
{
    QStringList log;
    TDataMgrCenterHooks hooks;
    hooks.DaemonInterval = 1h;
    TDMSQLite* given = nullptr;
    // The slots are filled out of order on purpose, so the ascending order expected in the log can
    // only come from the centre.
    for (TDataMgrSlot slot : {dmKnowledgeTree, dmFolderProjectTree, dmContactCategoryTree, dmProjectWBSTree})
        hooks.Factories[slot] = [&log, &given, slot](TDataMgrCenter& c) {
            given = c.LocalConfig();
            return std::make_unique<TSlotTreeMgr>(log, QString::number(slot));
        };
    hooks.ContactTaskFactory = [&log](TDataMgrCenter&) { return std::make_unique<TSlotContactTaskMgr>(log, "contact task"); };
    {
        TDataMgrCenter center(hooks);
        // The factories have already run when the constructor returns, and the configuration
        // module they receive exists by then, although nothing is connected.
        EXPECT_EQ(given, center.LocalConfig());
        EXPECT_NE(center.DataMgr<TSlotTreeMgr>(dmFolderProjectTree), nullptr);
        // Asking for a filled slot by the wrong type gives null, just as an empty slot does, so a
        // caller has to check the result.
        EXPECT_EQ(center.DataMgr<TSlotContactTaskMgr>(dmFolderProjectTree), nullptr);
        EXPECT_EQ(center.DataMgr(dmInbox), nullptr);
        center.GetDataMgrContactTask();
        log << "destroy";
    }
    // The managers of the slots are freed in the order they were made, and the contact-task
    // managers after them.
    EXPECT_EQ(log, (QStringList{"make 20", "make 21", "make 22", "make 23", "make contact task", "destroy", "free 20",
                                "free 21", "free 22", "free 23", "free contact task"}));
}

TEST(DataCenterManagers, AManagerWithoutTheReceiverOfItsSlotIsRefused)
{
    QStringList log;
    TDataMgrCenterHooks hooks;
    // A plain manager without the receiver interface, put in a slot that requires it.
    hooks.Factories[dmFolderProject] = [&](TDataMgrCenter&) { return std::make_unique<TSlotMgr>(log, "folders"); };
    EXPECT_THROW(TDataMgrCenter{hooks}, std::logic_error);
    // The constructor throws after the manager was made, and the manager still has to be freed,
    // although the centre's own destructor never runs.
    EXPECT_EQ(log, (QStringList{"make folders", "free folders"}));

    TDataMgrCenterHooks contactTask;
    contactTask.ContactTaskFactory = [&](TDataMgrCenter&) { return std::make_unique<TSlotMgr>(log, "plain"); };
    // This centre can be built, since its factory is first called by GetDataMgrContactTask; the
    // refusal comes there and leaves nothing in the list.
    TDataMgrCenter center(contactTask);
    EXPECT_THROW(center.GetDataMgrContactTask(), std::logic_error);
    EXPECT_TRUE(center.ContactTaskList().empty());
    EXPECT_THROW(TDataMgrCenter(TDataMgrCenterHooks{}).GetDataMgrContactTask(), std::logic_error);
}

TEST(DataCenterManagers, ContactTaskManagersAreTrackedUntilReleased)
{
    QStringList log;
    TDataMgrCenterHooks hooks;
    hooks.DaemonInterval = 1h;
    int made = 0;
    hooks.ContactTaskFactory = [&](TDataMgrCenter&) {
        return std::make_unique<TSlotContactTaskMgr>(log, QString::number(++made));
    };
    TDataMgrCenter center(hooks);
    TDataMgrBase* first = center.GetDataMgrContactTask();
    TDataMgrBase* second = center.GetDataMgrContactTask();
    EXPECT_EQ(center.ContactTaskList(), (std::vector<TDataMgrBase*>{first, second}));

    // Lives on the stack and was not made by the centre. Releasing it must do nothing, as deleting
    // it would be fatal.
    TSlotContactTaskMgr stranger(log, "stranger");
    center.ReleaseDataMgrContactTask(&stranger);
    center.ReleaseDataMgrContactTask(nullptr);
    EXPECT_EQ(center.ContactTaskList().size(), 2u);

    center.ReleaseDataMgrContactTask(first);
    EXPECT_EQ(center.ContactTaskList(), std::vector<TDataMgrBase*>{second});
    EXPECT_TRUE(log.contains("free 1"));
    // The pointer is dangling by now, so the centre may only compare it with its list and must not
    // follow it.
    center.ReleaseDataMgrContactTask(first); // a second release is harmless
    EXPECT_EQ(center.ContactTaskList().size(), 1u);
}

TEST(DataCenterManagers, OrderIndexesAreRepairedKnowledgeCategoryThenTasksLocalBeforeCloud)
{
    QStringList calls;
    TDataMgrCenterHooks hooks;
    hooks.DaemonInterval = 1h;
    // The hooks have to exist before the centre they are given to, so they hold a reference to
    // this pointer. It must be set before a repair runs.
    TDataMgrCenter* centre = nullptr;
    const auto record = [&](const char* what) {
        return [&calls, &centre, what](TDMSQLite& db) {
            // Names the database by comparing addresses with the centre's modules. A module that
            // does not belong to a repair, such as the configuration, would show up as "other".
            const char* which = &db == centre->LocalTask() || &db == centre->LocalKnowledge() ? "local"
                                : &db == centre->CloudTask() || &db == centre->CloudKnowledge() ? "cloud"
                                                                                                 : "other";
            calls << QStringLiteral("%1 %2").arg(QLatin1String(what), QLatin1String(which));
        };
    };
    hooks.CorrectContactCategoryOrderIndex = record("category");
    hooks.CorrectKnowledgeOrderIndex = record("knowledge");
    hooks.CorrectTaskOrderIndex = record("task");
    TDataMgrCenter center(hooks);
    centre = &center;
    center.CorrectOrderIndex();
    center.CorrectTaskOrderIndex();
    // CorrectOrderIndex does the knowledge and the category repairs; the tasks have a call of
    // their own. Within each repair the local account comes first.
    EXPECT_EQ(calls, (QStringList{"knowledge local", "knowledge cloud", "category local", "category cloud",
                                  "task local", "task cloud"}));

    // A failing repair ends the run with its error.
    calls.clear();
    TDataMgrCenterHooks failing = hooks;
    failing.CorrectKnowledgeOrderIndex = [](TDMSQLite&) { throw std::runtime_error("broken"); };
    TDataMgrCenter second(failing);
    // The copied hooks still look at the same pointer, so it has to name the second centre before
    // that one runs.
    centre = &second;
    EXPECT_THROW(second.CorrectOrderIndex(), std::runtime_error);
    // The failure comes in the first repair, and the empty list shows that the category repairs
    // after it were not started.
    EXPECT_EQ(calls, QStringList{});
    // Hooks that are not set are skipped without an error.
    EXPECT_NO_THROW(TDataMgrCenter(TDataMgrCenterHooks{}).CorrectOrderIndex());
    EXPECT_NO_THROW(TDataMgrCenter(TDataMgrCenterHooks{}).CorrectTaskOrderIndex());
}

TEST(DataCenterOptions, TheDefaultAccountFollowsTheGeneralOptions)
{
    QTemporaryDir dir;
    TGeneralOptions options(dir.path());
    options.SetDefaultAccount(dfaLocal);
    // The options have to be installed before the centre is made, because it reads the default
    // account in its constructor.
    SetGeneralOptions(&options);
    TDataMgrCenter center{TDataMgrCenterHooks{}};
    EXPECT_FALSE(center.CloudAccountDefault());
    options.SetDefaultAccount(dfaCloud);
    // The centre keeps the value it read, so a change of the options has no effect on it until
    // UpdateOptions is called.
    EXPECT_FALSE(center.CloudAccountDefault());
    center.UpdateOptions();
    EXPECT_TRUE(center.CloudAccountDefault());
    // Runs while the options still exist, so the global pointer is never left pointing at a
    // destroyed object.
    SetGeneralOptions(nullptr);
    EXPECT_FALSE(center.CloudAccountHide() || center.LocalAccountHide());
}

TEST(DataCenterOptions, AccountNamesAreInterfaceTexts)
{
    // Starts from the built-in English texts whatever an earlier test loaded; the same call at the
    // end leaves the process in that state again.
    cxClearResourceStrings();
    EXPECT_EQ(S(TDataMgrCenter::GetAccountName(true)), "Cloud Account");
    EXPECT_EQ(S(TDataMgrCenter::GetAccountName(false)), "Local Account");
    SetChineseTexts();
    EXPECT_EQ(S(TDataMgrCenter::GetAccountName(true)), "云同步帐户");
    EXPECT_EQ(S(TDataMgrCenter::GetAccountName(false)), "本地帐户");
    cxClearResourceStrings();
}

} // namespace
