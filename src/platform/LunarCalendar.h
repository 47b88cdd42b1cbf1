#pragma once
// The Chinese lunar calendar and the 24 solar terms, table-driven for the
// solar dates 1900-01-31 (lunar 1900, first month, first day) to 2100-12-31.
// Every conversion reports failure (an empty optional) outside that span or
// for an impossible argument; it never guesses a date.
//
// Solar terms are counted from 立春 (0) to 大寒 (23); the day of a term is
// its date in China Standard Time (UTC+8).
#include <QDate>
#include <QString>

#include <optional>

namespace Platform {

struct TLunarDate {
    int Year = 0;           // lunar year (the solar year in which it begins)
    int Month = 0;          // 1..12; a leap month carries the number it repeats
    int Day = 0;            // 1..30
    bool IsLeapMonth = false;

    friend bool operator==(const TLunarDate&, const TLunarDate&) = default;
};

namespace LunarCalendar {

inline constexpr int FirstYear = 1900; // first lunar (and solar) year of the tables
inline constexpr int LastYear = 2100;  // last solar year served
inline constexpr int SolarTermCount = 24;

// First and last solar day served: 1900-01-31 and 2100-12-31.
QDate FirstDate();
QDate LastDate();

// Lunar date of a solar date; empty outside FirstDate()..LastDate().
std::optional<TLunarDate> SolarToLunar(const QDate& date);

// Solar date of a lunar date; empty when that lunar day does not exist
// (no such leap month, day 30 of a 29-day month) or falls outside
// FirstDate()..LastDate().
std::optional<QDate> LunarToSolar(int year, int month, int day, bool isLeapMonth = false);

// Number of the leap month of a lunar year (0 when it has none); empty for a
// year outside FirstYear..LastYear.
std::optional<int> LeapMonth(int year);

// Length (29 or 30) of a lunar month; empty when the month does not exist.
std::optional<int> MonthDays(int year, int month, bool isLeapMonth = false);

// Index (0 = 立春 .. 23 = 大寒) of the solar term that falls on the date, or
// empty when none does or the date is outside FirstDate()..LastDate().
std::optional<int> SolarTermOfDay(const QDate& date);

// Date of solar term `index` in the solar year `year` (each term falls once
// in every solar year: 小寒 and 大寒 in January, 立春 .. 冬至 from February to
// December); empty outside FirstYear..LastYear or for an index outside 0..23.
std::optional<QDate> SolarTermDate(int year, int index);

// Fixed Chinese names; the empty text for a number outside the range.
QString MonthName(int month);          // 1..12: "一月" .. "十二月"
QString DayName(int day);              // 1..30: "初一" .. "三十"
QString SolarTermName(int index);      // 0..23: "立春" .. "大寒"

// Zodiac animal of a year number: 0 = 鼠 (rat) for a year whose number minus
// 4 is a multiple of 12, up to 11 = 猪 (pig). Any year number is accepted;
// pass the lunar year for the traditional animal of a date.
int ZodiacIndex(int year);
QString ZodiacName(int index);         // 0..11: "鼠" .. "猪"

// Western star sign of a month and day: 0 = Aries (3-21 .. 4-19) up to
// 11 = Pisces (2-19 .. 3-20); -1 for a month or day that does not exist.
int StarSignIndex(int month, int day);
QString StarSignName(int index);       // 0..11: "白羊座" .. "双鱼座"

// Weekday of a date: 0 = Sunday, 1 = Monday .. 6 = Saturday; -1 when invalid.
int WeekDay(const QDate& date);

} // namespace LunarCalendar
} // namespace Platform
