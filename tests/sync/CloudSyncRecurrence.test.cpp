// Recurring items on one account with two installations of the program's
// own synchronisation (the test driver) and a real daymark-server: a weekly
// rule (Monday, Wednesday, Friday, with a summary, a contact and an
// attachment) and a daily rule, whose passes run on A and on B before and
// after their synchronisations, in several orders, across a week's end, and
// after an earlier version left its weekly marks on B. After both have
// synchronised twice each, every occurrence has exactly one item, with one
// copy of each of its template's rows, and both hold the same rows.
#include "SyncServerFixture.h"
#include "TestSupport.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"
#include "tasks/store/SQLite.InboxCirculate.h"

#include <QRegularExpression>

using namespace SyncTest;

namespace {

// The Monday of the first week; the steps count days from it.
const QDate FirstMonday(2026, 12, 7);
// 1899-12-30 09:00 and 10:30: the weekly template's times of day.
constexpr qint64 NineOClock = -2209129200;
constexpr qint64 HalfPastTen = -2209123800;
const QString WeeklySubject = QStringLiteral("每周例会");
const QString DailySubject = QStringLiteral("每日晨跑");

qint64 Seconds(const QDate& day, const QTime& time = QTime(0, 0))
{
    return DateTimeToSeconds(QDateTime(day, time, Qt::UTC));
}

class CloudSyncRecurrence : public TSyncServerTest {
protected:
    void SyncOk(TSyncFolder& f)
    {
        QByteArray err, out;
        ASSERT_EQ(f.Sync({}, &out, &err), 0) << err.toStdString() << out.toStdString() << "\nserver:\n"
                                             << FServer->Log().right(4000).toStdString();
    }

    static const TCloudSyncTable& Table(const char* name) { return CloudSyncTable(QLatin1String(name)); }

    // The two templates with their rules, both standing on the first
    // Monday, written on A as its windows write them.
    void SeedTemplates(TSyncFolder& a)
    {
        const TCloudSyncTable& task = Table("Task");
        const TCloudSyncTable& rule = Table("TaskCirculate");
        const qint64 created = Seconds(FirstMonday.addDays(-30), QTime(20, 15));
        auto tasks = Open(a, task.Database);
        StampWrite(*tasks, task,
                   {{"TaskID", "WEEKLY"}, {"Subject", WeeklySubject}, {"GTDType", qlonglong(9)},
                    {"DeleteFlag", qlonglong(0)}, {"StartDT", NineOClock}, {"EndDT", HalfPastTen},
                    {"OrderIndex", qlonglong(1)}, {"CreateDT", created}});
        StampWrite(*tasks, task,
                   {{"TaskID", "DAILY"}, {"Subject", DailySubject}, {"GTDType", qlonglong(9)},
                    {"DeleteFlag", qlonglong(0)}, {"OrderIndex", qlonglong(2)}, {"CreateDT", created}});
        TRowValues weekly{{"TaskID", "WEEKLY"},           {"CirculateType", qlonglong(3)},
                          {"Day_DayInterval", qlonglong(1)}, {"Week_WeekInterval", qlonglong(1)},
                          {"Month_MonthInterval", qlonglong(1)}, {"Month_Day", qlonglong(1)},
                          {"CirculateGTDType", qlonglong(4)}, {"DeleteFlag", qlonglong(0)},
                          {"LastCirculateDate", Seconds(FirstMonday)}, {"CreateDT", created}};
        const char* const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
        for (int i = 0; i < 7; ++i)
            weekly.insert(QStringLiteral("Week_") + QLatin1String(days[i]), qlonglong(i % 2 == 0 && i < 5 ? 1 : 0));
        StampWrite(*tasks, rule, weekly);
        TRowValues daily = weekly;
        daily.insert(QStringLiteral("TaskID"), QStringLiteral("DAILY"));
        daily.insert(QStringLiteral("CirculateType"), qlonglong(2));
        StampWrite(*tasks, rule, daily);
        StampWrite(*tasks, Table("TaskSummary"),
                   {{"TaskSummaryID", "SUMMARY-WEEKLY"}, {"TaskID", "WEEKLY"}, {"SummaryText", "<p>议程</p>"},
                    {"DeleteFlag", qlonglong(0)}, {"CreateDT", created}});
        StampWrite(*tasks, Table("TaskContact"),
                   {{"TaskContactID", "LINK-WEEKLY"}, {"TaskID", "WEEKLY"}, {"ContactID", "CONTACT"},
                    {"RoleSubject", "主持"}, {"DeleteFlag", qlonglong(0)}, {"CreateDT", created}});
        StampWrite(*Open(a, TCloudSyncDatabase::CloudAttachment), Table("Attachment"),
                   {{"AttachmentID", "FILE-WEEKLY"}, {"ForeignID", "WEEKLY"}, {"ForeignType", qlonglong(1)},
                    {"FileName", "议程.txt"}, {"FileBlob", QByteArray("agenda\0\1", 8)},
                    {"AttachmentLink", qlonglong(2)}, {"DeleteFlag", qlonglong(0)}, {"CreateDT", created}});
    }

