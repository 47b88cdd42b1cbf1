// The small frames: the account tree, the date-time frame and the
// string-list frame.
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "forms/Frame.AccountTreeView.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/Frame.StringsEditFrame.h"
#include "FormsTestSupport.h"
#include "platform/Clock.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// ---------------------------------------------------------------------------
// Account tree

class AccountTreeTest : public FormsTest::TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        // Clock, options and data centre are installed as pointers to members of the fixture.
        // TearDown takes them back in reverse order while the members are still alive.
        Platform::SetClock(&Clock);
        SetGeneralOptions(&Options);
        SetDataMgrCenter(&Center);
        Tree.resize(200, 150);
        // The tree has to be shown at a real size, since the right-click test needs the rectangle
        // of a node on screen.
        Tree.show();
    }
    void TearDown() override
    {
        SetDataMgrCenter(nullptr);
        SetGeneralOptions(nullptr);
        Platform::SetClock(nullptr);
        TFormsTest::TearDown();
    }
    void SetDefault(TDefaultAccount account)
    {
        Options.SetDefaultAccount(account);
        // Setting the option alone is not enough; the centre has to be told to take the options
        // over before the tree can see the new default.
        Center.UpdateOptions();
    }
    bool Bold(QTreeWidgetItem* node)
    {
        auto* delegate = qobject_cast<TAccountTreeDelegate*>(Tree.tvAccount->itemDelegate());
        // Asks the delegate for the style it would draw the node with, so no pixels have to be
        // compared.
        return delegate->StyleOf(Tree.tvAccount->indexFromItem(node)).font.bold();
    }

    Platform::TFixedClock Clock{QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)};
    QTemporaryDir Dir;
    TGeneralOptions Options{Dir.path()};
    TDataMgrCenter Center{TDataMgrCenterHooks{}};
    // Declared last and so destroyed first, while the centre and the options it works with still
    // exist.
    TFamAccountTree Tree;
};

TEST_F(AccountTreeTest, BuildsTheTwoRootsWithTheirRecords)
{
    Tree.GenerateTreeView();
    Tree.GenerateTreeView();   // rebuilt, not added to
    ASSERT_EQ(Tree.tvAccount->topLevelItemCount(), 2);
    QTreeWidgetItem* cloud = Tree.tvAccount->topLevelItem(0);
    QTreeWidgetItem* local = Tree.tvAccount->topLevelItem(1);
    EXPECT_EQ(cloud, Tree.CloudAccountNode());
    EXPECT_EQ(local, Tree.LocalAccountNode());
    EXPECT_EQ(cloud->text(0), Utf8("云同步帐户"));
    EXPECT_EQ(local->text(0), Utf8("本地帐户"));
    // Key is a reference, which is fine here because CloudRootID and LocalRootID outlive the loop.
    struct TExpected {
        QTreeWidgetItem* Node;
        const QString& Key;
        TFolderProjectType Type;
        int OrderIndex;
        bool CloudAccount;
    };
    for (const TExpected& e : {TExpected{cloud, CloudRootID, fptCloudAccount, 1, true},
                               TExpected{local, LocalRootID, fptLocalAccount, 2, false}}) {
        const TFolderProjectData* data = TFamAccountTree::NodeData(e.Node);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->TaskID, e.Key);
        EXPECT_EQ(data->FolderProjectType, e.Type);
        EXPECT_EQ(data->ProjectType, pjtNone);
        EXPECT_TRUE(data->ParentID.isEmpty());
        EXPECT_EQ(data->OrderIndex, e.OrderIndex);
        EXPECT_EQ(data->Status, 0);
        EXPECT_EQ(data->CloudAccount, e.CloudAccount);
        // An exact comparison is possible because the fixed clock gives the same moment however
        // long the test takes.
        EXPECT_EQ(data->CreateDT, Clock.Now());
    }
    // Ordered by the order index, whatever order the nodes come in.
    TFamAccountTree::NodeData(cloud)->OrderIndex = 3;
    // The cloud node's index was raised from 1 to 3, above the 2 of the local node, so ascending
    // order puts the local node first. That works because NodeData gives access to the node's own
    // record, not to a copy.
    Tree.tvAccount->sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(Tree.tvAccount->topLevelItem(0), local);
}

