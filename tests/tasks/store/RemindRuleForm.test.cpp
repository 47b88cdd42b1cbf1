// The rule controls without widgets: what a stored reminder or recurrence
// rule shows, which check fails first for each kind and mode, and what OK
// writes back into the buffer.
#include "core/SQLite.Base.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "platform/Clock.h"
#include "tasks/store/RemindRuleForm.h"

#include <gtest/gtest.h>

#include <functional>

using namespace LanguageCtr_Form;

namespace {

// A time of day with minutes and seconds, so a stamp taken from the clock differs from midnight.
// Tests that expect today's date as midnight therefore also show that the time was dropped.
const QDateTime Now(QDate(2025, 3, 10), QTime(8, 15, 40), Qt::UTC);

// Midnight UTC of the given day, the form in which the tests expect date columns to be written
// back. The zone has to match the one the form writes, as the results are compared as whole
// date-times.
QDateTime Day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// Fixture that pins the clock and the language for each test. The clock decides the default dates
// and the missing stamps, and the language matters because the status bar test compares against
// literal Chinese text.
class RuleForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installs a pointer to the fixture's own member, not a copy, so a test may move the time
        // later through Clock and the form sees it.
        Platform::SetClock(&Clock);
        ::SetChineseTexts();
    }
    // Runs before the fixture object is destroyed. Without it the platform layer would keep a
    // pointer to a Clock that no longer exists.
    void TearDown() override { Platform::SetClock(nullptr); }

    // A new buffer with the given stored values.
    std::unique_ptr<TFormMgrRemindEdit> Remind(const std::function<void(TFormMgrRemindEdit&)>& set = {})
    {
        auto edit = std::make_unique<TFormMgrRemindEdit>();
        // Starts from a new one-time reminder, so columns a test leaves alone hold the defaults
        // for a new row. Several cases depend on these, such as a start date of today and no
        // reminder date.
        edit->NewRemindEdit(false, rdtTime);
        // The setter runs between EditCache and PostCache, so its values are posted before the
        // caller loads a form or takes StoredRow as a snapshot. With no setter the row keeps its
        // defaults.
        if (set) {
            edit->EditCache();
            set(*edit);
            edit->PostCache();
        }
        return edit;
    }
    static void Put(TFormMgrRemindEdit& e, TRemindColumn c, const QVariant& v) { e.Field(c)->SetValue(v); }
    static int Int(const TFormMgrRemindEdit& e, TRemindColumn c) { return e.Field(c)->AsInteger(); }
    // The columns whose stored values differ, as "name before -> after".
    static QStringList Changed(const TSQLiteRemindRow& before, const TSQLiteRemindRow& after)
    {
        // Walks the columns by index, so the list comes out in column order and can be compared
        // with a fixed list. A NULL value appears as empty text on its side of the arrow.
        QStringList changed;
        for (int c = 0; c < RemindColumnCount; ++c) {
            if (before.Values[size_t(c)] != after.Values[size_t(c)])
                changed << QLatin1String(RemindColumnInfo(c).Name) + QLatin1Char(' ') +
                               before.Values[size_t(c)].toString() + QStringLiteral(" -> ") +
                               after.Values[size_t(c)].toString();
        }
        return changed;
    }

    // A member, so a test that moves the time with Set doesn't affect the next one: gtest builds a
    // new fixture per test, which starts at Now again.
    Platform::TFixedClock Clock{Now};
};

// ---------------------------------------------------------------- load

