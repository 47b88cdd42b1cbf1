#include "forms/Form.SoftLoadProgress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

TFmSoftLoadProgress* CurrentForm = nullptr;

} // namespace

void TLoadStepRegistry::Register(TLoadStepPosition APosition, const QString& AName, std::function<void()> ARun,
                                 int AOrder)
{
    FSteps.push_back({APosition, AOrder, AName, std::move(ARun)});
}

std::vector<TLoadStepRegistry::TStep> TLoadStepRegistry::StepsAt(int APosition) const
{
    std::vector<TStep> steps;
    std::copy_if(FSteps.begin(), FSteps.end(), std::back_inserter(steps),
                 [APosition](const TStep& s) { return s.Position == APosition; });
    std::stable_sort(steps.begin(), steps.end(), [](const TStep& a, const TStep& b) { return a.Order < b.Order; });
    return steps;
}

TLoadStepRegistry& LoadStepRegistry()
{
    static TLoadStepRegistry registry;
    return registry;
}

TFmSoftLoadProgress::TFmSoftLoadProgress(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmSoftLoadProgress"));
    // A window of its own kind, not a dialog of the main window: the main
    // window is not shown yet, and a window manager keeps the dialogs of a
    // window that is not shown out of sight.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(600, 65);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 10);
    lblDescription = new QLabel(QStringLiteral("程序正在执行，请稍候......"), this);
    pbLoad = new QProgressBar(this);
    pbLoad->setRange(0, lspEnd);
    pbLoad->setTextVisible(false);
    layout->addWidget(lblDescription);
    layout->addWidget(pbLoad);
    setAutoFillBackground(true);
}

TFmSoftLoadProgress::~TFmSoftLoadProgress()
{
    if (CurrentForm == this)
        CurrentForm = nullptr;
}

TFmSoftLoadProgress* TFmSoftLoadProgress::Current()
{
    return CurrentForm;
}

int TFmSoftLoadProgress::Position() const
{
    return pbLoad->value();
}

void TFmSoftLoadProgress::SetPosition(int APosition)
{
    pbLoad->setValue(APosition);
    // Painted now: the steps keep the event loop from running until the end.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFmSoftLoadProgress::ShowOnScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    // The window is mapped and can be painted only once the window system
    // says it is exposed; the loading steps would not wait for that.
    QDeadlineTimer deadline(2000);
    while (windowHandle() && !windowHandle()->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

TLoadResult TFmSoftLoadProgress::ShowForm(QWidget* AHandle, const TLoadStepRegistry& ARegistry)
{
    TFmSoftLoadProgress form(AHandle);
    CurrentForm = &form;
    form.ShowOnScreen();
    TLoadResult result;
    form.SetPosition(1);
    for (int position = lspClearTemplate; position < lspEnd; ++position) {
        for (const TLoadStepRegistry::TStep& step : ARegistry.StepsAt(position)) {
            try {
                step.Run();
            } catch (const std::exception& e) {
                result.FailedStep = step.Name;
                result.Error = QString::fromUtf8(e.what());
                result.Exception = std::current_exception();
            } catch (...) {
                result.FailedStep = step.Name;
                result.Error = QStringLiteral("Unknown error");
                result.Exception = std::current_exception();
            }
            if (!result.FailedStep.isEmpty()) {
                result.Position = form.Position();
                return result;
            }
        }
        form.SetPosition(position + 1);
    }
    result.Completed = true;
    result.Position = form.Position();
    return result;
}
