#pragma once
// TFmDaymarkMain: the one main window. It carries the navigation bar, the
// workspace area, the main menu, the status bar with the date, the tray
// icon and the reminder sound player; it creates each workspace on first
// use and switches between them (Form.Workspace.h), runs the menu commands,
// drives the five timers (their rules live in TMainTimers), the status poll
// thread and the global hot keys, and ends the program through its close
// query.
//
// Dependencies come in TMainFormDeps, so the window runs in the tests
// without a data centre: the settings objects, the seams (clock, idle time,
// hot keys, sound, process starter, log) and the hooks through which the
// subsystems act. A command whose hook is not set opens nothing and says so
// in the log.
//
// - Creation (the constructor) runs the loading window, restores the
//   navigation order, opens the start workspace (MDIFormType), registers
//   the hot keys, reads the device tag, starts the poll thread and arms the
//   timers. ShowOnStart then shows the window where it was (normal geometry
//   and the maximised flag, from the hidden options).
// - A window is never left half made. A loading step that fails, or a
//   database that SQLite reports damaged met by the start workspace's load,
//   stops the creation: Failure() says why, nothing more is started and
//   ShowOnStart shows nothing; the program reports it as a start-up failure.
//   A workspace whose first load fails otherwise is dropped (the error is
//   shown; the next click makes it anew). A damaged database met by a
//   workspace's first load (also where the workspace's own guards catch
//   it, TDamageWatch), or met anywhere else once the window runs (the
//   database layer tells the window at once, whatever window or thread
//   caught the error, platform/SqlCipher.h; the window acts when its event
//   loop runs again) ends the program: the timers stop, the unsaved
//   documents and editors are stored without a question as at EndUnasked
//   (what belongs to a sound database reaches it; every write into the
//   damaged one is refused, without a box, and what was refused is kept
//   as text, UnstoredTexts), the Failed dependency reports it, and the
//   window closes without its close query. Damage met before
//   the window was made, and not reported where it was met, stops the
//   creation as a failed step does.
// - Busy guard (BusyGuard.h): backup, restore, import and synchronisation
//   from the menu hold the program's busy token; the window installs the
//   "modal window open" test the token asks.
// - Closing: the window's close button asks with the close dialog (when
//   ShowCloseDialog is on) and exits or hides to the tray by
//   CloseDialogType. Exit and CloseMainForm end the program without the
//   dialog. Either way the close query saves the navigation order, tells
//   a value refused in any window in sight (an editor, a dialog, a list
//   cell: TTypedText::EndEveryTyping, its window in front) and stays,
//   settles the workspaces' unsaved documents and closes every editor
//   window; a refusal, a document kept unsaved (取消) or an editor that
//   stays open keeps the program running.
// - Unsaved documents (the knowledge and diary pages): before the program
//   ends, and before a restore or a synchronisation from the menu, each
//   workspace's unsaved document is settled as moving away from it does:
//   "是否保存修改" asked with the document in sight (the shown workspace
//   first, then the others in the bar's order, each shown when asked
//   about; a window hidden in the tray comes back first, through the local
//   password when the options ask for it): 是 stores it, 否 drops it, 取消
//   keeps it and stops the end, the restore or the synchronisation (which
//   does not start). Afterwards the restore and the synchronisation show
//   each document as stored. An automatic synchronisation waits while a
//   document is unsaved: it asks nobody and writes nothing the user did
//   not save, and runs at a later tick. When the desktop session ends
//   (commitDataRequest, or the event loop ending other than through the
//   close query) the documents, and the editor windows that would ask
//   their save question, are stored without asking; so they are when
//   three wrong local passwords end the program (nobody who may answer is
//   there).
// - EndUnasked (a termination signal, ProgramMain.h): the program ends as
//   Exit ends it, the documents and the editors stored without asking as
//   at the desktop session's end; an editor whose changes cannot be stored
//   (a value it refuses) is closed without them, so that the end never
//   waits for an answer. A text a box refused, still shown in a window,
//   is not stored: the log names it (there and at the session's end). While a close is under way (a question of Exit
//   open) it does nothing: the caller closes the question and asks again.
// - Hiding to the tray needs a tray; without one the window is minimised
//   instead, so it can always be found again.
// - Placement: the normal geometry and whether the window is maximised are
//   stored in the hidden options whenever it moves or is resized (not while
//   minimised), so a window closed maximised opens maximised and goes back
//   to its own normal size.
//
// Main thread only.
#include "core/AsyncThread.h"
#include "core/DataMgr.DataDefine.h"
#include "core/MainFormLogic.h"
#include "core/MainTimers.h"
#include "forms/Form.BaseForm.h"