TEST_F(RuleForm, LoadShowsStoredValuesInTheControls)
{
    // Stored fills the buffer before Load, and Shown checks the form's Values after it. Keeping
    // the two apart lets a case store something no control could produce, such as hour 25.
    struct Case {
        const char* Name;
        std::function<void(TFormMgrRemindEdit&)> Stored;
        std::function<void(const TRemindRuleValues&)> Shown;
    };
    const Case cases[] = {
        {"9:00 keeps its hour", [](auto& e) { Put(e, rcRemindHour, 9); Put(e, rcRemindMinute, 0); },
         [](const auto& v) { EXPECT_EQ(v.RemindTime, QTime(9, 0)); }},
        {"0:30 keeps its minute", [](auto& e) { Put(e, rcRemindHour, 0); Put(e, rcRemindMinute, 30); },
         [](const auto& v) { EXPECT_EQ(v.RemindTime, QTime(0, 30)); }},
        {"0:00", [](auto& e) { Put(e, rcRemindHour, 0); Put(e, rcRemindMinute, 0); },
         [](const auto& v) { EXPECT_EQ(v.RemindTime, QTime(0, 0)); }},
        {"no time of day", [](auto& e) { Put(e, rcRemindHour, 25); Put(e, rcRemindMinute, -3); },
         [](const auto& v) { EXPECT_EQ(v.RemindTime, QTime(0, 0)); }},
        {"week numbers and weekdays 0 show the first entries",
         [](auto& e) {
             // A stored 0 lies below the first list entry, yet for these four columns it shows
             // index 0, the same as a stored 1. Day and month columns treat 0 differently, as a
             // later case shows.
             for (TRemindColumn c : {rcMonth_WeekNum, rcMonth_WeekDay, rcYear_WeekNum, rcYear_WeekDay})
                 Put(e, c, 0);
         },
         [](const auto& v) {
             EXPECT_EQ(v.MonthWeekNum, 0);
             EXPECT_EQ(v.MonthWeekDay, 0);
             EXPECT_EQ(v.YearWeekNum, 0);
             EXPECT_EQ(v.YearWeekDay, 0);
         }},
        {"week number 5 is Last, weekday 7 Sunday",
         [](auto& e) {
             // Stored numbers count from 1 and list indexes from 0, so a stored 5 becomes index 4
             // and a stored 7 becomes index 6.
             Put(e, rcMonth_WeekNum, 5);
             Put(e, rcMonth_WeekDay, 7);
             Put(e, rcYear_WeekNum, 5);
             Put(e, rcYear_WeekDay, 7);
         },
         [](const auto& v) {
             EXPECT_EQ(v.MonthWeekNum, 4);
             EXPECT_EQ(v.MonthWeekDay, 6);
             EXPECT_EQ(v.YearWeekNum, 4);
             EXPECT_EQ(v.YearWeekDay, 6);
         }},
        {"values past the lists choose nothing",
         [](auto& e) {
             // Each value is one more than its list holds: 5 week numbers, 7 weekdays, 31 days and
             // 12 months. Such a value gives index -1, no selection, instead of being pulled back
             // to the last entry.
             Put(e, rcMonth_WeekNum, 6);
             Put(e, rcYear_WeekDay, 8);
             Put(e, rcMonth_Day, 32);
             Put(e, rcYear_Month, 13);
         },
         [](const auto& v) {
             EXPECT_EQ(v.MonthWeekNum, -1);
             EXPECT_EQ(v.YearWeekDay, -1);
             EXPECT_EQ(v.MonthDay, -1);
             EXPECT_EQ(v.YearMonth, -1);
         }},
        {"day and month numbers choose their entries, 0 none",
         [](auto& e) {
             // Here 0 means no choice and gives -1, while 31 gives index 30 and 1 gives index 0.
             // Unlike the week numbers, no first entry is filled in.
             Put(e, rcMonth_Day, 31);
             Put(e, rcYear_Month, 0);
             Put(e, rcYear_Day, 1);
         },
         [](const auto& v) {
             EXPECT_EQ(v.MonthDay, 30);
             EXPECT_EQ(v.YearMonth, -1);
             EXPECT_EQ(v.YearDay, 0);
         }},
        {"dates 0 and NULL leave the editors empty",
         [](auto& e) {
             // Three ways of storing no date: zero seconds, NULL and a time before zero. All three
             // must load as an invalid QDate, which the later checks and the write treat as empty.
             Put(e, rcTime_RemindDT, SecondsToDateTime(0));
             Put(e, rcRemindStartDate, QVariant());
             Put(e, rcRemindEndDate, SecondsToDateTime(-86400));
         },
         [](const auto& v) {
             EXPECT_FALSE(v.RemindDate.isValid());
             EXPECT_FALSE(v.StartDate.isValid());
             EXPECT_FALSE(v.EndDate.isValid());
         }},
        {"dates show their day",
         [](auto& e) {
             // The 13:05 is dropped, because the editor holds a plain QDate. The start date isn't
             // set by this case, so it shows the current day of the new row.
             Put(e, rcTime_RemindDT, QDateTime(QDate(2025, 4, 1), QTime(13, 5), Qt::UTC));
             Put(e, rcRemindEndDate, Day(2025, 12, 31));
         },
         [](const auto& v) {
             EXPECT_EQ(v.RemindDate, QDate(2025, 4, 1));
             EXPECT_EQ(v.StartDate, Now.date());
             EXPECT_EQ(v.EndDate, QDate(2025, 12, 31));
         }},
        {"modes 0 to 2 check their button, another none",
         [](auto& e) { Put(e, rcMonth_MonthCirType, 2); Put(e, rcYear_MonthCirType, 7); },
         [](const auto& v) {
             // The button index equals the stored mode, with no shift by one as in the lists. A
             // mode outside 0 to 2, here 7, gives -1.
             EXPECT_EQ(v.MonthMode, 2);
             EXPECT_EQ(v.YearMode, -1);
         }},
        {"an unknown kind shows the one-time kind", [](auto& e) { Put(e, rcRemindType, 9); },
         [](const auto& v) { EXPECT_EQ(v.Kind, int(rdtTime)); }},
        {"spin values stay inside their boxes",
         [](auto& e) {
             // Out-of-range numbers are clamped to the nearest limit instead of being rejected: 0
             // rises to 1, 500 weeks fall to 100, 13 months to 12 and an interval of 5000 to 1000.
             Put(e, rcDay_DayInterval, 0);
             Put(e, rcWeek_WeekInterval, 500);
             Put(e, rcMonth_MonthInterval, 13);
             Put(e, rcRemindCount, 0);
             Put(e, rcRemindInterval, 5000);
         },
         [](const auto& v) {
             EXPECT_EQ(v.DayInterval, 1);
             EXPECT_EQ(v.WeekInterval, 100);
             EXPECT_EQ(v.MonthInterval, 12);
             EXPECT_EQ(v.RemindCount, 1);
             EXPECT_EQ(v.RemindInterval, 1000);
         }},
    };
    // A new buffer and a new form for each case, so nothing stored or shown by one case can make
    // the next one pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto edit = Remind(c.Stored);
        TRemindRuleForm form;
        form.Load(*edit);
        c.Shown(form.Values);
    }
}