    // The new-day pass of the cloud account on a folder, on a day at 08:00.
    void Pass(TSyncFolder& f, const QDate& day)
    {
        Platform::TFixedClock clock(QDateTime(day, QTime(8, 0), Qt::UTC));
        Platform::SetClock(&clock);
        struct TRestore {
            ~TRestore() { Platform::SetClock(nullptr); }
        } restore;
        TDMSQLite tasks, attachments;
        tasks.Connect(f.DatabaseFile(TCloudSyncDatabase::CloudTask), true);
        attachments.Connect(f.DatabaseFile(TCloudSyncDatabase::CloudAttachment), true);
        TSQLiteInboxCirculate(&tasks, &attachments).GenerateInboxCirculate();
    }

    // Runs steps such as "A pass 2" (the pass on the first Monday + 2 days)
    // and "B sync".
    void Run(const QStringList& steps)
    {
        static const QRegularExpression step(QStringLiteral("^([AB]) (pass (\\d+)|sync)$"));
        for (const QString& text : steps) {
            SCOPED_TRACE(text.toStdString());
            const QRegularExpressionMatch m = step.match(text);
            ASSERT_TRUE(m.hasMatch());
            TSyncFolder& f = Folder(m.captured(1));
            if (m.captured(2) == QLatin1String("sync"))
                ASSERT_NO_FATAL_FAILURE(SyncOk(f));
            else
                Pass(f, FirstMonday.addDays(m.captured(3).toInt()));
        }
    }

    // The items of a template on a folder: "yyyy-MM-dd" of each item's
    // start, with how many items start that day.
    QMap<QString, int> Items(TSyncFolder& f, const QString& subject)
    {
        QMap<QString, int> days;
        auto db = Open(f, TCloudSyncDatabase::CloudTask);
        Platform::TSqlStatement st(*db, QStringLiteral("SELECT StartDT FROM Task WHERE GTDType <> 9 AND Subject = ?"));
        st.Bind(1, subject);
        while (st.Step())
            ++days[SecondsToDateTime(st.ColumnInt64(0)).date().toString(Qt::ISODate)];
        return days;
    }

    static QMap<QString, int> Once(const QDate& from, const QDate& to, const std::function<bool(const QDate&)>& due)
    {
        QMap<QString, int> days;
        for (QDate d = from; d <= to; d = d.addDays(1))
            if (due(d))
                days.insert(d.toString(Qt::ISODate), 1);
        return days;
    }

