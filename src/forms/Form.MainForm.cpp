/*
 * Builds and runs the program's main window: menus, tray icon, navigation bar with its pages,
 * timers, hot keys and the poll thread. The constructor wires these parts and ends in FormCreate,
 * which runs the loading steps and starts the rest only while FFailure is empty. Work on the
 * databases is done by the hooks passed in, and most commands run inside Guarded, which turns an
 * exception into a log line and a box. A damaged database leads to Fail instead. Ordinary closing
 * goes from Exit or closeEvent through CloseQuery to FinishClose, and FClosed stops what comes
 * later.
 */
#include "forms/Form.MainForm.h"

#include "core/AppPaths.h"
#include "core/AutoUpdate.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/GeneralOptions.h"
#include "core/ShortCut.h"
#include "core/SystemTools.h"
#include "core/TextTools.h"
#include "core/UnvisibleOptions.h"
#include "core/UserErrorText.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Menu.h"
#include "core/texts/LanguageCtr_Public.h"
#include "forms/DMIcon.h"
#include "forms/FileDialogs.h"
#include "forms/Form.About.h"
#include "forms/Form.CloseDialog.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.EnterPassword.h"
#include "forms/Form.ExAppIconForm.h"
#include "forms/Form.SelectAccount.h"
#include "forms/Form.SoftLoadProgress.h"
#include "forms/Form.Workspace.h"
#include "forms/GeneralDialogOptions.h"
#include "forms/HotKeys.h"
#include "forms/IconPainter.h"
#include "forms/ListView.h"
#include "forms/MessageBoxes.h"
#include "forms/NavigationBar.h"
#include "forms/SoundPlayer.h"
#include "forms/TypedText.h"
#include "forms/WaitCursor.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/SqlCipher.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include <exception>
#include <utility>

namespace {

// The filter of the import's open dialog.
const char* const ImportFilter = "数据文件(*.mdb,*.zip)|*.mdb;*.zip|账户数据(*.mdb)|*.mdb|备份数据(*.zip)|*.zip";

// The skin buttons in the menu's order: object name and caption text.
struct TSkinButton {
    const char* Name;
    // A pointer to the resource text and not the text itself, so ApplyLanguage can load the
    // caption again.
    const TResStringRec* Caption;
};
// The position in this table is the number SetSkin receives and SkinMenuShowing compares with the
// current skin, so entries cannot be reordered on their own. The loops over it run to
// TDMIcon::SkinCount, which must not exceed the 20 entries.
const TSkinButton SkinButtons[20] = {
    {"brbOffice2003", &LanguageCtr_Menu::sdxMenuSkinOffice2003Style},
    {"brbOffice2007Black", &LanguageCtr_Menu::sdxMenuSkinOffice2007Black},
    {"brbOffice2007Blue", &LanguageCtr_Menu::sdxMenuSkinOffice2007Blue},
    {"brbOffice2007Green", &LanguageCtr_Menu::sdxMenuSkinOffice2007Green},
    {"brbOffice2010Black", &LanguageCtr_Menu::sdxMenuSkinOffice2010Black},
    {"brbOffice2010Blue", &LanguageCtr_Menu::sdxMenuSkinOffice2010Blue},
    {"brbOffice2010Silver", &LanguageCtr_Menu::sdxMenuSkinOffice2010Silver},
    {"brbOffice2013White", &LanguageCtr_Menu::sdxMenuSkinOffice2013White},
    {"brbSpringtime", &LanguageCtr_Menu::sdxMenuSkinSpringtime},
    {"brbSummer2008", &LanguageCtr_Menu::sdxMenuSkinSummer2008},
    {"brbValentine", &LanguageCtr_Menu::sdxMenuSkinValentine},
    {"brbLiquidSky", &LanguageCtr_Menu::sdxMenuSkinLiquidSky},
    {"brbMcSkin", &LanguageCtr_Menu::sdxMenuSkinMcSkin},
    {"brbSilver", &LanguageCtr_Menu::sdxMenuSkinSilver},
    {"brbGlassOceans", &LanguageCtr_Menu::sdxMenuSkinGlassOceans},
    {"brbiMaginary", &LanguageCtr_Menu::sdxMenuSkiniMaginary},
    {"brbLilian", &LanguageCtr_Menu::sdxMenuSkinLilian},
    {"brbCaramel", &LanguageCtr_Menu::sdxMenuSkinCaramel},
    {"brbCoffee", &LanguageCtr_Menu::sdxMenuSkinCoffee},
    {"brbDarkSide", &LanguageCtr_Menu::sdxMenuSkinDarkSide},
};
// The skins of the "Office" group; the rest are "其它".
constexpr int OfficeSkinCount = 8;

// The hot keys in their order, with the kind of record each makes.
const TGTDType HotKeyKinds[6] = {gtdNone, gtdInbox, gtdProject, gtdMeeting, gtdTask, gtdDelegation};

// AIndex counts as HotKeyKinds and FHotKeyIds do: 0 shows the window, 1 is gtdInbox, and 5 falls
// to the default and is gtdDelegation. A change of order has to be made in all three places.
TShortCut HotKeyOption(const TGeneralOptions& AOptions, int AIndex)
{
    switch (AIndex) {
    case 0:
        return AOptions.ShowMainFormHotKey();
    case 1:
        return AOptions.NewInboxHotKey();
    case 2:
        return AOptions.NewProjectHotKey();
    case 3:
        return AOptions.NewMeetingHotKey();
    case 4:
        return AOptions.NewTaskHotKey();
    default:
        return AOptions.NewDelegationHotKey();
    }
}

QString AccountName(bool ACloudAccount)
{
    return LoadResString(ACloudAccount ? LanguageCtr_DataMgr::sdxCloudAccount : LanguageCtr_DataMgr::sdxLocalAccount);
}

QIcon ProgramIcon()
{
    return IconPainter::Glyph(IconPainter::TGlyph::Calendar, 32, QColor(230, 80, 70));
}

} // namespace

// ---------------------------------------------------------------- creation

