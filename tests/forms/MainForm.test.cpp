// The main window in a real widget tree: navigation, workspaces, menus,
// tray, close logic, messages, hot keys, sound, placement and the commands
// that other subsystems fill through hooks.
#include "core/AutoUpdate.h"
#include "core/GeneralOptions.h"
#include "core/MainFormLogic.h"
#include "core/PasswordHash.h"
#include "core/ShortCut.h"
#include "core/UnvisibleOptions.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "forms/FileDialogs.h"
#include "forms/Form.About.h"
#include "forms/Form.CloseDialog.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.EnterPassword.h"
#include "forms/Form.MainForm.h"
#include "forms/Form.SelectAccount.h"
#include "forms/Form.SoftLoadProgress.h"
#include "forms/Form.Workspace.h"
#include "forms/HotKeys.h"
#include "forms/NavigationBar.h"
#include "forms/SoundPlayer.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/SqlCipher.h"
#include "FormsTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <sqlcipher/sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>

using namespace FormsTest;

namespace {

const QSize Screen(1920, 1080);
const QDateTime Now(QDate(2024, 9, 17), QTime(10, 0));

// A workspace that records the calls of the protocol in a shared log.
class TFakeWorkspace : public TFmWorkspace {
public:
    TFakeWorkspace(const QString& AName, QStringList& ALog, QWidget* AParent)
        : TFmWorkspace(AParent), Name(AName), Log(ALog)
    {
        setObjectName(AName);
    }
    void LoadInitData() override
    {
        Log << Name + QStringLiteral(".LoadInitData");
        if (Load)
            Load();
    }
    void ActivatePage() override { Log << Name + QStringLiteral(".ActivatePage"); }
    void LeftShow() override { Log << Name + QStringLiteral(".LeftShow"); }
    void LeavePage() override { Log << Name + QStringLiteral(".LeavePage"); }
    bool CloseFindForm() override
    {
        Log << Name + QStringLiteral(".CloseFindForm");
        return CanLeave;
    }
    void Refresh() override { Log << Name + QStringLiteral(".Refresh"); }
    void LoadCurrentData() override { Log << Name + QStringLiteral(".LoadCurrentData"); }
    bool RunNewItemCommand(TGTDType AKind) override
    {
        Log << Name + QStringLiteral(".New%1").arg(static_cast<int>(AKind));
        return true;
    }
    bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) override
    {
        if (Parent.isEmpty())
            return false;
        AParentID = Parent;
        ACloudAccount = false;
        return true;
    }
    void ShowRecord(bool ACloudAccount, const QString& AKey) override
    {
        Log << Name + QStringLiteral(".ShowRecord %1 %2").arg(ACloudAccount).arg(AKey);
    }

    QString Name;
    QStringList& Log;
    bool CanLeave = true;
    QString Parent;
    // Runs in LoadInitData (and may raise there).
    std::function<void()> Load;
};

class TRecordingStarter : public IProcessStarter {
public:
    bool StartDetached(const QString& AProgram, const QStringList& AArguments, const QString&) override
    {
        Started << AProgram + QLatin1Char(' ') + AArguments.join(QLatin1Char(' '));
        return true;
    }
    QStringList Started;
};

// An editor window that may refuse to close.
class TEditor : public TFmExAppIcon {
public:
    QString GetEditGuid() const override { return QStringLiteral("KEY"); }
    bool Refuse = true;

protected:
    bool CloseQuery() override { return !Refuse; }
};

QList<QAction*> AllActions(QMenu* AMenu)
{
    QList<QAction*> actions;
    for (QAction* action : AMenu->actions()) {
        if (action->menu())
            actions += AllActions(action->menu());
        else if (!action->isSeparator())
            actions << action;
    }
    return actions;
}

QStringList Texts(const QList<QAction*>& AActions)
{
    QStringList texts;
    for (QAction* action : AActions)
        texts << action->text();
    return texts;
}

QString ItemName(TNavigationItem AItem)
{
    static const char* const names[] = {"CloudSync", "Inbox",   "Project", "NextAction", "Calendar", "Contact",
                                        "Knowledge", "Diary",   "Remind",  "Notandum",   "Recycle"};
    return QString::fromLatin1(names[AItem]);
}

class MainFormTest : public TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        SetFileDialogs(&Dialogs);
        General = std::make_unique<TGeneralOptions>(Dir.path());
        General->Load();
        Unvisible = std::make_unique<TUnvisibleOptions>(Dir.path());
        Unvisible->Load(Screen);
        Icons = std::make_unique<TDMIcon>(IconOptions);
        for (int i = nviInbox; i < nviCount; ++i) {
            const auto item = static_cast<TNavigationItem>(i);
            Registry.Register(item, [this, item](QWidget* parent) {
                auto* w = new TFakeWorkspace(ItemName(item), Log, parent);
                w->Load = Loads[item];
                Fakes[item] = w;
                return w;
            });
        }
        Deps.GeneralOptions = General.get();
        Deps.UnvisibleOptions = Unvisible.get();
        Deps.ProgramFolder = Dir.path() + QLatin1Char('/');
        Deps.Workspaces = &Registry;
        Deps.LoadSteps = &Steps;
        Deps.HotKeys = &Keys;
        Deps.SoundPlayer = &Sound;
        Deps.ProcessStarter = &Starter;
        Deps.Clock = &Clock;
        Deps.IdleTime = &Idle;
        Deps.TrayAvailable = [] { return true; };
        Deps.Log = [this](const QString& line) { Logs << line; };
        Deps.QuitOnClose = false;
    }
    void TearDown() override
    {
        Main.reset();
        SetFileDialogs(nullptr);
        TFormsTest::TearDown();
    }

    TFmDaymarkMain& Make()
    {
        Main.reset();
        Log.clear();
        Main = std::make_unique<TFmDaymarkMain>(Deps);
        return *Main;
    }
    TFmDaymarkMain& Shown()
    {
        Make().ShowOnStart();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
        return *Main;
    }
    void Click(TNavigationItem AItem)
    {
        QListWidget* list = Main->nvbTools->lstLinks;
        const QRect rect = Main->nvbTools->LinkRect(AItem);
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QStringList TakeLog() { return std::exchange(Log, {}); }
    bool LogHas(const QString& AText) const
    {
        return std::any_of(Logs.begin(), Logs.end(), [&](const QString& l) { return l.contains(AText); });
    }

    QTemporaryDir Dir;
    std::unique_ptr<TGeneralOptions> General;
    std::unique_ptr<TUnvisibleOptions> Unvisible;
    TMemoryDialogOptions IconOptions;
    std::unique_ptr<TDMIcon> Icons;
    TWorkspaceRegistry Registry;
    TLoadStepRegistry Steps;
    TScriptedHotKeys Keys;
    TScriptedSoundPlayer Sound;
    TRecordingStarter Starter;
    TScriptedFileDialogs Dialogs;
    Platform::TFixedClock Clock{Now};
    Platform::TFixedIdleTime Idle{0};
    TMainFormDeps Deps;
    std::array<TFakeWorkspace*, nviCount> Fakes{};
    // What each workspace made from now on does when it loads.
    std::array<std::function<void()>, nviCount> Loads{};
    QStringList Log;
    QStringList Logs;
    std::unique_ptr<TFmDaymarkMain> Main;
};

// ---------------------------------------------------------------- the window

