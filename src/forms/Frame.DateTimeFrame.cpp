#include "forms/Frame.DateTimeFrame.h"

#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_Form.h"
#include "platform/Clock.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QDate DateZero(1899, 12, 30);
constexpr qint64 MsPerDay = 86400000;
constexpr int TimeWidth = 66;
constexpr int ButtonWidth = 25;

// The picture of the now button: a clock face.
QIcon ClockIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x50, 0x90), 1.4));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    return QIcon(pixmap);
}

// Detaches the frame's change handling for a scope; restored also when
// the scope is left by an exception.
class TUpdating {
public:
    explicit TUpdating(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
    ~TUpdating() { FFlag = FOld; }
    TUpdating(const TUpdating&) = delete;
    TUpdating& operator=(const TUpdating&) = delete;
private:
    bool& FFlag;
    bool FOld;
};

} // namespace

// ---------------------------------------------------------------------------
// TDateEdit

namespace {

// Any text a key types while a date is typed as a whole: held, and judged
// when the typing ends.
bool TypedTextKey(const QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

// What a message shows of a typed text: at most a line of it.
QString ShownText(const QString& AText)
{
    constexpr int MaxShown = 40;
    QString text = AText.simplified();
    if (text.size() > MaxShown)
        text = text.left(MaxShown) + QStringLiteral("…");
    return text;
}

} // namespace

TDateEdit::TDateEdit(QWidget* parent)
    : QDateEdit(parent),
      FTyped(this, {
                       .Text = [this] { return lineEdit()->text(); },
                       .Read =
                           [this](const QString& AText) {
                               const TRead read = Read(AText);
                               if (read.Kind == TRead::Wrong)
                                   return false;
                               EndTextMode();
                               if (read.Kind == TRead::Empty) {
                                   Clear();
                                   return true;
                               }
                               setDate(read.Date);
                               if (read.Time.isValid())
                                   emit TimeTyped(read.Time);
                               return true;
                           },
                       .Refusal = [this](const QString& AText) { return Read(AText).Refusal; },
                       .Refused = {},
                       .Keep =
                           [this] {
                               setFocus(Qt::OtherFocusReason);
                               lineEdit()->selectAll();
                           },
                       .Holds = {},
                   })
{
    setCalendarPopup(true);
    // The empty date: the minimum, shown as no text.
    setMinimumDate(QDate(1752, 9, 14));
    setSpecialValueText(QStringLiteral(" "));
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Clear();
    connect(this, &QDateEdit::dateChanged, this, [this] {
        // A day chosen in the calendar, or a date the program sets, over a
        // typed text: the date replaces it.
        if (FTyping) {
            FTyping = false;
            FTyped.Shown();
        }
        // The editor hands the calendar its own range at every change of
        // its value: the empty value is taken out again each time.
        KeepCalendarRange();
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (FTyping)
            FTyped.Edited();
    });
    // The middle button's paste.
    lineEdit()->installEventFilter(this);
}

void TDateEdit::Clear()
{
    if (FTyping) {
        EndTextMode();
        FTyped.Shown();
    }
    setDate(minimumDate());
}

void TDateEdit::SetFirstDate(const QDate& first)
{
    const bool empty = IsEmpty();
    setMinimumDate(first.addDays(-1));
    if (empty || date() < first)
        Clear();
    KeepCalendarRange();
}

QCalendarWidget* TDateEdit::PreparedCalendar()
{
    if (!FCalendar) {
        FCalendar = calendarWidget();
        FCalendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
        FCalendar->installEventFilter(this);
        KeepCalendarRange();
    }
    return FCalendar;
}

void TDateEdit::KeepCalendarRange()
{
    // The day before the first date is the editor's empty value: the
    // calendar shows it as a day of no month it offers, so it is never
    // chosen as a date. Nobody hears the selection this moves.
    if (!FCalendar)
        return;
    const QSignalBlocker blocker(FCalendar);
    FCalendar->setMinimumDate(FirstDate());
}

void TDateEdit::mousePressEvent(QMouseEvent* event)
{
    PreparedCalendar();
    QDateEdit::mousePressEvent(event);
}

TDateEdit::TRead TDateEdit::ReadText(const QString& AText, const QDate& AFirst, const QDate& ALast, bool ARequired)
{
    TRead read;
    const QString shown = ShownText(AText);
    const QString trimmed = TFamDateTime::PlainWidth(AText).trimmed();
    if (trimmed.isEmpty()) {
        if (ARequired)
            read.Refusal = LoadResString(LanguageCtr_Form::sdxFormEmptyDate);
        else
            read.Kind = TRead::Empty;
        return read;
    }
    // The date, then what follows a blank: the time of day, read as the
    // time box reads it.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})\\s*([-/.])\\s*([0-9]{1,2})\\s*\\2\\s*([0-9]{1,2})(?:\\s+(\\S.*))?$"));
    const QRegularExpressionMatch match = pattern.match(trimmed);
    const int year = match.hasMatch() ? match.captured(1).toInt() : 0;
    if (year < 1) {
        read.Refusal = FormatText(LanguageCtr_Form::sdxFormInvalidDate, shown);
        return read;
    }
    const int month = match.captured(3).toInt();
    if (month < 1 || month > 12) {
        read.Refusal = FormatTexts(LanguageCtr_Form::sdxFormNoSuchMonth, {shown, QString::number(month)});
        return read;
    }
    const QDate date(year, month, match.captured(4).toInt());
    if (!date.isValid()) {
        read.Refusal = FormatTexts(LanguageCtr_Form::sdxFormNoSuchDay,
                                   {shown, QString::number(year), QString::number(month),
                                    QString::number(QDate(year, month, 1).daysInMonth())});
        return read;
    }
    if (match.hasCaptured(5)) {
        int hour = 0;
        int minute = 0;
        if (!TFamDateTime::ParseTime(match.captured(5), hour, minute)) {
            read.Refusal = FormatTexts(LanguageCtr_Form::sdxFormDateNoTime, {shown, ShownText(match.captured(5))});
            return read;
        }
        read.Time = QTime(hour, minute);
    }
    if (date < AFirst) {
        read.Refusal = FormatTexts(LanguageCtr_Form::sdxFormDateBeforeFirst, {shown, AFirst.toString(Qt::ISODate)});
        return read;
    }
    if (date > ALast) {
        read.Refusal = FormatText(LanguageCtr_Form::sdxFormInvalidDate, shown);
        return read;
    }
    read.Kind = TRead::Whole;
    read.Date = date;
    return read;
}

QString TDateEdit::RefusalText(const QString& AText) const
{
    return Read(AText).Refusal;
}

void TDateEdit::keyPressEvent(QKeyEvent* event)
{
    PreparedCalendar();
    if (event->matches(QKeySequence::Paste) && !isReadOnly() && Paste(QGuiApplication::clipboard()->text())) {
        event->accept();
        return;
    }
    if (FTyping) {
        switch (event->key()) {
        case Qt::Key_Escape:
            CancelTyping();
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Read first; a refused text keeps the key here, so that no
            // default button of the window takes it.
            if (!FTyped.End(false)) {
                event->accept();
                return;
            }
            break; // on to the editor's own handling of the key
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Plain text editing, not the date's parts.
            QCoreApplication::sendEvent(lineEdit(), event);
            return;
        default:
            // The text's own commands, and the text a key types.
            if (event->matches(QKeySequence::SelectAll))
                lineEdit()->selectAll();
            else if (event->matches(QKeySequence::Copy))
                lineEdit()->copy();
            else if (event->matches(QKeySequence::Cut))
                lineEdit()->cut();
            else if (event->matches(QKeySequence::Undo))
                lineEdit()->undo();
            else if (event->matches(QKeySequence::Redo))
                lineEdit()->redo();
            else if (TypedTextKey(event))
                lineEdit()->insert(event->text());
            event->accept();
            return;
        }
    } else if (TypedTextKey(event) && !isReadOnly()) {
        // Over an empty box, the whole text or a mere cursor: a text typed
        // afresh, read whole when the typing ends (letters too: they are
        // told, not dropped). With one part selected a digit edits that
        // part.
        const QString selected = lineEdit()->selectedText();
        if (IsEmpty() || selected.isEmpty() || selected == lineEdit()->text()) {
            StartTyping(event->text());
            event->accept();
            return;
        }
    }
    // Delete or Backspace over the whole text empties the editor (a box
    // that must hold a date refuses the empty text when it is read).
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !IsEmpty() && !isReadOnly()
        && lineEdit()->selectedText() == lineEdit()->text()) {
        if (FRequired)
            StartTyping(QString());
        else
            Clear();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void TDateEdit::wheelEvent(QWheelEvent* event)
{
    // A typed text is not stepped: the wheel would step the empty value
    // under it.
    if (FTyping) {
        event->accept();
        return;
    }
    QDateEdit::wheelEvent(event);
}

void TDateEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The line's own menu, its paste taken as a typed text (the editor's
    // menu would hand it to the date's parts, which drop what they do not
    // read).
    const std::unique_ptr<QMenu> menu(lineEdit()->createStandardContextMenu());
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        // The paste entry is the one the line's paste is connected to.
        if (!QObject::disconnect(action, &QAction::triggered, lineEdit(), &QLineEdit::paste)
            && !QObject::disconnect(action, SIGNAL(triggered()), lineEdit(), SLOT(paste())))
            continue;
        connect(action, &QAction::triggered, this, [this] {
            if (!Paste(QGuiApplication::clipboard()->text()))
                lineEdit()->paste();
        });
    }
    const QPointer<TDateEdit> alive(this);
    menu->exec(event->globalPos());
    if (alive)
        event->accept();
}

