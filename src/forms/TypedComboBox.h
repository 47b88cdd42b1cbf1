#pragma once
// TTypedComboBox: an editable box whose list offers presets (the task
// editors' 完成率, 时长, 提前提醒, contexts, tags and energies, the contact
// editors' pick lists and address boxes, the task options' defaults).
// What is typed is what the box holds, and so what a save stores:
// - no completion from the list while typing: "5" stays "5", it does not
//   become the first preset that starts with it ("50");
// - a typed text is never added to the list;
// - a typed text chooses a preset (Enter or leaving the box, with the
//   activated signal) only when it equals the preset's text, case and all,
//   so the text stays as typed.
// Choosing from the list and the arrow keys work as in any combo box.
#include "forms/TypedText.h"

#include <QComboBox>

class TTypedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TTypedComboBox(QWidget* parent = nullptr);

protected:
    // Opens the list on item AItem (none current when it is below 0),
    // leaving the text as it is.
    void OpenListOn(int AItem);
};

// TMinutesComboBox: a typed box that holds a number of minutes beside its
// text (the task editors' 时长 and 提前提醒); the text only displays it
// (TPublicFunc::GetEstimatedTimeDisplay: 2700 shows "1天21小时", nothing
// for 0 or less), so the box never shows other minutes than it holds.
// - What the user types is read when the typing ends (Enter, Tab, leaving
//   the box, EndTyping before a save) as the program writes durations
//   (TPublicFunc::ParseEstimatedTime: "25分", "2小时", "1天21小时", the bare
//   number): it becomes the minutes, shown as their text. Any other text is
//   refused as every typed box refuses it (TTypedText): the message names
//   it and what is wanted, in the words of the box's kind (a length of
//   time, or the time to remind before); the text stays, selected, with
//   the focus in the box, and the box keeps the minutes it held
//   (Minutes()). While it shows the refused text (Refused()), Enter, Tab
//   and EndTyping tell it again and go no further (a save stops); leaving
//   the box by a click does not. The refused text is no change: typing
//   over it, a preset chosen or stepped to, or minutes the program shows
//   replace it.
// - A preset chosen from the list sets its minutes (the item's data). The
//   arrow keys and the wheel step to the preset after (Down) or before
//   (Up) the minutes held, not to the list's first entry. The list opens
//   on the preset of the minutes held (none when no preset holds them).
// - Each of these tells MinutesEdited, a refusal TypingRefused; showing
//   minutes (ShowMinutes) and the swaps below tell nothing.
// A box that edits the bare number (SetEditsBareNumber) shows the number
// (empty below 1) while it has the focus, so that what the user edits is
// the number, and the display text again once the focus has left it (a
// pop-up of its own, as its list, keeps the focus in it). These swaps emit
// neither textEdited nor activated: they change nothing the owner hears.
class TMinutesComboBox : public TTypedComboBox {
    Q_OBJECT
public:
    // What the minutes are, for the words of a refusal.
    enum class TKind { Duration, PreRemind };

    explicit TMinutesComboBox(QWidget* parent = nullptr);
    void SetKind(TKind AKind) { FKind = AKind; }
    void SetEditsBareNumber(bool AValue) { FEditsBareNumber = AValue; }
    int Minutes() const { return FMinutes; }
    // New minutes shown: no list entry current, the text of the minutes
    // (the bare number while the user edits it); what was typed is gone.
    void ShowMinutes(int AMinutes);
    // Whether the user typed since the box last showed its minutes (or
    // refused a text).
    bool Typing() const { return FTyped.Typing(); }
    // Whether the box shows a text it refused.
    bool Refused() const { return FTyped.Refused(); }
    // Reads what was typed, and tells a refused text again; false (after
    // the message) when the box holds no duration it shows. True when
    // nothing was typed.
    bool EndTyping() { return FTyped.End(false); }
    // The message that refuses a typed text: no duration (or no time to
    // remind before), or longer than the longest one (named by its display
    // text).
    static QString RefusalText(const QString& ATyped, TKind AKind = TKind::Duration);
    void showPopup() override;

signals:
    // The user set the minutes: typed, chosen or stepped to.
    void MinutesEdited(int AMinutes);
    // A typed text was refused: the box shows the minutes it held again.
    void TypingRefused();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void ShowText();
    void TakeChoice(int AIndex);
    // To the preset after (ADirection > 0) or before the minutes held.
    void Step(int ADirection);
    int FMinutes = 0;
    TKind FKind = TKind::Duration;
    bool FEditsBareNumber = false;
    bool FBare = false; // the bare number is shown (the user is in the box)
    TTypedText FTyped;
};
