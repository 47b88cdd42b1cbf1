/*
 * Drives one synchronisation run at a time from a dialog and turns its outcome into program state.
 * StartRun builds the settings, creates the run and connects its signals to the bars and the log;
 * RunFinished takes the result, lets go of the run, updates the data centre and then tells
 * listeners and the user. FRun is the shared state: it is set from StartRun until RunFinished, and
 * the other methods read it to decide what is allowed. The silent variant uses the same path, with
 * FSilent suppressing the boxes.
 */
#include "sync/ui/Form.CloudSync.h"

#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "platform/SqlCipher.h"
#include "sync/CloudSync.ConflictNotes.h"
#include "sync/ui/CloudSyncNotices.h"
#include "sync/ui/Form.CloudSyncLogin.h"
#include "sync/ui/Form.SyncConflicts.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Bounds each single wait for a run: at the program's end, in the destructor, on closing and when
// a finished run is collected.
constexpr int ProgramEndWaitMs = 2000;

// One decimal, in units of 1024 * 1024 bytes: 1572864 gives "1.5".
QString Megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

// The one hook shared by all dialogs, created on first use. It is empty until someone assigns it,
// and StartRun tests for that.
std::function<void(TCloudSyncRunSettings&)>& TFmCloudSync::SettingsHook()
{
    static std::function<void(TCloudSyncRunSettings&)> hook;
    return hook;
}

TFmCloudSync::TFmCloudSync(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmCloudSync"));
    setWindowTitle(QStringLiteral("云同步"));
    btnStart = new QPushButton(QStringLiteral("开始云同步"), this);
    btnChangeUser = new QPushButton(QStringLiteral("更换云同步用户"), this);
    btnInfo = new QPushButton(QStringLiteral("详细信息"), this);
    btnConflicts = new QPushButton(QStringLiteral("查看同步冲突"), this);
    btnConflicts->setObjectName(QStringLiteral("btnConflicts"));
    chbFullSync = new QCheckBox(QStringLiteral("全量同步数据"), this);
    pbProgress = new QProgressBar(this);
    pbSubProgress = new QProgressBar(this);
    for (QProgressBar* bar : {pbProgress, pbSubProgress}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    lblBytes = new QLabel(this);
    mmInfo = new QPlainTextEdit(this);
    mmInfo->setReadOnly(true);
    mmInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmInfo->setMinimumHeight(136);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pbProgress);
    layout->addWidget(pbSubProgress);
    layout->addWidget(lblBytes);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chbFullSync);
    buttons->addStretch();
    buttons->addWidget(btnConflicts);
    buttons->addWidget(btnInfo);
    buttons->addWidget(btnChangeUser);
    buttons->addWidget(btnStart);
    layout->addLayout(buttons);
    layout->addWidget(mmInfo);
    mmInfo->hide();
    resize(460, 120);

    connect(btnStart, &QPushButton::clicked, this, &TFmCloudSync::btnStartClick);
    connect(btnChangeUser, &QPushButton::clicked, this, &TFmCloudSync::btnChangeUserClick);
    connect(btnInfo, &QPushButton::clicked, this, &TFmCloudSync::btnInfoClick);
    connect(btnConflicts, &QPushButton::clicked, this, &TFmCloudSync::btnConflictsClick);
    // Notes left from earlier runs count too, so the button can show before a run has been started
    // here.
    ShowConflictsButton();
    // The program's end: a run still going is stopped before the data
    // centre disconnects.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { StopAndWait(ProgramEndWaitMs); });
}

TFmCloudSync::~TFmCloudSync()
{
    // Covers a dialog destroyed in mid-run. After RunFinished there is no FRun and this returns at
    // once.
    StopAndWait(ProgramEndWaitMs);
}

bool TFmCloudSync::Running() const
{
    return FRun && FRun->Running();
}

// Stop is a request and Wait gives the run time to obey it. A run that outlasts the limit is
// written to the log, and the caller goes on.
void TFmCloudSync::StopAndWait(int AMilliseconds)
{
    if (!FRun)
        return;
    FRun->Stop();
    if (!FRun->Wait(AMilliseconds))
        TDataMgrCenter::WriteLog(QStringLiteral("The synchronisation did not end within %1 ms").arg(AMilliseconds));
}

