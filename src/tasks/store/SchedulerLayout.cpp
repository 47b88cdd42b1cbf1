/*
 * Turns calendar events and a chosen view into rectangles to draw, and turns points and drags on
 * them back into dates and times. Events are indexed once by Assign; Layout then clamps the
 * options, finds the visible days and fills one result through the day-column, month or time-grid
 * routine. HitTest and SelectionTimes read that result, so they must be given the layout that is
 * on screen. Times are seconds counted from the start of 1970 with every day 86400 seconds long,
 * and windows are half-open. Boxes refer to events by index, so a result goes with the event list
 * it was made from.
 */
#include "tasks/store/SchedulerLayout.h"

#include "core/DayColumnView.h"
#include "core/LunarFunc.h"
#include "core/PebbleCore.DateFunc.h"
#include "core/ProjectTaskOptions.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace {

// The Julian day number of 1 January 1970, which makes that day's midnight second 0.
constexpr qint64 JulianDayOf1970 = 2440588;
// Depth in pixels of the strip at a box's end that counts as its edge in HitBox.
constexpr double EdgePixels = 4;
// Nominal lengths of the time grid's units, for the seconds per pixel; the
// columns themselves take the real lengths of their months, quarters and
// years.
constexpr qint64 NominalMonthSeconds = 2629746; // 365.2425 / 12 days
// Twelve nominal months exactly: 12 * 2629746.
constexpr qint64 NominalYearSeconds = 31556952;

// Division rounding down, where C++ rounds toward zero. Second -1 divided by 86400 must give day
// -1, the last day of 1969; plain division would give day 0.
qint64 FloorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// A finish the layout uses for overlap: never before the start.
qint64 ClampedFinish(const TSchedulerEvent& e)
{
    return e.Finish > e.Start ? e.Finish : e.Start;
}

// Whether the event meets the half-open window. One that finishes at 10:00 does not touch a window
// from 10:00, but a zero-length event at exactly 10:00 does, which is why that case is tested by
// its start.
bool Touches(const TSchedulerEvent& e, qint64 from, qint64 to)
{
    const qint64 finish = ClampedFinish(e);
    if (e.Start >= to)
        return false;
    if (finish > e.Start)
        return finish > from;
    return e.Start >= from;
}

// The order of events in a window: by start, then the longer first, then
// by index. Sorted on these keys side by side rather than through the
// events, a calendar of many rows sorts without a cache miss per
// comparison.
struct TOrderKey {
    // Duration comes from the clamped finish, so it is zero or more even for an event whose finish
    // lies before its start.
    qint64 Start;
    qint64 Duration;
    int Index;
    static TOrderKey Of(const std::vector<TSchedulerEvent>& items, int index)
    {
        const TSchedulerEvent& e = items[static_cast<size_t>(index)];
        return {e.Start, ClampedFinish(e) - e.Start, index};
    }
    // Longer first on equal starts, so that a long event gets its lane before the short ones
    // beside it. The index settles what is left, which makes the order the same on every sort.
    bool operator<(const TOrderKey& o) const
    {
        if (Start != o.Start)
            return Start < o.Start;
        if (Duration != o.Duration)
            return Duration > o.Duration;
        return Index < o.Index;
    }
};

// The same order over indexes into the events.
struct TOrder {
    // Borrowed, so the vector must outlive the comparator.
    const std::vector<TSchedulerEvent>* Items;
    bool operator()(int a, int b) const { return TOrderKey::Of(*Items, a) < TOrderKey::Of(*Items, b); }
};

// Full hours read like "9:00". Slots between them show two-digit minutes such as "05" when the
// option is on, and otherwise an empty text.
QString RulerText(int startMinute, bool rulerMinutes)
{
    if (startMinute % 60 == 0)
        return QStringLiteral("%1:00").arg(startMinute / 60);
    if (rulerMinutes)
        return QStringLiteral("%1").arg(startMinute % 60, 2, 10, QLatin1Char('0'));
    return {};
}

// Lanes of intervals that overlap one another (transitively): each item
// takes the first lane free at its start; a cluster's items share its lane
// count.
struct TLaneItem {
    int Event;
    qint64 Start, Finish; // Finish > Start
    int Lane = 0;
    int LaneCount = 1;
};

// Items must come sorted by start, since a lane is judged free by its last finish alone. With
// perCluster, lanes restart whenever an item begins after all earlier ones have ended; without it,
// all items form one cluster and share one count. Example: 9:00-10:00, 9:30-11:00 and 10:00-10:30
// take lanes 0, 1 and 0 with count 2, and an item at 11:00 opens a new cluster.
void AssignLanes(std::vector<TLaneItem>& items, bool perCluster)
{
    std::vector<qint64> laneEnds;
    size_t clusterBegin = 0;
    qint64 clusterEnd = std::numeric_limits<qint64>::min();
    auto closeCluster = [&](size_t end) {
        const int count = std::max<int>(1, static_cast<int>(laneEnds.size()));
        for (size_t i = clusterBegin; i < end; ++i)
            items[i].LaneCount = count;
        // The next cluster starts again at lane 0 and counts its own lanes.
        laneEnds.clear();
    };
    for (size_t i = 0; i < items.size(); ++i) {
        TLaneItem& item = items[i];
        if (perCluster && i > clusterBegin && item.Start >= clusterEnd) {
            closeCluster(i);
            clusterBegin = i;
            clusterEnd = std::numeric_limits<qint64>::min();
        }
        size_t lane = 0;
        // Strictly greater, so an item starting just when another finishes can reuse its lane.
        while (lane < laneEnds.size() && laneEnds[lane] > item.Start)
            ++lane;
        if (lane == laneEnds.size())
            laneEnds.push_back(item.Finish);
        else
            laneEnds[lane] = item.Finish;
        item.Lane = static_cast<int>(lane);
        // The furthest finish so far, not the last item's: a long early item keeps the cluster
        // open past shorter ones that follow it.
        clusterEnd = std::max(clusterEnd, item.Finish);
    }
    // The last cluster has no successor to close it; without perCluster this is the single place
    // where the count is set.
    closeCluster(items.size());
}

// The work days of the week holding the date, in week order from the configured first day.
QList<QDate> WorkDaysOfWeek(const QDate& date, const TSchedulerOptions& options)
{
    QList<QDate> days;
    const QDate first = TSchedulerLayout::WeekStart(date, options);
    for (int i = 0; i < 7; ++i)
        if (options.IsWorkDay(first.addDays(i)))
            days << first.addDays(i);
    // With no work day configured the whole week is returned, so the work week view still has
    // columns.
    if (days.isEmpty())
        for (int i = 0; i < 7; ++i)
            days << first.addDays(i);
    return days;
}

// ---------------------------------------------------------------- time grid units

enum TGridUnit { guHour = 0, guDay, guWeek, guMonth, guQuarter, guYear };

