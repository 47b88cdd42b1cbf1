// The properties page's rules without a window: the status and rate
// coupling with the dates it fills, the presets, the duration, the input
// checks, the kinds of editor, the load with its corrections and the
// write of each kind; and the buffer's refusal of a parent cycle.
#include "TaskViewFixture.h"

#include "core/texts/Language.DevChinese.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "core/texts/LanguageCtr_Menu.h"
#include "tasks/store/TaskEditForm.h"

using namespace TaskViewFixture;

namespace {

// The calls under test take the current time as an argument, so a date they fill can be compared
// exactly with this value.
const QDateTime FixedNow(QDate(2025, 5, 6), QTime(9, 30), Qt::UTC);
// Lies five days before FixedNow, so a start that was kept can be told from one that was filled.
const QDateTime Early(QDate(2025, 5, 1), QTime(8, 0), Qt::UTC);

// Not started forces 0 and completed forces 100. Statuses 2 to 4 pull the rate into 1 to 99, so 0
// becomes 1 and 100 becomes 99. Cancelled leaves the rate alone.
TEST(TaskEditFormRules, StatusToPercent)
{
    // status -> rates 0, 50, 99, 100
    const int expected[7][4] = {
        {0, 50, 99, 100},   // none keeps
        {0, 0, 0, 0},       // not started
        {1, 50, 99, 99},    // in progress
        {1, 50, 99, 99},    // pause
        {1, 50, 99, 99},    // wait others
        {100, 100, 100, 100}, // completed
        {0, 50, 99, 100},   // abolish keeps
    };
    // Both ends, a middle value and the highest unfinished rate: 99 has to stay 99 under statuses
    // 2 to 4, while 100 drops to it.
    const int rates[4] = {0, 50, 99, 100};
    // The status itself is the row index, which is why the table has seven rows for statuses 1 to
    // 6.
    for (int s = 1; s <= 6; ++s)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(TTaskEditForm::StatusToPercent(s, rates[r]), expected[s][r]) << s << " " << rates[r];
}

// The opposite direction of the coupling. A rate of 0 gives status 1 and 100 gives 5, whatever the
// status was. A rate between them turns 1 and 5 into 2 but keeps 2, 3, 4 and 6. So 50 typed into a
// paused task leaves it paused.
TEST(TaskEditFormRules, PercentToStatus)
{
    struct Row {
        const char* text;
        int expected[6]; // for statuses 1 .. 6
    };
    // The text passes through ToInt first, so "abc" ends up in the same row of results as "0". 150
    // lies outside the range and leaves each of the six statuses unchanged.
    const Row rows[] = {
        {"0", {1, 1, 1, 1, 1, 1}},   {"1", {2, 2, 3, 4, 2, 6}},  {"50", {2, 2, 3, 4, 2, 6}},
        {"99", {2, 2, 3, 4, 2, 6}},  {"100", {5, 5, 5, 5, 5, 5}}, {"abc", {1, 1, 1, 1, 1, 1}},
        {"150", {1, 2, 3, 4, 5, 6}},
    };
    // Statuses count from 1 and the expected array from 0, hence the s - 1 below.
    for (const Row& row : rows)
        for (int s = 1; s <= 6; ++s)
            EXPECT_EQ(TTaskEditForm::PercentToStatus(TTaskEditForm::ToInt(QString::fromLatin1(row.text)), s),
                      row.expected[s - 1])
                << row.text << " " << s;
}

// 完成率 as typed: a whole number from 0 to 100, ASCII or full-width
// digits, blanks and a percent sign after it; empty is 0; anything else is
// none, told by the message that names it.
TEST(TaskEditFormRules, ARateIsReadAsTypedAndAnythingElseIsRefused)
{
    // Leading zeros are accepted, so "050" is 50, but a sign is refused even when the number would
    // fit, as with "+5". The row of twenty nines does not fit an int and must come out as no rate,
    // not as some wrapped number.
    const struct {
        const char* Text;
        // An empty optional means the text is refused. It has to stay distinct from 0, which is
        // what an empty text gives.
        std::optional<int> Rate;
    } cases[] = {
        {"0", 0},       {"50", 50},       {"100", 100},       {" 7 ", 7},         {"050", 50},
        {"", 0},        {"   ", 0},       {"50%", 50},        {"50 %", 50},       {"５０", 50},
        {"１００％", 100}, {"\u3000""30\u3000", 30}, {"101", std::nullopt}, {"150", std::nullopt},
        {"-5", std::nullopt}, {"+5", std::nullopt}, {"5.5", std::nullopt}, {"abc", std::nullopt},
        {"%", std::nullopt},  {"5%%", std::nullopt}, {"%5", std::nullopt}, {"5 0", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"0x10", std::nullopt},
    };
    // The texts are decoded as UTF-8 because a full-width digit takes three bytes; read as
    // Latin-1, "５０" would become six unrelated characters.
    for (const auto& c : cases)
        EXPECT_EQ(TTaskEditForm::ReadPercent(QString::fromUtf8(c.Text)), c.Rate) << c.Text;

    // The message is compared word for word in Chinese, so the form texts are set before it is
    // built.
    LanguageCtr_Form::SetChineseTexts();
    EXPECT_EQ(TTaskEditForm::PercentRefusalText(QStringLiteral("150")),
              QStringLiteral("“150”不是完成率：请写0到100之间的整数，原来的值保持不变"));
    // A pasted page is named by its first line's worth.
    const QString message = TTaskEditForm::PercentRefusalText(QString(5000, QLatin1Char('9')));
    // The input has 5000 digits, so a limit of 100 characters for the whole message shows that the
    // quoted value is cut; the ellipsis checked next marks the cut.
    EXPECT_LT(message.size(), 100);
    EXPECT_TRUE(message.contains(QStringLiteral("…")));
}

// The statuses fill a date only where none is set. Completed and cancelled need both a start and a
// completion, in progress needs a start alone.
TEST(TaskEditFormRules, ChoosingAStatusFillsDatesFromTheClock)
{
    // No dates yet, so completing the task sets start and completion to the same instant and
    // raises the rate to 100.
    TTaskEditValues v;
    TTaskEditForm::ChooseStatus(v, tstCompleted, FixedNow);
    EXPECT_EQ(v.StartDT, FixedNow);
    EXPECT_EQ(v.EndDT, FixedNow);
    EXPECT_EQ(v.Percent, QStringLiteral("100"));

    // The start is already set and must survive. Cancelling adds the completion only, and since
    // this status keeps the rate, the percentage remains 0.
    TTaskEditValues started;
    started.StartDT = Early;
    TTaskEditForm::ChooseStatus(started, tstCancel, FixedNow);
    EXPECT_EQ(started.StartDT, Early);
    EXPECT_EQ(started.EndDT, FixedNow);
    EXPECT_EQ(started.Percent, QStringLiteral("0"));

    // Work in progress has no completion, and its rate may not be 0, so the untouched rate becomes
    // 1.
    TTaskEditValues doing;
    TTaskEditForm::ChooseStatus(doing, tstDoing, FixedNow);
    EXPECT_EQ(doing.StartDT, FixedNow);
    EXPECT_FALSE(doing.EndDT.isValid());
    EXPECT_EQ(doing.Percent, QStringLiteral("1"));

    // Here the rate drives the status: 50 typed into a task that is not started makes it in
    // progress and fills the start.
    TTaskEditValues typed;
    typed.Status = tstNoBegin;
    TTaskEditForm::EnterPercent(typed, QStringLiteral("50"), FixedNow);
    EXPECT_EQ(typed.StartDT, FixedNow);
    EXPECT_FALSE(typed.EndDT.isValid());
    EXPECT_EQ(typed.Status, int(tstDoing));
    // The clock has moved on by a minute. The completion takes the new time, while the start
    // filled by the previous step keeps the old one.
    TTaskEditForm::EnterPercent(typed, QStringLiteral("100"), FixedNow.addSecs(60));
    EXPECT_EQ(typed.StartDT, FixedNow);
    EXPECT_EQ(typed.EndDT, FixedNow.addSecs(60));
    EXPECT_EQ(typed.Status, int(tstCompleted));
}

// A date the coupling filled goes with the value that filled it: steps of
// rates and statuses, each with the start and completion afterwards.
TEST(TaskEditFormRules, AnAutomaticDateGoesWithTheValueThatFilledIt)
{
    // A start after FixedNow. Entering 100 still sets the completion to FixedNow and does not move
    // the start, so the completion may lie before the start at this stage.
    const QDateTime later(QDate(2025, 5, 20), QTime(9, 0), Qt::UTC);
    // Differs from FixedNow, so a completion set by the user can be recognised after later steps.
    const QDateTime own(QDate(2025, 5, 3), QTime(17, 0), Qt::UTC);
    // One action in the form: the user's own dates are set first, then a rate is typed or a status
    // chosen, then both dates are compared.
    struct TStep {
        const char* Rate;   // typed, or null
        int Status;         // chosen when no rate is typed
        // An invalid date here means that the user leaves the field as the previous step left it;
        // it does not mean that the field is cleared.
        QDateTime SetStart; // set by the user before the step (valid)
        QDateTime SetEnd;
        QDateTime Start, End; // afterwards
    };
    // In "100, 50, then 0", the 100 fills both dates, the 50 takes back the completion, and the 0
    // takes back the start as well. Where the user has replaced a filled date, the same steps must
    // leave the replacement: after 100, an own completion, 50 and 0, the start is gone but the
    // completion is still there.
    const struct {
        const char* Name;
        QDateTime Start; // the start the record has
        std::vector<TStep> Steps;
    } cases[] = {
        {"100 then 50, a later start", later,
         {{"100", 0, {}, {}, later, FixedNow}, {"50", 0, {}, {}, later, {}}}},
        {"100, 50, then 0, no dates", {},
         {{"100", 0, {}, {}, FixedNow, FixedNow}, {"50", 0, {}, {}, FixedNow, {}}, {"0", 0, {}, {}, {}, {}}}},
        {"completed, then in progress, then not started", {},
         {{nullptr, tstCompleted, {}, {}, FixedNow, FixedNow},
          {nullptr, tstDoing, {}, {}, FixedNow, {}},
          {nullptr, tstNoBegin, {}, {}, {}, {}}}},
        {"cancelled keeps its completion through a rate", {},
         {{nullptr, tstCancel, {}, {}, FixedNow, FixedNow}, {"50", 0, {}, {}, FixedNow, FixedNow}}},
        {"a completion of the user's own stays", {},
         {{"100", 0, {}, {}, FixedNow, FixedNow}, {"50", 0, {}, own, FixedNow, own}, {"0", 0, {}, {}, {}, own}}},
        {"a start of the user's own stays", {},
         {{"100", 0, {}, {}, FixedNow, FixedNow}, {"0", 0, Early, {}, Early, {}}}},
    };
    for (const auto& c : cases) {
        // The case name, and below it the step number, are attached to a failure, since the same
        // two comparisons serve every step.
        SCOPED_TRACE(c.Name);
        TTaskEditValues v;
        v.Status = tstNoBegin;
        v.StartDT = c.Start;
        // Carries the knowledge of which dates were filled from one step to the next, so it is
        // created once per case and not once per step.
        TTaskEditForm::TAutoDates autos;
        int number = 0;
        for (const TStep& step : c.Steps) {
            SCOPED_TRACE(++number);
            // The user's date goes straight into the values and autos is not told, so the coupling
            // itself has to notice that the field no longer holds what it filled.
            if (step.SetStart.isValid())
                v.StartDT = step.SetStart;
            if (step.SetEnd.isValid())
                v.EndDT = step.SetEnd;
            // A rate takes precedence over a status in the table; the Status of 0 in those rows is
            // never passed on.
            if (step.Rate)
                TTaskEditForm::EnterPercent(v, QLatin1String(step.Rate), FixedNow, &autos);
            else
                TTaskEditForm::ChooseStatus(v, step.Status, FixedNow, &autos);
            EXPECT_EQ(v.StartDT, step.Start);
            EXPECT_EQ(v.EndDT, step.End);
        }
    }
}

// The duration runs from the start to the completion, or to the expected date when there is no
// usable completion, in whole minutes.
TEST(TaskEditFormRules, DurationAndPresets)
{
    Language_DevChinese::SetChineseTexts();
    LanguageCtr_Form::SetChineseTexts();
    TTaskEditValues v;
    // Without dates the result is 0, not an error.
    EXPECT_EQ(TTaskEditForm::CalcDuration(v), 0);
    v.StartDT = Early;
    v.ScheduleDT = Early.addDays(2);
    // Two days are 2 x 24 x 60 = 2880 minutes.
    EXPECT_EQ(TTaskEditForm::CalcDuration(v), 2880);
    v.EndDT = Early.addSecs(90 * 60);
    EXPECT_EQ(TTaskEditForm::CalcDuration(v), 90); // completion wins
    // A completion one minute before the start gives 0. It does not fall back to the expected
    // date, which would give 2880 again.
    v.EndDT = Early.addSecs(-60);
    EXPECT_EQ(TTaskEditForm::CalcDuration(v), 0); // negative: nothing

    // Only dates a save keeps (after 1970-01-01 0:00) give a duration.
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime late(QDate(2027, 1, 5), QTime(9, 0), Qt::UTC);
    // The epoch itself counts as no date: from 0:00 to 1:00 gives 0, while a start at 0:01 gives
    // 59. A completion before 1970 is passed over, so that row measures to the expected date and
    // gets 1440. The last row ends after the range of signed 32-bit seconds: 4032 days less 345
    // minutes are 5805735 minutes.
    const struct {
        QDateTime Start, Schedule, End;
        int Minutes;
    } kept[] = {
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC), late, {}, 0},
        {QDateTime(QDate(1969, 12, 31), QTime(23, 59), Qt::UTC), late, {}, 0},
        {epoch, epoch.addSecs(3600), {}, 0},
        {epoch.addSecs(60), epoch.addSecs(3600), {}, 59},
        {late.addDays(-1), late, QDateTime(QDate(1969, 12, 31), QTime(9, 0), Qt::UTC), 1440},
        {late, QDateTime(QDate(2038, 1, 19), QTime(3, 15), Qt::UTC), {}, 5805735},
    };
    // Fresh values for each row, so that no date is carried over from the row before.
    for (const auto& c : kept) {
        TTaskEditValues k;
        k.StartDT = c.Start;
        k.ScheduleDT = c.Schedule;
        k.EndDT = c.End;
        EXPECT_EQ(TTaskEditForm::CalcDuration(k), c.Minutes) << c.Start.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(TTaskEditForm::MinutesDisplay(90), QString::fromUtf8("1小时30分"));
    // Zero minutes show as an empty text and not as a zero with a unit.
    EXPECT_EQ(TTaskEditForm::MinutesDisplay(0), QString());

    const auto duration = TTaskEditForm::DurationPresets();
    // An ASSERT and not an EXPECT, because the lines below index entries 0 and 9 and need the list
    // to have them.
    ASSERT_EQ(duration.size(), 10);
    EXPECT_EQ(duration[0].Minutes, 240);
    EXPECT_EQ(duration[0].Text, QString::fromUtf8("4小时"));
    // Seven days: 7 x 24 x 60 = 10080 minutes.
    EXPECT_EQ(duration[9].Minutes, 10080);
    EXPECT_EQ(duration[9].Text, QString::fromUtf8("7天"));
    // One entry per number of minutes, each written as every place writes
    // minutes: an hour is offered once, as 1小时.
    const auto pre = TTaskEditForm::PreRemindPresets();
    // The entries are gathered into whole lists, so the comparisons fix their order and number as
    // well as their values.
    QStringList texts;
    QList<int> minutes;
    for (const TMinutePreset& p : pre) {
        texts << p.Text;
        minutes << p.Minutes;
        EXPECT_EQ(p.Text, TTaskEditForm::MinutesDisplay(p.Minutes)) << p.Minutes;
    }
    EXPECT_EQ(minutes, (QList<int>{5, 10, 15, 20, 30, 60, 120, 180, 240}));
    EXPECT_EQ(texts.join(QLatin1Char(' ')), QString::fromUtf8("5分 10分 15分 20分 30分 1小时 2小时 3小时 4小时"));
    for (const TMinutePreset& p : duration)
        EXPECT_EQ(p.Text, TTaskEditForm::MinutesDisplay(p.Minutes)) << p.Minutes;
}

