#include "forms/ProgramMain.h"

#include "core/AppPaths.h"
#include "core/BusyGuard.h"
#include "core/recovery/DamageRecord.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "core/FileTools.h"
#include "core/GeneralOptions.h"
#include "core/ProgramFolder.h"
#include "core/SQLite.GlobalConfig.h"
#include "core/SettingsScope.h"
#include "core/UnvisibleOptions.h"
#include "core/UserErrorText.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/TextGroups.h"
#include "forms/DMIcon.h"
#include "forms/DamageRestore.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.ExAppIconForm.h"
#include "forms/Form.MainForm.h"
#include "forms/Form.Workspace.h"
#include "forms/GeneralDialogOptions.h"
#include "forms/MessageBoxes.h"
#include "forms/OperationProgress.h"
#include "platform/Clock.h"
#include "platform/SingleInstance.h"
#include "platform/SqlCipher.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteStderr(const QString& ALine)
{
    std::fputs((QStringLiteral("daymark: ") + ALine + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

int ProgramExitCode(TProgramEnd AEnd)
{
    switch (AEnd) {
    case TProgramEnd::Failure:
        return 1;
    case TProgramEnd::LoginRefused:
        return 2;
    default:
        return 0;
    }
}

TProgramHooks& ProgramHooks()
{
    static TProgramHooks hooks;
    return hooks;
}

TProgramMain::TProgramMain(const QStringList& AArguments, TProgramSeams ASeams)
    : FArguments(AArguments), FSeams(std::move(ASeams))
{
}

TProgramMain::~TProgramMain()
{
    Shutdown();
}

int TProgramMain::Run()
{
    if (FRan)
        throw std::logic_error("The program runs once");
    FRan = true;
    // From the first step on: a signal ends the start before its next step,
    // and the running program as the desktop session's end does.
    FSignals = std::make_unique<Platform::TTerminationSignals>();
    connect(FSignals.get(), &Platform::TTerminationSignals::Requested, this,
            [this](int ASignal) { SignalReceived(ASignal); });
    FEnd = Start();
    int code = ProgramExitCode(FEnd);
    while (FEnd == TProgramEnd::Running) {
        code = FSeams.Exec ? FSeams.Exec(*FMainForm) : QApplication::exec();
        FEnd = TProgramEnd::Normal;
        std::exception_ptr damage = FMainForm->Failure();
        if (!damage) {
            if ((damage = Platform::FirstDamage())) {
                // Met while the program ended (an editor saved by the close
                // query, say): reported as damage met at any other time.
                ReportDamage(damage, TDamageMoment::End);
            }
        }
        TDataMgrCenter::WriteLog(QStringLiteral("Daymark ended"));
        if (!damage)
            break;
        // The offer comes once nothing holds the databases any more; a
        // restore starts the program again on the restored data.
        CloseData();
        if (!OfferRestore(damage, TDamageMoment::End)) {
            FEnd = TProgramEnd::Failure;
            code = ProgramExitCode(FEnd);
            break;
        }
        FEnd = StartData();
        code = ProgramExitCode(FEnd);
    }
    Shutdown();
    return code;
}

// ---------------------------------------------------------------- start

TProgramEnd TProgramMain::Start()
{
    const TShowStartUpFailure show = [this](const TStartUpFailure& AFailure) { ShowFailure(AFailure); };
    // Everything the program makes (logs, settings, folders, backups,
    // temporary documents) holds the user's data: user-only whatever the
    // umask the program was started with.
    FSavedUmask = int(::umask(077));
    // What the user exports is the user's own file, with the user's mask.
    SetUserFileCreationMask(FSavedUmask);
    try {
        EnterTextGroups();
        FTextsEntered = true;
        SetChineseTexts();
        LoadDatabaseKeySetting();

        const std::optional<QString> folder = ResolveStartUpFolder(FArguments, show);
        if (!folder)
            return TProgramEnd::Failure;
        // Installing is safe for starts that race; the instance lock lives
        // in the (installed, user-only) folder.
        if (!InstallStartUpFolder(*folder, Shipped(), show))
            return TProgramEnd::Failure;
        switch (ClaimInstance(GetAppDir())) {
        case TSingleInstance::siFirst:
            FFirstInstance = true;
            break;
        case TSingleInstance::siAlreadyRunning:
            return TProgramEnd::SecondInstance;
        case TSingleInstance::siFailed:
            ReportStartUpFailure(ConnectFailure(std::runtime_error(FInstance->ErrorString().toStdString())), show);
            return TProgramEnd::Failure;
        }
        if (!RunSelfCheck(show))
            return TProgramEnd::Failure;
        if (EndAsked())
            return TProgramEnd::CloseRequested;

        FSettings = std::make_unique<TSettingsScope>(GetAppDir(), PrimaryScreenSize());
        if (!FinishInterruptedRestores(show, [this] { return EndAsked(); }))
            return TProgramEnd::Failure;
        RemoveAutoBackupLeftovers(GeneralOptions().AutoBakDirectory());
        // The damage that ended a run or stopped a start, told before
        // anything opens the databases, with the restore and the repair on
        // offer; 退出 ends the start.
        bool goOn = true;
        if (!EndAsked())
            goOn = TDamageRestore(GeneralOptions().AutoBakDirectory(), Shipped())
                       .TellRecordedDamage([this] { return EndAsked(); });
        if (EndAsked())
            return TProgramEnd::CloseRequested;
        if (!goOn) {
            TDataMgrCenter::WriteLog(QStringLiteral("The start ends: the damaged database is left as it is"));
            return TProgramEnd::Failure;
        }
    } catch (const std::exception& e) {
        ReportStartUpFailure(ConnectFailure(e), show);
        return TProgramEnd::Failure;
    }
    return StartData();
}

TProgramEnd TProgramMain::StartData()
{
    for (;;) {
        std::exception_ptr damage;
        const TProgramEnd end = OpenData(damage);
        if (!damage)
            return end;
        CloseData();
        if (!OfferRestore(damage, TDamageMoment::Start))
            return TProgramEnd::Failure;
    }
}

TProgramEnd TProgramMain::OpenData(std::exception_ptr& ADamage)
{
    const TShowStartUpFailure show = [this](const TStartUpFailure& AFailure) { ShowFailure(AFailure); };
    try {
        FCenter = std::make_unique<TDataMgrCenter>();
        SetDataMgrCenter(FCenter.get());
        try {
            FCenter->Connect();
        } catch (const std::exception& e) {
            if (DamagedDatabaseError(e)) {
                ADamage = std::current_exception();
                ReportDamage(ADamage, TDamageMoment::Start);
            } else {
                ReportStartUpFailure(ConnectFailure(e), show);
            }
            return TProgramEnd::Failure;
        }
        if (EndAsked())
            return TProgramEnd::CloseRequested;

        // The program's title is the main window's caption. Qt's application
        // display name would be appended to the caption of every window
        // ("提示 — Daymark时间管理"), where each window has its own.
        FDialogOptions = std::make_unique<TGeneralDialogOptions>(GeneralOptions());
        FIcons = std::make_unique<TDMIcon>(*FDialogOptions);

        const bool passed = PassLoginGate();
        if (EndAsked())
            return TProgramEnd::CloseRequested;
        if (!passed)
            return TProgramEnd::LoginRefused;

        if (!CreateMainForm(show, ADamage))
            return TProgramEnd::Failure;
        return TProgramEnd::Running;
    } catch (const std::exception& e) {
        if (DamagedDatabaseError(e)) {
            ADamage = std::current_exception();
            ReportDamage(ADamage, TDamageMoment::Start);
        } else {
            ReportStartUpFailure(ConnectFailure(e), show);
        }
        return TProgramEnd::Failure;
    }
}

int TProgramMain::ClaimInstance(const QString& AFolder)
{
    FInstance = std::make_unique<TSingleInstance>(AFolder);
    if (!FSeams.SocketFolder.isEmpty())
        FInstance->SetSocketFolder(FSeams.SocketFolder);
    connect(FInstance.get(), &TSingleInstance::ShowRequested, this, [this] { ShowRequested(); });
    connect(FInstance.get(), &TSingleInstance::CloseRequested, this, [this] { CloseRequested(); });
    const TSingleInstance::TStart start = FInstance->Start(QByteArrayLiteral("show"));
    // The first instance runs even when later starts cannot reach it (they
    // end all the same); say why.
    if (start == TSingleInstance::siFirst && !FInstance->ErrorString().isEmpty())
        WriteStderr(FInstance->ErrorString());
    return start;
}

bool TProgramMain::PassLoginGate()
{
    QString stored;
    {
        TSQLiteGlobalConfig config(FCenter->CloudTask());
        config.Load();
        if (config.FLoginPassword)
            stored = config.FLoginPassword->AsString();
    }
    TLoginGate gate(*FDialogOptions, FSeams.LoginDialog, FSeams.PasswordIterations);
    if (gate.Run(stored) != TLoginGateResult::Pass)
        return false;
    if (!gate.PasswordToStore().isEmpty())
        TSQLiteGlobalConfig(FCenter->CloudTask()).Save(gate.PasswordToStore());
    return true;
}

bool TProgramMain::CreateMainForm(const TShowStartUpFailure& AShow, std::exception_ptr& ADamage)
{
    // The steps of the data centre and of the editor pools; the other
    // subsystems registered theirs with the program's registry.
    FLoadSteps = LoadStepRegistry();
    FLoadSteps.Register(lspClearTemplate, QStringLiteral("TDataMgrCenter.ClearTemplateFilePath"),
                        [this] { FCenter->ClearTemplateFilePath(); });
    FLoadSteps.Register(lspCorrectOrderIndex, QStringLiteral("TDataMgrCenter.CorrectOrderIndex"),
                        [this] { FCenter->CorrectOrderIndex(); });
    RegisterEditFormLoadStep(FLoadSteps);

    TMainFormDeps deps;
    deps.LoadSteps = &FLoadSteps;
    deps.Log = [](const QString& ALine) { TDataMgrCenter::WriteLog(ALine); };
    TMainFormHooks& hooks = deps.Hooks;
    hooks.ReadLoginPassword = [this] {
        TSQLiteGlobalConfig config(FCenter->CloudTask());
        config.Load();
        return config.FLoginPassword ? config.FLoginPassword->AsString() : QString();
    };
    hooks.ReadDeviceTag = [this] {
        // Not before the loading steps and the start workspace have read
        // the accounts (a damaged page they meet leaves the files as they
        // were).
        FCenter->RenewMovedFolderDeviceTags();
        return TSQLiteGlobalConfig(FCenter->CloudTask()).GetDeviceTag();
    };
    hooks.ClientDataChanged = [this] { return FCenter->ClientDataChange(); };
    hooks.DefaultCloudAccount = [this] { return FCenter->CloudAccountDefault(); };
    hooks.UpdateOptions = [this] { FCenter->UpdateOptions(); };
    hooks.AutoBackup = [this](bool ACloudAccount, const QString& AAccountName, int AFileCount) {
        // Without a window: the user works on while the backup is checked.
        TEventLoopWait wait;
        try {
            FCenter->AutoBackDatabase(ACloudAccount, AAccountName, AFileCount, &wait);
        } catch (const TBackupOfDamagedData& e) {
            RecordBackupDamage(e);
            throw;
        }
    };
    hooks.BackupDataBase = [this](bool ACloudAccount, const QString& AFileName) {
        BackupDataBase(ACloudAccount, AFileName);
    };
    hooks.RestoreDataBase = [this](bool ACloudAccount, const QString& AFileName, const std::function<bool()>& AGoAhead,
                                   QString& ARefusal, QString& AKept) {
        return RestoreDataBase(ACloudAccount, AFileName, AGoAhead, &ARefusal, &AKept);
    };
    deps.Failed = [this](const std::exception_ptr& AError) {
        // The modules' timers (the reminders) would go on reading and
        // writing while the window closes.
        while (!FModules.empty())
            FModules.pop_back();
        // What the damaged database refused, where the user finds it.
        KeepUnstored(AError);
        // The box with its offer comes once the window is closed (Run).
        ReportDamage(AError, TDamageMoment::End);
    };
    for (const auto& fill : ProgramHooks().MainFormHooks)
        if (fill)
            fill(hooks, *FCenter);
    if (FSeams.MainFormDeps)
        FSeams.MainFormDeps(deps);

    FMainForm = std::make_unique<TFmDaymarkMain>(deps);
    if (const std::exception_ptr failure = FMainForm->Failure()) {
        if (IsDamage(failure)) {
            ADamage = failure;
            ReportDamage(failure, TDamageMoment::Start);
        } else {
            ReportFailure(failure, TDamageMoment::Start, AShow);
        }
        return false;
    }
    for (const auto& make : ProgramHooks().Modules) {
        if (!make)
            continue;
        if (std::unique_ptr<QObject> module = make(*FMainForm))
            FModules.push_back(std::move(module));
    }
    FMainForm->ShowOnStart();
    TDataMgrCenter::WriteLog(QStringLiteral("Daymark started in \"%1\"").arg(GetAppDir()));
    // A close request answered while the loading window ran: the window did
    // not exist yet to take it (a signal's end goes on by itself).
    if (EndAsked() && !FEndSignal)
        QTimer::singleShot(0, FMainForm.get(), [this] { FMainForm->CloseMainForm(); });
    return true;
}

bool TProgramMain::IsDamage(const std::exception_ptr& AError)
{
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception& e) {
        return DamagedDatabaseError(e) != nullptr;
    } catch (...) {
        return false;
    }
}

void TProgramMain::ReportDamage(const std::exception_ptr& AError, TDamageMoment AMoment) const
{
    // The next start tells it, with the repair on offer: a run that ends on
    // it (the reading of a record that met it has recorded that already),
    // and a start that it stops, which would stop every later start too.
    // Recorded first: what is told says so.
    if (AMoment == TDamageMoment::End) {
        DamageRecord::AddFirstDamage();
    } else {
        try {
            std::rethrow_exception(AError);
        } catch (const std::exception& e) {
            if (const Platform::TSqlError* damage = DamagedDatabaseError(e))
                DamageRecord::AddFile(damage->FileName(), TDamageMet::Start);
        } catch (...) {
        }
    }
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception& e) {
        TStartUpFailure failure = ConnectFailure(e, AMoment);
        if (const Platform::TSqlError* damage = DamagedDatabaseError(e))
            failure.Text =
                TDamageRestore(GeneralOptions().AutoBakDirectory(), Shipped()).DamageText(*damage, AMoment, FUnstoredFile);
        // The box, with its offer, comes once nothing holds the databases.
        ReportStartUpFailure(failure, {});
    } catch (...) {
        ReportStartUpFailure(ConnectFailure(std::runtime_error("Unknown error"), AMoment), {});
    }
}

QString TProgramMain::Shipped() const
{
    return FSeams.ShippedFolder.isEmpty() ? ShippedFolder() : FSeams.ShippedFolder;
}

void TProgramMain::KeepUnstored(const std::exception_ptr& AError)
{
    if (!FMainForm || FMainForm->UnstoredTexts().isEmpty())
        return;
    QString damagedFile;
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception& e) {
        if (const Platform::TSqlError* damage = DamagedDatabaseError(e))
            damagedFile = damage->FileName();
    } catch (...) {
    }
    // Beside the damaged file, in the program folder, where the box says.
    const QString folder = damagedFile.isEmpty() ? GetAppDir() : QFileInfo(damagedFile).absolutePath();
    const QDateTime now = Platform::Clock().Now();
    QString name = QStringLiteral("Unsaved_") + now.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
    QString path = QDir(folder).absoluteFilePath(name + QStringLiteral(".txt"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).absoluteFilePath(name + QStringLiteral("_%1.txt").arg(n));
    QStringList parts{FormatResString(LanguageCtr_DataMgr::sdxUnstoredFileHead,
                                      {QDir::toNativeSeparators(damagedFile), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))})};
    parts << FMainForm->UnstoredTexts();
    try {
        WriteFileAtomically(path, (parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n')).toUtf8(), 0600, true);
        FUnstoredFile = path;
        TDataMgrCenter::WriteLog(QStringLiteral("What could not be stored into the damaged database is written to \"%1\"")
                                     .arg(path));
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("What could not be stored into the damaged database is lost: ") +
                                 QString::fromUtf8(e.what()));
    }
}

