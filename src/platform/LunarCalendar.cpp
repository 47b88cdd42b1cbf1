/*
 * Converts between solar and Chinese lunar dates and finds solar terms by looking them up in
 * packed tables, without any astronomical computation. Solar dates become day offsets from
 * 1900-01-31. SolarToLunar searches the cumulative year starts for the lunar year and then walks
 * its months; LunarToSolar adds the same lengths up again. Both read month lengths from the same
 * bits, so they agree with each other. The public functions check their arguments before they
 * touch a table, because the small constexpr helpers index without checking. Everything is
 * constant data, so no call depends on an earlier one.
 */
#include "platform/LunarCalendar.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace Platform::LunarCalendar {

namespace {

// One entry per lunar year from 1900 to 2100, the customary packed form:
//   bits 15..4  lengths of the months 1..12 (bit 15 = month 1): 1 = 30 days, 0 = 29
//   bits  3..0  number of the leap month, 0 when the year has none
//   bit  16     length of the leap month: 1 = 30 days, 0 = 29
// Lunar 1900 begins on 1900-01-31. The values follow the modern astronomical
// reckoning (new moons and terms in UTC+8), which places the leap month of
// 2033 after the eleventh month as GB/T 33661-2017 rules; they differ from an
// older, widely copied table in 1933 (leap fifth month of 30 days, sixth
// month of 29), 1996 (fifth month 30 days, sixth 29) and 2033 (leap eleventh
// month, not a leap seventh).
constexpr std::array<std::uint32_t, 201> LunarYearInfo = {
    0x04bd8, 0x04ae0, 0x0a570, 0x054d5, 0x0d260, 0x0d950, 0x16554, 0x056a0, 0x09ad0, 0x055d2, // 1900-1909
    0x04ae0, 0x0a5b6, 0x0a4d0, 0x0d250, 0x1d255, 0x0b540, 0x0d6a0, 0x0ada2, 0x095b0, 0x14977, // 1910-1919
    0x04970, 0x0a4b0, 0x0b4b5, 0x06a50, 0x06d40, 0x1ab54, 0x02b60, 0x09570, 0x052f2, 0x04970, // 1920-1929
    0x06566, 0x0d4a0, 0x0ea50, 0x16a95, 0x05ad0, 0x02b60, 0x186e3, 0x092e0, 0x1c8d7, 0x0c950, // 1930-1939
    0x0d4a0, 0x1d8a6, 0x0b550, 0x056a0, 0x1a5b4, 0x025d0, 0x092d0, 0x0d2b2, 0x0a950, 0x0b557, // 1940-1949
    0x06ca0, 0x0b550, 0x15355, 0x04da0, 0x0a5b0, 0x14573, 0x052b0, 0x0a9a8, 0x0e950, 0x06aa0, // 1950-1959
    0x0aea6, 0x0ab50, 0x04b60, 0x0aae4, 0x0a570, 0x05260, 0x0f263, 0x0d950, 0x05b57, 0x056a0, // 1960-1969
    0x096d0, 0x04dd5, 0x04ad0, 0x0a4d0, 0x0d4d4, 0x0d250, 0x0d558, 0x0b540, 0x0b6a0, 0x195a6, // 1970-1979
    0x095b0, 0x049b0, 0x0a974, 0x0a4b0, 0x0b27a, 0x06a50, 0x06d40, 0x0af46, 0x0ab60, 0x09570, // 1980-1989
    0x04af5, 0x04970, 0x064b0, 0x074a3, 0x0ea50, 0x06b58, 0x05ac0, 0x0ab60, 0x096d5, 0x092e0, // 1990-1999
    0x0c960, 0x0d954, 0x0d4a0, 0x0da50, 0x07552, 0x056a0, 0x0abb7, 0x025d0, 0x092d0, 0x0cab5, // 2000-2009
    0x0a950, 0x0b4a0, 0x0baa4, 0x0ad50, 0x055d9, 0x04ba0, 0x0a5b0, 0x15176, 0x052b0, 0x0a930, // 2010-2019
    0x07954, 0x06aa0, 0x0ad50, 0x05b52, 0x04b60, 0x0a6e6, 0x0a4e0, 0x0d260, 0x0ea65, 0x0d530, // 2020-2029
    0x05aa0, 0x076a3, 0x096d0, 0x04afb, 0x04ad0, 0x0a4d0, 0x1d0b6, 0x0d250, 0x0d520, 0x0dd45, // 2030-2039
    0x0b5a0, 0x056d0, 0x055b2, 0x049b0, 0x0a577, 0x0a4b0, 0x0aa50, 0x1b255, 0x06d20, 0x0ada0, // 2040-2049
    0x14b63, 0x09370, 0x049f8, 0x04970, 0x064b0, 0x168a6, 0x0ea50, 0x06b20, 0x1a6c4, 0x0aae0, // 2050-2059
    0x092e0, 0x0d2e3, 0x0c960, 0x0d557, 0x0d4a0, 0x0da50, 0x05d55, 0x056a0, 0x0a6d0, 0x055d4, // 2060-2069
    0x052d0, 0x0a9b8, 0x0a950, 0x0b4a0, 0x0b6a6, 0x0ad50, 0x055a0, 0x0aba4, 0x0a5b0, 0x052b0, // 2070-2079
    0x0b273, 0x06930, 0x07337, 0x06aa0, 0x0ad50, 0x14b55, 0x04b60, 0x0a570, 0x054e4, 0x0d160, // 2080-2089
    0x0e968, 0x0d520, 0x0daa0, 0x16aa6, 0x056d0, 0x04ae0, 0x0a9d4, 0x0a2d0, 0x0d150, 0x0f252, // 2090-2099
    0x0d520, // 2100
};

// Day of month of each solar term per solar year 1900..2100. Term k (order
// 立春 .. 大寒) falls in month k / 2 + 2 (k < 22) or January (k = 22, 23) on
// day TermBaseDay[k] + ((TermInfo[year] >> (2 * k)) & 3).
constexpr std::array<int, SolarTermCount> TermBaseDay = {
    3, 18, 4, 19, 4, 19, 4, 20, 4, 20, 6, 22, 6, 22, 6, 22, 7, 22, 6, 21, 6, 21, 4, 19,
};

// Two bits for each of the 24 terms take up the low 48 bits of an entry. They hold how many days
// (0 to 3) the term falls after its base day, so a base day has to be the earliest day that term
// takes in the whole table.
constexpr std::array<std::uint64_t, 201> TermInfo = {
    0x65aa665a65a5, 0xa6aaaa6aa9a5, 0xaaaaaaabaaa6, 0xaaaabbabbafa, 0xb5aa665a65aa, // 1900-1904
    0xa6aaaa6aa9a5, 0xaaaaaaaaaaa6, 0xaaaabbabbafa, 0xb5aa665a65aa, 0xa6aaaa6aa9a5, // 1905-1909
    0xaaaaaaaaaaa6, 0xaaaabbabbafa, 0xb56a665a65aa, 0x66aa6a6aa9a5, 0xaaaaaaaaa9a5, // 1910-1914
    0xaaaabaabaaea, 0xa569665a65aa, 0x66aa6a6a69a5, 0xa6aaaaaaa9a5, 0xaaaabaabaaea, // 1915-1919
    0xa569665a65aa, 0x65aa6a6a65a5, 0xa6aaaaaaa9a5, 0xaaaabaabaaa6, 0xa569665a65aa, // 1920-1924
    0x65aa6a6a65a5, 0xa6aaaa6aa9a5, 0xaaaabaabaaa6, 0xa555665a65aa, 0x65aa665a65a5, // 1925-1929
    0xa6aaaa6aa9a5, 0xaaaaaaabaaa6, 0xa555665665aa, 0x65aa665a65a5, 0xa6aaaa6aa9a5, // 1930-1934
    0xaaaaaaaaaaa6, 0xa555665665aa, 0x65aa665a65a5, 0xa6aaaa6aa9a5, 0xaaaaaaaaaaa6, // 1935-1939
    0xa555665665aa, 0x65aa665a65a5, 0xa6aaaa6aa9a5, 0xaaaaaaaaaaa6, 0xa555665655aa, // 1940-1944
    0x6569665a65a5, 0x66aa6a6aa9a5, 0xaaaaaaaaa9a5, 0xa5556556559a, 0x5569665a65a5, // 1945-1949
    0x66aa6a6a65a5, 0xaaaaaaaaa9a5, 0xa5556556559a, 0x5569665a65a5, 0x65aa6a6a65a5, // 1950-1954
    0xa6aaaa6aa9a5, 0xa5556556555a, 0x5569665a65a5, 0x65aa665a65a5, 0xa6aaaa6aa9a5, // 1955-1959
    0xa55555565556, 0x5555665665a5, 0x65aa665a65a5, 0xa6aaaa6aa9a5, 0xa55555565556, // 1960-1964
    0x5555665665a5, 0x65aa665a65a5, 0xa6aaaa6aa9a5, 0xa55555555556, 0x5555665665a5, // 1965-1969
    0x65aa665a65a5, 0xa6aaaa6aa9a5, 0xa55555555556, 0x5555665655a5, 0x65aa665a65a5, // 1970-1974
    0xa6aa6a6aa9a5, 0xa55555555456, 0x5555655655a5, 0x65a9665a65a5, 0x66aa6a6a69a5, // 1975-1979
    0xa55555555456, 0x5555655655a5, 0x6569665a65a5, 0x66aa6a6a65a5, 0xa55555155455, // 1980-1984
    0x555565565595, 0x5569665a65a5, 0x65aa6a5a65a5, 0xa15555155455, 0x555555565555, // 1985-1989
    0x5569665665a5, 0x65aa665a65a5, 0xa15555155455, 0x555555565551, 0x5555665665a5, // 1990-1994
    0x65aa665a65a5, 0xa15555155455, 0x555555555551, 0x5555665665a5, 0x65aa665a65a5, // 1995-1999
    0xa15555155455, 0x555555555551, 0x5555665665a5, 0x65aa665a65a5, 0xa15555155455, // 2000-2004
    0x555555555551, 0x5555655655a5, 0x65aa665a65a5, 0xa15515155455, 0x555555555451, // 2005-2009
    0x5555655655a5, 0x65a9665a65a5, 0xa15515151455, 0x555555155451, 0x5555655655a5, // 2010-2014
    0x6569665a65a5, 0x615515151055, 0x555555155450, 0x555565565595, 0x5569665665a5, // 2015-2019
    0x615511051055, 0x515555155450, 0x555555565555, 0x5569665665a5, 0x605511051055, // 2020-2024
    0x515555155450, 0x555555555551, 0x5555665665a5, 0x605511051055, 0x515555155450, // 2025-2029
    0x555555555551, 0x5555665665a5, 0x605511051055, 0x515555155450, 0x555555555551, // 2030-2034
    0x5555655655a5, 0x605511051055, 0x515555155450, 0x555555555551, 0x5555655655a5, // 2035-2039
    0x605511051055, 0x515515151450, 0x555555555451, 0x5555655655a5, 0x605411051055, // 2040-2044
    0x515515151050, 0x555555155451, 0x5555655655a5, 0x601411011055, 0x115511051050, // 2045-2049
    0x555555155450, 0x555555565555, 0x501411011055, 0x115511051050, 0x555555155450, // 2050-2054
    0x555555555555, 0x501411011055, 0x105511051050, 0x515555155450, 0x555555555555, // 2055-2059
    0x500011011055, 0x105511051050, 0x515555155450, 0x555555555551, 0x500011011055, // 2060-2064
    0x105511051050, 0x515555155450, 0x555555555551, 0x500010010055, 0x105511051050, // 2065-2069
    0x515515151450, 0x555555555551, 0x500010010055, 0x105411051050, 0x515515151450, // 2070-2074
    0x555555155451, 0x500010010055, 0x105411051050, 0x515515051050, 0x555555155451, // 2075-2079
    0x500010010055, 0x101411011050, 0x515511051050, 0x555555155450, 0x500000010005, // 2080-2084
    0x001411011050, 0x115511051050, 0x555555155450, 0x500000000005, 0x001411011050, // 2085-2089
    0x105511051050, 0x515555155450, 0x500000000005, 0x000011011050, 0x105511051050, // 2090-2094
    0x515555155450, 0x500000000001, 0x000010011050, 0x105511051050, 0x515555155450, // 2095-2099
    0x555555555551, // 2100
};

// Ties the literal 201 of the tables to the year constants in the header: moving FirstYear or
// LastYear without resizing the tables stops the build instead of shifting or overrunning the
// index year - FirstYear.
static_assert(LunarYearInfo.size() == LastYear - FirstYear + 1);
static_assert(TermInfo.size() == LastYear - FirstYear + 1);

// No range check: a year below FirstYear would wrap to a huge index. Callers make sure of
// FirstYear..LastYear first.
constexpr std::uint32_t Info(int year) { return LunarYearInfo[static_cast<std::size_t>(year - FirstYear)]; }
constexpr int LeapOf(int year) { return static_cast<int>(Info(year) & 0xF); }
// The leap month's length bit counts only when the low four bits name a leap month; a year without
// one adds 0 days.
constexpr int LeapDays(int year) { return LeapOf(year) == 0 ? 0 : ((Info(year) & 0x10000) ? 30 : 29); }
// Shifting 0x10000 right by the month meets the packed layout: month 1 tests bit 15 (0x8000),
// month 12 tests bit 4 (0x10). The month must be 1..12, since 0 would read the leap month's bit.
constexpr int PlainDays(int year, int month) { return (Info(year) & (0x10000u >> month)) ? 30 : 29; }
constexpr int YearDays(int year)
{
    // Twelve months of 29 days, one more day for each month bit that is set, then the leap month.
    // For 1900 (0x04bd8) seven month bits are set and the leap eighth month has 29 days: 348 + 7 +
    // 29 = 384.
    return 12 * 29 + std::popcount(Info(year) & 0xFFF0u) + LeapDays(year);
}

// Day offset (from 1900-01-31) of the first day of each lunar year; the last
// entry is the day after lunar 2100 ends.
constexpr std::array<int, 202> YearStart = [] {
    // Running sum: entry 0 is 0 and each entry is the one before plus that year's length, so lunar
    // 1901 starts at offset 384, which is 1901-02-19. The values rise strictly, as the binary
    // search in SolarToLunar requires.
    std::array<int, 202> starts{};
    for (int year = FirstYear; year <= LastYear; ++year)
        starts[static_cast<std::size_t>(year - FirstYear + 1)] =
            starts[static_cast<std::size_t>(year - FirstYear)] + YearDays(year);
    return starts;
}();

// Julian day numbers as QDate counts them, so that offsets are plain subtractions. This day must
// be the first day of lunar 1900, because YearStart counts from it.
constexpr qint64 FirstJulianDay = 2415051; // 1900-01-31
constexpr qint64 LastJulianDay = 2488434;  // 2100-12-31

// SolarToLunar relies on this: as the last entry lies beyond every date served, its search finds a
// later year start and the year it derives stays within the table.
static_assert(FirstJulianDay + YearStart.back() > LastJulianDay, "the lunar table must cover the solar range");

// Shared gate for the functions that take a QDate. Both ends are included.
bool InRange(const QDate& date)
{
    if (!date.isValid())
        return false;
    const qint64 jd = date.toJulianDay();
    return jd >= FirstJulianDay && jd <= LastJulianDay;
}

// Terms 0..21 fill February to December in pairs: 0 and 1 give 2, 20 and 21 give 12. The formula
// would give month 13 for 22 and 23, which belong to January of the same solar year and so come
// before term 0 in time.
int TermMonth(int index) { return index < 22 ? index / 2 + 2 : 1; }

} // namespace