TEST_F(AccountTreeTest, WithoutASelectionTheDefaultAccountAnswersAndIsDrawnBold)
{
    Tree.GenerateTreeView();
    Tree.tvAccount->setCurrentItem(nullptr);
    // The current item and the selection are separate states in a Qt view, so both are cleared to
    // get a tree with nothing chosen.
    Tree.tvAccount->clearSelection();
    EXPECT_EQ(Tree.GetSelectedNodeData(), nullptr);
    // The default changes after the tree was built and without building it again: the answer and
    // the bold font have to follow the option as it stands when they are asked for.
    SetDefault(dfaLocal);
    EXPECT_FALSE(Tree.GetSelectedCloudAccount());
    EXPECT_TRUE(Bold(Tree.LocalAccountNode()));
    EXPECT_FALSE(Bold(Tree.CloudAccountNode()));
    SetDefault(dfaCloud);
    EXPECT_TRUE(Tree.GetSelectedCloudAccount());
    EXPECT_TRUE(Bold(Tree.CloudAccountNode()));
    EXPECT_FALSE(Bold(Tree.LocalAccountNode()));

    // A right click selects the node under the mouse.
    const QRect local = Tree.tvAccount->visualItemRect(Tree.LocalAccountNode());
    // visualItemRect gives viewport coordinates, which is why the click goes to the viewport and
    // not to the tree widget.
    QTest::mouseClick(Tree.tvAccount->viewport(), Qt::RightButton, {}, local.center());
    ASSERT_NE(Tree.GetSelectedNodeData(), nullptr);
    EXPECT_EQ(Tree.GetSelectedNodeData()->TaskID, LocalRootID);
    // The default account is still the cloud at this point, so false shows that a selected node
    // takes precedence over the default.
    EXPECT_FALSE(Tree.GetSelectedCloudAccount());
}

// ---------------------------------------------------------------------------
// Date-time frame

// A time is read as people type it: with or without ":", with or without
// the leading zero, the bare hour, seconds dropped; anything beyond 23:59
// is no time, and so is nothing at all.
TEST(DateTimeFrameRules, TimeTextsParseAndFormatAsTheRulesSay)
{
    struct TCase {
        const char* Text;
        const char* Shown; // nullptr: no time
    };
    // Without a colon, one or two digits are the hour, three are H and MM, four are HH and MM:
    // "930" is 9:30 and "2360" is refused for its minute. Full-width digits and colons count like
    // the plain ones. Seconds are dropped but still checked, so "9:30:45" is 9:30 and "9:30:60" is
    // no time. A missing minute is allowed in "9:", while a missing second in "9:30:" is not.
    const TCase cases[] = {
        {"0825", "8:25"},   {"825", "8:25"},    {"8:25", "8:25"},   {"08:25", "8:25"},  {"7", "7:00"},
        {"07", "7:00"},     {"7:5", "7:05"},    {"9:", "9:00"},     {"930", "9:30"},    {"12:30", "12:30"},
        {"07:08", "7:08"},  {"", nullptr},      {"0:00", "0:00"},   {"0000", "0:00"},   {"23:59", "23:59"},
        {"2359", "23:59"},  {" 8:25 ", "8:25"}, {"０８２５", "8:25"}, {"8：25", "8:25"},   {"23", "23:00"},
        {"2400", nullptr},  {"24:00", nullptr}, {"24", nullptr},    {"99", nullptr},    {"25:70", nullptr},
        {"8:60", nullptr},  {"2360", nullptr},  {"12345", nullptr}, {"8:255", nullptr}, {"ab", nullptr},
        {":45", nullptr},   {"1:2:3", "1:02"},  {"-5:30", nullptr}, {"8 25", nullptr},  {"9:30:45", "9:30"},
        {"23:59:59", "23:59"}, {"9:30:60", nullptr}, {"9:30:", nullptr}, {"9::30", nullptr}, {"9:30:45:1", nullptr},
        {"9点", nullptr},   {"   ", nullptr},   {"\u3000９：３０\u3000", "9:30"}, {"８：６０", nullptr}, {"9:30:4５", "9:30"},
    };
    for (const TCase& c : cases) {
        int hour = -1;
        int minute = -1;
        const bool read = TFamDateTime::ParseTime(Utf8(c.Text), hour, minute);
        EXPECT_EQ(read, c.Shown != nullptr) << "\"" << c.Text << "\"";
        // A refused text has to format as "0:00" as well, although both variables start at -1.
        // Accepted times show the hour without a leading zero and the minute with two digits.
        EXPECT_EQ(TFamDateTime::FormatTime(hour, minute).toStdString(), c.Shown ? c.Shown : "0:00")
            << "\"" << c.Text << "\"";
    }
}

