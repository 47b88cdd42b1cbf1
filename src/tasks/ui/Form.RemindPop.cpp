/*
 * Shows a reminder as a borderless window that slides up from a fixed bottom edge and back down.
 * ShowPopUp takes fonts, size and speed from the TRemindPop component, lays out the labels,
 * prepares the images and starts the first slide. FSlide animates the PopHeight property, and
 * SlideFinished then decides between waiting on tmrExit, staying open and closing. Timer and
 * clicks both lead to HidePopUp. SetPlace and the click-hide and snooze settings belong before
 * ShowPopUp, and FClosed makes sure the component is told of the end only once.
 */
#include "tasks/ui/Form.RemindPop.h"

#include "tasks/ui/RemindPopup.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Time for one step of FScrollSpeed pixels. It sets the length of a slide, not its frame rate: the
// animation also passes through heights between the steps.
constexpr int StepMilliseconds = 100;
// Records may hold texts of any length; the window shows a few lines, and
// laying out megabytes of text would stall the program.
constexpr qsizetype MaxTitleChars = 500;
constexpr qsizetype MaxTextChars = 2000;

// The text's box: below the title, inside the side margins, above the
// bottom strip. A 300 x 120 window gives the box (24, 33) 265 x 76.
constexpr int TextLeft = 24;
constexpr int TextTop = 33;
constexpr int TextRightMargin = 11;
constexpr int TextBottomMargin = 11;

const QColor BorderColor(96, 140, 200);
const QColor LinkColor(0, 51, 153);

// Windows' MulDiv: a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c)
{
    // The product is formed in double, so it cannot overflow int. Halves round away from zero: 1 *
    // -5 / 2 gives -3. A zero divisor gives 0, which makes Blend return its start colour.
    return c == 0 ? 0 : int(std::lround(double(a) * double(b) / double(c)));
}

// Mixes each channel on its own. Red from 153 to 255 at index 60 of 116 is 153 + 53 = 206.
QColor Blend(const QColor& AStart, const QColor& AEnd, int AIndex, int ACount)
{
    const auto channel = [&](int s, int e) { return std::clamp(s + MulDiv(AIndex, e - s, ACount), 0, 255); };
    return QColor(channel(AStart.red(), AEnd.red()), channel(AStart.green(), AEnd.green()),
                  channel(AStart.blue(), AEnd.blue()));
}

// Cuts first, so the loop runs over at most MaxTitleChars characters. Each control character
// becomes its own space, so a CR LF pair leaves two.
QString OneLine(QString AText)
{
    AText.truncate(MaxTitleChars);
    for (QChar& c : AText)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return AText;
}

