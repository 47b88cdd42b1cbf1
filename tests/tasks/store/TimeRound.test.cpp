// The windows of the time-range commands on fixed days: weeks run Monday to
// Sunday, months and years end on their last day, every window from 00:00
// of its first day to the last millisecond of its last, the clock read at
// 23:59:59.
#include "platform/Clock.h"
#include "tasks/store/TimeRound.h"

#include <gtest/gtest.h>

namespace {

// Checks the windows computed for each time-range command against a table of expected dates, and
// the way windows are built from two given dates. Days writes a window as two ISO dates, so a
// whole row of the table compares as text, while the times of day are checked separately. The
// table test hands its clock to the TTimeRound; the clock test installs one for the program and
// must take it out again. The last test needs no clock and pins which data views carry a status
// set.
QString Days(const TTimeWindow& w)
{
    return w.Begin.date().toString(Qt::ISODate) + QStringLiteral("..") + w.End.date().toString(Qt::ISODate);
}

TEST(TimeRound, EachCommandOnTheDaysThatMatter)
{
    using K = TTimeRoundKind;
    // The order here is the order of the Windows columns below: index i picks both, so a new kind
    // needs its column at the same place and a larger count.
    const K kinds[] = {K::Yesterday, K::Today,     K::Tomorrow, K::After7Days, K::Week,
                       K::LastWeek,  K::Month,     K::LastMonth, K::Year,      K::Custom};
    const struct {
        QDate Today;
        const char* Windows[10];
    } cases[] = {
        {QDate(2025, 1, 15), // a Wednesday
         {"2025-01-14..2025-01-14", "2025-01-15..2025-01-15", "2025-01-16..2025-01-16", "2025-01-15..2025-01-21",
          "2025-01-13..2025-01-19", "2025-01-06..2025-01-12", "2025-01-01..2025-01-31", "2024-12-01..2024-12-31",
          "2025-01-01..2025-12-31", "2025-01-01..2025-01-15"}},
        {QDate(2025, 1, 19), // a Sunday: still the week of Monday the 13th
         {"2025-01-18..2025-01-18", "2025-01-19..2025-01-19", "2025-01-20..2025-01-20", "2025-01-19..2025-01-25",
          "2025-01-13..2025-01-19", "2025-01-06..2025-01-12", "2025-01-01..2025-01-31", "2024-12-01..2024-12-31",
          "2025-01-01..2025-12-31", "2025-01-01..2025-01-19"}},
        {QDate(2026, 1, 1), // a Thursday: the week and last week reach into the old year
         {"2025-12-31..2025-12-31", "2026-01-01..2026-01-01", "2026-01-02..2026-01-02", "2026-01-01..2026-01-07",
          "2025-12-29..2026-01-04", "2025-12-22..2025-12-28", "2026-01-01..2026-01-31", "2025-12-01..2025-12-31",
          "2026-01-01..2026-12-31", "2026-01-01..2026-01-01"}},
        {QDate(2025, 3, 31), // a Monday; a month ago is in February
         {"2025-03-30..2025-03-30", "2025-03-31..2025-03-31", "2025-04-01..2025-04-01", "2025-03-31..2025-04-06",
          "2025-03-31..2025-04-06", "2025-03-24..2025-03-30", "2025-03-01..2025-03-31", "2025-02-01..2025-02-28",
          "2025-01-01..2025-12-31", "2025-01-01..2025-03-31"}},
        {QDate(2024, 2, 29), // a Thursday of a leap year
         {"2024-02-28..2024-02-28", "2024-02-29..2024-02-29", "2024-03-01..2024-03-01", "2024-02-29..2024-03-06",
          "2024-02-26..2024-03-03", "2024-02-19..2024-02-25", "2024-02-01..2024-02-29", "2024-01-01..2024-01-31",
          "2024-01-01..2024-12-31", "2024-01-01..2024-02-29"}},
        {QDate(2025, 12, 31), // a Wednesday
         {"2025-12-30..2025-12-30", "2025-12-31..2025-12-31", "2026-01-01..2026-01-01", "2025-12-31..2026-01-06",
          "2025-12-29..2026-01-04", "2025-12-22..2025-12-28", "2025-12-01..2025-12-31", "2025-11-01..2025-11-30",
          "2025-01-01..2025-12-31", "2025-01-01..2025-12-31"}},
    };
    for (const auto& c : cases) {
        // The clock is given local digits at the last millisecond of the day, while the windows
        // carry UTC. A real zone conversion would shift the dates wherever local time is not UTC.
        Platform::TFixedClock clock(QDateTime(c.Today, QTime(23, 59, 59, 999)));
        const TTimeRound round(clock);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(c.Today.toString(Qt::ISODate).toStdString() + " command " + std::to_string(i));
            const TTimeWindow w = round.Window(kinds[i]);
            EXPECT_EQ(Days(w).toStdString(), c.Windows[i]);
            EXPECT_EQ(w.Begin.time(), QTime(0, 0));
            EXPECT_EQ(w.Begin.timeSpec(), Qt::UTC) << "wall-clock digits, as stored times";
            // Custom ends at the start of today: on 2025-01-15 it runs from 2025-01-01 00:00 to
            // 2025-01-15 00:00.
            EXPECT_EQ(w.End.time(), kinds[i] == K::Custom ? QTime(0, 0) : QTime(23, 59, 59, 999));
        }
        EXPECT_EQ(round.CustomDefaults(), round.Window(K::Custom));
    }
}

TEST(TimeRound, TheProgramClockIsReadAtEachCall)
{
    Platform::TFixedClock clock(QDateTime(QDate(2025, 6, 30), QTime(23, 59, 59)));
    Platform::SetClock(&clock);
    const TTimeRound round;
    EXPECT_EQ(Days(round.Window(TTimeRoundKind::Today)), QStringLiteral("2025-06-30..2025-06-30"));
    // One second later by the clock, on the same TTimeRound. A day remembered from the first call
    // would still give June.
    clock.Set(QDateTime(QDate(2025, 7, 1), QTime(0, 0)));
    EXPECT_EQ(Days(round.Window(TTimeRoundKind::Month)), QStringLiteral("2025-07-01..2025-07-31"));
    // The clock is a local variable, so the program must let go of it before the test returns.
    Platform::SetClock(nullptr);
}

TEST(TimeRound, ACustomWindowTakesWholeDaysAndNeverEndsBeforeItBegins)
{
    // Equal dates are the shortest window accepted, one whole day.
    const auto window = TTimeRound::FromDates(QDate(2025, 3, 1), QDate(2025, 3, 1));
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->Begin, QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(window->End, QDateTime(QDate(2025, 3, 1), QTime(23, 59, 59, 999), Qt::UTC));
    EXPECT_FALSE(TTimeRound::FromDates(QDate(2025, 3, 2), QDate(2025, 3, 1)));
    // A null QDate sorts before every valid one, so a check of the order alone would let this pair
    // through.
    EXPECT_FALSE(TTimeRound::FromDates(QDate(), QDate(2025, 3, 1)));
}

TEST(TimeRound, DataViewsFilterByTheirStatusSets)
{
    EXPECT_EQ(DataViewStatusSet(dvtActive), StatusSetActive);
    EXPECT_EQ(DataViewStatusSet(dvtCompleted), StatusSetClosed);
    for (const TDataViewType type : {dvtNone, dvtAll, dvtTimeRound})
        EXPECT_FALSE(DataViewStatusSet(type).has_value());
    // Pins the number itself: an enumerator inserted before this one would shift it.
    EXPECT_EQ(int(dvtTimeRound), 4);
}

} // namespace