bool TDateEdit::Paste(const QString& AText)
{
    QString text = AText;
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    if (FTyping) {
        lineEdit()->insert(text);
        return true;
    }
    const QString selected = lineEdit()->selectedText();
    if (!IsEmpty() && !selected.isEmpty() && selected != lineEdit()->text())
        return false;
    StartTyping(text);
    return true;
}

void TDateEdit::focusInEvent(QFocusEvent* event)
{
    KeepingText([this, event] { QDateEdit::focusInEvent(event); });
    // Reached by the keyboard: the whole date is selected, ready to be typed
    // over (the arrow keys still pick out its parts).
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
        lineEdit()->selectAll();
}

void TDateEdit::focusOutEvent(QFocusEvent* event)
{
    // The calendar it opens keeps the typing going.
    if (FTyping && event->reason() != Qt::PopupFocusReason)
        FTyped.End(true);
    KeepingText([this, event] { QDateEdit::focusOutEvent(event); });
}

void TDateEdit::showEvent(QShowEvent* event)
{
    KeepingText([this, event] { QDateEdit::showEvent(event); });
}

void TDateEdit::hideEvent(QHideEvent* event)
{
    KeepingText([this, event] { QDateEdit::hideEvent(event); });
}

void TDateEdit::KeepingText(const std::function<void()>& AChange)
{
    // The editor writes its value's text over the line when it is shown,
    // left or entered; a typed text stays as it is.
    const bool typing = FTyping;
    const QString text = lineEdit()->text();
    const int cursor = lineEdit()->cursorPosition();
    AChange();
    if (typing && FTyping && lineEdit()->text() != text) {
        lineEdit()->setText(text);
        lineEdit()->setCursorPosition(cursor);
    }
}

