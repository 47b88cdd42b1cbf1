// Every value the program stores travels through the server unchanged: the
// times of day of recurring templates (negative seconds on the empty date),
// dates on or before 1970, no date, a parent at the top level. Two
// installations of the program's own synchronisation (the test driver) on
// one account of a real daymark-server.
//
// Besides: a rule edited elsewhere keeps the place its weekly pass moved it
// to (a synchronisation never makes it make an item twice), and an installation
// whose earlier version let the server lose such values sends them again
// once after its upgrade.
#include "SyncServerFixture.h"
#include "TestSupport.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"
#include "tasks/store/SQLite.InboxCirculate.h"

using namespace SyncTest;

namespace {

// 1899-12-30 09:00 and 10:30: a template's start and end times of day.
constexpr qint64 NineOClock = -2209129200;
constexpr qint64 HalfPastTen = -2209123800;
// A birthday, a diary entry or a reminder before 1970.
constexpr qint64 Moonlanding = -14182940;
constexpr qint64 NewYear2027 = 1798761600;

struct TValueCase {
    const char* Table;
    const char* Column;
    QVariant Value;
};

// Each column a copy rule looks at (or once looked at), with a value a
// window or an importer stores there that is 0 or below, a positive one,
// and none.
const TValueCase ValueCases[] = {
    {"Task", "StartDT", NineOClock},
    {"Task", "StartDT", NewYear2027},
    {"Task", "StartDT", QVariant()},
    {"Task", "EndDT", HalfPastTen},
    {"Task", "EndDT", NewYear2027},
    {"Task", "EndDT", QVariant()},
    {"Task", "ScheduleDT", Moonlanding},
    {"Task", "ScheduleDT", qlonglong(0)},
    {"Task", "ScheduleDT", NewYear2027},
    {"Task", "ScheduleDT", QVariant()},
    {"Task", "RemindDT", NineOClock},
    {"Task", "RemindDT", NewYear2027},
    {"Task", "RemindDT", QVariant()},
    {"Task", "CreateDT", Moonlanding},
    {"Task", "CreateDT", NewYear2027},
    {"Task", "CreateDT", QVariant()},
    {"Task", "ParentID", QString("")},
    {"Task", "ParentID", QString("PARENT")},
    {"Task", "ParentID", QVariant()},
    {"TaskCirculate", "CirculateStartDate", Moonlanding},
    {"TaskCirculate", "CirculateStartDate", NewYear2027},
    {"TaskCirculate", "CirculateStartDate", QVariant()},
    {"TaskCirculate", "CirculateEndDate", qlonglong(0)},
    {"TaskCirculate", "CirculateEndDate", NewYear2027},
    {"TaskCirculate", "CirculateEndDate", QVariant()},
    {"TaskCirculate", "LastCirculateDate", Moonlanding},
    {"TaskCirculate", "LastCirculateDate", NewYear2027},
    {"TaskCirculate", "LastCirculateDate", QVariant()},
    {"Remind", "Time_RemindDT", NineOClock},
    {"Remind", "Time_RemindDT", NewYear2027},
    {"Remind", "Time_RemindDT", QVariant()},
    {"Remind", "RemindStartDate", Moonlanding},
    {"Remind", "RemindStartDate", NewYear2027},
    {"Remind", "RemindStartDate", QVariant()},
    {"Remind", "RemindEndDate", qlonglong(0)},
    {"Remind", "RemindEndDate", NewYear2027},
    {"Remind", "RemindEndDate", QVariant()},
    {"Diary", "DiaryDT", Moonlanding},
    {"Diary", "DiaryDT", NewYear2027},
    {"Diary", "DiaryDT", QVariant()},
    {"Knowledge", "CreateDT", Moonlanding},
    {"Knowledge", "CreateDT", NewYear2027},
    {"Knowledge", "CreateDT", QVariant()},
    {"Knowledge", "ParentID", QString("")},
    {"Knowledge", "ParentID", QString("PARENT")},
    {"Knowledge", "ParentID", QVariant()},
    {"ContactCategory", "ParentID", QString("")},
    {"ContactCategory", "ParentID", QString("PARENT")},
    {"ContactCategory", "ParentID", QVariant()},
    {"ContactMain", "Birthday", Moonlanding},
    {"ContactMain", "Birthday", NewYear2027},
    {"ContactMain", "Birthday", QVariant()},
};

// The column an edit on the other installation changes.
QString EditColumn(const QString& table)
{
    return table == QLatin1String("TaskCirculate") ? QStringLiteral("Month_Day")
           : table == QLatin1String("ContactMain") ? QStringLiteral("FullName")
                                                   : QStringLiteral("Subject");
}

QVariant EditValue(const QString& table)
{
    return table == QLatin1String("TaskCirculate") ? QVariant(qlonglong(17)) : QVariant(QStringLiteral("改在 B 上"));
}

QString Cell(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("null");
    if (v.typeId() == QMetaType::QString)
        return QStringLiteral("t:") + v.toString();
    return QStringLiteral("i:") + QString::number(v.toLongLong());
}

class CloudSyncStoredValues : public TSyncServerTest {
protected:
    void SyncOk(TSyncFolder& f, QByteArray* out = nullptr)
    {
        QByteArray err, o;
        ASSERT_EQ(f.Sync({}, &o, &err), 0) << err.toStdString() << o.toStdString() << "\nserver:\n"
                                           << FServer->Log().right(4000).toStdString();
        if (out)
            *out = o;
    }
    QMap<QString, QStringList> Rows(TSyncFolder& f, const TCloudSyncTable& t)
    {
        return Snapshot(*Open(f, t.Database), t.Table, t.RowKeyColumn);
    }
};

} // namespace

