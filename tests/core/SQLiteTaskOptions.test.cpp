// The task options' tables of the configuration database: the new-task
// template row and the context, tag and energy lists.
#include "core/DataMgr.Center.h"
#include "core/SQLite.TaskConfig.h"
#include "core/SQLite.TaskTemplate.h"
#include "platform/Clock.h"

#include "DatabaseFixture.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// std::string makes a failed comparison print as plain text.
std::string S(const QString& text)
{
    return text.toStdString();
}

// One fixed day in UTC, so the expected stamps do not depend on the machine's date or time zone.
QDateTime At(int h, int m)
{
    return QDateTime(QDate(2024, 5, 6), QTime(h, m), Qt::UTC);
}

// A copy of the shipped configuration database, with a clock that tests
// move and a data centre that takes the data-changed mark.
class TaskOptionsTablesTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp at once and GoogleTest skips the test body, but TearDown
    // still runs, so it has to cope with a set-up that stopped early.
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::ShippedDir().isEmpty());
        const QString file = Dir.filePath(QStringLiteral("Config.db"));
        // The tests write to the copy, so the shipped file stays as it is.
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Config/Config.db"), file);
        Db.Connect(file, false);
        Platform::SetClock(&Clock);
        SetDataMgrCenter(&Center);
    }
    void TearDown() override
    {
        // The clock and the data centre are members of the fixture while the installed pointers
        // are global, so both are taken back before the members are destroyed.
        SetDataMgrCenter(nullptr);
        Platform::SetClock(nullptr);
    }

    // Every row of a table as "col=value|..." lines in storage order.
    QStringList Rows(const QString& sql)
    {
        // The cells hold values only, without column names, so an expected line depends on the
        // column order of the SELECT or, with SELECT *, of the table.
        TSQLiteQuery q;
        Db.SQLOpen(q, sql);
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i)
                cells << q.Field(i)->AsString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    QStringList ConfigRows()
    {
        // In rowid order an updated row keeps its place and a newly inserted one comes after it,
        // which lets the tests tell a revived row from a new one.
        return Rows(QStringLiteral("SELECT ConfigType, ConfigValue, OrderIndex, DeleteFlag, UpdateDT, ClientModify "
                                   "FROM TaskConfig ORDER BY rowid"));
    }

    // Members are destroyed in reverse order, so Db goes before the folder that holds its file is
    // removed.
    QTemporaryDir Dir;
    TDMSQLite Db;
    Platform::TFixedClock Clock{At(9, 0)};
    TDataMgrCenter Center{TDataMgrCenterHooks{}};
};

TEST_F(TaskOptionsTablesTest, AnEmptyTemplateTableGetsOneRowWithTheDefaults)
{
    const qint64 nine = DateTimeToSeconds(At(9, 0));
    TSQLiteTaskTemplate table(&Db);
    // Loading is what creates the missing row, so this read also writes and sets the data-changed
    // mark.
    const TTaskTemplate value = table.LoadTaskTemplate();
    EXPECT_EQ(value.Status, tstNoBegin);
    EXPECT_EQ(value.CompletedPercent, 0);
    EXPECT_TRUE(value.Context.isEmpty() && value.Energy.isEmpty() && value.Tag.isEmpty());
    EXPECT_EQ(value.Quadrant, qudNone);
    EXPECT_EQ(value.TaskTemplateID.size(), 36);
    EXPECT_TRUE(Center.ClientDataChange());
    // The key is generated, so the expected row takes it from the loaded value. After the key come
    // status 1, percent 0, three empty texts and quadrant 0. %2 stands twice because creation and
    // update are both stamped 9:00, and the last 1 is the client-modified mark.
    const QString row = QStringLiteral("%1|1|0||||0|%2|%2|1").arg(value.TaskTemplateID).arg(nine);
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM TaskTemplate")), QStringList{row});

    // A second load finds the row: nothing is written and nothing marked.
    Center.SetClientDataChange(false);
    // A new table object has to find the row in the database, not in what the first object
    // remembers.
    EXPECT_EQ(S(TSQLiteTaskTemplate(&Db).LoadTaskTemplate().TaskTemplateID), S(value.TaskTemplateID));
    EXPECT_FALSE(Center.ClientDataChange());
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM TaskTemplate")), QStringList{row});
}