bool TProgramMain::OfferRestore(const std::exception_ptr& AError, TDamageMoment AMoment)
{
    // After a close request nobody is left to answer the box.
    if (FCloseRequested)
        return false;
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception& e) {
        if (const Platform::TSqlError* damage = DamagedDatabaseError(e))
            return TDamageRestore(GeneralOptions().AutoBakDirectory(), Shipped())
                .OfferAfterDamage(*damage, AMoment, std::exchange(FUnstoredFile, {}));
    } catch (...) {
    }
    return false;
}

void TProgramMain::ReportFailure(const std::exception_ptr& AError, TDamageMoment AMoment,
                                 const TShowStartUpFailure& AShow) const
{
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception& e) {
        ReportStartUpFailure(ConnectFailure(e, AMoment), AShow);
    } catch (...) {
        ReportStartUpFailure(ConnectFailure(std::runtime_error("Unknown error"), AMoment), AShow);
    }
}

// ---------------------------------------------------------------- end

void TProgramMain::CloseData()
{
    while (!FModules.empty())
        FModules.pop_back();
    FMainForm.reset();
    // Freed by the main window's close query; still there when the loop
    // ended some other way.
    FreeEditFormMgrCenter();
    FIcons.reset();
    FDialogOptions.reset();
    if (FCenter) {
        SetDataMgrCenter(nullptr);
        FCenter.reset();
    }
}

