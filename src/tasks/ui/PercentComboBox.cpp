#include "tasks/ui/PercentComboBox.h"

#include "tasks/store/TaskEditForm.h"

#include <QFocusEvent>
#include <QLineEdit>

TPercentComboBox::TPercentComboBox(QWidget* parent) : TTypedComboBox(parent)
{
    // A keystroke tells textEdited before the text's change.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        FEdited = true;
        if (!FTyping) {
            FTyping = true;
            emit TypingStarted();
        }
    });
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& AText) {
        if (std::exchange(FEdited, false))
            return;
        // Set by the program or chosen: what the box holds.
        FTyping = false;
        FHeld = AText;
    });
    // After the box's own handling of Enter (a preset's text chooses it).
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { CommitTyping(false); });
}

bool TPercentComboBox::CommitTyping(bool ALater)
{
    if (!FTyping)
        return true;
    const QString typed = currentText();
    if (const std::optional<int> rate = TTaskEditForm::ReadPercent(typed)) {
        // Held as the number ("５０％" is 50).
        setEditText(QString::number(*rate));
        FTyping = false;
        FHeld = currentText();
        return true;
    }
    // The rate held stays, and shows, before anybody is told.
    setEditText(FHeld);
    FTyping = false;
    emit TypingRefused();
    TellRefusal(window(), TTaskEditForm::PercentRefusalText(typed), ALater);
    return false;
}

void TPercentComboBox::focusOutEvent(QFocusEvent* event)
{
    TTypedComboBox::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason)
        return;
    CommitTyping(true);
}

bool TPercentComboBox::focusNextPrevChild(bool next)
{
    // Tab ends the typing; a text that is no rate keeps the focus here.
    if (!CommitTyping(false))
        return true;
    return TTypedComboBox::focusNextPrevChild(next);
}