QDate FirstDate() { return QDate::fromJulianDay(FirstJulianDay); }
QDate LastDate() { return QDate::fromJulianDay(LastJulianDay); }

// The lunar year can be one less than the solar year: 1901-02-18 still belongs to lunar 1900.
std::optional<TLunarDate> SolarToLunar(const QDate& date)
{
    if (!InRange(date))
        return std::nullopt;
    // After the range check the difference lies in 0..73383, so the narrowing to int loses
    // nothing.
    int offset = static_cast<int>(date.toJulianDay() - FirstJulianDay);
    // Finds the first year start after the day; the entry before it is the year that holds the
    // day. It has to be upper_bound: offset 384 is itself a year start and must give 1901, where
    // lower_bound would stop on it and give 1900.
    const auto next = std::upper_bound(YearStart.begin(), YearStart.end(), offset);
    const int year = FirstYear + static_cast<int>(next - YearStart.begin()) - 1;
    // From here on the offset counts days within the lunar year, 0 being its first day.
    offset -= YearStart[static_cast<std::size_t>(year - FirstYear)];

    const int leap = LeapOf(year);
    // Takes off whole months until the rest fits into one. A leap month follows the plain month of
    // the same number, so it is tried right after that month and before the next number.
    for (int month = 1; month <= 12; ++month) {
        const int plain = PlainDays(year, month);
        if (offset < plain)
            return TLunarDate{year, month, offset + 1, false};
        offset -= plain;
        if (month == leap) {
            const int leapDays = LeapDays(year);
            if (offset < leapDays)
                return TLunarDate{year, month, offset + 1, true};
            offset -= leapDays;
        }
    }
    return std::nullopt; // unreachable: YearStart bounds the offset
}