TEST_F(MainFormTest, StartsWithNavigationMenusStatusBarAndTray)
{
    TFmDaymarkMain& main = Shown();
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Daymark时间管理"));
    EXPECT_EQ(main.nvbTools->lblGroup->text(), QStringLiteral("主页"));
    QStringList captions;
    for (int row = 0; row < main.nvbTools->lstLinks->count(); ++row)
        captions << main.nvbTools->lstLinks->item(row)->text();
    EXPECT_EQ(captions, (QStringList{"云同步", "收集", "项目", "下步行动", "日历", "人脉", "知识", "日记", "提醒",
                                     "备忘", "回收站"}));
    EXPECT_EQ(main.nvbTools->width(), 73);
    EXPECT_TRUE(main.nvbTools->isVisible());

    QStringList menus;
    for (QAction* menu : main.mnuMain->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"文件", "数据", "同步", "皮肤", "帮助"}));
    EXPECT_EQ(Texts(AllActions(main.bsiFile)), QStringList{"退出"});
    EXPECT_EQ(Texts(AllActions(main.bsiData)), (QStringList{"备份数据", "还原数据", "导入6.9版本数据"}));
    EXPECT_EQ(main.bsiImport->title(), QStringLiteral("数据导入"));
    EXPECT_EQ(Texts(AllActions(main.bsiSync)), QStringList{"云同步"});
    EXPECT_EQ(Texts(AllActions(main.bsiHelp)),
              (QStringList{"Auto Code", "选项", "时间选项", "人脉选项", "自动升级", "关于"}));
    EXPECT_FALSE(main.brbAutoCode->isVisible());
    QStringList sections;
    for (QAction* a : main.bsiSkin->actions())
        if (a->isSeparator())
            sections << a->text();
    EXPECT_EQ(sections, (QStringList{"Office", "其它"}));
    EXPECT_EQ(Texts(AllActions(main.bsiSkin)),
              (QStringList{"Office 2003风格", "Office 2007 黑色", "Office 2007 蓝色", "Office 2007 绿色",
                           "Office 2010 黑色", "Office 2010 蓝色", "Office 2010 银色", "Office 2013 白色", "春天时光",
                           "夏天烂漫", "玫瑰情怀", "美好天空", "苹果风格", "纯银铸造", "透明海洋", "少年幻想",
                           "刚显本色", "梅尔本色", "浓香咖啡", "黑色炫酷"}));

    EXPECT_TRUE(main.stbMainForm->isVisible());
    EXPECT_EQ(main.stbPanels[0]->width(), 200);
    EXPECT_EQ(main.stbPanels[1]->width(), 300);
    EXPECT_EQ(main.stbPanels[1]->text(), MainFormLogic::TodayDateText(Now.date()));

    EXPECT_EQ(Texts(main.pmTray->actions()), (QStringList{"显示主界面", "退出"}));
    EXPECT_EQ(main.trycnMain->contextMenu(), main.pmTray);
    EXPECT_FALSE(main.trycnMain->icon().isNull());

    // The timers as creation left them.
    EXPECT_TRUE(main.tmrNewDay->isActive());
    EXPECT_EQ(main.tmrNewDay->interval(), 1000);
    EXPECT_TRUE(main.tmrAutoBackup->isActive());
    EXPECT_EQ(main.tmrAutoBackup->interval(), 60000);
    EXPECT_TRUE(main.tmrAutoUpdate->isActive());
    EXPECT_EQ(main.tmrCloudSync->interval(), 5 * 60000);
    EXPECT_TRUE(main.tmrFormShow->isActive());
    EXPECT_EQ(main.Timers().TodayDT(), Now.date());
    EXPECT_EQ(main.Timers().LastAutoBackupDT(), Now);
    EXPECT_EQ(main.Timers().LastSyncDT(), Now);
    EXPECT_TRUE(main.AsyncThread() && main.AsyncThread()->isRunning());
    EXPECT_EQ(General->Language(), lgGB2312);
    EXPECT_EQ(TFmBase::MainForm(), &main);
}

TEST_F(MainFormTest, CloudSyncIntervalBelowOneMinuteCountsAsOne)
{
    General->SetCloudSyncInterval(0);
    Make();
    EXPECT_EQ(Main->tmrCloudSync->interval(), 60000);
    EXPECT_EQ(Main->AsyncThread()->Settings().CloudSyncInterval, 1);
}

// A window is never left half made. A loading step that fails, or a
// damaged database met by the start workspace's load, stops the creation
// before anything more starts; the program reports it (the window shows no
// box of its own) and nothing is shown.
TEST_F(MainFormTest, AWindowThatCannotBeMadeIsNotShownAndStartsNothing)
{
    const struct {
        const char* Name;
        std::function<void()> Break;
        QString Error;
    } cases[] = {
        {"a loading step fails",
         [this] {
             Steps.Register(lspLoadDream, QStringLiteral("LoadDream"),
                            [] { throw std::runtime_error("no dreams today"); });
         },
         "no dreams today"},
        {"the start workspace meets a damaged database",
         [this] {
             Loads[nviInbox] = [] {
                 throw Platform::TSqlError(SQLITE_CORRUPT, "database disk image is malformed",
                                           "SELECT * FROM Task", "/h/Data/Cloud/Task.db");
             };
         },
         "database disk image is malformed [SELECT * FROM Task]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Steps.Clear();
        Loads = {};
        Fakes = {};
        Boxes().Asked.clear();
        int reported = 0;
        Deps.Failed = [&reported](const std::exception_ptr&) { ++reported; };
        c.Break();
        Make().ShowOnStart();
        ASSERT_TRUE(Main->Failure());
        try {
            std::rethrow_exception(Main->Failure());
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.Error);
        }
        EXPECT_EQ(reported, 0) << "the program reports what stopped the creation";
        EXPECT_TRUE(Boxes().Asked.isEmpty()) << Boxes().Texts().join(' ').toStdString();
        EXPECT_FALSE(Main->isVisible());
        for (QTimer* timer : {Main->tmrNewDay, Main->tmrAutoBackup, Main->tmrAutoUpdate, Main->tmrCloudSync,
                              Main->tmrFormShow})
            EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
        for (int i = 0; i < nviCount; ++i)
            EXPECT_EQ(Main->Workspace(static_cast<TNavigationItem>(i)), nullptr) << i;
        EXPECT_EQ(Main->HotKeyIds(), (std::array<int, 6>{}));
        EXPECT_EQ(Main->AsyncThread(), nullptr);
        EXPECT_TRUE(LogHas(c.Error)) << Logs.join('\n').toStdString();
    }
}