TEST_F(TaskOptionsTablesTest, SavingTheTemplateTwiceKeepsOneRowWithItsKeyAndCreationTime)
{
    const TTaskTemplate made = TSQLiteTaskTemplate(&Db).LoadTaskTemplate();
    Center.SetClientDataChange(false);
    // Creation at 9:00 and saves at 10:00 and 11:00 give three distinct stamps, so the final row
    // shows which of them were kept.
    Clock.Set(At(10, 0));
    TSQLiteTaskTemplate(&Db).SaveTaskTemplate({QStringLiteral("IGNORED"), tstDoing, 30, "@home", "high", "work",
                                               qudImportPressing});
    Clock.Set(At(11, 0));
    TSQLiteTaskTemplate(&Db).SaveTaskTemplate({QString(), tstPaus, 60, "@office", "low", "home", qudNotImportPressing});
    EXPECT_TRUE(Center.ClientDataChange());
    // The row still has its first key, not IGNORED, and its 9:00 creation time. The other values
    // come from the second save, and its 11:00 stamp has replaced the one from 10:00.
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM TaskTemplate")),
              QStringList{QStringLiteral("%1|3|60|@office|low|home|3|%2|%3|1")
                              .arg(made.TaskTemplateID)
                              .arg(DateTimeToSeconds(At(9, 0)))
                              .arg(DateTimeToSeconds(At(11, 0)))});
}

TEST_F(TaskOptionsTablesTest, SavingIntoAnEmptyTableMakesTheRow)
{
    // Nothing is loaded first, so the save itself has to insert the row. The count of 1 after the
    // load shows that loading added no second one.
    TSQLiteTaskTemplate(&Db).SaveTaskTemplate({QString(), tstDoing, 30, "c", "e", "t", qudImportPressing});
    const TTaskTemplate loaded = TSQLiteTaskTemplate(&Db).LoadTaskTemplate();
    EXPECT_EQ(loaded.Status, tstDoing);
    EXPECT_EQ(loaded.CompletedPercent, 30);
    // Three different letters, joined in a fixed order, would show two swapped columns.
    EXPECT_EQ(S(loaded.Context + loaded.Energy + loaded.Tag), "cet");
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM TaskTemplate")), QStringList{"1"});
}

TEST_F(TaskOptionsTablesTest, ValuesOutOfRangeReadAsTheirDefaults)
{
    // Plain SQL puts in status 9, percent 150 and quadrant 7 without passing through the table
    // class, so the range checks are tested on reading. An out-of-range percent becomes 0 and is
    // not cut to 100.
    Db.SQLExce(QStringLiteral("INSERT INTO TaskTemplate VALUES ('K', 9, 150, 'c', 'e', 't', 7, 0, 0, 0)"));
    const TTaskTemplate value = TSQLiteTaskTemplate(&Db).LoadTaskTemplate();
    EXPECT_EQ(value.Status, tstNoBegin);
    EXPECT_EQ(value.CompletedPercent, 0);
    EXPECT_EQ(value.Quadrant, qudNone);
}

TEST_F(TaskOptionsTablesTest, AListSavedAgainRevivesItsRowsAndMarksTheRest)
{
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctContext, {"A", "B"});
    // A second list between the two context saves shows that saving one list leaves the other's
    // rows and stamps alone. It also puts the later C behind it in rowid order.
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctTag, {"other list"});
    Center.SetClientDataChange(false);
    Clock.Set(At(10, 0));
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctContext, {"b", "C"});

    const qint64 nine = DateTimeToSeconds(At(9, 0));
    const qint64 ten = DateTimeToSeconds(At(10, 0));
    // A is missing from the new list, so it gets the delete flag and keeps index 0. The entry "b"
    // matches B without regard to case: the row keeps its spelling and moves from index 1 to 0. C
    // is a new row at index 1. These three are stamped 10:00, the tag row stays at 9:00.
    EXPECT_EQ(ConfigRows(), (QStringList{QStringLiteral("1|A|0|1|%1|1").arg(ten), QStringLiteral("1|B|0|0|%1|1").arg(ten),
                                         QStringLiteral("2|other list|0|0|%1|1").arg(nine),
                                         QStringLiteral("1|C|1|0|%1|1").arg(ten)}));
    EXPECT_TRUE(Center.ClientDataChange());
    // Loading leaves out flagged rows, follows OrderIndex and ends each entry with CR LF, the last
    // one too. A list without rows gives empty text.
    EXPECT_EQ(S(TSQLiteTaskConfig(&Db).LoadTaskConfig(tctContext)), "B\r\nC\r\n");
    EXPECT_EQ(S(TSQLiteTaskConfig(&Db).LoadTaskConfig(tctTag)), "other list\r\n");
    EXPECT_EQ(S(TSQLiteTaskConfig(&Db).LoadTaskConfig(tctEnergy)), "");
}

