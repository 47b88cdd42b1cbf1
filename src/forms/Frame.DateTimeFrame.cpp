#include "forms/Frame.DateTimeFrame.h"

#include "platform/Clock.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include <cmath>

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

TDateEdit::TDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    // The empty date: the minimum, shown as no text.
    setMinimumDate(QDate(1752, 9, 14));
    setSpecialValueText(QStringLiteral(" "));
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Clear();
}

QCalendarWidget* TDateEdit::PreparedCalendar()
{
    if (!FCalendar) {
        FCalendar = calendarWidget();
        FCalendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
        FCalendar->installEventFilter(this);
    }
    return FCalendar;
}

void TDateEdit::mousePressEvent(QMouseEvent* event)
{
    PreparedCalendar();
    QDateEdit::mousePressEvent(event);
}

void TDateEdit::keyPressEvent(QKeyEvent* event)
{
    PreparedCalendar();
    // Delete or Backspace over the whole text empties the editor.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !IsEmpty()
        && lineEdit()->selectedText() == lineEdit()->text()) {
        Clear();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool TDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // An empty editor opens its calendar on today, not on the minimum.
    if (FCalendar && watched == FCalendar && event->type() == QEvent::Show && IsEmpty()) {
        const QDate today = Platform::Clock().Now().date();
        FCalendar->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TTimeComboBox

TTimeComboBox::TTimeComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // No completion from the list: "8" typed stays "8" (and reads 8:08),
    // it does not become "8:00".
    setCompleter(nullptr);
    for (int half = 0; half < 48; ++half)
        addItem(TFamDateTime::FormatTime(half / 2, half % 2 * 30));
    lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9:]*")), this));
    // Leaving an edited time rewrites it in its parsed form (no textEdited).
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!lineEdit()->isModified())
            return;
        int hour = 0;
        int minute = 0;
        TFamDateTime::ParseTime(currentText(), hour, minute);
        setEditText(TFamDateTime::FormatTime(hour, minute));
        lineEdit()->setModified(false);
    });
}

void TTimeComboBox::showPopup()
{
    const QString text = currentText();
    QComboBox::showPopup();
    const int item = findText(TFamDateTime::RoundTimeForList(text, Platform::Clock().Now().time()), Qt::MatchExactly);
    if (item >= 0) {
        view()->setCurrentIndex(model()->index(item, 0));
        view()->scrollTo(model()->index(item, 0));
    } else {
        view()->selectionModel()->clearSelection();
        view()->setCurrentIndex(QModelIndex());
    }
    // Opening the list leaves the text as it was.
    if (currentText() != text)
        setEditText(text);
}

// ---------------------------------------------------------------------------
// TFamDateTime

TFamDateTime::TFamDateTime(QWidget* AOwner) : TFamBase(AOwner)
{
    deDate = new TDateEdit(this);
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
        if (!FUpdating)
            emit OnChanage(deDate);
    });
    connect(cbbTime->lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!FUpdating)
            emit OnChanage(cbbTime);
    });
    connect(cbbTime, &QComboBox::activated, this, [this](int index) {
        if (FUpdating)
            return;
        {
            TUpdating updating(FUpdating);
            cbbTime->setEditText(cbbTime->itemText(index));
        }
        emit OnChanage(cbbTime);
    });
    connect(btnNow, &QToolButton::clicked, this, [this] {
        SetDateTimeValue(Platform::Clock().Now());
        emit OnChanage(btnNow);
    });
}

void TFamDateTime::ParseTime(const QString& text, int& hour, int& minute)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    QString hourText = colon < 0 ? text : text.left(colon);
    QString minuteText = colon < 0 ? text : text.mid(colon + 1);
    hourText.truncate(2);
    minuteText.truncate(2);
    bool ok = false;
    hour = hourText.toInt(&ok, 10);
    if (!ok)
        hour = 0;
    minute = minuteText.toInt(&ok, 10);
    if (!ok)
        minute = 0;
    hour = std::clamp(hour, 0, 23);
    minute = std::clamp(minute, 0, 59);
}

QString TFamDateTime::FormatTime(int hour, int minute)
{
    return QString::number(hour) + QLatin1Char(':') + QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
}

QString TFamDateTime::RoundTimeForList(const QString& text, const QTime& now)
{
    int hour = 0;
    int minute = 0;
    if (text.isEmpty() || text == QLatin1String("0:00")) {
        hour = now.hour();
        minute = now.minute();
    } else {
        ParseTime(text, hour, minute);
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
    int hour = 0;
    int minute = 0;
    ParseTime(cbbTime->currentText(), hour, minute);
    return FromQDateTime(QDateTime(date, QTime(hour, minute), Qt::UTC));
}

void TFamDateTime::SetDateTime(double value)
{
    const QDateTime dt = ToQDateTime(value);
    TUpdating updating(FUpdating);
    if (!dt.isValid()) {
        deDate->Clear();
        cbbTime->setEditText(FormatTime(0, 0));
    } else {
        deDate->setDate(dt.date());
        cbbTime->setEditText(FormatTime(dt.time().hour(), dt.time().minute()));
    }
    cbbTime->lineEdit()->setModified(false);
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
