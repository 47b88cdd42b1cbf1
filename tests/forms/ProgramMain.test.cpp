// The main block in the test process: the ways out of the start (a second
// instance, a failed self-check, a database that does not connect, the login
// gate with its real dialog, a close request from another start), a normal
// start that a close request ends, and the restore from the menu with its
// reloads.
#include "core/BusyGuard.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.Upgrade.h"
#include "core/FileTools.h"
#include "core/GeneralOptions.h"
#include "core/PasswordHash.h"
#include "core/ProgramFolder.h"
#include "core/SQLite.GlobalConfig.h"
#include "core/UnvisibleOptions.h"
#include "forms/DMIcon.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.CloseDialog.h"
#include "forms/Form.ExAppIconForm.h"
#include "forms/Form.LoginForm.h"
#include "forms/Form.MainForm.h"
#include "forms/Form.SelectAccount.h"
#include "forms/Form.SingleProgress.h"
#include "forms/Form.Workspace.h"
#include "forms/GeneralDialogOptions.h"
#include "forms/HotKeys.h"
#include "forms/ProgramMain.h"
#include "forms/SoundPlayer.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/SingleInstance.h"
#include "platform/SqlCipher.h"
#include "FormsTestSupport.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>

using namespace FormsTest;

namespace {

// Iterations for the hashes the tests store and, through the seams, for the ones the program
// makes, so both sides work at the same low cost.
constexpr int Fast = 1000;
const QString Right = QStringLiteral("Pa55-word");
const QString WrongText = QStringLiteral("密码错误");
// Expected right after the third WrongText box, not after a fourth: typing "a", "b", "c" gives
// three WrongText boxes and then this one.
const QString ShutDownText = QStringLiteral("您的密码错误次数超过3次，系统将自动关闭");

// Gives the SHA-256 of the content in hex, or "missing" when the file cannot be opened. No hex
// digest can equal that word, so in a before/after comparison a file that was removed and then
// made again shows up as a change.
QByteArray FileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Returns an empty string when the file cannot be opened, so a check that the text contains
// something fails instead of stopping the test.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A workspace that counts the reloads of the protocol.
class TCountingWorkspace : public TFmWorkspace {
public:
    using TFmWorkspace::TFmWorkspace;
    // Neither override calls the base class, so a reload of this workspace does nothing except
    // raise a counter.
    void LoadInitData() override { ++Loads; }
    void Refresh() override { ++Refreshes; }
    int Loads = 0;
    int Refreshes = 0;
};

// An editor that refuses to close while Refuse is set.
class TEditor : public TFmExAppIcon {
public:
    QString GetEditGuid() const override { return QStringLiteral("KEY"); }
    // Starts as true so that the first restore meets an editor that will not close; the test then
    // clears it to let the second restore through.
    bool Refuse = true;

protected:
    bool CloseQuery() override { return !Refuse; }
};

// A module of a later subsystem; says whether the main window still existed
// when it was freed.
class TModule : public QObject {
public:
    // Takes a reference to the fixture's Program pointer, not its value, because the destructor
    // has to see the program as it is at that later moment. Both referenced objects must outlive
    // the module.
    TModule(TProgramMain*& AProgram, QStringList& ALog) : FProgram(AProgram), FLog(ALog) {}
    // Dereferences the pointer, so the module has to be freed while TProgramMain::Run is still at
    // work: the fixture sets Program back to null soon after that call returns.
    ~TModule() override { FLog << QStringLiteral("module freed, main window %1").arg(FProgram->MainForm() ? 1 : 0); }

private:
    TProgramMain*& FProgram;
    QStringList& FLog;
};

// Runs the whole program inside the test process. SetUp points the seams at a temporary folder and
// scripted devices, a test fills WhileRunning and the modal handlers, and Run then starts the
// program and blocks until it ends. What the test can judge afterwards is the exit code, End,
// Execs, the recorded boxes and the files under Home.
class ProgramMainTest : public TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        ASSERT_FALSE(TestSupport::ShippedDir().isEmpty());
        // Only the path is settled here and nothing is installed. Tests that need an existing home
        // call Install; the others leave that to the program.
        Home = GetResolvedPath(Root.filePath(QStringLiteral("home")));
        // Lies beside the home and not in it, so the tests that walk all files of the home do not
        // meet the sockets.
        Sockets = Root.filePath(QStringLiteral("sockets"));
        QDir().mkpath(Sockets);
        QFile::setPermissions(Sockets, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The factory keeps a plain pointer to the workspace made last. Read Inbox only from
        // WhileRunning, while the main window still stands.
        Workspaces.Register(nviInbox, [this](QWidget* AParent) {
            Inbox = new TCountingWorkspace(AParent);
            return Inbox;
        });
        Seams.SocketFolder = Sockets;
        Seams.ShippedFolder = TestSupport::ShippedDir();
        Seams.PasswordIterations = Fast;
        // The main window gets pointers to members of the fixture. They stay valid because the
        // program is a local of Run and is gone before the fixture is.
        Seams.MainFormDeps = [this](TMainFormDeps& ADeps) {
            ADeps.Workspaces = &Workspaces;
            ADeps.HotKeys = &Keys;
            ADeps.SoundPlayer = &Sound;
            ADeps.Clock = &Clock;
            ADeps.IdleTime = &Idle;
            // Fixed to true so that hiding in the tray can be tested whether or not the desktop
            // has one.
            ADeps.TrayAvailable = [] { return true; };
            ADeps.StartPollThread = false;
        };
        // Stands in for the program's event loop. Execs therefore tells whether a start got as far
        // as a running main window: it stays 0 for each start that ends earlier.
        Seams.Exec = [this](TFmDaymarkMain& AMain) {
            ++Execs;
            EXPECT_TRUE(AMain.isVisible());
            EXPECT_EQ(DataMgrCenter(), Program->Center());
            // The action is queued and not called directly, so it runs once the event loop below
            // is turning. With the main window as its context, it is dropped if the window is
            // destroyed first.
            if (WhileRunning)
                QTimer::singleShot(0, &AMain, [this, &AMain] { WhileRunning(AMain); });
            // Only a program that fails to end meets this.
            QTimer watchdog;
            // After two minutes the test is marked as failed and the loop is left with 99, a code
            // that no test expects. The timer is a local, so it goes away when the loop returns in
            // time.
            watchdog.setSingleShot(true);
            QObject::connect(&watchdog, &QTimer::timeout, [] {
                ADD_FAILURE() << "the program did not end";
                QCoreApplication::exit(99);
            });
            watchdog.start(120000);
            return QApplication::exec();
        };
    }