TEST_F(RuleForm, TheStatusBarShowsTheStampsOrNow)
{
    // One stamp is stored and the other is NULL, so the test covers both paths: the stored
    // creation time is shown as it is, and the missing update time falls back to the clock.
    auto edit = Remind([](auto& e) {
        Put(e, rcCreateDT, QDateTime(QDate(2024, 5, 6), QTime(7, 8), Qt::UTC));
        Put(e, rcUpdateDT, QVariant());
    });
    TRemindRuleForm form;
    form.Load(*edit);
    EXPECT_EQ(form.CreateText(), QStringLiteral("创建时间: 2024-05-06 07:08"));
    EXPECT_EQ(form.UpdateText(), QStringLiteral("最后修改时间: ") + Now.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

// ---------------------------------------------------------------- validation

TEST_F(RuleForm, TheFirstFailingCheckNamesItsMessageAndControl)
{
    const QString day = LoadResString(sdxFormSelDay);
    // This one message serves for a missing week number and for a missing weekday, so in those
    // cases only the expected Control tells which of the two checks failed.
    const QString weekday = LoadResString(sdxFormSelWeekNum);
    const QString month = LoadResString(sdxFormSelMonth);
    // Set changes the loaded Values just before Validate. A case that should pass expects
    // TRuleControl::None together with an empty message.
    struct Case {
        const char* Name;
        std::function<void(TRemindRuleValues&)> Set;
        TRuleControl Control;
        QString Message;
    };
    // List values are indexes from 0: YearMonth 1 is February and YearDay 29 is the 30th. Some
    // cases break two rules at once to fix the order: the month comes before the week number, the
    // week number before the weekday, and the checks of the kind before the dates. No year is
    // known for a yearly rule, so 29 February passes. A lunar month may have 30 days whichever
    // month it is, but not 31.
    const Case cases[] = {
        {"once without a date", [](auto& v) { v.Kind = rdtTime; }, TRuleControl::RemindDate, day},
        {"once with a date", [](auto& v) { v.RemindDate = QDate(2025, 5, 1); }, TRuleControl::None, {}},
        {"daily", [](auto& v) { v.Kind = rdtDay; }, TRuleControl::None, {}},
        {"weekly without a weekday", [](auto& v) { v.Kind = rdtWeek; }, TRuleControl::WeekMonday, weekday},
        {"weekly on Sunday", [](auto& v) { v.Kind = rdtWeek; v.WeekDays[6] = true; }, TRuleControl::None, {}},
        {"monthly by day without a day", [](auto& v) { v.Kind = rdtMonth; v.MonthMode = 0; v.MonthDay = -1; },
         TRuleControl::MonthDay, day},
        {"monthly on day 31", [](auto& v) { v.Kind = rdtMonth; v.MonthMode = 0; v.MonthDay = 30; },
         TRuleControl::None, {}},
        {"monthly by weekday without a week number",
         [](auto& v) { v.Kind = rdtMonth; v.MonthMode = 1; v.MonthWeekNum = -1; v.MonthWeekDay = -1; },
         TRuleControl::MonthWeekNum, weekday},
        {"monthly by weekday without a weekday",
         [](auto& v) { v.Kind = rdtMonth; v.MonthMode = 1; v.MonthWeekDay = -1; }, TRuleControl::MonthWeekDay,
         weekday},
        {"monthly last day needs no list",
         [](auto& v) { v.Kind = rdtMonth; v.MonthMode = 2; v.MonthDay = v.MonthWeekNum = v.MonthWeekDay = -1; },
         TRuleControl::None, {}},
        {"yearly without a month comes first",
         [](auto& v) { v.Kind = rdtYear; v.YearMode = 1; v.YearMonth = -1; v.YearWeekNum = -1; },
         TRuleControl::YearMonth, month},
        {"yearly by day without a day", [](auto& v) { v.Kind = rdtYear; v.YearMonth = 0; v.YearDay = -1; },
         TRuleControl::YearDay, day},
        {"yearly by weekday without a week number",
         [](auto& v) { v.Kind = rdtYear; v.YearMonth = 0; v.YearMode = 1; v.YearWeekNum = -1; },
         TRuleControl::YearWeekNum, weekday},
        {"yearly by weekday without a weekday",
         [](auto& v) { v.Kind = rdtYear; v.YearMonth = 0; v.YearMode = 1; v.YearWeekDay = -1; },
         TRuleControl::YearWeekDay, weekday},
        {"yearly last day", [](auto& v) { v.Kind = rdtYear; v.YearMonth = 0; v.YearMode = 2; v.YearDay = -1; },
         TRuleControl::None, {}},
        {"30 February", [](auto& v) { v.Kind = rdtYear; v.YearMonth = 1; v.YearDay = 29; }, TRuleControl::YearDay,
         day},
        {"31 February", [](auto& v) { v.Kind = rdtYear; v.YearMonth = 1; v.YearDay = 30; }, TRuleControl::YearDay,
         day},
        {"29 February", [](auto& v) { v.Kind = rdtYear; v.YearMonth = 1; v.YearDay = 28; }, TRuleControl::None, {}},
        {"31 April", [](auto& v) { v.Kind = rdtYear; v.YearMonth = 3; v.YearDay = 30; }, TRuleControl::YearDay,
         day},
        {"31 November", [](auto& v) { v.Kind = rdtYear; v.YearMonth = 10; v.YearDay = 30; }, TRuleControl::YearDay,
         day},
        {"31 December", [](auto& v) { v.Kind = rdtYear; v.YearMonth = 11; v.YearDay = 30; }, TRuleControl::None, {}},
        {"lunar 30 of the second month",
         [](auto& v) { v.Kind = rdtYear; v.YearMonth = 1; v.YearDay = 29; v.YearMonthDayLunar = true; },
         TRuleControl::None, {}},
        {"lunar 31", [](auto& v) { v.Kind = rdtYear; v.YearMonth = 0; v.YearDay = 30; v.YearMonthDayLunar = true; },
         TRuleControl::YearDay, day},
        {"30 February by weekday is not a day rule",
         [](auto& v) { v.Kind = rdtYear; v.YearMonth = 1; v.YearDay = 29; v.YearMode = 1; }, TRuleControl::None, {}},
        {"a start after the end",
         [](auto& v) { v.Kind = rdtDay; v.StartDate = QDate(2025, 6, 2); v.EndDate = QDate(2025, 6, 1); },
         TRuleControl::EndDate, LoadResString(sdxFormEndDateBeforeStartDate)},
        {"a start on the end day", [](auto& v) { v.Kind = rdtDay; v.EndDate = v.StartDate; }, TRuleControl::None,
         {}},
        {"a kind check comes before the dates",
         [](auto& v) { v.Kind = rdtWeek; v.StartDate = QDate(2025, 6, 2); v.EndDate = QDate(2025, 6, 1); },
         TRuleControl::WeekMonday, weekday},
    };
    // Load has to come before Set, because the cases change only what they are about. The rest
    // comes from a new row: the one-time kind, no reminder date, mode 0, and the first week number
    // and weekday.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto edit = Remind();
        TRemindRuleForm form;
        form.Load(*edit);
        c.Set(form.Values);
        const TRuleCheck check = form.Validate();
        EXPECT_EQ(check.Control, c.Control);
        EXPECT_EQ(check.Message, c.Message);
    }
}

TEST_F(RuleForm, AStartAfterTheEndGivesTheEndTheStartAndAFailedCheckWritesNothing)
{
    // Stores an end one day before the start, which Load takes over unchanged. Only Validate
    // notices it.
    auto edit = Remind([](auto& e) {
        Put(e, rcRemindType, int(rdtDay));
        Put(e, rcRemindStartDate, Day(2025, 6, 2));
        Put(e, rcRemindEndDate, Day(2025, 6, 1));
    });
    TRemindRuleForm form;
    form.Load(*edit);
    // The failing check also repairs: it reports the error and moves the end in Values to 2 June,
    // the start. Calling Validate therefore changes the form, and a second call can give a
    // different answer.
    EXPECT_FALSE(form.Validate().Passed());
    EXPECT_EQ(form.Values.EndDate, QDate(2025, 6, 2));
    // The repair stays in the form's Values. The buffer keeps 1 June until Write is called.
    EXPECT_EQ(edit->Field(rcRemindEndDate)->AsDateTime(), Day(2025, 6, 1));
    // The second OK goes through with the end the check set.
    EXPECT_TRUE(form.Validate().Passed());

    // The end date's own rule does the same when the end date changes.
    form.Values.EndDate = QDate(2025, 5, 1);
    // True means the end was moved: 1 May lies before the start of 2 June, so the end becomes 2
    // June.
    EXPECT_TRUE(form.Values.EndDateChanged());
    EXPECT_EQ(form.Values.EndDate, QDate(2025, 6, 2));
    // With no start date there is nothing to compare with, so an end on 1 May is left alone and
    // the result is false.
    form.Values.StartDate = QDate();
    form.Values.EndDate = QDate(2025, 5, 1);
    EXPECT_FALSE(form.Values.EndDateChanged());
}

TEST_F(RuleForm, TheEditorChecksTheSubjectBeforeTheRule)
{
    auto edit = Remind(); // one-time without a date
    // Null, blanks, and tab with newline all count as no subject. The reminder date is missing
    // too, so getting Subject back proves that the subject is checked first.
    for (const QString& subject : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
        TRemindRuleForm form(true);
        form.Load(*edit);
        form.Values.Subject = subject;
        const TRuleCheck check = form.Validate();
        EXPECT_EQ(check.Control, TRuleControl::Subject);
        EXPECT_EQ(check.Message, LoadResString(sdxFormInputSubject));
    }
    TRemindRuleForm form(true);
    form.Load(*edit);
    // Blanks around real text are accepted, so the check goes on to the next failure, the missing
    // reminder date.
    form.Values.Subject = QStringLiteral(" x ");
    EXPECT_EQ(form.Validate().Control, TRuleControl::RemindDate);
    // The linked dialog has no subject to check.
    TRemindRuleForm linked;
    linked.Load(*edit);
    EXPECT_EQ(linked.Validate().Control, TRuleControl::RemindDate);
}

// ---------------------------------------------------------------- writing

TEST_F(RuleForm, EveryKindWritesEveryPanel)
{
    // Counts through the kinds from rdtTime to rdtYear, which relies on their values being
    // consecutive. The expectations don't depend on the kind, because values on panels of the
    // other kinds must be saved too.
    for (int kind = rdtTime; kind <= rdtYear; ++kind) {
        SCOPED_TRACE(kind);
        // These columns are filled beforehand to show that Write leaves them alone. A form made
        // without the true argument must not overwrite the subject, even though Values.Subject
        // gets a different text below.
        auto edit = Remind([](auto& e) {
            Put(e, rcSubject, QStringLiteral("kept"));
            Put(e, rcForeignID, QStringLiteral("T1"));
            Put(e, rcForeignType, 1);
        });
        TRemindRuleForm form;
        form.Load(*edit);
        TRemindRuleValues& v = form.Values;
        v.Kind = kind;
        v.Subject = QStringLiteral("not written by the linked dialog");
        v.RemindWithStart = false;
        v.RemindTime = QTime(21, 45);
        v.IsMusic = true;
        v.MusicFile = QStringLiteral("/music/a b.wav");
        v.RemindDate = QDate(2025, 7, 4);
        v.RemindDateLunar = true;
        v.DayInterval = 3;
        v.WeekInterval = 2;
        // Index 0 is Monday, so this checks Tuesday and Sunday, the entries 1 and 6 that the loop
        // over the weekday columns expects.
        v.WeekDays = {false, true, false, false, false, false, true};
        v.MonthInterval = 6;
        v.MonthMode = 1;
        v.MonthDay = 14;
        v.MonthDayLunar = true;
        v.MonthWeekNum = 4;
        v.MonthWeekDay = 6;
        v.YearMonth = 11;
        // No mode and no day chosen, the two states that need a rule of their own when written.
        // The kind check would refuse this day or month only in some modes, and Write is called
        // here without Validate.
        v.YearMode = -1;
        v.YearDay = -1;
        v.YearMonthDayLunar = true;
        v.YearWeekNum = 2;
        v.YearWeekDay = 3;
        v.StartDate = QDate(2025, 3, 1);
        v.EndDate = QDate(2026, 3, 1);
        v.RemindCount = 4;
        v.RemindInterval = 15;
        form.Write(*edit);

        const TFormMgrRemindEdit& e = *edit;
        // Write posts its own edit, so the caller finds the buffer back in browse state and has no
        // PostCache to call.
        EXPECT_EQ(e.MemData()->State(), dsBrowse);
        EXPECT_EQ(Int(e, rcRemindType), kind);
        EXPECT_EQ(e.Field(rcSubject)->AsString(), QStringLiteral("kept"));
        EXPECT_EQ(e.Field(rcForeignID)->AsString(), QStringLiteral("T1"));
        EXPECT_EQ(Int(e, rcForeignType), 1);
        EXPECT_FALSE(e.Field(rcRemindWithStart)->AsBoolean());
        EXPECT_EQ(Int(e, rcRemindHour), 21);
        EXPECT_EQ(Int(e, rcRemindMinute), 45);
        EXPECT_TRUE(e.Field(rcIsMusic)->AsBoolean());
        EXPECT_EQ(e.Field(rcMusicFile)->AsString(), QStringLiteral("/music/a b.wav"));
        // The chosen day is stored as midnight UTC. The reminder's time of day goes into the
        // separate hour and minute columns.
        EXPECT_EQ(e.Field(rcTime_RemindDT)->AsDateTime(), Day(2025, 7, 4));
        EXPECT_TRUE(e.Field(rcTime_RemindDTLunar)->AsBoolean());
        EXPECT_EQ(Int(e, rcDay_DayInterval), 3);
        EXPECT_EQ(Int(e, rcWeek_WeekInterval), 2);
        // Adding d to rcWeek_Monday needs the seven weekday columns to stand next to each other,
        // Monday first. Reordering them in the enum would break this.
        for (int d = 0; d < 7; ++d)
            EXPECT_EQ(e.Field(TRemindColumn(rcWeek_Monday + d))->AsBoolean(), d == 1 || d == 6) << d;
        EXPECT_EQ(Int(e, rcMonth_MonthInterval), 6);
        EXPECT_EQ(Int(e, rcMonth_MonthCirType), 1);
        // Writing adds 1 to the list index: 14 becomes day 15, and below that week index 4 becomes
        // 5 and month index 11 becomes 12. An index of -1 thus becomes 0, which Load shows as no
        // choice for days and months.
        EXPECT_EQ(Int(e, rcMonth_Day), 15);
        EXPECT_TRUE(e.Field(rcMonth_DayLunar)->AsBoolean());
        EXPECT_EQ(Int(e, rcMonth_WeekNum), 5);
        EXPECT_EQ(Int(e, rcMonth_WeekDay), 7);
        EXPECT_EQ(Int(e, rcYear_Month), 12);
        EXPECT_EQ(Int(e, rcYear_MonthCirType), 2); // no mode button checked
        EXPECT_EQ(Int(e, rcYear_Day), 0);          // nothing chosen
        EXPECT_TRUE(e.Field(rcYear_MonthDayLunar)->AsBoolean());
        EXPECT_EQ(Int(e, rcYear_WeekNum), 3);
        EXPECT_EQ(Int(e, rcYear_WeekDay), 4);
        EXPECT_EQ(e.Field(rcRemindStartDate)->AsDateTime(), Day(2025, 3, 1));
        EXPECT_EQ(e.Field(rcRemindEndDate)->AsDateTime(), Day(2026, 3, 1));
        EXPECT_EQ(Int(e, rcRemindCount), 4);
        EXPECT_EQ(Int(e, rcRemindInterval), 15);
        EXPECT_EQ(Int(e, rcDeleteFlag), 0);
    }
}

TEST_F(RuleForm, EmptyDatesWriteTodayForTheStartAndNothingElse)
{
    // One second before midnight on the last day of the year, so a start date rounded up or taken
    // with its time would not match 31 December at 00:00. It is set before the buffer is created,
    // so the new row sees this time as well.
    Clock.Set(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59), Qt::UTC));
    auto edit = Remind([](auto& e) { Put(e, rcTime_RemindDT, Day(2025, 1, 1)); Put(e, rcRemindEndDate, Day(2026, 1, 1)); });
    // With true the form also owns the subject and the remark, and both are expected in the buffer
    // after Write.
    TRemindRuleForm form(true);
    form.Load(*edit);
    form.Values.Subject = QStringLiteral("subject");
    form.Values.Remark = QStringLiteral("remark");
    // The buffer holds a reminder date and an end date, so emptying the editors must clear stored
    // values and not merely skip them. Only the start has a substitute, the current day.
    form.Values.StartDate = {};
    form.Values.EndDate = {};
    form.Values.RemindDate = {};
    form.Write(*edit);
    EXPECT_EQ(edit->Field(rcRemindStartDate)->AsDateTime(), Day(2025, 12, 31));
    EXPECT_TRUE(edit->Field(rcRemindEndDate)->IsNull());
    EXPECT_TRUE(edit->Field(rcTime_RemindDT)->IsNull());
    // Checks the stored row as well as the field, so the NULL has really been posted.
    EXPECT_EQ(edit->StoredRow()[rcRemindEndDate], QVariant());
    EXPECT_EQ(edit->Field(rcSubject)->AsString(), QStringLiteral("subject"));
    EXPECT_EQ(edit->Field(rcRemark)->AsString(), QStringLiteral("remark"));
}