void TFmCloudSync::btnStartClick()
{
    if (Running()) {
        // The button has two roles: during a run it asks for the stop and leaves the rest to
        // RunFinished, whose SetRunning(false) enables the button again.
        FRun->Stop();
        btnStart->setEnabled(false); // until the run has ended
        return;
    }
    StartRun();
}

void TFmCloudSync::StartRun()
{
    // The settings are collected here on the dialog's side, so the run gets its own copy of the
    // account, language and box state.
    TCloudSyncRunSettings s;
    s.AppDir = GetAppDir();
    s.UserName = GeneralOptions().CloudUserName();
    s.Password = GeneralOptions().CloudUserPassword();
    s.English = GeneralOptions().Language() != lgGB2312;
    s.FullSync = chbFullSync->isChecked();
    s.Server = CloudServerAddress();
    // Called last, so the hook can override any value set above.
    if (SettingsHook())
        SettingsHook()(s);
    FRun = std::make_unique<TCloudSyncRun>(s);
    connect(FRun.get(), &TCloudSyncRun::ProgressChanged, this, [this](int overall, int step) {
        // A new overall value means another step, so the old byte text goes. When overall moves
        // from 40 to 45 the label is cleared; when it stays at 40 and just the step moves, the
        // label remains.
        if (overall != pbProgress->value())
            lblBytes->clear(); // the bytes belong to the transfer of one step
        pbProgress->setValue(overall);
        pbSubProgress->setValue(step);
    });
    connect(FRun.get(), &TCloudSyncRun::BytesChanged, this, [this](qint64 done, qint64 total) {
        lblBytes->setText(QStringLiteral("%1 / %2 MB").arg(Megabytes(done), Megabytes(total)));
    });
    connect(FRun.get(), &TCloudSyncRun::LogLine, this, [this](const QString& line) { mmInfo->appendPlainText(line); });
    // Queued, so RunFinished starts from the event loop and not from inside the run's own signal.
    // It can then release the run, and a late delivery after CanClose finds FRun null.
    connect(FRun.get(), &TCloudSyncRun::Finished, this, &TFmCloudSync::RunFinished, Qt::QueuedConnection);
    pbProgress->setValue(0);
    pbSubProgress->setValue(0);
    lblBytes->clear();
    // The controls switch before the run starts, so its end cannot be overtaken by this change.
    SetRunning(true);
    FRun->Start();
}

// Enabling btnStart in both directions undoes the disabling done when a stop was requested. The
// other controls are locked during a run because it works with the settings it was started with.
void TFmCloudSync::SetRunning(bool ARunning)
{
    btnStart->setText(ARunning ? QStringLiteral("停止同步") : QStringLiteral("开始云同步"));
    btnStart->setEnabled(true);
    chbFullSync->setEnabled(!ARunning);
    btnChangeUser->setEnabled(!ARunning);
    btnConflicts->setEnabled(!ARunning);
}

