/*
 * Ties the shared behaviour of the windows to three Qt events: polishing applies the texts once,
 * closing asks CloseQuery, and the first showing places the window. The constructor and destructor
 * keep a static list in step with the live windows. That list, the main window and the form font
 * sit in function-local statics, created on first use.
 */
#include "forms/Form.BaseForm.h"

#include "forms/MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>

#include <optional>

namespace {

QList<TFmBase*>& FormList()
{
    static QList<TFmBase*> forms;
    return forms;
}

// A QPointer turns null by itself when the main window is destroyed, so MainForm() then answers
// null instead of a dangling pointer.
QPointer<QWidget>& MainFormRef()
{
    static QPointer<QWidget> form;
    return form;
}

std::optional<QFont>& FormFontRef()
{
    static std::optional<QFont> font;
    return font;
}

} // namespace

TFmBase::TFmBase(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    FormList().append(this);
    setFont(FormFont());
}

TFmBase::~TFmBase()
{
    FormList().removeOne(this);
}

void TFmBase::InfoBox(const QString& AMsg)
{
    ::InfoBox(this, AMsg);
}

void TFmBase::ErrorBox(const QString& AMsg)
{
    ::ErrorBox(this, AMsg);
}

bool TFmBase::ComfirmBox(const QString& AMsg, bool ADefaultYes)
{
    return ::ComfirmBox(this, AMsg, ADefaultYes);
}

int TFmBase::YesNoCancelBox(const QString& AMsg)
{
    return ::YesNoCancelBox(this, AMsg);
}

int TFmBase::GetCheckBoxAutoSize(const QCheckBox* ACheckBox) const
{
    return fontMetrics().horizontalAdvance(ACheckBox->text()) + 25;
}

int TFmBase::GetRadioButtonAutoSize(const QRadioButton* ARadioButton) const
{
    return fontMetrics().horizontalAdvance(ARadioButton->text()) + 25;
}

QWidget* TFmBase::MainForm()
{
    return MainFormRef().data();
}

void TFmBase::SetMainForm(QWidget* form)
{
    MainFormRef() = form;
}

QFont TFmBase::FormFont()
{
    // The menu font is looked up on the first call and then kept; an earlier SetFormFont fills the
    // optional, so the lookup is skipped.
    auto& font = FormFontRef();
    if (!font)
        font = QApplication::font("QMenu");
    return *font;
}

void TFmBase::SetFormFont(const QFont& font)
{
    FormFontRef() = font;
}

QList<TFmBase*> TFmBase::Forms()
{
    return FormList();
}

bool TFmBase::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::Polish && !FLanguageApplied) {
        // Set before the call, so a polish event raised from within ApplyLanguage does not run it
        // again.
        FLanguageApplied = true;
        ApplyLanguage();
    }
    return result;
}

void TFmBase::closeEvent(QCloseEvent* event)
{
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TFmBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FShownOnce || !isWindow())
        return;
    FShownOnce = true;
    if (testAttribute(Qt::WA_Moved))
        return;
    QRect area;
    QWidget* main = MainForm();
    if (main && main != this && main->isVisible())
        area = main->frameGeometry();
    else if (QScreen* screen = this->screen())
        area = screen->availableGeometry();
    // A 400 x 300 frame in a 1920 x 1040 area at (0, 0) is centred on (959, 519), which puts its
    // top left at (760, 370).
    if (area.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}
