// The search box (when a search runs, what it remembers, closing) and the
// time-range dialog (whole days, an end before the begin, cancel).
#include "FormsTestSupport.h"

#include "core/texts/LanguageCtr_Form.h"
#include "forms/WindowDrag.h"
#include "tasks/ui/Form.FindForm.h"
#include "tasks/ui/Form.TimeRoundForm.h"

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace FormsTest;

namespace {

// Drives the two forms through key presses, clicks and mouse moves, and checks what their callers
// get back. The search box tests install the owner's callbacks first, then type and press keys,
// and compare the log of searches, the remembered text and the visible action. The range dialog
// test registers its handler with OnModal before calling the static ShowForm, which returns after
// the handler has clicked OK or Cancel. The chosen range comes back through the two variables
// passed in.
class FindBox : public TFormsTest {
protected:
    void Type(TFmFind& box, const QString& text)
    {
        // Key clicks insert at the cursor, so the old text has to go first for the box to hold
        // exactly the given text.
        box.btnFind->clear();
        QTest::keyClicks(box.btnFind, text);
    }
    void Enter(TFmFind& box) { QTest::keyClick(box.btnFind, Qt::Key_Return); }
    static std::string Buttons(const TFmFind& box)
    {
        // With both actions visible this gives "runclear", so a comparison with one word also
        // proves the other action hidden.
        return std::string(box.btnFindRun->isVisible() ? "run" : "") + (box.btnFindClear->isVisible() ? "clear" : "");
    }
};

TEST_F(FindBox, ASearchRunsOncePerTextAndOnlyARunSearchIsRemembered)
{
    QPointer<TFmFind> box = TFmFind::ShowForm(40, 50, nullptr);
    QStringList runs;
    bool accept = true;
    box->SetOnExecuteFind([&](QObject*, const QString& text, bool& executed) {
        runs << text;
        // The owner answers through this reference, and the box remembers the text only when the
        // answer is true.
        executed = accept;
    });
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(Buttons(*box), "run");

    Type(*box, QStringLiteral("plan"));
    Enter(*box);
    Enter(*box);
    EXPECT_EQ(runs, QStringList{QStringLiteral("plan")});
    EXPECT_EQ(Buttons(*box), "clear");
    Type(*box, QStringLiteral("PLAN"));
    Enter(*box);
    EXPECT_EQ(runs.size(), 1) << "the same text without regard to case";
    Type(*box, QStringLiteral("plat"));
    EXPECT_EQ(Buttons(*box), "run");
    Enter(*box);
    EXPECT_EQ(runs.size(), 2);
    EXPECT_EQ(box->FindText(), QStringLiteral("plat"));

    // A search the owner did not run leaves its text free to run again.
    accept = false;
    Type(*box, QStringLiteral("trip"));
    Enter(*box);
    EXPECT_EQ(Buttons(*box), "run");
    EXPECT_EQ(box->FindText(), QStringLiteral("plat"));
    Enter(*box);
    // plan, plat and trip twice make four: the refused trip reached the owner on both presses.
    EXPECT_EQ(runs.size(), 4);

    // Blank texts never run; clearing tells nobody.
    Type(*box, QStringLiteral("   "));
    Enter(*box);
    accept = true;
    box->btnFindClear->trigger();
    EXPECT_EQ(runs.size(), 4);
    EXPECT_EQ(box->FindText(), QString());
    EXPECT_EQ(box->btnFind->text(), QString());
    EXPECT_EQ(Buttons(*box), "run");
    box->close();
    Flush();
}

TEST_F(FindBox, EscClosesWhenTheOwnerAllowsAndTheBoxFreesItself)
{
    // The pointer turns null when the box is deleted, which is how the test sees the box free
    // itself.
    QPointer<TFmFind> box = TFmFind::ShowForm(0, 0, nullptr);
    int asked = 0;
    bool allow = false;
    box->SetOnCloseFind([&](QObject*, bool& canClose) {
        ++asked;
        // The flag arrives as true, so an owner has to clear it to keep the box open.
        EXPECT_TRUE(canClose);
        canClose = allow;
    });
    QTest::keyClick(box->btnFind, Qt::Key_Escape);
    Flush();
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    allow = true;
    QTest::keyClick(box->btnFind, Qt::Key_Escape);
    Flush();
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(asked, 2);
}

class TimeRoundDialog : public TFormsTest {};

TEST_F(TimeRoundDialog, OkGivesWholeDaysAndRefusesAnEndBeforeTheBegin)
{
    QDateTime begin(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    QDateTime end(QDate(2025, 1, 15), QTime(0, 0), Qt::UTC);
    bool refused = false;
    OnModal<TFmTimeRound>([&](TFmTimeRound* w) {
        EXPECT_EQ(w->edtBegTime->date(), QDate(2025, 1, 1));
        EXPECT_EQ(w->edtEndTime->date(), QDate(2025, 1, 15));
        w->edtBegTime->setDate(QDate(2025, 3, 2));
        w->edtEndTime->setDate(QDate(2025, 3, 1));
        w->btnOk->click();
        // Still visible after OK means the range was refused and can be corrected in place; equal
        // dates then pass.
        refused = w->isVisible();
        w->edtEndTime->setDate(QDate(2025, 3, 2));
        w->btnOk->click();
    });
    EXPECT_TRUE(TFmTimeRound::ShowForm(begin, end, nullptr));
    EXPECT_TRUE(refused);
    EXPECT_EQ(Boxes().Texts(), QStringList{LoadResString(LanguageCtr_Form::sdxFormEndDTBigBeginDT)});
    EXPECT_EQ(begin, QDateTime(QDate(2025, 3, 2), QTime(0, 0), Qt::UTC));
    // The end is the last millisecond of its day, so 2 March to 2 March covers that whole day.
    EXPECT_EQ(end, QDateTime(QDate(2025, 3, 2), QTime(23, 59, 59, 999), Qt::UTC));

    const QDateTime keptBegin = begin;
    OnModal<TFmTimeRound>([](TFmTimeRound* w) {
        w->edtBegTime->setDate(QDate(2020, 1, 1));
        w->btnCancel->click();
    });
    EXPECT_FALSE(TFmTimeRound::ShowForm(begin, end, nullptr));
    EXPECT_EQ(begin, keptBegin);
}

TEST_F(TimeRoundDialog, ItMovesOnlyByTheBottomPanelWithTheButtonHeld)
{
    TFmTimeRound form;
    form.show();
    EXPECT_NE(form.pnlBottom->findChild<TWindowDragger*>(), nullptr);
    const QPoint before = form.pos();
    QTest::mouseMove(form.pnlBottom, QPoint(5, 5));
    // No button is held, so a step of 35 by 25 pixels must not drag the window.
    QTest::mouseMove(form.pnlBottom, QPoint(40, 30));
    QTest::mouseMove(form.edtBegTime, QPoint(3, 3));
    EXPECT_EQ(form.pos(), before) << "a plain mouse move moves nothing";
}

} // namespace