TFmDaymarkMain::TFmDaymarkMain(const TMainFormDeps& ADeps)
    : TFmBase(nullptr, Qt::Window),
      FOptions(ADeps.GeneralOptions ? *ADeps.GeneralOptions : GeneralOptions()),
      FUnvisibleOptions(ADeps.UnvisibleOptions ? *ADeps.UnvisibleOptions : UnvisibleOptions()),
      FDialogOptions(std::make_unique<TGeneralDialogOptions>(FOptions)),
      FProgramFolder(ADeps.ProgramFolder.isEmpty() ? GetAppDir() : ADeps.ProgramFolder),
      FHooks(ADeps.Hooks),
      FWorkspaceRegistry(ADeps.Workspaces ? *ADeps.Workspaces : WorkspaceRegistry()),
      FLoadSteps(ADeps.LoadSteps ? *ADeps.LoadSteps : LoadStepRegistry()),
      FProcessStarter(ADeps.ProcessStarter ? ADeps.ProcessStarter : &ProcessStarter()),
      FTrayAvailable(ADeps.TrayAvailable),
      FLog(ADeps.Log),
      FStartPollThread(ADeps.StartPollThread),
      FQuitOnClose(ADeps.QuitOnClose),
      FFailed(ADeps.Failed)
{
    setObjectName(QStringLiteral("TFmDaymarkMain"));
    setWindowTitle(QStringLiteral("Daymark时间管理"));
    setWindowIcon(ProgramIcon());
    resize(1008, 730);
    TFmBase::SetMainForm(this);
    // Damage met anywhere (a window that catches it, another thread) ends
    // the program once the event loop has the control again.
    Platform::SetDamageListener(this, [this](const Platform::TSqlError& AError) {
        // The damage may be met in another thread, so the error is copied into an exception_ptr
        // and sent by a queued call, which runs Fail in the window's own thread. As this is the
        // receiver, a call still waiting when the window is destroyed is dropped.
        QMetaObject::invokeMethod(
            this, [this, error = std::make_exception_ptr(AError)] { Fail(error); }, Qt::QueuedConnection);
    });
    TBusyGuard::SetModalCheck([] { return QApplication::activeModalWidget() != nullptr; });
    // The desktop session ends: nobody is there to answer a question.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { SessionEnding(); });
    // This catches a quit that did not come through the window's close. After an ordinary close
    // FClosed is set and SessionEnding returns at once.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { SessionEnding(); });
    if (FQuitOnClose)
        QApplication::setQuitOnLastWindowClosed(false); // the tray keeps a hidden window alive

    // An object passed in stays with its owner; one made here is kept in FOwnHotKeys. The rest of
    // the code uses only FHotKeys and need not know which it is. The sound player below follows
    // the same pattern.
    if (ADeps.HotKeys) {
        FHotKeys = ADeps.HotKeys;
    } else {
        FOwnHotKeys = std::make_unique<TDesktopHotKeys>();
        FHotKeys = FOwnHotKeys.get();
    }
    connect(FHotKeys, &THotKeys::Activated, this, &TFmDaymarkMain::OnHotKey);
    if (ADeps.SoundPlayer) {
        FSoundPlayer = ADeps.SoundPlayer;
    } else {
        FOwnSoundPlayer = std::make_unique<TQtSoundPlayer>();
        FSoundPlayer = FOwnSoundPlayer.get();
    }

    // Some of these lambdas read FTimers, which is assigned only once the TMainTimers object is
    // complete. They must therefore not be called from its constructor.
    TMainTimerHooks timerHooks;
    timerHooks.GenerateRecurring = FHooks.GenerateRecurring;
    timerHooks.RunRemindEngine = FHooks.RunRemindEngine;
    timerHooks.MoveDayViews = [this] {
        // The workspaces' calendars follow the date as the day views do,
        // also when those fail to.
        std::exception_ptr error;
        if (FHooks.MoveDayViews) {
            try {
                FHooks.MoveDayViews();
            } catch (...) {
                error = std::current_exception();
            }
        }
        for (TFmWorkspace* workspace : FWorkspaces)
            if (workspace)
                workspace->NewDay(FTimers->TodayDT());
        // Thrown again only after the loop, so the open workspaces have the new date and the
        // caller still learns of the failure.
        if (error)
            std::rethrow_exception(error);
    };
    timerHooks.RefreshDatePanel = [this] { SetTodayDateDisplay(); };
    if (FHooks.AutoBackup) {
        // An account whose data is damaged gets no backup; the other one is
        // still backed up. Told once a run, after the tick.
        timerHooks.AutoBackup = [this, backup = FHooks.AutoBackup](bool ACloud, const QString& AName, int ACount) {
            // Only the two refusals caught below are dealt with here. Other exceptions leave the
            // lambda, and the slot of tmrAutoBackup has a handler for those that reach it.
            try {
                backup(ACloud, AName, ACount);
            } catch (const TBackupOfDamagedData& e) {
                LogLine(QStringLiteral("Automatic backup of the %1 account not made: %2")
                            .arg(ACloud ? QStringLiteral("cloud") : QStringLiteral("local"), QString::fromUtf8(e.what())));
                // Slot 0 is the cloud account and slot 1 the local one, so a report on one does
                // not silence the other. The log line above is written at each failure all the
                // same.
                if (FBackupDamageTold[ACloud ? 0 : 1])
                    return;
                FBackupDamageTold[ACloud ? 0 : 1] = true;
                FBackupDamageToTell << FormatResString(
                    LanguageCtr_DataMgr::sdxAutoBackupOfDamagedData,
                    {AName, e.DamagedFile(),
                     QDir::toNativeSeparators(TDateMgrBackupRestore::AutoBackupFolder(FOptions.AutoBakDirectory(), AName))});
            } catch (const TBackupFolderUnusable& e) {
                // The same folder fails at every interval until the user
                // sets another one.
                LogLine(QStringLiteral("Automatic backup of the %1 account not made: %2")
                            .arg(ACloud ? QStringLiteral("cloud") : QStringLiteral("local"), QString::fromUtf8(e.what())));
                // Remembered by path and not by account: if the user picks a second folder that
                // fails too, that one is told as well, while a return to the first stays silent.
                if (FBackupFolderTold.contains(e.Folder()))
                    return;
                FBackupFolderTold << e.Folder();
                FBackupDamageToTell << e.Message();
            }
        };
    } else {
        timerHooks.AutoBackup = [this](bool ACloud, const QString&, int) {
            // Logged for the cloud call only, so a round over both accounts leaves one line in the
            // log and not two.
            if (ACloud)
                LogUnavailable(QStringLiteral("Automatic backup"));
        };
    }
    timerHooks.RunAutoUpdate = [this] {
        // Done before the start below, so that the updater is not yet running from this call when
        // a waiting one is put in its place.
        AutoUpdate::InstallWaitingUpdater(FProgramFolder, [this](const QString& t) { LogLine(t); });
        StartUpdater(QStringLiteral("Hide"));
    };
    timerHooks.ClientDataChanged = FHooks.ClientDataChanged;
    // The timers' hook stays empty when there is no probe. Otherwise the settings are gathered at
    // the time of the call, so a changed account or server counts at the next probe.
    if (FHooks.ProbeServer)
        timerHooks.ProbeServer = [this] { return FHooks.ProbeServer(AsyncSettings()); };
    timerHooks.StartSilentSync = FHooks.RunSilentSync;
    timerHooks.UnsavedDocuments = [this] { return UnsavedDocuments(); };
    timerHooks.ShowFirstShowWindow = [this] {
        if (FHooks.ShowFirstShowWindow)
            FHooks.ShowFirstShowWindow();
        else
            LogUnavailable(QStringLiteral("The start-up maxim window"));
    };
    // Has to exist before FormCreate, whose first step asks it for the time. The hooks are moved
    // in, so timerHooks is not to be used after this.
    FTimers = std::make_unique<TMainTimers>(FOptions, std::move(timerHooks),
                                            ADeps.Clock ? *ADeps.Clock : Platform::Clock(),
                                            ADeps.IdleTime ? *ADeps.IdleTime : Platform::IdleTime());

    nvbTools = new TNavigationBar(this);
    pnlWorkspace = new QStackedWidget(this);
    pnlWorkspace->setObjectName(QStringLiteral("pnlWorkspace"));
    stbMainForm = new QStatusBar(this);
    stbMainForm->setObjectName(QStringLiteral("stbMainForm"));
    stbMainForm->setSizeGripEnabled(true);
    for (int i = 0; i < 3; ++i) {
        stbPanels[i] = new QLabel(stbMainForm);
        stbPanels[i]->setObjectName(QStringLiteral("stbPanel%1").arg(i));
        stbPanels[i]->setContentsMargins(4, 0, 4, 0);
        stbPanels[i]->setFrameShape(QFrame::StyledPanel);
        stbPanels[i]->setFrameShadow(QFrame::Sunken);
    }
    stbPanels[0]->setFixedWidth(200);
    stbPanels[1]->setFixedWidth(300);
    stbMainForm->addWidget(stbPanels[0]);
    stbMainForm->addWidget(stbPanels[1]);
    // The only panel with a stretch. At the initial width of 1008 the two fixed ones take 200 +
    // 300 = 500, and this one gets what margins, spacing and the size grip leave of the other 508.
    stbMainForm->addWidget(stbPanels[2], 1);

    // The three builders come before ApplyLanguage, which writes to the skin actions, and before
    // FormCreate, which starts the timers. Fail stops all five timers, so it too relies on their
    // being there.
    BuildMenus();
    BuildTray();
    BuildTimers();

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    body->addWidget(nvbTools);
    body->addWidget(pnlWorkspace, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mnuMain);
    layout->addLayout(body, 1);
    layout->addWidget(stbMainForm);

    connect(nvbTools, &TNavigationBar::LinkClicked, this, &TFmDaymarkMain::ClickItem);
    ApplyLanguage();
    FormCreate();
    // Set only after FormCreate. Until then Fail just stops the timers and the thread and keeps
    // the error, and EndUnasked and SessionEnding do nothing, as there may be no loaded data to
    // store.
    FMade = true;
}

TFmDaymarkMain::~TFmDaymarkMain()
{
    // Taken off first, because the listener captures this window and may be called while the rest
    // is being torn down.
    Platform::SetDamageListener(this, {});
    // The thread is stopped before its object is released, so it does not poll on while the
    // members it reports to disappear.
    if (FAsyncThread) {
        FAsyncThread->Stop();
        FAsyncThread.reset();
    }
    for (int& id : FHotKeyIds) {
        if (id)
            FHotKeys->Unregister(id);
        id = 0;
    }
    // Only if this window is still the registered one; a main form set later by somebody else is
    // left in place.
    if (TFmBase::MainForm() == this)
        TFmBase::SetMainForm(nullptr);
    TBusyGuard::SetModalCheck({});
}

