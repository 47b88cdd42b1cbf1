#pragma once
// TTypedText: what a typed box does with a text the user types over the
// value it holds; one rule for every such box of the program (the time,
// date, duration and completion-rate boxes of the editors and dialogs, and
// the list cells that edit durations and rates). Each box gives its reader
// and its words (TBox); the box keeps its value, this keeps the state of
// its text and tells its refusals.
// - The text shows the box's value until the user types or pastes
//   (Edited): it is then the user's, unread (Typing).
// - End reads it when the typing ends: at once (Enter, Tab, an arrow key
//   that would leave the box, a save that reads the box first) or, when a
//   focus change ended it (ALater: a click elsewhere), in the middle of that
//   change. A text the box reads becomes its value (TBox::Read). Any other
//   is refused: the box hears it first (TBox::Refused: what followed the
//   typing is undone, the box holding the value it held), the text stays,
//   and its message (TBox::Refusal: the text and what is wanted) is told.
//   At once it is told there and then, and the text is selected with the
//   focus in the box (TBox::Keep). After a focus change it waits until
//   that change is over and no other modal window (a message box, the
//   close question) holds the user - one box at a time - and then Keep
//   runs while the text is still refused. A waiting message whose owner's
//   window is out of sight (closed by 取消, hidden) is dropped: nothing of
//   the text was kept.
// - While the refused text shows, End at once tells it again (a message
//   still waiting is told now instead, with its text) and answers false,
//   so that a save stops on it; End after a focus change tells nothing:
//   each refusal is told once for each attempt to go on.
// - Typing over it (Edited) or a value the box shows (Shown) replaces it;
//   a message still waiting is then dropped.
// - A message waits also while a menu or a list is open (a click on the
//   menu bar of another window ended the typing): it comes once that has
//   closed. A message that waited while another window of the program
//   took the user is told with its box's window in front again (raised
//   and active, a minimised one restored), so that the message's box is
//   on top and takes the keys (Return closes it).
// - Nothing refused goes with the program (EndEveryTyping, before the
//   program ends): a text typed and not read in any window in sight is
//   read, and the first refusal of one, a message still waiting or a text
//   still refused is told (again: once for this attempt to end); a message
//   on the screen is brought to the front. The program stays then, the
//   text kept.
// Main thread only.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class TTypedText : public QObject {
public:
    struct TBox {
        // The text the box shows.
        std::function<QString()> Text;
        // Takes a text the box reads: the box holds its value (and shows it
        // in its own form); false for a text it does not read, which leaves
        // the box as it was.
        std::function<bool(const QString& AText)> Read;
        // The message that refuses a text: the text and what is wanted.
        std::function<QString(const QString& AText)> Refusal;
        // Told before the message that a text is refused (Refused() already
        // true, Typing() false); may be empty.
        std::function<void(const QString& AText)> Refused;
        // The refused text selected, with the focus in the box; may be empty.
        std::function<void()> Keep;
        // Whether the box holds its text now (a list cell: while its editor
        // is open); empty: while the owner is enabled and shown in its
        // window, or on a page of it that can be brought in sight.
        std::function<bool()> Holds;
    };

    // AOwner: the widget whose window the messages belong to; a message
    // waits no longer than it lives.
    TTypedText(QWidget* AOwner, TBox ABox);
    ~TTypedText() override;

    // Before the program ends (文件 → 退出, the close button, the tray's
    // 退出): false, the program to stay, when a window in sight holds a
    // refusal: a message on the screen now is brought to the front, else
    // the first message still waiting is told now, else the first text
    // still refused is told again, else the first text typed and not read
    // that is refused when read (each text typed and not read is read).
    static bool EndEveryTyping();
    // The refusals the windows in sight hold, "window: message" each, the
    // message naming the text (the end on a signal or the session's, which
    // asks nothing, logs them).
    static QStringList HeldRefusals();

    // The user typed or pasted into the box.
    void Edited();
    // The box shows a value (the program's, or one chosen from a list).
    void Shown();
    // The box shows again a text refused and told (a list cell's editor
    // made anew on it): it stays refused, told again by End at once.
    void ShownRefused();
    // Whether the text is the user's, unread.
    bool Typing() const { return FState == TState::Typing; }
    // Whether the text is the user's, refused.
    bool Refused() const { return FState == TState::Refused; }
    // Whether a refusal's message waits for its turn.
    bool Waiting() const { return !FWaiting.isNull(); }
    // Whether a message is on the screen now (it took the focus).
    bool Telling() const { return FTelling; }
    // Reads the text; false when it is refused (told as above). True when
    // nothing was typed.
    bool End(bool ALater);

private:
    enum class TState { Held, Typing, Refused };
    void TellNow(QString AMessage);
    // The waiting message of the refusal numbered ASerial, when its turn
    // has come.
    void TellWaiting(int ASerial);
    // Whether the box holds its text in a window in sight (TBox::Holds).
    bool InSight() const;

    QWidget* FOwner;
    TBox FBox;
    TState FState = TState::Held;
    QString FWaiting; // null: none
    int FSerial = 0;  // numbers the refusals, so that an old turn tells nothing
    bool FTelling = false;
};