TEST_F(CloudSyncStoredValues, EveryStoredValueGoesUpAndComesDownUnchanged)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    int n = 0;
    QStringList keys;
    for (const TValueCase& c : ValueCases) {
        const TCloudSyncTable& t = CloudSyncTable(QLatin1String(c.Table));
        const QString key = QStringLiteral("VALUE-%1").arg(n++, 4, 10, QLatin1Char('0'));
        keys << key;
        TRowValues row{{t.RowKeyColumn, key}, {QLatin1String(c.Column), c.Value}};
        if (t.Table == QLatin1String("Task") || t.Table == QLatin1String("Knowledge") ||
            t.Table == QLatin1String("ContactCategory") || t.Table == QLatin1String("Diary"))
            row.insert(QStringLiteral("DeleteFlag"), qlonglong(0));
        StampWrite(*Open(a, t.Database), t, row);
    }
    SyncOk(a);
    SyncOk(b);
    n = 0;
    for (const TValueCase& c : ValueCases) {
        const TCloudSyncTable& t = CloudSyncTable(QLatin1String(c.Table));
        const QString& key = keys[n++];
        const QString expected = QLatin1String(c.Column) + QLatin1Char('=') + Cell(c.Value);
        SCOPED_TRACE((t.Table + "." + c.Column + " " + expected).toStdString());
        const QStringList onB = Rows(b, t).value(key);
        EXPECT_TRUE(onB.contains(expected)) << onB.join(" | ").toStdString();
        EXPECT_EQ(onB, Rows(a, t).value(key));
        // B changes another column of the row only.
        StampWrite(*Open(b, t.Database), t, {{t.RowKeyColumn, key}, {EditColumn(t.Table), EditValue(t.Table)}});
    }
    SyncOk(b);
    SyncOk(a);
    n = 0;
    for (const TValueCase& c : ValueCases) {
        const TCloudSyncTable& t = CloudSyncTable(QLatin1String(c.Table));
        const QString& key = keys[n++];
        const QString expected = QLatin1String(c.Column) + QLatin1Char('=') + Cell(c.Value);
        SCOPED_TRACE((t.Table + "." + c.Column + " " + expected).toStdString());
        const QStringList onA = Rows(a, t).value(key);
        EXPECT_TRUE(onA.contains(expected)) << onA.join(" | ").toStdString();
        EXPECT_TRUE(onA.contains(EditColumn(t.Table) + QLatin1Char('=') + Cell(EditValue(t.Table))));
        EXPECT_EQ(onA, Rows(b, t).value(key));
    }
}

