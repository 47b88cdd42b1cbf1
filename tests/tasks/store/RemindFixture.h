/*
 * Stands up a working data centre for one test and offers ways to put rows in and read them back.
 * SetUp prepares the folder, adapters, clock, options and texts before it builds and connects the
 * centre; TearDown takes the centre down first. A test seeds rows straight into a database, has a
 * manager load them, and compares the manager's table with what Value reads from storage. Seeding
 * passes by the managers, so rows belong in the database before the load that should find them.
 */
#pragma once
// A program folder of shipped files with a connected data centre holding
// the reminder list, the reminder engine and the pre-start reminders, a
// clock the test sets, general options and the Chinese texts. Rows are
// seeded with plain bound INSERTs, so the code under test never writes its
// own fixture.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/ProgramFolder.h"
#include "core/texts/TextGroups.h"
#include "platform/Clock.h"
#include "platform/NetworkAdapter.h"
#include "tasks/store/DataMgr.PreRemindMinute.h"
#include "tasks/store/DataMgr.Remind.h"
#include "tasks/store/DataMgr.RemindEngine.h"
#include "tasks/store/SQLite.Remind.h"

#include "FakeAdapters.h"
#include "TestSupport.h"
#include "ProgramFolderFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace RemindFixture {

// Fixed to UTC so that expected times do not depend on the machine's time zone. Left-out time
// parts mean midnight.
inline QDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

inline qint64 Seconds(const QDateTime& dt)
{
    return DateTimeToSeconds(dt);
}

using TestSupport::TFakeAdapters;

// The values of one Remind row to seed: a daily reminder at 9:00 shown once
// unless a test says otherwise.
struct TSeedRemind {
    QString RemindID;
    QString Subject = QStringLiteral("subject");
    QString Remark = QStringLiteral("remark");
    int RemindType = 2;
    bool RemindWithStart = false;
    int RemindHour = 9;
    int RemindMinute = 0;
    int RemindCount = 1;
    int RemindInterval = 0;
    QString MusicFile = QStringLiteral("ding.wav");
    // An unset QVariant is stored as NULL; a date is given as the number that Seconds returns.
    QVariant Time_RemindDT;
    int Day_DayInterval = 1;
    int Week_WeekInterval = 1;
    // Index 0 goes to the Monday column and the following ones to the columns after it; the braces
    // start with no day chosen.
    std::array<bool, 7> WeekDays{};
    int Month_MonthInterval = 1;
    int Month_MonthCirType = 0;
    int Month_Day = 1;
    bool Month_DayLunar = false;
    int Month_WeekNum = 0;
    int Month_WeekDay = 0;
    int Year_MonthCirType = 0;
    int Year_Month = 1;
    int Year_Day = 1;
    bool Year_MonthDayLunar = false;
    int Year_WeekNum = 0;
    int Year_WeekDay = 0;
    QVariant RemindStartDate;
    QVariant RemindEndDate;
    int DeleteFlag = 0;
    QVariant ForeignID;
    QVariant ForeignType = 0;
};

// Fills the columns one by one and takes the statement's column list from RemindColumnInfo, so the
// SQL follows the table's description and not a second list kept here.
inline void SeedRemind(TDMSQLite& db, const TSeedRemind& r)
{
    TSQLiteRemindRow row;
    row[rcRemindID] = r.RemindID;
    row[rcSubject] = r.Subject;
    row[rcRemark] = r.Remark;
    row[rcRemindType] = r.RemindType;
    row[rcRemindWithStart] = r.RemindWithStart ? 1 : 0;
    row[rcRemindHour] = r.RemindHour;
    row[rcRemindMinute] = r.RemindMinute;
    row[rcRemindCount] = r.RemindCount;
    row[rcRemindInterval] = r.RemindInterval;
    row[rcIsForm] = 1;
    row[rcIsMusic] = 0;
    row[rcMusicFile] = r.MusicFile;
    row[rcTime_RemindDT] = r.Time_RemindDT;
    row[rcTime_RemindDTLunar] = 0;
    row[rcDay_DayInterval] = r.Day_DayInterval;
    row[rcWeek_WeekInterval] = r.Week_WeekInterval;
    // Relies on the seven weekday columns standing next to each other in TRemindColumn: d = 2
    // lands two places after rcWeek_Monday. Splitting them up would seed the wrong columns.
    for (int d = 0; d < 7; ++d)
        row[static_cast<TRemindColumn>(rcWeek_Monday + d)] = r.WeekDays[static_cast<size_t>(d)] ? 1 : 0;
    row[rcMonth_MonthInterval] = r.Month_MonthInterval;
    row[rcMonth_MonthCirType] = r.Month_MonthCirType;
    row[rcMonth_Day] = r.Month_Day;
    row[rcMonth_DayLunar] = r.Month_DayLunar ? 1 : 0;
    row[rcMonth_WeekNum] = r.Month_WeekNum;
    row[rcMonth_WeekDay] = r.Month_WeekDay;
    row[rcYear_MonthCirType] = r.Year_MonthCirType;
    row[rcYear_Month] = r.Year_Month;
    row[rcYear_Day] = r.Year_Day;
    row[rcYear_MonthDayLunar] = r.Year_MonthDayLunar ? 1 : 0;
    row[rcYear_WeekNum] = r.Year_WeekNum;
    row[rcYear_WeekDay] = r.Year_WeekDay;
    row[rcRemindStartDate] = r.RemindStartDate;
    row[rcRemindEndDate] = r.RemindEndDate;
    row[rcDeleteFlag] = r.DeleteFlag;
    row[rcCreateDT] = 1000;
    row[rcUpdateDT] = 1000;
    // Starts at 0, so a 1 read back later proves that the code under test marked the row as
    // changed.
    row[rcClientModify] = 0;
    row[rcForeignID] = r.ForeignID;
    row[rcForeignType] = r.ForeignType;
    QStringList names;
    QStringList params;
    for (int i = 0; i < RemindColumnCount; ++i) {
        names << QLatin1String(RemindColumnInfo(i).Name);
        params << QLatin1Char(':') + QLatin1String(RemindColumnInfo(i).Name);
    }
    db.SQLExce(QStringLiteral("INSERT INTO Remind (") + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                   params.join(QLatin1Char(',')) + QLatin1Char(')'),
               row.Params());
}

