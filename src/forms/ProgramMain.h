#pragma once
// TProgramMain: the program's main block. It makes the process-wide objects
// in a fixed order, keeps the program to one instance, passes the gates that
// can end it before the main window exists, runs the message loop and tears
// everything down again. main() only registers the subsystems' hooks and
// runs it; tests run it with their own seams.
//
// Start, each step only when the one before succeeded:
//  0. the file-creation mask made user-only (077): every file and folder
//     the program makes holds the user's data (the mask it was started with
//     is kept for what the user exports, SetUserFileCreationMask);
//  1. the interface texts: the English texts entered, then the Chinese ones;
//  2. the database-key setting;
//  3. the program folder chosen;
//  4. the folder installed when new (user-only; a folder of another user is
//     refused) and made the program folder;
//  5. the single-instance rule (before the self-check, so that a "close"
//     request reaches a start whose self-check box waits): a lock file in
//     the program folder decides;
//     a second start asks the running one through the user's socket to
//     show its window, waits for the answer and ends with 0, having touched
//     nothing but the installed folder. A lock that cannot be taken is a
//     start-up failure; a first instance that cannot listen says so on
//     standard error and runs (later starts still end); the self-check (a
//     failure shows "Program missing file, unable to start!");
//  6. the settings: general options, eight column layouts, hidden options;
//  7. a restore or a repair that a killed run left half done, finished;
//     the damage that ended a run, stopped a start or was found by a
//     backup's check, told with the restore and the repair (继续) on offer
//     (TDamageRestore::TellRecordedDamage); 退出 there (or the notice
//     closed) ends the start as a start-up failure, writing nothing;
//  8. the data centre (with the hooks the subsystems registered), made the
//     program's; Connect;
//  9. the icon and skin module (the title "Daymark时间管理" is the main
//     window's caption; no application name is added to other captions);
// 10. the login gate (a stored clear-text password is replaced by its hash);
// 11. the main window, with the data centre behind its hooks and the
//     loading steps of the data centre (template folders, order indexes)
//     and of the editor pools; the modules of later subsystems; shown. A
//     main window that could not be made (a loading step failed, a damaged
//     database met by the start workspace) is a start-up failure;
// 12. the message loop.
// Every start-up failure is shown and written to standard error (StartUp.h);
// one that met a database error goes to the log too. A database that SQLite
// reports damaged, wherever the start meets it, is such a failure, and so
// is one that the running program meets later: the modules are freed, the
// damage written to standard error and the log and into the damage record
// (DamageRecord.h: the next start offers the repair), what the damaged
// database refused of the unsaved documents and editors written as text
// beside it (the box names the file), the main window closes without
// writing anything; then, with everything that holds the databases freed,
// the box offers the way back (TDamageRestore): a restore of the damaged
// account runs steps 8 to 11 again on the restored data (and the loop
// after them); declined, the program ends with 1 (TProgramEnd::Failure).
//
// End, also after an early end: the modules, the main window (closed
// through its close query before the loop ended), the editor pools, the
// icon module, the data centre (the global reference cleared first), the
// settings (the hidden options are saved here, so a cancelled login saves
// them too), then the single-instance socket, so that no new start reads the
// hidden options before they are on disk, and last the texts.
//
// Requests of another start: "show" shows the main window as
// TFmDaymarkMain::ShowMainForm does; "close" ends the program as Exit does.
// Before the main window exists there is no window to show; "close" ends
// the start instead: a box or dialog then open is closed as if cancelled,
// and the start ends before its next step (once the loading window runs,
// the main window closes as soon as it is shown).
//
// Termination signals (SIGTERM, SIGINT, SIGHUP; Platform::TTerminationSignals,
// installed while Run runs): the program ends as at the desktop session's
// end. Standard error and the log say so; every box or dialog open is
// closed as cancelled (at once and whenever one shows later), an operation
// under the busy guard is finished first, then the main window ends
// unasked (TFmDaymarkMain::EndUnasked: unsaved documents and editors
// stored) and the end goes on as after Exit: the databases closed, "Daymark
// ended" logged, exit code 0. Before the main window exists it is a close
// request: the start ends before its next step, having written nothing
// more. The end waits for an operation at work only so long
// (TProgramSeams::EndPatienceMs): then it cuts it (TBusyGuard::Cut: the
// operation stops before its commit, everything as it was) and goes on;
// one that does not stop within CutPatienceMs more ends the process with
// 128 + the signal, unsaved changes not stored (every operation under the
// guard leaves a process that dies at any moment safe). Either is said on
// standard error and in the log, naming the operation. A SIGINT after the
// first signal (Ctrl+C again) ends the process at once with 130; a SIGTERM
// or SIGHUP right after it changes nothing (closing the terminal sends
// SIGHUP twice), one some seconds later ends the process at once
// (TerminationSignals.h).
//
// Restore from the menu: every editor window is closed first (the restore is
// refused when one stays open, as it holds rows of the old files); after a
// successful restore the data centre's reload hooks run and every workspace
// of the main window reloads (Refresh; the recycle bin LoadCurrentData), so
// no row loaded before the restore is written back. The user is still asked
// to restart. Backup and restore show a progress bar.
//
// Main thread only; one at a time.
#include "core/PasswordHash.h"
#include "core/StartUp.h"
#include "forms/Form.SoftLoadProgress.h"
#include "forms/LoginGate.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TBackupOfDamagedData;
class TDataMgrCenter;
class TDMIcon;
class TFmDaymarkMain;
class TGeneralDialogOptions;
class TSettingsScope;
class TSingleInstance;
struct TMainFormDeps;
struct TMainFormHooks;