QLabel* MakeLabel(QWidget* AParent, const char* AName)
{
    auto* label = new QLabel(AParent);
    label->setObjectName(QLatin1String(AName));
    // Everything shown here may come from a record: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

TFmRemindPop::TFmRemindPop(TRemindPop* ARemindPop)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FRemindPop(ARemindPop)
{
    setObjectName(QStringLiteral("FmRemindPop"));
    // Closing also frees the window, so code that calls out to handlers must not count on it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Together with WindowDoesNotAcceptFocus this keeps the keyboard in the window where the user
    // is typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    // The title gets no event filter: the label ignores mouse clicks, they pass on to the window,
    // and mouseReleaseEvent treats them as clicks on the window.
    lblTitle = MakeLabel(this, "lblTitle");
    lblTitle->move(8, 8);
    lblTxt = MakeLabel(this, "lblTxt");
    lblTxt->setGeometry(TextLeft, TextTop, 265, 76);
    lblTxt->setWordWrap(true);
    lblTxt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTxt->setCursor(Qt::PointingHandCursor);
    lblTxt->installEventFilter(this);
    lblSnooze = MakeLabel(this, "lblSnooze");
    lblSnooze->setText(QStringLiteral("稍后提醒"));
    lblSnooze->setToolTip(QStringLiteral("5分钟后再次提醒"));
    lblSnooze->setCursor(Qt::PointingHandCursor);
    lblSnooze->installEventFilter(this);
    lblSnooze->hide();
    lblClose = MakeLabel(this, "lblClose");
    lblClose->setText(QStringLiteral("×"));
    lblClose->setToolTip(QStringLiteral("关闭"));
    lblClose->setAlignment(Qt::AlignCenter);
    lblClose->setCursor(Qt::PointingHandCursor);
    lblClose->installEventFilter(this);
    QPalette link = lblSnooze->palette();
    link.setColor(QPalette::WindowText, LinkColor);
    lblSnooze->setPalette(link);
    lblClose->setPalette(link);

    tmrExit = new QTimer(this);
    tmrExit->setSingleShot(true);
    connect(tmrExit, &QTimer::timeout, this, &TFmRemindPop::ExitTimeout);

    // The animation finds SetPopHeight through the Q_PROPERTY of this name; the two must stay the
    // same.
    FSlide = new QPropertyAnimation(this, "PopHeight", this);
    FSlide->setEasingCurve(QEasingCurve::Linear);
    connect(FSlide, &QPropertyAnimation::finished, this, &TFmRemindPop::SlideFinished);
}

TFmRemindPop::~TFmRemindPop()
{
    // Covers a window deleted without having been closed. After closeEvent FClosed is set and the
    // component has already been told.
    if (FRemindPop && !FClosed) {
        FRemindPop->DecPopCount();
        FRemindPop->Forget(this);
    }
}

void TFmRemindPop::SetPlace(int ARight, int ABottom)
{
    // Only stores the edges; the window moves at the next SetPopHeight.
    FRight = ARight;
    FBottom = ABottom;
}

void TFmRemindPop::ShowPopUp(int AUserTag, const QString& ARemindID, int ATag, int AType, const QString& ATitle,
                             const QString& AText)
{
    FRemindID = ARemindID;
    FUserTag = AUserTag;
    FTag = ATag;
    FRemindType = AType;
    if (FRemindPop) {
        lblTitle->setFont(FRemindPop->TitleFont());
        FTxtFont = FRemindPop->TxtFont();
        FTxtOverFont = FRemindPop->TxtOverFont();
        FScrollSpeed = FRemindPop->ScrollSpeed();
        // The width is fixed before the layout below, which reads width() for the positions of the
        // labels.
        setFixedWidth(FRemindPop->Width());
        FMaxHeigth = FRemindPop->Height();
        // TimeOut is in seconds, the timer in milliseconds. The timer is not started until the
        // window is fully up.
        tmrExit->setInterval(FRemindPop->TimeOut() * 1000);
    } else {
        setFixedWidth(300);
        FMaxHeigth = 120;
        tmrExit->setInterval(30000);
    }
    lblTxt->setFont(FTxtFont);
    lblSnooze->setFont(FTxtFont);
    lblClose->setFont(FRemindPop ? FRemindPop->TitleFont() : font());
    FTitle = OneLine(ATitle);
    QString text = AText;
    text.truncate(MaxTextChars);
    lblTxt->setText(text);

    const int w = width();
    lblClose->setGeometry(w - 22, 4, 18, 18);
    const int snoozeWidth = QFontMetrics(lblSnooze->font()).horizontalAdvance(lblSnooze->text()) + 4;
    // Ends 4 pixels left of the close mark: in a window 300 wide the link stops at x 274 and the
    // mark begins at 278.
    lblSnooze->setGeometry(w - 26 - snoozeWidth, 8, snoozeWidth, QFontMetrics(lblSnooze->font()).height());
    lblSnooze->setVisible(FCanSnooze);
    // Needs the positions set above, because the title runs up to the snooze link or the close
    // mark.
    ApplyTitleText();
    LayoutText();
    MakeGradient();
    FMsnBottom = MsnStrip();

    // Puts the window at its bottom edge, one pixel high, before it is shown, so it does not flash
    // up at full size. FMaxHeigth must be set by now, as it limits the height.
    SetPopHeight(0);
    show();
    Slide(FMaxHeigth);
}

void TFmRemindPop::SetTitle(const QString& ATitle)
{
    FTitle = OneLine(ATitle);
    ApplyTitleText();
}

void TFmRemindPop::ApplyTitleText()
{
    // Without a snooze link, a window 300 wide leaves the title 278 - 4 - 8 = 266 pixels.
    const int right = FCanSnooze ? lblSnooze->x() - 6 : lblClose->x() - 4;
    const int available = std::max(right - lblTitle->x(), 16);
    const QFontMetrics metrics(lblTitle->font());
    lblTitle->setText(metrics.elidedText(FTitle, Qt::ElideRight, available));
    lblTitle->resize(available, metrics.height() + 2);
}

void TFmRemindPop::LayoutText()
{
    // The label takes the height of its text, centred in the box, so a short
    // text does not hang under the title over an empty lower half. A text
    // longer than the box fills it with as many whole lines as fit.
    const int boxWidth = std::max(width() - TextLeft - TextRightMargin, 16);
    const int boxHeight = std::max(FMaxHeigth - TextTop - TextBottomMargin, 0);
    const QFontMetrics metrics(lblTxt->font());
    const int lineSpacing = std::max(metrics.lineSpacing(), 1);
    const int leading = std::max(metrics.leading(), 0);
    // heightForWidth counts the lines after wrapping; an empty text takes the height of one line.
    int textHeight = lblTxt->text().isEmpty() ? metrics.height() : lblTxt->heightForWidth(boxWidth);
    if (textHeight > boxHeight) {
        // The last line needs no leading below it, so one leading is added to the box before
        // dividing. With a box of 76, line spacing 17 and leading 1, 77 / 17 gives 4 lines, 4 * 17
        // - 1 = 67 pixels high.
        const int lines = std::max((boxHeight + leading) / lineSpacing, 1);
        textHeight = std::min(lines * lineSpacing - leading, std::max(boxHeight, metrics.height()));
    }
    textHeight = std::max(textHeight, 1);
    // Half of the spare height goes above the text: 67 in a box of 76 moves it down by 4. Text
    // taller than the box starts at TextTop.
    lblTxt->setGeometry(TextLeft, TextTop + std::max(boxHeight - textHeight, 0) / 2, boxWidth, textHeight);
}

void TFmRemindPop::MakeGradient()
{
    // Leaves out the 2-pixel border on both sides. The image is made once for the full height, and
    // paintEvent scales it to the current one.
    const int w = std::max(width() - 4, 1);
    const int h = std::max(FMaxHeigth - 4, 1);
    FBmpGradient = QImage(w, h, QImage::Format_RGB32);
    const QColor start = FRemindPop ? FRemindPop->GradientColorStart() : QColor(153, 204, 255);
    const QColor end = FRemindPop ? FRemindPop->GradientColorEnd() : QColor(Qt::white);
    const bool vertical = !FRemindPop || FRemindPop->Orientation() == mbVertical;
    QPainter painter(&FBmpGradient);
    if (vertical) {
        for (int i = 0; i <= h; ++i) {
            painter.setPen(Blend(start, end, i, h));
            painter.drawLine(0, i, w, i);
        }
    } else {
        for (int i = 0; i <= w; ++i) {
            painter.setPen(Blend(start, end, i, w));
            painter.drawLine(i, 0, i, h);
        }
    }
}

QImage TFmRemindPop::MsnStrip()
{
    // A bevelled blue bar that fades towards the right: light edge on top,
    // dark edge below.
    QImage strip(138, 3, QImage::Format_RGB888);
    const QColor left(52, 101, 178);
    const QColor right(142, 190, 238);
    for (int x = 0; x < strip.width(); ++x) {
        // Dividing by width - 1 lets the last column reach the right colour exactly.
        const QColor base = Blend(left, right, x, strip.width() - 1);
        strip.setPixelColor(x, 0, base.lighter(135));
        strip.setPixelColor(x, 1, base);
        strip.setPixelColor(x, 2, base.darker(125));
    }
    return strip;
}

// ---------------------------------------------------------------- sliding

void TFmRemindPop::SetPopHeight(int AValue)
{
    // FPopHeight may be 0 while the real window keeps one pixel; SlideFinished relies on that 0 to
    // know that the slide out is over.
    FPopHeight = std::clamp(AValue, 0, std::max(FMaxHeigth, 0));
    // A window of no height is not a window on every platform; one pixel
    // of it is hidden under the bottom edge's neighbour anyway.
    const int h = std::max(FPopHeight, 1);
    // The bottom edge stays put and the top moves. With right 1920, bottom 1040 and a size of 300
    // x 120 the window stands at (1620, 920).
    setGeometry(FRight - width(), FBottom - h, width(), h);
    update();
}

// Starts from the current height, so a window hidden halfway up turns round where it is. The
// duration follows the distance, which keeps the speed the same.
void TFmRemindPop::Slide(int ATarget)
{
    FSlide->stop();
    const int distance = std::abs(ATarget - FPopHeight);
    // Rounds up: 125 pixels at speed 10 take 13 steps, or 1300 ms. FScrollSpeed must be above
    // zero.
    const int steps = (distance + FScrollSpeed - 1) / FScrollSpeed;
    // Already at the target, so no animation will signal its end; SlideFinished is called by hand
    // so that the closing or the timer still follows.
    if (steps == 0) {
        SetPopHeight(ATarget);
        SlideFinished();
        return;
    }
    FSlide->setStartValue(FPopHeight);
    FSlide->setEndValue(ATarget);
    FSlide->setDuration(steps * StepMilliseconds);
    FSlide->start();
}

void TFmRemindPop::FinishSlide()
{
    // Jumping to the end time makes the animation finish normally, so SlideFinished runs: a slide
    // out closes the window, a slide in may start the timer.
    if (FSlide->state() == QAbstractAnimation::Running)
        FSlide->setCurrentTime(FSlide->duration());
}

void TFmRemindPop::SlideFinished()
{
    if (FClosed)
        return;
    if (FPopHeight <= 0) {
        close();
        return;
    }
    // A click-hide window gets no timer and waits for HidePopUp.
    if (FPopHeight >= FMaxHeigth && !FRemindClickHide && !SlidingOut())
        tmrExit->start();
}

bool TFmRemindPop::SlidingIn() const
{
    return FSlide->state() == QAbstractAnimation::Running && FSlide->endValue().toInt() > 0;
}

bool TFmRemindPop::SlidingOut() const
{
    // The end value tells the directions apart: 0 is out, anything above is in.
    return !FClosed && FSlide->state() == QAbstractAnimation::Running && FSlide->endValue().toInt() == 0;
}

bool TFmRemindPop::FullyShown() const
{
    // The last test keeps a window that was never set up, with both heights 0, from counting as
    // shown.
    return FSlide->state() != QAbstractAnimation::Running && FPopHeight == FMaxHeigth && FMaxHeigth > 0;
}

void TFmRemindPop::HidePopUp()
{
    // A second call during the slide out must not start it again, as that would lengthen the
    // duration through rounding.
    if (FClosed || SlidingOut())
        return;
    tmrExit->stop();
    Slide(0);
}

void TFmRemindPop::ExitTimeout()
{
    HidePopUp();
}

// ---------------------------------------------------------------- painting and mouse

void TFmRemindPop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), BorderColor);
    // At height 120 the gradient fills rows 2 to 115 and the strip rows 116 to 119. Up to a height
    // of 6 there is no room for the gradient.
    if (h > 6)
        painter.drawImage(QRect(2, 2, w - 4, h - 6), FBmpGradient);
    painter.drawImage(QRect(2, std::max(h - 4, 0), w - 4, std::min(h, 4)), FMsnBottom);
}

