/*
 * Checks the value layer of the old databases without any file: conversion of OLE dates to Unix
 * seconds, the text and variant forms of TLegacyValue, the in-memory database and name comparison.
 * The date tests build their input with OleDays() and their expected result with Seconds(), two
 * independent calculations that meet in LegacyDateToSeconds(). Values that are no usable date give
 * an empty optional, while bad conversions and misuse of tables throw TLegacyError.
 */
#include "legacy/LegacyDb.h"
#include "legacy/LegacyMemDb.h"

#include <QDate>
#include <QDateTime>


#include <gtest/gtest.h>

namespace {

double OleDays(const QDate& ADate, double ASecondsOfDay = 0.0)
{
    // Whole days since 1899-12-30 plus the time as a fraction of a day: 2021-12-02 07:00 is 44532
    // + 25200 / 86400, about 44532.2917.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(ADate)) + ASecondsOfDay / 86400.0;
}

qint64 Seconds(const QDate& ADate, const QTime& ATime)
{
    // UTC keeps the expected values independent of the machine's time zone.
    return QDateTime(ADate, ATime, Qt::UTC).toSecsSinceEpoch();
}

} // namespace

TEST(LegacyDateToSeconds, Table)
{
    const QDate day(2021, 12, 2);
    // Day 25569 is 1970-01-01, so 25568.5 is -43200 seconds. The two sub-millisecond cases fix the
    // rounding: to the nearest millisecond first, then down to the second. 3599.9996 s becomes
    // 3600.000 and gives 01:00:00, while 3599.9994 s becomes 3599.999 and gives 00:59:59. Zero
    // counts as no date, although one second later is valid.
    struct TCase {
        const char* Name;
        TLegacyValue Value;
        std::optional<qint64> Expected;
    } cases[] = {
        {"half a day before 1970", TLegacyValue::MakeDateTime(25568.5), -43200},
        {"07:00:00", TLegacyValue::MakeDateTime(OleDays(day, 7 * 3600)), Seconds(day, QTime(7, 0))},
        {"23:59:59", TLegacyValue::MakeDateTime(OleDays(day, 86399)), Seconds(day, QTime(23, 59, 59))},
        {"first second after the OLE epoch", TLegacyValue::MakeDateTime(1.0 / 86400.0), Seconds(QDate(1899, 12, 30), QTime(0, 0, 1))},
        {"9999-12-31", TLegacyValue::MakeDateTime(OleDays(QDate(9999, 12, 31))), Seconds(QDate(9999, 12, 31), QTime(0, 0))},
        {"0.4 ms before a second", TLegacyValue::MakeDateTime(OleDays(day, 3600 - 0.0004)), Seconds(day, QTime(1, 0))},
        {"0.6 ms before a second", TLegacyValue::MakeDateTime(OleDays(day, 3600 - 0.0006)), Seconds(day, QTime(0, 59, 59))},
        {"zero", TLegacyValue::MakeDateTime(0.0), std::nullopt},
        {"negative", TLegacyValue::MakeDateTime(-1.5), std::nullopt},
        {"NULL", TLegacyValue::MakeNull(), std::nullopt},
        {"text", TLegacyValue::MakeText(QStringLiteral("2021-12-02")), std::nullopt},
        {"not a number", TLegacyValue::MakeDateTime(std::nan("")), std::nullopt},
        {"beyond 9999", TLegacyValue::MakeDateTime(1.0e12), std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LegacyDateToSeconds(c.Value), c.Expected) << c.Name;
}

TEST(LegacyDateToSeconds, EverySecondOfADayIsExact)
{
    // Cutting the double's fraction straight away lands one second early
    // for about a third of these.
    const QDate day(2021, 12, 2);
    const qint64 midnight = Seconds(day, QTime(0, 0));
    int wrong = 0;
    // An empty result also differs from the expected number and is counted. Counting first reports
    // one figure instead of up to 86,400 failures.
    for (int s = 0; s < 86400; ++s)
        if (LegacyDateToSeconds(TLegacyValue::MakeDateTime(OleDays(day, s))) != midnight + s)
            ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST(LegacyValue, TextOfEachKind)
{
    // Currency is an integer in units of 1/10000, so 35000 is 3.5000. For -5 the whole part is
    // zero and the sign must still appear.
    EXPECT_EQ(TLegacyValue::MakeCurrency(35000).AsText(), QStringLiteral("3.5000"));
    EXPECT_EQ(TLegacyValue::MakeCurrency(-5).AsText(), QStringLiteral("-0.0005"));
    EXPECT_EQ(TLegacyValue::MakeInteger(-2147483648LL).AsText(), QStringLiteral("-2147483648"));
    EXPECT_EQ(TLegacyValue::MakeBoolean(true).AsText(), QStringLiteral("1"));
    EXPECT_EQ(TLegacyValue::MakeNull().AsText(), QString());
    // 444.555 has no exact binary form, yet the scaled value must be exactly 4445550.
    EXPECT_EQ(TLegacyValue::FromVariant(TLegacyKind::Currency, 444.555).Int, 4445550);
    // Text that is no number throws instead of turning into zero.
    EXPECT_THROW(TLegacyValue::FromVariant(TLegacyKind::Integer, QStringLiteral("abc")), TLegacyError);
}

TEST(LegacyMemDb, NamesIgnoreAsciiCaseAndRowsKeepTheirKinds)
{
    TLegacyMemDb db;
    db.AddTable(QStringLiteral("Task"), {{QStringLiteral("TaskID"), TLegacyKind::Text}, {QStringLiteral("BeginDT"), TLegacyKind::DateTime}});
    db.AddRow(QStringLiteral("task"), {QStringLiteral("{A1}"), 27293.0});
    db.AddRow(QStringLiteral("TASK"), {QStringLiteral("{A2}"), QVariant()});
    EXPECT_TRUE(db.HasTable(QStringLiteral("tAsK")));
    EXPECT_FALSE(db.HasTable(QStringLiteral("Tasks")));
    const TLegacyColumns columns = db.Columns(QStringLiteral("Task"));
    EXPECT_EQ(LegacyColumnIndex(columns, QStringLiteral("begindt")), 1);
    EXPECT_EQ(LegacyColumnIndex(columns, QStringLiteral("BeginDate")), -1);
    // A cursor starts before the first row, so Next() comes before any Value(); rows arrive in the
    // order they were added.
    auto cursor = db.OpenTable(QStringLiteral("Task"));
    ASSERT_TRUE(cursor->Next());
    EXPECT_EQ(cursor->Value(1), TLegacyValue::MakeDateTime(27293.0));
    ASSERT_TRUE(cursor->Next());
    EXPECT_TRUE(cursor->Value(1).IsNull());
    EXPECT_FALSE(cursor->Next());
    EXPECT_THROW(db.OpenTable(QStringLiteral("Missing")), TLegacyError);
    // A row needs one value for each column, and column names that differ only in case count as
    // duplicates.
    EXPECT_THROW(db.AddRow(QStringLiteral("Task"), {QStringLiteral("only one")}), TLegacyError);
    EXPECT_THROW(db.AddTable(QStringLiteral("T"), {{QStringLiteral("A"), TLegacyKind::Text}, {QStringLiteral("a"), TLegacyKind::Text}}), TLegacyError);
}

TEST(LegacyNames, OnlyAsciiLettersFold)
{
    EXPECT_TRUE(LegacyNameEquals(QStringLiteral("LinkmanID"), QStringLiteral("LINKMANid")));
    // Non-ASCII letters keep their case, as Jet's ASCII comparison does.
    EXPECT_FALSE(LegacyNameEquals(QStringLiteral("Ä"), QStringLiteral("ä")));
}
