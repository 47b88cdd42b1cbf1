#pragma once
// TFmCloudSync: the synchronisation dialog over one TCloudSyncRun at a
// time (sync/CloudSync.Run.h), which works on a thread of its own; the
// dialog only shows what it reports and never waits for the network.
//
// - Start: "开始云同步" starts a run with the stored account, the server of
//   CloudServerAddress() and the full-synchronisation box; while it runs
//   the button reads "停止同步" and stops it, and the box and the
//   change-user button are disabled. Closing the dialog stops a run first
//   and waits for its end; so does the program's end (at most 2 s).
// - Bars: overall and step progress as the run reports them; the label
//   under them shows the bytes of a transfer ("12.3 / 45.6 MB").
// - End of a run: the eight counters take the run's counts; a complete run
//   clears the data centre's local-change mark unless a local write came
//   after the upload file was begun, and shows "同步完成" with, when local
//   changes were kept over the server's, how many and the file that holds
//   the server's rows (silent: closes the dialog); a failed one shows its
//   message unless silent and writes its English original to the log file;
//   after a merge that wrote rows the data centre's reload hooks run, so
//   that no view keeps or writes back a row older than the merge.
// - Conflicts: while the databases hold conflict notes (after a run that
//   met some, or left from before) "查看同步冲突" shows; it closes the
//   dialog and opens the window 同步冲突 (Form.SyncConflicts.h).
// - Every run's end is told to TCloudSyncNews (CloudSyncNotices.h), the
//   silent run's as automatic, before the box of a run from the menu.
// - Every text it shows (boxes, the log of "详细信息") is an interface text.
// - Busy token: the callers (the main window's menu command and its timer)
//   hold it around ShowForm and ShowAutoCloudForm, which return only when
//   the dialog is gone: one run at a time.
#include "forms/Form.ModalForm.h"
#include "sync/CloudSync.Run.h"

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TFmCloudSync : public TFmModal {
    Q_OBJECT
public:
    explicit TFmCloudSync(QWidget* AHandle = nullptr);
    ~TFmCloudSync() override;

    // Runs the dialog modally; AFmCloudSync receives the dialog (the caller
    // reads the counters and frees it). True when a run completed in it.
    static bool ShowForm(std::unique_ptr<TFmCloudSync>& AFmCloudSync, QWidget* AHandle = nullptr);
    static bool ShowForm(QWidget* AHandle = nullptr);
    // Shows the dialog without modality, runs once silently, waits for the
    // end while the program stays usable, frees the dialog; true.
    static bool ShowAutoCloudForm(QWidget* AHandle = nullptr);

    // Test seam: adjusts the settings of every run before it starts.
    static std::function<void(TCloudSyncRunSettings&)>& SettingsHook();

    bool Running() const;
    bool Completed() const { return FCompleted; }
    const TCloudSyncResult& LastResult() const { return FLastResult; }
    // The run of the moment (null between runs).
    TCloudSyncRun* Run() const { return FRun.get(); }

    QPushButton* btnStart;
    QPushButton* btnChangeUser;
    QPushButton* btnInfo;
    QPushButton* btnConflicts;
    QCheckBox* chbFullSync;
    QProgressBar* pbProgress;
    QProgressBar* pbSubProgress;
    QLabel* lblBytes;
    QPlainTextEdit* mmInfo;

    int FTaskSyncCount = 0;
    int FContactCategorySyncCount = 0;
    int FContactSyncCount = 0;
    int FDiarySyncCount = 0;
    int FDreamSyncCount = 0;
    int FKnowledgeSyncCount = 0;
    int FRemindSyncCount = 0;
    int FAttachmentSyncCount = 0;

signals:
    // After each run, on the main thread.
    void RunEnded();

protected:
    bool CanClose(int AResult) override;

private:
    void btnStartClick();
    void btnChangeUserClick();
    void btnInfoClick();
    void btnConflictsClick();
    // Shows "查看同步冲突" while there are conflict notes.
    void ShowConflictsButton();
    void StartRun();
    void RunFinished();
    void SetRunning(bool ARunning);
    // Stops a run and waits for it, at most AMilliseconds.
    void StopAndWait(int AMilliseconds);

    std::unique_ptr<TCloudSyncRun> FRun;
    TCloudSyncResult FLastResult;
    bool FSilent = false;
    bool FShowInfo = false;
    bool FCompleted = false;
    // The dialog was closed to open 同步冲突.
    bool FOpenConflicts = false;
};