#include <QList>
#include <QSystemTrayIcon>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class IProcessStarter;
class ISoundPlayer;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QStatusBar;
class QTimer;
class TFmWorkspace;
enum class TSettleDocument;
class TGeneralDialogOptions;
class TGeneralOptions;
class THotKeys;
class TLoadStepRegistry;
class TNavigationBar;
class TUnvisibleOptions;
class TWorkspaceRegistry;

namespace Platform {
class IClock;
class IIdleTime;
} // namespace Platform

// What other subsystems do for the main window. Each may be left empty.
struct TMainFormHooks {
    // ---- data centre
    // LoginPassword of GlobalConfig (the cloud task database).
    std::function<QString()> ReadLoginPassword;
    // The installation's device tag (may store a new one).
    std::function<QString()> ReadDeviceTag;
    // The data centre's "local data changed since the last synchronisation".
    std::function<bool()> ClientDataChanged;
    // The account new records default to (true: cloud); unset: the option
    // DefaultAccount.
    std::function<bool()> DefaultCloudAccount;
    // Re-reads the options the data centre keeps (after the options dialog).
    std::function<void()> UpdateOptions;
    std::function<void(bool ACloudAccount)> GenerateRecurring;
    std::function<void()> RunRemindEngine;
    // Moves the today and tomorrow views to the new date (new-day timer).
    std::function<void()> MoveDayViews;
    // Backs one account up into the automatic-backup folder; raises on
    // error (TBackupOfDamagedData: the account's data is damaged, told
    // once a run for each account; TBackupFolderUnusable: the folder cannot
    // be used, told once a run). The window answers while the backup is
    // checked.
    std::function<void(bool ACloudAccount, const QString& AAccountName, int AFileCount)> AutoBackup;
    // Backs the account up into the file; raises (std::exception) on error.
    std::function<void(bool ACloudAccount, const QString& AFileName)> BackupDataBase;
    // Restores the account from the file: 0 success (AKept: the folder the
    // replaced files are kept in), 1 not a backup file (ARefusal: what the
    // user is told of it), 2 a database is in use, 3 a copy failed, 4
    // AGoAhead said no; raises on other errors. AGoAhead runs once the file
    // proved a sound backup, before anything is replaced: the restore goes
    // ahead only when it answers true.
    std::function<int(bool ACloudAccount, const QString& AFileName, const std::function<bool()>& AGoAhead,
                      QString& ARefusal, QString& AKept)>
        RestoreDataBase;

    // ---- cloud synchronisation
    // The cloud login dialog; true when the user logged in.
    std::function<bool()> CloudLogin;
    // The synchronisation window, run modally; the counts of the records
    // transferred when it ended with OK, nothing otherwise.
    std::function<std::optional<MainFormLogic::TSyncCounts>()> RunSync;
    // A synchronisation without windows or error boxes.
    std::function<void()> RunSilentSync;
    // True when the cloud server accepts a connection.
    std::function<bool(const TAsyncSettings& ASettings)> ProbeServer;
    // The status poll's question to the server (runs on the poll thread and
    // may use only its arguments).
    TAsyncThread::TPoll Poll;