    // Blocks until the program has ended. Everything that acts on the running program, such as
    // WhileRunning, OnModal handlers and hooks, must be set up before the call. Program is valid
    // only during it.
    int Run(const QStringList& AExtra = {})
    {
        TProgramMain program(QStringList{QStringLiteral("daymark"), QStringLiteral("--home"), Home} + AExtra, Seams);
        Program = &program;
        const int code = program.Run();
        // Copied out because the program object dies at the end of this function, while the tests
        // look at the result later.
        End = program.End();
        // Checked while the program object still exists: its Run has to take down the window and
        // the centre itself and not leave them to the destructor.
        EXPECT_EQ(program.MainForm(), nullptr);
        EXPECT_EQ(program.Center(), nullptr);
        Program = nullptr;
        return code;
    }

    // Another start's request, as TSingleInstance delivers it.
    bool Send(const QByteArray& ARequest)
    {
        // Must use the same home and the same socket folder as the running program, or it would
        // find no instance there and start as the first one. The result is true only if a running
        // instance was found.
        TSingleInstance other(Home);
        other.SetSocketFolder(Sockets);
        return other.Start(ARequest, 5000) == TSingleInstance::siAlreadyRunning;
    }

    // A failed ASSERT leaves only this function, not the test that called it; the test is marked
    // as failed but goes on.
    void Install()
    {
        QString error;
        ASSERT_TRUE(InstallProgramFolder(Home, TestSupport::ShippedDir(), &error)) << error.toStdString();
    }

    // Installs the home with this login password stored.
    void InstallWithPassword(const QString& AStored)
    {
        // No start of the program has worked on this new database yet, so the upgrade is called
        // here before the password is saved. The text is stored as given, which lets a test store
        // a hash, clear text or blanks.
        Install();
        TDMSQLite db;
        db.Connect(Path(QStringLiteral("Data/Cloud/Task.db")), true);
        UpgradeTaskDatabase(db);
        TSQLiteGlobalConfig(&db).Save(AStored);
    }

    // Reads the database over a connection of its own, so it shows what is really in the file
    // after Run and not what the program held in memory.
    QString StoredPassword()
    {
        TDMSQLite db;
        db.Connect(Path(QStringLiteral("Data/Cloud/Task.db")), true);
        TSQLiteGlobalConfig config(&db);
        config.Load();
        return config.FLoginPassword->AsString();
    }

    QString Path(const QString& ARelative) const { return Home + QLatin1Char('/') + ARelative; }
    // Installing the folder does not make this file, so on a newly installed home its presence
    // shows that the run saved its settings, even if the start failed.
    bool HiddenOptionsSaved() const { return QFileInfo(Path(QStringLiteral("Config/UnvisibleOptions.ini"))).isFile(); }

    // The user types each text into the login dialog and presses "登录".
    static void TypeAndLogin(const QStringList& ATexts)
    {
        // Only leaves a handler for the dialog to come, so it is called before Run. The texts are
        // captured by value because the handler runs after this function has returned.
        OnModal<TFmLogin>([ATexts](TFmLogin* ADialog) {
            for (const QString& text : ATexts) {
                // Once the dialog has a result, the remaining texts are not typed into a window
                // that is about to close.
                if (ADialog->ModalResult() != mrNone)
                    break;
                // Typing appends to what is in the field: without this, "wrong" followed by the
                // right password could be entered as "wrongPa55-word".
                ADialog->edtLoginPassword->clear();
                QTest::keyClicks(ADialog->edtLoginPassword, text);
                QTest::mouseClick(ADialog->btnOk, Qt::LeftButton);
            }
        });
    }

