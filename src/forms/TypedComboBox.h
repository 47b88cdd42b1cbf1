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
#include <QComboBox>

class TTypedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TTypedComboBox(QWidget* parent = nullptr);
};

// TMinutesComboBox: a typed box that holds a number of minutes beside its
// text (the task editors' 时长 and 提前提醒); the text only displays it
// (TPublicFunc::GetEstimatedTimeDisplay: 2700 shows "1天21小时", nothing
// for 0 or less). What the user types or chooses sets the minutes through
// the owner (TakeMinutes), the text staying as typed.
// A box that edits the bare number (SetEditsBareNumber) shows the number
// (empty below 1) while it has the focus, so that what the user edits is
// the number, and the display text again once the focus has left it (a
// pop-up of its own, as its list, keeps the focus in it). These swaps emit
// neither textEdited nor activated: they change nothing the owner hears.
class TMinutesComboBox : public TTypedComboBox {
    Q_OBJECT
public:
    explicit TMinutesComboBox(QWidget* parent = nullptr);
    void SetEditsBareNumber(bool AValue) { FEditsBareNumber = AValue; }
    int Minutes() const { return FMinutes; }
    // New minutes shown: no list entry current, the text of the minutes
    // (the bare number while the user edits it).
    void ShowMinutes(int AMinutes);
    // The minutes of what the user typed or chose; the text stays.
    void TakeMinutes(int AMinutes) { FMinutes = AMinutes; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowText();
    int FMinutes = 0;
    bool FEditsBareNumber = false;
    bool FBare = false; // the bare number is shown (the user is in the box)
};
