#pragma once
// Shared helper functions of the calendar settings and recurrence rules.
#include "core/DataMgr.DataDefine.h"

#include <QDate>
#include <QString>
#include <QStringList>

// Captions of the calendar settings; the empty text for a value outside
// the range.
// Time-grid scale unit: 0 hour, 1 day, 2 week, 3 month, 4 quarter, 5 year.
QString GetTimeGridUnitCaption(int AUnit);
// Minutes per row of the day view.
QString GetCalendarTimeScaleCaption(TCalendarTimeScale AScale);
// First day of the week: 0 the system's setting, 1 Sunday ... 7 Saturday.
QString GetWeekStartCaption(int AWeekStart);

class TBaseFunc {
public:
    // The AWeekNo-th (1..4) weekday AWeekDay of AMonth's month, or with
    // AWeekNo 5 its last such weekday; the 1st of the month for any other
    // AWeekNo. AWeekDay is taken modulo 7 with 0 = Sunday, so 1 = Monday and
    // both 0 and 7 mean Sunday. AMonth may be any day of the month; an
    // invalid AMonth gives an invalid date.
    static QDate GetMonthWeekNo(int AWeekNo, int AWeekDay, const QDate& AMonth);

    // Item lists of the calendar-setting combo boxes (BaseFuncUnit.Texts.cpp).
    // Appends the six time-scale captions, cts60 first.
    static void InitializeCalendarTimeScaleCaption(QStringList& AProperties);
    // Appends the six time-grid unit captions, hour first.
    static void InitializeTimeGridMajorUnitCaption(QStringList& AProperties);
    // Replaces the items by the unit captions from hour up to and including
    // AMajorUnit, so the minor unit is never coarser than the major one.
    static void InitializeTimeGridMinorUnitCaption(QStringList& AProperties, int AMajorUnit);

    // Codes of the words in imported contact files.
    // Sex: 1 for "男" or "man", 2 for "女" or "woman" (ASCII letters in any
    // case, no trimming), otherwise 0.
    static int GetSex(const QString& AValue);
    // Star rating 1 to 5 from its written forms ("Three-star", "Three Star",
    // "Three", "3", "三", "三星", "三星级"), blanks around it ignored and ASCII
    // letters in any case; 0 when none matches.
    static int GetStar(const QString& AValue);
};