TEST_F(RuleForm, LoadThenWriteKeepsAStoredRule)
{
    auto edit = Remind([](auto& e) {
        // The subject is needed because this form checks it, and Validate has to pass below. The
        // week numbers and weekdays are set to real choices, since a stored 0 would come back as 1
        // and show up as a change.
        Put(e, rcSubject, QStringLiteral("Anniversary"));
        Put(e, rcRemindType, int(rdtYear));
        Put(e, rcRemindWithStart, false);
        Put(e, rcRemindHour, 7);
        Put(e, rcRemindMinute, 5);
        Put(e, rcYear_MonthCirType, 1);
        Put(e, rcYear_Month, 2);
        Put(e, rcYear_WeekNum, 5);
        Put(e, rcYear_WeekDay, 7);
        Put(e, rcMonth_Day, 31);
        Put(e, rcMonth_WeekNum, 2);
        Put(e, rcMonth_WeekDay, 3);
        Put(e, rcRemindStartDate, Day(2025, 1, 1));
    });
    // Taken after the values were posted and before the form touches the buffer, so any difference
    // found later comes from Write.
    const TSQLiteRemindRow before = edit->StoredRow();
    TRemindRuleForm form(true);
    form.Load(*edit);
    ASSERT_TRUE(form.Validate().Passed());
    form.Write(*edit);
    EXPECT_EQ(Changed(before, edit->StoredRow()), QStringList());

    // Nothing-chosen week numbers and weekdays show, and so write, the
    // first entries.
    edit = Remind([](auto& e) { Put(e, rcSubject, QStringLiteral("S")); Put(e, rcTime_RemindDT, Day(2025, 4, 1)); });
    // The same form is used again, so Load must replace what the first rule left in Values.
    form.Load(*edit);
    form.Write(*edit);
    // The snapshot still belongs to the first rule, so this compares two different reminders. The
    // old numbers 2 and 5 come from that rule, and the new 1 is the first entry at index 0 plus 1.
    // The filter drops the many other differences.
    EXPECT_EQ(Changed(before, edit->StoredRow()).filter(QStringLiteral("WeekNum")),
              (QStringList{QStringLiteral("Month_WeekNum 2 -> 1"), QStringLiteral("Year_WeekNum 5 -> 1")}));
    // The filter above matches only names with WeekNum, so the weekdays are checked directly.
    EXPECT_EQ(Int(*edit, rcMonth_WeekDay), 1);
    EXPECT_EQ(Int(*edit, rcYear_WeekDay), 1);
}