    // Both synchronise twice; then every occurrence of the weekly rule from
    // weeklyFrom and of the daily rule from the first Monday up to lastDay
    // has one item on each, every weekly item one copy of the template's
    // summary, contact link and attachment, and A and B hold the same rows.
    void CheckOneItemPerOccurrence(const QDate& lastDay, const QDate& weeklyFrom = FirstMonday)
    {
        ASSERT_NO_FATAL_FAILURE(Run({"A sync", "B sync", "A sync", "B sync"}));
        const auto weekly = [&](const QDate& d) { return d >= weeklyFrom && d.dayOfWeek() % 2 == 1 && d.dayOfWeek() < 6; };
        for (const char* name : {"A", "B"}) {
            SCOPED_TRACE(name);
            TSyncFolder& f = Folder(QLatin1String(name));
            QMap<QString, int> weeklyItems;
            const QMap<QString, int> allWeekly = Items(f, WeeklySubject);
            for (auto it = allWeekly.begin(); it != allWeekly.end(); ++it)
                if (QDate::fromString(it.key(), Qt::ISODate) >= weeklyFrom)
                    weeklyItems.insert(it.key(), it.value());
            EXPECT_EQ(weeklyItems, Once(FirstMonday, lastDay, weekly));
            EXPECT_EQ(Items(f, DailySubject), Once(FirstMonday, lastDay, [](const QDate&) { return true; }));
            auto tasks = Open(f, TCloudSyncDatabase::CloudTask);
            auto attachments = Open(f, TCloudSyncDatabase::CloudAttachment);
            Platform::TSqlStatement st(*tasks, QStringLiteral("SELECT TaskID FROM Task WHERE Subject = ? AND "
                                                              "GTDType <> 9 AND StartDT >= ?"));
            st.Bind(1, WeeklySubject);
            st.Bind(2, Seconds(weeklyFrom));
            while (st.Step()) {
                const QString item = st.ColumnText(0);
                SCOPED_TRACE(item.toStdString());
                const QString where = QStringLiteral(" WHERE TaskID = '%1' AND DeleteFlag = 0").arg(item);
                EXPECT_EQ(CountRows(*tasks, QStringLiteral("SELECT COUNT(*) FROM TaskSummary") + where), 1);
                EXPECT_EQ(CountRows(*tasks, QStringLiteral("SELECT COUNT(*) FROM TaskContact") + where), 1);
                EXPECT_EQ(CountRows(*attachments, QStringLiteral("SELECT COUNT(*) FROM Attachment WHERE ForeignID = "
                                                                 "'%1' AND DeleteFlag = 0")
                                                      .arg(item)),
                          1);
            }
        }
        for (const char* name : {"Task", "TaskCirculate", "TaskSummary", "TaskContact", "Attachment"}) {
            SCOPED_TRACE(name);
            const TCloudSyncTable& t = Table(name);
            // The weekly marks are each installation's own.
            const QStringList own{"Week_CreateMonday", "Week_CreateTuesday", "Week_CreateWednesday",
                                  "Week_CreateThursday", "Week_CreateFriday", "Week_CreateSaturday",
                                  "Week_CreateSunday"};
            EXPECT_EQ(Snapshot(*Open(Folder("A"), t.Database), t.Table, t.RowKeyColumn, own),
                      Snapshot(*Open(Folder("B"), t.Database), t.Table, t.RowKeyColumn, own));
        }
    }

    void SetUpAccount()
    {
        SeedTemplates(Folder("A"));
        ASSERT_NO_FATAL_FAILURE(Run({"A sync", "B sync"}));
    }
};

} // namespace

// Both make the same occurrences before either synchronises, on the same
// day and on other days.
TEST_F(CloudSyncRecurrence, BothPassBeforeEitherSynchronises)
{
    ASSERT_NO_FATAL_FAILURE(SetUpAccount());
    ASSERT_NO_FATAL_FAILURE(Run({"A pass 0", "B pass 0", "A sync", "B sync", "B pass 1", "A pass 2", "B pass 3",
                                 "A sync", "B sync", "A pass 4", "B pass 4"}));
    CheckOneItemPerOccurrence(FirstMonday.addDays(4));
}