// The check returns the first control at fault. A blank subject fails for both kinds shown here,
// whereas the dates are compared for a task and not for a note.
TEST(TaskEditFormRules, CheckInput)
{
    Language_DevChinese::SetChineseTexts();
    LanguageCtr_Form::SetChineseTexts();
    using F = TTaskEditForm;
    struct Row {
        const char* name;
        QString subject;
        QDateTime start, schedule, end;
        // The result expected for the same values in a task editor and in a note editor.
        F::TInputControl task, note;
    };
    // In the second row both later dates lie before the start, and the completion is the one
    // reported, so it is checked ahead of the expected date. Equal times pass. Without a start
    // there is nothing to compare, so the last row passes although its completion precedes its
    // expected date.
    const Row rows[] = {
        {"blank subject", QStringLiteral("  \n "), {}, {}, {}, F::icSubject, F::icSubject},
        {"start after completion", QStringLiteral("a"), Early.addSecs(60), Early.addSecs(-60), Early, F::icEndDT,
         F::icNone},
        {"start after expected, no completion", QStringLiteral("a"), Early.addSecs(60), Early, {}, F::icScheduleDT,
         F::icNone},
        {"equal times", QStringLiteral("a"), Early, Early, Early, F::icNone, F::icNone},
        {"no start", QStringLiteral("a"), {}, Early.addDays(-3), Early.addDays(-4), F::icNone, F::icNone},
    };
    for (const Row& row : rows) {
        TTaskEditValues v;
        v.Subject = row.subject;
        v.StartDT = row.start;
        v.ScheduleDT = row.schedule;
        v.EndDT = row.end;
        const F::TInputCheck task = F::CheckInput(v, TTaskEditorKind::Task);
        EXPECT_EQ(task.Control, row.task) << row.name;
        EXPECT_EQ(F::CheckInput(v, TTaskEditorKind::Notandum).Control, row.note) << row.name;
        // The message is compared only for the rows that name a control, each with the text for
        // that control.
        if (row.task == F::icSubject) {
            EXPECT_EQ(task.Message, LoadResString(LanguageCtr_Form::sdxFormInputSubject));
        }
        if (row.task == F::icEndDT) {
            EXPECT_EQ(task.Message, LoadResString(LanguageCtr_Form::sdxFormEndDTBigBeginDT));
        }
        if (row.task == F::icScheduleDT) {
            EXPECT_EQ(task.Message, LoadResString(LanguageCtr_Form::sdxFormIntendDTBigBeginDT));
        }
    }
}