// The Task columns a test may vary; SeedTask fixes the others. A reminder with ForeignType 1
// refers to such a row by TaskID.
struct TSeedTask {
    QString TaskID;
    QString Subject;
    int GTDType = 6;
    int Status = 1;
    int DeleteFlag = 0;
    QVariant StartDT;
    // Minutes before StartDT: with a start at 10:00 and 30 here the reminder is due at 9:30.
    int PreRemindMinute = 0;
    QString Remark = QStringLiteral("task remark");
};

inline TSeedTask Task(const QString& taskID, const QString& subject)
{
    TSeedTask t;
    t.TaskID = taskID;
    t.Subject = subject;
    return t;
}

inline void SeedTask(TDMSQLite& db, const TSeedTask& t)
{
    // Binding goes by placeholder and not by column name, which is why PreRemindMinute is passed
    // as Pre.
    db.SQLExce(QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, "
                              "StartDT, Quadrant, Remark, PreRemindMinute, OrderIndex, DeleteFlag, CreateDT, "
                              "UpdateDT, ClientModify) VALUES (:TaskID, :Subject, :GTDType, 2, :Status, 0, :StartDT, "
                              "0, :Remark, :Pre, 1, :DeleteFlag, 1000, 1000, 0)"),
               {{QStringLiteral("TaskID"), t.TaskID},
                {QStringLiteral("Subject"), t.Subject},
                {QStringLiteral("GTDType"), t.GTDType},
                {QStringLiteral("Status"), t.Status},
                {QStringLiteral("StartDT"), t.StartDT},
                {QStringLiteral("Remark"), t.Remark},
                {QStringLiteral("Pre"), t.PreRemindMinute},
                {QStringLiteral("DeleteFlag"), t.DeleteFlag}});
}

class TRemindCentre : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper ends just the helper; this wrapper ends SetUp too.
        // GoogleTest then skips the test body but still runs TearDown, where resetting the empty
        // Center does nothing.
        ASSERT_NO_FATAL_FAILURE(TestSupport::MakeProgramFolder(FHome.path()));
        Platform::SetNetworkAdapters(&FAdapters);
        Platform::SetClock(&Clock);
        SetGeneralOptions(&Options);
        SetChineseTexts();
        TDataMgrCenterHooks hooks;
        hooks.Factories[dmRemind] = TDataMgrRemind::Factory();
        hooks.Factories[dmRemindEngine] = TDataMgrRemindEngine::Factory();
        hooks.Factories[dmPreRemindMinute] = TDataMgrPreRemindMinute::Factory();
        // Comes after the three default slots, so an override can add to them or replace one, and
        // before the constructor that receives the hooks.
        Configure(hooks);
        Center = std::make_unique<TDataMgrCenter>(hooks);
        TestSupport::ConnectDataCentre(*Center);
    }

    void TearDown() override
    {
        // The global pointer goes before the object it points to, and the options, clock and
        // adapters stay set until the centre is gone, so its destruction can still use them.
        SetDataMgrCenter(nullptr);
        Center.reset();
        SetGeneralOptions(nullptr);
        Platform::SetClock(nullptr);
        Platform::SetNetworkAdapters(nullptr);
    }

    // More managers for the data centre (a fixture's own slots).
    virtual void Configure(TDataMgrCenterHooks& hooks) {}

    TDMSQLite& Db(bool cloudAccount) { return *Center->GetDMSQLite(cloudAccount); }
    TDataMgrRemind& List() { return *Center->DataMgr<TDataMgrRemind>(dmRemind); }
    TDataMgrRemindEngine& Engine() { return *Center->DataMgr<TDataMgrRemindEngine>(dmRemindEngine); }
    TDataMgrPreRemindMinute& PreRemind() { return *Center->DataMgr<TDataMgrPreRemindMinute>(dmPreRemindMinute); }

    // One stored value ("<null>" for NULL, "<none>" for no row).
    QString Value(bool cloudAccount, const QString& table, const QString& keyColumn, const QString& key,
                  const QString& column)
    {
        TSQLiteQuery q;
        Db(cloudAccount).SQLOpen(q, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table +
                                        QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" = :k"),
                                 {{QStringLiteral("k"), key}});
        // A missing row has to be sorted out before Field(0) is read, and NULL gets its own mark
        // so that it is not mistaken for an empty text.
        if (q.IsEmpty())
            return QStringLiteral("<none>");
        return q.Field(0)->IsNull() ? QStringLiteral("<null>") : q.Field(0)->AsString();
    }
    QString RemindValue(bool cloudAccount, const QString& key, const QString& column)
    {
        return Value(cloudAccount, QStringLiteral("Remind"), QStringLiteral("RemindID"), key, column);
    }

    // Declared before Options, whose initialiser needs its path, and thus also destroyed after it.
    QTemporaryDir FHome;
    TFakeAdapters FAdapters;
    Platform::TFixedClock Clock{At(2025, 3, 10, 8, 0)};
    TGeneralOptions Options{FHome.path()};
    std::unique_ptr<TDataMgrCenter> Center;
};

} // namespace RemindFixture
