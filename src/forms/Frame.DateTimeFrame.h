#pragma once
// TFamDateTime: one date-time value edited with a date editor (deDate, may
// be empty), a time combo of the 48 half hours (cbbTime) and a now button
// (btnNow). The editor windows of tasks, meetings, projects, inbox items,
// recurring templates and contact records use it.
//
// - Values are the platform's date-time numbers: days since 1899-12-30
//   with the time of day as the fraction. EmptyDateTime (-700000) means no
//   date; writing any value that is not above 0 stores it. The QDateTime
//   forms read and write the same value (an invalid QDateTime is no date;
//   the digits are wall-clock time, marked Qt::UTC like stored times).
// - Writing the value never fires OnChanage; the user's changes of the
//   date or the time do (with that editor as sender), and so does the now
//   button (with the button), after it wrote the current time.
// - Every user of the frame keeps its value as seconds after 1970-01-01
//   0:00, where a value not above 0 reads back as no date: the frame holds
//   nothing earlier than FirstValue (1970-01-01 0:01). Its date editor
//   refuses an earlier date as it refuses an impossible one, and on the
//   first day the time is kept at 0:01 or later, as the time combo keeps
//   every time within 0:00-23:59 (rewritten when an edit of the time ends,
//   and read so at once).
// - Reading: the date editor's day at the hour and minute parsed from the
//   time text (seconds 0); no date when the date editor is empty. A date
//   typed into the date editor with a time of day ("2026-12-15 9:30") sets
//   the time text too (TDateEdit below).
// - Time texts: the hour in plain digits, ":", the minute in two ("9:05").
//   The time box reads what is typed as people write times (ParseTime:
//   "0825", "8:25" and "08:25" are 8:25, "8" is 8:00) and refuses in sight
//   a text that is no time ("2400"), keeping the time it held; ending an
//   edited time rewrites it in its standard form ("7:5" becomes "7:05").
//   The time of day typed into the date box after the date is read by the
//   same ParseTime.
// - Opening the list selects the half hour nearest to the time (from the
//   current time when the text is empty or "0:00"): minutes 0-15 round
//   down to :00, 16-45 to :30, later ones up to the next hour; 24:00 is
//   not in the list, so nothing is selected then. The text stays as typed.
// Main thread only.
#include "forms/Frame.BaseFrame.h"
#include "forms/TypedComboBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>

#include <functional>

class QToolButton;

class QCalendarWidget;