// Start of the unit that contains t. Only the hour unit uses stepMinutes; the others work on the
// date and so drop the time of day.
qint64 UnitFloor(qint64 t, int unit, int stepMinutes, const TSchedulerOptions& options)
{
    const QDate d = SchedulerSecondsToDate(t);
    switch (unit) {
    case guHour: {
        const qint64 step = std::max(1, stepMinutes) * 60;
        // Steps are counted from second 0, a midnight, so a step that divides the day falls on the
        // same clock times daily: with 30 minutes, 9:50 becomes 9:30.
        return FloorDiv(t, step) * step;
    }
    case guDay:
        return SchedulerDateToSeconds(d);
    case guWeek:
        return SchedulerDateToSeconds(TSchedulerLayout::WeekStart(d, options));
    case guMonth:
        return SchedulerDateToSeconds(QDate(d.year(), d.month(), 1));
    case guQuarter:
        // Integer division finds the quarter's first month: for August (8 - 1) / 3 * 3 + 1 = 7,
        // July.
        return SchedulerDateToSeconds(QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1));
    default:
        return SchedulerDateToSeconds(QDate(d.year(), 1, 1));
    }
}

// Expects a start that UnitFloor produced. Months, quarters and years are stepped by calendar from
// the date alone, so a time of day would be lost, and beginning on day 1 keeps addMonths from
// shortening the day.
qint64 UnitNext(qint64 start, int unit, int stepMinutes)
{
    const QDate d = SchedulerSecondsToDate(start);
    switch (unit) {
    case guHour:
        return start + std::max(1, stepMinutes) * 60;
    case guDay:
        return start + SchedulerSecondsPerDay;
    case guWeek:
        return start + 7 * SchedulerSecondsPerDay;
    case guMonth:
        return SchedulerDateToSeconds(d.addMonths(1));
    case guQuarter:
        return SchedulerDateToSeconds(d.addMonths(3));
    default:
        return SchedulerDateToSeconds(d.addYears(1));
    }
}

// Average length, used for the scale and not for column borders. At 100 pixels per month a 31-day
// month is therefore about 101.9 pixels wide and a 28-day one about 92.
qint64 UnitNominal(int unit, int stepMinutes)
{
    switch (unit) {
    case guHour:
        return std::max(1, stepMinutes) * 60;
    case guDay:
        return SchedulerSecondsPerDay;
    case guWeek:
        return 7 * SchedulerSecondsPerDay;
    case guMonth:
        return NominalMonthSeconds;
    case guQuarter:
        return 3 * NominalMonthSeconds;
    default:
        return NominalYearSeconds;
    }
}

// Major captions carry the larger context (year, or the day for hours), while minor ones give just
// the part that changes from column to column.
QString UnitCaption(qint64 start, int unit, bool major)
{
    const QDate d = SchedulerSecondsToDate(start);
    // Start is at or after its own midnight, so this is 0 to 86399 even for times before 1970.
    const qint64 secondOfDay = start - SchedulerDateToSeconds(d);
    const int hour = static_cast<int>(secondOfDay / 3600), minute = static_cast<int>(secondOfDay % 3600 / 60);
    switch (unit) {
    case guHour:
        if (major)
            return QStringLiteral("%1月%2日 %3:00").arg(d.month()).arg(d.day()).arg(hour);
        return QStringLiteral("%1:%2").arg(hour).arg(minute, 2, 10, QLatin1Char('0'));
    case guDay:
        if (major)
            return QStringLiteral("%1年%2月%3日 %4").arg(d.year()).arg(d.month()).arg(d.day()).arg(LongDayName(d));
        return QString::number(d.day());
    case guWeek:
        if (major)
            return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
        return QStringLiteral("%1月%2日").arg(d.month()).arg(d.day());
    case guMonth:
        if (major)
            return QStringLiteral("%1年%2月").arg(d.year()).arg(d.month());
        return QStringLiteral("%1月").arg(d.month());
    case guQuarter:
        if (major)
            return QStringLiteral("%1年 第%2季度").arg(d.year()).arg((d.month() - 1) / 3 + 1);
        // Quarter number from the month: August gives (8 - 1) / 3 + 1 = 3.
        return QStringLiteral("第%1季度").arg((d.month() - 1) / 3 + 1);
    default:
        return QStringLiteral("%1年").arg(d.year());
    }
}

} // namespace

// ---------------------------------------------------------------- seconds and dates

QDate SchedulerSecondsToDate(qint64 ASeconds)
{
    // Rounding down keeps times before 1970 on their own day: second -1 belongs to day -1, not to
    // day 0.
    return QDate::fromJulianDay(JulianDayOf1970 + FloorDiv(ASeconds, SchedulerSecondsPerDay));
}

// Midnight at the start of the date, with no time zone involved. The date must be valid, as a null
// QDate has no usable Julian day.
qint64 SchedulerDateToSeconds(const QDate& ADate)
{
    return (ADate.toJulianDay() - JulianDayOf1970) * SchedulerSecondsPerDay;
}

// Picture numbers in display order: kind, quadrant, then flag. A kind without a case here adds no
// picture.
QList<int> SchedulerEventPictures(const TSchedulerEvent& AEvent)
{
    QList<int> pictures;
    switch (AEvent.GTDType) {
    case 1: pictures << 2; break;
    case 2: pictures << 3; break;
    case 3: pictures << 4; break;
    case 6: pictures << 6; break;
    case 7: pictures << 7; break;
    case 8: pictures << 5; break;
    case 10: pictures << 8; break;
    default: break;
    }
    // Quadrants 1 to 4 map to pictures 9 to 12; the addition binds tighter than the stream
    // operator. Other values add nothing.
    if (AEvent.Quadrant >= 1 && AEvent.Quadrant <= 4)
        pictures << 8 + AEvent.Quadrant;
    if (AEvent.Flagging)
        pictures << 14;
    return pictures;
}

// ---------------------------------------------------------------- event index

qint64 TSchedulerEvents::LayoutFinish(const TSchedulerEvent& AEvent)
{
    return ClampedFinish(AEvent);
}

// Replaces the list and rebuilds its index. FItems keeps the caller's order, so an index is a
// position in the assigned vector, and indexes from an earlier list lose their meaning. Events
// shorter than a day go to arrays sorted for binary search; the others go to FLong, which is
// scanned whole.
void TSchedulerEvents::Assign(std::vector<TSchedulerEvent> AEvents)
{
    FItems = std::move(AEvents);
    FShortByStart.clear();
    FShortStarts.clear();
    FLong.clear();
    FMaxShortDuration = 0;
    std::vector<TOrderKey> shortKeys, longKeys;
    shortKeys.reserve(FItems.size());
    for (int i = 0; i < Count(); ++i) {
        if (FItems[static_cast<size_t>(i)].Start == std::numeric_limits<qint64>::min())
            continue; // no date: nowhere to show it
        // Must follow the check for a missing start: subtracting the smallest qint64 from a finish
        // could overflow.
        const TOrderKey key = TOrderKey::Of(FItems, i);
        // Exactly 24 hours already counts as long, so such an event becomes a bar above the day
        // columns instead of a box in them.
        if (key.Duration >= SchedulerSecondsPerDay) {
            longKeys.push_back(key);
        } else {
            shortKeys.push_back(key);
            // OverlappingShort looks this far back from its window. If it were too small, events
            // that began before the window and reach into it would be lost.
            FMaxShortDuration = std::max(FMaxShortDuration, key.Duration);
        }
    }
    std::sort(shortKeys.begin(), shortKeys.end());
    std::sort(longKeys.begin(), longKeys.end());
    FShortByStart.reserve(shortKeys.size());
    FShortStarts.reserve(shortKeys.size());
    for (const TOrderKey& k : shortKeys) {
        // The two arrays are parallel: the same position names the event and its start, so the
        // search can run over plain numbers.
        FShortByStart.push_back(k.Index);
        FShortStarts.push_back(k.Start);
    }
    FLong.reserve(longKeys.size());
    for (const TOrderKey& k : longKeys)
        FLong.push_back(k.Index);
}