// Each makes what it finds due on other days, between synchronisations that
// bring some of the other's items and not others.
TEST_F(CloudSyncRecurrence, PassesOnOtherDaysBetweenSynchronisations)
{
    ASSERT_NO_FATAL_FAILURE(SetUpAccount());
    ASSERT_NO_FATAL_FAILURE(Run({"A pass 0", "A sync", "B pass 2", "B sync", "A pass 2", "A sync", "B pass 4",
                                 "A pass 3", "B sync", "A sync", "A pass 5"}));
    CheckOneItemPerOccurrence(FirstMonday.addDays(5));
}

// A closes the first week on its Friday; B, which made Monday and Wednesday
// itself, and A each go on into the next week before they synchronise.
TEST_F(CloudSyncRecurrence, AcrossTheEndOfAWeek)
{
    ASSERT_NO_FATAL_FAILURE(SetUpAccount());
    ASSERT_NO_FATAL_FAILURE(Run({"B pass 2", "A pass 4", "A sync", "B pass 7", "B sync", "A pass 9", "B pass 11",
                                 "A sync", "B sync", "A pass 11"}));
    CheckOneItemPerOccurrence(FirstMonday.addDays(11));
}

// An earlier version on B made the first week's Monday and Wednesday and
// marked them; an earlier version on A made the whole first week itself
// and moved the rule on to the next Monday. After the upgrade B's marks are
// of the first week: B makes the whole second week, A the third week's
// Monday, once each, and the first week's items stay as they were.
TEST_F(CloudSyncRecurrence, MarksAnEarlierVersionLeftFromLastWeek)
{
    ASSERT_NO_FATAL_FAILURE(SetUpAccount());
    const TCloudSyncTable& task = Table("Task");
    const auto madeEarlier = [&](TSyncFolder& f, const QString& key, int day) {
        StampWrite(*Open(f, task.Database), task,
                   {{"TaskID", key}, {"Subject", WeeklySubject}, {"GTDType", qlonglong(4)},
                    {"DeleteFlag", qlonglong(0)}, {"StartDT", Seconds(FirstMonday.addDays(day), QTime(9, 0))},
                    {"EndDT", Seconds(FirstMonday.addDays(day), QTime(10, 30))}, {"CreateDT", qlonglong(1796000000)}});
    };
    // B's marks were written with the rule standing on the first Monday,
    // and went up unchanged with the rule.
    madeEarlier(Folder("B"), QStringLiteral("EARLIER-B-MON"), 0);
    madeEarlier(Folder("B"), QStringLiteral("EARLIER-B-WED"), 2);
    Open(Folder("B"), task.Database)
        ->ExecScript(QStringLiteral("UPDATE TaskCirculate SET Week_CreateMonday = 1, Week_CreateWednesday = 1 "
                                    "WHERE TaskID = 'WEEKLY';"));
    ASSERT_NO_FATAL_FAILURE(Run({"B sync"}));
    for (const auto& [key, day] : {std::pair{"EARLIER-A-MON", 0}, std::pair{"EARLIER-A-WED", 2}, std::pair{"EARLIER-A-FRI", 4}})
        madeEarlier(Folder("A"), QLatin1String(key), day);
    StampWrite(*Open(Folder("A"), task.Database), Table("TaskCirculate"),
               {{"TaskID", "WEEKLY"}, {"LastCirculateDate", Seconds(FirstMonday.addDays(7))}});
    ASSERT_NO_FATAL_FAILURE(
        Run({"A sync", "B sync", "B pass 9", "B sync", "A sync", "B pass 11", "B sync", "A sync", "A pass 14"}));
    CheckOneItemPerOccurrence(FirstMonday.addDays(14), FirstMonday.addDays(7));
    EXPECT_EQ(Items(Folder("A"), WeeklySubject).value(FirstMonday.toString(Qt::ISODate)), 2)
        << "the first week's items as the earlier versions made them";
}
