#pragma once
// TPercentComboBox: the record editors' 完成率, a typed box (TTypedComboBox)
// whose presets are the tens from 0 to 100.
// - What the user types is read when the typing ends (Enter, Tab, leaving
//   the box, EndTyping before a save) as a completion rate
//   (TTaskEditForm::ReadPercent: 0 to 100). A text that is none is refused
//   in sight, as every typed box refuses its text (TTypedText):
//   TypingRefused is told first (so that what followed the typing, the
//   status and the dates, is undone), then the text stays, selected, with
//   the focus in the box, the box holding the rate it held (HeldText), and
//   a message names the text and what is wanted (at once, or after the
//   focus change when the box was left by a click). While it shows the
//   refused text (Refused()), Enter, Tab and EndTyping tell it again and go
//   no further (a save stops); leaving the box by a click does not.
// - While the user types, the text is the box's current text as in any
//   combo box (what follows the rate, the status and the dates, follows
//   each keystroke); TypingStarted comes with the first keystroke, before
//   the text's change is told.
// - A text the program sets, or a preset chosen, is the rate held; it
//   replaces a refused text.
#include "forms/TypedComboBox.h"

class TPercentComboBox : public TTypedComboBox {
    Q_OBJECT
public:
    explicit TPercentComboBox(QWidget* parent = nullptr);
    // Whether the user typed since the box last held its text.
    bool Typing() const { return FTyped.Typing(); }
    // Whether the box shows a text it refused.
    bool Refused() const { return FTyped.Refused(); }
    // The rate the box holds: the text before the typing, also while a
    // refused text shows.
    const QString& HeldText() const { return FHeld; }
    // Reads what was typed, and tells a refused text again; false (after
    // the message) when the box shows no rate it holds.
    bool EndTyping() { return FTyped.End(false); }

signals:
    // The user began to type over the rate held.
    void TypingStarted();
    // A typed text was refused: the box holds the rate it held.
    void TypingRefused();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QString FHeld;
    bool FEdited = false;      // the text changes by a keystroke
    bool FShowRefused = false; // the box puts the refused text back
    bool FRefusing = false;    // the owner hears of a refusal
    TTypedText FTyped;
};