// A workspace whose first load fails is not kept half loaded: the error is
// shown in the user's words (a database error without its statement, which
// the log keeps) and the next click makes it anew. A damaged database met
// there ends the program: the window reports it through the program and
// closes at once, every timer stopped.
TEST_F(MainFormTest, AWorkspaceThatDoesNotLoadIsDroppedAndADamagedDatabaseEndsTheProgram)
{
    std::vector<QString> reported;
    Deps.Failed = [&reported](const std::exception_ptr& AError) {
        try {
            std::rethrow_exception(AError);
        } catch (const std::exception& e) {
            reported.push_back(QString::fromUtf8(e.what()));
        }
    };
    bool busy = true;
    Loads[nviKnowledge] = [&busy] {
        if (busy)
            throw Platform::TSqlError(SQLITE_BUSY, "database is locked", "SELECT * FROM Knowledge",
                                      "/h/Data/Cloud/Knowledge.db");
    };
    Loads[nviDiary] = [] {
        throw Platform::TSqlError(SQLITE_NOTADB, "file is encrypted or is not a database", "SELECT * FROM Diary",
                                  "/h/Data/Local/Knowledge.db");
    };
    QSignalSpy closed(&Shown(), &TFmDaymarkMain::Closed);
    Click(nviKnowledge);
    EXPECT_EQ(Boxes().Texts(), QStringList{"数据库“/h/Data/Cloud/Knowledge.db”出错：文件正被其他程序使用"});
    EXPECT_TRUE(LogHas("database is locked [SELECT * FROM Knowledge]"));
    EXPECT_EQ(Main->Workspace(nviKnowledge), nullptr);
    EXPECT_EQ(Main->VisibleItem(), nviInbox);
    EXPECT_TRUE(Main->isVisible());
    busy = false;
    TakeLog();
    Click(nviKnowledge);
    EXPECT_EQ(TakeLog(), (QStringList{"Knowledge.LoadInitData", "Knowledge.ActivatePage", "Knowledge.LeftShow",
                                      "Inbox.LeavePage"}));
    EXPECT_EQ(Main->VisibleItem(), nviKnowledge);
    EXPECT_TRUE(reported.empty());

    Boxes().Asked.clear();
    Click(nviDiary);
    EXPECT_EQ(reported, std::vector<QString>{"file is encrypted or is not a database [SELECT * FROM Diary]"});
    EXPECT_TRUE(Boxes().Asked.isEmpty()) << "the program reports it";
    ASSERT_TRUE(Main->Failure());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(Main->isVisible());
    EXPECT_EQ(Main->Workspace(nviDiary), nullptr);
    for (QTimer* timer : {Main->tmrNewDay, Main->tmrAutoBackup, Main->tmrAutoUpdate, Main->tmrCloudSync,
                          Main->tmrFormShow})
        EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
    EXPECT_TRUE(Main->AsyncThread()->StopRequested());
}

TEST_F(MainFormTest, DeviceTagReachesThePollThreadsCopy)
{
    Deps.Hooks.ReadDeviceTag = [] { return QStringLiteral("DEVICE-TAG"); };
    General->SetCloudUserName(QStringLiteral("someone"));
    General->SetCloudUserPassword(QStringLiteral("ABCDEF"));
    Make();
    EXPECT_EQ(Main->DeviceTag(), QStringLiteral("DEVICE-TAG"));
    const TAsyncSettings s = Main->AsyncThread()->Settings();
    EXPECT_EQ(s.DeviceTag, QStringLiteral("DEVICE-TAG"));
    EXPECT_EQ(s.CloudUserName, QStringLiteral("someone"));
    EXPECT_EQ(s.CloudUserPassword, QStringLiteral("ABCDEF"));
    EXPECT_EQ(s.Language, 1);
    EXPECT_EQ(s.AppDir, Deps.ProgramFolder) << "the poll reads what the installation fetched there";
}

// ---------------------------------------------------------------- navigation

TEST_F(MainFormTest, StartWorkspaceFollowsMDIFormType)
{
    const struct {
        int Type;
        TNavigationItem Item;
    } cases[] = {{0, nviInbox},     {1, nviProject}, {2, nviNextAction}, {3, nviCalendar}, {4, nviContact},
                 {5, nviKnowledge}, {6, nviDiary},   {7, nviRemind},     {8, nviNotandum}, {9, nviInbox},
                 {-4, nviInbox}};
    for (const auto& c : cases) {
        Fakes = {};
        General->SetMDIFormType(static_cast<TMDIFormType>(c.Type));
        Make();
        const QString name = ItemName(c.Item);
        EXPECT_EQ(Main->VisibleItem(), c.Item) << c.Type;
        EXPECT_EQ(Main->nvbTools->SelectedItem(), c.Item) << c.Type;
        EXPECT_EQ(Main->nvbTools->lstLinks->currentItem()->text(), TNavigationBar::Caption(c.Item)) << c.Type;
        EXPECT_EQ(Main->pnlWorkspace->currentWidget(), Main->Workspace(c.Item)) << c.Type;
        EXPECT_EQ(TakeLog(), (QStringList{name + ".LoadInitData", name + ".ActivatePage", name + ".LeftShow"}))
            << c.Type;
        for (int i = 0; i < nviCount; ++i)
            EXPECT_EQ(Main->Workspace(static_cast<TNavigationItem>(i)) != nullptr, i == c.Item) << c.Type << " " << i;
    }
}

TEST_F(MainFormTest, SwitchingWorkspacesFollowsTheProtocol)
{
    Shown();
    TakeLog();
    Click(nviProject);
    EXPECT_EQ(TakeLog(), (QStringList{"Project.LoadInitData", "Project.ActivatePage", "Project.LeftShow",
                                      "Inbox.LeavePage"}));
    Click(nviInbox); // created already: no second LoadInitData; the project's search window closes first
    EXPECT_EQ(TakeLog(), (QStringList{"Project.CloseFindForm", "Inbox.ActivatePage", "Inbox.LeftShow",
                                      "Project.LeavePage"}));
    Click(nviRecycle);
    EXPECT_EQ(TakeLog(), (QStringList{"Recycle.LoadInitData", "Recycle.ActivatePage", "Recycle.LeftShow",
                                      "Inbox.LeavePage"}));
    Click(nviRecycle); // the recycle bin reloads on every later click
    EXPECT_EQ(TakeLog(), (QStringList{"Recycle.LoadCurrentData", "Recycle.ActivatePage", "Recycle.LeftShow"}));
    Click(nviInbox);
    Click(nviInbox); // other workspaces keep their state
    EXPECT_EQ(TakeLog(), (QStringList{"Inbox.ActivatePage", "Inbox.LeftShow", "Recycle.LeavePage",
                                      "Inbox.ActivatePage", "Inbox.LeftShow"}));
    EXPECT_EQ(Main->VisibleItem(), nviInbox);
}

TEST_F(MainFormTest, AWorkspaceThatRefusesToBeLeftKeepsTheHighlight)
{
    Shown();
    Click(nviKnowledge);
    Fakes[nviKnowledge]->CanLeave = false;
    TakeLog();
    Click(nviDiary);
    EXPECT_EQ(TakeLog(), QStringList{"Knowledge.CloseFindForm"});
    EXPECT_EQ(Main->VisibleItem(), nviKnowledge);
    EXPECT_EQ(Main->nvbTools->lstLinks->currentItem()->text(), QStringLiteral("知识"));
    EXPECT_EQ(Main->Workspace(nviDiary), nullptr);
    Fakes[nviKnowledge]->CanLeave = true;
    Click(nviDiary);
    EXPECT_EQ(Main->VisibleItem(), nviDiary);
}

TEST_F(MainFormTest, TheCloudSyncItemSynchronisesAndKeepsTheHighlight)
{
    int syncs = 0;
    General->SetCloudUserName(QStringLiteral("user"));
    Deps.Hooks.RunSync = [&] {
        ++syncs;
        MainFormLogic::TSyncCounts counts;
        counts.Task = 2;
        return std::optional<MainFormLogic::TSyncCounts>(counts);
    };
    Shown();
    TakeLog();
    Click(nviCloudSync);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(Main->nvbTools->SelectedItem(), nviInbox);
    EXPECT_EQ(Main->nvbTools->lstLinks->currentItem()->text(), QStringLiteral("收集"));
    EXPECT_EQ(TakeLog(), QStringList{"Inbox.Refresh"}); // tasks came: the inbox reloads
}

