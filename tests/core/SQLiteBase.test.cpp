/*
 * Checks how SQLite values become dates and numbers and back, which values the range checks
 * accept, and how a table class reads and writes. The first tests call conversion functions
 * directly and compare them with tables of cases, partly under several time zones, since a stored
 * second must not depend on the zone. The later ones run a small table class on a fresh database
 * per test: loading fills a set of rows read through field handles, while writes go to the table
 * and show in those rows only after another load.
 */
#include "platform/Clock.h"
#include "core/SQLite.Base.h"
#include "TestSupport.h"

#include "DatabaseFixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace {
// Builds the date-time in UTC, so its digits and the moment it names stay the same whatever TZ a
// test sets. A local one would shift the expected values with the zone.
QDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}
} // namespace

// Stored seconds are wall-clock arithmetic: the same in every time zone,
// including times that a daylight-saving switch skips or repeats locally.
TEST(StoredSeconds, ConversionsInEveryTimeZone)
{
    // Seconds are the digits counted as if they were UTC. 2024-03-10 02:30 is 19792 whole days,
    // 19792 * 86400 = 1710028800, plus 9000 for 02:30, which gives 1710037800 although New York's
    // clocks never show that time.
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
            // The case half a second before 1970 is -500 ms, which must become 0. Rounding down
            // would give -1 and move the time a whole second back.
            EXPECT_EQ(DateTimeToSeconds(c.Time), c.Seconds);
            // The digits count, not the time zone marking: a local date-time with the
            // same digits stores the same seconds.
            EXPECT_EQ(DateTimeToSeconds(QDateTime(c.Time.date(), c.Time.time())), c.Seconds);
            const QDateTime back = StoredSecondsToDateTime(c.Seconds);
            EXPECT_EQ(DateTimeToSeconds(back), c.Seconds);
            // Only whole seconds come back equal: 00:00:01.999 is stored as 1 and reads as
            // 00:00:01. For the cases with milliseconds the check above still holds, because
            // storing the result again gives the same number.
            if (c.Time.time().msec() == 0) {
                EXPECT_EQ(back, c.Time);
            }
        }
    }
}

TEST(StoredSeconds, NullIsTheOnlyEmptyDate)
{
    EXPECT_FALSE(StoredSecondsToDateTime(QVariant()).isValid());
    // Zero and negative numbers are real dates here, unlike in the reader for columns without
    // dates before 1970, which takes both as no date.
    EXPECT_EQ(StoredSecondsToDateTime(QVariant(qint64(0))), DT(1970, 1, 1));
    EXPECT_EQ(StoredSecondsToDateTime(QVariant(qint64(-1))), DT(1969, 12, 31, 23, 59, 59));
    // A birthday before 1970 survives a save and a load.
    EXPECT_EQ(StoredSecondsToDateTime(DateTimeToStoredSeconds(DT(1955, 6, 15))), DT(1955, 6, 15));
    // Writers store NULL for the empty date and for dates the checks reject.
    EXPECT_FALSE(DateTimeToStoredSeconds(QDateTime()).isValid());
    // 1899-12-30 is the zero date that CheckDateTimeValid rejects too. It has a number of seconds,
    // so without the check it would be stored as a real date.
    EXPECT_FALSE(DateTimeToStoredSeconds(DT(1899, 12, 30)).isValid());
    EXPECT_FALSE(TSQLiteBase::SetSecondsField(QVariant()).isValid());
    EXPECT_EQ(TSQLiteBase::SetSecondsField(DT(1970, 1, 1, 0, 0, 1)).toLongLong(), 1);
}

