// The generation pass on a task database: due items with their times,
// copies and kinds, the rule's new position, one transaction per rule, the
// order of the two databases, the other account and the announcements.
// Today is Wednesday 12 March 2025 unless a case says else.
#include "CirculateFixture.h"

#include "core/ProjectTaskOptions.h"
#include "tasks/store/DataMgr.InboxCirculate.h"

#include <QDir>

using namespace CirculateFixture;

namespace {

// The weekly cases lean on where this day sits in its week: Monday is the 10th, Friday the 14th,
// and the next week starts on Monday the 17th. Moving the date means working out the expected
// lists and positions of nearly all the tests again.
const QDate Wednesday(2025, 3, 12);

// Turns the seven per-weekday marks into a short string, so one comparison covers them. Letter i
// belongs to column i, and the case of the letter tells the two T days and the two S days apart.
// Both 0 and null count as unmarked, so marks on the first and third columns read "MW" and a rule
// without marks gives an empty string. The value source is passed in as a function from column
// name to text.
QString Marks(const std::function<QString(const QString&)>& value)
{
    QString text;
    const QString letters = QStringLiteral("MTWtFSs");
    for (int i = 0; i < 7; ++i)
        if (value(TaskCirculateWeekCreateColumns()[i]) != QLatin1String("0") &&
            value(TaskCirculateWeekCreateColumns()[i]) != QLatin1String("<null>"))
            text += letters.at(i);
    return text;
}

class CirculateGenerate : public TCirculateDb {
protected:
    // The hooks and the option pointer are global and outlive a test body. Several tests install
    // lambdas that capture their locals by reference, and one passes the address of a local
    // options object, so both are cleared here before the next test could run a pass through them.
    // This also covers a test that stops early at a failed ASSERT.
    void TearDown() override
    {
        InboxCirculateHooks() = {};
        SetProjectTaskOptions(nullptr);
        TCirculateDb::TearDown();
    }

    // Reads the rule's position as text. A position at midnight prints as a bare date, while one
    // with a time of day prints with that time, so comparing with "2025-03-13" also checks that
    // the pass stored midnight. A null column comes back as "<null>" instead of being converted to
    // a number.
    QString Last(const QString& id)
    {
        const QString seconds = RuleValue(id, QStringLiteral("LastCirculateDate"));
        if (seconds == QLatin1String("<null>"))
            return seconds;
        const QDateTime t = SecondsToDateTime(seconds.toLongLong());
        return t.time() == QTime(0, 0) ? t.date().toString(Qt::ISODate) : t.toString(Qt::ISODate);
    }
    QString RuleMarks(const QString& id)
    {
        return Marks([&](const QString& column) { return RuleValue(id, column); });
    }