namespace Platform {
class TTerminationSignals;
} // namespace Platform

// How the program ended; the exit code in brackets.
enum class TProgramEnd {
    Running,        // the start or the loop is not over yet
    Normal,         // (0) the main window closed
    SecondInstance, // (0) another instance runs and was asked to show itself
    CloseRequested, // (0) another start asked it to end before the main window existed
    Failure,        // (1) a start-up failure, shown and written to standard error
    LoginRefused,   // (2) the login dialog was cancelled or saw too many wrong passwords
};
int ProgramExitCode(TProgramEnd AEnd);

// What later subsystems add to the program; main() fills it before the run.
struct TProgramHooks {
    // Fill the main window's hooks that belong to a subsystem (the cloud
    // synchronisation, the import, the options dialogs ...).
    std::vector<std::function<void(TMainFormHooks& AHooks, TDataMgrCenter& ACenter)>> MainFormHooks;
    // Modules made right after the main window (the reminder module) and
    // freed before it, in reverse order.
    std::vector<std::function<std::unique_ptr<QObject>(TFmDaymarkMain& AMainForm)>> Modules;
};
TProgramHooks& ProgramHooks();

// Test seams; the defaults are the program's own.
struct TProgramSeams {
    // Shows a start-up failure; unset: a message box through MessageBoxes().
    TShowStartUpFailure ShowFailure;
    // Empty: ShippedFolder().
    QString ShippedFolder;
    // The folder of the single-instance socket; empty: the user's own.
    QString SocketFolder;
    // The login dialog; unset: TFmLogin.
    TLoginGate::TLoginDialog LoginDialog;
    int PasswordIterations = PasswordHash::DefaultIterations;
    // Called with the main window's dependencies once the program filled
    // them (tests put in their clock, hot keys, sound ...).
    std::function<void(TMainFormDeps&)> MainFormDeps;
    // Runs the message loop once the main window is shown; unset:
    // QApplication::exec.
    std::function<int(TFmDaymarkMain&)> Exec;
    // How long the end after a termination signal waits for an operation
    // at work before it cuts it, and how much longer for the cut operation
    // to stop before the process ends without it.
    int EndPatienceMs = 20000;
    int CutPatienceMs = 10000;
};

class TProgramMain : public QObject {
public:
    explicit TProgramMain(const QStringList& AArguments, TProgramSeams ASeams = {});
    ~TProgramMain() override;
    TProgramMain(const TProgramMain&) = delete;
    TProgramMain& operator=(const TProgramMain&) = delete;

    // Starts, runs the loop and ends; answers the exit code. Once only.
    int Run();
    TProgramEnd End() const { return FEnd; }

    // The objects while they live (null before and after).
    TFmDaymarkMain* MainForm() const { return FMainForm.get(); }
    TDataMgrCenter* Center() const { return FCenter.get(); }