TEST_F(RuleForm, MarkDeletedSetsTheFlagOnly)
{
    auto edit = Remind();
    const TSQLiteRemindRow before = edit->StoredRow();
    // Called on the class without a loaded form, so no control values can reach the row.
    TRemindRuleForm::MarkDeleted(*edit);
    TSQLiteRemindRow after = edit->StoredRow();
    EXPECT_EQ(after[rcDeleteFlag].toInt(), 1);
    // Puts the flag back so that the whole rows can be compared. Any other column that MarkDeleted
    // changed would then make them differ.
    after[rcDeleteFlag] = before[rcDeleteFlag];
    EXPECT_EQ(after.Values, before.Values);
}

// ---------------------------------------------------------------- recurrence rules

TEST_F(RuleForm, TheRecurrenceVariantLoadsChecksAndWritesItsRule)
{
    // The recurrence rule has its own buffer and form types, with fields reached as members
    // instead of by column number.
    TFormMgrTaskCirculateEdit edit;
    edit.NewTaskCirculateEdit(false, QStringLiteral("T1"), rdtDay);
    TTaskCirculateRuleForm form;
    form.Load(edit);
    EXPECT_EQ(form.Values.Kind, int(rdtDay));
    EXPECT_EQ(form.Values.MonthWeekNum, 0);
    EXPECT_EQ(form.Values.MonthWeekDay, 0);
    EXPECT_EQ(form.Values.GTDTypeIndex, 0);
    EXPECT_EQ(form.Values.LastCirculateDate, Now.date());

    // Stored values outside the lists.
    edit.EditCache();
    // The one-time kind is not offered for a recurrence, so it falls back to daily. Type 8 is not
    // in the list and shows index 0, a cleared last date shows the current day, and an end of zero
    // seconds shows as empty.
    edit.FCirculateType->SetAsInteger(rdtTime);
    edit.FCirculateGTDType->SetAsInteger(8);
    edit.FLastCirculateDate->Clear();
    edit.FCirculateEndDate->SetAsDateTime(SecondsToDateTime(0));
    edit.PostCache();
    form.Load(edit);
    EXPECT_EQ(form.Values.Kind, int(rdtDay));
    EXPECT_EQ(form.Values.GTDTypeIndex, 0);
    EXPECT_EQ(form.Values.LastCirculateDate, Now.date());
    EXPECT_FALSE(form.Values.EndDate.isValid());

    // The list order differs from the stored numbers, so both directions go through a mapping.
    // Each of these types must survive the way to its index and back.
    for (int gtdType : {4, 2, 3, 6, 7})
        EXPECT_EQ(TTaskCirculateRuleValues::GTDTypeOfIndex(TTaskCirculateRuleValues::IndexOfGTDType(gtdType)),
                  gtdType);

    // The checks are the reminder's, without the one-time kind.
    form.Values.Kind = rdtYear;
    // Month index 1 with day index 29 is 30 February and fails. Day index 28 is the 29th and
    // passes.
    form.Values.YearMonth = 1;
    form.Values.YearDay = 29;
    EXPECT_EQ(form.Validate().Control, TRuleControl::YearDay);
    form.Values.YearDay = 28;
    EXPECT_TRUE(form.Validate().Passed());

    // List index 3 is written as type 6, so the index itself must never be stored.
    form.Values.GTDTypeIndex = 3;
    form.Values.StartDate = {};
    form.Values.LastCirculateDate = {};
    // Wednesday is checked although the rule is yearly. It must still be written, as with the
    // reminder's panels.
    form.Values.WeekDays[2] = true;
    form.Write(edit);
    EXPECT_EQ(edit.FCirculateType->AsInteger(), int(rdtYear));
    EXPECT_EQ(edit.FCirculateGTDType->AsInteger(), 6);
    EXPECT_EQ(edit.FYear_Month->AsInteger(), 2);
    EXPECT_EQ(edit.FYear_Day->AsInteger(), 29);
    EXPECT_TRUE(edit.FWeekDays[2]->AsBoolean());
    // An empty start and an empty last date are both written as the current day at midnight,
    // without the clock's 08:15:40. The empty end date stays NULL.
    EXPECT_EQ(edit.FCirculateStartDate->AsDateTime(), Day(2025, 3, 10));
    EXPECT_EQ(edit.FLastCirculateDate->AsDateTime(), Day(2025, 3, 10));
    EXPECT_TRUE(edit.FCirculateEndDate->IsNull());
}

} // namespace
