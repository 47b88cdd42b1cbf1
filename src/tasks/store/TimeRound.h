#pragma once
// Which rows a task list shows (TDataViewType), and the date windows of
// the time-range commands of the project and next-action workspaces
// (TTimeRound).
//
// - Every window is a begin at 00:00 of its first day and an end at the
//   last millisecond (23:59:59.999) of its last day, both naive local
//   wall-clock times marked Qt::UTC, as stored times are (read them through
//   date() and time(), or DateTimeToSeconds).
// - "Today" is the date of the clock TTimeRound was made with (the
//   program's clock seam by default), read once per call, so one call never
//   straddles midnight.
// - Weeks run Monday to Sunday, whatever the calendar's start-of-week
//   option says.
// - The custom window is the user's two dates (FromDates); its dialog opens
//   on 1 January of this year and today (CustomDefaults).
//
// Pure: no database, no window. Any thread.
#include "tasks/store/DataMgr.TaskDefine.h"

#include <QDate>
#include <QDateTime>

#include <optional>

namespace Platform {
class IClock;
}

// Which rows the work-breakdown list, the next-action list and the
// time-range quadrants show.
enum TDataViewType : int {
    dvtNone = 0,
    dvtActive = 1,      // statuses 0 to 4
    dvtCompleted = 2,   // completed and cancelled
    dvtAll = 3,
    dvtTimeRound = 4,   // rows whose dates touch a window
};

// The status set of a view by status (active or completed); nullopt for
// the others, which do not filter by status.
std::optional<TProjectTaskStatusSet> DataViewStatusSet(TDataViewType type);

// The ten time-range commands, in the order of their menus.
enum class TTimeRoundKind : int {
    Yesterday,      // 昨天
    Today,          // 今天
    Tomorrow,       // 明天
    After7Days,     // 随后七天: today and the six days after
    Week,           // 本周
    LastWeek,       // 上周: the week that holds the date seven days ago
    Month,          // 本月
    LastMonth,      // 上月: the month that holds the date one month ago
    Year,           // 今年
    Custom,         // 自定义时间范围: the dialog's dates
};

struct TTimeWindow {
    QDateTime Begin;
    QDateTime End;
    bool operator==(const TTimeWindow&) const = default;
};

class TTimeRound {
public:
    // The clock must outlive the object.
    explicit TTimeRound(const Platform::IClock& clock);
    // The program's clock seam as it is at each call.
    TTimeRound();

    // The window of a command; for Custom the dialog's defaults, which the
    // dialog turns into a window (FromDates).
    TTimeWindow Window(TTimeRoundKind kind) const;
    // Window of a command on a given day (no clock).
    static TTimeWindow WindowOn(TTimeRoundKind kind, const QDate& today);

    // The dates the custom-range dialog opens with: 1 January of this year
    // and today, both at 00:00.
    TTimeWindow CustomDefaults() const;
    // The window from the first day's 00:00 to the last day's last
    // millisecond; nullopt when a date is invalid or last is before first.
    static std::optional<TTimeWindow> FromDates(const QDate& first, const QDate& last);

    static QDateTime StartOfDay(const QDate& date);
    static QDateTime EndOfDay(const QDate& date);

private:
    QDate Today() const;

    const Platform::IClock* FClock = nullptr;
};