// The options dialog saves every list on 确定: a list as it was writes
// nothing (no stamp, nothing for the next synchronisation), an entry taken
// off before stays as it was, and a move writes the rows whose place
// changes.
TEST_F(TaskOptionsTablesTest, AListSavedAsItWasWritesNothing)
{
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctContext, {"A", "B", "C", "D"});
    // Leaving out D flags it at 9:00, so the later saves meet a row that is already deleted.
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctContext, {"A", "B", "C"});
    const QStringList before = ConfigRows();
    Center.SetClientDataChange(false);
    // With the clock moved, even a write that changed nothing but the stamp would show as 10:00 in
    // the rows.
    Clock.Set(At(10, 0));
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctContext, {"A", "B", "C"});
    // A difference in letter case alone is no change: "a" matches A and the stored spelling stays.
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctContext, {"a", "B", "C"});
    EXPECT_EQ(ConfigRows(), before);
    EXPECT_FALSE(Center.ClientDataChange());

    // Swapping the last two moves B from 1 to 2 and C from 2 to 1, and just these two get the
    // 10:00 stamp. A keeps its place, and D keeps its flag, index 3 and 9:00 stamp.
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctContext, {"A", "C", "B"});
    const qint64 nine = DateTimeToSeconds(At(9, 0));
    const qint64 ten = DateTimeToSeconds(At(10, 0));
    EXPECT_EQ(ConfigRows(), (QStringList{QStringLiteral("1|A|0|0|%1|1").arg(nine), QStringLiteral("1|B|2|0|%1|1").arg(ten),
                                         QStringLiteral("1|C|1|0|%1|1").arg(ten),
                                         QStringLiteral("1|D|3|1|%1|1").arg(nine)}));
    EXPECT_TRUE(Center.ClientDataChange());
}

TEST_F(TaskOptionsTablesTest, TheSameTextTwiceKeepsOneLiveRowAtTheLaterPosition)
{
    // "High" makes a row at index 0 and "low" one at 1. "HIGH" then matches the first row and
    // moves it to 2, so it loads last, in its first spelling.
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctEnergy, {"High", "low", "HIGH"});
    EXPECT_EQ(S(TSQLiteTaskConfig(&Db).LoadTaskConfig(tctEnergy)), "low\r\nHigh\r\n");
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM TaskConfig")), QStringList{"2"});
}

TEST_F(TaskOptionsTablesTest, OnlyAsciiLettersFoldWhenEntriesAreCompared)
{
    // The two words differ only in the case of a non-ASCII letter, so they count as two entries
    // and make two rows.
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctTag, {QStringLiteral("Ärger"), QStringLiteral("ärger")});
    EXPECT_EQ(TSQLiteTaskConfig(&Db).LoadTaskConfig(tctTag), QStringLiteral("Ärger\r\närger\r\n"));
}

TEST_F(TaskOptionsTablesTest, AListSaveThatFailsLeavesTheTableAsItWas)
{
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctContext, {"A", "B"});
    const QStringList before = ConfigRows();
    // RAISE(ABORT) undoes only the INSERT that fails. Rows changed earlier in the same save, such
    // as B moving to index 0, would stay changed unless the save rolls back as a whole.
    Db.SQLExce(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TaskConfig WHEN NEW.ConfigValue = 'bad' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    Center.SetClientDataChange(false);
    Clock.Set(At(10, 0));
    EXPECT_THROW(TSQLiteTaskConfig(&Db).SaveTaskConfig(tctContext, {"B", "bad"}), Platform::TSqlError);
    EXPECT_EQ(ConfigRows(), before);
    EXPECT_FALSE(Center.ClientDataChange());
}