TEST(DateTimeFrameRules, TheListOffersTheNearestHalfHour)
{
    struct TCase {
        const char* Text;
        QTime Now;
        const char* Item;
    };
    // A time exactly between two entries goes down: 10:15 gives 10:00 and 10:16 gives 10:30. Late
    // times round up to "24:00" and do not wrap to "0:00". An empty text and the exact text "0:00"
    // count as no time and use the current one, so at 13:50 they give "14:00", while "00:00" is
    // taken as midnight.
    const TCase cases[] = {
        {"23:50", QTime(1, 0), "24:00"}, {"10:15", QTime(1, 0), "10:00"}, {"10:16", QTime(1, 0), "10:30"},
        {"10:45", QTime(1, 0), "10:30"}, {"10:46", QTime(1, 0), "11:00"}, {"", QTime(9, 20), "9:30"},
        {"0:00", QTime(13, 50), "14:00"}, {"00:00", QTime(13, 50), "0:00"}, {"", QTime(23, 59), "24:00"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TFamDateTime::RoundTimeForList(QString::fromLatin1(c.Text), c.Now).toStdString(), c.Item) << c.Text;
}

class DateTimeFrameTest : public FormsTest::TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        Platform::SetClock(&Clock);
        Frame.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The frame is a member and outlives this call, so it must not need the test clock while
        // it is being destroyed.
        Platform::SetClock(nullptr);
        TFormsTest::TearDown();
    }
    // The odd 33 seconds make it visible that the now button keeps whole minutes, and 9:20 is
    // rounded to the 9:30 entry when the list opens on an empty text.
    Platform::TFixedClock Clock{QDateTime(QDate(2024, 5, 6), QTime(9, 20, 33), Qt::UTC)};
    TFamDateTime Frame;
};

TEST_F(DateTimeFrameTest, WritingFiresNothingAndValuesNotAboveZeroAreNoDate)
{
    // The spy watches all the writes below, and its count is checked only after the last setter
    // call: values set by code must not look like edits by the user.
    QSignalSpy changes(&Frame, &TFamDateTime::OnChanage);
    EXPECT_EQ(Frame.DateTime(), TFamDateTime::EmptyDateTime);
    EXPECT_EQ(Frame.cbbTime->currentText(), "0:00");
    // The whole part counts days and the fraction is the time of day: 0.4375 × 24 = 10.5 hours. As
    // 7/16 the fraction is exact in binary, so the value can be compared with plain equality when
    // it is read back.
    Frame.SetDateTime(45000.4375);   // 2023-03-15 10:30
    EXPECT_EQ(Frame.deDate->date(), QDate(2023, 3, 15));
    EXPECT_EQ(Frame.cbbTime->currentText(), "10:30");
    EXPECT_EQ(Frame.DateTime(), 45000.4375);
    // The values reach from zero to one far too large for any integer day number, so the sign has
    // to be checked before the value is converted to a date.
    for (const double nothing : {0.0, -5.0, -700000.0, -1e300}) {
        Frame.SetDateTime(nothing);
        EXPECT_TRUE(Frame.deDate->IsEmpty()) << nothing;
        EXPECT_EQ(Frame.cbbTime->currentText(), "0:00");
        EXPECT_EQ(Frame.DateTime(), TFamDateTime::EmptyDateTime);
        EXPECT_FALSE(Frame.DateTimeValue().isValid());
    }
    // Seconds are dropped; the minute is shown with two digits.
    Frame.SetDateTimeValue(QDateTime(QDate(2024, 2, 29), QTime(9, 5, 59), Qt::UTC));
    // 9:05:59 becomes 9:05; the seconds are cut off, not rounded up to 9:06.
    EXPECT_EQ(Frame.cbbTime->currentText(), "9:05");
    EXPECT_EQ(Frame.DateTimeValue(), QDateTime(QDate(2024, 2, 29), QTime(9, 5), Qt::UTC));
    // 1899-12-30 at midnight is day zero of this count, so it cannot be told from an empty value
    // and is treated as one.
    EXPECT_EQ(TFamDateTime::FromQDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)), TFamDateTime::EmptyDateTime);
    EXPECT_EQ(changes.count(), 0);

    // An empty date with a time still reads as no date.
    Frame.SetDateTime(TFamDateTime::EmptyDateTime);
    Frame.cbbTime->setEditText("10:30");
    // The date decides whether there is a value at all; the time 10:30 on its own is not reported
    // as a fraction of a day.
    EXPECT_EQ(Frame.DateTime(), TFamDateTime::EmptyDateTime);
}