    // ---- other windows
    // The import of the older version's data from the file; true on success.
    std::function<bool(const QString& AFileName)> ImportOldData;
    // The general options dialog; true when it ended with OK.
    std::function<bool()> GeneralOptionsDialog;
    std::function<void()> TaskOptionsDialog;
    std::function<void()> ContactOptionsDialog;
    std::function<void()> AutoCode;
    // The start-up window with a maxim and two success stories.
    std::function<void()> ShowFirstShowWindow;
    // Opens the editor of a new record of the kind under the parent (empty:
    // top level) in the account; it finds the order index itself.
    std::function<void(TGTDType AKind, const QString& AParentID, bool ACloudAccount)> OpenNewItemEditor;
};

struct TMainFormDeps {
    // Null: the run's objects (GeneralOptions(), UnvisibleOptions()).
    TGeneralOptions* GeneralOptions = nullptr;
    TUnvisibleOptions* UnvisibleOptions = nullptr;
    // Empty: GetAppDir().
    QString ProgramFolder;
    TMainFormHooks Hooks;
    // Null: the program's registries (WorkspaceRegistry(), LoadStepRegistry()).
    const TWorkspaceRegistry* Workspaces = nullptr;
    const TLoadStepRegistry* LoadSteps = nullptr;
    // Seams; null: the system's (X11 hot keys, Qt Multimedia, QProcess,
    // Platform::Clock(), Platform::IdleTime()). Not owned.
    THotKeys* HotKeys = nullptr;
    ISoundPlayer* SoundPlayer = nullptr;
    IProcessStarter* ProcessStarter = nullptr;
    Platform::IClock* Clock = nullptr;
    Platform::IIdleTime* IdleTime = nullptr;
    // Whether a tray exists to hide the window in; unset: asks the desktop.
    std::function<bool()> TrayAvailable;
    // The log; unset: qInfo.
    std::function<void(const QString&)> Log;
    bool StartPollThread = true;
    // Ends the event loop when the window has closed.
    bool QuitOnClose = true;
    // Reports a damaged database that a workspace's first load met while
    // the program runs, before the window closes and the event loop ends
    // with 1; unset: an error box.
    std::function<void(const std::exception_ptr& AError)> Failed;
};

class TFmDaymarkMain : public TFmBase {
    Q_OBJECT
public:
    explicit TFmDaymarkMain(const TMainFormDeps& ADeps);
    ~TFmDaymarkMain() override;

    // Shows the window at its stored place, maximised when it was.
    void ShowOnStart();

    // ---- navigation and workspaces
    // As a click on the item's link.
    void ClickItem(TNavigationItem AItem);
    // The workspace of an item; null until it was first shown.
    TFmWorkspace* Workspace(TNavigationItem AItem) const;
    // The item whose workspace is shown (nviCount before the first switch).
    TNavigationItem VisibleItem() const { return FVisibleItem; }
    // Switches to the knowledge workspace and selects the document there.
    void ShowKnowledge(bool ACloudAccount, const QString& AKnowledgeID);
    // The parent and account of a new record made by a hot key.
    void GetNewItemParent(QString& AParentID, bool& ACloudAccount);
    // Opens the editor of a new record of the kind (hot keys).
    void NewItemEdit(TGTDType AKind);

    // ---- sound of the reminder pop-ups
    void PlayMusic(const QString& AFileName);
    void StopMusic();

    // ---- hot keys and tray
    void RegisterHotKeys();
    void ShowBalloon(const QString& ATitle, const QString& AText);
    // The identifiers of the six hot keys (0: not registered), in the order
    // show main window, new inbox item, new project, new meeting, new task,
    // new delegation.
    std::array<int, 6> HotKeyIds() const { return FHotKeyIds; }

    // Puts today's date into the status bar.
    void SetTodayDateDisplay();
    // Replaces the poll thread's settings copy with the current options.
    void UpdateAsyncSettings();