TEST_F(TaskOptionsTablesTest, ReceivedRowsAreWrittenUnmarkedAndChangedRowsAreCleared)
{
    // The received rows, in a second database as the transfer file holds them.
    const QString transferFile = Dir.filePath(QStringLiteral("Transfer.db"));
    TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Config/Config.db"), transferFile);
    TDMSQLite transfer;
    transfer.Connect(transferFile, false);
    // The two numbers before the last are the creation and update stamps. 77 and 88 cannot be
    // mistaken for times of the test clock, so the target row shows which stamp was copied and
    // which was made locally.
    transfer.SQLExce(QStringLiteral("INSERT INTO TaskTemplate VALUES ('SERVER-KEY', 2, 50, 'c', 'e', 't', 2, 77, 88, 1)"));
    transfer.SQLExce(QStringLiteral("INSERT INTO TaskConfig VALUES ('K1', 1, 'Phone', 4, 0, NULL, 88, 1)"));

    // Creates the local row that the received one will replace. Doing so sets the data-changed
    // mark, which is why it is cleared next.
    const TTaskTemplate local = TSQLiteTaskTemplate(&Db).LoadTaskTemplate();
    Center.SetClientDataChange(false);
    Clock.Set(At(10, 0));
    const qint64 ten = DateTimeToSeconds(At(10, 0));

    TSQLiteTaskTemplate source(&transfer);
    source.LoadSyncTaskTemplate();
    TSQLiteTaskTemplate target(&Db);
    target.LoadAllTaskTemplate(); // on the local row: it takes the received key
    target.AssignedValue(source);
    // Still one row: it took over the received key, values and creation stamp 77. The update stamp
    // is the local 10:00 instead of 88, and the mark is 0 although the source row had 1.
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM TaskTemplate")),
              QStringList{QStringLiteral("SERVER-KEY|2|50|c|e|t|2|77|%1|0").arg(ten)});
    EXPECT_FALSE(local.TaskTemplateID.isEmpty());

    TSQLiteTaskConfig configSource(&transfer);
    configSource.LoadSyncTaskConfig();
    TSQLiteTaskConfig configTarget(&Db);
    configTarget.LoadEmptyTaskConfig(); // the upload's way: no current row, a new row
    configTarget.AssignedValue(configSource);
    EXPECT_EQ(ConfigRows(), QStringList{QStringLiteral("1|Phone|4|0|%1|0").arg(ten)});
    // The NULL creation time of the received row arrives as 0.
    EXPECT_EQ(Rows(QStringLiteral("SELECT TaskConfigID, CreateDT FROM TaskConfig")), QStringList{"K1|0"});

    // The merge's way: the local row of the received key is edited.
    transfer.SQLExce(QStringLiteral("UPDATE TaskConfig SET ConfigValue = 'Mail', DeleteFlag = 1, CreateDT = 5"));
    configSource.LoadSyncTaskConfig();
    // Loading puts the target on the K1 row, so the assignment edits it where the empty load
    // before led to an insert.
    configTarget.LoadAllTaskConfig();
    configTarget.AssignedValue(configSource);
    EXPECT_EQ(Rows(QStringLiteral("SELECT TaskConfigID, ConfigValue, DeleteFlag, CreateDT, ClientModify FROM TaskConfig")),
              QStringList{"K1|Mail|1|5|0"});
    EXPECT_FALSE(Center.ClientDataChange());

    // After an upload the marks go; the data-changed flag is the run's to clear.
    TSQLiteTaskConfig(&Db).SaveTaskConfig(tctTag, {"x", "y"});
    Center.SetClientDataChange(false);
    Clock.Set(At(11, 0));
    // Only x and y still carry the mark, since K1 was written with 0, so the count is 2. The
    // template row was received unmarked too and gives 0.
    EXPECT_EQ(TSQLiteTaskConfig(&Db).UpdateClientModifyFalse(), 2);
    EXPECT_EQ(TSQLiteTaskTemplate(&Db).UpdateClientModifyFalse(), 0);
    EXPECT_EQ(Rows(QStringLiteral("SELECT DISTINCT ClientModify FROM TaskConfig")), QStringList{"0"});
    // Clearing the mark also moves the update stamp, from 10:00 to 11:00.
    EXPECT_EQ(Rows(QStringLiteral("SELECT UpdateDT FROM TaskConfig WHERE ConfigType = 2")),
              (QStringList{QString::number(DateTimeToSeconds(At(11, 0))), QString::number(DateTimeToSeconds(At(11, 0)))}));
    EXPECT_FALSE(Center.ClientDataChange());
}

} // namespace