// Checks per editor kind which parts are shown, how the caption is built, and which kind a new
// item gets after this one.
TEST(TaskEditFormRules, KindsTable)
{
    Language_DevChinese::SetChineseTexts();
    LanguageCtr_Form::SetChineseTexts();
    struct Row {
        TTaskEditorKind kind;
        int gtd;
        QString caption;
        bool completed, delegate, remind, contactsMark;
        // The kind expected for a new item when the record still has the gtd of this row.
        TGTDType newAfterSame;
    };
    const QString s = QStringLiteral("S");
    // The editor kind outweighs the record's own kind for a meeting: with gtdTask it is still
    // captioned as a meeting and followed by one. A task editor takes its caption from the record,
    // but an awaited item is followed by a plain task.
    const Row rows[] = {
        {TTaskEditorKind::Task, gtdAwait, TLanguageCtrDataDefine::GetGTDTypeStr(gtdAwait) + ": S", true, true, true,
         true, gtdTask},
        {TTaskEditorKind::Task, gtdInbox, TLanguageCtrDataDefine::GetGTDTypeStr(gtdInbox) + ": S", true, true, true,
         true, gtdInbox},
        {TTaskEditorKind::Meeting, gtdTask, TLanguageCtrDataDefine::GetGTDTypeStr(gtdMeeting) + ": S", true, true,
         true, false, gtdMeeting},
        {TTaskEditorKind::Project, gtdProject, TLanguageCtrDataDefine::GetGTDTypeStr(gtdProject) + ": S", true,
         true, true, false, gtdProject},
        {TTaskEditorKind::Inbox, gtdInbox, TLanguageCtrDataDefine::GetGTDTypeStr(gtdInbox) + ": S", true, false,
         false, false, gtdInbox},
        {TTaskEditorKind::Notandum, gtdNotandum, TLanguageCtrDataDefine::GetGTDTypeStr(gtdNotandum) + ": S", false,
         false, true, false, gtdNotandum},
    };
    for (const Row& row : rows) {
        const TTaskEditorTraits t = TTaskEditForm::Traits(row.kind);
        EXPECT_EQ(TTaskEditForm::Caption(row.kind, row.gtd, s), row.caption);
        EXPECT_EQ(t.ShowCompleted, row.completed);
        EXPECT_EQ(t.ShowDelegate, row.delegate);
        EXPECT_EQ(t.ShowRemind, row.remind);
        EXPECT_EQ(t.ContactsMarkChange, row.contactsMark);
        EXPECT_EQ(TTaskEditForm::NewKindAfter(row.kind, row.gtd), row.newAfterSame);
    }
    // An inbox editor follows the record: once the item is a task, the next new one is a task as
    // well.
    EXPECT_EQ(TTaskEditForm::NewKindAfter(TTaskEditorKind::Inbox, gtdTask), gtdTask);
    // A subject of blanks counts as none, so the caption is the kind alone, without the colon.
    EXPECT_EQ(TTaskEditForm::Caption(TTaskEditorKind::Task, gtdTask, QStringLiteral("  ")),
              TLanguageCtrDataDefine::GetGTDTypeStr(gtdTask));
    // A huge subject with markup is one line of bounded length.
    const QString huge = QStringLiteral("<b>") + QString(100000, QLatin1Char('x')) + QStringLiteral("\n");
    // The caption must drop the line break and most of the 100000 letters, yet keep the markup as
    // plain characters, neither interpreted nor stripped.
    const QString caption = TTaskEditForm::Caption(TTaskEditorKind::Task, gtdTask, huge);
    EXPECT_LT(caption.size(), 300);
    EXPECT_FALSE(caption.contains(QLatin1Char('\n')));
    EXPECT_TRUE(caption.contains(QStringLiteral("<b>")));
}