    QTemporaryDir Root;
    QString Home;
    QString Sockets;
    TProgramSeams Seams;
    TProgramMain* Program = nullptr;
    // Run overwrites this with the way the program ended.
    TProgramEnd End = TProgramEnd::Running;
    int Execs = 0;
    // Stays set from one Run to the next. When it is empty, something else has to end the program,
    // or the watchdog does.
    std::function<void(TFmDaymarkMain&)> WhileRunning;
    TWorkspaceRegistry Workspaces;
    TCountingWorkspace* Inbox = nullptr;
    TScriptedHotKeys Keys;
    TScriptedSoundPlayer Sound;
    Platform::TFixedClock Clock{QDateTime(QDate(2024, 9, 17), QTime(10, 0))};
    Platform::TFixedIdleTime Idle{0};
};

} // namespace

// Install is not called, so the program meets a home that does not exist yet and has to fill it
// itself. The test then follows one whole life of the program, from the first files to the
// released socket.
TEST_F(ProgramMainTest, AFreshHomeIsInstalledAndACloseRequestEndsTheProgram)
{
    QStringList log;
    // The hook list is global and this entry holds a reference to a local of the test, so it has
    // to be cleared before the test returns.
    ProgramHooks().Modules.push_back([this, &log](TFmDaymarkMain&) {
        log << QStringLiteral("module made, centre %1").arg(DataMgrCenter() ? 1 : 0);
        return std::make_unique<TModule>(Program, log);
    });
    WhileRunning = [&](TFmDaymarkMain& AMain) {
        // Captions stand as they are: no application name is appended to
        // them (a display name set would be).
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
        EXPECT_EQ(AMain.windowTitle(), QStringLiteral("Daymark时间管理"));
        EXPECT_NE(DMIcon(), nullptr);
        EXPECT_NE(EditFormMgrCenter(), nullptr); // the loading window ran the pools' step
        EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Template"))).isDir());
        EXPECT_FALSE(AMain.DeviceTag().isEmpty());
        EXPECT_TRUE(Send("close"));
    };
    EXPECT_EQ(Run(), 0);
    ProgramHooks().Modules.clear();

    EXPECT_EQ(End, TProgramEnd::Normal);
    EXPECT_EQ(Execs, 1);
    // The order matters: the centre exists before a module is made, and the module is freed while
    // the main window still stands. One entry for each also shows that the factory ran once.
    EXPECT_EQ(log, (QStringList{"module made, centre 1", "module freed, main window 1"}));
    // A file that does not exist has size 0 as well, so this covers both missing and empty files.
    for (const QString& file : RequiredFiles())
        EXPECT_GT(QFileInfo(Path(file)).size(), 0) << file.toStdString();
    EXPECT_TRUE(HiddenOptionsSaved());
    const QString written = ReadText(Path(QStringLiteral("Config/Daymark.log")));
    EXPECT_TRUE(written.contains("Daymark started")) << written.toStdString();
    EXPECT_TRUE(written.contains("Another start asked the program to end"));
    EXPECT_TRUE(written.contains("Daymark ended"));
    EXPECT_TRUE(Boxes().Asked.isEmpty()) << Boxes().Texts().join(' ').toStdString();
    EXPECT_EQ(DataMgrCenter(), nullptr);
    EXPECT_EQ(EditFormMgrCenter(), nullptr);
    // The socket went with the program: the next start is the first again.
    TSingleInstance next(Home);
    next.SetSocketFolder(Sockets);
    EXPECT_EQ(next.Start(), TSingleInstance::siFirst);
}