// Both the key and the account flag must match, so an equal key under the other flag is passed
// over. The first match wins; an empty or unknown key gives -1.
int TSchedulerEvents::IndexOfKey(const QString& AKey, bool ACloudAccount) const
{
    if (AKey.isEmpty())
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].CloudAccount == ACloudAccount && FItems[static_cast<size_t>(i)].Key == AKey)
            return i;
    return -1;
}

// Short and long hits are each in TOrder's order already, which std::merge requires, so the result
// has that order without another sort.
std::vector<int> TSchedulerEvents::Overlapping(qint64 AFrom, qint64 ATo) const
{
    std::vector<int> shortHits = OverlappingShort(AFrom, ATo);
    std::vector<int> longHits = OverlappingLong(AFrom, ATo);
    if (longHits.empty())
        return shortHits;
    std::vector<int> merged(shortHits.size() + longHits.size());
    std::merge(shortHits.begin(), shortHits.end(), longHits.begin(), longHits.end(), merged.begin(), TOrder{&FItems});
    return merged;
}

// An empty or reversed window gives no hits. The lower bound is moved back only when the
// subtraction cannot pass the smallest qint64, so a window open to the far past works too.
std::vector<int> TSchedulerEvents::OverlappingShort(qint64 AFrom, qint64 ATo) const
{
    std::vector<int> shortHits;
    if (ATo <= AFrom)
        return shortHits;
    // A short event reaching the window starts at most the longest short
    // duration before it.
    const qint64 lowest = AFrom > std::numeric_limits<qint64>::min() + FMaxShortDuration ? AFrom - FMaxShortDuration
                                                                                         : AFrom;
    // With a longest short event of two hours and a window from 10:00, the scan starts at 08:00.
    // An event of 8:30-9:00 is then visited as well, which is why each candidate still goes
    // through Touches.
    auto first = std::lower_bound(FShortStarts.begin(), FShortStarts.end(), lowest);
    for (auto it = first; it != FShortStarts.end() && *it < ATo; ++it) {
        // The distance from the beginning is the position shared with FShortByStart.
        const int index = FShortByStart[static_cast<size_t>(it - FShortStarts.begin())];
        if (Touches(FItems[static_cast<size_t>(index)], AFrom, ATo))
            shortHits.push_back(index);
    }
    return shortHits;
}

// Tests every long event, since their lengths have no upper bound that could narrow a search. The
// hits keep FLong's sorted order.
std::vector<int> TSchedulerEvents::OverlappingLong(qint64 AFrom, qint64 ATo) const
{
    std::vector<int> longHits;
    if (ATo <= AFrom)
        return longHits;
    for (int index : FLong)
        if (Touches(FItems[static_cast<size_t>(index)], AFrom, ATo))
            longHits.push_back(index);
    return longHits;
}

// ---------------------------------------------------------------- options

TSchedulerOptions TSchedulerOptions::FromTaskOptions(const TProjectTaskOptions& AOptions, Qt::DayOfWeek ALocaleFirstDay)
{
    TSchedulerOptions o;
    static const int scales[] = {60, 30, 15, 10, 6, 5};
    const int scale = static_cast<int>(AOptions.DayViewTimeScale());
    // The stored setting is a position in the table, so 0 means 60 minutes and 5 means 5 minutes.
    // A value outside the table falls back to 30.
    o.TimeScaleMinutes = scale >= 0 && scale <= 5 ? scales[scale] : 30;
    o.TimeRulerMinutes = AOptions.DayViewTimeRulerMinutes();
    o.WorkTimeOnly = AOptions.DayViewWorkTimeOnly();
    const QTime begin = AOptions.DayViewWorkTimeBeginTime(), end = AOptions.DayViewWorkTimeEndTime();
    // Minutes since midnight; an invalid time falls back to 9:00, and the end below to 17:00.
    o.WorkBeginMinute = begin.isValid() ? begin.hour() * 60 + begin.minute() : 9 * 60;
    o.WorkEndMinute = end.isValid() ? end.hour() * 60 + end.minute() : 17 * 60;
    // Monday comes first, because IsWorkDay indexes with dayOfWeek() - 1.
    o.WorkDays = {AOptions.WorkWeekMon(), AOptions.WorkWeekTues(),  AOptions.WorkWeekWed(), AOptions.WorkWeekThurs(),
                  AOptions.WorkWeekFriday(), AOptions.WorkWeekSat(), AOptions.WorkWeekSun()};
    // 1..7 are Sunday .. Saturday; 0 is the system's choice.
    const int startOfWeek = AOptions.StartOfWeek();
    // Qt counts Monday as 1 and Sunday as 7, so 1 becomes 7, 2 becomes 1 and 7 becomes 6.
    if (startOfWeek >= 1 && startOfWeek <= 7)
        o.FirstDayOfWeek = static_cast<Qt::DayOfWeek>(startOfWeek == 1 ? 7 : startOfWeek - 1);
    else
        o.FirstDayOfWeek = ALocaleFirstDay;
    o.TimeGridMajorUnit = AOptions.TimeGridMajorUnit();
    o.TimeGridMinorUnit = AOptions.TimeGridMinorUnit();
    o.TimeGridMinorUnitWidth = AOptions.TimeGridMinorUnitWidth();
    o.ShowLunar = AOptions.CalendarShowLunar();
    return o.Clamped();
}