bool TDateEdit::focusNextPrevChild(bool next)
{
    // Tab leaves the box (a typed date ends first), as in every other
    // field of a form; the arrow keys walk the date's parts.
    if (!FTyped.End(false))
        return true;
    return QWidget::focusNextPrevChild(next);
}

QValidator::State TDateEdit::validate(QString& input, int& pos) const
{
    // A date being typed is judged when the typing ends.
    if (FTyping)
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

void TDateEdit::fixup(QString& input) const
{
    if (!FTyping)
        QDateEdit::fixup(input);
}

void TDateEdit::StartTyping(const QString& AText)
{
    FBeforeTyping = QDateEdit::date();
    FTyping = true;
    {
        // The empty value lets the box hold any text; nobody hears of it.
        const QSignalBlocker blocker(this);
        setDate(minimumDate());
    }
    lineEdit()->setText(AText);
    lineEdit()->setCursorPosition(int(AText.size()));
    FTyped.Edited();
}

QString TDateEdit::RefusedText() const
{
    return FTyping && FTyped.Refused() ? lineEdit()->text() : QString();
}

void TDateEdit::ShowRefused(const QString& AText)
{
    if (FTyping)
        lineEdit()->setText(AText);
    else
        StartTyping(AText);
    FTyped.ShownRefused();
}

void TDateEdit::EndTextMode()
{
    FTyping = false;
    const QSignalBlocker blocker(this);
    // Set through another day, so that the text is written again even when
    // the value was the empty one all along.
    setDate(FBeforeTyping == maximumDate() ? FBeforeTyping.addDays(-1) : FBeforeTyping.addDays(1));
    setDate(FBeforeTyping);
}

void TDateEdit::CancelTyping()
{
    if (!FTyping)
        return;
    EndTextMode();
    FTyped.Shown();
}

bool TDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // An empty editor opens its calendar on today, not on the first date
    // (today is where Enter picks a day); over a typed text, on the date
    // held.
    if (FCalendar && watched == FCalendar && event->type() == QEvent::Show) {
        KeepCalendarRange();
        if (IsEmpty() || FTyping) {
            const QDate shown = IsEmpty() ? Platform::Clock().Now().date() : date();
            const QSignalBlocker blocker(FCalendar);
            FCalendar->setSelectedDate(shown);
            FCalendar->setCurrentPage(shown.year(), shown.month());
        }
    }
    // The middle button pastes the selection as a typed text.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease && !isReadOnly()
        && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton
        && QGuiApplication::clipboard()->supportsSelection()
        && Paste(QGuiApplication::clipboard()->text(QClipboard::Selection)))
        return true;
    return QDateEdit::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TTimeComboBox

