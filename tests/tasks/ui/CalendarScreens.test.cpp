// The calendar workspace in its five views, with lunar texts, Chinese
// captions, overlapping events and every status colour: how it looks
// (LooksCheck.h); pictures when DAYMARK_SCREENS_DIR names a folder
// (tools/screens.sh).
#include "CalendarFixture.h"

#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"

#include "tasks/ui/SchedulerDateNavigator.h"

#include "LooksCheck.h"

#include <QDir>
#include <QScrollBar>

using namespace CalendarFixture;

namespace {

// Fills the calendar with a varied set of events and passes the workspace to CheckLooks once per
// view. The fixture adds an icon set to the calendar fixture, created after the base is set up and
// dropped before the base is torn down. The test seeds the rows first, then loads the folder tree
// and the workspace, and then triggers each view button, scrolls or picks a date, selects one
// event and saves.
class CalendarScreens : public TCalendarTest {
protected:
    void SetUp() override
    {
        TCalendarTest::SetUp();
        Icons = std::make_unique<TDMIcon>(Options);
    }
    void TearDown() override
    {
        Icons.reset();
        TCalendarTest::TearDown();
    }
    void Save(QWidget* widget, const QString& file)
    {
        TestSupport::CheckLooks(widget->window(), file);
    }

    // Declared before Icons, which is built on it, so that it is destroyed after Icons.
    TMemoryDialogOptions Options;
    std::unique_ptr<TDMIcon> Icons;
};

TEST_F(CalendarScreens, FiveViews)
{
    ProjectTaskOptions().SetCalendarShowLunar(true);
    SeedKind("W", gtdFolder, {}, {{"Subject", QStringLiteral("工作")}});
    // Adds the common columns to those in more. Inserting into the map replaces a value already
    // there, so Subject, Status and ParentID cannot be set through more.
    const auto event = [this](const char* key, const char* subject, const QDateTime& start, const QDateTime& end,
                              int status, QVariantMap more = {}) {
        more.insert("Subject", QString::fromUtf8(subject));
        more.insert("Status", status);
        more.insert("ParentID", "W");
        SeedEvent(QLatin1String(key), start, end, {}, true, more);
    };
    // A, B and C crowd one morning: B, from 9:30 to 11:30, overlaps both A (9:00 to 10:00) and C
    // (10:00 to 10:30), while A and C only touch.
    event("A", "晨会：本周计划", DayAt(0, 9), DayAt(0, 10), tstNoBegin, {{"GTDType", gtdMeeting}, {"Quadrant", 1}});
    event("B", "撰写季度报告", DayAt(0, 9, 30), DayAt(0, 11, 30), tstDoing, {{"Flagging", 1}, {"Quadrant", 2}});
    event("C", "回复客户邮件 <img src=x>", DayAt(0, 10), DayAt(0, 10, 30), tstWaitForOther);
    event("D", "代码评审（已完成）", DayAt(1, 14), DayAt(1, 15, 30), tstCompleted, {{"Quadrant", 3}});
    event("E", "供应商合同（已取消）", DayAt(-1, 13), DayAt(-1, 14), tstCancel);
    // Runs over four days, from 8:00 on the day before day 0 to 18:00 on day 2.
    event("F", "年度出差：上海、杭州", DayAt(-1, 8), DayAt(2, 18), tstDoing, {{"GTDType", gtdDelegation}});
    event("G", "逾期：提交发票", DayAt(-2, 15), DayAt(-2, 16), tstNoBegin, {{"Quadrant", 4}});
    event("H", "暂停：装修方案", DayAt(2, 10), DayAt(2, 12), tstPaus, {{"GTDType", gtdNotandum}});
    event("I", "等待审批", DayAt(0, 14), DayAt(0, 14, 30), tstWaitForOther, {{"GTDType", gtdAwait}});
    event("J", "和王经理通电话", DayAt(8, 11), DayAt(8, 11, 30), tstNoBegin, {{"GTDType", gtdConnectList}});
    // i % 3 spreads the six over days 7, 8 and 9: M0 and M3 fall on day 7 at 9:00 and 12:00, M2
    // and M5 on day 9 at 11:00 and 14:00.
    for (int i = 0; i < 6; ++i)
        event(QStringLiteral("M%1").arg(i).toUtf8().constData(), "月度例会", DayAt(7 + i % 3, 9 + i), DayAt(7 + i % 3, 10 + i),
              tstDoing);
    Folders().LoadFolderProject(true);

    TFmCalendar workspace;
    workspace.setWindowTitle(QStringLiteral("日历"));
    workspace.resize(1360, 860);
    workspace.LoadInitData();
    workspace.ActivatePage();
    workspace.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workspace));
    TSchedulerWidget& s = *workspace.FFamCalendarView->shdView;
    const struct {
        QAction* Button;
        const char* File;
    } views[] = {
        {workspace.brbCalendarViewDay, "calendar-day.png"},
        {workspace.brbCalendarViewWorkWeek, "calendar-workweek.png"},
        {workspace.brbCalendarViewWeek, "calendar-week.png"},
        {workspace.brbCalendarViewMonth, "calendar-month.png"},
        {workspace.brbCalendarViewTimeGrid, "calendar-timegrid.png"},
    };
    for (const auto& v : views) {
        v.Button->trigger();
        // Only the views with day columns are scrolled. The header and the bar band stay above the
        // slots, so their heights are taken off to bring slot 15 right below them.
        if (s.ViewType() != cdvMonth && s.ViewType() != cdvTimeGrid)
            s.verticalScrollBar()->setValue(int(s.Layout().Slots[15].Top - s.Layout().Metrics.HeaderHeight -
                                                s.Layout().BarBandHeight));
        // Emits the navigator's own signal, as if the last day of 2024 had been picked there.
        if (s.ViewType() == cdvTimeGrid)
            emit workspace.FFamCalendarView->dnNavigator->DateSelected(QDate(2024, 12, 31));
        // The index is looked up by key in each round, so it holds for the events of the view just
        // opened.
        s.SelectEvent(s.Events().IndexOfKey("B", true));
        Save(&workspace, QLatin1String(v.File));
    }
}

} // namespace