// Returns a copy in the ranges the layout relies on: a time scale that divides the hour, a work
// end after its begin, a real first weekday and a minor unit no larger than the major one.
// Clamping an already clamped copy changes nothing.
TSchedulerOptions TSchedulerOptions::Clamped() const
{
    TSchedulerOptions o = *this;
    switch (o.TimeScaleMinutes) {
    case 60: case 30: case 15: case 10: case 6: case 5: break;
    default: o.TimeScaleMinutes = 30; break;
    }
    o.WorkBeginMinute = std::clamp(o.WorkBeginMinute, 0, 24 * 60 - 1);
    o.WorkEndMinute = std::clamp(o.WorkEndMinute, 0, 24 * 60);
    // Work hours that are empty or pass midnight run to the end of the day: 22:00 to 6:00 is 1320
    // to 360 and becomes 1320 to 1440.
    if (o.WorkEndMinute <= o.WorkBeginMinute)
        o.WorkEndMinute = 24 * 60;
    if (o.FirstDayOfWeek < Qt::Monday || o.FirstDayOfWeek > Qt::Sunday)
        o.FirstDayOfWeek = Qt::Monday;
    if (o.TimeGridMajorUnit < guHour || o.TimeGridMajorUnit > guYear)
        o.TimeGridMajorUnit = guDay;
    // Comes after the major unit is settled, as that is its upper limit.
    o.TimeGridMinorUnit = std::clamp(o.TimeGridMinorUnit, 0, o.TimeGridMajorUnit);
    // The width is a divisor for the seconds per pixel, so it must stay above zero.
    o.TimeGridMinorUnitWidth = std::max(10, o.TimeGridMinorUnitWidth);
    return o;
}

// The validity test comes first because an invalid QDate has weekday 0, which would index before
// the array.
bool TSchedulerOptions::IsWorkDay(const QDate& ADate) const
{
    return ADate.isValid() && WorkDays[static_cast<size_t>(ADate.dayOfWeek() - 1)];
}

bool TSchedulerOptions::AnyWorkDay() const
{
    return std::any_of(WorkDays.begin(), WorkDays.end(), [](bool b) { return b; });
}

// ---------------------------------------------------------------- views

QDate TSchedulerLayout::WeekStart(const QDate& ADate, const TSchedulerOptions& AOptions)
{
    if (!ADate.isValid())
        return {};
    // Days back to the week's first day; adding 7 keeps the remainder from going negative. With
    // Sunday (7) first, a Wednesday gives (3 - 7 + 7) % 7 = 3.
    const int offset = (ADate.dayOfWeek() - static_cast<int>(AOptions.FirstDayOfWeek) + 7) % 7;
    return ADate.addDays(-offset);
}

// The dates a view shows, in ascending order. It is empty for an invalid anchor and for the time
// grid, which works from GridStart instead.
QList<QDate> TSchedulerLayout::VisibleDays(const TSchedulerView& AView, const TSchedulerOptions& AOptions)
{
    QList<QDate> days;
    if (!AView.Anchor.isValid())
        return days;
    switch (AView.View) {
    case cdvDay: {
        // The selection may hold invalid dates, repeats and any order. Sorting must precede
        // std::unique, which drops neighbouring duplicates only.
        for (const QDate& d : AView.SelectedDays)
            if (d.isValid())
                days << d;
        std::sort(days.begin(), days.end());
        days.erase(std::unique(days.begin(), days.end()), days.end());
        if (days.isEmpty())
            days << AView.Anchor;
        break;
    }
    case cdvWorkWeek:
        days = WorkDaysOfWeek(AView.Anchor, AOptions);
        break;
    case cdvWeek: {
        const QDate first = WeekStart(AView.Anchor, AOptions);
        for (int i = 0; i < 7; ++i)
            days << first.addDays(i);
        break;
    }
    // Six full weeks whatever the month's length, because LayoutMonth divides the height by six. A
    // month whose first day is a Thursday begins three cells earlier when weeks start on Monday.
    case cdvMonth: {
        const QDate first = WeekStart(QDate(AView.Anchor.year(), AView.Anchor.month(), 1), AOptions);
        for (int i = 0; i < 42; ++i)
            days << first.addDays(i);
        break;
    }
    default:
        break;
    }
    return days;
}

QString SchedulerDayHeader(const QDate& ADate, bool AShowLunar)
{
    if (!ADate.isValid())
        return {};
    QString text = QStringLiteral("%1月%2日 %3").arg(ADate.month()).arg(ADate.day()).arg(LongDayName(ADate));
    // The format itself has no comma, so one can come only from the day name; in that case the
    // lunar text is not appended.
    if (AShowLunar && !text.contains(QLatin1Char(','))) {
        const QString lunar = GetLunarDayText(ADate);
        if (!lunar.isEmpty())
            text += QStringLiteral(", ") + lunar;
    }
    return text;
}