// The running instance holds the lock in its program folder; a second start
// on that folder asks it to show itself and ends, touching no database and
// no settings file.
TEST_F(ProgramMainTest, ASecondStartAsksTheFirstToShowItselfAndTouchesNothing)
{
    Install();
    // Plays the running program. It is started before the files are recorded, so whatever it puts
    // into the home is in both lists.
    TSingleInstance first(Home);
    first.SetSocketFolder(Sockets);
    ASSERT_EQ(first.Start(), TSingleInstance::siFirst);
    // Has to be connected before Run, as the request arrives while the second start is still going
    // on.
    QSignalSpy shown(&first, &TSingleInstance::ShowRequested);
    QStringList before;
    QDirIterator it(Home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Path and hash together make added, removed and renamed files show up, not only changed
        // contents.
        before << path + QLatin1Char(' ') + QString::fromLatin1(FileHash(path));
    }
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(End, TProgramEnd::SecondInstance);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(Execs, 0);
    QStringList after;
    QDirIterator again(Home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (again.hasNext()) {
        const QString path = again.next();
        after << path + QLatin1Char(' ') + QString::fromLatin1(FileHash(path));
    }
    // The directory iterator promises no order, so two walks over the same files may list them
    // differently.
    before.sort();
    after.sort();
    EXPECT_EQ(after, before);
    EXPECT_TRUE(Boxes().Asked.isEmpty());
}

// A home that is wholly absent gets installed, but one with a gap is refused and not repaired.
// Each required file is tried twice, once removed and once with size 0, and each round starts from
// a new installation.
TEST_F(ProgramMainTest, AMissingOrEmptyRequiredFileEndsTheStartWithoutTouchingTheDatabases)
{
    for (const QString& file : RequiredFiles()) {
        for (const bool remove : {true, false}) {
            SCOPED_TRACE(file.toStdString() + (remove ? " removed" : " emptied"));
            QDir(Home).removeRecursively();
            Install();
            if (remove) {
                ASSERT_TRUE(QFile::remove(Path(file)));
            } else {
                QFile emptied(Path(file));
                ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
            }
            // Covers all required files and not just the one tampered with. A removed file counts
            // as "missing" in both lists, so the comparison also fails if the program puts it
            // back.
            QList<QByteArray> before;
            for (const QString& f : RequiredFiles())
                before << FileHash(Path(f));
            // The recorded boxes pile up over the rounds, and the check below expects exactly one.
            Boxes().Asked.clear();

            EXPECT_EQ(Run(), 1);
            EXPECT_EQ(End, TProgramEnd::Failure);
            ASSERT_EQ(Boxes().Asked.size(), 1);
            EXPECT_EQ(Boxes().Asked.at(0).Caption, QStringLiteral("提示"));
            EXPECT_EQ(Boxes().Asked.at(0).Text, QStringLiteral("程序缺少文件，无法启动！"));
            EXPECT_EQ(Boxes().Asked.at(0).Icon, TMsgIcon::Information);
            QList<QByteArray> after;
            for (const QString& f : RequiredFiles())
                after << FileHash(Path(f));
            EXPECT_EQ(after, before);
            // The start ends here before the point where settings are saved, unlike the failures
            // in the tests below, which do save them.
            EXPECT_FALSE(HiddenOptionsSaved());
        }
    }
    EXPECT_EQ(Execs, 0);
}

// A file that is no database (here its header is gone) is damaged as far
// as the user can tell: the box names it and offers the restore of its
// account (here without a backup, which it says), and the file stays as it
// was.
TEST_F(ProgramMainTest, ADatabaseThatDoesNotOpenIsNamedInChineseAndTheSettingsAreStillSaved)
{
    Install();
    const QString broken = Path(QStringLiteral("Data/Local/Knowledge.db"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is neither missing nor empty, so the check of the required files has no reason
        // to stop the start; the failure comes only when the database is opened.
        file.write(QByteArray(4096, 'x'));
    }
    const QByteArray before = FileHash(broken);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(End, TProgramEnd::Failure);
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(Boxes().Asked.at(0).Caption, QStringLiteral("错误"));
    EXPECT_EQ(Boxes().Asked.at(0).Icon, TMsgIcon::Error);
    // The first argument fills both places marked %1, the damaged file's path. The second is the
    // folder searched for automatic backups, the third the folder in which the old files would be
    // kept.
    EXPECT_EQ(Boxes().Asked.at(0).Text,
              QStringLiteral("数据库“%1”已损坏，程序无法启动！\n\n没有找到本地帐户的备份（“%2”中没有自动备份），已损坏的文件原样保留在"
                             "“%1”。如果您在别处有备份文件，点“还原数据…”选择它：先检查备份，再把帐户现在的数据文件移到“%3”"
                             "中新建的文件夹里保留，然后用还原的数据启动程序。\n\n不用备份也可以：再次启动程序时会提示这个数据库，"
                             "点“继续”即修复它（无法修复的则放到一边），然后照常启动。")
                  .arg(broken, Path(QStringLiteral("AutoBakDirectory/本地帐户")), Path(QStringLiteral("Data/Local"))));
    EXPECT_EQ(FileHash(broken), before);
    EXPECT_TRUE(HiddenOptionsSaved());
    EXPECT_EQ(Execs, 0);
    EXPECT_EQ(DataMgrCenter(), nullptr);
}

// A main window that cannot be made (a loading step failed) is a start-up
// failure: one box in the user's words (a database error without its
// statement, which the log keeps), exit code 1, no window shown and no
// module made.
TEST_F(ProgramMainTest, AMainWindowThatCannotBeMadeEndsTheStart)
{
    Install();
    // The step throws while the main window is being loaded. The path in the error is invented, so
    // finding it in the box proves that the text is built from the exception and not from the
    // program's own home.
    LoadStepRegistry().Register(lspLoadDream, QStringLiteral("LoadDream"), [] {
        throw Platform::TSqlError(SQLITE_BUSY, "database is locked", "SELECT * FROM Dream", "/x/Data/Local/Task.db");
    });
    int modules = 0;
    ProgramHooks().Modules.push_back([&modules](TFmDaymarkMain&) {
        ++modules;
        return std::unique_ptr<QObject>();
    });
    // Both registries are global, and the module hook refers to a local. The guard empties them on
    // each way out of the test.
    const auto clear = qScopeGuard([] {
        LoadStepRegistry().Clear();
        ProgramHooks().Modules.clear();
    });
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(End, TProgramEnd::Failure);
    EXPECT_EQ(Execs, 0);
    EXPECT_EQ(modules, 0);
    EXPECT_EQ(Boxes().Texts(), QStringList{"程序无法启动：数据库“/x/Data/Local/Task.db”出错：文件正被其他程序使用"});
    const QString log = ReadText(Path(QStringLiteral("Config/Daymark.log")));
    EXPECT_TRUE(log.contains("Loading step LoadDream failed: database is locked [SELECT * FROM Dream]"))
        << log.toStdString();
    // The check before this one found text in the log, so the line is really absent and the file
    // was not merely unreadable.
    EXPECT_FALSE(log.contains("Daymark started"));
    EXPECT_TRUE(HiddenOptionsSaved());
    EXPECT_EQ(DataMgrCenter(), nullptr);
}

// A restore that a killed run left decided is completed before anything
// opens the databases; one that cannot be completed stops the start, as the
// account would open half old, half restored.
TEST_F(ProgramMainTest, ARestoreLeftHalfDoneIsFinishedBeforeTheDatabasesOpen)
{
    const QString live = Path(QStringLiteral("Data/Local/Task.db"));
    const QString fresh = live + QStringLiteral(".restore-new");
    // The marker says that the restore was decided. A start that finds it has to put the
    // ".restore-new" file in the place of the live one.
    const QString marker = Path(QStringLiteral("Data/Local/Restore.commit"));
    for (const bool finishable : {true, false}) {
        SCOPED_TRACE(finishable ? "finishable" : "blocked");
        QDir(Home).removeRecursively();
        Install();
        if (finishable) {
            ASSERT_TRUE(QFile::copy(live, fresh));
            Platform::TSqlDatabase db;
            db.Open(fresh, TDMSQLite::DatabaseKey());
            // This row exists only in the new file. If the running program finds it in the local
            // account, the new file has become the live one.
            db.ExecScript(QStringLiteral("INSERT INTO Task (TaskID, Subject) VALUES ('RESTORED', 'r');"));
        } else {
            ASSERT_TRUE(QDir().mkpath(fresh)); // cannot be renamed over the live file
        }
        {
            // The inner scope closes the file, so its content is on disk before the program
            // starts.
            QFile file(marker);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("commit\n");
        }
        Boxes().Asked.clear();
        WhileRunning = [this](TFmDaymarkMain&) {
            TSQLiteQuery q;
            Program->Center()->LocalTask()->SQLOpen(q, QStringLiteral("SELECT count(*) FROM Task WHERE TaskID = 'RESTORED'"));
            EXPECT_EQ(q.Field(0)->AsInteger(), 1);
            EXPECT_TRUE(Send("close"));
        };
        const int code = Run();
        if (finishable) {
            EXPECT_EQ(code, 0);
            // Both have to be gone, or the next start would take the restore for unfinished again.
            EXPECT_FALSE(QFileInfo::exists(marker));
            EXPECT_FALSE(QFileInfo::exists(fresh));
        } else {
            EXPECT_EQ(code, 1);
            ASSERT_EQ(Boxes().Asked.size(), 1);
            EXPECT_EQ(Boxes().Asked.at(0).Text,
                      QStringLiteral("无法完成上次对“%1”的数据还原，程序无法启动！").arg(Path(QStringLiteral("Data/Local"))));
            EXPECT_TRUE(QFileInfo::exists(marker)); // left for the next start
        }
    }
}

TEST_F(ProgramMainTest, TheLoginGateEndsOrOpensTheProgram)
{
    const QString stored = PasswordHash::Hash(Right, Fast);
    // Each case gives the stored password, what the user does and the expected outcome; Boxes
    // lists the message texts in order. A refused or cancelled login ends with code 2. Where User
    // does nothing, no dialog may appear: a stored password of three blanks counts as none, and
    // automatic login passes by itself.
    const struct {
        const char* Name;
        QString Stored;
        bool AutoLogin;
        std::function<void()> User;
        TProgramEnd End;
        int Code;
        QStringList Boxes;
    } cases[] = {
        {"three wrong passwords, then OK with the right one", stored, false,
         [] { TypeAndLogin({"a", "b", "c", Right}); }, TProgramEnd::LoginRefused, 2,
         {WrongText, WrongText, WrongText, ShutDownText}},
        {"the right password", stored, false, [] { TypeAndLogin({"wrong", Right}); }, TProgramEnd::Normal, 0,
         {WrongText}},
        {"cancelled", stored, false,
         [] { OnModal<TFmLogin>([](TFmLogin* d) { QTest::mouseClick(d->btnCancel, Qt::LeftButton); }); },
         TProgramEnd::LoginRefused, 2, {}},
        {"automatic login with the remembered password", stored, true, [] {}, TProgramEnd::Normal, 0, {}},
        {"a password of blanks", QStringLiteral("   "), false, [] {}, TProgramEnd::Normal, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Home).removeRecursively();
        InstallWithPassword(c.Stored);
        if (c.AutoLogin) {
            TGeneralOptions options(Home + QLatin1Char('/'));
            options.Load();
            TGeneralDialogOptions dialog(options);
            dialog.SetAutoLogin(true);
            dialog.SetRememberPassword(true);
            // What is remembered is the stored value itself, here the hash, and not the word the
            // user would type.
            dialog.SetRememberedPassword(c.Stored);
            dialog.Save();
        }
        Boxes().Asked.clear();
        Execs = 0;
        WhileRunning = [this](TFmDaymarkMain&) { EXPECT_TRUE(Send("close")); };
        // Leaves the handler for the login dialog, so it has to come before Run, which blocks.
        c.User();
        EXPECT_EQ(Run(), c.Code);
        EXPECT_EQ(End, c.End);
        EXPECT_EQ(Execs, c.End == TProgramEnd::Normal ? 1 : 0);
        EXPECT_EQ(Boxes().Texts(), c.Boxes);
        EXPECT_TRUE(HiddenOptionsSaved());
        // No way through the login may alter a stored hash or the blanks; only a clear-text
        // password is replaced, as the next test shows.
        EXPECT_EQ(StoredPassword(), c.Stored);
    }
}

TEST_F(ProgramMainTest, AClearTextPasswordIsReplacedByItsHashOnceTheUserGotIn)
{
    InstallWithPassword(QStringLiteral("abc"));
    TypeAndLogin({QStringLiteral("abc")});
    WhileRunning = [this](TFmDaymarkMain&) { EXPECT_TRUE(Send("close")); };
    EXPECT_EQ(Run(), 0);
    const QString stored = StoredPassword();
    EXPECT_TRUE(PasswordHash::IsHashed(stored)) << stored.toStdString();
    // IsHashed alone would also accept the hash of some other word; this ties the stored value to
    // "abc".
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("abc"), stored));
}