void TFmDaymarkMain::BuildMenus()
{
    mnuMain = new QMenuBar(this);
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    // Makes a menu entry whose command runs inside Guarded, since an exception must not travel out
    // through Qt's signal delivery. ASlot is a member pointer, so a command without arguments can
    // be passed by name.
    auto action = [this](QMenu* AMenu, const char* AName, const QString& ACaption, void (TFmDaymarkMain::*ASlot)()) {
        QAction* a = AMenu->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        connect(a, &QAction::triggered, this, [this, ASlot] { Guarded([this, ASlot] { (this->*ASlot)(); }); });
        return a;
    };

    bsiFile = mnuMain->addMenu(QStringLiteral("文件"));
    bsiFile->setObjectName(QStringLiteral("bsiFile"));
    brbExit = action(bsiFile, "brbExit", QStringLiteral("退出"), &TFmDaymarkMain::Exit);

    bsiData = mnuMain->addMenu(QStringLiteral("数据"));
    bsiData->setObjectName(QStringLiteral("bsiData"));
    brbBackup = action(bsiData, "brbBackup", QStringLiteral("备份数据"), &TFmDaymarkMain::Backup);
    brbRestore = action(bsiData, "brbRestore", QStringLiteral("还原数据"), &TFmDaymarkMain::Restore);
    bsiData->addSeparator();
    bsiImport = bsiData->addMenu(QStringLiteral("数据导入"));
    bsiImport->setObjectName(QStringLiteral("bsiImport"));
    brbImport692Data =
        action(bsiImport, "brbImport692Data", QStringLiteral("导入6.9版本数据"), &TFmDaymarkMain::ImportOldData);

    bsiSync = mnuMain->addMenu(QStringLiteral("同步"));
    bsiSync->setObjectName(QStringLiteral("bsiSync"));
    brbCloudSync = action(bsiSync, "brbCloudSync", QStringLiteral("云同步"), &TFmDaymarkMain::CloudSync);

    bsiSkin = mnuMain->addMenu(QStringLiteral("皮肤"));
    bsiSkin->setObjectName(QStringLiteral("bsiSkin"));
    FSkinGroup = new QActionGroup(this);
    // Optional, because SkinMenuShowing must be able to leave all entries unticked when no skin is
    // known. A plainly exclusive group would hold on to its last tick.
    FSkinGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    bsiSkin->addSection(QStringLiteral("Office"));
    for (int skin = 0; skin < TDMIcon::SkinCount; ++skin) {
        // Reached at index 8, so the second heading stands before brbSpringtime.
        if (skin == OfficeSkinCount)
            bsiSkin->addSection(QStringLiteral("其它"));
        QAction* a = bsiSkin->addAction(LoadResString(*SkinButtons[skin].Caption));
        a->setObjectName(QString::fromLatin1(SkinButtons[skin].Name));
        a->setCheckable(true);
        FSkinGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, skin] { Guarded([this, skin] { SetSkin(skin); }); });
        brbSkins[skin] = a;
    }
    connect(bsiSkin, &QMenu::aboutToShow, this, &TFmDaymarkMain::SkinMenuShowing);

    bsiHelp = mnuMain->addMenu(QStringLiteral("帮助"));
    bsiHelp->setObjectName(QStringLiteral("bsiHelp"));
    brbAutoCode = action(bsiHelp, "brbAutoCode", QStringLiteral("Auto Code"), &TFmDaymarkMain::AutoCode);
    brbAutoCode->setVisible(false);
    brbOptions = action(bsiHelp, "brbOptions", QStringLiteral("选项"), &TFmDaymarkMain::GeneralOptionsCommand);
    brbTaskOptions = action(bsiHelp, "brbTaskOptions", QStringLiteral("时间选项"), &TFmDaymarkMain::TaskOptionsCommand);
    brbContactOptions =
        action(bsiHelp, "brbContactOptions", QStringLiteral("人脉选项"), &TFmDaymarkMain::ContactOptionsCommand);
    bsiHelp->addSeparator();
    brbAutoUpdate = action(bsiHelp, "brbAutoUpdate", QStringLiteral("自动升级"), &TFmDaymarkMain::AutoUpdateCommand);
    brbAbout = action(bsiHelp, "brbAbout", QStringLiteral("关于"), &TFmDaymarkMain::About);
}

void TFmDaymarkMain::BuildTray()
{
    trycnMain = new QSystemTrayIcon(ProgramIcon(), this);
    trycnMain->setObjectName(QStringLiteral("trycnMain"));
    trycnMain->setToolTip(QStringLiteral("Daymark时间管理"));
    pmTray = new QMenu(this);
    pmTray->setObjectName(QStringLiteral("pmTray"));
    pmiShowMainForm = pmTray->addAction(QStringLiteral("显示主界面"));
    pmiShowMainForm->setObjectName(QStringLiteral("pmiShowMainForm"));
    pmiExit = pmTray->addAction(QStringLiteral("退出"));
    pmiExit->setObjectName(QStringLiteral("pmiExit"));
    connect(pmiShowMainForm, &QAction::triggered, this, [this] { Guarded([this] { ShowMainWindow(); }); });
    connect(pmiExit, &QAction::triggered, this, [this] { Guarded([this] { Exit(); }); });
    trycnMain->setContextMenu(pmTray);
    connect(trycnMain, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason AReason) {
        // Only a click or a double click opens the window. The context menu is opened by the tray
        // icon itself through setContextMenu.
        if (AReason == QSystemTrayIcon::Trigger || AReason == QSystemTrayIcon::DoubleClick)
            Guarded([this] { ShowMainWindow(); });
    });
    // Asks Qt directly and not TrayAvailable(): the replaceable check decides whether the window
    // may hide, not whether the icon is shown.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        trycnMain->show();
}

void TFmDaymarkMain::BuildTimers()
{
    // The timers are made stopped. FormCreate starts them one after the other once what they need
    // is there, and a failed start leaves the remaining ones stopped.
    auto timer = [this](const char* AName, int AInterval) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(AName));
        t->setInterval(AInterval);
        return t;
    };
    tmrNewDay = timer("tmrNewDay", TMainTimers::NewDayInterval);
    tmrAutoBackup = timer("tmrAutoBackup", TMainTimers::AutoBackupInterval);
    tmrAutoUpdate = timer("tmrAutoUpdate", TMainTimers::AutoUpdateInterval);
    tmrCloudSync = timer("tmrCloudSync", TMainTimers::CloudSyncIntervalMs(FOptions.CloudSyncInterval()));
    tmrFormShow = timer("tmrFormShow", TMainTimers::FormShowInterval);

    connect(tmrNewDay, &QTimer::timeout, this, [this] { Guarded([this] { FTimers->NewDayTick(); }); });
    connect(tmrAutoBackup, &QTimer::timeout, this, [this] {
        // Does by hand what Guarded does elsewhere, because the message here is wrapped in the
        // backup error text and has to wait for the reports the tick collected.
        QString error;
        try {
            FTimers->AutoBackupTick();
        } catch (const std::exception& e) {
            LogLine(FormatText(LanguageCtr_DataMgr::sdxBackDataError, QString::fromUtf8(e.what())));
            error = FormatText(LanguageCtr_DataMgr::sdxBackDataError, UserErrorText(e));
        }
        // Told once the tick ended (and gave the busy token back).
        const QStringList damaged = std::exchange(FBackupDamageToTell, {});
        // The list was emptied before the first box opens. A box runs an event loop in which a
        // further tick can collect new texts, and those are left to that tick.
        for (const QString& text : damaged)
            ErrorBox(text);
        if (!error.isNull())
            ErrorBox(error);
    });
    connect(tmrAutoUpdate, &QTimer::timeout, this, [this] {
        // Makes the timer fire once. It is stopped before the tick, so a box shown by the tick
        // cannot give it time to fire again; tmrFormShow does the same.
        tmrAutoUpdate->stop();
        Guarded([this] { FTimers->AutoUpdateTick(); });
    });
    connect(tmrCloudSync, &QTimer::timeout, this, [this] {
        Guarded([this] { FTimers->CloudSyncTick(); });
        // Read again after each tick, so a changed option counts from the next round. setInterval
        // on a running QTimer starts its count anew.
        tmrCloudSync->setInterval(TMainTimers::CloudSyncIntervalMs(FOptions.CloudSyncInterval()));
    });
    connect(tmrFormShow, &QTimer::timeout, this, [this] {
        tmrFormShow->stop();
        Guarded([this] { FTimers->FirstShowTick(); });
    });
}

