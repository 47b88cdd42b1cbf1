#pragma once
// Class functions shared by the workspaces: pinyin matching, the display
// text of an estimated time and the date windows of the contact-record views.
#include "core/Form.FormDefine.h"

#include <QDateTime>
#include <QString>

#include <climits>
#include <optional>

// The zero date-time (1899-12-30 00:00) that stands for "no date" in the
// begin and end of a date window.
QDateTime ZeroDateTime();

class TPublicFunc {
public:
    // True when the search text occurs in the pinyin initials of the text
    // (ASCII letters folded to upper case); an empty search text gives False.
    static bool MatchPY(const QString& ASubText, const QString& AText);

    // A number of minutes as text: "45分", "1小时30分", "1天1小时"; empty for
    // 0 and below.
    static QString GetEstimatedTimeDisplay(int AValue);
    // The minutes of a duration written as the program writes durations:
    // the bare number of minutes ("25", " 7 "), or numbers each followed by
    // a unit word, days before hours before minutes, each unit once
    // ("25分", "2小时", "1天21小时", "1小时30分钟"; blanks between the parts
    // are allowed). The unit words are the interface texts of both displays
    // of minutes (GetEstimatedTimeDisplay's 分/小时/天 and the template
    // list's 分钟/小时), compared without regard to ASCII case; digits may be
    // full width. An empty text is 0 (no duration). Anything else - other
    // words or abbreviations ("2h"), a sign, a fraction, units out of
    // order, more minutes than MaxEstimatedTime - is none (nullopt);
    // ATooLong, when given, tells whether the text was a duration written
    // as above but longer than MaxEstimatedTime ("99999999999").
    // ParseEstimatedTime(GetEstimatedTimeDisplay(m)) == max(m, 0).
    static std::optional<int> ParseEstimatedTime(const QString& AText, bool* ATooLong = nullptr);
    // The longest duration, in minutes (what an int holds: 1491308天2小时7分).
    static constexpr int MaxEstimatedTime = INT_MAX;

    // The date window of a contact-record filter node, from today's date.
    // Both ends are inclusive; the end of a day is 23:59:59.999. The values
    // are naive local wall-clock times marked as Qt::UTC (as stored times
    // are, see the stored-seconds helpers): read them
    // through date() and time(), or toSecsSinceEpoch() for stored seconds.
    // Group heads, lctLCNoRecord and unknown values give ZeroDateTime twice.
    static void GetConnectListNodeTypeTimeRound(TContactConnectListNodeType AValue,
                                                QDateTime& ABeginDT, QDateTime& AEndDT);
};
