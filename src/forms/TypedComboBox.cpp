#include "forms/TypedComboBox.h"

#include "core/Common.PublicFunc.h"

#include <QFocusEvent>

TTypedComboBox::TTypedComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The line editor that setEditable made came with a completer over the
    // list; without one, a typed text also matches a preset only exactly.
    setCompleter(nullptr);
}

TMinutesComboBox::TMinutesComboBox(QWidget* parent) : TTypedComboBox(parent) {}

void TMinutesComboBox::ShowMinutes(int AMinutes)
{
    FMinutes = AMinutes;
    ShowText();
}

void TMinutesComboBox::ShowText()
{
    setCurrentIndex(-1);
    if (FBare)
        setEditText(FMinutes >= 1 ? QString::number(FMinutes) : QString());
    else
        setEditText(TPublicFunc::GetEstimatedTimeDisplay(FMinutes));
}

void TMinutesComboBox::focusInEvent(QFocusEvent* event)
{
    // Before the line editor takes the focus, so that a Tab selects the
    // number and a click places the caret in it.
    if (FEditsBareNumber && !FBare) {
        FBare = true;
        ShowText();
    }
    TTypedComboBox::focusInEvent(event);
}

void TMinutesComboBox::focusOutEvent(QFocusEvent* event)
{
    // The line editor ends the editing on the text as the user left it (a
    // typed preset's text chooses the preset); then the display text.
    TTypedComboBox::focusOutEvent(event);
    if (FBare && event->reason() != Qt::PopupFocusReason) {
        FBare = false;
        ShowText();
    }
}