// Separates the two cases a caller must not mix up: an empty result for a year outside the tables,
// and 0 for a year that has no leap month.
std::optional<int> LeapMonth(int year)
{
    if (year < FirstYear || year > LastYear)
        return std::nullopt;
    return LeapOf(year);
}

std::optional<int> MonthDays(int year, int month, bool isLeapMonth)
{
    if (year < FirstYear || year > LastYear || month < 1 || month > 12)
        return std::nullopt;
    if (!isLeapMonth)
        return PlainDays(year, month);
    // Also turns down each leap request in a year without a leap month, because LeapOf then gives
    // 0 and month is at least 1 here.
    if (LeapOf(year) != month)
        return std::nullopt;
    return LeapDays(year);
}

std::optional<QDate> LunarToSolar(int year, int month, int day, bool isLeapMonth)
{
    // MonthDays checks the year, the month and the existence of the leap month in one go, so the
    // table reads below stay in range.
    const std::optional<int> days = MonthDays(year, month, isLeapMonth);
    if (!days || day < 1 || day > *days)
        return std::nullopt;
    int offset = YearStart[static_cast<std::size_t>(year - FirstYear)];
    const int leap = LeapOf(year);
    // A leap month counts here only when its number is below the target month. If the target has
    // the leap number itself, the plain month starts right away and the next step deals with the
    // leap one.
    for (int m = 1; m < month; ++m)
        offset += PlainDays(year, m) + (m == leap ? LeapDays(year) : 0);
    // The leap month begins after the plain month of its number. For leap month 8 of 1900, months
    // 1 to 7 make 206 days and the plain eighth 30, so its first day has offset 236, which is
    // 1900-09-24.
    if (isLeapMonth)
        offset += PlainDays(year, month);
    offset += day - 1;
    // Lunar 2100 runs on into January 2101. Those days exist in the table but lie past the last
    // solar day served, so SolarToLunar would not take them back.
    if (FirstJulianDay + offset > LastJulianDay)
        return std::nullopt;
    return QDate::fromJulianDay(FirstJulianDay + offset);
}