void TProgramMain::Shutdown()
{
    CloseData();
    FSettings.reset();
    FInstance.reset();
    // Up to here a first signal changes nothing (the end is under way) and
    // a SIGINT after it ends the process at once; after a signal
    // that stays so until the process has ended (TerminationSignals.h).
    if (FEndTimer) {
        FEndTimer->stop();
        FEndTimer.reset();
    }
    FSignals.reset();
    if (FTextsEntered) {
        RemoveTextGroups();
        FTextsEntered = false;
    }
    if (FSavedUmask >= 0) {
        ::umask(mode_t(FSavedUmask));
        SetUserFileCreationMask(-1);
        FSavedUmask = -1;
    }
}

// ---------------------------------------------------------------- other starts

void TProgramMain::ShowRequested()
{
    if (!FMainForm)
        return; // nothing to show yet: the start goes on as it was
    TDataMgrCenter::WriteLog(QStringLiteral("Another start asked to show the main window"));
    FMainForm->ShowMainForm();
}

void TProgramMain::CloseRequested()
{
    if (FMainForm)
        TDataMgrCenter::WriteLog(QStringLiteral("Another start asked the program to end"));
    FCloseRequested = true;
    // Not from inside the request: the slot returns, the request is
    // answered, and the end goes on from the event loop.
    QTimer::singleShot(0, this, [this] { CloseModalWindows(); });
}

