#pragma once
// TOperationProgress: the progress window of a backup, a restore or the
// check of backups, driven by the operation's progress hook; it repaints
// only when the bar moves. It is modal: while the operation's check runs on
// its worker the event loop goes on (TEventLoopWait), and the windows that
// show the data take no input meanwhile. It closes only when the operation
// is over (the object ends): a close asked of it before (the end of the
// program on a signal closes the modal windows) is refused, so the end
// waits for the operation, until it cuts it: once TBusyGuard::Cut was
// asked, the hook raises TOperationCut (but for the whole done, reported
// after a commit). An operation that can be stopped (the repair of a
// damaged database) gets a stop button (AllowStop): once it is pressed
// StopAsked is true, and the operation's progress hook stops it at its next
// report; meanwhile the hook lets the window take its clicks. Once the
// operation can no longer stop (a repair's commit), EndStop greys the
// button out and says so. Main thread only.
#include "core/recovery/DataMgr.BackupRestore.h"
#include "forms/Form.SingleProgress.h"

#include <QString>
#include <QtGlobal>

class TOperationProgress {
public:
    // The bar runs in tenths of a percent.
    static constexpr int Steps = 1000;

    // ADescription: the window's line (what is done, on which file).
    explicit TOperationProgress(QWidget* AOwner, const QString& ADescription = {});
    ~TOperationProgress();
    TOperationProgress(const TOperationProgress&) = delete;
    TOperationProgress& operator=(const TOperationProgress&) = delete;

    TDateMgrBackupRestore::TProgress Hook();
    // Shows the stop button with the text.
    void AllowStop(const QString& AText);
    // The operation can no longer stop: the stop button is disabled and
    // shows the text.
    void EndStop(const QString& AText);
    // Whether the stop button was pressed.
    bool StopAsked() const;
    // The window (tests look at it).
    TFmSingleProgress& Form();

private:
    class TForm;
    std::unique_ptr<TForm> FForm;
};