// Called once, at the end of the constructor. Each stage that can meet damage is followed by a
// test of FFailure, so nothing further is started on a damaged database. The constructor still
// returns normally; ShowOnStart then shows no window.
void TFmDaymarkMain::FormCreate()
{
    // Recurring items and reminders are made for the day the loading
    // steps see; a midnight during loading is caught by the first tick.
    const QDate dataDay = FTimers->Now().date();
    // Damage met before (and not reported where it was met) stops the start.
    FFailure = Platform::FirstDamage();
    if (FFailure)
        return;
    const TLoadResult loaded = TFmSoftLoadProgress::ShowForm(this, FLoadSteps);
    if (!loaded.Completed) {
        // The program reports it; a window without its loaded data would let
        // the user work on what was never read.
        FLoadError = loaded.Error;
        LogLine(QStringLiteral("Loading step %1 failed: %2").arg(loaded.FailedStep, loaded.Error));
        // A step can fail with a text but no exception object. One is made from the text then, so
        // FFailure is set in either case and the tests on it hold.
        FFailure = loaded.Exception ? loaded.Exception
                                    : std::make_exception_ptr(std::runtime_error(loaded.Error.toStdString()));
        return;
    }
    // A step that met damage and went on all the same.
    if (!FFailure)
        FFailure = Platform::FirstDamage();
    if (FFailure)
        return;
    FTimers->Start(dataDay);
    // The day views took their dates when the data centre was made, which
    // can be before a login that lasted past midnight.
    if (FHooks.MoveDayViews)
        StartStep(FHooks.MoveDayViews);
    if (FFailure)
        return;
    tmrNewDay->start();
    RestoreNavOrder();
    // Opens the first page through the same path as a user's click. If its database is damaged,
    // OpenWorkspace has called Fail by the time this returns.
    ClickItem(MainFormLogic::StartItem(FOptions.MDIFormType()));
    if (FFailure)
        return; // Fail stopped what had started
    RegisterHotKeys();
    FOptions.SetLanguage(lgGB2312);
    tmrAutoBackup->start();
    tmrAutoUpdate->start();
    // Comes before the thread is made, since AsyncSettings copies FDeviceTag into what the thread
    // is given.
    StartStep([this] {
        if (FHooks.ReadDeviceTag)
            FDeviceTag = FHooks.ReadDeviceTag();
    });
    if (FFailure)
        return;
    SetTodayDateDisplay();
    if (FStartPollThread) {
        FAsyncThread = std::make_unique<TAsyncThread>(FHooks.Poll);
        // The settings are handed over before start(), so the first poll already has the account
        // and the server. The queued connection below brings the thread's signal into the window's
        // thread, where CloudDataChanged may use FTimers and show a box.
        UpdateAsyncSettings();
        connect(FAsyncThread.get(), &TAsyncThread::CloudDataChanged, this, &TFmDaymarkMain::CloudDataChanged,
                Qt::QueuedConnection);
        FAsyncThread->start();
    }
    // BuildTimers set this before the loading steps ran, and they may have changed the option.
    tmrCloudSync->setInterval(TMainTimers::CloudSyncIntervalMs(FOptions.CloudSyncInterval()));
    tmrCloudSync->start();
    tmrFormShow->start();
}

void TFmDaymarkMain::ApplyLanguage()
{
    // Only the skin entries take their texts from the resources. The other menu texts are the
    // literals given in BuildMenus and stay as they are.
    for (int skin = 0; skin < TDMIcon::SkinCount; ++skin)
        brbSkins[skin]->setText(LoadResString(*SkinButtons[skin].Caption));
}

// ---------------------------------------------------------------- navigation

void TFmDaymarkMain::RestoreNavOrder()
{
    nvbTools->SetOrder(MainFormLogic::RestoreNavOrder(FUnvisibleOptions));
}

void TFmDaymarkMain::SaveNavOrder()
{
    MainFormLogic::SaveNavOrder(nvbTools->Order(), FUnvisibleOptions);
}

// Leaves the page in sight, then opens or shows the wanted one, and records it in FSelectedItem
// last. When the old page refuses to be left, the bar is set back to FSelectedItem, so its mark
// agrees with the page still shown. An item out of range is ignored.
void TFmDaymarkMain::ClickItem(TNavigationItem AItem)
{
    if (AItem < 0 || AItem >= nviCount)
        return;
    // This entry is a command and has no page. The mark goes back to the current page before the
    // synchronisation starts, and FSelectedItem does not change.
    if (AItem == nviCloudSync) {
        nvbTools->SelectItem(FSelectedItem);
        Guarded([this] { CloudSync(); });
        return;
    }
    Guarded([this, AItem] {
        if (!CanLeavePage()) {
            nvbTools->SelectItem(FSelectedItem);
            return;
        }
        TFmWorkspace* workspace = FWorkspaces[AItem];
        // Pages are made at their first click and kept. A null slot means not opened yet, or
        // thrown away after a failed load.
        if (!workspace) {
            if (!OpenWorkspace(AItem))
                return;
        } else {
            // The other pages show what they already hold. This one loads its data again at each
            // later click; at the first click OpenWorkspace has just done so.
            if (AItem == nviRecycle)
                workspace->LoadCurrentData();
            ShowPage(AItem);
        }
        FSelectedItem = AItem;
        nvbTools->SelectItem(AItem);
    });
}

bool TFmDaymarkMain::CanLeavePage()
{
    // Only a page that has a find form is asked. With no page shown yet there is nothing to
    // refuse, so the first click passes.
    if (!FVisibleForm || !MainFormLogic::HasFindForm(FVisibleItem))
        return true;
    return FVisibleForm->CloseFindForm();
}

// Falls back to an empty page when no factory is registered or the factory returns null, so the
// caller gets a usable workspace either way. The page is a child of pnlWorkspace, and FWorkspaces
// holds a plain pointer that has to be cleared by hand when the page is deleted.
TFmWorkspace* TFmDaymarkMain::CreateWorkspace(TNavigationItem AItem)
{
    TFmWorkspace* workspace = nullptr;
    if (const TWorkspaceFactory& factory = FWorkspaceRegistry.Factory(AItem))
        workspace = factory(pnlWorkspace);
    if (!workspace) {
        LogUnavailable(QStringLiteral("The workspace \"%1\"").arg(TNavigationBar::Caption(AItem)));
        workspace = new TFmEmptyWorkspace(TNavigationBar::Caption(AItem), pnlWorkspace);
    }
    pnlWorkspace->addWidget(workspace);
    FWorkspaces[AItem] = workspace;
    return workspace;
}

// Ends in one of three ways. A clean load shows the page and returns true. Damage goes to Fail and
// returns false. Another exception removes the page and is thrown on to the Guarded in ClickItem,
// so the user sees a box and can click again.
bool TFmDaymarkMain::OpenWorkspace(TNavigationItem AItem)
{
    TFmWorkspace* workspace = CreateWorkspace(AItem);
    std::exception_ptr failed;
    std::exception_ptr damaged;
    {
        // The workspaces catch and show what their parts raise; a damaged
        // database among it comes here instead.
        TDamageWatch watch;
        try {
            workspace->LoadInitData();
        } catch (...) {
            failed = std::current_exception();
        }
        // Read also when LoadInitData returned normally, since the page may have caught the error
        // itself.
        damaged = watch.Damage();
    }
    if (!failed && !damaged) {
        {
            // A second watch, as ActivatePage and LeftShow can read from the database too.
            TDamageWatch watch;
            ShowPage(AItem);
            damaged = watch.Damage();
        }
        if (!damaged)
            return true;
        // Outside the watch: the report shows a box.
        Fail(damaged);
        // The page is not deleted here, unlike below: ShowPage has already made it FVisibleForm,
        // and deleting it would leave that pointer dangling.
        return false;
    }
    // Half loaded, it would show what it never read; the next click makes it
    // anew.
    FWorkspaces[AItem] = nullptr;
    pnlWorkspace->removeWidget(workspace);
    // ShowPage was not reached for this object, so FVisibleForm cannot point to it.
    delete workspace;
    // The watch saw nothing, so failed is set and its type decides. An error that is no damage
    // leaves by the throw below and does not end the program.
    if (!damaged) {
        try {
            std::rethrow_exception(failed);
        } catch (const std::exception& e) {
            if (!DamagedDatabaseError(e))
                throw;
        }
        damaged = failed;
    }
    // Outside the handler: the report shows a box, which runs an event loop.
    Fail(damaged);
    return false;
}