// This editor holds times of day in place of full dates. A time is stored as a date and time on
// one fixed day, and reading it back ignores the day.
TEST(TaskEditFormRules, TheRecurringTemplatesTimesOfDay)
{
    Language_DevChinese::SetChineseTexts();
    LanguageCtr_Form::SetChineseTexts();
    const TTaskEditorTraits t = TTaskEditForm::Traits(TTaskEditorKind::InboxCirculate);
    EXPECT_TRUE(t.TimesOfDay);
    EXPECT_FALSE(t.FullFields);
    EXPECT_FALSE(t.ShowCompleted || t.ShowDelegate || t.ShowRemind);
    EXPECT_EQ(TTaskEditForm::Caption(TTaskEditorKind::InboxCirculate, gtdInboxCirculate, QStringLiteral("S")),
              LoadResString(LanguageCtr_Menu::sdxAutoInBox) + QStringLiteral(": S"));
    EXPECT_EQ(TTaskEditForm::NewKindAfter(TTaskEditorKind::InboxCirculate, gtdInboxCirculate), gtdInboxCirculate);

    const QDate emptyDate(1899, 12, 30);
    EXPECT_EQ(TTaskEditForm::TimeOfDayValue(QTime(9, 5)), QDateTime(emptyDate, QTime(9, 5), Qt::UTC));
    // Seconds are cut and not rounded: 23:59:40 is stored as 23:59 and must not turn into
    // midnight, which would read as no time.
    EXPECT_EQ(TTaskEditForm::TimeOfDayValue(QTime(23, 59, 40)), QDateTime(emptyDate, QTime(23, 59), Qt::UTC));
    EXPECT_FALSE(TTaskEditForm::TimeOfDayValue(QTime(0, 0)).isValid()) << "0:00 is no time";
    EXPECT_FALSE(TTaskEditForm::TimeOfDayValue(QTime()).isValid());
    // Any stored date gives its time of day; none and midnight give none.
    EXPECT_EQ(TTaskEditForm::TimeOfDay(QDateTime(emptyDate, QTime(0, 30), Qt::UTC)), QTime(0, 30));
    // A stored date other than the fixed day is accepted too, and its seconds are cut in the same
    // way.
    EXPECT_EQ(TTaskEditForm::TimeOfDay(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 55), Qt::UTC)), QTime(23, 59));
    EXPECT_FALSE(TTaskEditForm::TimeOfDay(QVariant()).isValid());
    EXPECT_FALSE(TTaskEditForm::TimeOfDay(QDateTime(emptyDate, QTime(0, 0), Qt::UTC)).isValid());
    // The duration is the distance between the two times, either order.
    EXPECT_EQ(TTaskEditForm::CalcTimeOfDayDuration(QTime(9, 9), QTime(10, 39)), 90);
    EXPECT_EQ(TTaskEditForm::CalcTimeOfDayDuration(QTime(10, 39), QTime(9, 9)), 90);
    // With one of the two times absent there is no distance to measure, so the result is 0.
    EXPECT_EQ(TTaskEditForm::CalcTimeOfDayDuration(QTime(9, 9), QTime()), 0);

    TTaskEditValues v;
    v.Subject = QStringLiteral("S");
    // The duration accepts the times in either order, but the input check does not: an end at 8:30
    // after a start at 9:00 is refused at the end field.
    v.StartTime = QTime(9, 0);
    v.EndTime = QTime(8, 30);
    EXPECT_EQ(TTaskEditForm::CheckInput(v, TTaskEditorKind::InboxCirculate).Control, TTaskEditForm::icEndDT);
    // As with full dates, an absent start leaves nothing to compare and the input passes.
    v.StartTime = QTime();
    EXPECT_TRUE(TTaskEditForm::CheckInput(v, TTaskEditorKind::InboxCirculate).Passed());
}

