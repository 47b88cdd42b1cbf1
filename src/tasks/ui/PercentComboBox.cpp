#include "tasks/ui/PercentComboBox.h"

#include "tasks/store/TaskEditForm.h"

#include <QFocusEvent>
#include <QLineEdit>

TPercentComboBox::TPercentComboBox(QWidget* parent) : TTypedComboBox(parent)
{
    // A keystroke tells textEdited before the text's change.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        FEdited = true;
        FRefused = false;
        if (!FTyping) {
            FTyping = true;
            emit TypingStarted();
        }
    });
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& AText) {
        if (std::exchange(FEdited, false) || FShowRefused)
            return;
        // Set by the program or chosen: what the box holds.
        FTyping = false;
        FRefused = false;
        FHeld = AText;
    });
    // After the box's own handling of Enter (a preset's text chooses it).
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { CommitTyping(false); });
    // A refusal told after the focus change: the refused text, selected,
    // ready to be typed over.
    FTeller.AfterLater = [this] {
        if (!FRefused)
            return;
        setFocus(Qt::OtherFocusReason);
        lineEdit()->selectAll();
    };
}

bool TPercentComboBox::CommitTyping(bool ALater)
{
    if (FRefused && !FTyping) {
        // Told already; Enter, Tab or a save tell it again.
        if (!ALater) {
            if (!FTeller.TellWaiting())
                FTeller.Tell(TTaskEditForm::PercentRefusalText(currentText()), false);
            lineEdit()->selectAll();
        }
        return false;
    }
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
    // What followed the typing is undone, the box holding its rate; then
    // the typed text shows again, refused.
    FTyping = false;
    emit TypingRefused();
    FRefused = true;
    FShowRefused = true;
    setEditText(typed);
    FShowRefused = false;
    FTeller.Tell(TTaskEditForm::PercentRefusalText(typed), ALater);
    if (!ALater)
        lineEdit()->selectAll();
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