TEST_F(MainFormTest, AnItemWithoutAWorkspaceShowsAnEmptyPage)
{
    Registry.Register(nviDiary, {});
    Shown();
    Click(nviDiary);
    auto* page = qobject_cast<TFmEmptyWorkspace*>(Main->Workspace(nviDiary));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Main->pnlWorkspace->currentWidget(), page);
    EXPECT_TRUE(LogHas(QStringLiteral("日记\" is not available yet")));
}

TEST_F(MainFormTest, ReorderingTheNavigationSurvivesARestart)
{
    Shown();
    // The user drags the cloud-synchronisation item to the end and the
    // recycle bin to the top.
    QAbstractItemModel* model = Main->nvbTools->lstLinks->model();
    ASSERT_TRUE(model->moveRow(QModelIndex(), 0, QModelIndex(), 11));
    Main->nvbTools->MoveLink(9, 0);
    const QList<TNavigationItem> order{nviRecycle, nviInbox,  nviProject, nviNextAction, nviCalendar, nviContact,
                                       nviKnowledge, nviDiary, nviRemind, nviNotandum,   nviCloudSync};
    EXPECT_EQ(Main->nvbTools->Order(), order);
    EXPECT_EQ(Main->nvbTools->lstLinks->currentItem()->text(), QStringLiteral("收集")); // the highlight stays
    Main->Exit();
    // The settings are saved when the run ends; the next run reads them.
    Unvisible->Save();
    Unvisible = std::make_unique<TUnvisibleOptions>(Dir.path());
    Unvisible->Load(Screen);
    Deps.UnvisibleOptions = Unvisible.get();
    Shown();
    EXPECT_EQ(Main->nvbTools->Order(), order);
    QStringList captions;
    for (int row = 0; row < Main->nvbTools->lstLinks->count(); ++row)
        captions << Main->nvbTools->lstLinks->item(row)->text();
    EXPECT_EQ(captions.first(), QStringLiteral("回收站"));
    EXPECT_EQ(captions.last(), QStringLiteral("云同步"));
    Click(nviRecycle);
    EXPECT_EQ(Main->VisibleItem(), nviRecycle);
}

// ---------------------------------------------------------------- menus

TEST_F(MainFormTest, EveryMenuCommandExistsAndRunsWithoutItsSubsystem)
{
    TFmDaymarkMain& main = Shown();
    QList<QAction*> actions;
    for (QAction* menu : main.mnuMain->actions())
        actions += AllActions(menu->menu());
    actions += main.pmTray->actions();
    QStringList names;
    for (QAction* a : actions)
        names << a->objectName();
    EXPECT_EQ(names, (QStringList{"brbExit", "brbBackup", "brbRestore", "brbImport692Data", "brbCloudSync",
                                  "brbOffice2003", "brbOffice2007Black", "brbOffice2007Blue", "brbOffice2007Green",
                                  "brbOffice2010Black", "brbOffice2010Blue", "brbOffice2010Silver",
                                  "brbOffice2013White", "brbSpringtime", "brbSummer2008", "brbValentine",
                                  "brbLiquidSky", "brbMcSkin", "brbSilver", "brbGlassOceans", "brbiMaginary",
                                  "brbLilian", "brbCaramel", "brbCoffee", "brbDarkSide", "brbAutoCode", "brbOptions",
                                  "brbTaskOptions", "brbContactOptions", "brbAutoUpdate", "brbAbout",
                                  "pmiShowMainForm", "pmiExit"}));
    for (QAction* a : actions) {
        if (a == main.brbExit || a == main.pmiExit)
            continue;
        a->trigger();
        Flush();
    }
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    EXPECT_TRUE(Dialogs.Asked.isEmpty()); // nothing opened a file dialog
    for (const char* what : {"Backup", "Restore", "older version's data", "Cloud synchronisation", "general options",
                             "task options", "contact options", "table code generator"})
        EXPECT_TRUE(LogHas(QString::fromLatin1(what))) << what;
    EXPECT_TRUE(LogHas(QStringLiteral("UpdateDaymark.exe not started: missing")));
    bool aboutShown = false;
    for (TFmBase* form : TFmBase::Forms())
        if (auto* about = qobject_cast<TFmAbout*>(form)) {
            aboutShown = about->isVisible();
            about->close();
        }
    EXPECT_TRUE(aboutShown);
    QSignalSpy closed(&main, &TFmDaymarkMain::Closed);
    main.brbExit->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(main.isVisible());
}

TEST_F(MainFormTest, TheSkinMenuSetsTheSkinAndMarksTheCurrentOne)
{
    TFmDaymarkMain& main = Shown();
    main.brbSkins[19]->trigger();
    EXPECT_EQ(Icons->Skin(), 19);
    EXPECT_EQ(IconOptions.Skin(), 19);
    EXPECT_EQ(IconOptions.SaveCount, 1);
    main.brbSkins[0]->setChecked(true);
    emit main.bsiSkin->aboutToShow();
    for (int skin = 0; skin < 20; ++skin)
        EXPECT_EQ(main.brbSkins[skin]->isChecked(), skin == 19) << skin;
    Icons->ApplySkin(2);
    IconOptions.SetSkin(2);
    main.brbSkins[5]->trigger();
    emit main.bsiSkin->aboutToShow();
    for (int skin = 0; skin < 20; ++skin)
        EXPECT_EQ(main.brbSkins[skin]->isChecked(), skin == 5) << skin;
}

TEST_F(MainFormTest, UpdateFromTheMenuStartsTheUpdaterShown)
{
    const QString updater = Dir.filePath(QStringLiteral("UpdateDaymark.exe"));
    QFile file(updater);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Shown().brbAutoUpdate->trigger();
    EXPECT_EQ(Starter.Started, QStringList{updater + QStringLiteral(" Show")});
    // A minute after start: installed from "Update" and started hidden.
    Starter.Started.clear();
    Main->Timers().AutoUpdateTick();
    EXPECT_EQ(Starter.Started, QStringList{updater + QStringLiteral(" Hide")});
}

TEST_F(MainFormTest, GeneralOptionsRegisterTheHotKeysAgainAndRefreshThePollSettings)
{
    int updates = 0;
    Deps.Hooks.UpdateOptions = [&] { ++updates; };
    Deps.Hooks.GeneralOptionsDialog = [this] {
        General->SetCloudUserName(QStringLiteral("new user"));
        General->SetNewInboxHotKey(static_cast<TShortCut>(TextToShortCut(QStringLiteral("Ctrl+Shift+I"))));
        return true;
    };
    TFmDaymarkMain& main = Shown();
    const int before = Keys.UnregisterCount;
    main.brbOptions->trigger();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(Keys.UnregisterCount - before, 6);
    EXPECT_NE(Keys.IdOf(TextToShortCut(QStringLiteral("Ctrl+Shift+I"))), 0);
    EXPECT_EQ(Keys.IdOf(TextToShortCut(QStringLiteral("Ctrl+I"))), 0);
    EXPECT_EQ(main.AsyncThread()->Settings().CloudUserName, QStringLiteral("new user"));

    Deps.Hooks.GeneralOptionsDialog = [] { return false; }; // cancelled: nothing changes
    Make();
    Keys.UnregisterCount = 0;
    Main->brbOptions->trigger();
    EXPECT_EQ(Keys.UnregisterCount, 0);
}