// A weekly rule on Monday and Friday: on Wednesday A has made Monday's item
// and moved the rule past it. B edits the rule; the synchronisation brings
// B's edit to A with the rule's place, so A's next pass of the same week
// makes nothing.
TEST_F(CloudSyncStoredValues, ARuleEditedElsewhereMakesNoItemTwice)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    const QDate monday(2026, 12, 14);
    const auto seconds = [](const QDate& d) { return DateTimeToSeconds(QDateTime(d, QTime(0, 0), Qt::UTC)); };
    const TCloudSyncTable& task = CloudSyncTable(QStringLiteral("Task"));
    const TCloudSyncTable& rule = CloudSyncTable(QStringLiteral("TaskCirculate"));
    StampWrite(*Open(a, task.Database), task,
               {{"TaskID", "TEMPLATE"}, {"Subject", "每周例会"}, {"GTDType", qlonglong(9)}, {"DeleteFlag", qlonglong(0)},
                {"StartDT", NineOClock}, {"EndDT", HalfPastTen}, {"CreateDT", seconds(monday.addDays(-30))}});
    TRowValues weekly{{"TaskID", "TEMPLATE"}, {"CirculateType", qlonglong(3)}, {"Week_WeekInterval", qlonglong(1)},
                      {"Week_Monday", qlonglong(1)}, {"Week_Friday", qlonglong(1)}, {"Month_Day", qlonglong(1)},
                      {"CirculateGTDType", qlonglong(0)}, {"DeleteFlag", qlonglong(0)},
                      {"LastCirculateDate", seconds(monday)}, {"CreateDT", seconds(monday.addDays(-30))}};
    for (const char* day : {"Tuesday", "Wednesday", "Thursday", "Saturday", "Sunday"})
        weekly.insert(QStringLiteral("Week_") + QLatin1String(day), qlonglong(0));
    StampWrite(*Open(a, rule.Database), rule, weekly);

    Platform::TFixedClock clock(QDateTime(monday.addDays(2), QTime(8, 0), Qt::UTC));
    Platform::SetClock(&clock);
    struct TRestore {
        ~TRestore() { Platform::SetClock(nullptr); }
    } restore;
    const auto pass = [&] {
        TDMSQLite tasks, attachments;
        tasks.Connect(a.DatabaseFile(TCloudSyncDatabase::CloudTask), false);
        attachments.Connect(a.DatabaseFile(TCloudSyncDatabase::CloudAttachment), false);
        TSQLiteInboxCirculate(&tasks, &attachments).GenerateInboxCirculate();
    };
    const auto items = [&] {
        return CountRows(*Open(a, task.Database), "SELECT COUNT(*) FROM Task WHERE Subject = '每周例会' AND GTDType <> 9");
    };
    const QString tuesday = QStringLiteral("LastCirculateDate=i:%1").arg(seconds(monday.addDays(1)));
    pass();
    ASSERT_EQ(items(), 1);
    ASSERT_TRUE(Rows(a, rule).value("TEMPLATE").contains(tuesday));
    SyncOk(a);
    SyncOk(b);
    EXPECT_TRUE(Rows(b, rule).value("TEMPLATE").contains("Week_CreateMonday=null"));
    EXPECT_TRUE(Rows(b, rule).value("TEMPLATE").contains(tuesday));
    StampWrite(*Open(b, rule.Database), rule, {{"TaskID", "TEMPLATE"}, {"Month_Day", qlonglong(20)}});
    SyncOk(b);
    SyncOk(a);
    EXPECT_TRUE(Rows(a, rule).value("TEMPLATE").contains("Month_Day=i:20"));
    EXPECT_TRUE(Rows(a, rule).value("TEMPLATE").contains(tuesday));
    pass();
    EXPECT_EQ(items(), 1) << "Monday's item made a second time";
}

// An earlier version sent the template's times up as NULL: the server
// holds the template without them (as B uploaded it after an edit), A still
// holds them. A's upgrade sends them again; B gets them back.
TEST_F(CloudSyncStoredValues, AnUpgradeBringsBackTheTimesTheServerLost)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    const TCloudSyncTable& task = CloudSyncTable(QStringLiteral("Task"));
    const TCloudSyncTable& diary = CloudSyncTable(QStringLiteral("Diary"));
    // What the server and B hold after the earlier version's runs.
    StampWrite(*Open(b, task.Database), task,
               {{"TaskID", "TEMPLATE"}, {"Subject", "晨跑"}, {"GTDType", qlonglong(9)}, {"DeleteFlag", qlonglong(0)},
                {"StartDT", QVariant()}, {"EndDT", QVariant()}});
    StampWrite(*Open(b, diary.Database), diary,
               {{"DiaryID", "DIARY"}, {"Subject", "登月"}, {"DeleteFlag", qlonglong(0)}, {"DiaryDT", QVariant()}});
    SyncOk(b);
    SyncOk(a);
    // A's own copy, uploaded and settled by that version, and the database
    // level that version left.
    for (const auto& [t, sql] :
         {std::pair{&task, "UPDATE Task SET StartDT = -2209129200, EndDT = -2209123800, ClientModify = 0"},
          std::pair{&diary, "UPDATE Diary SET DiaryDT = -14182940, ClientModify = 0"}}) {
        auto db = Open(a, t->Database);
        db->ExecScript(QLatin1String(sql) + QStringLiteral("; PRAGMA user_version = 0;"));
    }
    SyncOk(a); // upgrades first, as every start does
    SyncOk(b);
    EXPECT_TRUE(Rows(b, task).value("TEMPLATE").contains("StartDT=i:-2209129200"));
    EXPECT_TRUE(Rows(b, task).value("TEMPLATE").contains("EndDT=i:-2209123800"));
    EXPECT_TRUE(Rows(b, diary).value("DIARY").contains("DiaryDT=i:-14182940"));
    EXPECT_EQ(Rows(a, task), Rows(b, task));
    // Once: A's rows settle and stay so.
    SyncOk(a);
    EXPECT_EQ(CountRows(*Open(a, task.Database), "SELECT COUNT(*) FROM Task WHERE ClientModify = 1"), 0);
    EXPECT_EQ(CountRows(*Open(a, diary.Database), "SELECT COUNT(*) FROM Diary WHERE ClientModify = 1"), 0);
}