// The lenient integer of a stored value never fails and never overflows:
// NULL, NaN and text give 0, a double beyond the range its nearest end.
TEST(StoredValues, LargeIntOfAnyStoredValue)
{
    // Fractions are cut toward zero, so 12.9 gives 12 and -12.9 gives -12. Numeric text follows
    // the same rules as a double: "12.0" gives 12 and "1e300" the largest integer. The range has
    // to be tested before the conversion, since C++ leaves the cast of NaN or of a double that
    // does not fit undefined.
    const struct {
        QVariant Stored;
        qint64 Expected;
    } cases[] = {
        {QVariant(), 0},
        {QVariant(qint64(-7)), -7},
        {QVariant(QStringLiteral("12.0")), 12},
        {QVariant(QStringLiteral("x")), 0},
        {QVariant(12.9), 12},
        {QVariant(-12.9), -12},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
        {QVariant(1e300), std::numeric_limits<qint64>::max()},
        {QVariant(-1e300), std::numeric_limits<qint64>::min()},
        {QVariant(QStringLiteral("1e300")), std::numeric_limits<qint64>::max()},
        {QVariant(std::numeric_limits<qint64>::min()), std::numeric_limits<qint64>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored.toString().toStdString());
        EXPECT_EQ(StoredAsLargeInt(c.Stored), c.Expected);
    }
}

// The reader of every column that holds no date before 1970: a value not
// above 0 is no date, as NULL is, so a row from elsewhere can neither
// date a rule back to 1970 nor end it there.
TEST(StoredSeconds, AfterEpochReaderTakesNothingUpTo1970)
{
    // The value becomes an integer first and is then compared with 0: 86400.9 is cut to 86400, one
    // day after the epoch, and the text "x" becomes 0 and so no date. The largest integer is above
    // 0 but still no date, because the upper limit of the years applies as well.
    const struct {
        QVariant Stored;
        QDateTime Expected; // invalid: no date
    } cases[] = {
        {QVariant(), {}},
        {QVariant(qint64(0)), {}},
        {QVariant(qint64(-1)), {}},
        {QVariant(std::numeric_limits<qint64>::min()), {}},
        {QVariant(DateTimeToSeconds(DT(1899, 12, 30, 7, 15))), {}}, // a time of day on the empty date
        {QVariant(qint64(1)), DT(1970, 1, 1, 0, 0, 1)},
        {QVariant(QStringLiteral("86400.0")), DT(1970, 1, 2)}, // an older version's text
        {QVariant(86400.9), DT(1970, 1, 2)},
        {QVariant(QStringLiteral("x")), {}},
        {QVariant(std::numeric_limits<qint64>::max()), {}},
        {DateTimeToStoredSeconds(DT(2025, 3, 10, 9, 30)), DT(2025, 3, 10, 9, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored.toString().toStdString());
        EXPECT_EQ(StoredSecondsToDateTimeAfterEpoch(c.Stored), c.Expected);
    }
}

// Seconds that no date of the years 1 to 9999 has (a damaged value, another
// program's) read as no date instead of overflowing into some other date.
TEST(StoredSeconds, OutOfRangeReadsAsNoDate)
{
    // The two ends are the last values that still read as dates, so one second further on either
    // side must give none. They come from DateTimeToSeconds: -62135596800 and 253402300799.
    const qint64 first = DateTimeToSeconds(DT(1, 1, 1));
    const qint64 last = DateTimeToSeconds(DT(9999, 12, 31, 23, 59, 59));
    // The cases around a thousandth of the integer range are the first whose milliseconds no
    // longer fit: 9223372036854776 * 1000 is 193 above the largest qint64. A range test made after
    // the multiplication would come too late for them.
    const struct {
        qint64 Seconds;
        QDateTime Expected; // invalid: no date
    } cases[] = {
        {std::numeric_limits<qint64>::max(), {}},
        {std::numeric_limits<qint64>::min(), {}},
        {std::numeric_limits<qint64>::max() / 1000 + 1, {}},
        {std::numeric_limits<qint64>::min() / 1000 - 1, {}},
        {last + 1, {}},
        {first - 1, {}},
        {last, DT(9999, 12, 31, 23, 59, 59)},
        {first, DT(1, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Seconds);
        EXPECT_EQ(SecondsToDateTime(c.Seconds), c.Expected);
        EXPECT_EQ(StoredSecondsToDateTime(QVariant(c.Seconds)), c.Expected);
    }
}

TEST(StoredSeconds, NowComesFromTheClock)
{
    // 02:30 on this day is skipped in New York, so the expected number shows that the digits of
    // the clock are counted, not the moment they would name in that zone.
    Platform::TFixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(2, 30)));
    Platform::SetClock(&clock);
    TestSupport::ScopedEnv tz("TZ", "America/New_York");
    EXPECT_EQ(TSQLiteBase::GetNowSeconds(), 1710037800);
    // The clock lives on this test's stack. Its pointer has to be taken out before the test
    // returns, or later tests would read a destroyed object.
    Platform::SetClock(nullptr);
}