TEST_F(ProgramMainTest, ACloseRequestDuringTheLoginEndsTheStart)
{
    InstallWithPassword(PasswordHash::Hash(Right, Fast));
    // The handler presses no button, so it is the request that has to close the dialog. The result
    // is CloseRequested with code 0, whereas a login cancelled by the user gives LoginRefused with
    // code 2.
    OnModal<TFmLogin>([this](TFmLogin*) { EXPECT_TRUE(Send("close")); });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(End, TProgramEnd::CloseRequested);
    EXPECT_EQ(Execs, 0);
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    EXPECT_TRUE(HiddenOptionsSaved());
}

TEST_F(ProgramMainTest, ACloseRequestWhileTheLoadingWindowRunsClosesTheNewWindow)
{
    // The request arrives before the main window is ready and must not be lost. WhileRunning is
    // not set, so nothing else ends the program: the window still reaches the event loop, Execs is
    // 1, and the end is a normal one.
    LoadStepRegistry().Register(lspLoadDream, QStringLiteral("another start"), [this] { EXPECT_TRUE(Send("close")); });
    EXPECT_EQ(Run(), 0);
    LoadStepRegistry().Clear();
    EXPECT_EQ(End, TProgramEnd::Normal);
    EXPECT_EQ(Execs, 1);
    EXPECT_TRUE(ReadText(Path(QStringLiteral("Config/Daymark.log"))).contains("Daymark ended"));
}

