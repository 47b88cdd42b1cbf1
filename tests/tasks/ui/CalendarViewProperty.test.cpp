// Random work on the calendar of both accounts, with the mouse, the keyboard
// and the commands, and changes saved elsewhere: after every step the
// events the scheduler shows equal those of a fresh load of the same
// account into a new model.
#include "CalendarFixture.h"

#include <QScrollBar>

#include <random>

using namespace CalendarFixture;

namespace {

class CalendarViewProperty : public TCalendarTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(CalendarViewProperty, TheSchedulerShowsWhatAFreshLoadShows)
{
    std::mt19937 random(GetParam());
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // 2024-12-30 to 2025-01-03 is the work week of 2025-01-01.
    auto someMoment = [&] { return DayAt(pick(5) - 2, 9 + pick(8), pick(2) * 30); };
    int next = 0;
    for (bool cloud : {true, false}) {
        for (int i = 0; i < 10; ++i) {
            const QDateTime start = someMoment();
            const int shape = pick(3);
            QVariantMap more{{"Subject", QStringLiteral("事件%1").arg(next)}};
            if (i % 4 == 3)
                more.insert("GTDType", gtdMeeting);
            SeedEvent(QStringLiteral("K%1").arg(next++), start, shape == 0 ? start.addSecs(3600) : QDateTime(),
                      shape == 1 ? start.addSecs(5400) : QDateTime(), cloud, more);
        }
    }
    bool account = true;
    // The registered tree names the account of typed events, as in the
    // workspace, where its selection is what the calendar shows.
    Folders().LoadFolderProject(true);
    auto tree = ShownTree();
    ASSERT_TRUE(tree->SelectNode(account, AccountRootID(account)));
    auto frame = ShownFrame(cdvWorkWeek, account);
    TSchedulerWidget& s = *frame->shdView;
    s.verticalScrollBar()->setValue(int(s.Layout().Slots[16].Top - s.Layout().Metrics.HeaderHeight));

    auto visibleEvent = [&]() -> int {
        std::vector<int> visible;
        for (int e = 0; e < s.Events().Count(); ++e) {
            const QRectF r = s.EventRect(e);
            if (!r.isNull() && s.viewport()->rect().contains(r.toAlignedRect()) && r.height() > 12)
                visible.push_back(e);
        }
        return visible.empty() ? -1 : visible[size_t(pick(int(visible.size())))];
    };

    for (int step = 0; step < 60; ++step) {
        const int op = pick(7);
        SCOPED_TRACE(QStringLiteral("step %1, operation %2").arg(step).arg(op).toStdString());
        switch (op) {
        case 0: // the other account
            account = !account;
            ASSERT_TRUE(tree->SelectNode(account, AccountRootID(account)));
            Cal().LoadTask(account);
            frame->SetDataSet();
            break;
        case 1: // a move by the mouse
            if (const int e = visibleEvent(); e >= 0)
                MoveBySlots(s, e, pick(5) - 2);
            break;
        case 2: // a resize by the mouse
            if (const int e = visibleEvent(); e >= 0)
                ResizeBySlots(s, e, pick(4) - 1);
            break;
        case 3: { // a caption typed into a slot
            const QDateTime at = DayAt(pick(3) - 1, 9 + pick(6), pick(2) * 30);
            if (const std::optional<QPointF> p = s.PointOfTime(Seconds(at));
                p && TSchedulerLayout::HitTest(s.Layout(), s.ToContent(*p), s.Events()).Kind ==
                         TSchedulerHitKind::Slot) {
                ClickAt(s, at);
                TypeCaption(s, QStringLiteral("新%1").arg(step));
            }
            break;
        }
        case 4: // the delete command on a selected event
            if (const int e = visibleEvent(); e >= 0) {
                s.SelectEvent(e);
                frame->brbDeleteEventClick();
            }
            break;
        case 5: // a change saved elsewhere, in either account
            if (s.Events().Count() > 0) {
                const TSchedulerEvent e = s.Events().At(pick(s.Events().Count()));
                TFormMgrTaskEdit edit;
                ASSERT_TRUE(edit.GetTaskEdit(e.CloudAccount, e.Key));
                edit.EditCache();
                if (pick(2))
                    edit.FStartDT->SetAsDateTime(edit.FStartDT->AsDateTime().addDays(pick(3) - 1));
                else
                    edit.FSubject->SetAsString(QStringLiteral("改%1").arg(step));
                edit.PostCache();
                edit.SaveTaskEdit(nullptr);
            }
            break;
        case 6: { // a new record saved elsewhere, in either account
            TFormMgrTaskEdit edit;
            edit.NewTaskEdit(pick(2) == 0, gtdTask, pjtParallel, QString(), 1, someMoment(), QDateTime());
            edit.SaveTaskEdit(nullptr);
            break;
        }
        }
        TDataMgrCalendar fresh;
        fresh.LoadTask(account);
        TSchedulerWidget freshView;
        freshView.SetDataSet(fresh.MemData());
        ASSERT_EQ(ShownEvents(s), ShownEvents(freshView));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CalendarViewProperty, ::testing::Values(1u, 2u, 3u));

} // namespace
