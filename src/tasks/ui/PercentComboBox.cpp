#include "tasks/ui/PercentComboBox.h"

#include "tasks/store/TaskEditForm.h"

#include <QFocusEvent>
#include <QLineEdit>

TPercentComboBox::TPercentComboBox(QWidget* parent)
    : TTypedComboBox(parent),
      FTyped(this, {
                        .Text = [this] { return currentText(); },
                        .Read =
                            [this](const QString& AText) {
                                const std::optional<int> rate = TTaskEditForm::ReadPercent(AText);
                                if (!rate)
                                    return false;
                                // Held as the number ("５０％" is 50).
                                setEditText(QString::number(*rate));
                                FHeld = currentText();
                                return true;
                            },
                        .Refusal = [](const QString& AText) { return TTaskEditForm::PercentRefusalText(AText); },
                        // What followed the typing is undone, the box holding
                        // its rate; then the typed text shows again, refused.
                        .Refused =
                            [this](const QString& AText) {
                                FRefusing = true;
                                emit TypingRefused();
                                FShowRefused = true;
                                setEditText(AText);
                                FShowRefused = false;
                                FRefusing = false;
                            },
                        .Keep =
                            [this] {
                                setFocus(Qt::OtherFocusReason);
                                lineEdit()->selectAll();
                            },
                        .Holds = {},
                    })
{
    // A keystroke tells textEdited before the text's change.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        FEdited = true;
        if (!FTyped.Typing()) {
            FTyped.Edited();
            emit TypingStarted();
        }
    });
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& AText) {
        if (std::exchange(FEdited, false) || FShowRefused)
            return;
        // Set by the program or chosen: what the box holds (while a text is
        // refused, the rate it held shown again for a moment).
        if (!FRefusing)
            FTyped.Shown();
        FHeld = AText;
    });
    // After the box's own handling of Enter (a preset's text chooses it).
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { FTyped.End(false); });
}

void TPercentComboBox::focusOutEvent(QFocusEvent* event)
{
    TTypedComboBox::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason)
        return;
    FTyped.End(true);
}

bool TPercentComboBox::focusNextPrevChild(bool next)
{
    // Tab ends the typing; a text that is no rate keeps the focus here.
    if (!FTyped.End(false))
        return true;
    return TTypedComboBox::focusNextPrevChild(next);
}
