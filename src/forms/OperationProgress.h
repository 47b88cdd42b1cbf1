#pragma once
// TOperationProgress: the progress window of a backup or restore, driven by
// the operation's progress hook; it repaints only when the bar moves. Main
// thread only.
#include "core/DataMgr.BackupRestore.h"
#include "forms/Form.SingleProgress.h"

#include <QtGlobal>

class TOperationProgress {
public:
    // The bar runs in tenths of a percent.
    static constexpr int Steps = 1000;

    explicit TOperationProgress(QWidget* AOwner) : FForm(AOwner) { FForm.ShowForm(Steps, 0); }
    ~TOperationProgress() { FForm.CloseForm(); }
    TOperationProgress(const TOperationProgress&) = delete;
    TOperationProgress& operator=(const TOperationProgress&) = delete;

    TDateMgrBackupRestore::TProgress Hook()
    {
        return [this](qint64 APosition, qint64 ATotal) {
            const int target = ATotal > 0 ? static_cast<int>(qBound<qint64>(0, APosition, ATotal) * Steps / ATotal) : 0;
            if (target != FForm.Position())
                FForm.IncPostion(target - FForm.Position());
        };
    }

private:
    TFmSingleProgress FForm;
};
