#pragma once
// TPercentComboBox: the record editors' 完成率, a typed box (TTypedComboBox)
// whose presets are the tens from 0 to 100.
// - What the user types is read when the typing ends (Enter, Tab, leaving
//   the box, EndTyping before a save) as a completion rate
//   (TTaskEditForm::ReadPercent: 0 to 100). A text that is none is refused
//   in sight: the box shows the rate it held again, TypingRefused is told
//   (before the message, so that what followed the typing is undone first)
//   and a message says why (at once, or after the focus change when the
//   box was left by a click); Tab then stays in the box.
// - While the user types, the text is the box's current text as in any
//   combo box (what follows the rate, the status and the dates, follows
//   each keystroke); TypingStarted comes with the first keystroke, before
//   the text's change is told.
// - A text the program sets, or a preset chosen, is the rate held.
#include "forms/TypedComboBox.h"

class TPercentComboBox : public TTypedComboBox {
    Q_OBJECT
public:
    explicit TPercentComboBox(QWidget* parent = nullptr);
    // Whether the user typed since the box last held its text.
    bool Typing() const { return FTyping; }
    // The text the box held before the typing (the one it shows again
    // when the typing is refused).
    const QString& HeldText() const { return FHeld; }
    // Reads what was typed; false (after the message) when it is no rate.
    bool EndTyping() { return CommitTyping(false); }

signals:
    // The user began to type over the rate held.
    void TypingStarted();
    // A typed text was refused: the box shows the rate it held again.
    void TypingRefused();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // ALater: the message waits until the focus change that ends the
    // typing is over.
    bool CommitTyping(bool ALater);
    QString FHeld;
    bool FTyping = false;
    bool FEdited = false; // the text changes by a keystroke
};
