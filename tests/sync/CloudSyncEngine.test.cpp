// The table synchronisers without a server: local rows -> upload file ->
// merged into another installation, the merge rule with local changes kept
// over the server's rows, the copy rules and the reset after an upload.
// Transfer databases stand in for the local files: they hold the 27 tables
// with the definitions of the account and configuration databases.
#include "SyncTestSupport.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/FolderProjectData.h"
#include "sync/CloudSync.Engine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SyncTest;

namespace {

// Each test gets a fresh temporary directory, a fresh engine context and the databases it opens
// there. The tests fill a module with StampWrite, have an engine copy it into an upload module,
// hand that file to SaveDownloadData as if it were the download, and read the result back with
// Snapshot or a count. The fixture owns the modules made by Open, so a test may hold plain
// references to them until it ends.
class CloudSyncEngineTest : public ::testing::Test {
protected:
    // A transfer-shaped database file opened as a module.
    TDMSQLite& Open(const QString& name)
    {
        auto db = std::make_unique<TDMSQLite>();
        db->Connect(NewTransferFile(FDir.filePath(name)), false);
        FModules.push_back(std::move(db));
        // The reference stays valid when later calls make the vector grow, because the vector
        // moves the pointers and not the modules they own.
        return *FModules.back();
    }
    // The context is built anew for each test, so a callback set in one test does not reach the
    // next. With three rows to a chunk, five rows take two chunks and ten rows take four.
    TCloudSyncContext FContext = [] {
        TCloudSyncContext c;
        c.Now = 1700000000;
        c.ChunkRows = 3; // several chunks even for small tables
        return c;
    }();
    // Declared before the modules on purpose of order: members are destroyed in reverse, so the
    // database objects go first and the directory is removed after them.
    QTemporaryDir FDir;
    std::vector<std::unique_ptr<TDMSQLite>> FModules;
    std::unique_ptr<TDMSQLite> FConflicts;
    void UseConflictFile()
    {
        // The conflict database is made when the engine first asks for it and reused after that.
        // While FConflicts is still null, no conflict row has been handed over, which lets a test
        // tell whether the engine asked at all.
        FContext.ConflictFile = [this]() -> TDMSQLite& {
            if (!FConflicts) {
                FConflicts = std::make_unique<TDMSQLite>();
                FConflicts->Connect(NewTransferFile(FDir.filePath("conflicts.db")), false);
            }
            return *FConflicts;
        };
    }
};

// Columns a copy rule may change: left out of the plain comparison.
QStringList RuledColumns(const TCloudSyncTable& t)
{
    // Gathers every column whose value may rightly differ between sender and receiver: cleared
    // ones, file names cut from their path, the parent, and those a merge does not write. Other
    // columns have to arrive unchanged.
    QStringList c = t.ClearedColumns + t.FileNameColumns;
    if (!t.ParentColumn.isEmpty())
        c << t.ParentColumn;
    for (const auto& [name, value] : t.NeverWritten)
        c << name;
    return c;
}

// Counts the rows still marked as local changes, that is, those an upload that is not full would
// send.
qint64 Modified(TDMSQLite& db, const QString& table)
{
    return CountRows(db.SQLiteConnection(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ClientModify = 1").arg(table));
}

} // namespace

TEST_F(CloudSyncEngineTest, EveryTableTravelsWholeThroughTheUploadFileIntoAnotherInstallation)
{
    // A table added to or dropped from the list fails here first, so the number has to be changed
    // knowingly together with the list.
    ASSERT_EQ(CloudSyncTables().size(), 27u);
    TDMSQLite& a = Open("a.db");
    TDMSQLite& upload = Open("upload.db");
    TDMSQLite& b = Open("b.db");
    // The fixed seed gives the same sequence on every run, so a failing row can be produced again.
    std::mt19937 random(57);
    for (const TCloudSyncTable& t : CloudSyncTables()) {
        SCOPED_TRACE(t.ClassName.toStdString());
        for (int i = 0; i < 5; ++i)
            StampWrite(a.SQLiteConnection(), t,
                       RandomRow(a.SQLiteConnection(), t, QStringLiteral("%1-KEY-%2").arg(t.Table).arg(i), random,
                                 i == 0 ? (1 << 20) : 64));
        // Filled by the upload and handed to ClearClientModify further down, which needs it to
        // know which rows were sent and in what state.
        TCloudSyncUploadedRows sent;
        // The five rows were just stamped and so are all marked; an upload that is not full
        // therefore takes all five.
        EXPECT_EQ(TCloudSyncEngine(t, FContext).LoadUploadData(a, upload, false, &sent), 5);
        const TCloudSyncMergeCount merged = TCloudSyncEngine(t, FContext).SaveDownloadData(upload, b);
        EXPECT_EQ(merged.Rows, 5);
        EXPECT_EQ(merged.Written, 5);
        EXPECT_EQ(merged.Conflicts, 0);
        EXPECT_EQ(Snapshot(b.SQLiteConnection(), t.Table, t.RowKeyColumn, RuledColumns(t)),
                  Snapshot(a.SQLiteConnection(), t.Table, t.RowKeyColumn, RuledColumns(t)));
        // Merged rows must arrive unmarked, or the receiver would send them back as changes of its
        // own.
        EXPECT_EQ(Modified(b, t.Table), 0);
        EXPECT_EQ(Modified(upload, t.Table), 0);
        // The upload marks nothing; the reset after it clears the five.
        EXPECT_EQ(Modified(a, t.Table), 5);
        EXPECT_EQ(TCloudSyncEngine(t, FContext).ClearClientModify(a, sent), 5);
        EXPECT_EQ(Modified(a, t.Table), 0);
        // A second pass of the copy changes nothing.
        TDMSQLite& again = Open(t.Table + "-again.db");
        // A full copy is needed here: the rows of B carry no mark after the merge, so a copy of
        // changed rows would find none.
        EXPECT_EQ(TCloudSyncEngine(t, FContext).LoadUploadData(b, again, true), 5);
        // No columns are left out this time. The first upload has already applied the copy rules,
        // so applying them again to their own result must give the same values.
        EXPECT_EQ(Snapshot(again.SQLiteConnection(), t.Table, t.RowKeyColumn),
                  Snapshot(upload.SQLiteConnection(), t.Table, t.RowKeyColumn));
    }
}

TEST_F(CloudSyncEngineTest, AnUploadThatIsNotFullCopiesOnlyChangedRowsAndAFullOneEveryRow)
{
    TDMSQLite& a = Open("a.db");
    const TCloudSyncTable& task = CloudSyncTable("Task");
    // One row for each DeleteFlag value. T2, with flag 2, has to be copied like the others, since
    // a removal reaches other installations as a row.
    for (int flag : {0, 1, 2})
        StampWrite(a.SQLiteConnection(), task,
                   {{"TaskID", QStringLiteral("T%1").arg(flag)}, {"DeleteFlag", qlonglong(flag)}});
    // T0 loses its mark, leaving T1 and T2: two rows for the changed copy, three for the full one.
    a.SQLExce(QStringLiteral("UPDATE Task SET ClientModify = 0 WHERE TaskID = 'T0'"));
    EXPECT_EQ(TCloudSyncEngine(task, FContext).LoadUploadData(a, Open("changed.db"), false), 2);
    EXPECT_EQ(TCloudSyncEngine(task, FContext).LoadUploadData(a, Open("full.db"), true), 3);
    // Asking again still gives two rows, which shows that neither earlier copy cleared a mark in
    // the source.
    EXPECT_EQ(TCloudSyncEngine(task, FContext).LoadUploadData(a, Open("none.db"), false) , 2);
}

// One table per kind of merge: by incoming keys, the whole configuration
// table, and by TaskID where the table's own key differs.
TEST_F(CloudSyncEngineTest, MergeKeepsUnsentLocalChangesAndTakesTheServersRowOtherwise)
{
    UseConflictFile();
    struct TKind {
        const char* Table;
        const char* Value; // a plain text column
    };
    for (const TKind kind : {TKind{"Task", "Subject"}, TKind{"TaskConfig", "ConfigValue"},
                             TKind{"TaskSummary", "SummaryText"}}) {
        const TCloudSyncTable& t = CloudSyncTable(kind.Table);
        SCOPED_TRACE(t.Table.toStdString());
        TDMSQLite& local = Open(t.Table + "-local.db");
        TDMSQLite& file = Open(t.Table + "-file.db");
        const QString v = QLatin1String(kind.Value);
        // Builds the same row shape for both sides. A table with a separate row key also gets one
        // derived from the key, such as S-NEW for NEW, so local and incoming rows agree on it.
        const auto row = [&](const QString& key, const QString& value, qlonglong deleted = 0) {
            TRowValues r{{t.KeyColumn, key}, {v, value}, {"DeleteFlag", deleted}, {"CreateDT", qlonglong(5)}};
            if (t.TakesRowKey())
                r.insert(t.RowKeyColumn, QStringLiteral("S-") + key);
            return r;
        };
        struct TCase {
            const char* Key;
            const char* Local;    // nullptr: no local row
            bool LocalChanged;
            const char* Incoming;
            qlonglong IncomingDeleted;
            const char* Expected;
            qlonglong ExpectedDeleted;
            qlonglong ExpectedModify;
        };
        // Five rows come in and four are written. CHANGED is held back and is the one conflict;
        // EQUAL counts as written because its local mark is cleared although its text stays the
        // same. REMOVED differs from its local row by the flag alone and stays in the table with
        // DeleteFlag 2.
        const TCase cases[] = {
            {"NEW", nullptr, false, "server", 0, "server", 0, 0},
            {"CLEAN", "old", false, "server", 0, "server", 0, 0},
            {"CHANGED", "mine", true, "server", 0, "mine", 0, 1}, // kept, in the conflict file
            {"EQUAL", "same", true, "same", 0, "same", 0, 0},     // no conflict
            {"REMOVED", "old", false, "old", 2, "old", 2, 0},
        };
        for (const TCase& c : cases) {
            if (c.Local) {
                StampWrite(local.SQLiteConnection(), t, row(c.Key, c.Local));
                // StampWrite leaves a row marked as changed, so a case that stands for an
                // untouched local row has its mark taken off afterwards.
                if (!c.LocalChanged)
                    local.SQLExce(QStringLiteral("UPDATE %1 SET ClientModify = 0 WHERE %2 = :k").arg(t.Table, t.KeyColumn),
                                  {{"k", c.Key}});
            }
            // The incoming rows are stamped too and carry a mark in the file. The expected
            // ClientModify of 0 for NEW and CLEAN shows that this mark does not travel with the
            // row.
            StampWrite(file.SQLiteConnection(), t, row(c.Key, c.Incoming, c.IncomingDeleted));
        }
        // The connection is let go before its file is deleted, and the null pointer makes the
        // callback create a new file for the next kind of table.
        FConflicts.reset();
        QFile::remove(FDir.filePath("conflicts.db"));
        const TCloudSyncMergeCount count = TCloudSyncEngine(t, FContext).SaveDownloadData(file, local);
        EXPECT_EQ(count.Rows, 5);
        EXPECT_EQ(count.Written, 4);
        EXPECT_EQ(count.Conflicts, 1);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Key);
            // An aggregate without GROUP BY yields one row even when nothing matches, so Step
            // succeeding proves little. The count of 1 checked below is what shows that the key
            // exists and was not inserted twice.
            Platform::TSqlStatement st(local.SQLiteConnection(),
                                       QStringLiteral("SELECT %1, DeleteFlag, ClientModify, COUNT(*) FROM %2 WHERE %3 = ?")
                                           .arg(v, t.Table, t.KeyColumn));
            st.Bind(1, QString::fromLatin1(c.Key));
            ASSERT_TRUE(st.Step());
            EXPECT_EQ(st.ColumnText(0), QLatin1String(c.Expected));
            EXPECT_EQ(st.ColumnInt64(1), c.ExpectedDeleted);
            EXPECT_EQ(st.ColumnInt64(2), c.ExpectedModify);
            EXPECT_EQ(st.ColumnInt64(3), 1);
        }
        ASSERT_TRUE(FConflicts);
        // The conflict file holds the version that lost, here the server's text, while the local
        // table keeps the user's "mine".
        const auto kept = Snapshot(FConflicts->SQLiteConnection(), t.Table, t.KeyColumn);
        ASSERT_EQ(kept.keys(), QStringList{"CHANGED"});
        EXPECT_TRUE(kept.first().contains(v + QStringLiteral("=t:server")));
    }
}

