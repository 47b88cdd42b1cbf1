#include "forms/OperationProgress.h"

#include "core/BusyGuard.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

// The progress window that only its operation closes.
class TOperationProgress::TForm : public TFmSingleProgress {
public:
    using TFmSingleProgress::TFmSingleProgress;
    bool FOver = false;
    QPushButton* FStop = nullptr;
    bool FStopAsked = false;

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
        // A click on the stop button (the window is modal: nothing else
        // takes input meanwhile).
        if (FForm->FStop)
            QCoreApplication::processEvents();
    };
}

void TOperationProgress::AllowStop(const QString& AText)
{
    if (FForm->FStop)
        return;
    FForm->FStop = new QPushButton(AText, FForm.get());
    FForm->FStop->setObjectName(QStringLiteral("btnStop"));
    FForm->FStop->setAutoDefault(false);
    QObject::connect(FForm->FStop, &QPushButton::clicked, FForm.get(), [form = FForm.get()] {
        form->FStopAsked = true;
        form->FStop->setEnabled(false);
    });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(FForm->FStop);
    if (auto* layout = qobject_cast<QBoxLayout*>(FForm->layout()))
        layout->addLayout(row);
    FForm->setFixedSize(FForm->width(), FForm->height() + FForm->FStop->sizeHint().height() + 6);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TOperationProgress::EndStop(const QString& AText)
{
    if (!FForm->FStop)
        return;
    FForm->FStop->setEnabled(false);
    FForm->FStop->setText(AText);
    // Shown now: what follows runs without the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TOperationProgress::StopAsked() const
{
    return FForm->FStopAsked;
}

TFmSingleProgress& TOperationProgress::Form()
{
    return *FForm;
}