// Ends the program after damage, and only the first call acts: FFailure is the mark, so reports
// that arrive while the first is handled are dropped. The order is to stop timers and thread,
// store what can be stored, hide, report, and then finish with exit code 1.
void TFmDaymarkMain::Fail(const std::exception_ptr& AError)
{
    if (FFailure)
        return;
    FFailure = AError;
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("A damaged database ends the program: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
    for (QTimer* timer : {tmrNewDay, tmrAutoBackup, tmrAutoUpdate, tmrCloudSync, tmrFormShow})
        timer->stop();
    // Only stopped here; the object is released in the destructor.
    if (FAsyncThread)
        FAsyncThread->Stop();
    if (!FMade)
        return; // the creation stops; the program reports it
    // CloseQuery does this in an ordinary close, but this path does not go through it.
    SaveNavOrder();
    // What the documents and editors hold unsaved is stored without a
    // question, as at a termination signal's end: what belongs to a sound
    // database reaches it; every write into the damaged one is refused
    // (SqlCipher.h), which is logged and shows no box (MessageBoxes.h).
    StoreUnasked(true);
    // Closed from here on: a close request while the report waits ends
    // nothing more (no close query asks the editors to save).
    FClosed = true;
    hide();
    // A handler passed in takes over the report, and the box is the fallback. FinishClose runs
    // only after either of them returns.
    if (FFailed) {
        FFailed(AError);
    } else {
        try {
            std::rethrow_exception(AError);
        } catch (const std::exception& e) {
            EndingErrorBox(this, UserErrorText(e));
        }
    }
    FinishClose(1);
}

// The new page is made ready and brought to the front before the old one is told to leave. For a
// click on the page already shown, ActivatePage and LeftShow run again but LeavePage does not.
void TFmDaymarkMain::ShowPage(TNavigationItem AItem)
{
    TFmWorkspace* workspace = FWorkspaces[AItem];
    workspace->ActivatePage();
    workspace->LeftShow();
    pnlWorkspace->setCurrentWidget(workspace);
    workspace->raise();
    if (FVisibleForm && FVisibleForm != workspace)
        FVisibleForm->LeavePage();
    FVisibleForm = workspace;
    FVisibleItem = AItem;
}

TFmWorkspace* TFmDaymarkMain::Workspace(TNavigationItem AItem) const
{
    // Null stands both for an item out of range and for a page not opened yet, so callers have to
    // test the result.
    return (AItem >= 0 && AItem < nviCount) ? FWorkspaces[AItem] : nullptr;
}

void TFmDaymarkMain::ShowKnowledge(bool ACloudAccount, const QString& AKnowledgeID)
{
    if (FSelectedItem != nviKnowledge)
        ClickItem(nviKnowledge);
    if (FSelectedItem != nviKnowledge)
        return; // the workspace shown refused to be left
    // ClickItem records the item only after its page was opened, so a successful switch guarantees
    // a workspace in this slot.
    FWorkspaces[nviKnowledge]->ShowRecord(ACloudAccount, AKnowledgeID);
    nvbTools->SelectItem(nviKnowledge);
}

bool TFmDaymarkMain::DefaultCloudAccount() const
{
    if (FHooks.DefaultCloudAccount)
        return FHooks.DefaultCloudAccount();
    return FOptions.DefaultAccount() != dfaLocal;
}

void TFmDaymarkMain::GetNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    AParentID.clear();
    ACloudAccount = DefaultCloudAccount();
    TFmWorkspace* workspace = Workspace(FSelectedItem);
    // The workspace writes into local copies. If it returns false after changing them, the caller
    // still gets the empty parent and the default account.
    QString parent;
    bool cloud = ACloudAccount;
    if (workspace && workspace->GetNewItemParent(parent, cloud)) {
        AParentID = parent;
        ACloudAccount = cloud;
    }
}

void TFmDaymarkMain::NewItemEdit(TGTDType AKind)
{
    QString parent;
    bool cloud = true;
    GetNewItemParent(parent, cloud);
    if (!FHooks.OpenNewItemEditor) {
        LogUnavailable(QStringLiteral("The editor of a new record of kind %1").arg(static_cast<int>(AKind)));
        return;
    }
    FHooks.OpenNewItemEditor(AKind, parent, cloud);
}

void TFmDaymarkMain::SetTodayDateDisplay()
{
    // The day comes from FTimers, so the panel changes together with the day views and not at the
    // bare stroke of midnight. Without a valid day there, the system date is shown.
    const QDate today = FTimers->TodayDT().isValid() ? FTimers->TodayDT() : QDate::currentDate();
    stbPanels[1]->setText(MainFormLogic::TodayDateText(today));
}

// ---------------------------------------------------------------- sound

void TFmDaymarkMain::PlayMusic(const QString& AFileName)
{
    // Tested before anything is stopped, so a file that cannot be played leaves the current sound
    // running.
    if (!IsPlayableSoundFile(AFileName))
        return;
    try {
        FSoundPlayer->Stop();
        FSoundPlayer->Play(AFileName);
    } catch (...) {
        // A reminder without its sound is still a reminder.
    }
}

void TFmDaymarkMain::StopMusic()
{
    try {
        FSoundPlayer->Stop();
    } catch (...) {
    }
}

// ---------------------------------------------------------------- hot keys and tray

void TFmDaymarkMain::RegisterHotKeys()
{
    // Runs again after the options dialog, so the old registrations are given back first. An id of
    // 0 marks a slot without a registration.
    for (int& id : FHotKeyIds) {
        if (id)
            FHotKeys->Unregister(id);
        id = 0;
    }
    for (int i = 0; i < 6; ++i) {
        const int shortCut = HotKeyOption(FOptions, i);
        if (shortCut == 0)
            continue; // the user cleared this hot key
        // A refused combination is told in a balloon and the loop goes on, so the remaining keys
        // are still registered.
        if (!RegisterShortCutHotKey(shortCut, *FHotKeys, FHotKeyIds[i]))
            ShowBalloon(LoadResString(LanguageCtr_Public::sdxInformationBoxTitle),
                        FormatText(LanguageCtr_Form::sdxFormRegisterHotKeyFailure, ShortCutToText(shortCut)));
    }
}

void TFmDaymarkMain::OnHotKey(int AId)
{
    // Empty slots hold 0, so the search below would find one of them for this id.
    if (AId == 0)
        return;
    const auto found = std::find(FHotKeyIds.begin(), FHotKeyIds.end(), AId);
    if (found == FHotKeyIds.end())
        return;
    // The slot number picks the kind: slot 3, for example, gives gtdMeeting, whose own page is
    // nviProject.
    const auto index = static_cast<int>(found - FHotKeyIds.begin());
    Guarded([this, index] {
        if (index == 0) {
            ShowHotKey();
            return;
        }
        const TGTDType kind = HotKeyKinds[index];
        const TNavigationItem own = kind == gtdInbox ? nviInbox : nviProject;
        TFmWorkspace* workspace = Workspace(FSelectedItem);
        // When the kind belongs to the page in front, that page may make the record itself. If it
        // declines, or another page is in front, the general editor opens.
        if (FSelectedItem == own && workspace && workspace->RunNewItemCommand(kind))
            return;
        NewItemEdit(kind);
    });
}

// Switches by state: a window in sight is minimised, a hidden one is brought back through
// ShowMainForm with its password question, and one that is already minimised stays as it is.
void TFmDaymarkMain::ShowHotKey()
{
    if (isVisible()) {
        if (!isMinimized())
            MinimiseWithoutHiding();
        return;
    }
    ShowMainForm();
}

void TFmDaymarkMain::ShowBalloon(const QString& ATitle, const QString& AText)
{
    trycnMain->showMessage(ATitle, AText, QSystemTrayIcon::Information);
    emit BalloonShown(ATitle, AText);
}

