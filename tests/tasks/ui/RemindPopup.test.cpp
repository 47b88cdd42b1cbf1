// The sliding pop-up windows in a real widget tree: where they stand, how
// they slide in and out, what a click on each part does, and that record
// texts are shown as the characters they are.
#include "tasks/ui/Form.RemindPop.h"
#include "tasks/ui/RemindPopup.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QRect Screen(0, 0, 1024, 768);
const QRect WorkArea(0, 0, 1024, 738); // a panel along the bottom

// Where a label's text stands inside the label: as high as its laid-out
// lines (at most the label), placed by its vertical alignment.
QRect TextExtent(const QLabel* ALabel)
{
    const QRect box = ALabel->geometry();
    const int laidOut = ALabel->wordWrap() ? ALabel->heightForWidth(box.width()) : ALabel->sizeHint().height();
    const int h = std::min(box.height(), laidOut);
    int y = box.y();
    if (ALabel->alignment() & Qt::AlignVCenter)
        y += (box.height() - h) / 2;
    else if (ALabel->alignment() & Qt::AlignBottom)
        y += box.height() - h;
    return QRect(box.x(), y, box.width(), h);
}

// The empty band between the lowest text of the window and its bottom edge.
int EmptyBandBelow(const QWidget* AWindow)
{
    int lowest = 0;
    for (const QLabel* label : AWindow->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            lowest = std::max(lowest, TextExtent(label).y() + TextExtent(label).height());
    return AWindow->height() - lowest;
}

void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class RemindPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pop.SetWidth(300);
        Pop.SetHeight(120);
        Pop.SetScreenOverride(Screen, WorkArea);
    }
    void TearDown() override { Flush(); }

    TFmRemindPop* Show(const QString& title = QStringLiteral("标题"), const QString& text = QStringLiteral("内容"),
                       bool clickHide = true, bool canSnooze = false)
    {
        TFmRemindPop* w = Pop.ShowPopUp(1, QStringLiteral("KEY"), 0, 1, title, text, clickHide, canSnooze);
        w->FinishSlide();
        return w;
    }

    TRemindPop Pop;
};

} // namespace

TEST(RemindPopupStack, WindowsStackUpwardsAndStartAgainAtTheBottom)
{
    const struct {
        int Count, Height, ScreenHeight, PosY;
    } cases[] = {
        {0, 120, 768, 0},  {1, 120, 768, 0},   {2, 120, 768, 120}, {3, 120, 768, 240},
        {6, 120, 768, 600}, {7, 120, 768, 0},  {8, 120, 768, 120}, // span 720
        {1, 120, 100, 0},  {3, 120, 100, 0},   // a screen lower than one window
        {2, 0, 768, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRemindPop::StackPosY(c.Count, c.Height, c.ScreenHeight), c.PosY)
            << c.Count << " " << c.Height << " " << c.ScreenHeight;
}

// Three reminders of one minute: three windows 120 pixels apart above the
// bottom-right corner of the work area, the first at the bottom; the
// seventh open window starts again at the bottom.
TEST_F(RemindPopup, ThreeWindowsStackAboveTheBottomRightCorner)
{
    QList<TFmRemindPop*> windows;
    for (int i = 0; i < 7; ++i)
        windows << Show();
    EXPECT_EQ(windows[0]->geometry(), QRect(724, 618, 300, 120));
    EXPECT_EQ(windows[1]->geometry(), QRect(724, 498, 300, 120));
    EXPECT_EQ(windows[2]->geometry(), QRect(724, 378, 300, 120));
    EXPECT_EQ(windows[6]->geometry(), QRect(724, 618, 300, 120));
    EXPECT_EQ(Pop.PopCount(), 7);
    EXPECT_EQ(Pop.Windows().size(), 7);
    // A window that closes lowers the count, so the next one takes the
    // place of the last.
    windows[0]->close();
    EXPECT_EQ(Pop.PopCount(), 6);
    EXPECT_EQ(Show()->geometry().top(), 618);
}

// The window rises out of its bottom edge in steps of ScrollSpeed pixels
// every 100 ms, then stays (click-hide) or sinks back after TimeOut
// seconds, closes and frees itself.
TEST_F(RemindPopup, SlidesInStaysOrTimesOutAndSlidesOut)
{
    QSignalSpy closed(&Pop, &TRemindPop::PopClosed);
    QPointer<TFmRemindPop> w = Pop.ShowPopUp(0, QStringLiteral("K"), 0, 0, QStringLiteral("t"), QString(), false);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->SlidingIn());
    EXPECT_EQ(w->PopHeight(), 0);
    EXPECT_EQ(w->geometry().bottom() + 1, 738) << "it grows out of the bottom edge";
    EXPECT_FALSE(w->tmrExit->isActive());
    w->SetPopHeight(50);
    EXPECT_EQ(w->geometry(), QRect(724, 688, 300, 50));

    w->FinishSlide();
    EXPECT_TRUE(w->FullyShown());
    EXPECT_EQ(w->geometry(), QRect(724, 618, 300, 120));
    EXPECT_TRUE(w->tmrExit->isActive());
    EXPECT_EQ(w->tmrExit->interval(), 30000);

    w->ExitTimeout();
    EXPECT_TRUE(w->SlidingOut());
    EXPECT_EQ(closed.count(), 0);
    w->FinishSlide();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(Pop.PopCount(), 0);
    Flush();
    EXPECT_TRUE(w.isNull()) << "a closed window frees itself";

    // With click-hide the window stays until clicked.
    TFmRemindPop* stays = Show(QStringLiteral("t"), QString(), true);
    EXPECT_TRUE(stays->FullyShown());
    EXPECT_FALSE(stays->tmrExit->isActive());
}

