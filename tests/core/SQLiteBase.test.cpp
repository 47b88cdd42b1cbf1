#include "platform/Clock.h"
#include "core/SQLite.Base.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
QDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}
} // namespace

// Stored seconds are wall-clock arithmetic: the same in every time zone,
// including times that a daylight-saving switch skips or repeats locally.
TEST(StoredSeconds, ConversionsInEveryTimeZone)
{
    const struct {
        QDateTime Time;
        qint64 Seconds;
    } cases[] = {
        {DT(1970, 1, 1, 0, 0, 1), 1},
        {DT(1970, 1, 1), 0},
        {DT(1969, 12, 31, 23, 59, 59), -1},
        {DT(1969, 12, 31, 23, 59, 59, 500), 0},  // remainder dropped toward 1970
        {DT(1970, 1, 1, 0, 0, 1, 999), 1},
        {DT(1988, 4, 10, 2, 30), 576642600},      // skipped in Shanghai (DST 1988)
        {DT(2024, 3, 10, 2, 30), 1710037800},     // skipped in New York
        {DT(2024, 11, 3, 1, 30), 1730597400},     // repeated in New York
        {DT(1900, 1, 1), -2208988800},
    };
    for (const char* zone : {"Asia/Shanghai", "America/New_York", "UTC"}) {
        TestSupport::ScopedEnv tz("TZ", zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.Time.toString(Qt::ISODateWithMs).toStdString());
            EXPECT_EQ(DateTimeToSeconds(c.Time), c.Seconds);
            // The digits count, not the time zone marking: a local date-time with the
            // same digits stores the same seconds.
            EXPECT_EQ(DateTimeToSeconds(QDateTime(c.Time.date(), c.Time.time())), c.Seconds);
            const QDateTime back = StoredSecondsToDateTime(c.Seconds);
            EXPECT_EQ(DateTimeToSeconds(back), c.Seconds);
            if (c.Time.time().msec() == 0) {
                EXPECT_EQ(back, c.Time);
            }
        }
    }
}

TEST(StoredSeconds, NullIsTheOnlyEmptyDate)
{
    EXPECT_FALSE(StoredSecondsToDateTime(QVariant()).isValid());
    EXPECT_EQ(StoredSecondsToDateTime(QVariant(qint64(0))), DT(1970, 1, 1));
    EXPECT_EQ(StoredSecondsToDateTime(QVariant(qint64(-1))), DT(1969, 12, 31, 23, 59, 59));
    // A birthday before 1970 survives a save and a load.
    EXPECT_EQ(StoredSecondsToDateTime(DateTimeToStoredSeconds(DT(1955, 6, 15))), DT(1955, 6, 15));
    // Writers store NULL for the empty date and for dates the checks reject.
    EXPECT_FALSE(DateTimeToStoredSeconds(QDateTime()).isValid());
    EXPECT_FALSE(DateTimeToStoredSeconds(DT(1899, 12, 30)).isValid());
    EXPECT_FALSE(TSQLiteBase::SetSecondsField(QVariant()).isValid());
    EXPECT_EQ(TSQLiteBase::SetSecondsField(DT(1970, 1, 1, 0, 0, 1)).toLongLong(), 1);
}

TEST(StoredSeconds, NowComesFromTheClock)
{
    Platform::TFixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(2, 30)));
    Platform::SetClock(&clock);
    TestSupport::ScopedEnv tz("TZ", "America/New_York");
    EXPECT_EQ(TSQLiteBase::GetNowSeconds(), 1710037800);
    Platform::SetClock(nullptr);
}

TEST(SQLiteBase, NewGUIDKeyShape)
{
    const QString key = TSQLiteBase::NewGUIDKey();
    EXPECT_EQ(key.size(), 36);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(key).hasMatch()) << key.toStdString();
    EXPECT_NE(key, TSQLiteBase::NewGUIDKey());
}

TEST(DataValidCheck, Ranges)
{
    using Check = bool (*)(const QVariant&);
    const struct {
        const char* Name;
        Check Fn;
        QVariant Value;
        bool Valid;
    } cases[] = {
        {"gtd 0", TDataValidCheck::CheckGTDTypeValid, 0, false},
        {"gtd 1", TDataValidCheck::CheckGTDTypeValid, 1, true},
        {"gtd 10", TDataValidCheck::CheckGTDTypeValid, 10, true},
        {"gtd 11", TDataValidCheck::CheckGTDTypeValid, 11, false},
        {"gtd null", TDataValidCheck::CheckGTDTypeValid, QVariant(), false},
        {"gtd text", TDataValidCheck::CheckGTDTypeValid, QStringLiteral("x"), false},
        {"project 0", TDataValidCheck::CheckProjectTypeValid, 0, false},
        {"project 3", TDataValidCheck::CheckProjectTypeValid, 3, true},
        {"project 4", TDataValidCheck::CheckProjectTypeValid, 4, false},
        {"quadrant 0", TDataValidCheck::CheckQuadrantValid, 0, true},
        {"quadrant 4", TDataValidCheck::CheckQuadrantValid, 4, true},
        {"quadrant 5", TDataValidCheck::CheckQuadrantValid, 5, false},
        {"quadrant -1", TDataValidCheck::CheckQuadrantValid, -1, false},
        {"status 0", TDataValidCheck::CheckStatusValid, 0, true},
        {"status 6", TDataValidCheck::CheckStatusValid, 6, true},
        {"status 7", TDataValidCheck::CheckStatusValid, 7, false},
        {"percent 100", TDataValidCheck::CheckCompletedPercentValid, 100, true},
        {"percent 101", TDataValidCheck::CheckCompletedPercentValid, 101, false},
        {"percent -1", TDataValidCheck::CheckCompletedPercentValid, -1, false},
        {"folder 1", TDataValidCheck::CheckFolderStatusValid, 1, true},
        {"folder 2", TDataValidCheck::CheckFolderStatusValid, 2, false},
        {"folder 5", TDataValidCheck::CheckFolderStatusValid, 5, true},
        {"folder 0", TDataValidCheck::CheckFolderStatusValid, 0, false},
        {"date null", TDataValidCheck::CheckDateTimeValid, QVariant(), false},
        {"date invalid", TDataValidCheck::CheckDateTimeValid, QDateTime(), false},
        {"date zero", TDataValidCheck::CheckDateTimeValid, DT(1899, 12, 30), false},
        {"date 1960", TDataValidCheck::CheckDateTimeValid, DT(1960, 1, 1), true},
        {"seconds null", TDataValidCheck::CheckSQLiteDateTimeValid, QVariant(), false},
        {"seconds 0", TDataValidCheck::CheckSQLiteDateTimeValid, qint64(0), true},
        {"seconds -5", TDataValidCheck::CheckSQLiteDateTimeValid, qint64(-5), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Fn(c.Value), c.Valid) << c.Name;
    EXPECT_EQ(TDataValidCheck::DefaultProjectTypeValue(), 2);
    EXPECT_EQ(TDataValidCheck::DefaultQuadrantValue(), 0);
    EXPECT_EQ(TDataValidCheck::DefaultStatusValue(), 1);
    EXPECT_EQ(TDataValidCheck::DefaultCompletedPercentValue(), 0);
}