void TProgramMain::CloseModalWindows()
{
    // A signal's end, under way, stores what the close request's would ask
    // about.
    if (FEndSignal)
        return;
    // An operation under the busy guard (a backup, a restore, an import, a
    // synchronisation) is finished, not cut: the end waits for it.
    if (TBusyGuard::OperationRunning()) {
        QTimer::singleShot(50, this, [this] { CloseModalWindows(); });
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // Closed as cancelled; a box shown from inside a dialog leaves the
        // dialog open, which goes next once the box's own loop has ended.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(20, this, [this] { CloseModalWindows(); });
        return;
    }
    if (!FMainForm) {
        // The request can arrive while a box is being opened, before it is
        // the active modal window: look again shortly, for as long as the
        // start has not come to its window (the start ends before its next
        // step).
        if (FEnd == TProgramEnd::Running)
            QTimer::singleShot(20, this, [this] { CloseModalWindows(); });
        return;
    }
    // Hidden in the tray, minimised or shown: the end is Exit's.
    FMainForm->CloseMainForm();
}

// ---------------------------------------------------------------- termination signals

bool TProgramMain::EndAsked()
{
    // Steps that run no event loop see a signal before it is delivered.
    if (!FEndSignal && Platform::TTerminationSignals::Received())
        SignalReceived(Platform::TTerminationSignals::Received());
    return FCloseRequested;
}