std::optional<int> SolarTermOfDay(const QDate& date)
{
    if (!InRange(date))
        return std::nullopt;
    // Each solar month holds exactly two terms.
    const int first = date.month() == 1 ? 22 : (date.month() - 2) * 2;
    // January tries 22 and 23, February 0 and 1, December 20 and 21. The year is within the tables
    // after InRange, so SolarTermDate gives a date for both candidates.
    for (int index = first; index <= first + 1; ++index) {
        if (SolarTermDate(date.year(), index) == date)
            return index;
    }
    return std::nullopt;
}

// Bounded by year and not by FirstDate, so it also gives the terms of early January 1900, which
// SolarTermOfDay turns down.
std::optional<QDate> SolarTermDate(int year, int index)
{
    if (year < FirstYear || year > LastYear || index < 0 || index >= SolarTermCount)
        return std::nullopt;
    const std::uint64_t bits = TermInfo[static_cast<std::size_t>(year - FirstYear)];
    // Picks the term's two bits and adds them to its base day. For 1900 and index 0 the low bits
    // are 01, so the day is 3 + 1 = 4: 1900-02-04.
    const int day = TermBaseDay[static_cast<std::size_t>(index)] + static_cast<int>((bits >> (2 * index)) & 3);
    return QDate(year, TermMonth(index), day);
}