// These tests take a stored row through the whole path: GetTaskEdit reads it into a buffer, Load
// turns that into form values, Write puts them back, and SaveTaskEdit stores them. Stored then
// reads the column as text.
class TaskEditFormStore : public TViewTest {};

TEST_F(TaskEditFormStore, OutOfRangeValuesLoadAsDefaultsAndSaveCorrected)
{
    // Each of the three values lies outside its range: the highest status used here is 6, and a
    // rate ends at 100.
    Seed(QStringLiteral("T1"), {{QStringLiteral("Status"), 9},
                                {QStringLiteral("Quadrant"), 7},
                                {QStringLiteral("CompletedPercent"), 150}});
    TFormMgrTaskEdit edit;
    ASSERT_TRUE(edit.GetTaskEdit(true, QStringLiteral("T1")));
    const TTaskEditValues v = TTaskEditForm::Load(edit);
    // An impossible value becomes the default, not the nearest limit: a rate of 150 loads as 0 and
    // not as 100.
    EXPECT_EQ(v.Status, 1);
    EXPECT_EQ(v.Quadrant, 0);
    EXPECT_EQ(v.Percent, QStringLiteral("0"));
    // The values are written back as loaded. The corrections alone have to reach the row, even
    // though the user changed nothing.
    TTaskEditForm::Write(edit, v, TTaskEditorKind::Task, nullptr);
    edit.SaveTaskEdit(nullptr);
    EXPECT_EQ(Stored(QStringLiteral("T1"), QStringLiteral("Status")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("T1"), QStringLiteral("Quadrant")), QStringLiteral("0"));
    EXPECT_EQ(Stored(QStringLiteral("T1"), QStringLiteral("CompletedPercent")), QStringLiteral("0"));
}