// A restore from the menu: refused while an editor stays open, otherwise
// the data is reloaded from the restored files.
TEST_F(ProgramMainTest, ARestoreClosesTheEditorsAndReloadsWhatIsLoaded)
{
    // The registration is global; the empty factory at the end of the test takes it back.
    RegisterEditForm(efkTask, [] { return new TEditor; });
    QStringList reloads;
    // Records the state at the moment of the reload: the database has to be connected again by
    // then, and the progress window still has to be up.
    DataMgrCenterHooks().Reloads.push_back([&](TDataMgrCenter& ACenter) {
        const bool progressShown = Program->MainForm()->findChild<TFmSingleProgress*>() != nullptr;
        reloads << QStringLiteral("reload, connected %1, progress %2")
                       .arg(ACenter.LocalTask()->Connected())
                       .arg(progressShown);
    });
    const auto taskCount = [](TDataMgrCenter& ACenter) {
        TSQLiteQuery q;
        ACenter.LocalTask()->SQLOpen(q, QStringLiteral("SELECT count(*) FROM Task"));
        return q.Field(0)->AsInteger();
    };
    WhileRunning = [&](TFmDaymarkMain& AMain) {
        TDataMgrCenter& center = *Program->Center();
        const QString backup = Root.filePath(QStringLiteral("local.bak"));
        // The backup is taken before the row is inserted, so the count tells which data is live: 1
        // after the insert, still 1 after the refused restore, 0 after the one that succeeds. The
        // first argument selects the account, false for the local one and true for the cloud.
        Program->BackupDataBase(false, backup);
        center.LocalTask()->SQLExce(QStringLiteral(
            "INSERT INTO Task (TaskID, Subject, GTDType, CreateDT, UpdateDT, ClientModify, DeleteFlag) "
            "VALUES ('T1', 'new', 6, 0, 0, 1, 0)"));
        ASSERT_EQ(taskCount(center), 1);

        // Closing may delete the editor, and the guarded pointer turns null in that case. The
        // check after the restore accepts a deleted editor as well as a hidden one.
        QPointer<TFmExAppIcon> editor = EditFormMgrCenter()->FTaskEditFormMgr->GetEditForm();
        ASSERT_NE(editor, nullptr);
        editor->show();
        try {
            Program->RestoreDataBase(false, backup);
            ADD_FAILURE() << "the restore went ahead with an editor open";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("请先关闭正在编辑的窗口"));
        }
        EXPECT_EQ(taskCount(center), 1);
        // The refusal has to come before any work: the data is as it was and no reload has begun.
        EXPECT_TRUE(reloads.isEmpty());

        static_cast<TEditor*>(editor.data())->Refuse = false;
        EXPECT_EQ(Program->RestoreDataBase(false, backup), rrSuccess);
        EXPECT_TRUE(!editor || !editor->isVisible());
        EXPECT_EQ(taskCount(center), 0);
        EXPECT_EQ(reloads, QStringList{"reload, connected 1, progress 1"});
        ASSERT_NE(Inbox, nullptr);
        // The counters run from the making of the workspace, so they also show that the start
        // itself called neither method.
        EXPECT_EQ(Inbox->Refreshes, 1);
        EXPECT_EQ(Inbox->Loads, 1);
        EXPECT_EQ(AMain.findChild<TFmSingleProgress*>(), nullptr);
        AMain.CloseMainForm();
    };
    EXPECT_EQ(Run(), 0);
    DataMgrCenterHooks().Reloads.clear();
    RegisterEditForm(efkTask, {});
}