namespace {

// Needs at least one day, since the first and last are read directly. Bars are placed before
// anything in the body, because the height of their band decides where the slots, columns and
// boxes begin.
void LayoutDayColumns(TSchedulerLayoutResult& r, const TSchedulerEvents& events, const QList<QDate>& days,
                      const TSchedulerOptions& o, const QSizeF& viewport)
{
    const TSchedulerMetrics& m = r.Metrics;
    const int scale = o.TimeScaleMinutes;
    r.MinutesPerSlot = scale;
    // The visible hours widen to whole slots: work from 8:30 to 17:15 at a 60-minute scale shows
    // 8:00 to 18:00.
    const int beginMinute = o.WorkTimeOnly ? o.WorkBeginMinute / scale * scale : 0;
    const int endMinute = o.WorkTimeOnly ? std::min(24 * 60, (o.WorkEndMinute + scale - 1) / scale * scale) : 24 * 60;
    r.Slots.reserve((endMinute - beginMinute) / scale + 1);
    for (int minute = beginMinute; minute < endMinute; minute += scale) {
        TSchedulerSlot slot;
        slot.StartMinute = minute;
        slot.Minutes = scale;
        slot.RulerText = RulerText(minute, o.TimeRulerMinutes);
        // Judged by the slot's first minute, so the 8:00 slot in that case is not marked as work
        // time.
        slot.WorkTime = minute >= o.WorkBeginMinute && minute < o.WorkEndMinute;
        r.Slots << slot;
    }
    const int n = static_cast<int>(days.size());
    // At least one pixel, even when the viewport is narrower than the ruler.
    const double columnWidth = std::max(1.0, (viewport.width() - m.RulerWidth) / std::max(1, n));
    auto columnX = [&](int i) { return m.RulerWidth + i * columnWidth; };

    // Events of a day or longer: bars above the columns, one row each where
    // they would overlap.
    const qint64 firstSecond = SchedulerDateToSeconds(days.front());
    const qint64 lastSecond = SchedulerDateToSeconds(days.back()) + SchedulerSecondsPerDay;
    std::vector<qint64> rowEnds; // last column used per row
    // Hits arrive ordered by start, which lets each row be described by the last column it uses.
    for (int index : events.OverlappingLong(firstSecond, lastSecond)) {
        const TSchedulerEvent& e = events.At(index);
        const qint64 finish = TSchedulerEvents::LayoutFinish(e);
        int first = -1, last = -1;
        for (int i = 0; i < n; ++i) {
            const qint64 dayStart = SchedulerDateToSeconds(days[i]);
            // A finish at midnight does not reach into the day that begins there, so a 24-hour
            // event from midnight takes one column.
            if (e.Start < dayStart + SchedulerSecondsPerDay && finish > dayStart) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first < 0)
            continue; // it falls on a day the work week hides
        size_t row = 0;
        // Columns are inclusive, so a bar ending in column 2 blocks its row for another starting
        // in column 2; column 3 is free.
        while (row < rowEnds.size() && rowEnds[row] >= first)
            ++row;
        if (row == rowEnds.size())
            rowEnds.push_back(last);
        else
            rowEnds[row] = last;
        TSchedulerEventBox bar;
        bar.Event = index;
        bar.Lane = static_cast<int>(row);
        bar.Rect = QRectF(columnX(first), m.HeaderHeight + static_cast<double>(row) * m.BarHeight,
                          columnX(last) + columnWidth - columnX(first), m.BarHeight);
        // Compared with the shown days at the bar's ends, so a bar cut off by the edge of the view
        // is marked as continuing.
        bar.ContinuesBefore = e.Start < SchedulerDateToSeconds(days[first]);
        bar.ContinuesAfter = finish > SchedulerDateToSeconds(days[last]) + SchedulerSecondsPerDay;
        r.Bars.push_back(bar);
    }
    // Zero without long events, and the body then starts directly under the header.
    r.BarBandHeight = static_cast<double>(rowEnds.size()) * m.BarHeight;
    const double bodyTop = m.HeaderHeight + r.BarBandHeight;
    const double bodyHeight = static_cast<double>(r.Slots.size()) * m.SlotHeight;
    for (int i = 0; i < r.Slots.size(); ++i)
        r.Slots[i].Top = bodyTop + i * m.SlotHeight;

    const qint64 slotSeconds = static_cast<qint64>(scale) * 60;
    // Timed events: each part inside the visible hours of the day,
    // stretched to whole slots, in lanes where they overlap. Every day's
    // parts are found first, so the boxes are stored without growing.
    std::vector<std::vector<TLaneItem>> dayItems(static_cast<size_t>(n));
    size_t boxCount = 0;
    for (int i = 0; i < n; ++i) {
        const qint64 windowStart = SchedulerDateToSeconds(days[i]) + beginMinute * 60;
        const qint64 windowEnd = SchedulerDateToSeconds(days[i]) + endMinute * 60;
        std::vector<TLaneItem>& items = dayItems[static_cast<size_t>(i)];
        // Only short events, as long ones are already bars. An event from 23:00 to 1:00 gets a
        // part in both days when those hours are shown.
        const std::vector<int> hits = events.OverlappingShort(windowStart, windowEnd);
        items.reserve(hits.size());
        for (int index : hits) {
            const TSchedulerEvent& e = events.At(index);
            const qint64 finish = TSchedulerEvents::LayoutFinish(e);
            const qint64 from = std::max(e.Start, windowStart);
            const qint64 to = std::min(finish, windowEnd);
            // Rounds the start down and the finish below up to slot borders: at 30 minutes,
            // 9:10-9:40 becomes 9:00-10:00.
            const qint64 slotFrom = windowStart + FloorDiv(from - windowStart, slotSeconds) * slotSeconds;
            qint64 slotTo = windowStart + FloorDiv(to - windowStart + slotSeconds - 1, slotSeconds) * slotSeconds;
            // This happens when a zero-length event sits right on a slot border; at 9:10 the
            // rounding alone already gives 9:00-9:30.
            if (slotTo <= slotFrom)
                slotTo = slotFrom + slotSeconds; // zero length: one slot
            // Caps the part at the visible end but leaves at least one slot, which keeps the
            // finish after the start as TLaneItem requires.
            items.push_back({index, slotFrom, std::min(slotTo, std::max(windowEnd, slotFrom + slotSeconds))});
        }
        boxCount += items.size();
    }
    r.Boxes.reserve(boxCount);
    for (int i = 0; i < n; ++i) {
        TSchedulerDay day;
        day.Date = days[i];
        day.WorkDay = o.IsWorkDay(day.Date);
        day.LunarText = o.ShowLunar ? GetLunarDayText(day.Date) : QString();
        day.Header = SchedulerDayHeader(day.Date, o.ShowLunar);
        day.HeaderRect = QRectF(columnX(i), 0, columnWidth, m.HeaderHeight);
        day.BodyRect = QRectF(columnX(i), bodyTop, columnWidth, bodyHeight);
        r.Days << day;

        const qint64 windowStart = SchedulerDateToSeconds(day.Date) + beginMinute * 60;
        const qint64 windowEnd = SchedulerDateToSeconds(day.Date) + endMinute * 60;
        std::vector<TLaneItem>& items = dayItems[static_cast<size_t>(i)];
        // Rounding to slots can change the order. At 30 minutes, 9:00-9:30 and 9:10-11:00 both
        // start at 9:00, and the second is now the longer one and must go first.
        std::stable_sort(items.begin(), items.end(), [](const TLaneItem& a, const TLaneItem& b) {
            if (a.Start != b.Start)
                return a.Start < b.Start;
            return a.Finish - a.Start > b.Finish - b.Start;
        });
        // Per cluster, so that an overlap in the morning does not narrow the boxes of the
        // afternoon.
        AssignLanes(items, true);
        for (const TLaneItem& item : items) {
            const TSchedulerEvent& e = events.At(item.Event);
            TSchedulerEventBox box;
            box.Event = item.Event;
            box.Lane = item.Lane;
            box.LaneCount = item.LaneCount;
            const double laneWidth = columnWidth / item.LaneCount;
            // The cast avoids integer division. With 30-minute slots and a window from midnight,
            // 9:00 lies 18 slot heights below the body's top.
            const double top = bodyTop + static_cast<double>(item.Start - windowStart) / slotSeconds * m.SlotHeight;
            const double height = static_cast<double>(item.Finish - item.Start) / slotSeconds * m.SlotHeight;
            box.Rect = QRectF(columnX(i) + item.Lane * laneWidth, top, laneWidth, height);
            // Taken from the event's own times, not the stretched ones, so rounding alone does not
            // mark an event as continuing.
            box.ContinuesBefore = e.Start < windowStart;
            box.ContinuesAfter = TSchedulerEvents::LayoutFinish(e) > windowEnd;
            r.Boxes.push_back(box);
        }
    }
    // The height follows from the slots, so it can be more or less than the viewport's.
    r.Content = QRectF(0, 0, viewport.width(), bodyTop + bodyHeight);
}

// Expects the 42 days of VisibleDays, seven to a row. Events are first sorted into days, then each
// cell takes as many lines as its height allows. An event over several days has a line in each
// cell, possibly at a different height.
void LayoutMonth(TSchedulerLayoutResult& r, const TSchedulerEvents& events, const QList<QDate>& days,
                 const TSchedulerView& view, const TSchedulerOptions& o, const QSizeF& viewport)
{
    const TSchedulerMetrics& m = r.Metrics;
    const double cellWidth = std::max(1.0, viewport.width() / 7);
    const double cellHeight = std::max(m.CellDateHeight, (viewport.height() - m.HeaderHeight) / 6);
    // Whole lines below the date: a cell of 100 with a date row of 20 and lines of 18 holds
    // floor(80 / 18) = 4.
    const int capacity = std::max(0, static_cast<int>(std::floor((cellHeight - m.CellDateHeight) / m.BarHeight)));
    const qint64 firstSecond = SchedulerDateToSeconds(days.front());
    const int dayCount = static_cast<int>(days.size());

    std::vector<std::vector<int>> perDay(static_cast<size_t>(dayCount));
    for (int index : events.Overlapping(firstSecond, firstSecond + dayCount * SchedulerSecondsPerDay)) {
        const TSchedulerEvent& e = events.At(index);
        const qint64 finish = TSchedulerEvents::LayoutFinish(e);
        // The last day an event covers: a finish at midnight ends the day before.
        const qint64 lastCovered = finish > e.Start ? finish - 1 : e.Start;
        // An event that began before the first cell gives a negative day and is cut to cell 0; the
        // last day is limited in the same way.
        const qint64 firstDay = std::max<qint64>(0, FloorDiv(e.Start - firstSecond, SchedulerSecondsPerDay));
        const qint64 lastDay = std::min<qint64>(dayCount - 1, FloorDiv(lastCovered - firstSecond, SchedulerSecondsPerDay));
        for (qint64 d = firstDay; d <= lastDay; ++d)
            perDay[static_cast<size_t>(d)].push_back(index);
    }
    for (int i = 0; i < dayCount; ++i) {
        const QDate date = days[i];
        TSchedulerMonthCell cell;
        cell.Date = date;
        cell.InMonth = date.month() == view.Anchor.month() && date.year() == view.Anchor.year();
        cell.Rect = QRectF((i % 7) * cellWidth, m.HeaderHeight + (i / 7) * cellHeight, cellWidth, cellHeight);
        cell.DayText = date.day() == 1 ? QStringLiteral("%1月%2日").arg(date.month()).arg(date.day())
                                       : QString::number(date.day());
        cell.LunarText = o.ShowLunar ? GetLunarDayText(date) : QString();
        const std::vector<int>& list = perDay[static_cast<size_t>(i)];
        const int total = static_cast<int>(list.size());
        // When not all fit, one line is given up to leave room for the overflow count. With
        // capacity 4 and 6 events, 3 are shown and Overflow is 3.
        const int shown = total <= capacity ? total : std::max(0, capacity - 1);
        cell.Overflow = total - shown;
        const qint64 dayStart = SchedulerDateToSeconds(date);
        cell.Lines.reserve(static_cast<size_t>(shown));
        for (int k = 0; k < shown; ++k) {
            const TSchedulerEvent& e = events.At(list[static_cast<size_t>(k)]);
            TSchedulerEventBox line;
            line.Event = list[static_cast<size_t>(k)];
            line.Lane = k;
            line.Rect = QRectF(cell.Rect.left() + 1, cell.Rect.top() + m.CellDateHeight + k * m.BarHeight,
                               cellWidth - 2, m.BarHeight);
            line.ContinuesBefore = e.Start < dayStart;
            line.ContinuesAfter = TSchedulerEvents::LayoutFinish(e) > dayStart + SchedulerSecondsPerDay;
            cell.Lines.push_back(line);
        }
        TSchedulerDay day;
        day.Date = date;
        day.WorkDay = o.IsWorkDay(date);
        day.LunarText = cell.LunarText;
        day.Header = cell.DayText;
        day.BodyRect = cell.Rect;
        // Only the first week's days carry a header rectangle, one per weekday column.
        if (i < 7) {
            day.HeaderRect = QRectF(i * cellWidth, 0, cellWidth, m.HeaderHeight);
        }
        r.Days << day;
        // The cell is moved away, so this must come after the day has copied its texts and
        // rectangle.
        r.Cells.push_back(std::move(cell));
    }
    r.Content = QRectF(0, 0, viewport.width(), m.HeaderHeight + 6 * cellHeight);
}

// Lays out the time grid: the minor unit and its pixel width fix the scale, both header rows are
// stepped by calendar, and bars are stacked in rows. The visible span follows from the viewport's
// width, not from a list of days.
void LayoutTimeGrid(TSchedulerLayoutResult& r, const TSchedulerEvents& events, const TSchedulerView& view,
                    const TSchedulerOptions& o, const QSizeF& viewport)
{
    const TSchedulerMetrics& m = r.Metrics;
    const int minor = o.TimeGridMinorUnit, major = o.TimeGridMajorUnit;
    const int step = o.TimeScaleMinutes;
    // With days as the minor unit at 50 pixels, one pixel is 86400 / 50 = 1728 seconds, and a
    // viewport of 1000 pixels spans 20 days.
    const double secondsPerPixel = static_cast<double>(UnitNominal(minor, step)) / o.TimeGridMinorUnitWidth;
    r.SecondsPerPixel = secondsPerPixel;
    r.MinutesPerSlot = static_cast<int>(UnitNominal(minor, step) / 60);
    // Rounded down to a minor unit, so the first minor column starts exactly at x = 0.
    const qint64 from = UnitFloor(view.GridStart, minor, step, o);
    const qint64 to = from + static_cast<qint64>(std::ceil(std::max(1.0, viewport.width()) * secondsPerPixel));
    r.GridFrom = from;
    r.GridTo = to;
    auto x = [&](qint64 t) { return static_cast<double>(t - from) / secondsPerPixel; };

    // The last column may reach past the right edge, since columns keep their full length.
    for (qint64 t = from; t < to;) {
        const qint64 next = UnitNext(t, minor, step);
        r.MinorColumns.push_back({t, next, x(t), x(next) - x(t), UnitCaption(t, minor, false)});
        t = next;
    }
    // The major unit holding the left edge may have begun earlier, so its first column can have a
    // negative X.
    for (qint64 t = UnitFloor(from, major, step, o); t < to;) {
        const qint64 next = UnitNext(t, major, step);
        r.MajorColumns.push_back({t, next, x(t), x(next) - x(t), UnitCaption(t, major, true)});
        t = next;
    }
    // The same unit twice would name every column twice.
    r.OneHeaderRow = minor == major;

    // Bars in rows: each takes the first row free at its start; a short
    // event is widened to room for the start of its caption (and its row
    // is chosen with that width, so no bar covers another).
    const qint64 minimal = static_cast<qint64>(std::ceil(std::max(6.0, m.GridBarMinWidth) * secondsPerPixel));
    std::vector<TLaneItem> items;
    for (int index : events.Overlapping(from, to)) {
        const TSchedulerEvent& e = events.At(index);
        // The widened finish serves rows and drawing. At 1728 seconds per pixel a minimum of 60
        // pixels reserves 103680 seconds, 1.2 days.
        const qint64 finish = std::max(TSchedulerEvents::LayoutFinish(e), e.Start + minimal);
        items.push_back({index, e.Start, finish});
    }
    // One cluster for the whole span: these are rows of fixed height, so their number matters and
    // no width is shared out.
    AssignLanes(items, false);
    int rows = 0;
    for (const TLaneItem& item : items) {
        const TSchedulerEvent& e = events.At(item.Event);
        TSchedulerEventBox bar;
        bar.Event = item.Event;
        bar.Lane = item.Lane;
        bar.LaneCount = item.LaneCount;
        // Both ends are cut to the visible span, and the width below stays at least one pixel so
        // that a sliver can still be seen.
        const double left = x(std::max(item.Start, from));
        const double right = x(std::min(item.Finish, to));
        bar.Rect = QRectF(left, m.GridHeaderHeight + item.Lane * m.GridRowHeight, std::max(1.0, right - left),
                          m.GridRowHeight);
        bar.ContinuesBefore = e.Start < from;
        bar.ContinuesAfter = TSchedulerEvents::LayoutFinish(e) > to;
        r.GridBars.push_back(bar);
        rows = std::max(rows, item.Lane + 1);
    }
    r.Content = QRectF(0, 0, viewport.width(), std::max(viewport.height(), m.GridHeaderHeight + rows * m.GridRowHeight));
}

// Finds the box under a point. It walks backwards, so where boxes share a border, which
// QRectF::contains counts as inside both, the later one wins. The vertical flag selects top and
// bottom instead of left and right as the start and finish edges.
TSchedulerHit HitBox(const std::vector<TSchedulerEventBox>& boxes, const QPointF& p, bool vertical, bool edges)
{
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (!it->Rect.contains(p))
            continue;
        TSchedulerHit hit;
        hit.Event = it->Event;
        hit.Kind = TSchedulerHitKind::EventBody;
        if (edges) {
            const double lead = vertical ? p.y() - it->Rect.top() : p.x() - it->Rect.left();
            const double trail = vertical ? it->Rect.bottom() - p.y() : it->Rect.right() - p.x();
            const double size = vertical ? it->Rect.height() : it->Rect.width();
            // Below 12 pixels no edges are offered; otherwise the two strips would leave too
            // little of the middle for grabbing the body.
            if (size >= 3 * EdgePixels) {
                // A side where the event continues is just the cut of the view and not its real
                // start, so it stays part of the body. The finish is treated likewise.
                if (lead < EdgePixels && !it->ContinuesBefore)
                    hit.Kind = TSchedulerHitKind::EventStartEdge;
                else if (trail <= EdgePixels && !it->ContinuesAfter)
                    hit.Kind = TSchedulerHitKind::EventFinishEdge;
            }
        }
        return hit;
    }
    return {};
}

} // namespace