void TFmRemindPop::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ClickWindow();
}

void TFmRemindPop::ClickWindow()
{
    // The slide out begins before the signal, so handlers find the window already on its way out.
    // Nothing touches the window after the signal, since a handler may delete it.
    HidePopUp();
    if (FRemindPop)
        emit FRemindPop->Click(this);
}

bool TFmRemindPop::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        if (label != lblClose)
            label->setFont(FTxtOverFont);
        break;
    case QEvent::Leave:
        if (label != lblClose)
            label->setFont(FTxtFont);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Swallowed, like the release below, so that a click on a label does not also reach the
        // window and count as a click there.
        return true;
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return true;
        // The signals may run an editor, or close this window: keep it
        // alive until the handler is done.
        const QPointer<TFmRemindPop> self(this);
        if (label == lblTxt) {
            if (FRemindPop)
                emit FRemindPop->URLClick(this, FUserTag, FRemindID, FTag, FRemindType);
        } else if (label == lblSnooze) {
            HidePopUp();
            // self is tested first because FRemindPop is a member and must not be read once the
            // window is gone.
            if (self && FRemindPop)
                emit FRemindPop->SnoozeClick(this);
        } else if (label == lblClose) {
            ClickWindow();
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFmRemindPop::closeEvent(QCloseEvent* event)
{
    if (!FClosed) {
        // Set before anything else, so that a repeated close or the destructor does not lower the
        // count again.
        FClosed = true;
        FSlide->stop();
        tmrExit->stop();
        if (FRemindPop) {
            // The component drops the window before PopClosed is raised, so its handlers see the
            // count without this one.
            FRemindPop->DecPopCount();
            FRemindPop->Forget(this);
            emit FRemindPop->PopClosed(this);
        }
    }
    event->accept();
}