TEST_F(ProgramMainTest, AReloadThatFailsAfterARestoreSaysTheDataWasRestored)
{
    // The restore has already succeeded when this throws. The message must therefore say that the
    // data was restored, with the cause in brackets, so that the user restarts the program and
    // does not restore again.
    DataMgrCenterHooks().Reloads.push_back([](TDataMgrCenter&) { throw std::runtime_error("out of memory"); });
    WhileRunning = [&](TFmDaymarkMain& AMain) {
        const QString backup = Root.filePath(QStringLiteral("cloud.bak"));
        Program->BackupDataBase(true, backup);
        try {
            Program->RestoreDataBase(true, backup);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("数据已还原，但重新载入失败（out of memory），请重新启动软件"));
        }
        AMain.CloseMainForm();
    };
    EXPECT_EQ(Run(), 0);
    DataMgrCenterHooks().Reloads.clear();
}

// "close" from another start ends the program as Exit does, whatever it is
// doing: a dialog or box that is open is closed as cancelled first, a
// window hidden in the tray ends all the same, and an operation under the
// busy guard is finished before the end. Each ends with 0 soon after the
// request, the settings saved as a normal end saves them. (The login
// window and the loading window have their own tests above.)
TEST_F(ProgramMainTest, ACloseRequestEndsTheProgramInEveryState)
{
    // Started anew by each request, so the check after Run measures the time from the request to
    // the end of the program and leaves out the start.
    QElapsedTimer sent;
    const auto send = [&] {
        sent.start();
        EXPECT_TRUE(Send("close"));
    };
    // The fixture's boxes only record what was asked and open no window. The state with an open
    // message box needs a real modal one, so it swaps these in and puts the recording ones back
    // once the box has closed.
    TQtMessageBoxes realBoxes;
    struct TState {
        const char* Name;
        std::function<void(TFmDaymarkMain&)> Enter;
    };
    const TState states[] = {
        {"the close dialog open",
         [&](TFmDaymarkMain& AMain) {
             GeneralOptions().SetShowCloseDialog(true);
             // The handler is set before the window is closed, because close() does not return
             // until the dialog has gone.
             OnModal<TFmCloseDialog>([&](TFmCloseDialog*) { send(); });
             AMain.close();
         }},
        {"the account dialog of a backup open",
         [&](TFmDaymarkMain& AMain) {
             OnModal<TFmSelectAccount>([&](TFmSelectAccount*) { send(); });
             AMain.Backup();
         }},
        {"a message box open",
         [&](TFmDaymarkMain& AMain) {
             SetMessageBoxes(&realBoxes);
             OnModal<QMessageBox>([&](QMessageBox*) { send(); });
             InfoBox(&AMain, QStringLiteral("提示"));
             SetMessageBoxes(&Boxes());
         }},
        {"hidden in the tray",
         [&](TFmDaymarkMain& AMain) {
             GeneralOptions().SetShowCloseDialog(false);
             GeneralOptions().SetCloseDialogType(cdHide);
             AMain.close();
             EXPECT_FALSE(AMain.isVisible());
             send();
         }},
        {"an operation under the busy guard",
         [&](TFmDaymarkMain& AMain) {
             // The request comes at once, but the loop goes on for 300 ms with the guard held. The
             // window has to be still there afterwards; the guard is released when this function
             // returns, and only then may the program end.
             TBusyGuard busy(TBusyKind::Backup);
             ASSERT_TRUE(busy.Acquired());
             // The operation lets events run, as its progress window does.
             QEventLoop working;
             QTimer::singleShot(0, &working, [&] { send(); });
             QTimer::singleShot(300, &working, &QEventLoop::quit);
             working.exec();
             EXPECT_TRUE(AMain.isVisible()); // the end waits for it
         }},
    };
    // The states run one after the other on the same home, so options saved by one are still there
    // for the next. A state that depends on a close option sets it itself.
    for (const TState& state : states) {
        SCOPED_TRACE(state.Name);
        WhileRunning = state.Enter;
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(End, TProgramEnd::Normal);
        EXPECT_LT(sent.elapsed(), 5000);
        EXPECT_TRUE(HiddenOptionsSaved());
        EXPECT_TRUE(ReadText(Path(QStringLiteral("Config/UnvisibleOptions.ini"))).contains("MainFormInboxIndex"));
        EXPECT_TRUE(ReadText(Path(QStringLiteral("Config/Daymark.log"))).contains("Daymark ended"));
        // A dialog left open by one state would block the windows of the next.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// Every file and folder the program makes is the user's alone, whatever
// umask it was started with: the installed folder, the log, the settings,
// the attachment and template folders, and backups with their folders.
TEST_F(ProgramMainTest, EverythingTheProgramMakesIsUserOnlyUnderUmask022)
{
    // The call sets the mask and returns the old one, which is kept to be put back at the end of
    // the test.
    const mode_t before = ::umask(022);
    // Placed inside the home so that the walk over the home also checks the backups and their
    // folders.
    const QString backups = Root.filePath(QStringLiteral("home/backups"));
    WhileRunning = [&](TFmDaymarkMain&) {
        // Only what the user exports keeps the mask the start was given.
        EXPECT_EQ(UserFileCreationMask(), mode_t(022));
        // 0777 without the bits of 022 is 0755. The program must have kept the mask it was started
        // with, although its own files are made without any rights for others.
        EXPECT_EQ(NewFileMode(true), mode_t(0755));
        Program->BackupDataBase(false, Path(QStringLiteral("manual.bak")));
        Program->Center()->AutoBackDatabase(true, TDataMgrCenter::GetAccountName(true), 3);
        Program->Center()->GetTemplateFilePath();
        TDataMgrCenter::WriteLog(QStringLiteral("a line"));
        EXPECT_TRUE(Send("close"));
    };
    // Runs in the test itself with the mask still at 022, so the installation has to restrict the
    // rights on its own and cannot rely on a mask set by the program.
    Install();
    {
        TGeneralOptions options(Home + QLatin1Char('/'));
        options.Load();
        options.SetAutoBakDirectory(backups);
        options.Save();
    }
    EXPECT_EQ(Run(), 0);
    // One call does two things: it restores the mask of the test process and returns the one in
    // force until now, which has to be 022 again after the program has ended.
    EXPECT_EQ(::umask(before), mode_t(022)); // the start's own mask ended with it
    QStringList open;
    QDirIterator it(Home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int entries = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        // Looks at a link itself and not at its target. Links are then left out below, as their
        // own mode bits do not control access.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        ++entries;
        // 077 covers all rights of the group and of others: 0600 passes, while 0644 leaves 044 and
        // is listed with its mode in octal.
        if (!S_ISLNK(st.st_mode) && (st.st_mode & 077) != 0)
            open << QStringLiteral("%1 %2").arg(path).arg(st.st_mode & 07777, 0, 8);
    }
    EXPECT_TRUE(open.isEmpty()) << open.join('\n').toStdString();
    // An empty or nearly empty walk would find nothing to complain about, so this makes sure that
    // there was something to check.
    EXPECT_GT(entries, 20);
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("manual.bak"))).isFile());
    EXPECT_FALSE(QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Data/Local/文件"))).isDir());
}