TEST_F(DateTimeFrameTest, TheUsersEditsFireAndTheTimeIsRewrittenWhenLeft)
{
    QSignalSpy changes(&Frame, &TFamDateTime::OnChanage);
    QLineEdit* edit = Frame.cbbTime->lineEdit();
    auto type = [&](const char* keys) {
        // Focus comes first because the text is validated when the focus leaves the box. The
        // events processed afterwards let that finish before the text is read back.
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(keys));
        edit->clearFocus();   // leaving validates
        QApplication::processEvents();
        return Frame.cbbTime->currentText().toStdString();
    };
    Frame.SetDateTime(45000.0);
    EXPECT_EQ(type("7:5"), "7:05");
    // "7:5" is three key strokes, and the signal follows the typing instead of waiting until the
    // box is left. Further signals are allowed, hence "at least".
    ASSERT_GE(changes.count(), 3);
    // The signal's argument names the control that was edited, which tells listeners a change of
    // the time from one of the date.
    EXPECT_EQ(changes.last().at(0).value<QObject*>(), Frame.cbbTime);
    // 7:05 is 7 × 60 + 5 = 425 minutes, and a day has 1440 of them.
    EXPECT_EQ(Frame.DateTime(), 45000.0 + (7 * 60 + 5) / 1440.0);
    EXPECT_EQ(type("8"), "8:00");
    EXPECT_EQ(type("0825"), "8:25");
    EXPECT_EQ(type("930"), "9:30");
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    // No time (letters are typed, and refused with the rest): told once
    // the focus change is over, the text kept, and the time held stays.
    for (const char* typed : {"25:70", "a7:b5"}) {
        SCOPED_TRACE(typed);
        const qsizetype asked = Boxes().Asked.size();
        EXPECT_EQ(type(typed), typed);
        // The message comes only after the focus change has finished, so the event loop gets
        // another turn before the boxes are counted.
        QApplication::processEvents();
        ASSERT_EQ(Boxes().Asked.size(), asked + 1);
        EXPECT_TRUE(Boxes().Texts().last().contains(QLatin1String(typed)));
        EXPECT_TRUE(Frame.cbbTime->Refused());
        EXPECT_TRUE(Frame.cbbTime->hasFocus()) << "back in the box, on the refused text";
        // The whole refused text is selected, so the next key typed replaces it.
        EXPECT_EQ(edit->selectedText(), QLatin1String(typed));
        // The value still is 9:30, from "930", the last text that was accepted, although the box
        // shows something else.
        EXPECT_EQ(Frame.DateTime(), 45000.0 + (9 * 60 + 30) / 1440.0);
    }
    // Left again: nothing told a second time.
    const qsizetype asked = Boxes().Asked.size();
    // The text has not changed since it was refused, so leaving the box again must not bring up
    // the same message.
    edit->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(Boxes().Asked.size(), asked);

    // Picking from the list.
    changes.clear();
    // The signal is emitted by hand and does not itself move the box to another entry, so the
    // "14:30" shown afterwards has to come from the frame's handler.
    emit Frame.cbbTime->activated(Frame.cbbTime->findText("14:30"));
    EXPECT_EQ(Frame.cbbTime->currentText(), "14:30");
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0].at(0).value<QObject*>(), Frame.cbbTime);

    // The date editor.
    changes.clear();
    Frame.deDate->setFocus();
    QTest::keyClick(Frame.deDate, Qt::Key_Up);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.last().at(0).value<QObject*>(), Frame.deDate);
    // Delete over the whole date empties it.
    Frame.deDate->selectAll();
    // The key works on the selected text, so the whole date is selected first. An empty date then
    // makes the entire value empty, whatever the time box holds.
    QTest::keyClick(Frame.deDate, Qt::Key_Delete);
    EXPECT_TRUE(Frame.deDate->IsEmpty());
    EXPECT_EQ(Frame.DateTime(), TFamDateTime::EmptyDateTime);

    // The now button writes the clock's time, then fires once.
    changes.clear();
    QTest::mouseClick(Frame.btnNow, Qt::LeftButton);
    // The date was empty just before, so the button fills in both parts. The clock stands at
    // 9:20:33 and the value is 9:20.
    EXPECT_EQ(Frame.DateTimeValue(), QDateTime(QDate(2024, 5, 6), QTime(9, 20), Qt::UTC));
    // Date and time both change, yet there is a single signal, and it names the button instead of
    // the two boxes.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0].at(0).value<QObject*>(), Frame.btnNow);
}