// A date editor that can be empty (it then shows no text).
//
// Typing: a key that types (a digit, a letter, a sign) into an empty box,
// over the whole text, or with no part of the date selected starts a date
// typed as a whole, as one would write it: year, month and day with "-", "/" or "." between them, a time of
// day after a space if wished, read by TFamDateTime::ParseTime as the time
// box reads it ("2026-12-15", "2026/12/15 9:30", "2026-12-15 0930");
// full-width digits and signs count as their plain forms. A text pasted
// (Ctrl+V, Shift+Insert, the middle button, the menu's paste) is taken as
// typed, whatever it holds; with one part of the date selected a paste
// goes into that part as before.
// Whatever is typed or pasted is read when the typing ends (Enter, Tab,
// leaving the box, EndTyping before a save), as every typed box reads
// (TTypedText): a whole date sets the box (its time goes out through
// TimeTyped), an emptied text empties it (unless SetRequired), and any
// other text - no date ("hello", half a date), a month or a day that does
// not exist, a time after the date that is no time, a date before the
// box's first date - is refused in sight: a message names the text, the
// part that is wrong and what is wanted; the text stays, selected, with
// the focus in the box, and the box keeps the date it held (date(),
// IsEmpty()). While it shows the refused text (Refused()), Enter, Tab and
// EndTyping tell it again and go no further (a save stops); leaving the
// box by a click does not. Typing over it, a day chosen in the calendar,
// a date the program sets, or Esc (which drops the typing) replace it.
// With one part of the date selected (arrow keys) the digits edit that
// part as before, and Up/Down step it.
class TDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);
    // The date the box holds; while a typed text shows, the one it held
    // before (the editor's own value is then the empty one, which lets it
    // show any text).
    QDate date() const { return FTyping ? FBeforeTyping : QDateEdit::date(); }
    bool IsEmpty() const { return date() == minimumDate(); }
    // Empties the box; a typed text goes.
    void Clear();
    // The earliest date the box holds (1752-09-15 unless set): the day
    // before it is the box's empty value. A box whose value is stored as
    // seconds after 1970 starts at 1970-01-01. Setting it empties a box
    // whose date lies before it.
    void SetFirstDate(const QDate& first);
    QDate FirstDate() const { return minimumDate().addDays(1); }
    // A box that must hold a date refuses an emptied text.
    void SetRequired(bool ARequired) { FRequired = ARequired; }

    // Whether a date is being typed as a whole right now (not yet read).
    bool Typing() const { return FTyped.Typing(); }
    // Whether the box shows a text it refused.
    bool Refused() const { return FTyped.Refused(); }
    // The text refused that the box shows; empty when it shows none.
    QString RefusedText() const;
    // Shows a text refused again over the date the box holds (a window
    // that fills the box anew from its record, a page shown again, keeps
    // the text it refused): refused still, told again by Enter, Tab and
    // EndTyping, replaced as any refused text.
    void ShowRefused(const QString& AText);
    // Ends a date being typed as Enter does (a save that runs while the box
    // still has the focus), and tells a refused text again; false when the
    // text was refused, its message shown (a refusal of the focus change
    // just before, the click on the save button, whose message still waits
    // is told now).
    bool EndTyping() { return FTyped.End(false); }
    // The message that refuses a typed text, naming the part that is
    // wrong; empty for a text the box reads.
    QString RefusalText(const QString& AText) const;

    // What a typed text holds, read as the box reads it: a date from
    // AFirst to ALast with its time of day if one follows, or the emptied
    // text (refused when ARequired); any other text is Wrong, with the
    // message naming the part that is wrong. The list cells that edit
    // dates read what is typed with it too.
    struct TRead {
        enum { Empty, Whole, Wrong } Kind = Wrong; // Whole: a date
        QDate Date;
        QTime Time;        // invalid: no time after the date
        QString Refusal;   // Wrong: the message
    };
    static TRead ReadText(const QString& AText, const QDate& AFirst, const QDate& ALast, bool ARequired);

signals:
    // A typed date came with a time of day.
    void TimeTyped(const QTime& time);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    // What a typed text holds.
    TRead Read(const QString& AText) const { return ReadText(AText, FirstDate(), maximumDate(), FRequired); }
    // The calendar pop-up is made when the editor is first clicked or typed
    // in, not with the editor: while none exists, setting a date does not
    // redraw a month of a calendar nobody opened.
    QCalendarWidget* PreparedCalendar();
    // The calendar's days start at the first date, not at the empty value.
    void KeepCalendarRange();
    // A typed text replaces the whole text (AText typed or pasted afresh).
    void StartTyping(const QString& AText);
    // Takes a pasted text: afresh, or into the text being typed; with one
    // part of the date selected, into that part (false: the editor's own
    // paste does it).
    bool Paste(const QString& AText);
    // Back to the value before the typing, the typed text gone, without a
    // change signal.
    void EndTextMode();
    void CancelTyping();
    // Runs AChange, which may write the editor's text, with the typed text
    // put back after it.
    void KeepingText(const std::function<void()>& AChange);

    QCalendarWidget* FCalendar = nullptr;
    bool FTyping = false;   // the text is the user's (typed or refused)
    bool FRequired = false;
    QDate FBeforeTyping;
    TTypedText FTyped;
};