void TProgramMain::SignalReceived(int ASignal)
{
    if (FEndSignal)
        return;
    FEndSignal = ASignal;
    FEndClock.start();
    FCloseRequested = true;
    const QString name = Platform::TTerminationSignals::Name(ASignal);
    WriteStderr(QStringLiteral("%1: the program ends, storing what is unsaved (Ctrl+C again ends it at once)")
                    .arg(name));
    // Only the first instance writes into the folder's log.
    if (FFirstInstance)
        TDataMgrCenter::WriteLog(
            QStringLiteral("%1: the program ends; unsaved documents and editors are stored").arg(name));
    // Also from the loops of boxes and dialogs, which the steps close.
    FEndTimer = std::make_unique<QTimer>();
    FEndTimer->setInterval(20);
    connect(FEndTimer.get(), &QTimer::timeout, this, [this] { EndOnSignalStep(); });
    FEndTimer->start();
}

void TProgramMain::BoundTheWait()
{
    const std::optional<TBusyKind> running = TBusyGuard::Running();
    if (!running)
        return;
    const qint64 waited = FEndClock.elapsed();
    if (!FOperationCut && waited < FSeams.EndPatienceMs)
        return;
    QString operation;
    switch (*running) {
    case TBusyKind::AutoBackup: operation = QStringLiteral("the automatic backup"); break;
    case TBusyKind::Backup: operation = QStringLiteral("the backup"); break;
    case TBusyKind::Restore: operation = QStringLiteral("the restore or repair"); break;
    case TBusyKind::Import: operation = QStringLiteral("the import"); break;
    case TBusyKind::Sync: operation = QStringLiteral("the synchronisation"); break;
    }
    const QString name = Platform::TTerminationSignals::Name(FEndSignal);
    const auto say = [this](const QString& ALine) {
        WriteStderr(ALine);
        if (FFirstInstance)
            TDataMgrCenter::WriteLog(ALine);
    };
    if (!FOperationCut) {
        FOperationCut = true;
        say(QStringLiteral("%1: %2 at work did not end within %3 s; it is stopped before its commit, "
                           "leaving everything as it was")
                .arg(name, operation)
                .arg(waited / 1000.0, 0, 'f', 1));
        TBusyGuard::Cut();
        return;
    }
    if (waited < qint64(FSeams.EndPatienceMs) + FSeams.CutPatienceMs)
        return;
    say(QStringLiteral("%1: %2 at work did not stop within %3 s; the program ends now, what is unsaved not stored")
            .arg(name, operation)
            .arg(waited / 1000.0, 0, 'f', 1));
    ::_exit(128 + FEndSignal);
}