    // Empties both databases but keeps their connections and schema, which lets the table-driven
    // tests seed the same rule key "R" again for the next case without rebuilding the fixture.
    void Clear()
    {
        for (const char* table : {"Task", "TaskCirculate", "TaskSummary", "TaskContact"})
            Db.SQLExce(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        for (const char* table : {"Attachment", "HTMLAttachment"})
            Attachments.SQLExce(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }

    // Every row of the tables a pass writes.
    QString All()
    {
        // The snapshots are joined into one string, so a single comparison shows a change in
        // either database.
        QString all;
        for (const char* table : {"Task", "TaskCirculate", "TaskSummary", "TaskContact"})
            all += Snapshot(Db, QLatin1String(table));
        for (const char* table : {"Attachment", "HTMLAttachment"})
            all += Snapshot(Attachments, QLatin1String(table));
        return all;
    }
};

// One day on which a pass runs, with the state expected after it. Items is cumulative: a later
// step repeats the items of the earlier ones, so an item that vanished or was made twice shows up
// as well as one that was not made.
struct TStep {
    QDate Today;
    QStringList Items; // every item of the template so far, by start
    // The rule's position after the pass, in the form the fixture's Last() returns.
    const char* Last;
    const char* Marks;
};

// A rule and its template, followed by the days to run. Rule and Task hold just the columns that
// differ from the seeded defaults, and the steps share one database, so each starts from the
// position the step before it left.
struct TCase {
    const char* Name;
    QVariantMap Rule;
    QVariantMap Task;
    std::vector<TStep> Steps;
};

// The edge cases of the generation pass, each run from an empty database
// through one or more days.
TEST_F(CirculateGenerate, EdgeCases)
{
    // Midnight of a date as stored seconds, the form in which a rule keeps its dates.
    const auto day = [](int y, int m, int d) { return Sec(QDate(y, m, d)); };
    // How positions move. Daily, interval 2, from the 7th: 7, 9 and 11 are due, and the next
    // candidate, the 13th, is stored. Weekly: after Wednesday the 12th the position is the 13th,
    // and after Friday closes the week it is the Monday of the next week in the interval, the 17th
    // or, for every two weeks, the 24th. Monthly on day 31 from November: November and February
    // have no such day, December and January give items, and the position rests on 1 March because
    // 31 March is still ahead.
    const TCase cases[] = {
        {"daily, interval 2, five days back",
         {{"Day_DayInterval", 2}, {"LastCirculateDate", day(2025, 3, 7)}},
         {},
         {{Wednesday, {"2025-03-07..2025-03-07", "2025-03-09..2025-03-09", "2025-03-11..2025-03-11"}, "2025-03-13", ""}}},
        {"daily before its start date: nothing until the start, then items",
         {{"LastCirculateDate", day(2025, 3, 12)}, {"CirculateStartDate", day(2025, 3, 19)}},
         {},
         {{Wednesday, {}, "2025-03-19", ""},
          {QDate(2025, 3, 18), {}, "2025-03-19", ""},
          {QDate(2025, 3, 20), {"2025-03-19..2025-03-19", "2025-03-20..2025-03-20"}, "2025-03-21", ""}}},
        {"daily with an end date two days ago",
         {{"LastCirculateDate", day(2025, 3, 8)}, {"CirculateEndDate", day(2025, 3, 10)}},
         {},
         {{Wednesday, {"2025-03-08..2025-03-08", "2025-03-09..2025-03-09", "2025-03-10..2025-03-10"}, "2025-03-11", ""}}},
        {"weekly Mon/Wed/Fri over the week end",
         {{"CirculateType", 3}, {"Week_Monday", 1}, {"Week_Wednesday", 1}, {"Week_Friday", 1},
          {"LastCirculateDate", day(2025, 3, 10)}},
         {},
         {{Wednesday, {"2025-03-10..2025-03-10", "2025-03-12..2025-03-12"}, "2025-03-13", ""},
          {QDate(2025, 3, 14), {"2025-03-10..2025-03-10", "2025-03-12..2025-03-12", "2025-03-14..2025-03-14"},
           "2025-03-17", ""},
          {QDate(2025, 3, 17),
           {"2025-03-10..2025-03-10", "2025-03-12..2025-03-12", "2025-03-14..2025-03-14", "2025-03-17..2025-03-17"},
           "2025-03-18", ""}}},
        {"weekly every two weeks",
         {{"CirculateType", 3}, {"Week_WeekInterval", 2}, {"Week_Monday", 1}, {"Week_Wednesday", 1},
          {"Week_Friday", 1}, {"LastCirculateDate", day(2025, 3, 10)}},
         {},
         {{QDate(2025, 3, 14), {"2025-03-10..2025-03-10", "2025-03-12..2025-03-12", "2025-03-14..2025-03-14"},
           "2025-03-24", ""},
          {QDate(2025, 3, 21), {"2025-03-10..2025-03-10", "2025-03-12..2025-03-12", "2025-03-14..2025-03-14"},
           "2025-03-24", ""}}},
        {"weekly without a weekday",
         {{"CirculateType", 3}, {"LastCirculateDate", day(2025, 2, 17)}},
         {},
         {{Wednesday, {}, "2025-03-17", ""}}},
        {"weekly starting more than a week later",
         {{"CirculateType", 3}, {"Week_Tuesday", 1}, {"LastCirculateDate", day(2025, 3, 10)},
          {"CirculateStartDate", day(2025, 4, 2)}},
         {},
         {{Wednesday, {}, "2025-03-31", ""}, {QDate(2025, 4, 8), {"2025-04-08..2025-04-08"}, "2025-04-14", ""}}},
        {"monthly on day 31",
         {{"CirculateType", 4}, {"Month_Day", 31}, {"LastCirculateDate", day(2024, 11, 1)}},
         {},
         {{Wednesday, {"2024-12-31..2024-12-31", "2025-01-31..2025-01-31"}, "2025-03-01", ""}}},
        {"monthly on day 15 when today is the 12th",
         {{"CirculateType", 4}, {"Month_Day", 15}, {"LastCirculateDate", day(2025, 3, 1)}},
         {},
         {{Wednesday, {}, "2025-03-01", ""}, {QDate(2025, 3, 15), {"2025-03-15..2025-03-15"}, "2025-04-01", ""}}},
        {"monthly on the last Friday",
         {{"CirculateType", 4}, {"Month_MonthCirType", 1}, {"Month_WeekNum", 5}, {"Month_WeekDay", 5},
          {"LastCirculateDate", day(2024, 11, 20)}},
         {},
         {{Wednesday, {"2024-11-29..2024-11-29", "2024-12-27..2024-12-27", "2025-01-31..2025-01-31",
                       "2025-02-28..2025-02-28"},
           "2025-03-01", ""}}},
        {"yearly on 29 February",
         {{"CirculateType", 5}, {"Year_Month", 2}, {"Year_Day", 29}, {"LastCirculateDate", day(2019, 5, 5)}},
         {},
         {{Wednesday, {"2020-02-29..2020-02-29", "2024-02-29..2024-02-29"}, "2026-02-01", ""}}},
        {"yearly three years back, day passed this year",
         {{"CirculateType", 5}, {"Year_Month", 3}, {"Year_Day", 1}, {"LastCirculateDate", day(2022, 1, 1)}},
         {},
         {{Wednesday, {"2022-03-01..2022-03-01", "2023-03-01..2023-03-01", "2024-03-01..2024-03-01",
                       "2025-03-01..2025-03-01"},
           "2026-03-01", ""}}},
        {"times 09:30 to 11:00",
         {{"LastCirculateDate", day(2025, 3, 12)}},
         {{"StartDT", Sec(QDate(2024, 1, 5), QTime(9, 30, 59))}, {"EndDT", Sec(QDate(2024, 1, 6), QTime(11, 0))}},
         {{Wednesday, {"2025-03-12 09:30..2025-03-12 11:00"}, "2025-03-13", ""}}},
        {"only an end time",
         {{"LastCirculateDate", day(2025, 3, 12)}},
         {{"EndDT", Sec(QDate(2024, 1, 6), QTime(18, 0))}},
         {{Wednesday, {"2025-03-12..2025-03-12 18:00"}, "2025-03-13", ""}}},
        {"a template time stored before 1970",
         {{"LastCirculateDate", day(2025, 3, 12)}},
         {{"StartDT", Sec(QDate(1899, 12, 30), QTime(7, 15))}},
         {{Wednesday, {"2025-03-12 07:15..2025-03-12"}, "2025-03-13", ""}}},
        {"interval 0 counts as 1",
         {{"Day_DayInterval", 0}, {"LastCirculateDate", day(2025, 3, 11)}},
         {},
         {{Wednesday, {"2025-03-11..2025-03-11", "2025-03-12..2025-03-12"}, "2025-03-13", ""}}},
        {"monthly day 0 has no candidate",
         {{"CirculateType", 4}, {"Month_Day", 0}, {"LastCirculateDate", day(2025, 1, 1)}},
         {},
         {{Wednesday, {}, "2025-04-01", ""}}},
        {"yearly day -1 has no candidate",
         {{"CirculateType", 5}, {"Year_Month", 1}, {"Year_Day", -1}, {"LastCirculateDate", day(2024, 1, 1)}},
         {},
         {{Wednesday, {}, "2026-01-01", ""}}},
        {"unknown kind",
         {{"CirculateType", 7}, {"LastCirculateDate", day(2024, 1, 1)}},
         {},
         {{Wednesday, {}, "2024-01-01", ""}}},
    };
    // Cases are independent of one another, but the steps within a case are not: the database is
    // emptied once per case and then carried from day to day.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Clear();
        // The keys in c.Rule and c.Task replace seeded defaults. A daily case that gives no
        // interval, for instance, still expects one item a day.
        SeedTemplateWithRule(QStringLiteral("R"), c.Rule, c.Task);
        for (const TStep& step : c.Steps) {
            SCOPED_TRACE(step.Today.toString(Qt::ISODate).toStdString());
            // The pass takes its day from the fixture's clock, so the clock has to be set before
            // Generate().
            SetToday(step.Today);
            Generate();
            // Times are compared as "start..end". The template supplies just the time of day and
            // the occurrence supplies the date: a template running from 5 January 09:30 to 6
            // January 11:00 gives 12 March 09:30 to 12 March 11:00, both on one day. A side
            // without a time in the template shows a bare date.
            EXPECT_EQ(ItemTimes(QStringLiteral("R")), step.Items);
            EXPECT_EQ(Last(QStringLiteral("R")), QLatin1String(step.Last));
            // The expected marks are empty in all the cases: progress within a week is held by the
            // position, such as the 13th after Wednesday's item, and not by the weekday columns.
            EXPECT_EQ(RuleMarks(QStringLiteral("R")), QLatin1String(step.Marks));
        }
    }
}

// Rule dates from elsewhere (0 and below are no date), and the skip of the
// candidates before a start date: daily and weekly rules write it on a pass
// where the first of them is due, monthly and yearly ones only with the
// first candidate from the start on. Each step checks whether the pass
// wrote the rule.
TEST_F(CirculateGenerate, RuleDatesNotAbove0AndSkipsBeforeTheStart)
{
    const auto day = [](int y, int m, int d) { return Sec(QDate(y, m, d)); };
    // Like TStep, but it records whether the pass touched the rule in place of the weekday marks.
    // A pass that moves nothing must leave the rule's stamps alone, even when a start date lies
    // ahead.
    struct TStampedStep {
        QDate Today;
        QStringList Items;
        const char* Last;
        bool Written; // UpdateDT and ClientModify stamped by this pass
    };
    // The daily rule with position 14 March and start 19 March shows the skip. On the 12th and
    // 13th nothing is due and the rule stays as it was. On the 14th its candidate is due but lies
    // before the start, so the position jumps to the 19th in one write without an item. On the
    // 15th nothing is written, and on the 19th the item appears and the position becomes the 20th.
    // The monthly rule behaves differently: it keeps 1 March through 20 March and moves only when
    // 20 June yields an item.
    const struct {
        const char* Name;
        QVariantMap Rule;
        std::vector<TStampedStep> Steps;
    } cases[] = {
        {"LastCirculateDate 0 stands on today",
         {{"LastCirculateDate", 0}},
         {{Wednesday, {"2025-03-12..2025-03-12"}, "2025-03-13", true}}},
        {"LastCirculateDate before 1970 stands on today",
         {{"LastCirculateDate", -86400 * 365}},
         {{Wednesday, {"2025-03-12..2025-03-12"}, "2025-03-13", true}}},
        {"start and last date 0",
         {{"CirculateStartDate", 0}, {"LastCirculateDate", 0}},
         {{Wednesday, {"2025-03-12..2025-03-12"}, "2025-03-13", true}}},
        {"weekly, LastCirculateDate 0: this week",
         {{"CirculateType", 3}, {"Week_Monday", 1}, {"Week_Wednesday", 1}, {"LastCirculateDate", 0}},
         {{Wednesday, {"2025-03-10..2025-03-10", "2025-03-12..2025-03-12"}, "2025-03-17", true}}},
        {"monthly, LastCirculateDate 0: this month",
         {{"CirculateType", 4}, {"Month_Day", 1}, {"LastCirculateDate", 0}},
         {{Wednesday, {"2025-03-01..2025-03-01"}, "2025-04-01", true}}},
        {"CirculateEndDate 0 is no end",
         {{"LastCirculateDate", day(2025, 3, 10)}, {"CirculateEndDate", 0}},
         {{Wednesday, {"2025-03-10..2025-03-10", "2025-03-11..2025-03-11", "2025-03-12..2025-03-12"}, "2025-03-13",
           true}}},
        {"daily, last date ahead, start later: nothing until the last date",
         {{"LastCirculateDate", day(2025, 3, 14)}, {"CirculateStartDate", day(2025, 3, 19)}},
         {{Wednesday, {}, "2025-03-14", false},
          {QDate(2025, 3, 13), {}, "2025-03-14", false},
          {QDate(2025, 3, 14), {}, "2025-03-19", true},
          {QDate(2025, 3, 15), {}, "2025-03-19", false},
          {QDate(2025, 3, 19), {"2025-03-19..2025-03-19"}, "2025-03-20", true}}},
        {"daily after its end, start later: nothing written",
         {{"LastCirculateDate", day(2025, 3, 11)}, {"CirculateStartDate", day(2025, 3, 19)},
          {"CirculateEndDate", day(2025, 3, 10)}},
         {{Wednesday, {}, "2025-03-11", false}, {QDate(2025, 3, 20), {}, "2025-03-11", false}}},
        {"weekly, last date next week, start weeks later",
         {{"CirculateType", 3}, {"Week_Tuesday", 1}, {"LastCirculateDate", day(2025, 3, 17)},
          {"CirculateStartDate", day(2025, 4, 8)}},
         {{Wednesday, {}, "2025-03-17", false},
          {QDate(2025, 3, 17), {}, "2025-04-07", true},
          {QDate(2025, 4, 8), {"2025-04-08..2025-04-08"}, "2025-04-14", true}}},
        {"monthly, this month's day not reached, start months later",
         {{"CirculateType", 4}, {"Month_Day", 20}, {"LastCirculateDate", day(2025, 3, 1)},
          {"CirculateStartDate", day(2025, 6, 1)}},
         {{Wednesday, {}, "2025-03-01", false},
          {QDate(2025, 3, 20), {}, "2025-03-01", false},
          {QDate(2025, 6, 20), {"2025-06-20..2025-06-20"}, "2025-07-01", true}}},
        {"yearly, this year's day ahead, start next year",
         {{"CirculateType", 5}, {"Year_Month", 12}, {"Year_Day", 31}, {"LastCirculateDate", day(2025, 1, 1)},
          {"CirculateStartDate", day(2026, 6, 1)}},
         {{Wednesday, {}, "2025-01-01", false},
          {QDate(2025, 12, 31), {}, "2025-01-01", false},
          {QDate(2026, 12, 31), {"2026-12-31..2026-12-31"}, "2027-12-01", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Clear();
        SeedTemplateWithRule(QStringLiteral("R"), c.Rule);
        for (const TStampedStep& step : c.Steps) {
            SCOPED_TRACE(step.Today.toString(Qt::ISODate).toStdString());
            // Read again before each pass, so Written describes this step alone and not the steps
            // before it.
            const QString before = RuleValue(QStringLiteral("R"), QStringLiteral("UpdateDT"));
            SetToday(step.Today);
            Generate();
            EXPECT_EQ(ItemTimes(QStringLiteral("R")), step.Items);
            EXPECT_EQ(Last(QStringLiteral("R")), QLatin1String(step.Last));
            // Works because the steps of a case run on different days: a pass that writes the rule
            // stamps a time that differs from the stamp of an earlier step.
            EXPECT_EQ(RuleValue(QStringLiteral("R"), QStringLiteral("UpdateDT")) != before, step.Written);
            // ClientModify stays 1 once a pass has written the rule, so its seeded 0 can be
            // expected only while the rule still carries the seeded stamp.
            if (!step.Written && before == QString::number(OldStamp)) {
                EXPECT_EQ(RuleValue(QStringLiteral("R"), QStringLiteral("ClientModify")), QStringLiteral("0"));
            }
        }
    }
}

// A pass over a rule that has nothing due writes nothing; a second pass on
// the same day finds everything done.
TEST_F(CirculateGenerate, NothingDueWritesNothing)
{
    // Day 15 is still ahead on the 12th, so this rule has nothing due and must keep its seeded
    // UpdateDT, even though the same pass writes the two rules below.
    SeedTemplateWithRule(QStringLiteral("M"), {{"CirculateType", 4}, {"Month_Day", 15},
                                               {"LastCirculateDate", Sec(QDate(2025, 3, 1))}});
    // From Monday 3 March this rule owes the 3rd, the 7th and the 10th; Friday the 14th is not
    // reached.
    SeedTemplateWithRule(QStringLiteral("W"), {{"CirculateType", 3}, {"Week_Monday", 1}, {"Week_Friday", 1},
                                               {"LastCirculateDate", Sec(QDate(2025, 3, 3))}});
    // Every third day from the 1st gives the 1st, 4th, 7th and 10th, and the next candidate is the
    // 13th.
    SeedTemplateWithRule(QStringLiteral("D"), {{"Day_DayInterval", 3}, {"LastCirculateDate", Sec(QDate(2025, 3, 1))}});
    SetToday(Wednesday);
    const QString before = Snapshot(Db, QStringLiteral("TaskCirculate"));
    Generate();
    EXPECT_EQ(RuleValue(QStringLiteral("M"), QStringLiteral("UpdateDT")), QString::number(OldStamp));
    const QString after = All();
    // Makes sure the first pass did move some rules. Otherwise the comparison after the second
    // pass would hold even for a pass that does nothing.
    EXPECT_NE(before, Snapshot(Db, QStringLiteral("TaskCirculate")));
    // The first pass may have raised the change flag, so it is lowered here to show that the
    // second pass leaves it down.
    ResetFlag();
    EXPECT_EQ(Generate(), 0);
    EXPECT_EQ(All(), after);
    EXPECT_FALSE(Flag());
}

// Three templates cover the copy rules: TASK has a parent and its own values, ODD has a kind that
// is not accepted and values that stand for nothing, and NULLKIND has a null kind and the root as
// its parent. They owe two, one and one items, hence the count of 4.
TEST_F(CirculateGenerate, ItemsCopyTheTemplate)
{
    // The Status 2 and CompletedPercent 10 expected below are the values set here, so new items
    // start from the options. The object is local to the test, and TearDown takes its pointer back
    // out.
    TProjectTaskOptions options(FHome.path() + QLatin1Char('/'), nullptr);
    options.SetTemplateStatus(tstDoing);
    options.SetTemplateComplationRate(10);
    SetProjectTaskOptions(&options);

    // The parent has children at positions 1 to 4, and the last of them is in the recycle bin. The
    // new items must land on 5 and 6; counting just the live children would start at 4 and collide
    // with the recycled one if it were restored.
    Seed(QStringLiteral("P"), {}, 2);
    for (int i = 1; i <= 4; ++i)
        Seed(QStringLiteral("P%1").arg(i), QStringLiteral("P"), 6, 1, i == 4 ? 1 : 0, i);
    // This reminder lies before both occurrences. The items are expected to carry it unchanged: it
    // is not moved to the item's day.
    const qint64 remind = Sec(QDate(2025, 2, 1), QTime(8, 0));
    SeedTemplateWithRule(QStringLiteral("TASK"),
                         {{"CirculateGTDType", 6}, {"LastCirculateDate", Sec(QDate(2025, 3, 11))}},
                         {{"ParentID", "P"}, {"RemindDT", remind}, {"OutMoney", 2.25}, {"Quadrant", 7}});
    // Kind 11 is not taken over and the item falls back to kind 4. A reminder of 0 and an empty
    // parent are both expected as null in the item.
    SeedTemplateWithRule(QStringLiteral("ODD"), {{"CirculateGTDType", 11}, {"LastCirculateDate", Sec(Wednesday)}},
                         {{"RemindDT", 0}, {"ParentID", ""}});
    // A null kind also falls back to 4. The root's key as parent is stored as null, so the item is
    // a top-level one just like ODD's.
    SeedTemplateWithRule(QStringLiteral("NULLKIND"),
                         {{"CirculateGTDType", QVariant()}, {"LastCirculateDate", Sec(Wednesday)}},
                         {{"ParentID", LocalRootID}});
    SetToday(Wednesday);
    EXPECT_EQ(Generate(), 4);
    EXPECT_TRUE(Flag());

    // A template has the same subject as its items, and the condition on GTDType keeps the
    // template's own row out of the result.
    const auto items = [&](const QString& subject) {
        return Keys(QStringLiteral("GTDType <> 9 AND Subject = :s"), {{"s", subject}});
    };
    const QStringList task = items(QStringLiteral("Subject TASK"));
    ASSERT_EQ(task.size(), 2);
    QStringList orders;
    for (const QString& key : task)
        orders << Value(key, QStringLiteral("OrderIndex"));
    // Sorted because the order of the keys says nothing about which item got which position; the
    // check needs just the two values. Sorting as text is enough for single digits.
    orders.sort();
    EXPECT_EQ(orders, (QStringList{"5", "6"})) << "after the parent's last child, recycled ones included";
    // The CreateDT expected below is midnight of 11 March, so this has to be the item of the
    // earlier of the two occurrences.
    const QString k = task.first();
    // The clock stands still between the pass and this line, so the pass's UpdateDT can be
    // compared exactly.
    const QString now = QString::number(DateTimeToSeconds(FClock.Now()));
    // Made at 00:00 of its date (on every installation alike).
    const QString created = QString::number(Sec(QDate(2025, 3, 11)));
    // Most values come over from the template, but not all: Quadrant 7 becomes 0, ScheduleDT is
    // null, and RemindID and ConnectContactID are empty. CreateDT follows the occurrence while
    // UpdateDT follows the clock, and ClientModify 1 marks the row as a local change.
    const struct {
        const char* Column;
        QString Value;
    } expected[] = {
        {"GTDType", "6"},         {"ProjectType", "2"},         {"ParentID", "P"},
        {"Context", "Office"},    {"Flagging", "1"},            {"Status", "2"},
        {"CompletedPercent", "10"}, {"EstimatedTime", "90"},    {"ScheduleDT", "<null>"},
        {"Quadrant", "0"},        {"Tag", "tag"},               {"Remark", "remark"},
        {"RemindCheck", "1"},     {"RemindDT", QString::number(remind)}, {"PreRemindMinute", "0"},
        {"InMoney", "1.5"},       {"OutMoney", "2.25"},         {"Energy", "high"},
        {"ContactID", "C1"},      {"ContactName", "Zhang"},     {"DeleteFlag", "0"},
        {"CreateDT", created},    {"UpdateDT", now},
        {"ClientModify", "1"},    {"RemindID", ""},             {"ConnectContactID", ""},
    };
    for (const auto& e : expected)
        EXPECT_EQ(Value(k, QLatin1String(e.Column)), e.Value) << e.Column;
    // 36 characters are the 32 hexadecimal digits and 4 hyphens of a UUID written without braces;
    // the next check asks for upper case.
    EXPECT_EQ(k.size(), 36);
    EXPECT_EQ(k, k.toUpper());

    const QStringList odd = items(QStringLiteral("Subject ODD"));
    ASSERT_EQ(odd.size(), 1);
    EXPECT_EQ(Value(odd.first(), QStringLiteral("GTDType")), QStringLiteral("4"));
    EXPECT_EQ(Value(odd.first(), QStringLiteral("RemindDT")), QStringLiteral("<null>"));
    EXPECT_EQ(Value(odd.first(), QStringLiteral("ParentID")), QStringLiteral("<null>"));
    EXPECT_EQ(Value(odd.first(), QStringLiteral("OutMoney")), QStringLiteral("<null>"));
    const QStringList nullKind = items(QStringLiteral("Subject NULLKIND"));
    ASSERT_EQ(nullKind.size(), 1);
    EXPECT_EQ(Value(nullKind.first(), QStringLiteral("GTDType")), QStringLiteral("4"));
    EXPECT_EQ(Value(nullKind.first(), QStringLiteral("ParentID")), QStringLiteral("<null>"));
    // Two top-level items numbered one after the other.
    EXPECT_NE(Value(odd.first(), QStringLiteral("OrderIndex")), Value(nullKind.first(), QStringLiteral("OrderIndex")));

    // The templates themselves are untouched.
    EXPECT_EQ(Value(QStringLiteral("TASK"), QStringLiteral("UpdateDT")), QString::number(OldStamp));
    // The pass does write the rule next to the untouched template: its new position has to be
    // marked as a local change and stamped with the time of the pass.
    EXPECT_EQ(RuleValue(QStringLiteral("TASK"), QStringLiteral("ClientModify")), QStringLiteral("1"));
    EXPECT_EQ(RuleValue(QStringLiteral("TASK"), QStringLiteral("UpdateDT")), now);
}

// FULL owes two items and BLANK one. Both have rows hanging on the template in the two databases,
// with DeleteFlag 0, 1 and 2, and the copies may come from the rows with 0 alone.
TEST_F(CirculateGenerate, SummaryContactsAndAttachments)
{
    // Adds a row to either attachment table, using the foreign key plus the file name as its own
    // key. The blob ends in a zero byte, so a copy that passed through a zero-terminated string
    // would lose it and fail the hex comparison below.
    const auto attach = [&](const char* table, const QString& foreign, const QString& name, int deleteFlag) {
        QVariantMap row{{QStringLiteral("%1ID").arg(QLatin1String(table)), foreign + name},
                        {"ForeignID", foreign},
                        {"ForeignType", 1},
                        {"FileName", name},
                        {"FileBlob", name.toUtf8() + QByteArray(1, '\0')},
                        {"DeleteFlag", deleteFlag},
                        {"CreateDT", OldStamp},
                        {"UpdateDT", OldStamp},
                        {"ClientModify", 0}};
        // AttachmentLink is filled for the Attachment table alone; the same helper serves
        // HTMLAttachment without it.
        if (qstrcmp(table, "Attachment") == 0)
            row.insert(QStringLiteral("AttachmentLink"), 2);
        Insert(Attachments, QLatin1String(table), row);
    };
    const auto contact = [&](const QString& task, const QString& contactID, int deleteFlag) {
        Insert(Db, QStringLiteral("TaskContact"),
               {{"TaskContactID", task + contactID}, {"TaskID", task}, {"ContactID", contactID},
                {"RoleSubject", "role " + contactID}, {"DeleteFlag", deleteFlag}, {"CreateDT", OldStamp},
                {"UpdateDT", OldStamp}, {"ClientModify", 0}});
    };
    // The summary's key is "S" plus the task's key, so a task can be given one summary through
    // this helper.
    const auto summary = [&](const QString& task, const QString& text) {
        Insert(Db, QStringLiteral("TaskSummary"),
               {{"TaskSummaryID", "S" + task}, {"TaskID", task}, {"SummaryText", text}, {"DeleteFlag", 0},
                {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
    };
    SeedTemplateWithRule(QStringLiteral("FULL"), {{"Day_DayInterval", 1}, {"LastCirculateDate", Sec(QDate(2025, 3, 11))}});
    summary(QStringLiteral("FULL"), QStringLiteral("<p><img src=\"a.png\"></p>"));
    contact(QStringLiteral("FULL"), QStringLiteral("LIVE"), 0);
    // DeleteFlag 1 and 2 are seeded side by side, so a filter that leaves out just one of the two
    // values fails the count of one contact per item.
    contact(QStringLiteral("FULL"), QStringLiteral("BIN"), 1);
    contact(QStringLiteral("FULL"), QStringLiteral("GONE"), 2);
    attach("Attachment", QStringLiteral("FULL"), QStringLiteral("doc.txt"), 0);
    attach("Attachment", QStringLiteral("FULL"), QStringLiteral("old.txt"), 1);
    attach("Attachment", QStringLiteral("FULL"), QStringLiteral("gone.txt"), 2);
    attach("HTMLAttachment", QStringLiteral("FULL"), QStringLiteral("a.png"), 0);
    attach("HTMLAttachment", QStringLiteral("FULL"), QStringLiteral("b.png"), 2);
    SeedTemplateWithRule(QStringLiteral("BLANK"), {{"LastCirculateDate", Sec(Wednesday)}});
    // Spaces, line breaks and a tab count as no summary. The item then gets neither a summary row
    // nor the HTML images that would belong to it, while the ordinary attachment e.txt is still
    // copied.
    summary(QStringLiteral("BLANK"), QStringLiteral(" \r\n\t "));
    attach("HTMLAttachment", QStringLiteral("BLANK"), QStringLiteral("c.png"), 0);
    attach("Attachment", QStringLiteral("BLANK"), QStringLiteral("e.txt"), 0);

    SetToday(Wednesday);
    ASSERT_EQ(Generate(), 3);
    const QStringList full = Keys(QStringLiteral("Subject = 'Subject FULL' AND GTDType = 4"));
    ASSERT_EQ(full.size(), 2);
    for (const QString& key : full) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(Stored(QStringLiteral("TaskSummary"), QStringLiteral("TaskID"), key, QStringLiteral("SummaryText")),
                  QStringLiteral("<p><img src=\"a.png\"></p>"));
        EXPECT_EQ(Count(QStringLiteral("TaskSummary"), "TaskID = '" + key + "' AND ClientModify = 1 AND DeleteFlag = 0"), 1);
        // Counts without a condition on DeleteFlag, so a recycled or removed contact copied along
        // with its flag would be noticed too.
        EXPECT_EQ(Count(QStringLiteral("TaskContact"), "TaskID = '" + key + "'"), 1);
        EXPECT_EQ(Stored(QStringLiteral("TaskContact"), QStringLiteral("TaskID"), key, QStringLiteral("ContactID || ',' || RoleSubject")),
                  QStringLiteral("LIVE,role LIVE"));
        EXPECT_EQ(Count(QStringLiteral("Attachment"),
                        "ForeignID = '" + key + "' AND ForeignType = 1 AND FileName = 'doc.txt' AND "
                        "hex(FileBlob) = hex('doc.txt') || '00' AND AttachmentLink = 2 AND DeleteFlag = 0 AND "
                        "ClientModify = 1",
                        &Attachments),
                  1);
        // The check above finds the right copy; this one shows that nothing else came with it,
        // such as old.txt or gone.txt.
        EXPECT_EQ(Count(QStringLiteral("Attachment"), "ForeignID = '" + key + "'", &Attachments), 1);
        EXPECT_EQ(Count(QStringLiteral("HTMLAttachment"),
                        "ForeignID = '" + key + "' AND ForeignType = 1 AND FileName = 'a.png' AND "
                        "hex(FileBlob) = hex('a.png') || '00'",
                        &Attachments),
                  1);
        EXPECT_EQ(Count(QStringLiteral("HTMLAttachment"), "ForeignID = '" + key + "'", &Attachments), 1);
    }
    const QStringList blank = Keys(QStringLiteral("Subject = 'Subject BLANK' AND GTDType = 4"));
    ASSERT_EQ(blank.size(), 1);
    EXPECT_EQ(Count(QStringLiteral("TaskSummary"), "TaskID = '" + blank.first() + "'"), 0);
    EXPECT_EQ(Count(QStringLiteral("HTMLAttachment"), "ForeignID = '" + blank.first() + "'", &Attachments), 0)
        << "a blank summary copies no images";
    EXPECT_EQ(Count(QStringLiteral("Attachment"), "ForeignID = '" + blank.first() + "'", &Attachments), 1);
    // The template's own rows are left as they were.
    EXPECT_EQ(Count(QStringLiteral("Attachment"), QStringLiteral("ForeignID = 'FULL'"), &Attachments), 3);
    // The three contacts include the recycled and the removed one, so the pass neither moved nor
    // tidied the template's rows.
    EXPECT_EQ(Count(QStringLiteral("TaskContact"), QStringLiteral("TaskID = 'FULL'")), 3);
}

// What the recurrence dialog's defaults produce: start date and last
// recurrence date both "now".
TEST_F(CirculateGenerate, DialogDefaultsGenerateFromTheStartDate)
{
    // The time of 10:00 matters: start and position carry a time of day here, while occurrences
    // are whole days. NEXTWEEK, which starts on the 17th at 10:00, must still get its item for the
    // 17th.
    const qint64 created = Sec(QDate(2025, 3, 10), QTime(10, 0));
    // Day 5 of March lies before the start on the 10th, so the first item is 5 April. April to
    // December give nine items and January 2026 the tenth.
    SeedTemplateWithRule(QStringLiteral("MONTH5"), {{"CirculateType", 4}, {"Month_Day", 5}, {"CirculateStartDate", created},
                                                    {"LastCirculateDate", created}});
    // 8 January 2025 lies before the start, so the single item in the range is that of 2026.
    SeedTemplateWithRule(QStringLiteral("YEARJAN"), {{"CirculateType", 5}, {"Year_Month", 1}, {"Year_Day", 8},
                                                     {"CirculateStartDate", created}, {"LastCirculateDate", created}});
    // One item a day from 17 March 2025 to 10 January 2026 is 290 days in 2025 plus 10 in 2026,
    // the 300 expected below.
    SeedTemplateWithRule(QStringLiteral("NEXTWEEK"),
                         {{"CirculateStartDate", Sec(QDate(2025, 3, 17), QTime(10, 0))}, {"LastCirculateDate", created}});
    // The start is a Wednesday. Monday the 24th of that week comes before it, so the first item
    // belongs to Monday the 31st.
    SeedTemplateWithRule(QStringLiteral("WEEKLY"), {{"CirculateType", 3}, {"Week_Monday", 1},
                                                    {"CirculateStartDate", Sec(QDate(2025, 3, 26))},
                                                    {"LastCirculateDate", created}});
    // Every day from the day of creation into the next year.
    for (QDate today(2025, 3, 10); today <= QDate(2026, 1, 10); today = today.addDays(1)) {
        // A pass on each day rather than one catch-up at the end, so the rules go through all the
        // days on which they have nothing to do or can merely skip ahead.
        SetToday(today);
        Generate();
    }
    EXPECT_EQ(ItemDays(QStringLiteral("MONTH5")).value(0), QStringLiteral("2025-04-05"));
    EXPECT_EQ(ItemDays(QStringLiteral("MONTH5")).size(), 10);
    EXPECT_EQ(ItemDays(QStringLiteral("YEARJAN")), QStringList{"2026-01-08"});
    EXPECT_EQ(ItemDays(QStringLiteral("NEXTWEEK")).value(0), QStringLiteral("2025-03-17"));
    EXPECT_EQ(ItemDays(QStringLiteral("NEXTWEEK")).size(), 300);
    EXPECT_EQ(ItemDays(QStringLiteral("WEEKLY")).value(0), QStringLiteral("2025-03-31"));
}

// A day change at midnight: the pass at 23:59:59 and the one at 00:00 make
// one item each.
TEST_F(CirculateGenerate, Midnight)
{
    // The position is the 11th itself. The first pass makes that day's item in its last second,
    // the second makes the next day's at 00:00 sharp, and the third, a second later, must find
    // nothing left to do.
    SeedTemplateWithRule(QStringLiteral("D"), {{"LastCirculateDate", Sec(QDate(2025, 3, 11))}});
    SetToday(QDate(2025, 3, 11), QTime(23, 59, 59));
    Generate();
    SetToday(QDate(2025, 3, 12), QTime(0, 0));
    Generate();
    SetToday(QDate(2025, 3, 12), QTime(0, 0, 1));
    Generate();
    EXPECT_EQ(ItemDays(QStringLiteral("D")), (QStringList{"2025-03-11", "2025-03-12"}));
}

// Items of a template go into its own account's database only, and are
// announced for that account.
TEST_F(CirculateGenerate, TheTemplatesOwnAccountOnly)
{
    // A second pair of databases for the cloud account, laid out beside the local ones in the
    // fixture's home folder.
    const QString data = FHome.filePath(QStringLiteral("Data/Cloud/"));
    TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Cloud/Task.db"), data + "Task.db");
    TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Cloud/Attachment.db"),
                          data + "Attachment.db");
    TDMSQLite cloud;
    TDMSQLite cloudAttachments;
    // The flag passed to Connect tells the account: true here, while the local databases of the
    // other tests use false.
    cloud.Connect(data + "Task.db", true);
    UpgradeTaskDatabase(cloud);
    cloudAttachments.Connect(data + "Attachment.db", true);
    // The precondition that gives the test its point. With the cloud account as the default, a
    // pass that placed items by the default instead of by the database it runs on would put L's
    // items in the wrong account.
    ASSERT_TRUE(FCenter.CloudAccountDefault()) << "new records default to the cloud account";

    SeedTemplateWithRule(QStringLiteral("L"), {{"LastCirculateDate", Sec(QDate(2025, 3, 11))}});
    SeedTemplateWithRule(QStringLiteral("C"), {{"LastCirculateDate", Sec(QDate(2025, 3, 12))}}, {}, &cloud);
    std::vector<std::pair<bool, QStringList>> announced;
    // Records account and keys per call. Each account has one rule with something due, so two
    // calls are expected, in the order of the two passes below.
    InboxCirculateHooks().AnnounceItems = [&](bool cloudAccount, const QStringList& keys) {
        announced.emplace_back(cloudAccount, keys);
    };
    SetToday(Wednesday);
    EXPECT_EQ(Generate(&Db, &Attachments), 2);
    EXPECT_EQ(Generate(&cloud, &cloudAttachments), 1);
    EXPECT_EQ(ItemDays(QStringLiteral("L")), (QStringList{"2025-03-11", "2025-03-12"}));
    // Both databases are searched for both templates, so an item written to the wrong one, or to
    // both, is found.
    EXPECT_EQ(ItemDays(QStringLiteral("C")), QStringList{});
    EXPECT_EQ(ItemDays(QStringLiteral("C"), &cloud), QStringList{"2025-03-12"});
    EXPECT_EQ(ItemDays(QStringLiteral("L"), &cloud), QStringList{});
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_FALSE(announced[0].first);
    // The comparison is about which items were announced, not in which order, so the announced
    // keys are sorted before they are held against the stored ones.
    QStringList announcedLocal = announced[0].second;
    announcedLocal.sort();
    EXPECT_EQ(announcedLocal, Keys(QStringLiteral("GTDType = 4")));
    EXPECT_TRUE(announced[1].first);
    EXPECT_EQ(announced[1].second.size(), 1);
    cloud.Disconnect();
    cloudAttachments.Disconnect();
}

// A rule whose write fails leaves nothing of itself behind; the next pass
// makes its items once.
TEST_F(CirculateGenerate, ARuleIsWrittenWholeOrNotAtAll)
{
    // Both rules owe four items, 9 to 12 March. B's template has one contact, so the table holds
    // one row at the start; B's first two copies bring it to three, and the trigger then stops the
    // third. The failure thus falls in the middle of B's work, with some rows already written.
    SeedTemplateWithRule(QStringLiteral("A"), {{"LastCirculateDate", Sec(QDate(2025, 3, 9))}});
    SeedTemplateWithRule(QStringLiteral("B"), {{"LastCirculateDate", Sec(QDate(2025, 3, 9))}});
    Insert(Db, QStringLiteral("TaskContact"),
           {{"TaskContactID", "TC"}, {"TaskID", "B"}, {"ContactID", "X"}, {"RoleSubject", "r"}, {"DeleteFlag", 0},
            {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
    // The third contact copy of B fails.
    Db.SQLiteConnection().ExecScript(QStringLiteral(
        "CREATE TEMP TRIGGER FailCopy BEFORE INSERT ON main.TaskContact "
        "WHEN (SELECT COUNT(*) FROM main.TaskContact) >= 3 BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"));
    SetToday(Wednesday);
    EXPECT_THROW(Generate(), Platform::TSqlError);
    // Items, contact copies and the rule's position belong to one transaction. Had the position
    // stayed moved without the items, the next pass would skip those days; had the items stayed
    // without it, the rule would still count them as due.
    EXPECT_EQ(ItemDays(QStringLiteral("B")), QStringList{});
    EXPECT_EQ(RuleValue(QStringLiteral("B"), QStringLiteral("UpdateDT")), QString::number(OldStamp));
    EXPECT_EQ(Count(QStringLiteral("TaskContact")), 1);
    // The test does not rely on the order in which the pass takes the rules. A has its four items
    // if it came before B and none if the error ended the pass first; anything in between would
    // mean a rule was written in part.
    const QStringList a = ItemDays(QStringLiteral("A"));
    EXPECT_TRUE(a.isEmpty() || a.size() == 4) << "the other rule is done or untouched";

    // The temporary trigger belongs to the connection, which stays open, so it has to be dropped
    // before the second pass can succeed.
    Db.SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER FailCopy;"));
    Generate();
    const QStringList all{"2025-03-09", "2025-03-10", "2025-03-11", "2025-03-12"};
    EXPECT_EQ(ItemDays(QStringLiteral("A")), all);
    EXPECT_EQ(ItemDays(QStringLiteral("B")), all);
    // The template's own contact plus one copy for each of B's four items.
    EXPECT_EQ(Count(QStringLiteral("TaskContact")), 5);
}

// The attachment copies are made first, in the other database; when the
// items' own write then fails, the next pass writes the items under the
// same keys and copies nothing twice.
TEST_F(CirculateGenerate, FailureBetweenTheTwoDatabases)
{
    // Two items are due, the 11th and the 12th, so two attachment copies are made before the task
    // database is written.
    SeedTemplateWithRule(QStringLiteral("A"), {{"LastCirculateDate", Sec(QDate(2025, 3, 11))}});
    Insert(Attachments, QStringLiteral("Attachment"),
           {{"AttachmentID", "AT"}, {"ForeignID", "A"}, {"ForeignType", 1}, {"FileName", "f"}, {"FileBlob", QByteArray("x")},
            {"AttachmentLink", 2}, {"DeleteFlag", 0}, {"CreateDT", OldStamp}, {"UpdateDT", OldStamp},
            {"ClientModify", 0}});
    // Fails the step that moves the rule, so the task transaction rolls back at a point where the
    // copies in the attachment database are already stored.
    Db.SQLiteConnection().ExecScript(QStringLiteral(
        "CREATE TEMP TRIGGER FailRule BEFORE UPDATE ON main.TaskCirculate BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
    SetToday(Wednesday);
    EXPECT_THROW(Generate(), Platform::TSqlError);
    EXPECT_EQ(ItemDays(QStringLiteral("A")), QStringList{});
    // The two copies stay behind with keys of items that do not exist yet. That is harmless only
    // because the next pass arrives at the same item keys.
    EXPECT_EQ(Count(QStringLiteral("Attachment"), QStringLiteral("ForeignID <> 'A'"), &Attachments), 2);

    Db.SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER FailRule;"));
    Generate();
    const QStringList items = Keys(QStringLiteral("GTDType = 4"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(Count(QStringLiteral("Attachment"), QStringLiteral("ForeignID <> 'A'"), &Attachments), 2);
    // One copy per item shows that the second pass gave the items the keys which the copies
    // already pointed to. With fresh keys the count would be 0 here, or the total above would be
    // 4.
    for (const QString& key : items)
        EXPECT_EQ(Count(QStringLiteral("Attachment"), "ForeignID = '" + key + "'", &Attachments), 1);
}

// An announcement that fails does not keep the other rules from their
// items; the error comes afterwards. The template list learns the rules'
// new positions.
TEST_F(CirculateGenerate, AnnouncementsAndTheTemplateList)
{
    // The test brings its own data centre, whose one registered factory makes the template list,
    // so that there is a loaded list for the pass to update.
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmInboxCirculate] = [](TDataMgrCenter&) -> std::unique_ptr<TDataMgrBase> {
        return std::make_unique<TDataMgrInboxCirculate>();
    };
    TDataMgrCenter center(hooks);
    SetDataMgrCenter(&center);
    SeedTemplateWithRule(QStringLiteral("A"), {{"LastCirculateDate", Sec(QDate(2025, 3, 11))}});
    SeedTemplateWithRule(QStringLiteral("B"), {{"LastCirculateDate", Sec(QDate(2025, 3, 11))}});
    auto* list = center.DataMgr<TDataMgrInboxCirculate>(dmInboxCirculate);
    // Loaded before the pass, so the positions it shows afterwards come from the pass and not from
    // a later read of the database.
    list->LoadInboxCirculate(false, Db);
    int calls = 0;
    InboxCirculateHooks().AnnounceItems = [&](bool, const QStringList&) {
        // Fails on the first announcement alone. Two calls in the end show that the second rule
        // was still processed and announced, and both rules have their items although Generate()
        // throws.
        if (++calls == 1)
            throw std::runtime_error("a view failed");
    };
    SetToday(Wednesday);
    EXPECT_THROW(Generate(), std::runtime_error);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ItemDays(QStringLiteral("A")).size(), 2);
    EXPECT_EQ(ItemDays(QStringLiteral("B")).size(), 2);
    // Both rules are checked, so the one whose announcement failed must have its new position in
    // the list as well.
    for (const char* id : {"A", "B"}) {
        ASSERT_TRUE(list->LocateTask(false, QLatin1String(id)));
        EXPECT_EQ(list->MemData()->FieldByName(QStringLiteral("LastCirculateDate"))->AsDateTime(),
                  QDateTime(QDate(2025, 3, 13), QTime(0, 0), Qt::UTC));
    }
    EXPECT_TRUE(center.ClientDataChange());
    // The centre above is local to the test, so the global pointer goes back to the fixture's one
    // before it is destroyed.
    SetDataMgrCenter(&FCenter);
}

// A view told of new items that starts a pass of its own, after the first
// of two long catch-ups was committed: the inner pass does nothing, and no
// item is made twice.
TEST_F(CirculateGenerate, APassStartedFromAnAnnouncement)
{
    // Thirteen years of daily items: 12 March 2012 to 12 March 2025 is 4748 days, and counting
    // both ends gives 4749 items for each rule.
    const QDate from = Wednesday.addYears(-13);
    const int days = int(from.daysTo(Wednesday)) + 1;
    SeedTemplateWithRule(QStringLiteral("A"), {{"LastCirculateDate", Sec(from)}});
    SeedTemplateWithRule(QStringLiteral("B"), {{"LastCirculateDate", Sec(from)}});
    QList<int> inner;
    // The nested pass starts while the outer one is still running and the other rule may be
    // overdue. It has to return 0 both times; otherwise it would make items which the outer pass
    // is also going to make.
    InboxCirculateHooks().AnnounceItems = [&](bool, const QStringList&) { inner << Generate(); };
    SetToday(Wednesday);
    EXPECT_EQ(Generate(), 2 * days);
    EXPECT_EQ(inner, (QList<int>{0, 0}));
    EXPECT_EQ(ItemDays(QStringLiteral("A")).size(), days);
    EXPECT_EQ(ItemDays(QStringLiteral("B")).size(), days);
    // Without the hook this pass is an ordinary one, and its 0 shows that the outer pass finished
    // both rules.
    InboxCirculateHooks().AnnounceItems = {};
    EXPECT_EQ(Generate(), 0);
    SetToday(Wednesday.addDays(1));
    // Both rules owe the new day. A guard still set after the earlier passes would make this
    // return 0 as well.
    EXPECT_EQ(Generate(), 2) << "the guard is gone after the pass";
}

// Another installation's task and attachment databases on the same
// account (copies of the shipped ones).
struct TOtherInstallation {
    TDMSQLite Task;
    TDMSQLite Attachments;

    // The folder must end with a slash, since the file names are appended to it directly. The task
    // database is upgraded after connecting, as the cloud one is in the account test, before any
    // rules are seeded into it.
    explicit TOtherInstallation(const QString& folder)
    {
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Local/Task.db"), folder + "Task.db");
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Local/Attachment.db"),
                              folder + "Attachment.db");
        Task.Connect(folder + "Task.db", false);
        UpgradeTaskDatabase(Task);
        Attachments.Connect(folder + "Attachment.db", false);
    }
    // Closes both connections when the test leaves its scope, also after a failed ASSERT.
    ~TOtherInstallation()
    {
        Task.Disconnect();
        Attachments.Disconnect();
    }
};

// The rows of a table that a condition selects, by key: every column but
// UpdateDT.
QMap<QString, QString> RowsBut(TDMSQLite& db, const QString& table, const QString& where)
{
    // Maps the first column, taken as the key, to the remaining cells written as name=value. Two
    // maps are equal just when keys, columns and values agree. UpdateDT is left out because it
    // holds the time of the pass, which differs between installations.
    QMap<QString, QString> rows;
    db.SQLStream(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + where, {},
                 [&rows](Platform::TSqlStatement& st) {
                     QStringList cells;
                     // Starts at 1 because column 0 is already the key of the map.
                     for (int i = 1; i < st.ColumnCount(); ++i)
                         if (st.ColumnName(i) != QLatin1String("UpdateDT"))
                             cells << st.ColumnName(i) + QLatin1Char('=') + st.ColumnValue(i).toString();
                     rows.insert(st.ColumnText(0), cells.join(QLatin1Char(',')));
                 });
    return rows;
}

// Copies a row from one database to another as the synchronisation brings
// it, with some values changed.
void BringRow(TDMSQLite& from, TDMSQLite& to, const QString& table, const QString& key,
              const QVariantMap& changed = {})
{
    QVariantMap values;
    // The tables' own key is their first column.
    from.SQLStream(QStringLiteral("SELECT * FROM ") + table, {}, [&](Platform::TSqlStatement& st) {
        // The name of the key column differs from table to table, so the row is picked by its
        // first column in code rather than by a WHERE clause.
        if (st.ColumnText(0) != key)
            return;
        for (int i = 0; i < st.ColumnCount(); ++i)
            values.insert(st.ColumnName(i), st.ColumnValue(i));
    });
    // A failed ASSERT leaves this function but not the test that called it, which is why callers
    // wrap it in ASSERT_NO_FATAL_FAILURE where they need to stop.
    ASSERT_FALSE(values.isEmpty()) << key.toStdString();
    for (auto it = changed.begin(); it != changed.end(); ++it)
        values.insert(it.key(), it.value());
    // Set after the changed values, so it overrides them: a row that arrives by synchronisation
    // carries no local change.
    values.insert(QStringLiteral("ClientModify"), 0);
    InsertRow(to, table, values);
}

// The rows an occurrence makes are the same on every installation that
// makes it, on whatever day its pass runs and in whatever order its
// template's rows lie: the keys and every value but UpdateDT.
TEST_F(CirculateGenerate, EveryInstallationMakesAnOccurrenceAlike)
{
    TOtherInstallation other(FHome.filePath(QStringLiteral("Other/")));
    // Gives both installations the same template. The one difference is the order in which the two
    // contacts are inserted, which shows a copy's key that depends on the position of its source
    // row.
    const auto seed = [&](TDMSQLite& task, TDMSQLite& attachments, bool reversed) {
        SeedTemplateWithRule(QStringLiteral("W"),
                             {{"CirculateType", 3}, {"Week_Monday", 1}, {"Week_Wednesday", 1}, {"Week_Friday", 1},
                              {"LastCirculateDate", Sec(QDate(2025, 3, 10))}},
                             {{"StartDT", Sec(QDate(2024, 1, 1), QTime(9, 0))}}, &task);
        Insert(task, QStringLiteral("TaskSummary"),
               {{"TaskSummaryID", "SW"}, {"TaskID", "W"}, {"SummaryText", "<p><img src=\"a.png\"></p>"},
                {"DeleteFlag", 0}, {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
        QStringList links{"C1", "C2"};
        if (reversed)
            std::reverse(links.begin(), links.end());
        for (const QString& link : links)
            Insert(task, QStringLiteral("TaskContact"),
                   {{"TaskContactID", "W" + link}, {"TaskID", "W"}, {"ContactID", link}, {"RoleSubject", "role"},
                    {"DeleteFlag", 0}, {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
        for (const char* table : {"Attachment", "HTMLAttachment"}) {
            QVariantMap row{{QStringLiteral("%1ID").arg(QLatin1String(table)), "WA"},
                            {"ForeignID", "W"},
                            {"ForeignType", 1},
                            {"FileName", "a.png"},
                            {"FileBlob", QByteArray("png")},
                            {"DeleteFlag", 0},
                            {"CreateDT", OldStamp},
                            {"UpdateDT", OldStamp},
                            {"ClientModify", 0}};
            if (qstrcmp(table, "Attachment") == 0)
                row.insert(QStringLiteral("AttachmentLink"), 2);
            Insert(attachments, QLatin1String(table), row);
        }
    };
    seed(Db, Attachments, false);
    seed(other.Task, other.Attachments, true);

    // The other installation makes Monday's item on Monday; this one makes it two days later
    // together with Wednesday's. A key or value taken from the day of the pass would differ
    // between the two.
    SetToday(QDate(2025, 3, 10));
    ASSERT_EQ(Generate(&other.Task, &other.Attachments), 1);
    SetToday(Wednesday);
    ASSERT_EQ(Generate(), 2);

    // Finds Monday's item by its start, the date of the occurrence with the template's 09:00.
    // Wednesday's item exists here alone and is not compared.
    const QStringList monday = Keys(QStringLiteral("GTDType = 4 AND StartDT = :s"),
                                    {{"s", Sec(QDate(2025, 3, 10), QTime(9, 0))}});
    ASSERT_EQ(monday.size(), 1);
    const QString item = QStringLiteral("'") + monday.first() + QLatin1Char('\'');
    // This pass ran on the 12th, yet the item is dated to midnight of its own day.
    EXPECT_EQ(Value(monday.first(), QStringLiteral("CreateDT")), QString::number(Sec(QDate(2025, 3, 10))));
    // All five tables in which an item leaves rows, each with the database it lives in and the
    // column that points to the item.
    const struct {
        const char* Table;
        bool InAttachments;
        QString Where;
    } tables[] = {
        {"Task", false, "TaskID = " + item},
        {"TaskSummary", false, "TaskID = " + item},
        {"TaskContact", false, "TaskID = " + item},
        {"Attachment", true, "ForeignID = " + item},
        {"HTMLAttachment", true, "ForeignID = " + item},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.Table);
        const QMap<QString, QString> there =
            RowsBut(t.InAttachments ? other.Attachments : other.Task, QLatin1String(t.Table), t.Where);
        // Checked first, because two empty results would also be equal. The template has two
        // contacts and one row in each of the other tables.
        EXPECT_EQ(there.size(), qstrcmp(t.Table, "TaskContact") == 0 ? 2 : 1);
        EXPECT_EQ(RowsBut(t.InAttachments ? Attachments : Db, QLatin1String(t.Table), t.Where), there);
    }
}

// An occurrence whose item is here already (another installation made it
// and the synchronisation brought it, the user has since put it into the
// recycle bin or removed its summary) is not made again, nor are its
// copies; the rule moves past it all the same.
TEST_F(CirculateGenerate, AnItemThatIsHereIsNotMadeAgain)
{
    TOtherInstallation other(FHome.filePath(QStringLiteral("Other/")));
    // Both installations get the same template under the same keys, so the items made there are
    // the ones this installation would make.
    for (TDMSQLite* task : {&Db, &other.Task}) {
        SeedTemplateWithRule(QStringLiteral("D"), {{"LastCirculateDate", Sec(QDate(2025, 3, 10))}}, {}, task);
        Insert(*task, QStringLiteral("TaskSummary"),
               {{"TaskSummaryID", "SD"}, {"TaskID", "D"}, {"SummaryText", "<p>text</p>"}, {"DeleteFlag", 0},
                {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
        Insert(*task, QStringLiteral("TaskContact"),
               {{"TaskContactID", "DC"}, {"TaskID", "D"}, {"ContactID", "C"}, {"RoleSubject", "role"},
                {"DeleteFlag", 0}, {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
    }
    SetToday(QDate(2025, 3, 11));
    ASSERT_EQ(Generate(&other.Task, &other.Attachments), 2);
    QStringList made;
    // Ordered by start, so made[0] is Monday the 10th and made[1] is Tuesday the 11th; the steps
    // below rely on that.
    other.Task.SQLStream(QStringLiteral("SELECT TaskID FROM Task WHERE GTDType = 4 ORDER BY StartDT"), {},
                         [&made](Platform::TSqlStatement& st) { made << st.ColumnText(0); });
    ASSERT_EQ(made.size(), 2);
    // What the synchronisation brought here: Monday's item with its
    // summary, Tuesday's in the recycle bin and without its summary.
    ASSERT_NO_FATAL_FAILURE(BringRow(other.Task, Db, QStringLiteral("Task"), made[0]));
    other.Task.SQLStream(QStringLiteral("SELECT TaskSummaryID FROM TaskSummary WHERE TaskID = :k"), {{"k", made[0]}},
                         [&](Platform::TSqlStatement& st) {
                             BringRow(other.Task, Db, QStringLiteral("TaskSummary"), st.ColumnText(0));
                         });
    // The changed value puts the item into the recycle bin on its way here. Its summary is not
    // brought along, and neither item brings its contacts.
    ASSERT_NO_FATAL_FAILURE(BringRow(other.Task, Db, QStringLiteral("Task"), made[1], {{"DeleteFlag", 1}}));

    QStringList announced;
    InboxCirculateHooks().AnnounceItems = [&](bool, const QStringList& keys) { announced << keys; };
    SetToday(Wednesday);
    // Three occurrences are due, the 10th to the 12th, but two items are already here, so just
    // Wednesday's is made, counted and announced.
    EXPECT_EQ(Generate(), 1);
    EXPECT_EQ(ItemDays(QStringLiteral("D")), (QStringList{"2025-03-10", "2025-03-11", "2025-03-12"}));
    ASSERT_EQ(announced.size(), 1);
    EXPECT_FALSE(made.contains(announced.first()));
    EXPECT_EQ(Value(made[1], QStringLiteral("DeleteFlag")), QStringLiteral("1"));
    // The pass does not complete what it finds. Monday keeps the single summary that was brought,
    // Tuesday stays without one, and neither gains a contact, so something the user removed does
    // not come back.
    EXPECT_EQ(Count(QStringLiteral("TaskSummary"), "TaskID = '" + made[0] + "'"), 1);
    EXPECT_EQ(Count(QStringLiteral("TaskSummary"), "TaskID = '" + made[1] + "'"), 0);
    EXPECT_EQ(Count(QStringLiteral("TaskContact"), "TaskID IN ('" + made[0] + "', '" + made[1] + "')"), 0);
    EXPECT_EQ(Count(QStringLiteral("TaskContact"), "TaskID = '" + announced.first() + "'"), 1);
    // The position passes the two found items as well; otherwise the rule would look at them again
    // on each later pass.
    EXPECT_EQ(Last(QStringLiteral("D")), QStringLiteral("2025-03-13"));
}

// Weekly marks an earlier version left: on the week the rule stands in they
// are days done (the rule moves past them and they go); marks the upgrade
// pinned to an earlier week are none for the week a synchronisation has
// since moved the rule into.
TEST_F(CirculateGenerate, AnEarlierVersionsWeeklyMarks)
{
    // A rule for Monday, Wednesday and Friday with Monday and Wednesday marked as done. The two
    // templates below differ just in the week in which the rule stands.
    const QVariantMap weekly{{"CirculateType", 3}, {"Week_Monday", 1}, {"Week_Wednesday", 1}, {"Week_Friday", 1},
                             {"Week_CreateMonday", 1}, {"Week_CreateWednesday", 1}};
    QVariantMap thisWeek = weekly;
    thisWeek.insert(QStringLiteral("LastCirculateDate"), Sec(QDate(2025, 3, 10)));
    QVariantMap lastWeek = weekly;
    lastWeek.insert(QStringLiteral("LastCirculateDate"), Sec(QDate(2025, 3, 3)));
    SeedTemplateWithRule(QStringLiteral("THIS"), thisWeek);
    SeedTemplateWithRule(QStringLiteral("LAST"), lastWeek);
    SetToday(Wednesday);
    // Runs after the marks are seeded, while LAST still stands in the week of 3 March, so its
    // marks are tied to that week. The update that follows then moves the rule into the week of
    // the 10th.
    UpgradeTaskDatabase(Db);
    // Another installation closed the last week; its synchronisation
    // brought the rule's new place.
    Db.SQLExce(QStringLiteral("UPDATE TaskCirculate SET LastCirculateDate = :l, UpdateDT = 5, ClientModify = 0 "
                              "WHERE TaskID = 'LAST'"),
               {{"l", Sec(QDate(2025, 3, 10))}});
    // Both items belong to LAST, whose marks do not count for its new week. THIS has Monday and
    // Wednesday marked in its current week and gets nothing.
    EXPECT_EQ(Generate(), 2);
    EXPECT_EQ(ItemDays(QStringLiteral("THIS")), QStringList{});
    EXPECT_EQ(ItemDays(QStringLiteral("LAST")), (QStringList{"2025-03-10", "2025-03-12"}));
    for (const char* id : {"THIS", "LAST"}) {
        SCOPED_TRACE(id);
        // Both rules end at the same place, the day after Wednesday, with their marks cleared,
        // whether the days were skipped as done or made just now.
        EXPECT_EQ(Last(QLatin1String(id)), QStringLiteral("2025-03-13"));
        EXPECT_EQ(RuleMarks(QLatin1String(id)), QString());
    }
    SetToday(QDate(2025, 3, 14));
    // Friday was not marked in either rule, so each makes one item. For THIS it is the first,
    // which shows that the old marks hold back no more than their own days.
    EXPECT_EQ(Generate(), 2);
    EXPECT_EQ(ItemDays(QStringLiteral("THIS")), QStringList{"2025-03-14"});
}

// A pass with something due must fail before it writes items if it cannot reach the attachment
// tables; otherwise the items would stand without their copies and the rule would have moved on.
TEST_F(CirculateGenerate, NeedsTheAttachmentDatabase)
{
    SeedTemplateWithRule(QStringLiteral("A"), {{"LastCirculateDate", Sec(Wednesday)}});
    SetToday(Wednesday);
    // The task database is passed in the place of the attachment database, so the attachment
    // tables are not found there.
    EXPECT_THROW(TSQLiteInboxCirculate(&Db, &Db).GenerateInboxCirculate(), Platform::TSqlError);
    EXPECT_EQ(ItemDays(QStringLiteral("A")), QStringList{});
    // Without a data centre the module must be given.
    SetDataMgrCenter(nullptr);
    // The class reports a database error here, while the free function, which is given just the
    // account, throws a logic error.
    EXPECT_THROW(TSQLiteInboxCirculate(&Db).GenerateInboxCirculate(), Platform::TSqlError);
    EXPECT_THROW(GenerateInboxCirculate(false), std::logic_error);
    SetDataMgrCenter(&FCenter);
    // Nothing due: no attachment database needed.
    Db.SQLExce(QStringLiteral("UPDATE TaskCirculate SET LastCirculateDate = :l"), {{"l", Sec(QDate(2025, 4, 1))}});
    // The same pair of databases that threw above now returns 0, because the position of 1 April
    // leaves nothing due on 12 March.
    EXPECT_EQ(TSQLiteInboxCirculate(&Db, &Db).GenerateInboxCirculate(), 0);
}

} // namespace