TSchedulerLayoutResult TSchedulerLayout::Layout(const TSchedulerEvents& AEvents, const TSchedulerView& AView,
                                                const TSchedulerOptions& AOptions, const QSizeF& AViewport,
                                                const TSchedulerMetrics& AMetrics)
{
    // The routines divide by the scale and the unit width, so they must get the clamped copy.
    const TSchedulerOptions o = AOptions.Clamped();
    TSchedulerLayoutResult r;
    r.View = AView.View;
    r.Metrics = AMetrics;
    r.MinutesPerSlot = o.TimeScaleMinutes;
    // Handled before the day list, which is empty for this view and would end the layout early.
    if (AView.View == cdvTimeGrid) {
        LayoutTimeGrid(r, AEvents, AView, o, AViewport);
        return r;
    }
    const QList<QDate> days = VisibleDays(AView, o);
    // An invalid anchor yields a result with the view and metrics but no cells, columns or boxes.
    if (days.isEmpty())
        return r;
    if (AView.View == cdvMonth)
        LayoutMonth(r, AEvents, days, AView, o, AViewport);
    else if (IsDayColumnView(AView.View))
        LayoutDayColumns(r, AEvents, days, o, AViewport);
    return r;
}

// An index outside the slots gives 0, which is also a real time, so callers that need to tell them
// apart must check the index first.
qint64 TSchedulerLayout::SlotStart(const TSchedulerLayoutResult& ALayout, const QDate& ADate, int ASlot)
{
    if (ASlot < 0 || ASlot >= ALayout.Slots.size())
        return 0;
    return SchedulerDateToSeconds(ADate) + static_cast<qint64>(ALayout.Slots[ASlot].StartMinute) * 60;
}

