/*
 * Hands a frame's messages to the free message box functions with itself as parent, measures
 * captions, and sets texts from the event handler, since a virtual call in the constructor would
 * miss a derived ApplyLanguage.
 */
#include "forms/Frame.BaseFrame.h"

#include "forms/MessageBoxes.h"

#include <QCheckBox>
#include <QEvent>
#include <QRadioButton>

TFamBase::TFamBase(QWidget* AOwner) : QWidget(AOwner)
{
}

void TFamBase::InfoBox(const QString& AMsg)
{
    ::InfoBox(this, AMsg);
}

void TFamBase::ErrorBox(const QString& AMsg)
{
    ::ErrorBox(this, AMsg);
}

bool TFamBase::ComfirmBox(const QString& AMsg, bool ADefaultYes)
{
    // Without the :: the name would find this member, which takes no parent.
    return ::ComfirmBox(this, AMsg, ADefaultYes);
}

int TFamBase::GetCheckBoxAutoSize(const QCheckBox* ACheckBox) const
{
    // A caption 60 pixels wide gives 85.
    return ACheckBox->fontMetrics().horizontalAdvance(ACheckBox->text()) + 25;
}

int TFamBase::GetRadioButtonAutoSize(const QRadioButton* ARadioButton) const
{
    return ARadioButton->fontMetrics().horizontalAdvance(ARadioButton->text()) + 25;
}

bool TFamBase::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::Polish && !FLanguageApplied) {
        // Set before the call, so a Polish event arriving during ApplyLanguage cannot run it
        // again.
        FLanguageApplied = true;
        ApplyLanguage();
    }
    return result;
}