    TMainTimers& Timers() { return *FTimers; }
    TAsyncThread* AsyncThread() const { return FAsyncThread.get(); }
    QString DeviceTag() const { return FDeviceTag; }
    // The loading window's error; empty when the loading completed.
    QString LoadError() const { return FLoadError; }
    // Why the window was not made, or ended the program: the error of a
    // failed loading step or the damaged database a workspace's first load
    // met; null while neither happened.
    std::exception_ptr Failure() const { return FFailure; }

    // ---- components
    TNavigationBar* nvbTools;
    QStackedWidget* pnlWorkspace;
    QStatusBar* stbMainForm;
    std::array<QLabel*, 3> stbPanels;
    QMenuBar* mnuMain;
    QMenu* bsiFile;
    QMenu* bsiData;
    QMenu* bsiImport;
    QMenu* bsiSync;
    QMenu* bsiSkin;
    QMenu* bsiHelp;
    QAction* brbExit;
    QAction* brbBackup;
    QAction* brbRestore;
    QAction* brbImport692Data;
    QAction* brbCloudSync;
    // In the menu's order; index = skin number.
    std::array<QAction*, 20> brbSkins;
    QAction* brbAutoCode;
    QAction* brbOptions;
    QAction* brbTaskOptions;
    QAction* brbContactOptions;
    QAction* brbAutoUpdate;
    QAction* brbAbout;
    QSystemTrayIcon* trycnMain;
    QMenu* pmTray;
    QAction* pmiShowMainForm;
    QAction* pmiExit;
    QTimer* tmrNewDay;
    QTimer* tmrAutoBackup;
    QTimer* tmrAutoUpdate;
    QTimer* tmrCloudSync;
    QTimer* tmrFormShow;

public slots:
    // Another instance asks to be shown: refused with a hint while a modal
    // window is open; a hidden window asks for the local password first
    // when ShowOperatorEnterPassword is on.
    void ShowMainForm();
    // Ends the program as Exit does, without the close dialog.
    void CloseMainForm();
    // Ends the program with everything unsaved stored unasked (see above).
    void EndUnasked();
    // The close query let the window close, or a damaged database closed it.
    bool IsClosed() const { return FClosed; }
    // The status poll reports changes on the server.
    void CloudDataChanged();
    // The tray's "show main window": ShowMainForm without the modal test.
    void ShowMainWindow();
    // Closes the window through its close query; the program ends when it
    // closed.
    void Exit();

    // Menu commands.
    void Backup();
    void Restore();
    void ImportOldData();
    void CloudSync();
    void SetSkin(int ASkin);
    void GeneralOptionsCommand();
    void TaskOptionsCommand();
    void ContactOptionsCommand();
    void AutoUpdateCommand();
    void About();
    void AutoCode();