TEST_F(CloudSyncEngineTest, AColumnMissingInTheFileKeepsItsLocalValueAndAnExtraOneIsIgnored)
{
    TDMSQLite& local = Open("local.db");
    const TCloudSyncTable& task = CloudSyncTable("Task");
    StampWrite(local.SQLiteConnection(), task, {{"TaskID", "K"}, {"Subject", "old"}, {"Remark", "kept"}});
    // Without its mark the local row gives way to the incoming one; left marked, it would be kept
    // as a conflict and Subject would not change.
    local.SQLExce(QStringLiteral("UPDATE Task SET ClientModify = 0"));
    Platform::TSqlDatabase file;
    file.Open(FDir.filePath("odd.db"), DatabaseKey(), true);
    // The table lacks Remark and has a Bogus column the local table does not know, so the merge
    // has to work with the columns both sides share.
    file.ExecScript(QStringLiteral(
        "CREATE TABLE Task (TaskID NVARCHAR(36), Subject NTEXT, Bogus NTEXT, DeleteFlag INT, ClientModify INT);"
        "INSERT INTO Task VALUES ('K', 'new', 'x', 0, 0);"));
    // Closed before the same file is opened again as the download module.
    file.Close();
    TDMSQLite download;
    download.Connect(FDir.filePath("odd.db"), false);
    const TCloudSyncMergeCount count = TCloudSyncEngine(task, FContext).SaveDownloadData(download, local);
    EXPECT_EQ(count.Written, 1);
    const auto rows = Snapshot(local.SQLiteConnection(), "Task", "TaskID");
    EXPECT_TRUE(rows["K"].contains("Subject=t:new"));
    EXPECT_TRUE(rows["K"].contains("Remark=t:kept"));
}