// Events are tested before the background in every view, so a point on an event reports the event.
// The date and time beneath it are filled in as well for the month and, where the point meets a
// slot, for the day columns.
TSchedulerHit TSchedulerLayout::HitTest(const TSchedulerLayoutResult& ALayout, const QPointF& APoint,
                                        const TSchedulerEvents& AEvents)
{
    Q_UNUSED(AEvents);
    const TSchedulerMetrics& m = ALayout.Metrics;
    if (ALayout.View == cdvTimeGrid) {
        // An event hit here returns with what HitBox filled in; the column lookup below is for
        // empty space.
        TSchedulerHit hit = HitBox(ALayout.GridBars, APoint, false, true);
        if (hit.Kind != TSchedulerHitKind::None)
            return hit;
        if (APoint.y() < m.GridHeaderHeight || APoint.y() >= ALayout.Content.bottom())
            return {};
        for (const TSchedulerGridColumn& c : ALayout.MinorColumns)
            if (APoint.x() >= c.X && APoint.x() < c.X + c.Width) {
                hit.Kind = TSchedulerHitKind::GridColumn;
                hit.Time = c.Start;
                hit.Date = SchedulerSecondsToDate(c.Start);
                return hit;
            }
        return {};
    }
    if (ALayout.View == cdvMonth) {
        for (const TSchedulerMonthCell& cell : ALayout.Cells) {
            if (!cell.Rect.contains(APoint))
                continue;
            TSchedulerHit hit = HitBox(cell.Lines, APoint, false, false);
            if (hit.Kind == TSchedulerHitKind::None)
                hit.Kind = TSchedulerHitKind::MonthCell;
            hit.Date = cell.Date;
            hit.Time = SchedulerDateToSeconds(cell.Date);
            return hit;
        }
        return {};
    }
    // Bars offer no edges, while boxes offer them at top and bottom.
    TSchedulerHit hit = HitBox(ALayout.Bars, APoint, false, false);
    if (hit.Kind == TSchedulerHitKind::None)
        hit = HitBox(ALayout.Boxes, APoint, true, true);
    // The column is chosen by x alone with a half-open test, so a border belongs to one day. A bar
    // across several days thus reports the day under the pointer.
    for (const TSchedulerDay& day : ALayout.Days) {
        if (APoint.x() < day.HeaderRect.left() || APoint.x() >= day.HeaderRect.right())
            continue;
        hit.Date = day.Date;
        if (hit.Kind == TSchedulerHitKind::None && day.HeaderRect.contains(APoint)) {
            hit.Kind = TSchedulerHitKind::DayHeader;
            hit.Time = SchedulerDateToSeconds(day.Date);
        }
        if (day.BodyRect.contains(APoint) || hit.Kind == TSchedulerHitKind::EventBody
            || hit.Kind == TSchedulerHitKind::EventStartEdge || hit.Kind == TSchedulerHitKind::EventFinishEdge) {
            // Negative above the body, as for a point on a bar; slot and time then keep their
            // initial values.
            const int slot = static_cast<int>(std::floor((APoint.y() - day.BodyRect.top()) / m.SlotHeight));
            if (slot >= 0 && slot < ALayout.Slots.size()) {
                hit.Slot = slot;
                hit.Time = SlotStart(ALayout, day.Date, slot);
                if (hit.Kind == TSchedulerHitKind::None)
                    hit.Kind = TSchedulerHitKind::Slot;
            }
        }
        break;
    }
    return hit;
}