void TFmCloudSync::RunFinished()
{
    if (!FRun)
        return; // already handled (a close waited for the run)
    // The run must have ended before its result is copied and the object is handed to deleteLater.
    FRun->Wait(ProgramEndWaitMs);
    FLastResult = FRun->Result();
    // The run's queued signals may still be on their way.
    FRun.release()->deleteLater();
    const TCloudSyncResult& r = FLastResult;
    FTaskSyncCount = r.Counts[sgTask];
    FContactCategorySyncCount = r.Counts[sgContactCategory];
    FContactSyncCount = r.Counts[sgContact];
    FDiarySyncCount = r.Counts[sgDiary];
    FDreamSyncCount = r.Counts[sgDream];
    FKnowledgeSyncCount = r.Counts[sgKnowledge];
    FRemindSyncCount = r.Counts[sgRemind];
    FAttachmentSyncCount = r.Counts[sgAttachment];
    if (TDataMgrCenter* center = DataMgrCenter()) {
        if (r.ClearsClientDataChange())
            center->SetClientDataChange(false);
        // Without merged rows the views already match the databases and the reload is skipped.
        if (r.MergedRows > 0) {
            // A failing reload is logged and goes no further, so the buttons are still reset and
            // RunEnded is still emitted; ShowAutoCloudForm waits for that signal.
            try {
                center->ReloadAfterRestore();
            } catch (const std::exception& e) {
                TDataMgrCenter::WriteLog(QStringLiteral("Reloading after the synchronisation: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    SetRunning(false);
    lblBytes->clear();
    // Set but not cleared by a later run, so Completed() tells whether any run in this dialog got
    // through.
    if (r.Completed)
        FCompleted = true;
    ShowConflictsButton();
    emit TCloudSyncNews::Instance().RunEnded(r, FSilent);
    emit RunEnded();
    // The log file keeps the English original of a failure.
    if (!r.Completed && !r.Stopped)
        TDataMgrCenter::WriteLog(QStringLiteral("Synchronization failed: %1").arg(r.ErrorLog));
    if (FSilent)
        return;
    if (r.Completed)
        InfoBox(r.CompletedText());
    else if (!r.Stopped && !r.Error.isEmpty())
        ErrorBox(r.Error);
}

void TFmCloudSync::btnChangeUserClick()
{
    TFmCloudSyncLogin::ShowForm(this);
}

// Counts the notes in the connected databases. A failed read leaves the count at 0, which hides
// the button until the next check.
void TFmCloudSync::ShowConflictsButton()
{
    int count = 0;
    try {
        count = CloudSyncConflictNotes::Count(TFmSyncConflicts::Connections());
    } catch (const Platform::TSqlError&) {
        // Nothing to offer meanwhile.
    }
    btnConflicts->setVisible(count > 0);
}

void TFmCloudSync::btnConflictsClick()
{
    if (Running())
        return;
    // The conflicts window is opened by ShowForm after the modal loop has ended; this flag carries
    // the wish there.
    FOpenConflicts = true;
    SetModalResult(mrOk);
}

void TFmCloudSync::btnInfoClick()
{
    FShowInfo = !FShowInfo;
    // The window grows by the log's height, at least 136, plus 8 for the spacing: a log 136 high
    // turns a height of 120 into 264. Hiding it takes the height off again, but not below the
    // layout's minimum.
    const int extra = std::max(mmInfo->height(), 136) + 8;
    if (FShowInfo) {
        mmInfo->show();
        resize(width(), height() + extra);
    } else {
        mmInfo->hide();
        resize(width(), std::max(minimumSizeHint().height(), height() - extra));
    }
}

bool TFmCloudSync::CanClose(int AResult)
{
    // The run is stopped first; its end is waited for (a stop takes
    // effect within a second).
    if (Running()) {
        StopAndWait(ProgramEndWaitMs);
        // Called directly because the queued Finished signal would arrive after the dialog has
        // closed. This way the counts, the reload and RunEnded are done first, and the queued call
        // then returns at once.
        RunFinished();
    }
    return TFmModal::CanClose(AResult);
}

// The caller owns the dialog afterwards. The result speaks of completed runs, so leaving through
// the conflicts button can give either value.
bool TFmCloudSync::ShowForm(std::unique_ptr<TFmCloudSync>& AFmCloudSync, QWidget* AHandle)
{
    AFmCloudSync = std::make_unique<TFmCloudSync>(AHandle);
    AFmCloudSync->ShowModal();
    // Above the window the dialog was over, once the dialog is gone.
    if (AFmCloudSync->FOpenConflicts)
        TFmSyncConflicts::ShowForm(AFmCloudSync->ParentWindow());
    return AFmCloudSync->Completed();
}

bool TFmCloudSync::ShowForm(QWidget* AHandle)
{
    std::unique_ptr<TFmCloudSync> form;
    return ShowForm(form, AHandle);
}

// Blocks its caller in a local event loop, which keeps handling the program's events until
// RunEnded arrives. The inner block destroys the dialog before the cursor is restored.
bool TFmCloudSync::ShowAutoCloudForm(QWidget* AHandle)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    {
        TFmCloudSync form(AHandle);
        form.FSilent = true;
        form.setWindowModality(Qt::NonModal);
        form.show();
        QEventLoop loop;
        // Connected before StartRun, so that the end of even a very short run is caught. Closing
        // the dialog by hand emits RunEnded through CanClose and ends the loop as well.
        connect(&form, &TFmCloudSync::RunEnded, &loop, &QEventLoop::quit);
        form.StartRun();
        loop.exec();
        form.close();
    }
    QApplication::restoreOverrideCursor();
    return true;
}
