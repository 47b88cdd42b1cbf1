// How task rows are drawn: status colours, the three overdue rules against
// a fixed clock, strike-out, bold and grey by each view's rules, and the
// default account's root.
#include "core/FolderProjectData.h"
#include "core/ProjectTaskOptions.h"
#include "platform/Clock.h"
#include "tasks/store/TaskRowStyle.h"

#include <gtest/gtest.h>

namespace {

// The instant the table-driven cases pass as the current time. It is UTC, like every date derived
// from it through At, so the comparisons do not depend on the time zone of the machine running the
// tests.
const QDateTime Now(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);

// Each colour a distinct stored value, read back by name.
TTaskRowColors Colors(bool strikeOutCompleteTask = true)
{
    // Each status colour uses only the lowest byte, which ColorOf reads as red, and its value
    // equals the status number: status 3 gives red 3. Describe depends on this to turn a colour
    // back into a name, so a changed value here needs the same change in its names array.
    TTaskRowColors c;
    c.NoBegin = 0x000001;
    c.Doing = 0x000002;
    c.Paus = 0x000003;
    c.WaitFor = 0x000004;
    c.Complete = 0x000005;
    c.Cancel = 0x000006;
    c.OutTime = 0x0000FF;
    c.StrikeOutCompleteTask = strikeOutCompleteTask;
    return c;
}

// Flattens a style into one string, so a single comparison checks colour, bold and strike-out
// together. The suffix order is fixed, bold before strike, and expected strings must follow it, as
// in "Complete,bold,strike".
std::string Describe(const TRowStyle& s)
{
    std::string text;
    // An invalid colour means the style sets none and the row keeps the ordinary text colour.
    if (!s.Color.isValid()) {
        text = "text";
    } else if (s.Color == QColor(128, 128, 128)) {
        text = "grey";
    } else {
        const char* names[] = {"?", "NoBegin", "Doing", "Paus", "WaitFor", "Complete", "Cancel"};
        // Only the red component is looked at: 255 is the overdue colour, 1 to 6 index the names,
        // and anything else falls to index 0. An unexpected colour therefore shows as "?" in the
        // failure message instead of reading past the array.
        text = s.Color.red() == 0xFF ? "OutTime" : names[s.Color.red() <= 6 ? s.Color.red() : 0];
    }
    if (s.Bold)
        text += ",bold";
    if (s.StrikeOut)
        text += ",strike";
    return text;
}

QDateTime At(int hours)
{
    // Widening before the multiplication keeps the product in 64 bits. At(-24) is 2024-12-31 12:00
    // UTC.
    return Now.addSecs(qint64(hours) * 3600);
}

// An empty status means the row has none, which is a different case from a stored 0. Dates left
// out stay invalid and so cannot make a row overdue.
TTaskRowState Row(int kind, std::optional<int> status, QDateTime start = {}, QDateTime schedule = {},
                  QDateTime end = {})
{
    TTaskRowState r;
    r.GTDType = kind;
    r.Status = status;
    r.StartDT = start;
    r.ScheduleDT = schedule;
    r.EndDT = end;
    return r;
}

TEST(TaskRowStyle, FolderTreeStatusesDatesAndTheClock)
{
    // With the clock at 12:00, an end of 11:00 turns a status 2 project to OutTime, while an end
    // of exactly 12:00 leaves it Doing, because the comparison is strict. A past start counts for
    // status 1 but not for 2, and statuses 5 and 6 keep their own colour however old their dates
    // are.
    const TTaskRowStyle style(TTaskRowStyleRules::FolderTree());
    const QDateTime none;
    const struct {
        int Kind;
        int Status;
        QDateTime Start, Schedule, End;
        const char* Expected;
    } cases[] = {
        {gtdProject, 1, none, none, none, "NoBegin"},
        {gtdProject, 1, At(-1), none, none, "OutTime"},       // should have begun
        {gtdProject, 1, At(1), none, none, "NoBegin"},
        {gtdProject, 1, Now, none, none, "NoBegin"},          // not before now
        {gtdProject, 2, At(-1), none, none, "Doing"},         // begun: the start does not count
        {gtdProject, 2, none, none, At(-1), "OutTime"},
        {gtdProject, 2, none, At(-1), none, "OutTime"},
        {gtdProject, 2, none, none, Now, "Doing"},
        {gtdMeeting, 3, none, none, At(24), "Paus"},
        {gtdMeeting, 4, none, At(-24), At(24), "OutTime"},
        {gtdProject, 5, At(-1), At(-1), At(-1), "Complete,strike"},
        {gtdProject, 6, none, none, At(-1), "Cancel"},
        {gtdProject, 0, none, none, At(-1), "OutTime"},
        {gtdProject, 0, none, none, none, "text"},
        {gtdProject, 7, none, none, none, "text"},
        {gtdFolder, 5, none, none, none, "text,strike"},
        {gtdFolder, 1, none, none, At(-1), "text"},           // folders keep the text colour
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Kind) + "/" + std::to_string(c.Status) + " " + c.Expected);
        EXPECT_EQ(Describe(style.Style(Row(c.Kind, c.Status, c.Start, c.Schedule, c.End), Colors(), Now, true)),
                  c.Expected);
    }
}