TTimeComboBox::TTimeComboBox(QWidget* parent)
    : TTypedComboBox(parent),
      FTyped(this, {
                        .Text = [this] { return currentText(); },
                        .Read =
                            [this](const QString& AText) {
                                int hour = 0;
                                int minute = 0;
                                if (!TFamDateTime::ParseTime(AText, hour, minute))
                                    return false;
                                lineEdit()->setModified(false);
                                setEditText(TFamDateTime::FormatTime(hour, minute));
                                emit TimeEdited(QTime(hour, minute));
                                return true;
                            },
                        .Refusal = [](const QString& AText) { return RefusalText(AText); },
                        // The text stays; the time held stays what the box holds.
                        .Refused =
                            [this](const QString&) {
                                lineEdit()->setModified(false);
                                emit TypingRefused();
                            },
                        .Keep =
                            [this] {
                                setFocus(Qt::OtherFocusReason);
                                lineEdit()->selectAll();
                            },
                        .Holds = {},
                    })
{
    for (int half = 0; half < 48; ++half)
        addItem(TFamDateTime::FormatTime(half / 2, half % 2 * 30));
    setEditText(FHeld);
    // Every text the program shows (not the user's typing) is the time held.
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& AText) {
        if (!lineEdit()->isModified()) {
            FHeld = AText;
            FTyped.Shown();
        }
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { FTyped.Edited(); });
    // A half hour chosen is the time shown, also over a text typed while
    // the same entry was current.
    connect(this, &QComboBox::activated, this, [this](int AIndex) {
        int hour = 0;
        int minute = 0;
        if (!TFamDateTime::ParseTime(itemText(AIndex), hour, minute))
            return;
        lineEdit()->setModified(false);
        setEditText(itemText(AIndex));
        FTyped.Shown();
        emit TimeEdited(QTime(hour, minute));
    });
}

QTime TTimeComboBox::Time() const
{
    int hour = 0;
    int minute = 0;
    if (TFamDateTime::ParseTime(currentText(), hour, minute) || TFamDateTime::ParseTime(FHeld, hour, minute))
        return QTime(hour, minute);
    return QTime(0, 0);
}

void TTimeComboBox::SetTime(const QTime& ATime)
{
    const QTime time = ATime.isValid() ? ATime : QTime(0, 0);
    setCurrentIndex(-1);
    lineEdit()->setModified(false);
    setEditText(TFamDateTime::FormatTime(time.hour(), time.minute()));
    FTyped.Shown();
}

QString TTimeComboBox::RefusalText(const QString& ATyped)
{
    constexpr int MaxShown = 40;
    QString typed = ATyped.simplified();
    if (typed.isEmpty())
        return LoadResString(LanguageCtr_Form::sdxFormEmptyTime);
    if (typed.size() > MaxShown)
        typed = typed.left(MaxShown) + QStringLiteral("…");
    return FormatText(LanguageCtr_Form::sdxFormInvalidTime, typed);
}

bool TTimeComboBox::focusNextPrevChild(bool next)
{
    // Tab ends the typing; a text that is no time keeps the focus here.
    if (!FTyped.End(false))
        return true;
    return TTypedComboBox::focusNextPrevChild(next);
}

void TTimeComboBox::keyPressEvent(QKeyEvent* event)
{
    // Enter reads what was typed; a refused text keeps the key here, so
    // that no default button of the window takes it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !FTyped.End(false)) {
        event->accept();
        return;
    }
    TTypedComboBox::keyPressEvent(event);
}