TEST_F(DateTimeFrameTest, OpeningTheListSelectsTheNearestHalfHourAndKeepsTheText)
{
    struct TCase {
        const char* Text;
        const char* Selected;   // nullptr: nothing
    };
    // "23:50" rounds to 24:00, which the list does not contain because it ends at 23:30, so
    // nothing is selected. The empty text takes the clock's 9:20 and selects 9:30; "7:5" is read
    // as 7:05 and selects 7:00.
    const TCase cases[] = {{"23:50", nullptr}, {"10:16", "10:30"}, {"", "9:30"}, {"7:5", "7:00"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        Frame.cbbTime->setEditText(QString::fromLatin1(c.Text));
        Frame.cbbTime->showPopup();
        // The entry is marked in the popup's view. The text in the box is checked separately
        // below, since opening the list must not change it.
        const QModelIndex current = Frame.cbbTime->view()->currentIndex();
        if (c.Selected)
            EXPECT_EQ(current.data().toString().toStdString(), c.Selected);
        else
            EXPECT_FALSE(current.isValid());
        EXPECT_EQ(Frame.cbbTime->currentText().toStdString(), c.Text);
        Frame.cbbTime->hidePopup();
    }
}

TEST_F(DateTimeFrameTest, TheCalendarOpensOnTodayWhenEmptyElseOnTheDateWithWeekNumbers)
{
    EXPECT_EQ(Frame.deDate->findChild<QCalendarWidget*>(), nullptr) << "no calendar before it is wanted";
    const auto open = [this] {
        // The arrow sits at the right end of the editor, so the click goes four pixels in from
        // that edge, at half the height.
        QTest::mouseClick(Frame.deDate, Qt::LeftButton, {},
                          QPoint(Frame.deDate->width() - 4, Frame.deDate->height() / 2));
        QApplication::processEvents();
        auto* calendar = Frame.deDate->findChild<QCalendarWidget*>();
        if (calendar && calendar->window()->isVisible()) {
            // Hiding the popup at once lets the following click open it again instead of meeting a
            // calendar that is still open.
            calendar->window()->hide();
            return calendar;
        }
        // Both return statements of the lambda must have the same type, so the null pointer needs
        // the cast.
        return static_cast<QCalendarWidget*>(nullptr);
    };
    QCalendarWidget* calendar = open();
    ASSERT_NE(calendar, nullptr) << "a click on the arrow opens the calendar";
    EXPECT_EQ(calendar->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
    // Year and month come from the fixed clock, 2024-05-06.
    EXPECT_EQ(calendar->yearShown(), 2024);
    EXPECT_EQ(calendar->monthShown(), 5) << "an empty editor opens on today's month";

    Frame.SetDateTime(45000.4375); // 2023-03-15 10:30
    calendar = open();
    ASSERT_NE(calendar, nullptr);
    // The calendar was first made for an empty editor; opening it again has to take over the date
    // set since then.
    EXPECT_EQ(calendar->selectedDate(), QDate(2023, 3, 15)) << "a date set after the calendar was made";
    EXPECT_EQ(calendar->monthShown(), 3);
    Frame.SetDateTime(TFamDateTime::EmptyDateTime);
    calendar = open();
    ASSERT_NE(calendar, nullptr);
    // The month goes back to May: an emptied editor opens on today and does not stay in the March
    // shown before.
    EXPECT_EQ(calendar->monthShown(), 5);
}

// The frame's users keep seconds after 1970-01-01 0:00: nothing earlier is
// held, a date before it typed is refused, and on the first day the time
// starts at 0:01. A date box of its own (a birthday) keeps earlier dates.
TEST_F(DateTimeFrameTest, NothingBeforeTheFirstKeptMinuteWhileAPlainDateBoxKeepsEarlierDates)
{
    EXPECT_EQ(Frame.deDate->FirstDate(), QDate(1970, 1, 1));
    Frame.SetDateTimeValue(QDateTime(QDate(1969, 12, 31), QTime(10, 0), Qt::UTC));
    // A date that is too early and set by code just empties the frame. No message appears, as the
    // single entry counted after the typed date below confirms.
    EXPECT_TRUE(Frame.deDate->IsEmpty());
    EXPECT_FALSE(Frame.DateTimeValue().isValid());

    const auto type = [](TDateEdit* box, const char* text) {
        // Typing needs the keyboard focus, and a widget gets it only in the active window.
        QApplication::setActiveWindow(box->window());
        QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
        // Selecting everything first makes the typed text replace the old date, and Tab then
        // leaves the box, which ends the typing.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::fromLatin1(text));
        QTest::keyClick(box, Qt::Key_Tab);
        QApplication::processEvents();
    };
    Frame.SetDateTimeValue(QDateTime(QDate(2024, 5, 6), QTime(8, 0), Qt::UTC));
    type(Frame.deDate, "1969-12-31");
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(Boxes().Texts().last(), QString::fromUtf8("“1969-12-31”早于可以保存的最早日期1970-01-01，日期保持不变"));
    // The box goes on showing the refused text while the frame still answers with the last valid
    // date and its time.
    EXPECT_EQ(Frame.DateTimeValue(), QDateTime(QDate(2024, 5, 6), QTime(8, 0), Qt::UTC));
    EXPECT_TRUE(Frame.deDate->Refused()) << "the text kept";
    EXPECT_EQ(Frame.deDate->text(), QStringLiteral("1969-12-31"));
    // The first day: from its first minute, also when the time follows.
    type(Frame.deDate, "1970-01-01 0:00");
    // The typed text carries its own time, which replaces the 8:00 from before. Midnight of the
    // first day would be second zero, so it is raised to the first minute that can be kept.
    EXPECT_EQ(Frame.cbbTime->currentText(), "0:01");
    EXPECT_EQ(Frame.DateTimeValue(), TFamDateTime::FirstValue());
    // Index 0 is "0:00". Picking it on the first day is raised to 0:01 just as the typed time was.
    emit Frame.cbbTime->activated(0); // "0:00" from the list
    EXPECT_EQ(Frame.cbbTime->currentText(), "0:01");
    Frame.cbbTime->setEditText("0:00"); // half typed: read as kept
    // The box may still show "0:00" while the user is typing, but the value read from the frame is
    // already the raised one.
    EXPECT_EQ(Frame.DateTimeValue(), TFamDateTime::FirstValue());
    // Raising the time is done silently; the one message is still that of the refused date.
    EXPECT_EQ(Boxes().Asked.size(), 1);

    TDateEdit birthday;
    birthday.show();
    type(&birthday, "1950-05-01");
    EXPECT_EQ(birthday.date(), QDate(1950, 5, 1));
    EXPECT_EQ(Boxes().Asked.size(), 1);
}

// The date box's menu pastes as Ctrl+V does: the text is taken whole and
// read when the typing ends, a date with its time setting both.
TEST_F(DateTimeFrameTest, APasteFromTheMenuIsReadAsTyped)
{
    QApplication::clipboard()->setText(QStringLiteral("2026-12-22 9:30"));
    QApplication::setActiveWindow(&Frame);
    Frame.deDate->setFocus();
    QApplication::processEvents();
    bool pasted = false;
    // The context menu runs its own event loop and blocks sendEvent, so the step that operates it
    // is queued beforehand and runs once the menu is open.
    QTimer::singleShot(0, [&pasted] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;

        // The entry that names Ctrl+V.
        const QString paste = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        for (QAction* action : menu->actions()) {
            if (action->text().endsWith(QLatin1Char('\t') + paste) && action->isEnabled()) {
                action->trigger();
                pasted = true;
            }
        }
        // Closing the menu ends its event loop, which lets sendEvent return to the test.
        menu->close();
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), Frame.deDate->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Frame.deDate, &menu);
    ASSERT_TRUE(pasted);
    // The pasted text is still unread at this point. EndTyping reads it without moving the focus
    // and answers true when it is accepted.
    EXPECT_TRUE(Frame.deDate->EndTyping());
    EXPECT_EQ(Frame.DateTimeValue(), QDateTime(QDate(2026, 12, 22), QTime(9, 30), Qt::UTC));
    EXPECT_TRUE(Boxes().Asked.isEmpty());
}

TEST_F(DateTimeFrameTest, LayoutAndEnabling)
{
    // Two entries an hour make 48 for the day, from 0:00 to 23:30.
    EXPECT_EQ(Frame.cbbTime->count(), 48);
    EXPECT_EQ(Frame.cbbTime->itemText(0), "0:00");
    EXPECT_EQ(Frame.cbbTime->itemText(1), "0:30");
    EXPECT_EQ(Frame.cbbTime->itemText(47), "23:30");
    Frame.resize(201, 28);
    // The height given by resize does not last: the frame takes the combo box's preferred height.
    Frame.AlignHeight();
    const int combo = Frame.cbbTime->sizeHint().height();
    EXPECT_EQ(Frame.height(), combo);
    EXPECT_EQ(Frame.btnNow->y(), 1);
    // With one pixel free above and the height reduced by two, one pixel is left below the button
    // as well.
    EXPECT_EQ(Frame.btnNow->height(), combo - 2);
    EXPECT_EQ(Frame.cbbTime->width(), 66);
    // QRect::right() is left + width - 1, so equality with width - 1 means the button touches the
    // frame's right edge.
    EXPECT_EQ(Frame.btnNow->geometry().right(), Frame.width() - 1);
    Frame.SetEnabled(false);
    EXPECT_FALSE(Frame.deDate->isEnabled());
    EXPECT_FALSE(Frame.cbbTime->isEnabled());
    Frame.SetEnabled(true);
    EXPECT_TRUE(Frame.cbbTime->isEnabled());
}

// ---------------------------------------------------------------------------
// String-list frame

class StringEditTest : public FormsTest::TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        Frame.resize(400, 300);
        // Item rectangles and clicks need a visible list, so the frame is shown before any test
        // uses it.
        Frame.show();
        Frame.SetStrings({"Home", "Office"});
    }
    void Type(const QString& text)
    {
        // Clearing first makes the keys replace the old text instead of being added to it.
        Frame.edtText->clear();
        QTest::keyClicks(Frame.edtText, text);
    }
    void ClickItem(int row)
    {
        const QRect rect = Frame.lstStrings->visualItemRect(Frame.lstStrings->item(row));
        QTest::mouseClick(Frame.lstStrings->viewport(), Qt::LeftButton, {}, rect.center());
    }
    TFamStringEdit Frame;
};