TEST(TaskRowStyle, TheDefaultAccountsRootIsBold)
{
    const TTaskRowStyle tree(TTaskRowStyleRules::FolderTree());
    const TTaskRowStyle list(TTaskRowStyleRules::NextActionList());
    // Runs all four pairings. The tree's root is bold when its account kind matches the default: a
    // local root is bold with cloudDefault false and plain with it true. The list never makes it
    // bold.
    for (const bool cloudDefault : {true, false}) {
        for (const bool cloud : {true, false}) {
            TTaskRowState root;
            root.AccountRoot = true;
            root.CloudAccount = cloud;
            root.GTDType = gtdNone;
            root.Status = 0;
            EXPECT_EQ(tree.Style(root, Colors(), Now, cloudDefault).Bold, cloud == cloudDefault);
            EXPECT_FALSE(list.Style(root, Colors(), Now, cloudDefault).Bold);
            // Cutting to four characters drops a possible ",bold", so this checks the colour alone
            // in both the bold and the plain pairings.
            EXPECT_EQ(Describe(tree.Style(root, Colors(), Now, cloudDefault)).substr(0, 4), "text");
        }
    }
}

TEST(TaskRowStyle, EachViewsRules)
{
    // The first case has an end one hour past, yet expects grey: under these rules a project
    // without a status is greyed rather than shown as overdue. StrikeOption goes into Colors, and
    // the pair of cases with it off shows that the next action list strikes out regardless while
    // the work breakdown obeys it.
    const struct {
        const char* Name;
        TTaskRowStyleRules Rules;
        bool StrikeOption;
        TTaskRowState Row;
        const char* Expected;
    } cases[] = {
        {"next actions: a project without status", TTaskRowStyleRules::NextActionList(), true,
         Row(gtdProject, std::nullopt, {}, {}, At(-1)), "grey,bold"},
        {"next actions: a project in progress", TTaskRowStyleRules::NextActionList(), true, Row(gtdProject, 2),
         "Doing,bold"},
        {"next actions: a task without status", TTaskRowStyleRules::NextActionList(), true,
         Row(gtdTask, std::nullopt), "text"},
        {"next actions: always struck out", TTaskRowStyleRules::NextActionList(), false, Row(gtdTask, 5),
         "Complete,strike"},
        {"inbox: a meeting is not bold", TTaskRowStyleRules::InboxList(), true, Row(gtdMeeting, 0), "text"},
        {"inbox: a project is", TTaskRowStyleRules::InboxList(), true, Row(gtdProject, 1), "NoBegin,bold"},
        {"work breakdown: the option on", TTaskRowStyleRules::WorkBreakdown(), true, Row(gtdFolder, 5),
         "Complete,bold,strike"},
        {"work breakdown: the option off", TTaskRowStyleRules::WorkBreakdown(), false, Row(gtdTask, 5), "Complete"},
        {"calendar: a meeting is neither bold nor grey", TTaskRowStyleRules::Calendar(), true,
         Row(gtdMeeting, std::nullopt), "text"},
        {"never struck out", [] {
             // Starts from default-constructed rules rather than a view's set and changes only the
             // strike-out rule. The option is on for this case, so the missing strike proves that
             // Never overrides it.
             TTaskRowStyleRules r;
             r.StrikeOut = TStrikeOutRule::Never;
             return r;
         }(),
         true, Row(gtdTask, 5), "Complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Describe(TTaskRowStyle(c.Rules).Style(c.Row, Colors(c.StrikeOption), Now, true)), c.Expected);
    }
}

TEST(TaskRowStyle, StoredColoursHaveRedInTheLowestByte)
{
    EXPECT_EQ(TTaskRowStyle::ColorOf(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(TTaskRowStyle::ColorOf(0x00FF00), QColor(0, 255, 0));
    EXPECT_EQ(TTaskRowStyle::ColorOf(0xFF0000), QColor(0, 0, 255));
    // 8421376 is 0x808000: lowest byte 0x00 for red, then 0x80 for green and 0x80 for blue, giving
    // (0, 128, 128).
    EXPECT_EQ(TTaskRowStyle::ColorOf(8421376), QColor(0, 128, 128));
    // Without installed options the options' defaults apply.
    TProjectTaskOptions defaults(QString(), nullptr);
    EXPECT_EQ(TTaskRowColors::Installed().OutTime, defaults.OutTimeIntendDTColor());
}

// The columns a task list's rows carry for their style, without the start
// and scheduled dates.
void OpenRowStyleColumns(TMemData& data)
{
    data.AddField(QStringLiteral("TaskID"), ftString, 40);
    data.AddField(QStringLiteral("GTDType"), ftInteger);
    data.AddField(QStringLiteral("Status"), ftInteger);
    data.AddField(QStringLiteral("EndDT"), ftDateTime);
    data.AddField(QStringLiteral("CloudAccount"), ftBoolean);
    data.Open();
}

TEST(TaskRowStyle, ARowOfADatasetAndTheProgramClock)
{
    TMemData data;
    OpenRowStyleColumns(data);
    data.Append();
    data.FieldByName(QStringLiteral("TaskID"))->SetAsString(QStringLiteral("T"));
    data.FieldByName(QStringLiteral("GTDType"))->SetAsInteger(gtdTask);
    data.FieldByName(QStringLiteral("Status"))->SetAsInteger(tstDoing);
    data.FieldByName(QStringLiteral("EndDT"))->SetAsDateTime(QDateTime(QDate(2025, 1, 1), QTime(23, 59, 59), Qt::UTC));
    data.Post();

    // The row's wall-clock end against the clock's local time, to the second.
    Platform::TFixedClock clock(QDateTime(QDate(2025, 1, 1), QTime(23, 59, 59)));
    // The clock is installed by address and lives on this test's stack, so it has to be
    // uninstalled before the test returns.
    Platform::SetClock(&clock);
    TRowStyle style;
    // The clock equals the row's end to the second, so the row is not yet overdue. One second
    // later, at midnight, it is.
    TTaskRowStyle(TTaskRowStyleRules::NextActionList()).RowStyleFunc()(data, data.FirstSlot(), style);
    EXPECT_EQ(style.Color, TTaskRowStyle::ColorOf(TTaskRowColors::Installed().Doing));
    clock.Set(QDateTime(QDate(2025, 1, 2), QTime(0, 0)));
    TTaskRowStyle(TTaskRowStyleRules::NextActionList()).RowStyleFunc()(data, data.FirstSlot(), style);
    EXPECT_EQ(style.Color, TTaskRowStyle::ColorOf(TTaskRowColors::Installed().OutTime));
    // The checks above are EXPECT, which do not return on failure, so a failed one still reaches
    // this reset and later tests do not inherit a dangling clock.
    Platform::SetClock(nullptr);
}

// A reader of every row finds the columns once; each row reads as it does
// column by name, missing columns (no start or scheduled date here) and an
// account root without a kind included.
TEST(TaskRowStyle, ColumnsFoundOnceReadEachRowAsByName)
{
    TMemData data;
    OpenRowStyleColumns(data);
    const QDateTime end(QDate(2025, 1, 1), QTime(23, 59, 59), Qt::UTC);
    // An empty optional or invalid date leaves its field unset, so the row holds no value there
    // instead of a zero.
    const auto add = [&data](const QString& key, std::optional<int> kind, std::optional<int> status,
                             const QDateTime& endDT, bool cloud) {
        data.Append();
        data.FieldByName(QStringLiteral("TaskID"))->SetAsString(key);
        if (kind)
            data.FieldByName(QStringLiteral("GTDType"))->SetAsInteger(*kind);
        if (status)
            data.FieldByName(QStringLiteral("Status"))->SetAsInteger(*status);
        if (endDT.isValid())
            data.FieldByName(QStringLiteral("EndDT"))->SetAsDateTime(endDT);
        data.FieldByName(QStringLiteral("CloudAccount"))->SetAsBoolean(cloud);
        data.Post();
    };
    // The first row is an account root by its key alone; it has neither kind nor status.
    add(CloudRootID, std::nullopt, std::nullopt, {}, true);
    add(QStringLiteral("T"), gtdTask, tstDoing, end, false);
    add(QStringLiteral("P"), gtdProject, std::nullopt, {}, true);

    const TTaskRowStyle::TFields fields = TTaskRowStyle::TFields::Of(data);
    // A column the dataset lacks is recorded as -1, and StateOf must then yield an invalid date
    // for it.
    EXPECT_EQ(fields.StartDT, -1);
    EXPECT_EQ(fields.ScheduleDT, -1);
    std::vector<TTaskRowState> states;
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
        const TTaskRowState once = TTaskRowStyle::StateOf(data, slot, fields);
        const TTaskRowState byName = TTaskRowStyle::StateOf(data, slot);
        EXPECT_EQ(once.GTDType, byName.GTDType);
        EXPECT_EQ(once.Status, byName.Status);
        EXPECT_EQ(once.StartDT, byName.StartDT);
        EXPECT_EQ(once.ScheduleDT, byName.ScheduleDT);
        EXPECT_EQ(once.EndDT, byName.EndDT);
        EXPECT_EQ(once.AccountRoot, byName.AccountRoot);
        EXPECT_EQ(once.CloudAccount, byName.CloudAccount);
        states.push_back(once);
    }
    // ASSERT stops the test here if rows are missing, since the checks below index the vector
    // directly.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_TRUE(states[0].AccountRoot);
    EXPECT_TRUE(states[0].CloudAccount);
    // This tests that the optional is empty; a stored kind of 0 would count as present and fail.
    EXPECT_FALSE(states[0].GTDType);
    EXPECT_EQ(states[1].GTDType, gtdTask);
    EXPECT_EQ(states[1].Status, tstDoing);
    EXPECT_EQ(states[1].EndDT, end);
    EXPECT_FALSE(states[1].StartDT.isValid());
    EXPECT_FALSE(states[1].AccountRoot);
    EXPECT_FALSE(states[1].CloudAccount);
    EXPECT_EQ(states[2].GTDType, gtdProject);
    EXPECT_FALSE(states[2].Status);
    // Here the column exists but the row has no value, which reads as an invalid date just as a
    // missing column does.
    EXPECT_FALSE(states[2].EndDT.isValid());
    EXPECT_FALSE(states[2].AccountRoot);
}

} // namespace