void TTimeComboBox::focusOutEvent(QFocusEvent* event)
{
    TTypedComboBox::focusOutEvent(event);
    // The list it opens keeps the typing going.
    if (event->reason() != Qt::PopupFocusReason)
        FTyped.End(true);
}

void TTimeComboBox::showPopup()
{
    OpenListOn(findText(TFamDateTime::RoundTimeForList(currentText(), Platform::Clock().Now().time()), Qt::MatchExactly));
}

// ---------------------------------------------------------------------------
// TFamDateTime

TFamDateTime::TFamDateTime(QWidget* AOwner) : TFamBase(AOwner)
{
    deDate = new TDateEdit(this);
    deDate->SetFirstDate(FirstValue().date());
    cbbTime = new TTimeComboBox(this);
    btnNow = new QToolButton(this);
    btnNow->setIcon(ClockIcon());
    btnNow->setAutoRaise(true);
    resize(201, 28);
    setMinimumHeight(22);
    {
        TUpdating updating(FUpdating);
        cbbTime->setEditText(FormatTime(0, 0));
    }

    connect(deDate, &QDateEdit::dateChanged, this, [this] {
        if (FUpdating)
            return;
        KeepFirstTime();
        emit OnChanage(deDate);
    });
    // A time typed and read (in its standard form now), or refused (the
    // time held shows again).
    connect(cbbTime, &TTimeComboBox::TimeEdited, this, [this] {
        if (FUpdating)
            return;
        KeepFirstTime();
        emit OnChanage(cbbTime);
    });
    connect(cbbTime, &TTimeComboBox::TypingRefused, this, [this] {
        if (!FUpdating)
            emit OnChanage(cbbTime);
    });
    connect(cbbTime->lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!FUpdating)
            emit OnChanage(cbbTime);
    });
    // "2026-12-15 9:30" typed into the date box sets both.
    connect(deDate, &TDateEdit::TimeTyped, this, [this](const QTime& time) {
        if (FUpdating)
            return;
        {
            TUpdating updating(FUpdating);
            cbbTime->setEditText(FormatTime(time.hour(), time.minute()));
            cbbTime->lineEdit()->setModified(false);
        }
        KeepFirstTime();
        emit OnChanage(cbbTime);
    });
    connect(btnNow, &QToolButton::clicked, this, [this] {
        SetDateTimeValue(Platform::Clock().Now());
        emit OnChanage(btnNow);
    });
}

QString TFamDateTime::PlainWidth(const QString& text)
{
    QString plain = text;
    for (QChar& c : plain) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(char16_t(c.unicode() - 0xFF01 + 0x21));
        else if (c.unicode() == 0x3000)
            c = QLatin1Char(' ');
    }
    return plain;
}

bool TFamDateTime::ParseTime(const QString& text, int& hour, int& minute)
{
    hour = 0;
    minute = 0;
    const QString t = PlainWidth(text).trimmed();
    if (t.isEmpty())
        return false;
    QString hourText;
    QString minuteText;
    QString secondText;
    const QStringList parts = t.split(QLatin1Char(':'));
    if (parts.size() > 3)
        return false;
    if (parts.size() == 1) {
        // "7", "07": the hour; "825", "0825": the hour and two digits of
        // minutes.
        hourText = t.size() <= 2 ? t : t.left(t.size() - 2);
        minuteText = t.size() <= 2 ? QString() : t.right(2);
    } else {
        hourText = parts.at(0);
        minuteText = parts.at(1);
        if (hourText.isEmpty())
            return false;
        if (parts.size() == 3) {
            // Seconds need their minute and at least a digit of their own.
            secondText = parts.at(2);
            if (minuteText.isEmpty() || secondText.isEmpty())
                return false;
        }
    }
    const auto digits = [](const QString& APart) {
        return APart.size() <= 2 && std::all_of(APart.begin(), APart.end(), [](QChar c) {
                   return c >= QLatin1Char('0') && c <= QLatin1Char('9');
               });
    };
    if (!digits(hourText) || !digits(minuteText) || !digits(secondText))
        return false;
    const int h = hourText.toInt();
    const int m = minuteText.isEmpty() ? 0 : minuteText.toInt();
    const int sec = secondText.isEmpty() ? 0 : secondText.toInt();
    if (h > 23 || m > 59 || sec > 59)
        return false;
    hour = h;
    minute = m;
    return true;
}