TEST_F(TaskEditFormStore, TheNoteWritesItsReducedSetAndTheInboxItemBecomesATask)
{
    Seed(QStringLiteral("N"), {{QStringLiteral("GTDType"), 8}, {QStringLiteral("Status"), 3},
                               {QStringLiteral("EstimatedTime"), 45}});
    Seed(QStringLiteral("I"), {{QStringLiteral("GTDType"), 4}});
    TFormMgrTaskEdit note;
    ASSERT_TRUE(note.GetTaskEdit(true, QStringLiteral("N")));
    TTaskEditValues v = TTaskEditForm::Load(note);
    // Three values change, but a note's write takes only the subject of them. The seeded status 3
    // and estimate 45 must survive, otherwise editing a note would overwrite fields its editor
    // does not offer.
    v.Subject = QStringLiteral("note");
    v.Status = 5;
    v.EstimatedTime = 1;
    TTaskEditForm::Write(note, v, TTaskEditorKind::Notandum, nullptr);
    note.SaveTaskEdit(nullptr);
    EXPECT_EQ(Stored(QStringLiteral("N"), QStringLiteral("Subject")), QStringLiteral("note"));
    EXPECT_EQ(Stored(QStringLiteral("N"), QStringLiteral("Status")), QStringLiteral("3"));
    EXPECT_EQ(Stored(QStringLiteral("N"), QStringLiteral("EstimatedTime")), QStringLiteral("45"));

    TFormMgrTaskEdit inbox;
    ASSERT_TRUE(inbox.GetTaskEdit(true, QStringLiteral("I")));
    v = TTaskEditForm::Load(inbox);
    // In progress alone does not move the item out of the inbox: its kind is still 4 after the
    // save.
    TTaskEditForm::ChooseStatus(v, tstDoing, FixedNow);
    TTaskEditForm::Write(inbox, v, TTaskEditorKind::Inbox, nullptr);
    inbox.SaveTaskEdit(nullptr);
    EXPECT_EQ(Stored(QStringLiteral("I"), QStringLiteral("GTDType")), QStringLiteral("4"));
    // Cancelling the same item does change its kind. The same buffer is written and saved a second
    // time, so a save must leave it usable.
    TTaskEditForm::ChooseStatus(v, tstCancel, FixedNow);
    // Handing over a pointer to the names stores them as the contact; the calls above pass null.
    const QString names = QStringLiteral("A, B");
    TTaskEditForm::Write(inbox, v, TTaskEditorKind::Inbox, &names);
    inbox.SaveTaskEdit(nullptr);
    // The two sixes are unrelated: this one is the kind, the next is the cancelled status.
    EXPECT_EQ(Stored(QStringLiteral("I"), QStringLiteral("GTDType")), QStringLiteral("6"));
    EXPECT_EQ(Stored(QStringLiteral("I"), QStringLiteral("Status")), QStringLiteral("6"));
    EXPECT_EQ(Stored(QStringLiteral("I"), QStringLiteral("ContactName")), names);
}