namespace {

// One range check for all name tables. The index is tested while still signed, since a negative
// one turned into size_t would pass as a very large number.
template <std::size_t N>
QString Pick(const std::array<const char*, N>& names, int index)
{
    if (index < 0 || index >= static_cast<int>(N))
        return {};
    return QString::fromUtf8(names[static_cast<std::size_t>(index)]);
}

// These tables start at index 0, while months and days are numbered from 1; MonthName and DayName
// subtract 1, so that 0 becomes -1 and gives the empty text.
constexpr std::array<const char*, 12> MonthNames = {
    "一月", "二月", "三月", "四月", "五月", "六月",
    "七月", "八月", "九月", "十月", "十一月", "十二月",
};

constexpr std::array<const char*, 30> DayNames = {
    "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
    "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十",
};

// Must keep the term order of TermBaseDay and TermInfo, because one index is used for all three.
constexpr std::array<const char*, SolarTermCount> TermNames = {
    "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至", "小暑", "大暑",
    "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至", "小寒", "大寒",
};

constexpr std::array<const char*, 12> ZodiacNames = {
    "鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪",
};

constexpr std::array<const char*, 12> StarSignNames = {
    "白羊座", "金牛座", "双子座", "巨蟹座", "狮子座", "处女座",
    "天秤座", "天蝎座", "射手座", "摩羯座", "水瓶座", "双鱼座",
};

// First day of the sign that begins in each month (January: Aquarius from
// the 20th, ..., December: Capricorn from the 22nd).
constexpr std::array<int, 12> StarSignFirstDay = {20, 19, 21, 20, 21, 22, 23, 23, 23, 24, 23, 22};

} // namespace