TEST(SQLiteBase, NewGUIDKeyShape)
{
    const QString key = TSQLiteBase::NewGUIDKey();
    EXPECT_EQ(key.size(), 36);
    // Upper case, hyphens and no braces: 32 digits and 4 hyphens make the 36 characters that the
    // size check expects. Keys are compared as text, so another spelling of the same GUID would be
    // another key.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(key).hasMatch()) << key.toStdString();
    EXPECT_NE(key, TSQLiteBase::NewGUIDKey());
}

TEST(DataValidCheck, Ranges)
{
    using Check = bool (*)(const QVariant&);
    // Most checks are tried at the last value accepted and the first one refused. The folder
    // status is no plain range: 1 and 5 pass while 2 between them does not. For stored seconds 0
    // and -5 are valid and only NULL is refused, in line with the conversions above.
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
    // A default has to pass its own check, so the project type's cannot be 0, which is refused,
    // while 0 is a valid quadrant and percentage.
    EXPECT_EQ(TDataValidCheck::DefaultProjectTypeValue(), 2);
    EXPECT_EQ(TDataValidCheck::DefaultQuadrantValue(), 0);
    EXPECT_EQ(TDataValidCheck::DefaultStatusValue(), 1);
    EXPECT_EQ(TDataValidCheck::DefaultCompletedPercentValue(), 0);
}

namespace {

// The smallest table class: reads rows through its query, writes through
// its own statements.
class TSQLiteNote : public TSQLiteBase {
public:
    using TSQLiteBase::TSQLiteBase;
    // The fixed order lets the tests rely on A being the first row. The field handles are to be
    // used only after this call.
    void LoadAll() { Open(QStringLiteral("SELECT NoteID, Body FROM Note ORDER BY NoteID")); }
    // Returns the number of rows changed, so an unknown id gives 0 and no error. A statement that
    // the database refuses throws TSqlError.
    int SetBody(const QString& id, const QString& body)
    {
        return Exec(QStringLiteral("UPDATE Note SET Body = :body WHERE NoteID = :id"),
                    {{QStringLiteral("id"), id}, {QStringLiteral("body"), body}});
    }
    // Inserts the keys M0000, M0001 and so on, all or none. When an Execute throws, the function
    // is left before Commit, and the transaction object undoes the rows already inserted as it
    // goes out of scope.
    int InsertMany(int count)
    {
        TDMSQLiteTransaction transaction(*FDMSQLite);
        Platform::TSqlStatement insert = Prepare(QStringLiteral("INSERT INTO Note (NoteID, Body) VALUES (:id, :body)"));
        int changed = 0;
        for (int i = 0; i < count; ++i) {
            insert.BindAll(QVariantMap{{QStringLiteral("id"), QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0'))},
                                       {QStringLiteral("body"), QStringLiteral("批量")}});
            changed += insert.Execute();
            // One prepared statement serves all rows. SQLite takes no new bindings on a statement
            // that has run until it is reset, so this must come before the next BindAll.
            insert.Reset();
        }
        transaction.Commit();
        return changed;
    }
    // The handles follow the query's current row: after Next the same handle gives the next row's
    // value, so they are not fetched again in a walk.
    TSQLiteFieldPtr FNoteID;
    TSQLiteFieldPtr FBody;

protected:
    void BindFields() override
    {
        // The names must match the columns that LoadAll selects; a column added there needs its
        // handle here.
        FNoteID = FQuery->FindField(QStringLiteral("NoteID"));
        FBody = FQuery->FindField(QStringLiteral("Body"));
    }
};

class TableClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file is made and filled before Db connects to it, and each test gets its own, so
        // changes made by one test never reach another.
        DatabaseFixture::CreateDatabase(Dir.filePath(QStringLiteral("n.db")), QStringLiteral(
            "CREATE TABLE Note (NoteID NVARCHAR(36) NOT NULL PRIMARY KEY, Body NTEXT);"
            "INSERT INTO Note VALUES ('A', 'one'), ('B', 'two'), ('C', 'three');"));
        Db.Connect(Dir.filePath(QStringLiteral("n.db")), false);
    }
    // Members are destroyed in reverse order, so Db goes before the folder that holds its file is
    // removed. Keep Dir declared first.
    QTemporaryDir Dir;
    TDMSQLite Db;
};

} // namespace