// Turns two hits into one span that covers both ends, whichever was hit first. Each hit counts
// with its own length. If either has none, such as an event in the month view, the result is false
// and the outputs stay untouched.
bool TSchedulerLayout::SelectionTimes(const TSchedulerLayoutResult& ALayout, const TSchedulerHit& AFrom,
                                      const TSchedulerHit& ATo, qint64& AStart, qint64& AFinish)
{
    auto length = [&](const TSchedulerHit& h) -> qint64 {
        // A point over an event of a day column still names its slot.
        if (h.Slot >= 0 && h.Slot < ALayout.Slots.size())
            return static_cast<qint64>(ALayout.Slots[h.Slot].Minutes) * 60;
        switch (h.Kind) {
        case TSchedulerHitKind::MonthCell:
        case TSchedulerHitKind::DayHeader:
            return SchedulerSecondsPerDay;
        case TSchedulerHitKind::GridColumn:
            // The length comes from the column itself because months, quarters and years differ in
            // length.
            for (const TSchedulerGridColumn& c : ALayout.MinorColumns)
                if (c.Start == h.Time)
                    return c.Finish - c.Start;
            return 0;
        default:
            return 0;
        }
    };
    const qint64 a = length(AFrom), b = length(ATo);
    if (a <= 0 || b <= 0)
        return false;
    // Dragging from the 11:00 slot back to the 9:00 slot at 30 minutes gives 9:00 to 11:30, so the
    // slot where the drag began stays included.
    AStart = std::min(AFrom.Time, ATo.Time);
    AFinish = std::max(AFrom.Time + a, ATo.Time + b);
    return true;
}

// ---------------------------------------------------------------- moves

TSchedulerTimes SchedulerMove(const TSchedulerEvent& AEvent, int ASlots, int AMinutesPerSlot)
{
    // Widened before multiplying, so large moves do not overflow int. Both ends shift alike, which
    // keeps the length.
    const qint64 delta = static_cast<qint64>(ASlots) * AMinutesPerSlot * 60;
    return {AEvent.Start + delta, TSchedulerEvents::LayoutFinish(AEvent) + delta};
}

TSchedulerTimes SchedulerResizeFinish(const TSchedulerEvent& AEvent, int ASlots, int AMinutesPerSlot)
{
    const qint64 slot = static_cast<qint64>(std::max(1, AMinutesPerSlot)) * 60;
    const qint64 finish = TSchedulerEvents::LayoutFinish(AEvent) + static_cast<qint64>(ASlots) * slot;
    // At least one slot remains: 9:00-10:00 shortened by three 30-minute slots would end at 8:30
    // and is held at 9:30.
    return {AEvent.Start, std::max(finish, AEvent.Start + slot)};
}

TSchedulerTimes SchedulerResizeStart(const TSchedulerEvent& AEvent, int ASlots, int AMinutesPerSlot)
{
    const qint64 slot = static_cast<qint64>(std::max(1, AMinutesPerSlot)) * 60;
    const qint64 finish = TSchedulerEvents::LayoutFinish(AEvent);
    const qint64 start = AEvent.Start + static_cast<qint64>(ASlots) * slot;
    // Also covers events shorter than a slot. The start may move earlier but not later: at 30
    // minutes, a zero-length event at 9:00 becomes 9:00-9:30 for one slot forward and 8:30-9:00
    // for one slot back.
    if (finish - AEvent.Start < slot) // a zero-length event grows one slot first
        return {std::min(start, AEvent.Start), std::max(finish, std::min(start, AEvent.Start) + slot)};
    // The finish stays fixed and the start halts one slot before it: 9:00-10:00 moved by three
    // 30-minute slots starts at 9:30.
    return {std::min(start, finish - slot), finish};
}

TSchedulerTaskDates SchedulerApplyMove(const TSchedulerTaskDates& ABefore, const TSchedulerTimes& ANew)
{
    // The smallest qint64 marks a missing date.
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    TSchedulerTaskDates after = ABefore;
    after.StartDT = ANew.Start;
    // The new finish goes into the date that already served as one. EndDT is preferred and also
    // filled when both are missing; ScheduleDT changes only when it is the sole one set, and
    // otherwise keeps its value.
    if (ABefore.EndDT != none || ABefore.ScheduleDT == none)
        after.EndDT = ANew.Finish;
    else
        after.ScheduleDT = ANew.Finish;
    return after;
}

// ---------------------------------------------------------------- view rules

QDate SchedulerAnchorDate(TCalendarView ACurrent, const QDate& ASelectionStart, const QDate& AToday)
{
    // The week view ignores the selection and goes to today.
    if (ACurrent == cdvWeek)
        return AToday;
    // The empty date of the interface (and anything before it) is no date.
    if (!ASelectionStart.isValid() || ASelectionStart <= QDate(1899, 12, 30))
        return AToday;
    return ASelectionStart;
}

// Builds a fresh view state around the anchor. GridStart is set for every view, although just the
// time grid reads it, and the work week selects all its days instead of the anchor alone.
TSchedulerView SchedulerSwitchView(TCalendarView ANew, const QDate& AAnchor, const TSchedulerOptions& AOptions)
{
    TSchedulerView view;
    view.View = ANew;
    view.Anchor = AAnchor;
    view.SelectedDays = {AAnchor};
    view.GridStart = SchedulerDateToSeconds(AAnchor);
    if (ANew == cdvWorkWeek)
        view.SelectedDays = WorkDaysOfWeek(AAnchor, AOptions.Clamped());
    return view;
}

// True when a day view is showing inside a frame still set to month, with exactly one day
// selected.
bool SchedulerDayFromMonth(TCalendarView AFrameView, TCalendarView ASchedulerView, int ASelectedDays)
{
    return ASchedulerView == cdvDay && AFrameView == cdvMonth && ASelectedDays == 1;
}

TSchedulerView SchedulerNavigatorSelect(const TSchedulerView& AView, const QDate& ADate, const TSchedulerOptions& AOptions)
{
    // An invalid date leaves the view as it was.
    if (!ADate.isValid())
        return AView;
    TSchedulerView view = AView;
    view.Anchor = ADate;
    switch (AView.View) {
    case cdvWorkWeek:
        view.SelectedDays = WorkDaysOfWeek(ADate, AOptions.Clamped());
        break;
    // Only the time grid moves its start; the other views keep the GridStart they had.
    case cdvTimeGrid:
        view.GridStart = SchedulerDateToSeconds(ADate);
        view.SelectedDays = {ADate};
        break;
    default:
        view.SelectedDays = {ADate};
        break;
    }
    return view;
}