void TProgramMain::EndOnSignalStep()
{
    // Before anything else: an operation's progress window is modal and
    // refuses to close.
    BoundTheWait();
    // Nobody answers a box or a dialog any more: closed as cancelled,
    // whoever shows it (a question of Exit, the login, the synchronisation
    // window, which stops its run first, an operation's closing box, a box
    // of the end itself). A box shown from inside a dialog goes first, the
    // dialog at a later step.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    // An operation at work (a backup, a restore, an import, an automatic
    // synchronisation) is finished, not cut, as for a close request.
    if (TBusyGuard::OperationRunning())
        return;
    // Before the main window the start ends before its next step.
    if (!FMainForm || FMainForm->IsClosed() || FEndScheduled)
        return;
    // From a turn of its own: a timer does not fire again while its handler
    // runs, and this one must close the boxes that the end itself shows.
    FEndScheduled = true;
    QTimer::singleShot(0, this, [this] {
        FEndScheduled = false;
        if (FMainForm)
            FMainForm->EndUnasked();
    });
}

// ---------------------------------------------------------------- backup and restore

void TProgramMain::BackupDataBase(bool ACloudAccount, const QString& AFileName)
{
    TOperationProgress progress(FMainForm.get(), FormatResString(LanguageCtr_DataMgr::sdxProgressBackup,
                                                                 {TDataMgrCenter::GetAccountName(ACloudAccount)}));
    TEventLoopWait wait;
    TDateMgrBackupRestore operation(*FCenter);
    operation.SetProgress(progress.Hook());
    operation.SetWait(wait);
    try {
        operation.BackupDataBase(ACloudAccount, AFileName);
    } catch (const TBackupOfDamagedData& e) {
        RecordBackupDamage(e);
        throw;
    }
}

void TProgramMain::RecordBackupDamage(const TBackupOfDamagedData& AError)
{
    // Found by the check of the copy just written: the next start offers
    // the repair of the live file (damage known before is recorded).
    if (AError.Written() && !AError.DamagedFile().isEmpty())
        DamageRecord::AddFile(AError.DamagedFile(), TDamageMet::Backup);
}