// ---------------------------------------------------------------- backup, restore, import, sync

TEST_F(MainFormTest, BackupAsksTheAccountAndTheFileAndReports)
{
    QStringList backups;
    Deps.Hooks.BackupDataBase = [&](bool cloud, const QString& file) {
        if (file.contains(QStringLiteral("full")))
            throw std::runtime_error("disk full");
        backups << QStringLiteral("%1 %2").arg(cloud ? "cloud" : "local", file);
    };
    TFmDaymarkMain& main = Shown();
    OnModal<TFmSelectAccount>([](TFmSelectAccount* d) {
        d->cbAccount->setCurrentIndex(1);
        d->btnOk->click();
    });
    Dialogs.PushAnswer({QStringLiteral("/backups/mine")});
    main.brbBackup->trigger();
    EXPECT_EQ(backups, QStringList{"local /backups/mine.bak"});
    ASSERT_EQ(Dialogs.Asked.size(), 1);
    EXPECT_EQ(Dialogs.Asked[0].Kind, TFileDialogRequest::SaveFile);
    EXPECT_EQ(Dialogs.Asked[0].FileName,
              QStringLiteral("本地帐户%1备份数据文件.bak").arg(QDate::currentDate().toString(Qt::ISODate)));
    EXPECT_EQ(Dialogs.Asked[0].Filter, QStringLiteral("备份数据文件(*.bak)"));
    EXPECT_EQ(Boxes().Texts(), QStringList{"数据备份成功"});
    EXPECT_FALSE(TBusyGuard::OperationRunning());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // An error is reported with its message; the cursor is restored.
    Boxes().Asked.clear();
    OnModal<TFmSelectAccount>([](TFmSelectAccount* d) { d->btnOk->click(); });
    Dialogs.PushAnswer({QStringLiteral("/full/x.BAK")});
    main.brbBackup->trigger();
    EXPECT_EQ(Boxes().Texts(), QStringList{"备份数据失败，错误信息：disk full"});
    EXPECT_EQ(Boxes().Asked[0].Caption, QStringLiteral("错误"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Cancelling the account dialog asks for no file.
    Dialogs.Asked.clear();
    OnModal<TFmSelectAccount>([](TFmSelectAccount* d) { d->btnCancel->click(); });
    main.brbBackup->trigger();
    EXPECT_TRUE(Dialogs.Asked.isEmpty());
    EXPECT_EQ(backups.size(), 1);
}

TEST_F(MainFormTest, NoBackupRestoreImportOrSyncStartsWhileAnotherRuns)
{
    int calls = 0;
    Deps.Hooks.BackupDataBase = [&](bool, const QString&) { ++calls; };
    Deps.Hooks.RestoreDataBase = [&](bool, const QString&, const std::function<bool()>&, QString&, QString&) {
        return ++calls, 0;
    };
    Deps.Hooks.ImportOldData = [&](const QString&) { return ++calls, true; };
    Deps.Hooks.RunSync = [&] { return ++calls, std::optional<MainFormLogic::TSyncCounts>(); };
    General->SetCloudUserName(QStringLiteral("user"));
    TFmDaymarkMain& main = Shown();
    TBusyGuard silentSync(TBusyKind::Sync);
    for (QAction* command : {main.brbBackup, main.brbRestore, main.brbImport692Data, main.brbCloudSync}) {
        if (command != main.brbCloudSync) {
            if (command != main.brbImport692Data)
                OnModal<TFmSelectAccount>([](TFmSelectAccount* d) { d->btnOk->click(); });
            Dialogs.PushAnswer({QStringLiteral("/some/file.bak")});
        }
        command->trigger();
        Flush();
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Boxes().Texts(), QStringList(4, QStringLiteral("另一项操作正在进行，请在它结束后再试")));
}

TEST_F(MainFormTest, RestoreReportsEachResult)
{
    int answer = 0;
    QStringList restores;
    Deps.Hooks.RestoreDataBase = [&](bool cloud, const QString& file, const std::function<bool()>& goAhead,
                                     QString& refusal, QString&) {
        restores << QStringLiteral("%1 %2").arg(cloud ? "cloud" : "local", file);
        if (answer < 0)
            throw std::runtime_error("read error");
        if (answer == 1)
            refusal = QStringLiteral("非法的数据备份文件：“%1”\n这个文件不是本程序的数据备份文件。").arg(file);
        if (answer == 0 && !goAhead())
            return 4;
        return answer;
    };
    TFmDaymarkMain& main = Shown();
    const struct {
        int Answer;
        const char* Text;
        const char* Caption;
    } cases[] = {
        {0, "还原数据成功，请重新启动软件", "提示"},
        {1, "非法的数据备份文件：“/b/x.bak”\n这个文件不是本程序的数据备份文件。", "错误"},
        {2, "文件正在使用中", "错误"},
        {3, "复制文件失败", "错误"},
        {4, nullptr, nullptr},
        {-1, "还原数据失败，错误信息：read error", "错误"},
    };
    for (const auto& c : cases) {
        answer = c.Answer;
        Boxes().Asked.clear();
        Dialogs.PushAnswer({QStringLiteral("/b/x.bak")});
        OnModal<TFmSelectAccount>([](TFmSelectAccount* d) { d->btnOk->click(); });
        main.brbRestore->trigger();
        if (!c.Text) {
            EXPECT_TRUE(Boxes().Asked.isEmpty()) << c.Answer;
            continue;
        }
        ASSERT_EQ(Boxes().Asked.size(), 1) << c.Answer;
        EXPECT_EQ(Boxes().Asked[0].Text, QString::fromUtf8(c.Text)) << c.Answer;
        EXPECT_EQ(Boxes().Asked[0].Caption, QString::fromUtf8(c.Caption)) << c.Answer;
    }
    EXPECT_EQ(restores.first(), QStringLiteral("cloud /b/x.bak"));
    ASSERT_GE(Dialogs.Asked.size(), 1);
    EXPECT_EQ(Dialogs.Asked[0].Kind, TFileDialogRequest::OpenFile);
    EXPECT_TRUE(Dialogs.Asked[0].FileName.isEmpty());
    // No file picked: no account question, no restore.
    const int before = static_cast<int>(restores.size());
    main.brbRestore->trigger();
    EXPECT_EQ(restores.size(), before);
}

TEST_F(MainFormTest, ImportRunsTheImportWithThePickedFile)
{
    QStringList imported;
    Deps.Hooks.ImportOldData = [&](const QString& file) {
        imported << file;
        return file.endsWith(QStringLiteral(".mdb"));
    };
    TFmDaymarkMain& main = Shown();
    Dialogs.PushAnswer({QStringLiteral("/old/GTD.mdb")});
    main.brbImport692Data->trigger();
    Dialogs.PushAnswer({QStringLiteral("/old/backup.zip")});
    main.brbImport692Data->trigger();
    EXPECT_EQ(imported, (QStringList{"/old/GTD.mdb", "/old/backup.zip"}));
    EXPECT_EQ(Boxes().Texts(), QStringList{"数据导入完成，请重启软件"});
    EXPECT_EQ(Dialogs.Asked[0].Filter, QStringLiteral("数据文件(*.mdb *.zip);;账户数据(*.mdb);;备份数据(*.zip)"));
}

TEST_F(MainFormTest, SyncLogsInFirstAndRefreshesTheVisibleWorkspaceByWhatCame)
{
    bool loginAnswer = false;
    int logins = 0;
    std::optional<MainFormLogic::TSyncCounts> counts;
    int syncs = 0;
    Deps.Hooks.CloudLogin = [&] {
        ++logins;
        if (loginAnswer)
            General->SetCloudUserName(QStringLiteral("user"));
        return loginAnswer;
    };
    Deps.Hooks.RunSync = [&] {
        ++syncs;
        return counts;
    };
    TFmDaymarkMain& main = Shown();
    main.brbCloudSync->trigger();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(syncs, 0); // the login was cancelled
    loginAnswer = true;
    main.brbCloudSync->trigger();
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(main.AsyncThread()->Settings().CloudUserName, QStringLiteral("user"));
    main.brbCloudSync->trigger();
    EXPECT_EQ(logins, 2); // logged in now

    Click(nviContact);
    TakeLog();
    counts = MainFormLogic::TSyncCounts{};
    counts->Task = 5;
    main.brbCloudSync->trigger();
    EXPECT_TRUE(TakeLog().isEmpty()); // tasks do not concern the contacts
    counts->Contact = 1;
    main.brbCloudSync->trigger();
    EXPECT_EQ(TakeLog(), QStringList{"Contact.Refresh"});
    EXPECT_FALSE(TBusyGuard::OperationRunning());
}

// ---------------------------------------------------------------- closing

TEST_F(MainFormTest, TheCloseButtonExitsOrHidesByTheCloseChoice)
{
    struct Case {
        const char* Name;
        bool ShowDialog;
        int Type;
        std::function<void(TFmCloseDialog*)> Answer;
        bool Closed;
        bool Visible;
        bool ShowAfter;
        int TypeAfter;
    } const cases[] = {
        {"exit without asking", false, 0, {}, true, false, false, 0},
        {"hide without asking", false, 1, {}, false, false, false, 1},
        {"dialog: hide, do not ask again", true, 0,
         [](TFmCloseDialog* d) {
             d->rbHide->setChecked(true);
             d->chkNoRemind->setChecked(true);
             d->btnOK->click();
         },
         false, false, false, 1},
        {"dialog: exit", true, 1,
         [](TFmCloseDialog* d) {
             d->rbExit->setChecked(true);
             d->btnOK->click();
         },
         true, false, true, 0},
        {"dialog cancelled", true, 0, [](TFmCloseDialog* d) { d->btnCancel->click(); }, false, true, true, 0},
    };
    for (const Case& c : cases) {
        General->SetShowCloseDialog(c.ShowDialog);
        General->SetCloseDialogType(static_cast<TCloseDialogType>(c.Type));
        Shown();
        QSignalSpy closed(Main.get(), &TFmDaymarkMain::Closed);
        if (c.Answer)
            OnModal<TFmCloseDialog>(c.Answer);
        Main->close();
        Flush();
        EXPECT_EQ(closed.count(), c.Closed ? 1 : 0) << c.Name;
        EXPECT_EQ(Main->isVisible(), c.Visible) << c.Name;
        EXPECT_EQ(General->ShowCloseDialog(), c.ShowAfter) << c.Name;
        EXPECT_EQ(General->CloseDialogType(), c.TypeAfter) << c.Name;
    }
}

TEST_F(MainFormTest, HidingNeedsATrayAndAMinimisedWindowStaysMinimised)
{
    General->SetShowCloseDialog(false);
    General->SetCloseDialogType(cdHide);
    Shown();
    Keys.Press(117); // the show hot key minimises without hiding
    Main->close();
    Flush();
    EXPECT_TRUE(Main->isVisible());
    EXPECT_TRUE(Main->isMinimized());
    // A minimise from the caption button hides the window to the tray.
    Main->showNormal();
    Main->showMinimized();
    Flush();
    EXPECT_FALSE(Main->isVisible());

    // Without a tray the window would be lost: it is only minimised.
    Deps.TrayAvailable = [] { return false; };
    Shown();
    Main->close();
    Flush();
    EXPECT_TRUE(Main->isVisible());
    EXPECT_TRUE(Main->isMinimized());
}

// A window hidden to the tray comes back at one request as it left:
// maximised, or at its normal place and size. The show hot key minimises
// it, and keeps it on the task bar when the window manager tells of the new
// state late (or twice).
TEST_F(MainFormTest, AWindowHiddenToTheTrayComesBackAtOneRequestAsItLeft)
{
    General->SetShowCloseDialog(false);
    General->SetCloseDialogType(cdHide);
    Shown();
    Main->showMaximized();
    Flush();
    Main->close();
    Flush();
    ASSERT_FALSE(Main->isVisible());
    Main->ShowMainForm();
    Flush();
    EXPECT_TRUE(Main->isVisible());
    EXPECT_TRUE(Main->isMaximized());
    EXPECT_FALSE(Main->isMinimized());

    Main->showNormal();
    Main->setGeometry(100, 120, 700, 500);
    Flush();
    const QRect normal = Main->geometry();
    Main->close();
    Flush();
    ASSERT_FALSE(Main->isVisible());
    Main->ShowMainWindow();
    Flush();
    EXPECT_TRUE(Main->isVisible());
    EXPECT_FALSE(Main->isMaximized());
    EXPECT_FALSE(Main->isMinimized());
    EXPECT_EQ(Main->geometry(), normal);

    Keys.Press(117);
    Flush();
    QWindowStateChangeEvent late(Qt::WindowNoState);
    QApplication::sendEvent(Main.get(), &late);
    Flush();
    EXPECT_TRUE(Main->isVisible());
    EXPECT_TRUE(Main->isMinimized());
}

TEST_F(MainFormTest, AnEditorThatStaysOpenKeepsTheProgramRunning)
{
    TEditFormFactories factories;
    auto* editor = new TEditor;
    factories[efkTask] = [editor] { return editor; };
    Shown();
    auto center = std::make_unique<TEditFormMgrCenter>(factories);
    // The program's centre is made by a loading step; here from the same factory.
    EditFormFactories()[efkTask] = factories[efkTask];
    CreateEditFormMgrCenter();
    EditFormFactories()[efkTask] = {};
    center.reset();
    TFmExAppIcon* open = EditFormMgrCenter()->Pool(efkTask).GetEditForm();
    ASSERT_EQ(open, editor);
    editor->show();
    QSignalSpy closed(Main.get(), &TFmDaymarkMain::Closed);
    Main->CloseMainForm();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(Main->isVisible());
    ASSERT_NE(EditFormMgrCenter(), nullptr); // the pools stay usable
    EXPECT_TRUE(LogHas(QStringLiteral("an editor window stayed open")));
    editor->Refuse = false;
    Main->CloseMainForm();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(EditFormMgrCenter(), nullptr);
}

TEST_F(MainFormTest, CloseMainFormEndsWithoutTheCloseDialog)
{
    General->SetShowCloseDialog(true);
    General->SetCloseDialogType(cdHide);
    Shown();
    Main->nvbTools->MoveLink(0, 3);
    QSignalSpy closed(Main.get(), &TFmDaymarkMain::Closed);
    Main->CloseMainForm();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(Main->isVisible());
    EXPECT_EQ(Unvisible->NavigationIndex(nviCloudSync), 3); // the close query saved the order
    EXPECT_FALSE(Main->tmrNewDay->isActive());
    EXPECT_FALSE(Main->AsyncThread()->isRunning() && !Main->AsyncThread()->StopRequested());
    // Nothing brings a closed window back.
    Main->ShowMainForm();
    EXPECT_FALSE(Main->isVisible());
}

// ---------------------------------------------------------------- show messages and tray

TEST_F(MainFormTest, ShowMainFormIsRefusedWhileAModalWindowIsOpen)
{
    Shown();
    Main->hide();
    OnModal<TFmSelectAccount>([this](TFmSelectAccount* d) {
        Main->ShowMainForm();
        d->btnCancel->click();
    });
    bool cloud = true;
    TFmSelectAccount::ShowForm(cloud, nullptr);
    EXPECT_EQ(Boxes().Texts(), QStringList{"请先关闭正在编辑的窗口"});
    EXPECT_FALSE(Main->isVisible());
    Main->ShowMainForm();
    EXPECT_TRUE(Main->isVisible());
}

TEST_F(MainFormTest, AHiddenWindowAsksForTheLocalPasswordWhenSet)
{
    const QString stored = PasswordHash::Hash(QStringLiteral("secret"), 1000);
    Deps.Hooks.ReadLoginPassword = [&] { return stored; };
    General->SetShowOperatorEnterPassword(true);
    Shown();
    Main->hide();
    OnModal<TFmEnterPassword>([](TFmEnterPassword* d) { d->close(); });
    Main->pmiShowMainForm->trigger();
    EXPECT_FALSE(Main->isVisible());
    OnModal<TFmEnterPassword>([](TFmEnterPassword* d) {
        d->edtPassword->setText(QStringLiteral("secret"));
        d->btnOk->click();
    });
    Main->ShowMainForm();
    EXPECT_TRUE(Main->isVisible());
    // A visible (minimised) window is only restored, without a question.
    Main->showMinimized();
    Main->ShowMainForm();
    EXPECT_FALSE(Main->isMinimized());

    // Without the option nobody is asked.
    General->SetShowOperatorEnterPassword(false);
    Main->hide();
    Main->pmiShowMainForm->trigger();
    EXPECT_TRUE(Main->isVisible());
}

TEST_F(MainFormTest, TheTrayMenuShowsAndEnds)
{
    General->SetShowCloseDialog(false);
    General->SetCloseDialogType(cdHide);
    Shown();
    Main->close();
    Flush();
    EXPECT_FALSE(Main->isVisible());
    emit Main->trycnMain->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(Main->isVisible());
    EXPECT_FALSE(Main->isMinimized());
    QSignalSpy closed(Main.get(), &TFmDaymarkMain::Closed);
    Main->pmiExit->trigger();
    EXPECT_EQ(closed.count(), 1);
}

// ---------------------------------------------------------------- hot keys

TEST_F(MainFormTest, SixHotKeysAreRegisteredAndARefusedOneIsReportedInTheTray)
{
    Keys.Refused.insert(16457); // another program holds Ctrl+I
    QStringList balloons;
    Make();
    EXPECT_EQ(Keys.Registered, (QList<int>{117, 16457, 16464, 16461, 16468, 16452}));
    const auto ids = Main->HotKeyIds();
    EXPECT_NE(ids[0], 0);
    EXPECT_EQ(ids[1], 0);
    for (int i = 2; i < 6; ++i)
        EXPECT_NE(ids[i], 0) << i;

    QSignalSpy spy(Main.get(), &TFmDaymarkMain::BalloonShown);
    Main->RegisterHotKeys();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral("提示"));
    EXPECT_EQ(spy[0][1].toString(), QStringLiteral("热键[Ctrl+I]注册失败"));
    EXPECT_EQ(Keys.UnregisterCount, 5); // the five held before

    // A hot key the user cleared is not registered and not reported.
    General->SetNewTaskHotKey(0);
    Keys.Refused.clear();
    Main->RegisterHotKeys();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(Main->HotKeyIds()[4], 0);
}

TEST_F(MainFormTest, TheShowHotKeyMinimisesShowsOrDoesNothing)
{
    Shown();
    Keys.Press(117);
    Flush();
    EXPECT_TRUE(Main->isMinimized());
    EXPECT_TRUE(Main->isVisible()); // minimised, not hidden
    Keys.Press(117);
    Flush();
    EXPECT_TRUE(Main->isMinimized());
    EXPECT_TRUE(Main->isVisible());
    Main->hide();
    Keys.Press(117);
    Flush();
    EXPECT_TRUE(Main->isVisible());
    EXPECT_FALSE(Main->isMinimized());
}

TEST_F(MainFormTest, NewItemHotKeysUseTheWorkspacesOwnCommandOrTheEditor)
{
    QStringList editors;
    Deps.Hooks.OpenNewItemEditor = [&](TGTDType kind, const QString& parent, bool cloud) {
        editors << QStringLiteral("%1 [%2] %3").arg(static_cast<int>(kind)).arg(parent).arg(cloud);
    };
    General->SetDefaultAccount(dfaLocal);
    Shown();
    TakeLog();
    Keys.Press(16457); // Ctrl+I on the inbox: its own command
    EXPECT_EQ(TakeLog(), QStringList{"Inbox.New4"});
    Keys.Press(16464); // Ctrl+P on the inbox: the project editor, default account
    EXPECT_EQ(editors, QStringList{"2 [] 0"});
    Click(nviProject);
    TakeLog();
    for (int key : {16464, 16461, 16468, 16452})
        Keys.Press(key);
    EXPECT_EQ(TakeLog(), (QStringList{"Project.New2", "Project.New3", "Project.New6", "Project.New7"}));
    Keys.Press(16457); // Ctrl+I on the projects: the inbox editor under the selected folder
    Fakes[nviProject]->Parent = QStringLiteral("FOLDER");
    Keys.Press(16457);
    EXPECT_EQ(editors, (QStringList{"2 [] 0", "4 [] 0", "4 [FOLDER] 0"}));

    Deps.Hooks.OpenNewItemEditor = {};
    Shown();
    Keys.Press(16468);
    EXPECT_TRUE(LogHas(QStringLiteral("new record of kind 6 is not available yet")));
}

TEST(HotKeys, WithoutX11EveryRegistrationFails)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "runs on an X server";
    TX11KeyGrabs grabs;
    EXPECT_FALSE(grabs.Available());
    TDesktopHotKeys keys(&grabs);
    EXPECT_EQ(keys.Register(117), 0);
    keys.Unregister(1);
    TDesktopHotKeys ownGrabs; // the X server's, as the program makes them
    EXPECT_EQ(ownGrabs.Register(117), 0);
}