// Window and title: slide out and Click; text: URLClick, the window stays;
// the snooze link (only where offered): slide out and SnoozeClick; the
// close mark: as the window.
TEST_F(RemindPopup, EachPartOfTheWindowAnswersItsClick)
{
    QSignalSpy clicks(&Pop, &TRemindPop::Click);
    QSignalSpy links(&Pop, &TRemindPop::URLClick);
    QSignalSpy snoozes(&Pop, &TRemindPop::SnoozeClick);

    TFmRemindPop* text = Show();
    QTest::mouseClick(text->lblTxt, Qt::LeftButton);
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links[0][1].toInt(), 1);
    EXPECT_EQ(links[0][2].toString(), QStringLiteral("KEY"));
    EXPECT_EQ(links[0][3].toInt(), 0);
    EXPECT_EQ(links[0][4].toInt(), 1);
    EXPECT_TRUE(text->FullyShown()) << "a link leaves the window open";
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(text->lblSnooze->isVisible());

    TFmRemindPop* title = Show();
    QTest::mouseClick(title->lblTitle, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(title->SlidingOut());

    TFmRemindPop* body = Show();
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(150, 115));
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_TRUE(body->SlidingOut());

    TFmRemindPop* mark = Show();
    QTest::mouseClick(mark->lblClose, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_TRUE(mark->SlidingOut());

    TFmRemindPop* snooze = Show(QStringLiteral("t"), QString(), true, true);
    EXPECT_TRUE(snooze->lblSnooze->isVisible());
    QTest::mouseClick(snooze->lblSnooze, Qt::LeftButton);
    EXPECT_EQ(snoozes.count(), 1);
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_TRUE(snooze->SlidingOut());
    EXPECT_EQ(links.count(), 1);

    // A click while sliding in turns the window round.
    TFmRemindPop* early = Pop.ShowPopUp(0, QString(), 0, 0, QStringLiteral("t"), QString(), true);
    early->SetPopHeight(30);
    QTest::mouseClick(early->lblTitle, Qt::LeftButton);
    EXPECT_TRUE(early->SlidingOut());
    early->FinishSlide();
    EXPECT_EQ(Pop.Windows().count(early), 0);
}

TEST_F(RemindPopup, TheTextIsUnderlinedWhileTheMouseIsOverIt)
{
    TFmRemindPop* w = Show();
    EXPECT_FALSE(w->lblTxt->font().underline());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(w->lblTxt, &enter);
    EXPECT_TRUE(w->lblTxt->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w->lblTxt, &leave);
    EXPECT_FALSE(w->lblTxt->font().underline());
    EXPECT_TRUE(w->lblTitle->font().bold());
}