// TTimeComboBox: the time box of the program (the task editors' date-time
// pickers, the recurring template's times of day, the reminder's 提醒时间,
// the calendar's working hours): a time of day typed as people write it,
// or one of the 48 half hours of its list.
// - Whatever is typed or pasted is read when the typing ends (Enter, Tab,
//   leaving the box, EndTyping before a save) by TFamDateTime::ParseTime:
//   "8:25", "08:25", "825", "0825" and "８：２５" are 8:25, "8" and "08"
//   are 8:00, " 9:00 " is 9:00; the box then shows the time in its
//   standard form ("8:25") and tells TimeEdited.
// - A text that is no time ("2400", "25:70", "9点", nothing at all) is
//   refused in sight as every typed box refuses its text (TTypedText): a
//   message names it and what is wanted, the text stays, selected, with
//   the focus in the box, the box keeps the time it held (Time()) and
//   tells TypingRefused. While it shows the refused text (Refused()),
//   Enter, Tab and EndTyping tell it again and go no further (Tab stays in
//   the box, Enter reaches no default button, a save stops); leaving the
//   box by a click does not. The refused text is no change: typing over
//   it, a time chosen from the list, or a time the program shows replace
//   it.
// - Time() is the time shown: while the user types, what the text reads,
//   or the time held while it reads no time. SetTime (and setEditText)
//   show a time and tell nothing.
// - Choosing from the list sets that time and tells TimeEdited. Opening
//   the list selects the half hour nearest to the time (RoundTimeForList),
//   without changing the text.
class TTimeComboBox : public TTypedComboBox {
    Q_OBJECT
public:
    explicit TTimeComboBox(QWidget* parent = nullptr);
    QTime Time() const;
    void SetTime(const QTime& ATime);
    // Whether the user typed since the box last showed its time (or
    // refused a text).
    bool Typing() const { return FTyped.Typing(); }
    // Whether the box shows a text it refused.
    bool Refused() const { return FTyped.Refused(); }
    // Reads what was typed, and tells a refused text again; false (after
    // the message) when the box shows no time. True when nothing was typed.
    bool EndTyping() { return FTyped.End(false); }
    // The message that refuses a typed text.
    static QString RefusalText(const QString& ATyped);
    void showPopup() override;

signals:
    // The user set the time: typed and read, or chosen from the list.
    void TimeEdited(const QTime& ATime);
    // A typed text was refused: the box holds the time it held.
    void TypingRefused();

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString FHeld = QStringLiteral("0:00"); // the text the program last showed
    TTypedText FTyped;
};

class TFamDateTime : public TFamBase {
    Q_OBJECT
public:
    static constexpr double EmptyDateTime = -700000;
    // The earliest value the frame holds: the first minute whose stored
    // seconds are above 0.
    static QDateTime FirstValue() { return QDateTime(QDate(1970, 1, 1), QTime(0, 1), Qt::UTC); }

    explicit TFamDateTime(QWidget* AOwner = nullptr);

    double DateTime() const { return GetDateTime(); }
    double GetDateTime() const;
    void SetDateTime(double value);
    // The same value as a QDateTime; invalid for no date.
    QDateTime DateTimeValue() const;
    void SetDateTimeValue(const QDateTime& value);

    // Makes the frame as tall as the time combo, the button 1 pixel below
    // the combo's top and 2 pixels shorter.
    void AlignHeight();
    // Enables or disables the frame, the date editor and the time combo.
    void SetEnabled(bool enabled);

    // The rules of the time texts, the one reader of a typed time of day
    // (the time box, and the date box's time after the date). ParseTime
    // reads a time as people type it: "H:MM" or "HH:MM" (the minute may
    // have one digit or none: "7:5" is 7:05, "9:" 9:00), the bare hour "H"
    // or "HH" (7 is 7:00), or the hour and two digits of minutes without
    // ":" ("825", "0825"); seconds after the minute ("9:30:45") are read
    // and dropped, as every time of the program is kept to the minute (the
    // box shows 9:30 at once). Blanks around it and full-width digits and
    // colons are allowed. Hours go to 23, minutes and seconds to 59:
    // anything else ("2400", "24:00", "8:60", ":30", "12345", "9点",
    // letters, an empty text) is no time: false, and 0:00.
    static bool ParseTime(const QString& text, int& hour, int& minute);
    // Full-width digits and signs ("２０２６－１２－１５　９：３０") as their
    // plain forms, the ideographic space as a space.
    static QString PlainWidth(const QString& text);
    static QString FormatTime(int hour, int minute);
    // The list entry nearest to a time text ("24:00" past 23:45); now
    // stands in for an empty text, "0:00" and a text that is no time.
    static QString RoundTimeForList(const QString& text, const QTime& now);
    // Conversions between the platform's date-time numbers and QDateTime.
    static QDateTime ToQDateTime(double value);
    static double FromQDateTime(const QDateTime& value);

    TDateEdit* deDate;
    TTimeComboBox* cbbTime;
    QToolButton* btnNow;

signals:
    void OnChanage(QObject* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();
    // On the first day, a time before the first value's becomes it.
    void KeepFirstTime();
    bool FUpdating = false;
    int FButtonTop = -1;   // -1: in the middle
    int FButtonHeight = 23;
};