// ---------------------------------------------------------------- sound

TEST_F(MainFormTest, OnlyAnExistingRegularFileIsPlayed)
{
    Make();
    const QString sound = Dir.filePath(QStringLiteral("ring.wav"));
    QFile file(sound);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString fifo = Dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& name : {QString(), Dir.filePath(QStringLiteral("missing.wav")), Dir.path(), fifo,
                                QStringLiteral("http://example.com/ring.wav")})
        Main->PlayMusic(name);
    EXPECT_TRUE(Sound.Calls.isEmpty());
    Main->PlayMusic(sound);
    Main->StopMusic();
    EXPECT_EQ(Sound.Calls, (QStringList{"Stop", "Play " + sound, "Stop"}));
}

// ---------------------------------------------------------------- placement

TEST_F(MainFormTest, TheWindowOpensWhereItWasAndKeepsItsNormalSizeWhenMaximised)
{
    Unvisible->SetMainFormState(0);
    Unvisible->SetMainFormLeft(40);
    Unvisible->SetMainFormTop(30);
    Unvisible->SetMainFormWidth(640);
    Unvisible->SetMainFormHeight(480);
    Shown();
    EXPECT_EQ(Main->geometry(), QRect(40, 30, 640, 480));
    Main->resize(660, 490);
    EXPECT_EQ(Unvisible->MainFormWidth(), 660);
    Main->showMaximized();
    Flush();
    ASSERT_TRUE(Main->isMaximized());
    EXPECT_NE(Main->size(), QSize(660, 490));
    EXPECT_EQ(Unvisible->MainFormState(), 2);
    EXPECT_EQ(Unvisible->MainFormWidth(), 660); // not the maximised size
    EXPECT_EQ(Unvisible->MainFormHeight(), 490);
    EXPECT_EQ(Unvisible->MainFormLeft(), 40);
    EXPECT_EQ(Unvisible->MainFormTop(), 30);
    Main->showMinimized(); // a minimised window stores nothing
    Flush();
    EXPECT_EQ(Unvisible->MainFormState(), 2);
    Main->CloseMainForm();
    Main.reset();

    // The next start is maximised and knows its normal place.
    Shown();
    EXPECT_TRUE(Main->isMaximized());
    EXPECT_EQ(Main->normalGeometry(), QRect(40, 30, 660, 490));

    // Stored values beyond the screen are brought back onto it.
    Unvisible->SetMainFormState(0);
    Unvisible->SetMainFormLeft(-50);
    Unvisible->SetMainFormTop(-10);
    Unvisible->SetMainFormWidth(100000);
    Unvisible->SetMainFormHeight(100000);
    Main.reset();
    Shown();
    const QSize screen = PrimaryScreenSize();
    EXPECT_GE(Main->geometry().left(), 0);
    EXPECT_GE(Main->geometry().top(), 0);
    EXPECT_LE(Main->width(), screen.width());
    EXPECT_LE(Main->height(), screen.height());
}