bool TFmDaymarkMain::TrayAvailable() const
{
    return FTrayAvailable ? FTrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

// ---------------------------------------------------------------- messages

void TFmDaymarkMain::ShowMainForm()
{
    Guarded([this] {
        // With a modal window open the user is asked to close it first, and the main window is not
        // brought up.
        if (TBusyGuard::ModalOpen()) {
            InfoBox(LoadResString(LanguageCtr_Form::sdxFormCloseEditWindow));
            return;
        }
        ShowMainWindow();
    });
}

void TFmDaymarkMain::ShowMainWindow()
{
    if (FClosed)
        return;
    // Only a hidden window asks for the password; a minimised one is restored without it. If the
    // question is refused, the window stays hidden and is not raised.
    if (isHidden()) {
        if (!AskLocalPassword())
            return;
        RestoreWindow();
    } else if (isMinimized()) {
        RestoreWindow();
    }
    raise();
    activateWindow();
}

bool TFmDaymarkMain::AskLocalPassword()
{
    // True means the window may be shown. That is also the answer when the option is off, when
    // there is no hook to read the password, and when the stored one is blank.
    if (!FOptions.ShowOperatorEnterPassword() || !FHooks.ReadLoginPassword)
        return true;
    const QString stored = FHooks.ReadLoginPassword();
    if (IsBlankStr(stored))
        return true;
    switch (TFmEnterPassword::ShowForm(stored, this)) {
    case epOk:
        return true;
    case epShutDown:
        // Three wrong passwords: the program ends, storing what is unsaved.
        FEndUnasked = true;
        // Put off until the event loop runs again, so the callers of this method return with a
        // refusal before the window closes under them. FEndUnasked makes CloseQuery store and not
        // ask.
        QTimer::singleShot(0, this, &TFmDaymarkMain::CloseMainForm);
        return false;
    case epCancel:
        break;
    }
    return false;
}

void TFmDaymarkMain::CloseMainForm()
{
    Exit();
}

void TFmDaymarkMain::EndUnasked()
{
    // Nothing to do when the window is closed or closing, and too early while it is still being
    // made.
    if (FClosed || FExitRequested || !FMade)
        return;
    FEndUnasked = true;
    // CloseQuery passes this on as ADropUnstored: an editor whose changes cannot be stored is
    // closed without them, so it does not hold up the end. The end after wrong passwords does not
    // set it.
    FEndForced = true;
    Exit();
}

void TFmDaymarkMain::CloudDataChanged()
{
    Guarded([this] { FTimers->CloudDataChanged(); });
}

void TFmDaymarkMain::Exit()
{
    if (FClosed)
        return;
    // An operation at work (an automatic backup, whose check lets the
    // window answer) is finished first; the window closes then.
    if (TBusyGuard::OperationRunning()) {
        // The exchange lets only the first request start the waiting; repeated ones would
        // otherwise each begin a chain of timers.
        if (!std::exchange(FExitWaiting, true))
            WaitToExit();
        return;
    }
    // Tells closeEvent that the user has already decided, so it skips the close dialog. Cleared
    // afterwards, because a refused close leaves the window open and its close button has to ask
    // again.
    FExitRequested = true;
    const bool closed = close();
    FExitRequested = false;
    if (!closed)
        LogLine(QStringLiteral("The program keeps running: a document was kept unsaved or an editor window stayed open"));
}

// Decides in steps whether the window closes. The close button may turn into hiding, a running
// operation postpones the close, and CloseQuery can refuse it. FinishClose is reached only when
// all of them let it pass.
void TFmDaymarkMain::closeEvent(QCloseEvent* event)
{
    if (FClosed) {
        event->accept();
        return;
    }
    if (!FExitRequested) {
        // The window's close button (or the window manager).
        int closeType = FDialogOptions->CloseDialogType();
        // closeType goes in as the stored choice, and the dialog can change it. When the dialog is
        // switched off, the stored choice counts as it is.
        if (FDialogOptions->ShowCloseDialog() && !TFmCloseDialog::ShowForm(closeType, this, *FDialogOptions)) {
            event->ignore();
            return;
        }
        // Any choice but cdExit keeps the program running. A window that is already minimised is
        // left alone.
        if (closeType != cdExit) {
            event->ignore();
            if (!isMinimized())
                HideToTray();
            return;
        }
    }
    // Exit takes over: it sees the same operation and waits for it, then closes with
    // FExitRequested set, so the close dialog does not appear a second time.
    if (TBusyGuard::OperationRunning()) {
        event->ignore();
        Exit();
        return;
    }
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FinishClose();
}

// Looks again after 50 ms and does not block, so the operation and the window both keep running
// meanwhile.
void TFmDaymarkMain::WaitToExit()
{
    QTimer::singleShot(50, this, [this] {
        if (TBusyGuard::OperationRunning()) {
            WaitToExit();
            return;
        }
        // Cleared before Exit is called, so that Exit can begin a new wait if another operation
        // has started.
        FExitWaiting = false;
        Exit();
    });
}

// Settles everything that holds unsaved work, from the inside out: list cells, then the pages'
// documents, then the editor windows. The first refusal stops the close and leaves the later
// stages untouched. With FEndUnasked set the first two stages give way to StoreUnasked.
bool TFmDaymarkMain::CloseQuery()
{
    SaveNavOrder();
    if (!FEndUnasked && !EndListTyping())
        return false;
    if (FEndUnasked)
        StoreUnasked(FEndForced);
    else if (!SettleDocuments(TSettleDocument::Ask))
        return false;
    if (TEditFormMgrCenter* center = EditFormMgrCenter()) {
        // The manager is freed only after its editors agreed to close; after a refusal it is still
        // needed by those left open.
        if (!center->CloseEditForm())
            return false;
        FreeEditFormMgrCenter();
    }
    return true;
}

bool TFmDaymarkMain::EndListTyping()
{
    // A refusal of a list cell whose edit the close itself ended (the
    // close question took the focus) would be dropped with the window:
    // told now, and the program stays.
    if (!TTypedText::TellWaitingIn(this))
        return false;
    // A cell still edited reads what is typed as Enter would.
    for (TListView* view : findChildren<TListView*>()) {
        if (!view->Editing() || !view->isVisible())
            continue;
        // A view whose delegate is of another class is passed over, as the cast gives null for it.
        if (auto* delegate = qobject_cast<TListDelegate*>(view->itemDelegate()); delegate && !delegate->EndTyping())
            return false;
    }
    return true;
}

bool TFmDaymarkMain::UnsavedDocuments() const
{
    for (TFmWorkspace* workspace : FWorkspaces)
        if (workspace && workspace->UnsavedDocument())
            return true;
    return false;
}

// Ask stops at the first document that is not settled, and false then means the user or a page
// refused. Save goes through all of them and returns false if at least one could not be stored.
bool TFmDaymarkMain::SettleDocuments(TSettleDocument AHow)
{
    // The workspace in sight first, then the others in the bar's order.
    QList<TNavigationItem> order;
    if (FVisibleForm)
        order << FVisibleItem;
    for (TNavigationItem item : nvbTools->Order())
        if (!order.contains(item))
            order << item;
    bool settled = true;
    for (TNavigationItem item : order) {
        TFmWorkspace* workspace = FWorkspaces[item];
        if (!workspace || !workspace->UnsavedDocument())
            continue;
        if (AHow == TSettleDocument::Ask) {
            // Asked with the document in sight.
            if (isHidden() && !AskLocalPassword())
                return false;
            if (isHidden() || isMinimized())
                RestoreWindow();
            if (item != FVisibleItem) {
                ClickItem(item);
                // ClickItem returns nothing, so the page now in sight shows whether the switch
                // worked. Without the test the question would be about a document the user cannot
                // see.
                if (FVisibleItem != item)
                    return false;
            }
            if (!workspace->SettleDocument(AHow))
                return false;
        } else if (!workspace->SettleDocument(AHow)) {
            // The others are stored all the same.
            settled = false;
        }
    }
    return settled;
}

// Called after a restore and after a synchronisation, when the stored data may differ from what
// the pages show. Their documents were settled beforehand.
void TFmDaymarkMain::ShowStoredDocuments()
{
    for (TFmWorkspace* workspace : FWorkspaces)
        if (workspace)
            workspace->ShowStoredDocument();
}

void TFmDaymarkMain::SessionEnding()
{
    // After the close query (it settled them) or a damaged database
    // (nothing more is written) there is nothing to do.
    if (!FMade || FClosed || FFailure)
        return;
    LogLine(QStringLiteral("The desktop session ends: unsaved documents are stored"));
    StoreUnasked();
}

namespace {

// What a window holds typed, as a person reads it: its title, then the
// text of each field that takes typing and holds some (a document's whole
// text). ADocuments: the document editors only.
QString TypedText(const QString& ATitle, QWidget* AWindow, bool ADocuments)
{
    QStringList lines{ATitle};
    for (QWidget* w : AWindow->findChildren<QWidget*>()) {
        QString text;
        if (auto* edit = qobject_cast<QTextEdit*>(w)) {
            if (!edit->isReadOnly())
                text = edit->toPlainText();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w); plain && !ADocuments) {
            if (!plain->isReadOnly())
                text = plain->toPlainText();
        } else if (auto* line = qobject_cast<QLineEdit*>(w); line && !ADocuments) {
            // Not the line of a number or a date: what it shows is no typing.
            if (!line->isReadOnly() && !qobject_cast<QAbstractSpinBox*>(line->parentWidget()))
                text = line->text();
        }
        if (!text.trimmed().isEmpty())
            lines << text;
    }
    // The title is the first entry, so a size of 1 means no field held text. The null string then
    // tells the caller to keep nothing.
    return lines.size() > 1 ? lines.join(QStringLiteral("\n\n")) : QString();
}

} // namespace

// Stores the pages' documents first and the editor windows after them, without asking. What damage
// keeps from being stored is added to FUnstored as readable text. ADropUnstored decides whether an
// editor that failed is closed or stays open with its changes.
void TFmDaymarkMain::StoreUnasked(bool ADropUnstored)
{
    if (!SettleDocuments(TSettleDocument::Save)) {
        LogLine(QStringLiteral("An unsaved document could not be stored"));
        // Refused by a damaged database: kept as text for the user.
        if (Platform::DamageMet()) {
            // Goes through the pages again, because SettleDocuments reports only that something
            // failed. Those still unsaved are the ones that did.
            for (int item = 0; item < nviCount; ++item) {
                TFmWorkspace* workspace = FWorkspaces[item];
                if (!workspace || !workspace->UnsavedDocument())
                    continue;
                const QString text =
                    TypedText(TNavigationBar::Caption(static_cast<TNavigationItem>(item)), workspace, true);
                if (!text.isEmpty())
                    FUnstored << text;
            }
        }
    }
    // Storing can close and delete editors, so they are held by QPointer, which turns null when
    // its object goes. Plain pointers taken from the list could dangle halfway through the loop.
    QList<QPointer<TFmExAppIcon>> editors;
    for (TFmExAppIcon* editor : TFmExAppIcon::EditForms())
        editors << editor;
    for (const QPointer<TFmExAppIcon>& editor : editors) {
        // The last test looks at the pointer once more, because the call to StoreUnasked just
        // before it may have deleted this editor.
        if (!editor || !editor->isVisible() || editor->StoreUnasked() || !editor)
            continue;
        LogLine(QStringLiteral("The changes of the editor \"%1\" could not be stored").arg(editor->windowTitle()));
        if (Platform::DamageMet()) {
            const QString text = TypedText(editor->windowTitle(), editor, false);
            if (!text.isEmpty())
                FUnstored << text;
        }
        if (ADropUnstored)
            editor->CloseDroppingChanges();
    }
}