    // What the end could not store once a damaged database was met (a
    // document or an editor of that database, which refuses every write):
    // per window its title and what it holds typed, for the user to keep.
    const QStringList& UnstoredTexts() const { return FUnstored; }

signals:
    void BalloonShown(const QString& ATitle, const QString& AText);
    // The close query let the window close.
    void Closed();

protected:
    void ApplyLanguage() override;
    bool CloseQuery() override;
    // Tells a refused value of any window in sight (an editor's box, a
    // dialog's, a list cell's: one told by the close itself, one still
    // refused, or one still typed) before the windows close for good, and
    // stores what a list cell holds typed; false when one was told, the
    // program staying.
    bool EndListTyping();
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Exit once no operation runs any more.
    void WaitToExit();
    void BuildMenus();
    void BuildTray();
    void BuildTimers();
    void FormCreate();
    void RestoreNavOrder();
    void SaveNavOrder();
    bool CanLeavePage();
    TFmWorkspace* CreateWorkspace(TNavigationItem AItem);
    // Makes the workspace, loads it and shows it; a load that fails leaves
    // no workspace behind. False when it was not shown (a damaged database
    // ended the window, or the error was raised).
    bool OpenWorkspace(TNavigationItem AItem);
    void Fail(const std::exception_ptr& AError);
    void ShowPage(TNavigationItem AItem);
    void OnHotKey(int AId);
    void ShowHotKey();
    bool AskLocalPassword();
    void MinimiseWithoutHiding();
    void HideToTray();
    // Shows a hidden or minimised window as it was before: maximised, or
    // at its normal geometry.
    void RestoreWindow();
    bool TrayAvailable() const;
    void ApplyPlacement();
    void SavePlacement();
    void FinishClose(int AExitCode = 0);
    // True while a workspace holds an unsaved document.
    bool UnsavedDocuments() const;
    // Settles every workspace's unsaved document; false when one stays
    // unsaved (the user cancelled, the window could not be shown, or a
    // save failed).
    bool SettleDocuments(TSettleDocument AHow);
    void ShowStoredDocuments();
    // The desktop session ends: unsaved documents are stored unasked.
    void SessionEnding();
    // Documents and editor windows store their changes unasked; with
    // ADropUnstored an editor that could not store them closes without.
    void StoreUnasked(bool ADropUnstored = false);
    void StartUpdater(const QString& AArgument);
    void SkinMenuShowing();
    TAsyncSettings AsyncSettings() const;
    bool DefaultCloudAccount() const;
    void LogLine(const QString& AText) const;
    void LogUnavailable(const QString& ACommand) const;
    // Runs a handler; an error is logged and shown as the program's default
    // error report does.
    void Guarded(const std::function<void()>& AHandler);
    // Guarded, for a step of the creation: a damaged database fails the
    // window instead.
    void StartStep(const std::function<void()>& AHandler);

    TGeneralOptions& FOptions;
    TUnvisibleOptions& FUnvisibleOptions;
    std::unique_ptr<TGeneralDialogOptions> FDialogOptions;
    QString FProgramFolder;
    TMainFormHooks FHooks;
    const TWorkspaceRegistry& FWorkspaceRegistry;
    const TLoadStepRegistry& FLoadSteps;
    std::unique_ptr<THotKeys> FOwnHotKeys;
    THotKeys* FHotKeys;
    std::unique_ptr<ISoundPlayer> FOwnSoundPlayer;
    ISoundPlayer* FSoundPlayer;
    IProcessStarter* FProcessStarter;
    std::function<bool()> FTrayAvailable;
    std::function<void(const QString&)> FLog;
    bool FStartPollThread;
    bool FQuitOnClose;
    std::function<void(const std::exception_ptr&)> FFailed;

    std::unique_ptr<TMainTimers> FTimers;
    std::unique_ptr<TAsyncThread> FAsyncThread;
    std::array<TFmWorkspace*, nviCount> FWorkspaces{};
    TFmWorkspace* FVisibleForm = nullptr;
    TNavigationItem FVisibleItem = nviCount;
    TNavigationItem FSelectedItem = nviCount;
    std::array<int, 6> FHotKeyIds{};
    QString FDeviceTag;
    QString FLoadError;
    std::exception_ptr FFailure;
    // The constructor has ended: a failure from now on ends the program
    // from here.
    bool FMade = false;
    QActionGroup* FSkinGroup = nullptr;
    bool FExitRequested = false;
    // A minimise of the program's own (the show hot key): the window stays
    // on the task bar until it is shown again.
    bool FStayOnTaskbar = false;
    // Whether the window was maximised when it was last minimised or hidden.
    bool FRestoreMaximized = false;
    bool FPlacementReady = false;
    bool FClosed = false;
    // The accounts (cloud, local) whose damaged data the automatic backup
    // told about in this run, and what is still to be told after the tick.
    std::array<bool, 2> FBackupDamageTold{};
    QStringList FBackupDamageToTell;
    // The automatic backups' folders found unusable in this run (told once).
    QStringList FBackupFolderTold;
    // A close asked while an operation ran waits for its end.
    bool FExitWaiting = false;
    // Three wrong local passwords end the program: nobody who may answer
    // the save question is there.
    bool FEndUnasked = false;
    QStringList FUnstored;
    // EndUnasked: nothing may keep the program running.
    bool FEndForced = false;
};