// ---------------------------------------------------------------- timers and the poll

TEST_F(MainFormTest, ANewDayRewritesTheDateText)
{
    int generated = 0;
    int dayViewsMoved = 0;
    Deps.Hooks.GenerateRecurring = [&](bool) { ++generated; };
    Deps.Hooks.MoveDayViews = [&] { ++dayViewsMoved; };
    Shown();
    EXPECT_EQ(dayViewsMoved, 1); // brought to the day once the data is loaded
    Clock.Set(QDateTime(QDate(2024, 2, 4), QTime(0, 0, 1)));
    EXPECT_TRUE(Main->Timers().NewDayTick());
    EXPECT_EQ(generated, 2);
    EXPECT_EQ(dayViewsMoved, 2);
    EXPECT_EQ(Main->stbPanels[1]->text(), QStringLiteral("2024-02-04  星期日  十二月廿五  立春"));
}

TEST_F(MainFormTest, AMidnightDuringLoadingIsCaughtByTheFirstNewDayTick)
{
    int generated = 0;
    Deps.Hooks.GenerateRecurring = [&](bool) { ++generated; };
    const QDate loadDay = Clock.Now().date();
    Steps.Register(lspLoadDream, QStringLiteral("LoadDream"),
                   [&] { Clock.Set(QDateTime(loadDay.addDays(1), QTime(0, 0, 2))); });
    Shown();
    EXPECT_EQ(Main->Timers().TodayDT(), loadDay);
    EXPECT_TRUE(Main->Timers().NewDayTick());
    EXPECT_EQ(generated, 2);
    EXPECT_FALSE(Main->Timers().NewDayTick());
}