QString MonthName(int month) { return Pick(MonthNames, month - 1); }
QString DayName(int day) { return Pick(DayNames, day - 1); }
QString SolarTermName(int index) { return Pick(TermNames, index); }
QString ZodiacName(int index) { return Pick(ZodiacNames, index); }
QString StarSignName(int index) { return Pick(StarSignNames, index); }

int ZodiacIndex(int year)
{
    // The second remainder is for years below 4, where % gives a negative result: year 3 gives -1,
    // then 11. For 2000 it is 1996 % 12 = 4, the dragon.
    return ((year - 4) % 12 + 12) % 12;
}

int StarSignIndex(int month, int day)
{
    // Rejects impossible days such as 4-31 and also guards the array read below, as a month
    // outside 1..12 is no valid date.
    if (!QDate::isValid(2000, month, day)) // a leap year, so 2-29 counts
        return -1;
    // The sign beginning in month m is (m + 9) mod 12: January -> 10 (Aquarius).
    const int firstDay = StarSignFirstDay[static_cast<std::size_t>(month - 1)];
    // Before the month's first sign day the previous sign still runs: 1-19 gives 9 (Capricorn),
    // 1-20 gives 10. The remainder brings March round to 0, as 3-21 gives 12 % 12.
    return (day >= firstDay ? month + 9 : month + 8) % 12;
}

int WeekDay(const QDate& date)
{
    // Qt numbers the weekdays from Monday = 1 to Sunday = 7; the remainder moves only Sunday, to
    // 0.
    return date.isValid() ? date.dayOfWeek() % 7 : -1;
}

} // namespace Platform::LunarCalendar