TEST_F(CloudSyncEngineTest, CopyRulesOfTheOwnerTables)
{
    struct TCase {
        const char* Table;
        const char* Column;
        QVariant In;
        const char* Expected; // as Snapshot writes a cell
    };
    // The cloud root is tried in lower case for Task and as the constant spells it for Knowledge;
    // both have to become null.
    const QString root = CloudRootID.toLower();
    // An empty parent and a null one are kept apart: Knowledge sends "" as empty text and null as
    // null. The picture paths cover both separators, so C:\pics\梦.png and /home/a/b.jpg are each
    // cut to the name after the last one.
    const TCase cases[] = {
        // Times of day on the empty date, dates on or before 1970 and no
        // date travel as they are stored.
        {"Task", "StartDT", qlonglong(-2209129200), "i:-2209129200"},
        {"Task", "EndDT", qlonglong(0), "i:0"},
        {"Task", "StartDT", qlonglong(86400), "i:86400"},
        {"Task", "RemindDT", QVariant(), "null"},
        {"Task", "CreateDT", QVariant(), "null"},
        {"Task", "ParentID", root, "null"},
        {"Task", "ParentID", QString("P"), "t:P"},
        {"ContactCategory", "ParentID", LocalRootID, "null"},
        {"Knowledge", "ParentID", QVariant(), "null"},
        {"Knowledge", "ParentID", QString(""), "t:"},
        {"Knowledge", "ParentID", CloudRootID, "null"},
        {"Diary", "DiaryDT", qlonglong(-1), "i:-1"},
        {"Remind", "RemindEndDate", qlonglong(0), "i:0"},
        {"Remind", "Time_RemindDT", qlonglong(-2209111200), "i:-2209111200"},
        {"TaskCirculate", "CirculateStartDate", qlonglong(0), "i:0"},
        {"TaskCirculate", "Week_CreateMonday", qlonglong(1), "null"},
        {"Dream", "PictureFile", QString("C:\\pics\\梦.png"), "t:梦.png"},
        {"Dream", "PictureFile", QString("/home/a/b.jpg"), "t:b.jpg"},
        {"Dream", "ParentID", QString("X"), "t:"},
        {"Dream", "OrderIndex", qlonglong(7), "i:0"},
        // Contact dates before 1970 are real dates.
        {"ContactMain", "CreateDT", qlonglong(-100), "i:-100"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const TCloudSyncTable& t = CloudSyncTable(c.Table);
        SCOPED_TRACE(std::string(c.Table) + "." + c.Column);
        TDMSQLite& local = Open(QStringLiteral("rule%1-local.db").arg(n));
        // The number goes up after this second use, so both files of a case share it and the next
        // case gets new ones.
        TDMSQLite& upload = Open(QStringLiteral("rule%1-up.db").arg(n++));
        TRowValues row{{t.KeyColumn, "K"}, {QLatin1String(c.Column), c.In}};
        if (t.TakesRowKey())
            row.insert(t.RowKeyColumn, "RK");
        StampWrite(local.SQLiteConnection(), t, row);
        ASSERT_EQ(TCloudSyncEngine(t, FContext).LoadUploadData(local, upload, false), 1);
        const auto rows = Snapshot(upload.SQLiteConnection(), t.Table, t.KeyColumn);
        ASSERT_EQ(rows.size(), 1);
        // The list is searched for a whole cell, not for part of one, so an expected "ParentID=t:"
        // is not met by "ParentID=t:P".
        EXPECT_TRUE(rows.first().contains(QLatin1String(c.Column) + "=" + QString::fromUtf8(c.Expected)))
            << rows.first().join(" | ").toStdString();
    }
}

TEST_F(CloudSyncEngineTest, DreamMergeNeverWritesParentOrOrderOfAnExistingRow)
{
    TDMSQLite& local = Open("local.db");
    TDMSQLite& file = Open("file.db");
    const TCloudSyncTable& dream = CloudSyncTable("Dream");
    StampWrite(local.SQLiteConnection(), dream, {{"DreamID", "D"}, {"ParentID", "P"}, {"OrderIndex", qlonglong(4)}});
    local.SQLExce(QStringLiteral("UPDATE Dream SET ClientModify = 0"));
    // The empty parent and order 0 are what the upload's copy rule leaves in a Dream row. Written
    // over the local row, they would wipe P and 4.
    StampWrite(file.SQLiteConnection(), dream, {{"DreamID", "D"}, {"Subject", "s"}, {"ParentID", ""}, {"OrderIndex", qlonglong(0)}});
    TCloudSyncEngine(dream, FContext).SaveDownloadData(file, local);
    const auto rows = Snapshot(local.SQLiteConnection(), "Dream", "DreamID");
    EXPECT_TRUE(rows["D"].contains("ParentID=t:P"));
    EXPECT_TRUE(rows["D"].contains("OrderIndex=i:4"));
    // Shows that the row really was merged; without this check, a merge that did nothing would
    // pass the two above.
    EXPECT_TRUE(rows["D"].contains("Subject=t:s"));
}

// The weekly marks say which items this installation made this week: the
// download keeps them in a rule it holds and starts a new rule without.
TEST_F(CloudSyncEngineTest, TheMergeKeepsTheWeeklyMarksOfARuleHeldHere)
{
    TDMSQLite& local = Open("local.db");
    TDMSQLite& file = Open("file.db");
    const TCloudSyncTable& rule = CloudSyncTable("TaskCirculate");
    StampWrite(local.SQLiteConnection(), rule,
               {{"TaskID", "R"}, {"Month_Day", qlonglong(1)}, {"Week_CreateMonday", qlonglong(1)},
                {"Week_CreateTuesday", qlonglong(0)}});
    local.SQLExce(QStringLiteral("UPDATE TaskCirculate SET ClientModify = 0"));
    // The file's R says nothing about the weekly marks, yet its Month_Day of 9 must replace the
    // local 1 while the marks stay at 1 and 0.
    StampWrite(file.SQLiteConnection(), rule, {{"TaskID", "R"}, {"Month_Day", qlonglong(9)}});
    // N carries a Monday mark in the file, which an upload would have cleared. Expecting null
    // below shows that the merge itself also leaves the mark out.
    StampWrite(file.SQLiteConnection(), rule,
               {{"TaskID", "N"}, {"Month_Day", qlonglong(3)}, {"Week_CreateMonday", qlonglong(1)}});
    EXPECT_EQ(TCloudSyncEngine(rule, FContext).SaveDownloadData(file, local).Written, 2);
    const auto rows = Snapshot(local.SQLiteConnection(), "TaskCirculate", "TaskID");
    EXPECT_TRUE(rows["R"].contains("Month_Day=i:9"));
    EXPECT_TRUE(rows["R"].contains("Week_CreateMonday=i:1"));
    EXPECT_TRUE(rows["R"].contains("Week_CreateTuesday=i:0"));
    EXPECT_TRUE(rows["N"].contains("Month_Day=i:3"));
    EXPECT_TRUE(rows["N"].contains("Week_CreateMonday=null"));
}

TEST_F(CloudSyncEngineTest, ARowChangedAfterTheUploadFileWasMadeStaysMarked)
{
    TDMSQLite& local = Open("local.db");
    const TCloudSyncTable& task = CloudSyncTable("Task");
    StampWrite(local.SQLiteConnection(), task, {{"TaskID", "A"}, {"Subject", "a"}});
    StampWrite(local.SQLiteConnection(), task, {{"TaskID", "B"}, {"Subject", "b"}});
    StampWrite(local.SQLiteConnection(), task, {{"TaskID", "D"}, {"Subject", "d"}});
    TCloudSyncUploadedRows sent;
    TCloudSyncEngine(task, FContext).LoadUploadData(local, Open("up.db"), false, &sent);
    // Written after the upload file was made, so the file holds the old B and no C. Clearing their
    // marks would mean these changes are not sent by the next upload.
    StampWrite(local.SQLiteConnection(), task, {{"TaskID", "B"}, {"Subject", "edited during the run"}});
    StampWrite(local.SQLiteConnection(), task, {{"TaskID", "C"}, {"Subject", "new during the run"}});
    // Changed and changed back: the same content, a later change.
    StampWrite(local.SQLiteConnection(), task, {{"TaskID", "D"}, {"Subject", "other"}});
    // Comparing content would take D for unchanged. It must stay marked all the same, so the reset
    // has to go by the change and not by the values.
    StampWrite(local.SQLiteConnection(), task, {{"TaskID", "D"}, {"Subject", "d"}});
    std::vector<qint64> doubted;
    // Only A is as it was sent, hence one row cleared. No row is doubted, because the change
    // numbers are still there to decide by.
    EXPECT_EQ(TCloudSyncEngine(task, FContext).ClearClientModify(local, sent, &doubted), 1);
    EXPECT_TRUE(doubted.empty());
    EXPECT_EQ(CountRows(local.SQLiteConnection(),
                        "SELECT COUNT(*) FROM Task WHERE ClientModify = 1 AND TaskID IN ('B', 'C', 'D')"), 3);

    // Numbers lost since the upload: nothing can be told unchanged.
    TCloudSyncUploadedRows again;
    TCloudSyncEngine(task, FContext).LoadUploadData(local, Open("up2.db"), false, &again);
    // The second upload took B, C and D, the three rows still marked. With this table gone, the
    // reset clears none of them and reports all three as doubted, so they stay marked.
    local.SQLExce(QStringLiteral("DROP TABLE CloudSyncLocalChange"));
    EXPECT_EQ(TCloudSyncEngine(task, FContext).ClearClientModify(local, again, &doubted), 0);
    EXPECT_EQ(doubted.size(), 3u);
    EXPECT_EQ(CountRows(local.SQLiteConnection(), "SELECT COUNT(*) FROM Task WHERE ClientModify = 1"), 3);
}

TEST_F(CloudSyncEngineTest, AStopRollsBackTheOpenChunk)
{
    TDMSQLite& local = Open("local.db");
    TDMSQLite& file = Open("file.db");
    const TCloudSyncTable& task = CloudSyncTable("Task");
    for (int i = 0; i < 10; ++i)
        StampWrite(file.SQLiteConnection(), task, {{"TaskID", QStringLiteral("K%1").arg(i)}});
    int asked = 0;
    struct TStop {};
    // The callback stops the merge by throwing, and the exception has to pass through
    // SaveDownloadData to the caller.
    FContext.CheckStop = [&] {
        if (++asked == 5) // in the second chunk of three rows
            throw TStop{};
    };
    EXPECT_THROW(TCloudSyncEngine(task, FContext).SaveDownloadData(file, local), TStop);
    // Three rows remain: the first chunk was committed, and what the second had written before the
    // stop was rolled back.
    EXPECT_EQ(CountRows(local.SQLiteConnection(), "SELECT COUNT(*) FROM Task"), 3);
    // The callback refers to a local variable of this test, so it is taken out of the context,
    // which outlives that variable.
    FContext.CheckStop = nullptr;
    // The rows of the first chunk are held as the server holds them: only
    // the others are written.
    EXPECT_EQ(TCloudSyncEngine(task, FContext).SaveDownloadData(file, local).Written, 7);
    EXPECT_EQ(CountRows(local.SQLiteConnection(), "SELECT COUNT(*) FROM Task"), 10);
}