// Record texts are plain text: markup shows as its characters; the title
// keeps to one line; texts of any length are cut before they are laid out.
TEST_F(RemindPopup, RecordTextsAreShownAsTheCharactersTheyAre)
{
    const QString markup = QStringLiteral("<b>粗体</b> & <a href=\"x\">链接</a>");
    TFmRemindPop* w = Show(QStringLiteral("<b>开会</b>"), markup);
    EXPECT_EQ(w->lblTitle->text(), QStringLiteral("<b>开会</b>"));
    EXPECT_EQ(w->lblTxt->text(), markup);
    for (const QLabel* label : w->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    // Laid out as characters: markup would leave only "开会" to lay out.
    EXPECT_GE(w->lblTitle->sizeHint().width(),
              QFontMetrics(w->lblTitle->font()).horizontalAdvance(QStringLiteral("<b>开会</b>")));

    TFmRemindPop* lines = Show(QStringLiteral("第一行\r\n第二行\t完"), QString(1000000, QLatin1Char('x')));
    EXPECT_EQ(lines->lblTitle->text(), QStringLiteral("第一行  第二行 完"));
    EXPECT_LE(lines->lblTxt->text().size(), 2000);

    TFmRemindPop* longTitle = Show(QString(400, QChar(0x4E2D)));
    EXPECT_TRUE(longTitle->lblTitle->text().endsWith(QChar(0x2026)));
    EXPECT_LE(longTitle->lblTitle->width(), 300);
}

// A short text stands in the middle of the space under the title instead of
// hanging under it over an empty lower half; a long one fills that space
// down to the bottom strip, with whole lines only.
TEST_F(RemindPopup, TheTextFillsTheSpaceUnderTheTitle)
{
    const QString sentence = QStringLiteral("下午三点在三楼会议室，带上本周进度报告。");
    const struct {
        const char* Name;
        QString Text;
        int MaxBand;
    } cases[] = {
        {"one line", QStringLiteral("体检"), 45},
        {"two lines", sentence + sentence.left(8), 45},
        {"long", sentence.repeated(20), 11 + QFontMetrics(QApplication::font()).lineSpacing()},
        // Not broken inside a word: one line, cut at the right.
        {"one long word", QString(300, QLatin1Char('x')), 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool snooze : {false, true}) {
            TFmRemindPop* w = Show(QStringLiteral("项目周会"), c.Text, true, snooze);
            ASSERT_EQ(w->size(), QSize(300, 120)) << "the stacking step stays the window's height";
            EXPECT_LE(EmptyBandBelow(w), c.MaxBand);
            const QRect text = TextExtent(w->lblTxt);
            EXPECT_GE(text.top(), w->lblTitle->geometry().bottom() + 1) << "under the title";
            EXPECT_LE(text.bottom(), w->height() - 4 - 1) << "above the bottom strip";
            EXPECT_LE(text.right(), w->width() - 4);
            // Centred: no more room below the text than above it.
            const int above = text.top() - (w->lblTitle->geometry().bottom() + 1);
            const int below = w->height() - 1 - text.bottom();
            EXPECT_LE(below - above, 16);
            w->close();
            Flush();
        }
    }
}

// The background runs from the start colour at the top to white at the
// bottom; the strip along the bottom is 138 x 3 pixels.
TEST_F(RemindPopup, PaintsTheGradientAndTheBottomStrip)
{
    EXPECT_EQ(TFmRemindPop::MsnStrip().size(), QSize(138, 3));
    TFmRemindPop* w = Show(QString(), QString());
    const QImage image = w->grab().toImage();
    ASSERT_EQ(image.size(), QSize(300, 120));
    const QColor top(image.pixel(150, 3));
    EXPECT_NEAR(top.red(), 153, 4);
    EXPECT_NEAR(top.green(), 204, 3);
    EXPECT_EQ(top.blue(), 255);
    const QColor low(image.pixel(150, 112));
    EXPECT_GT(low.red(), 240);
    EXPECT_GT(low.green(), 240);
    const QColor strip(image.pixel(150, 118));
    EXPECT_LT(strip.red(), 200) << "the bottom strip is blue";
}

// Windows still open when their maker goes are freed with it.
TEST(RemindPopupLifetime, OpenWindowsGoWithTheirMaker)
{
    QPointer<TFmRemindPop> w;
    {
        TRemindPop pop;
        w = pop.ShowPopUp(0, QString(), 0, 0, QStringLiteral("t"), QString(), true);
        w->FinishSlide();
    }
    EXPECT_TRUE(w.isNull());
}