    // The menu's backup and restore as the main window's hooks call them,
    // each with its modal progress window while the event loop goes on.
    // The restore closes the open editors (their questions asked) once the
    // file proved a sound backup, after AGoAhead agreed; ARefusal gets what
    // the user is told of a file refused as a backup, AKept the folder the
    // replaced files were kept in.
    void BackupDataBase(bool ACloudAccount, const QString& AFileName);
    int RestoreDataBase(bool ACloudAccount, const QString& AFileName, const std::function<bool()>& AGoAhead = {},
                        QString* ARefusal = nullptr, QString* AKept = nullptr);

private:
    TProgramEnd Start();
    // Steps 8 to 11, again after a restore from the damage box.
    TProgramEnd StartData();
    // One try of them; a damaged database met on the way is reported
    // (standard error, log) and handed back in ADamage.
    TProgramEnd OpenData(std::exception_ptr& ADamage);
    int ClaimInstance(const QString& AFolder);
    bool PassLoginGate();
    // False after reporting a main window that could not be made; a damaged
    // database that stopped it is handed back in ADamage.
    bool CreateMainForm(const TShowStartUpFailure& AShow, std::exception_ptr& ADamage);
    // Reports the error as a start-up failure (box, standard error, log).
    void ReportFailure(const std::exception_ptr& AError, TDamageMoment AMoment,
                       const TShowStartUpFailure& AShow) const;
    static bool IsDamage(const std::exception_ptr& AError);
    // A damaged database, to standard error and the log (the box with the
    // way back comes once the databases are closed, OfferRestore); at the
    // end of a run also into the damage record.
    void ReportDamage(const std::exception_ptr& AError, TDamageMoment AMoment) const;
    // The damage box (TDamageRestore); true when the account was restored.
    bool OfferRestore(const std::exception_ptr& AError, TDamageMoment AMoment);
    // What the main window could not store into the damaged database, into
    // a text file beside it that the box names (FUnstoredFile).
    void KeepUnstored(const std::exception_ptr& AError);
    // A backup whose check found a database of the account damaged: the
    // next start offers the repair.
    static void RecordBackupDamage(const TBackupOfDamagedData& AError);
    QString Shipped() const;
    // Frees what holds the databases: the modules, the main window, the
    // editor pools, the icon module, the data centre.
    void CloseData();
    void Shutdown();
    void ShowRequested();
    void CloseRequested();
    void CloseModalWindows();
    // A close request or a termination signal came (a signal not delivered
    // by the event loop yet is taken here).
    bool EndAsked();
    void SignalReceived(int ASignal);
    void EndOnSignalStep();
    // The bound of the end's wait for an operation at work.
    void BoundTheWait();
    bool CloseEditors();
    void ReloadAfterRestore();
    void ShowFailure(const TStartUpFailure& AFailure) const;

    QStringList FArguments;
    TProgramSeams FSeams;
    TProgramEnd FEnd = TProgramEnd::Running;
    bool FRan = false;
    bool FTextsEntered = false;
    bool FCloseRequested = false;
    bool FFirstInstance = false;
    // The termination signal that ends the program; 0: none.
    int FEndSignal = 0;
    // Since that signal came.
    QElapsedTimer FEndClock;
    bool FOperationCut = false;
    // Where what the damaged database refused was written; told once.
    QString FUnstoredFile;
    bool FEndScheduled = false;
    // The umask the process had before the start made it user-only; -1
    // when it was not changed.
    int FSavedUmask = -1;
    TLoadStepRegistry FLoadSteps;
    std::unique_ptr<Platform::TTerminationSignals> FSignals;
    std::unique_ptr<QTimer> FEndTimer;
    std::unique_ptr<TSingleInstance> FInstance;
    std::unique_ptr<TSettingsScope> FSettings;
    std::unique_ptr<TDataMgrCenter> FCenter;
    std::unique_ptr<TGeneralDialogOptions> FDialogOptions;
    std::unique_ptr<TDMIcon> FIcons;
    std::unique_ptr<TFmDaymarkMain> FMainForm;
    std::vector<std::unique_ptr<QObject>> FModules;
};