TEST_F(StringEditTest, AddReplaceDeleteAndClearFollowTheText)
{
    EXPECT_EQ(Frame.btnDelete->text(), Utf8("删除"));
    EXPECT_EQ(Frame.btnClear->text(), Utf8("清除"));
    EXPECT_EQ(Frame.btnAdd->text(), Utf8("添加"));
    EXPECT_EQ(Frame.btnReplace->text(), Utf8("替换"));
    QSignalSpy changes(&Frame, &TFamStringEdit::OnChange);

    // An entry in another letter case is refused; blanks are refused.
    Type("hOME");
    EXPECT_FALSE(Frame.btnAdd->isEnabled());
    Type("   ");
    EXPECT_FALSE(Frame.btnAdd->isEnabled());
    Type("Garden");
    EXPECT_TRUE(Frame.btnAdd->isEnabled());
    // The text is new and could be added, but replacing also needs a current item, and nothing has
    // been clicked so far.
    EXPECT_FALSE(Frame.btnReplace->isEnabled());   // no current item
    QTest::mouseClick(Frame.btnAdd, Qt::LeftButton);
    EXPECT_EQ(Frame.Strings(), (QStringList{"Home", "Office", "Garden"}));
    EXPECT_EQ(Frame.edtText->text(), "Garden");
    // The text stays in the box after adding and is now itself an entry of the list, so adding it
    // a second time is blocked.
    EXPECT_FALSE(Frame.btnAdd->isEnabled());
    EXPECT_FALSE(Frame.btnReplace->isEnabled());
    ASSERT_EQ(changes.count(), 1);
    // The signal names the list as its source, not the button that was clicked.
    EXPECT_EQ(changes[0].at(0).value<QObject*>(), Frame.lstStrings);

    // A click copies the item; the same item again keeps an edited text.
    ClickItem(1);
    EXPECT_EQ(Frame.edtText->text(), "Office");
    EXPECT_FALSE(Frame.btnReplace->isEnabled());
    Type("OFFICE");   // differs only in letter case
    // Replacing is blocked when the text equals an entry apart from letter case, even if that
    // entry is the current one, so "Office" cannot be turned into "OFFICE" this way.
    EXPECT_FALSE(Frame.btnReplace->isEnabled());
    Type("Office 2");
    ClickItem(1);
    // The click landed on the item that was already current, so the text being edited is not
    // overwritten with "Office".
    EXPECT_EQ(Frame.edtText->text(), "Office 2");
    EXPECT_TRUE(Frame.btnReplace->isEnabled());
    QTest::mouseClick(Frame.btnReplace, Qt::LeftButton);
    EXPECT_EQ(Frame.Strings(), (QStringList{"Home", "Office 2", "Garden"}));
    EXPECT_FALSE(Frame.btnReplace->isEnabled());
    // One signal for the add and one for the replace; the typing and the clicks in between fired
    // none.
    EXPECT_EQ(changes.count(), 2);

    // Delete removes the selected items only.
    Frame.lstStrings->clearSelection();
    // Row 1 was clicked last but is no longer selected, and it survives: deleting goes by the
    // selection, not by the item last clicked. Rows 0 and 2 are not neighbours, so removing one
    // must not make the other miss its target.
    Frame.lstStrings->item(0)->setSelected(true);
    Frame.lstStrings->item(2)->setSelected(true);
    QTest::mouseClick(Frame.btnDelete, Qt::LeftButton);
    EXPECT_EQ(Frame.Strings(), (QStringList{"Office 2"}));
    // Two items are gone, but they are reported as one change.
    EXPECT_EQ(changes.count(), 3);
    Frame.lstStrings->clearSelection();
    QTest::mouseClick(Frame.btnDelete, Qt::LeftButton);
    EXPECT_EQ(Frame.Strings(), (QStringList{"Office 2"}));
    // With nothing selected, the click on Delete neither changes the list nor fires the signal.
    EXPECT_EQ(changes.count(), 3);
    QTest::mouseClick(Frame.btnClear, Qt::LeftButton);
    EXPECT_TRUE(Frame.Strings().isEmpty());
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(StringEditTest, DisablingTheFrameDisablesTheListAndItsButtons)
{
    // A text that is not in the list yet makes the add button available, so the last check below
    // can see it come back.
    Type("Garden");
    Frame.SetEnabled(false);
    EXPECT_FALSE(Frame.lstStrings->isEnabled());
    EXPECT_FALSE(Frame.btnDelete->isEnabled());
    EXPECT_FALSE(Frame.btnClear->isEnabled());
    EXPECT_FALSE(Frame.btnAdd->isEnabled() && Frame.isEnabled());
    Frame.SetEnabled(true);
    EXPECT_TRUE(Frame.lstStrings->isEnabled());
    // The text was kept while the frame was disabled, so "Garden" can be added again without being
    // typed anew.
    EXPECT_TRUE(Frame.btnAdd->isEnabled());
}

} // namespace
