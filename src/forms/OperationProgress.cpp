#include "forms/OperationProgress.h"

#include "core/BusyGuard.h"

#include <QLabel>

// The progress window that only its operation closes.
class TOperationProgress::TForm : public TFmSingleProgress {
public:
    using TFmSingleProgress::TFmSingleProgress;
    bool FOver = false;

protected:
    bool CanClose(int) override { return FOver; }
};

TOperationProgress::TOperationProgress(QWidget* AOwner, const QString& ADescription)
    : FForm(std::make_unique<TForm>(AOwner))
{
    if (!ADescription.isEmpty())
        FForm->lblDescription->setText(ADescription);
    FForm->setWindowModality(Qt::ApplicationModal);
    FForm->ShowForm(Steps, 0);
}

TOperationProgress::~TOperationProgress()
{
    FForm->FOver = true;
    FForm->CloseForm();
}

TDateMgrBackupRestore::TProgress TOperationProgress::Hook()
{
    return [this](qint64 APosition, qint64 ATotal) {
        const int target = ATotal > 0 ? static_cast<int>(qBound<qint64>(0, APosition, ATotal) * Steps / ATotal) : 0;
        if (target != FForm->Position())
            FForm->IncPostion(target - FForm->Position());
        // The end of the program cut the operation; the whole done is
        // reported once it committed, which nothing cuts any more.
        if (TBusyGuard::CutAsked() && APosition < ATotal)
            throw TOperationCut();
    };
}

TFmSingleProgress& TOperationProgress::Form()
{
    return *FForm;
}