// A write in the middle of a walk over the loaded rows leaves the rows and
// field handles as they were, whether it succeeds or fails.
TEST_F(TableClassTest, WritesNeverInvalidateTheRowsBeingRead)
{
    TSQLiteNote notes(&Db);
    notes.LoadAll();
    QStringList walked;
    for (notes.Query().First(); !notes.Query().Eof(); notes.Query().Next()) {
        // The write comes before the row is read again for the list. If it reached the loaded
        // rows, the list would hold "A=one!" instead of "A=one".
        EXPECT_EQ(notes.SetBody(notes.FNoteID->AsString(), notes.FBody->AsString() + QStringLiteral("!")), 1);
        walked << notes.FNoteID->AsString() + QLatin1Char('=') + notes.FBody->AsString();
    }
    EXPECT_EQ(walked, (QStringList{QStringLiteral("A=one"), QStringLiteral("B=two"), QStringLiteral("C=three")}));

    notes.Query().First();
    // From here on an UPDATE that meets a row is aborted. The trigger fires per row, so the update
    // of the unknown id below still succeeds with 0 changes.
    Db.SQLiteConnection().ExecScript(QStringLiteral(
        "CREATE TRIGGER NoWrites BEFORE UPDATE ON Note BEGIN SELECT RAISE(ABORT, 'denied'); END;"));
    EXPECT_THROW(notes.SetBody(QStringLiteral("A"), QStringLiteral("x")), Platform::TSqlError);
    // The table has held "one!" since the walk; the loaded row keeps the value it was read with,
    // even after a failed write.
    EXPECT_EQ(notes.FBody->AsString(), QStringLiteral("one"));
    EXPECT_EQ(notes.SetBody(QStringLiteral("none"), QStringLiteral("x")), 0) << "no row: nothing changed, and it says so";

    notes.LoadAll();
    // The new load stands on its first row without a call of First, and shows the walk's write but
    // not the refused "x".
    EXPECT_EQ(notes.FBody->AsString(), QStringLiteral("one!"));
}

TEST_F(TableClassTest, BulkWriteIsOneTransaction)
{
    TSQLiteNote notes(&Db);
    // The key collides with the one InsertMany makes for i = 150, so 150 inserts, 0 to 149, have
    // succeeded when it throws. The 4 rows left are A, B, C and this one.
    Db.SQLiteConnection().ExecScript(QStringLiteral("INSERT INTO Note VALUES ('M0150', 'taken');"));
    EXPECT_THROW(notes.InsertMany(300), Platform::TSqlError);
    notes.LoadAll();
    EXPECT_EQ(notes.Query().RecordCount(), 4) << "the 150 rows before the collision went too";

    Db.SQLiteConnection().ExecScript(QStringLiteral("DELETE FROM Note WHERE NoteID = 'M0150';"));
    // Also shows that the failed call left no transaction open: the same connection starts a new
    // one and commits it, giving 3 + 300 rows.
    EXPECT_EQ(notes.InsertMany(300), 300);
    notes.LoadAll();
    EXPECT_EQ(notes.Query().RecordCount(), 303);
}
