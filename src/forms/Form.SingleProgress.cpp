/*
 * Shows one bar and a caption in a frameless window of fixed size. ShowForm sets the range,
 * IncPostion moves the value within it, and both end in Repaint, which handles the pending events.
 */
#include "forms/Form.SingleProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TFmSingleProgress::TFmSingleProgress(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmSingleProgress"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(605, 62);
    lblDescription = new QLabel(QStringLiteral("程序正在执行，请稍候......"), this);
    pbProgress = new QProgressBar(this);
    pbProgress->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 8);
    layout->addWidget(lblDescription);
    layout->addWidget(pbProgress);
    setAutoFillBackground(true);
}

void TFmSingleProgress::ShowForm(int AMax, int APosition)
{
    // A negative AMax counts as 0; QProgressBar shows a range of 0 to 0 as a busy indicator.
    pbProgress->setRange(0, qMax(0, AMax));
    pbProgress->setValue(qBound(0, APosition, pbProgress->maximum()));
    show();
    Repaint();
}

void TFmSingleProgress::IncPostion(int AStep)
{
    pbProgress->setValue(qBound(0, pbProgress->value() + AStep, pbProgress->maximum()));
    Repaint();
}

void TFmSingleProgress::CloseForm()
{
    close();
}

int TFmSingleProgress::Position() const
{
    return pbProgress->value();
}

int TFmSingleProgress::Maximum() const
{
    return pbProgress->maximum();
}

void TFmSingleProgress::Repaint()
{
    // User input stays queued, so a click cannot re-enter the caller's work; timers and posted
    // events still run here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