// The common end of closeEvent and Fail. Timers, thread and sound are stopped before Closed is
// emitted, so whoever receives the signal finds the window at rest. Without FQuitOnClose the event
// loop is left running for the caller to end.
void TFmDaymarkMain::FinishClose(int AExitCode)
{
    FClosed = true;
    for (QTimer* timer : {tmrNewDay, tmrAutoBackup, tmrAutoUpdate, tmrCloudSync, tmrFormShow})
        timer->stop();
    if (FAsyncThread)
        FAsyncThread->Stop();
    StopMusic();
    trycnMain->hide();
    emit Closed();
    // exit, not quit: quit asks every window to close first and gives up
    // when one refuses, and a nested loop (a box still open) keeps running.
    if (FQuitOnClose)
        QTimer::singleShot(0, qApp, [AExitCode] { QCoreApplication::exit(AExitCode); });
}

void TFmDaymarkMain::changeEvent(QEvent* event)
{
    TFmBase::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (!isMinimized()) {
        // Shown again, so the next minimise from the caption button may hide the window to the
        // tray.
        FStayOnTaskbar = false;
        return;
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Noted only on the way into the minimised state. A repeated event whose old state is already
    // minimised would otherwise overwrite what was remembered.
    if (!(change->oldState() & Qt::WindowMinimized))
        FRestoreMaximized = (change->oldState() & Qt::WindowMaximized) || (windowState() & Qt::WindowMaximized);
    TrimWorkingSet();
    if (!FStayOnTaskbar && TrayAvailable()) {
        // A minimise from the caption button leaves only the tray icon.
        QTimer::singleShot(0, this, [this] {
            // Tested again because the window may have been restored or already hidden between the
            // event and this call.
            if (isMinimized() && isVisible() && !FStayOnTaskbar)
                hide();
        });
    }
}

void TFmDaymarkMain::MinimiseWithoutHiding()
{
    // The window manager may tell of the new state late, or more than once:
    // the window stays on the task bar until it is shown again.
    FStayOnTaskbar = true;
    // Read before showMinimized, while the present state can still be seen.
    FRestoreMaximized = isMaximized();
    showMinimized();
}

void TFmDaymarkMain::HideToTray()
{
    // Without a tray icon a hidden window could not be reached with the mouse, so it goes to the
    // task bar.
    if (!TrayAvailable()) {
        MinimiseWithoutHiding();
        return;
    }
    // Hidden as it is, not minimised first: a window that was iconified
    // before it was withdrawn comes back as an icon at the first request,
    // and without its maximised state.
    FRestoreMaximized = isMaximized();
    TrimWorkingSet();
    hide();
}

void TFmDaymarkMain::RestoreWindow()
{
    if (FRestoreMaximized)
        showMaximized();
    else
        showNormal();
}

// ---------------------------------------------------------------- placement

void TFmDaymarkMain::ShowOnStart()
{
    // A start that failed shows no window; the program reports the error kept in FFailure.
    if (FFailure)
        return;
    ApplyPlacement();
    // 2 stands for maximised, as written by SavePlacement, which stores 0 otherwise.
    if (FUnvisibleOptions.MainFormState() == 2)
        showMaximized();
    else
        show();
    // Set last, so that moves and resizes delivered during the calls above do not overwrite the
    // stored placement before it was used.
    FPlacementReady = true;
}

void TFmDaymarkMain::ApplyPlacement()
{
    QSize screenSize = PrimaryScreenSize();
    // Without a known screen the stored size serves as its own limit, and only the lower bounds
    // below still apply.
    if (!screenSize.isValid())
        screenSize = QSize(FUnvisibleOptions.MainFormWidth(), FUnvisibleOptions.MainFormHeight());
    // A stored width of 2500 on a screen 1920 wide becomes 1920, and a stored 50 becomes 200. The
    // height is treated alike with a floor of 150, and a negative left or top becomes 0.
    const int width = std::max(std::min(FUnvisibleOptions.MainFormWidth(), screenSize.width()), 200);
    const int height = std::max(std::min(FUnvisibleOptions.MainFormHeight(), screenSize.height()), 150);
    setGeometry(std::max(FUnvisibleOptions.MainFormLeft(), 0), std::max(FUnvisibleOptions.MainFormTop(), 0), width,
                height);
}

void TFmDaymarkMain::SavePlacement()
{
    // A minimised or hidden window has no placement worth keeping, and events before ShowOnStart
    // is done or after the close are not the user's doing.
    if (!FPlacementReady || FClosed || isMinimized() || !isVisible())
        return;
    // The place the window has when it is not maximised. Storing this lets a maximised window go
    // back to its former size in the next run.
    QRect normal = normalGeometry();
    if (!normal.isValid())
        normal = geometry();
    FUnvisibleOptions.SetMainFormState(isMaximized() ? 2 : 0);
    FUnvisibleOptions.SetMainFormLeft(normal.left());
    FUnvisibleOptions.SetMainFormTop(normal.top());
    FUnvisibleOptions.SetMainFormWidth(normal.width());
    FUnvisibleOptions.SetMainFormHeight(normal.height());
}

void TFmDaymarkMain::moveEvent(QMoveEvent* event)
{
    TFmBase::moveEvent(event);
    SavePlacement();
}

void TFmDaymarkMain::resizeEvent(QResizeEvent* event)
{
    TFmBase::resizeEvent(event);
    SavePlacement();
}

// ---------------------------------------------------------------- menu commands

void TFmDaymarkMain::Backup()
{
    if (!FHooks.BackupDataBase) {
        LogUnavailable(QStringLiteral("Backup"));
        return;
    }
    bool cloud = true;
    if (!TFmSelectAccount::ShowForm(cloud, this))
        return;
    const QString picked =
        GetSaveFileName(this, QStringLiteral("备份数据"),
                        MainFormLogic::ProposedBackupFileName(AccountName(cloud), QDate::currentDate()),
                        MainFormLogic::FileFilterToQt(MainFormLogic::BackupFileFilter()));
    if (picked.isEmpty())
        return;
    const QString fileName = MainFormLogic::WithBakExtension(picked);
    // Taken only after the dialogs, so an open file dialog does not hold up other operations. The
    // price is that the user may be told only now that the program is busy.
    TBusyGuard guard(TBusyKind::Backup);
    if (!guard) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormProgramBusy));
        return;
    }
    // The error is carried out of the inner block, so the box opens after the wait cursor is gone.
    QString error;
    {
        TWaitCursor wait;
        try {
            FHooks.BackupDataBase(cloud, fileName);
        } catch (const std::exception& e) {
            LogLine(FormatText(LanguageCtr_DataMgr::sdxBackDataError, QString::fromUtf8(e.what())));
            error = UserErrorText(e);
        }
    }
    if (!error.isNull()) {
        ErrorBox(FormatText(LanguageCtr_DataMgr::sdxBackDataError, error));
        return;
    }
    InfoBox(LoadResString(LanguageCtr_DataMgr::sdxBackDataSuccess));
}

void TFmDaymarkMain::Restore()
{
    if (!FHooks.RestoreDataBase) {
        LogUnavailable(QStringLiteral("Restore"));
        return;
    }
    const QString fileName = GetOpenFileName(this, QStringLiteral("还原数据"), QString(),
                                             MainFormLogic::FileFilterToQt(MainFormLogic::BackupFileFilter()));
    if (fileName.isEmpty())
        return;
    // The account the backup was made of is proposed; restoring it into
    // the other one is asked first.
    const std::optional<bool> madeOf = TDateMgrBackupRestore::AccountOfBackup(fileName);
    bool cloud = true;
    if (!TFmSelectAccount::ShowForm(cloud, this, TFmSelectAccount::TPurpose::Restore, madeOf))
        return;
    // When the file does not tell its account, madeOf is empty and no question is asked.
    if (madeOf && *madeOf != cloud
        && !ComfirmBox(FormatResString(LanguageCtr_DataMgr::sdxRestoreIntoOtherAccount,
                                       {QDir::toNativeSeparators(fileName), AccountName(*madeOf), AccountName(cloud)})))
        return;
    TBusyGuard guard(TBusyKind::Restore);
    if (!guard) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormProgramBusy));
        return;
    }
    int result = rrSuccess;
    QString error;
    QString refusal;
    QString kept;
    {
        // Optional, so that goAhead can take the wait cursor away while the user answers and put
        // it back afterwards.
        std::optional<TWaitCursor> wait(std::in_place);
        // The workspaces show the restored data afterwards: what they hold
        // unsaved is settled first (取消 cancels the restore), once the file
        // proved a sound backup, so that a file refused drops nothing.
        const auto goAhead = [this, &wait] {
            wait.reset();
            const bool settled = SettleDocuments(TSettleDocument::Ask);
            wait.emplace();
            return settled;
        };
        try {
            // The hook decides when to call goAhead and can fill two texts: refusal says why the
            // file was not accepted, and kept holds a path named in the success message.
            result = FHooks.RestoreDataBase(cloud, fileName, goAhead, refusal, kept);
        } catch (const std::exception& e) {
            LogLine(FormatText(LanguageCtr_DataMgr::sdxRestoreDataError, QString::fromUtf8(e.what())));
            error = UserErrorText(e);
        }
    }
    if (!error.isNull()) {
        ErrorBox(FormatText(LanguageCtr_DataMgr::sdxRestoreDataError, error));
        return;
    }
    switch (result) {
    case rrSuccess:
        // Only a successful restore makes the pages show their stored documents again.
        ShowStoredDocuments();
        InfoBox(kept.isEmpty() ? LoadResString(LanguageCtr_DataMgr::sdxRestoreDataSuccess)
                               : FormatResString(LanguageCtr_DataMgr::sdxRestoreDataSuccessKept,
                                                 {QDir::toNativeSeparators(kept)}));
        break;
    case rrBackupFileInvalid:
        ErrorBox(refusal.isEmpty() ? LoadResString(LanguageCtr_DataMgr::sdxBackDataFileError) : refusal);
        break;
    case rrDataBaseInUse:
        ErrorBox(LoadResString(LanguageCtr_DataMgr::sdxFileInUse));
        break;
    case rrCopyFileFailure:
        ErrorBox(LoadResString(LanguageCtr_DataMgr::sdxCopyFileFailure));
        break;
    // The user ended it, so there is nothing to tell.
    case rrCancelled:
        break;
    // A result without a case of its own is shown by its number.
    default:
        ErrorBox(FormatText(LanguageCtr_DataMgr::sdxRestoreDataError, QString::number(result)));
        break;
    }
}