TEST_F(MainFormTest, ServerChangesReportedByThePollStartASilentSync)
{
    std::atomic<int> polls{0};
    int syncs = 0;
    Deps.Hooks.Poll = [&](const TAsyncSettings& s, const std::function<bool()>&) {
        ++polls;
        return s.CloudUserName == QStringLiteral("user");
    };
    Deps.Hooks.RunSilentSync = [&] { ++syncs; };
    General->SetCloudUserName(QStringLiteral("user"));
    Idle.Set(60000);
    Shown();
    Main->AsyncThread()->PollNow();
    for (int turn = 0; turn < 100000 && syncs == 0; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(syncs, 1);
    EXPECT_GE(polls.load(), 1);
    EXPECT_EQ(Main->Timers().LastSyncDT(), Now);
}

TEST_F(MainFormTest, ShowKnowledgeSelectsTheDocumentInItsWorkspace)
{
    Shown();
    TakeLog();
    Main->ShowKnowledge(false, QStringLiteral("DOC"));
    EXPECT_EQ(Main->VisibleItem(), nviKnowledge);
    EXPECT_EQ(Main->nvbTools->SelectedItem(), nviKnowledge);
    EXPECT_TRUE(TakeLog().contains(QStringLiteral("Knowledge.ShowRecord 0 DOC")));
    Main->ShowKnowledge(true, QStringLiteral("OTHER"));
    EXPECT_EQ(TakeLog(), QStringList{"Knowledge.ShowRecord 1 OTHER"});
}

} // namespace

// The loading window is on the screen, painted, before the first step, and
// its bar stands at the step's position during each step (1 to 12) and at
// 13 at the end. One step takes its picture, saved when DAYMARK_SCREENS_DIR
// names a folder (under Xvfb: QT_QPA_PLATFORM=xcb).
TEST_F(MainFormTest, TheLoadingWindowIsSeenWithItsBarAtEachStep)
{
    QStringList seen;
    QImage picture;
    for (int position = lspClearTemplate; position < lspEnd; ++position) {
        Steps.Register(static_cast<TLoadStepPosition>(position), QStringLiteral("step %1").arg(position), [&, position] {
            TFmSoftLoadProgress* form = TFmSoftLoadProgress::Current();
            ASSERT_NE(form, nullptr);
            seen << QStringLiteral("%1:%2:%3")
                        .arg(position)
                        .arg(form->Position())
                        .arg(form->isVisible() && form->windowHandle() && form->windowHandle()->isExposed());
            if (position == lspLoadContactCategory)
                picture = form->screen()->grabWindow(0, form->x(), form->y(), form->width(), form->height()).toImage();
        });
    }
    Shown();
    QStringList expected;
    for (int position = lspClearTemplate; position < lspEnd; ++position)
        expected << QStringLiteral("%1:%1:1").arg(position);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(TFmSoftLoadProgress::Current(), nullptr);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(600, 65));
    // Painted: the bar's part of the picture is not one flat colour.
    QSet<QRgb> colours;
    for (int x = 0; x < picture.width(); x += 3)
        colours.insert(picture.pixel(x, picture.height() - 20));
    EXPECT_GT(colours.size(), 1);
    const QString folder = qEnvironmentVariable("DAYMARK_SCREENS_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("loading.png"))));
    }
}