QString TFamDateTime::FormatTime(int hour, int minute)
{
    return QString::number(hour) + QLatin1Char(':') + QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
}

QString TFamDateTime::RoundTimeForList(const QString& text, const QTime& now)
{
    int hour = 0;
    int minute = 0;
    if (text.isEmpty() || text == QLatin1String("0:00") || !ParseTime(text, hour, minute)) {
        hour = now.hour();
        minute = now.minute();
    }
    if (minute <= 15) {
        minute = 0;
    } else if (minute <= 45) {
        minute = 30;
    } else {
        minute = 0;
        hour = std::min(hour + 1, 24);
    }
    return FormatTime(hour, minute);
}

QDateTime TFamDateTime::ToQDateTime(double value)
{
    if (!(value > 0) || !std::isfinite(value))
        return {};
    // Whole milliseconds, as the platform's time decoding rounds them.
    const double ms = std::round(value * MsPerDay);
    if (ms > 1e15)
        return {};
    const qint64 total = qint64(ms);
    const QDate date = DateZero.addDays(total / MsPerDay);
    if (!date.isValid())
        return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(total % MsPerDay)), Qt::UTC);
}

double TFamDateTime::FromQDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return EmptyDateTime;
    const double days = double(DateZero.daysTo(value.date())) + double(value.time().msecsSinceStartOfDay()) / MsPerDay;
    return days > 0 ? days : EmptyDateTime;
}

double TFamDateTime::GetDateTime() const
{
    if (deDate->IsEmpty())
        return EmptyDateTime;
    const QDate date = deDate->date();
    if (!date.isValid() || date.year() <= 0)
        return EmptyDateTime;
    // A time still being typed on the first day reads as it will be kept.
    const QDateTime value = std::max(QDateTime(date, cbbTime->Time(), Qt::UTC), FirstValue());
    return FromQDateTime(value);
}

void TFamDateTime::KeepFirstTime()
{
    const QDateTime first = FirstValue();
    if (deDate->IsEmpty() || deDate->date() != first.date())
        return;
    if (cbbTime->Time() >= first.time())
        return;
    TUpdating updating(FUpdating);
    cbbTime->setEditText(FormatTime(first.time().hour(), first.time().minute()));
    cbbTime->lineEdit()->setModified(false);
}

void TFamDateTime::SetDateTime(double value)
{
    const QDateTime dt = ToQDateTime(value);
    TUpdating updating(FUpdating);
    // What was typed goes: the time shown is the one held.
    cbbTime->lineEdit()->setModified(false);
    if (!dt.isValid()) {
        deDate->Clear();
        cbbTime->setEditText(FormatTime(0, 0));
    } else {
        deDate->setDate(dt.date());
        cbbTime->setEditText(FormatTime(dt.time().hour(), dt.time().minute()));
    }
}

QDateTime TFamDateTime::DateTimeValue() const
{
    return ToQDateTime(GetDateTime());
}

void TFamDateTime::SetDateTimeValue(const QDateTime& value)
{
    SetDateTime(value.isValid() ? FromQDateTime(QDateTime(value.date(), value.time(), Qt::UTC)) : EmptyDateTime);
}

void TFamDateTime::AlignHeight()
{
    const int height = cbbTime->sizeHint().height();
    setFixedHeight(height);
    FButtonTop = 1;
    FButtonHeight = std::max(1, height - 2);
    LayOut();
}

void TFamDateTime::SetEnabled(bool enabled)
{
    setEnabled(enabled);
    deDate->setEnabled(enabled);
    cbbTime->setEnabled(enabled);
}

void TFamDateTime::resizeEvent(QResizeEvent* event)
{
    TFamBase::resizeEvent(event);
    LayOut();
}

void TFamDateTime::LayOut()
{
    const int w = width();
    const int h = height();
    const int buttonHeight = std::min(FButtonHeight, h);
    // Until AlignHeight places it, the button sits in the middle.
    const int buttonTop = FButtonTop >= 0 ? FButtonTop : (h - buttonHeight) / 2;
    btnNow->setGeometry(w - ButtonWidth, buttonTop, ButtonWidth, buttonHeight);
    cbbTime->setGeometry(w - ButtonWidth - 2 - TimeWidth, 0, TimeWidth, h);
    deDate->setGeometry(0, 0, std::max(0, w - ButtonWidth - 4 - TimeWidth), h);
}