TEST_F(TaskEditFormStore, ASaveRefusesAParentBelowTheRecordItself)
{
    // Builds P above C above G, then tries to hang P below itself, its grandchild and its child.
    Seed(QStringLiteral("P"), {{QStringLiteral("GTDType"), 2}});
    Seed(QStringLiteral("C"), {{QStringLiteral("ParentID"), QStringLiteral("P")}});
    Seed(QStringLiteral("G"), {{QStringLiteral("ParentID"), QStringLiteral("C")}});
    for (const char* parent : {"P", "G", "C"}) {
        TFormMgrTaskEdit edit;
        ASSERT_TRUE(edit.GetTaskEdit(true, QStringLiteral("P")));
        // A field of the buffer is changed between EditCache and PostCache; the save comes after
        // that.
        edit.EditCache();
        edit.FParentID->SetAsString(QString::fromLatin1(parent));
        edit.PostCache();
        // Setting and posting the parent succeeds, and the refusal comes from the save. The row
        // must still have no parent afterwards.
        EXPECT_ANY_THROW(edit.SaveTaskEdit(nullptr)) << parent;
        EXPECT_EQ(Stored(QStringLiteral("P"), QStringLiteral("ParentID")), QStringLiteral("<null>"));
    }
    // A move elsewhere still works.
    TFormMgrTaskEdit edit;
    ASSERT_TRUE(edit.GetTaskEdit(true, QStringLiteral("G")));
    edit.EditCache();
    // P is already above G, so skipping C creates no cycle, and the save must accept it.
    edit.FParentID->SetAsString(QStringLiteral("P"));
    edit.PostCache();
    edit.SaveTaskEdit(nullptr);
    EXPECT_EQ(Stored(QStringLiteral("G"), QStringLiteral("ParentID")), QStringLiteral("P"));
}

TEST_F(TaskEditFormStore, AStoredNewBufferUpdatesOnTheNextSave)
{
    TFormMgrTaskEdit edit;
    edit.NewTaskEdit(true, gtdTask, pjtParallel, QString(), 1);
    edit.SaveTaskEdit(nullptr);
    // Moves the buffer from new to edit, so the second save changes the row that the first one
    // created.
    edit.MarkStored();
    EXPECT_EQ(edit.EditFormState(), efsEdit);
    edit.EditCache();
    edit.FSubject->SetAsString(QStringLiteral("again"));
    edit.PostCache();
    EXPECT_NO_THROW(edit.SaveTaskEdit(nullptr));
    // The key was not given by the test, so it is read from the buffer to find the stored row.
    EXPECT_EQ(Stored(edit.FTaskID->AsString(), QStringLiteral("Subject")), QStringLiteral("again"));
}

} // namespace