int TProgramMain::RestoreDataBase(bool ACloudAccount, const QString& AFileName, const std::function<bool()>& AGoAhead,
                                  QString* ARefusal, QString* AKept)
{
    TRestoreResult result = rrSuccess;
    QString reason;
    TBackupRefusal refusal;
    {
        const QString description =
            FormatResString(LanguageCtr_DataMgr::sdxProgressRestore, {TDataMgrCenter::GetAccountName(ACloudAccount)});
        std::optional<TOperationProgress> progress(std::in_place, FMainForm.get(), description);
        TEventLoopWait wait;
        TDateMgrBackupRestore operation(*FCenter);
        operation.SetWait(wait);
        operation.SetProgress([&progress](qint64 APosition, qint64 ATotal) {
            if (progress)
                progress->Hook()(APosition, ATotal);
        });
        operation.SetTemplateFolder([this] { return FCenter->GetTemplateFilePath(); });
        operation.SetAfterRestore([this] { ReloadAfterRestore(); });
        // Asked only once the file proved a sound backup, with the progress
        // out of the way: what the windows hold unsaved, then the open
        // editors, which hold rows of the files about to be replaced and
        // would write them back on their next save.
        operation.SetBeforeReplace([&] {
            progress.reset();
            if (AGoAhead && !AGoAhead())
                return false;
            if (!CloseEditors())
                throw std::runtime_error(LoadResString(LanguageCtr_Form::sdxFormCloseEditWindow).toStdString());
            progress.emplace(FMainForm.get(), description);
            return true;
        });
        result = operation.RestoreDataBase(ACloudAccount, AFileName);
        reason = operation.FailureReason();
        refusal = operation.Refusal();
        if (AKept)
            *AKept = operation.KeptFolder();
    }
    if (result == rrBackupFileInvalid && ARefusal)
        *ARefusal = TDateMgrBackupRestore::RefusalText(AFileName, refusal);
    if (result != rrSuccess && result != rrCancelled)
        TDataMgrCenter::WriteLog(QStringLiteral("Restore from \"%1\" refused: %2").arg(AFileName, reason));
    return result;
}

bool TProgramMain::CloseEditors()
{
    if (TEditFormMgrCenter* pools = EditFormMgrCenter()) {
        for (int kind = 0; kind < EditFormKindCount; ++kind)
            if (!pools->Pool(static_cast<TEditFormKind>(kind)).CloseAllForms())
                return false;
    }
    // Editors of no pool, the last opened first.
    QList<QPointer<TFmExAppIcon>> editors;
    for (TFmExAppIcon* form : TFmExAppIcon::EditForms())
        editors.prepend(form);
    for (const QPointer<TFmExAppIcon>& editor : editors) {
        if (!editor || !editor->isVisible())
            continue;
        if (!editor->close())
            return false;
    }
    return true;
}

void TProgramMain::ReloadAfterRestore()
{
    try {
        FCenter->ReloadAfterRestore();
        if (FMainForm) {
            for (int item = 0; item < nviCount; ++item) {
                TFmWorkspace* workspace = FMainForm->Workspace(static_cast<TNavigationItem>(item));
                if (!workspace)
                    continue;
                if (item == nviRecycle)
                    workspace->LoadCurrentData();
                else
                    workspace->Refresh();
            }
        }
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("Reloading after a restore failed: ") + QString::fromUtf8(e.what()));
        throw std::runtime_error(
            FormatText(LanguageCtr_DataMgr::sdxReloadAfterRestoreError, UserErrorText(e)).toStdString());
    }
}

void TProgramMain::ShowFailure(const TStartUpFailure& AFailure) const
{
    // After a close request nobody is left to answer the box; the failure
    // has gone to standard error already.
    if (FCloseRequested)
        return;
    if (FSeams.ShowFailure) {
        FSeams.ShowFailure(AFailure);
        return;
    }
    TMessageBoxRequest request;
    request.Caption = AFailure.Caption;
    request.Text = AFailure.Text;
    request.Icon = AFailure.Information ? TMsgIcon::Information : TMsgIcon::Error;
    MessageBoxes().Show(request);
}