void TFmDaymarkMain::ImportOldData()
{
    if (!FHooks.ImportOldData) {
        LogUnavailable(QStringLiteral("The import of the older version's data"));
        return;
    }
    const QString fileName = GetOpenFileName(this, QStringLiteral("导入6.9版本数据"), QString(),
                                             MainFormLogic::FileFilterToQt(QString::fromUtf8(ImportFilter)));
    if (fileName.isEmpty())
        return;
    TBusyGuard guard(TBusyKind::Import);
    if (!guard) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormProgramBusy));
        return;
    }
    // False brings no box from here. An exception goes to the Guarded around the menu command.
    if (FHooks.ImportOldData(fileName))
        InfoBox(LoadResString(LanguageCtr_DataMgr::sdxImportDataSuccess));
}

void TFmDaymarkMain::CloudSync()
{
    if (!FHooks.RunSync) {
        LogUnavailable(QStringLiteral("Cloud synchronisation"));
        return;
    }
    // Taken before the login and the question about documents, unlike in Backup, so no other
    // guarded operation can begin while the user answers. Each return below gives it back.
    TBusyGuard guard(TBusyKind::Sync);
    if (!guard) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormProgramBusy));
        return;
    }
    if (IsBlankStr(FOptions.CloudUserName())) {
        if (!FHooks.CloudLogin) {
            LogUnavailable(QStringLiteral("The cloud login"));
            return;
        }
        if (!FHooks.CloudLogin())
            return;
        // The poll thread works on its own copy of the settings and has to be told of the new
        // account.
        UpdateAsyncSettings();
    }
    // What the synchronisation brings is shown afterwards, and what is
    // stored goes up: an unsaved document is settled first (取消: the
    // synchronisation does not start).
    if (!SettleDocuments(TSettleDocument::Ask))
        return;
    const std::optional<MainFormLogic::TSyncCounts> counts = FHooks.RunSync();
    ShowStoredDocuments();
    // No counts means there is nothing to judge the page by, so it is left as it is. The stored
    // documents were shown again above in either case.
    if (!counts || !FVisibleForm)
        return;
    // The page in sight and the counts together decide between a reload, a mere repaint and
    // nothing.
    switch (MainFormLogic::SyncRefresh(FVisibleItem, *counts)) {
    case MainFormLogic::TSyncRefresh::Refresh:
        FVisibleForm->Refresh();
        break;
    case MainFormLogic::TSyncRefresh::Repaint:
        FVisibleForm->update();
        break;
    case MainFormLogic::TSyncRefresh::None:
        break;
    }
}

void TFmDaymarkMain::SetSkin(int ASkin)
{
    TDMIcon* icons = DMIcon();
    if (!icons) {
        LogUnavailable(QStringLiteral("Skins"));
        return;
    }
    icons->SetSkin(ASkin);
}

void TFmDaymarkMain::SkinMenuShowing()
{
    // Without an icon set the value is -1, which matches no entry, so all are unticked. The ticks
    // are set at each opening, which also corrects the one a click left behind when the skin did
    // not change.
    const int current = DMIcon() ? DMIcon()->Skin() : -1;
    for (int skin = 0; skin < TDMIcon::SkinCount; ++skin)
        brbSkins[skin]->setChecked(skin == current);
}

void TFmDaymarkMain::GeneralOptionsCommand()
{
    if (!FHooks.GeneralOptionsDialog) {
        LogUnavailable(QStringLiteral("The general options"));
        return;
    }
    // A cancelled dialog leaves hot keys and thread settings untouched. Otherwise the keys are
    // registered anew, then the hook is told, and then the thread gets its new copy.
    if (!FHooks.GeneralOptionsDialog())
        return;
    RegisterHotKeys();
    if (FHooks.UpdateOptions)
        FHooks.UpdateOptions();
    UpdateAsyncSettings();
}

void TFmDaymarkMain::TaskOptionsCommand()
{
    if (!FHooks.TaskOptionsDialog) {
        LogUnavailable(QStringLiteral("The task options"));
        return;
    }
    FHooks.TaskOptionsDialog();
}

void TFmDaymarkMain::ContactOptionsCommand()
{
    if (!FHooks.ContactOptionsDialog) {
        LogUnavailable(QStringLiteral("The contact options"));
        return;
    }
    FHooks.ContactOptionsDialog();
}

void TFmDaymarkMain::AutoUpdateCommand()
{
    StartUpdater(QStringLiteral("Show"));
}

void TFmDaymarkMain::StartUpdater(const QString& AArgument)
{
    AutoUpdate::StartUpdater(FProgramFolder, AArgument, *FProcessStarter, [this](const QString& t) { LogLine(t); });
}

void TFmDaymarkMain::About()
{
    TFmAbout::ShowForm(this);
}

void TFmDaymarkMain::AutoCode()
{
    if (!FHooks.AutoCode) {
        LogUnavailable(QStringLiteral("The table code generator"));
        return;
    }
    FHooks.AutoCode();
}

// ---------------------------------------------------------------- poll thread

TAsyncSettings TFmDaymarkMain::AsyncSettings() const
{
    // Collected into one value, so the poll thread and the server probe work from a copy and need
    // not read FOptions while the window changes it.
    TAsyncSettings settings;
    settings.CloudUserName = FOptions.CloudUserName();
    settings.CloudUserPassword = FOptions.CloudUserPassword();
    // In minutes here, while tmrCloudSync gets the same option in milliseconds.
    settings.CloudSyncInterval = TMainTimers::CloudSyncMinutes(FOptions.CloudSyncInterval());
    settings.Language = FOptions.Language();
    settings.DeviceTag = FDeviceTag;
    settings.CloudServer = FOptions.CloudServer();
    settings.AppDir = FProgramFolder;
    return settings;
}

void TFmDaymarkMain::UpdateAsyncSettings()
{
    // Before the thread exists there is nobody to tell; FormCreate calls this again right after
    // making it.
    if (FAsyncThread)
        FAsyncThread->SetSettings(AsyncSettings());
}

// ---------------------------------------------------------------- helpers

void TFmDaymarkMain::LogLine(const QString& AText) const
{
    if (FLog)
        FLog(AText);
    else
        qInfo().noquote() << AText;
}

void TFmDaymarkMain::LogUnavailable(const QString& ACommand) const
{
    LogLine(QStringLiteral("%1 is not available yet").arg(ACommand));
}

// Guarded alone would show damage as an ordinary error and let the start go on. Here it is picked
// out and given to Fail after Guarded has returned, so the report does not open inside the
// exception handler. Other errors are thrown on and end in a box.
void TFmDaymarkMain::StartStep(const std::function<void()>& AHandler)
{
    std::exception_ptr damaged;
    Guarded([&] {
        try {
            AHandler();
        } catch (const std::exception& e) {
            if (!DamagedDatabaseError(e))
                throw;
            damaged = std::current_exception();
        }
    });
    if (damaged)
        Fail(damaged);
}

// Runs a handler and keeps its std::exception from leaving: the log gets the raw text and the user
// the one made by UserErrorText. Exceptions of other types pass through. The caller is not told of
// a failure, so code that depends on success has to check its own state.
void TFmDaymarkMain::Guarded(const std::function<void()>& AHandler)
{
    QString message;
    try {
        AHandler();
    } catch (const std::exception& e) {
        LogLine(QString::fromUtf8(e.what()));
        message = UserErrorText(e);
    }
    // The box runs an event loop of its own: shown after the handler ended.
    if (!message.isEmpty())
        ErrorBox(message);
}
