// The Task table class: loaders, the row save with its checks, the write
// stamp, the synchronisation copy and the purge of removed rows.
#include "TaskStoreFixture.h"

#include "core/SQLite.KeyList.h"

#include <functional>

using namespace TaskStoreFixture;

namespace {

// Adds nothing to TTaskDb; the separate name gives these tests a suite of their own.
class TaskTable : public TTaskDb {};

// Three rows with delete flags 0, 1 and 2 separate the loaders. Only BIN also has the change mark,
// so the sync loader has to find a binned row.
TEST_F(TaskTable, LoadersSelectTheirRows)
{
    Seed(QStringLiteral("LIVE"), {});
    // After the key and the parent come GTDType, Status and the delete flag, so 6, 1, 1 puts this
    // task in the recycle bin and 6, 1, 2 below marks one as removed.
    Seed(QStringLiteral("BIN"), {}, 6, 1, 1);
    Seed(QStringLiteral("GONE"), {}, 6, 1, 2);
    Db.SQLExce(QStringLiteral("UPDATE Task SET ClientModify = 1 WHERE TaskID = 'BIN'"));

    TSQLiteTask task(&Db);
    // Keys holds the expected keys in sorted order, since the loop sorts what it read. In the list
    // case the unknown NOPE is dropped and the repeated LIVE is read once.
    struct TCase {
        const char* Name;
        std::function<void()> Load;
        QStringList Keys;
    } cases[] = {
        {"all", [&] { task.LoadAllTask(); }, {"BIN", "GONE", "LIVE"}},
        {"recycle", [&] { task.LoadRecycleTask(); }, {"BIN"}},
        {"sync", [&] { task.LoadSyncTask(); }, {"BIN"}},
        {"empty", [&] { task.LoadEmptyTask(); }, {}},
        {"hash", [&] { task.LoadHashTask(); }, {"BIN", "GONE", "LIVE"}},
        {"list", [&] { task.LoadTask(QStringList{"GONE", "NOPE", "LIVE", "LIVE"}); }, {"GONE", "LIVE"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Load();
        QStringList keys = QueryKeys(task);
        keys.sort();
        EXPECT_EQ(keys, c.Keys);
    }
    // Every column is bound after a full load, only four after the hash load.
    task.LoadEmptyTask();
    EXPECT_TRUE(task.FConnectContactID && task.FRemindID && task.FPreRemindMinute && task.FInMoney);
    task.LoadHashTask();
    EXPECT_TRUE(task.FTaskID && task.FSubject && task.FGTDType && task.FParentID);
    // The load before this one had bound the full set of columns. Null here means that the hash
    // load clears the fields its query does not select, so code running after it must not read
    // them.
    EXPECT_EQ(task.FStatus, nullptr);
    EXPECT_EQ(task.FRemark, nullptr);
}

TEST_F(TaskTable, LoadByKeyAndListEdges)
{
    Seed(QStringLiteral("A"), {});
    TSQLiteTask task(&Db);
    EXPECT_TRUE(task.LoadTask(QStringLiteral("A")));
    EXPECT_FALSE(task.LoadTask(QStringLiteral("a"))) << "keys compare exactly";
    // A key that is not found still leaves an open query with no rows, not a closed one.
    EXPECT_TRUE(task.Query().Active());
    EXPECT_TRUE(task.Query().IsEmpty());

    // The miss above emptied the query, so A has to be loaded again before the empty list can show
    // that it leaves that row in place.
    ASSERT_TRUE(task.LoadTask(QStringLiteral("A")));
    task.LoadTask(QStringList());
    EXPECT_EQ(QueryKeys(task), QStringList{"A"}) << "an empty list leaves the query as it was";

    // More keys than one statement may have parameters.
    QStringList many;
    // Gives K0000 to K1499. 1500 is above 999, a common SQLite limit for the parameters of one
    // statement, so a list with one parameter per key would not fit there.
    for (int i = 0; i < 1500; ++i)
        many << QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'));
    {
        // One transaction for all inserts, because otherwise SQLite commits each of them on its
        // own, which is slow. The block ends the transaction before the load starts.
        TDMSQLiteTransaction t(Db);
        for (const QString& k : many)
            Seed(k, {});
        t.Commit();
    }
    task.LoadTask(many);
    // The exact count shows that no key was lost and none was read twice.
    EXPECT_EQ(task.Query().RecordCount(), 1500);
}

// A and B complement each other: A has a start but no parent or end, B has a parent and an end but
// no start, so NULL and a value are both seen in each of these columns.
TEST_F(TaskTable, StreamingLoadSeesEveryRowTyped)
{
    Seed(QStringLiteral("A"), {}, 2, 5, 0, 3, 100, 1700000000, {});
    Seed(QStringLiteral("B"), QStringLiteral("A"), 6, 1, 1, 1, 0, {}, -5);
    TSQLiteTask task(&Db);
    QStringList seen;
    // The lambda turns each row into text while it is being visited, so nothing depends on the
    // cursor after the call. The return value is the number of rows visited.
    const qint64 n = task.LoadAllTask([&seen](const TSQLiteTaskCursor& c) {
        using C = TSQLiteTaskCursor;
        // IsNull is asked first so that NULL appears as its own word and is not taken for an empty
        // text or a 0. B becomes B|A|6|<null>|-5|1, which shows that the negative end date is
        // delivered as stored.
        seen << QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(c.Text(C::colTaskID), c.IsNull(C::colParentID) ? QStringLiteral("<null>") : c.Text(C::colParentID))
                    .arg(c.Integer(C::colGTDType))
                    .arg(c.IsNull(C::colStartDT) ? QStringLiteral("<null>") : QString::number(c.Integer(C::colStartDT)))
                    .arg(c.IsNull(C::colEndDT) ? QStringLiteral("<null>") : QString::number(c.Integer(C::colEndDT)))
                    .arg(c.Integer(C::colDeleteFlag));
    });
    EXPECT_EQ(n, 2);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"A|<null>|2|1700000000|<null>|0", "B|A|6|<null>|-5|1"}));
}

// The row save: one case per rule of the checks and conversions.
TEST_F(TaskTable, SaveTaskEditStoresCheckedValues)
{
    // Builds a fresh valid buffer for each case. Status 2, percentage 40 and quadrant 1 differ
    // from the fallbacks 1, 0 and 0, so a fallback found in the table comes from the check and not
    // from here.
    const auto base = [] {
        TTaskEditData e;
        e.EditFormState = efsNew;
        e.TaskID = QStringLiteral("T");
        e.GTDType = 6;
        e.ProjectType = 2;
        e.Status = 2;
        e.CompletedPercent = 40;
        e.Quadrant = 1;
        // No task P exists in the table; the save stores a parent key without asking for its row.
        e.ParentID = QStringLiteral("P");
        e.CreateDT = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
        return e;
    };
    // Change alters one field, and Stored is the text expected in Column. Values out of range are
    // replaced, not clamped: a percentage of 150 becomes 0, not 100. Kinds 0, 11 and NULL become 6
    // while 10 stays, and status 7 or NULL becomes 1 while 0 stays. A start in 1960 is kept, but
    // one before the date origin becomes NULL.
    struct TCase {
        const char* Name;
        std::function<void(TTaskEditData&)> Change;
        const char* Column;
        QString Stored;
    } cases[] = {
        {"cloud root parent, lower case", [](TTaskEditData& e) { e.ParentID = CloudRootID.toLower(); }, "ParentID", "<null>"},
        {"local root parent", [](TTaskEditData& e) { e.ParentID = LocalRootID; }, "ParentID", "<null>"},
        {"other parent", [](TTaskEditData& e) { e.ParentID = QStringLiteral("P2"); }, "ParentID", "P2"},
        {"kind 0", [](TTaskEditData& e) { e.GTDType = 0; }, "GTDType", "6"},
        {"kind 11", [](TTaskEditData& e) { e.GTDType = 11; }, "GTDType", "6"},
        {"kind 10", [](TTaskEditData& e) { e.GTDType = 10; }, "GTDType", "10"},
        {"kind NULL", [](TTaskEditData& e) { e.GTDType = QVariant(); }, "GTDType", "6"},
        {"project type 4", [](TTaskEditData& e) { e.ProjectType = 4; }, "ProjectType", "2"},
        {"status 7", [](TTaskEditData& e) { e.Status = 7; }, "Status", "1"},
        {"status NULL", [](TTaskEditData& e) { e.Status = QVariant(); }, "Status", "1"},
        {"status 0", [](TTaskEditData& e) { e.Status = 0; }, "Status", "0"},
        {"percentage 150", [](TTaskEditData& e) { e.CompletedPercent = 150; }, "CompletedPercent", "0"},
        {"quadrant 5", [](TTaskEditData& e) { e.Quadrant = 5; }, "Quadrant", "0"},
        {"no start", [](TTaskEditData& e) { e.StartDT = {}; }, "StartDT", "<null>"},
        {"start 1960", [](TTaskEditData& e) { e.StartDT = QDateTime(QDate(1960, 1, 1), QTime(0, 0), Qt::UTC); },
         "StartDT", QString::number(DateTimeToSeconds(QDateTime(QDate(1960, 1, 1), QTime(0, 0), Qt::UTC)))},
        {"start before the date origin", [](TTaskEditData& e) { e.StartDT = QDateTime(QDate(1899, 12, 29), QTime(0, 0), Qt::UTC); },
         "StartDT", "<null>"},
        {"end", [](TTaskEditData& e) { e.EndDT = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6), Qt::UTC); }, "EndDT",
         QString::number(DateTimeToSeconds(QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6), Qt::UTC)))},
        {"no amount", [](TTaskEditData& e) { e.InMoney = QVariant(); }, "InMoney", "<null>"},
        {"amount", [](TTaskEditData& e) { e.OutMoney = 12.5; }, "OutMoney", "12.5"},
        {"flag", [](TTaskEditData& e) { e.Flagging = true; }, "Flagging", "1"},
        {"create date", [](TTaskEditData&) {}, "CreateDT",
         QString::number(DateTimeToSeconds(QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC)))},
        {"stamp", [](TTaskEditData&) {}, "UpdateDT", QString::number(NowSeconds())},
        {"changed mark", [](TTaskEditData&) {}, "ClientModify", "1"},
        {"reminder", [](TTaskEditData& e) { e.RemindID = QStringLiteral("R1"); }, "RemindID", "R1"},
        {"contact of a contact record", [](TTaskEditData& e) { e.ConnectContactID = QStringLiteral("C1"); },
         "ConnectContactID", "C1"},
        {"pre-start minutes", [](TTaskEditData& e) { e.PreRemindMinute = 15; }, "PreRemindMinute", "15"},
    };
    TSQLiteTask task(&Db);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case saves T as a new row, which would fail on the key if the row of the previous
        // case were still there.
        Db.SQLExce(QStringLiteral("DELETE FROM Task"));
        ResetFlag();
        TTaskEditData e = base();
        c.Change(e);
        // A row that did not exist has no previous status, which is reported as 0.
        EXPECT_EQ(task.SaveTaskEdit(e), 0);
        EXPECT_EQ(Value(QStringLiteral("T"), QLatin1String(c.Column)), c.Stored);
        EXPECT_TRUE(Flag());
    }
}

// One buffer goes through all steps, with only its state, key and subject changed. The return
// value is the status the row had before the save, which lets a caller notice a change of status.
TEST_F(TaskTable, SaveTaskEditUpdatesInsertsAndReportsThePreviousStatus)
{
    Seed(QStringLiteral("T"), {}, 6, 3);
    TSQLiteTask task(&Db);
    TTaskEditData e;
    e.EditFormState = efsEdit;
    e.TaskID = QStringLiteral("T");
    e.Status = 5;
    e.Subject = QStringLiteral("new subject");
    // The row was seeded with status 3 and the buffer holds 5, so the result is the old value
    // although the table has the new one afterwards.
    EXPECT_EQ(task.SaveTaskEdit(e), 3);
    EXPECT_EQ(Value(QStringLiteral("T"), QStringLiteral("Subject")), QStringLiteral("new subject"));
    EXPECT_EQ(Value(QStringLiteral("T"), QStringLiteral("Status")), QStringLiteral("5"));

    // The row vanished meanwhile: it is written again under its key.
    e.TaskID = QStringLiteral("VANISHED");
    // An edit whose row is missing falls back to an insert, and the 0 tells that there was no
    // earlier status.
    EXPECT_EQ(task.SaveTaskEdit(e), 0);
    EXPECT_EQ(Value(QStringLiteral("VANISHED"), QStringLiteral("Status")), QStringLiteral("5"));

    // A new buffer inserts; saving it as new a second time fails and leaves
    // the row as the first save wrote it.
    e.EditFormState = efsNew;
    e.TaskID = QStringLiteral("NEW");
    EXPECT_EQ(task.SaveTaskEdit(e), 0);
    // Taken after the first save and compared after both refused ones, so neither the duplicate
    // key nor the blank key may leave a trace.
    const QString before = Snapshot(Db);
    e.Subject = QStringLiteral("second");
    EXPECT_THROW(task.SaveTaskEdit(e), Platform::TSqlError);
    EXPECT_EQ(Snapshot(Db), before);

    // A row without a key would be the parent of every top-level row.
    e.TaskID = QStringLiteral(" ");
    EXPECT_THROW(task.SaveTaskEdit(e), Platform::TSqlError);
    EXPECT_EQ(Snapshot(Db), before);
}

// Uses each text as key, subject and remark and, with a suffix, as parent. That sends it through
// the write, the lookup by key and the load by list.
TEST_F(TaskTable, HostileTextIsStoredVerbatim)
{
    // Between them the texts hold quotes that would end a string, LIKE wildcards, a backslash,
    // non-ASCII characters and SQLite's parameter markers, which must not be taken for parameters
    // when they are part of a value.
    const QStringList texts = {QStringLiteral("'); DROP TABLE Task;--"), QStringLiteral("O'Brien \"quoted\" %_\\"),
                               QStringLiteral("中文 ' 引号"), QStringLiteral(":TaskID ?1 @x $y")};
    TSQLiteTask task(&Db);
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        TTaskEditData e;
        e.TaskID = text;
        e.Subject = text;
        e.Remark = text;
        e.ParentID = text + QStringLiteral("-parent");
        task.SaveTaskEdit(e);
        ASSERT_TRUE(task.LoadTask(text));
        EXPECT_EQ(task.FSubject->AsString(), text);
        EXPECT_EQ(task.FRemark->AsString(), text);
        EXPECT_EQ(task.FParentID->AsString(), text + QStringLiteral("-parent"));
    }
    task.LoadTask(texts);
    EXPECT_EQ(task.Query().RecordCount(), texts.size());
    // The first text would have dropped the table if it had ever run as SQL.
    EXPECT_TRUE(Db.TableNames().contains(QStringLiteral("Task")));
}

TEST_F(TaskTable, PostSQLiteStampsAndRaisesTheFlag)
{
    Seed(QStringLiteral("A"), {});
    TSQLiteTask task(&Db);
    ASSERT_TRUE(task.LoadTask(QStringLiteral("A")));
    TSQLiteTaskRow row = task.CurrentRow();
    row.Subject = QStringLiteral("edited");
    task.PostSQLite(row);
    // PostSQLite writes the new stamp back into the caller's row, so the row in memory agrees with
    // the table after the post.
    EXPECT_EQ(row.UpdateDT.toLongLong(), NowSeconds());
    EXPECT_EQ(Value(QStringLiteral("A"), QStringLiteral("Subject")), QStringLiteral("edited"));
    EXPECT_EQ(Stamped(), QStringList{"A"});
    EXPECT_TRUE(Flag());
    EXPECT_EQ(task.FTaskID->AsString(), QStringLiteral("A")) << "a write leaves the rows being read alone";

    // A new key appends; a root parent is the top level.
    row.TaskID = QStringLiteral("B");
    // The other values are still those of A, so B is expected to get the subject edited above. The
    // root key becomes NULL, by the same rule as in SaveTaskEdit.
    row.ParentID = LocalRootID;
    task.PostSQLite(row);
    EXPECT_EQ(Value(QStringLiteral("B"), QStringLiteral("Subject")), QStringLiteral("edited"));
    EXPECT_EQ(Value(QStringLiteral("B"), QStringLiteral("ParentID")), QStringLiteral("<null>"));
}

// The synchronisation copy, from another database (the transfer database
// of an upload, or this one's received rows).
TEST_F(TaskTable, AssignedValueCopiesAsReceived)
{
    // Works on a copy, because the test inserts into this database and later changes a key in it.
    const QString sourcePath = FHome.filePath(QStringLiteral("Source.db"));
    TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Cloud/Task.db"), sourcePath);
    TDMSQLite source;
    source.Connect(sourcePath, true);
    UpgradeTaskDatabase(source);
    // Breaks one rule per checked column: kind 12, project type 0, status 9, percentage 101 and
    // quadrant -1 must arrive as 6, 2, 1, 0 and 0. StartDT 0 and ScheduleDT -60 become NULL, the
    // missing CreateDT becomes 0, and the cloud root becomes a NULL parent.
    source.SQLExce(QStringLiteral(
        "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, Quadrant, StartDT, "
        "ScheduleDT, EndDT, RemindDT, CreateDT, ParentID, InMoney, OrderIndex, DeleteFlag, ClientModify, UpdateDT) "
        "VALUES ('S', 'received', 12, 0, 9, 101, -1, 0, -60, 1700000000, NULL, NULL, :root, NULL, 4, 1, 1, 5)"),
        {{QStringLiteral("root"), CloudRootID}});
    // The target already has S under another parent, so the copy must overwrite that parent with
    // NULL and not merely fill in what is missing.
    Seed(QStringLiteral("S"), QStringLiteral("OLDPARENT"));

    TSQLiteTask from(&source);
    ASSERT_TRUE(from.LoadTask(QStringLiteral("S")));
    TSQLiteTask to(&Db);
    to.AssignedValue(from);
    const QStringList expected = {"Subject=received", "GTDType=6", "ProjectType=2", "Status=1",
                                  "CompletedPercent=0", "Quadrant=0", "StartDT=<null>", "ScheduleDT=<null>",
                                  "EndDT=1700000000", "RemindDT=<null>", "CreateDT=0", "ParentID=<null>",
                                  "InMoney=<null>", "OrderIndex=4", "DeleteFlag=1", "ClientModify=0",
                                  QStringLiteral("UpdateDT=%1").arg(NowSeconds())};
    for (const QString& pair : expected) {
        // The part before the equals sign names the column to read. For GTDType=6 the stored value
        // is fetched, joined to the name again and compared with the whole pair, so a failure
        // shows which column is wrong.
        const QString column = pair.section(QLatin1Char('='), 0, 0);
        EXPECT_EQ(column + QLatin1Char('=') + Value(QStringLiteral("S"), column), pair);
    }
    // The copy stores ClientModify 0 and leaves the flag down; otherwise a row just received would
    // count as a local change and be sent back.
    EXPECT_FALSE(Flag());

    // A key the target does not hold is appended.
    source.SQLExce(QStringLiteral("UPDATE Task SET TaskID = 'S2'"));
    // The loaded query still holds S, so the renamed row has to be loaded before it can be copied.
    ASSERT_TRUE(from.LoadTask(QStringLiteral("S2")));
    to.AssignedValue(from);
    EXPECT_EQ(Value(QStringLiteral("S2"), QStringLiteral("Subject")), QStringLiteral("received"));
    EXPECT_FALSE(Flag());
}

TEST_F(TaskTable, UpdateClientModifyFalseClearsTheMarks)
{
    Seed(QStringLiteral("A"), {});
    Seed(QStringLiteral("B"), {});
    Db.SQLExce(QStringLiteral("UPDATE Task SET ClientModify = 1 WHERE TaskID = 'A'"));
    TSQLiteTask task(&Db);
    // Returns the number of marks cleared. Only those rows get a new stamp: A is set to the
    // current time, while B, which was not marked, keeps its old one.
    EXPECT_EQ(task.UpdateClientModifyFalse(), 1);
    EXPECT_EQ(Value(QStringLiteral("A"), QStringLiteral("ClientModify")), QStringLiteral("0"));
    EXPECT_EQ(Value(QStringLiteral("A"), QStringLiteral("UpdateDT")), QString::number(NowSeconds()));
    EXPECT_EQ(Value(QStringLiteral("B"), QStringLiteral("UpdateDT")), QString::number(OldStamp));
}

// Adds the rows that hang on a task. They lie in two databases, the attachments in one and the
// rest beside the tasks, so a purge has to work on both.
class CleanTaskTest : public TTaskDb {
protected:
    // Writes one row into each of six tables. Where a table has a key of its own it is the task
    // key plus a suffix, so BIN gives BIN-a, BIN-h and so on. The key is bound, which lets a test
    // use one with quotes in it.
    void SeedDependants(const QString& key)
    {
        const QVariantMap k{{QStringLiteral("k"), key}};
        Attachments.SQLExce(QStringLiteral("INSERT INTO Attachment (AttachmentID, ForeignID) VALUES (:k || '-a', :k)"), k);
        Attachments.SQLExce(QStringLiteral("INSERT INTO HTMLAttachment (HTMLAttachmentID, ForeignID) VALUES (:k || '-h', :k)"), k);
        Db.SQLExce(QStringLiteral("INSERT INTO TaskCirculate (TaskID) VALUES (:k)"), k);
        Db.SQLExce(QStringLiteral("INSERT INTO TaskContact (TaskContactID, TaskID) VALUES (:k || '-c', :k)"), k);
        Db.SQLExce(QStringLiteral("INSERT INTO TaskSummary (TaskSummaryID, TaskID) VALUES (:k || '-s', :k)"), k);
        Db.SQLExce(QStringLiteral("INSERT INTO Remind (RemindID, ForeignID) VALUES (:k || '-r', :k)"), k);
    }
    // Puts the owners found in seven tables into one line, such as Remind:BIN,GONE. A table
    // without rows still appears, with nothing after the colon, so one comparison covers
    // everything a purge may touch.
    QString Owners()
    {
        QStringList lines;
        const auto add = [&](TDMSQLite& db, const QString& table, const QString& column) {
            QStringList keys;
            // The fixed order keeps the text the same however the rows are stored.
            db.SQLStream(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(column, table), {},
                         [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
            lines << table + QLatin1Char(':') + keys.join(QLatin1Char(','));
        };
        add(Attachments, QStringLiteral("Attachment"), QStringLiteral("ForeignID"));
        add(Attachments, QStringLiteral("HTMLAttachment"), QStringLiteral("ForeignID"));
        add(Db, QStringLiteral("TaskCirculate"), QStringLiteral("TaskID"));
        add(Db, QStringLiteral("TaskContact"), QStringLiteral("TaskID"));
        add(Db, QStringLiteral("TaskSummary"), QStringLiteral("TaskID"));
        add(Db, QStringLiteral("Remind"), QStringLiteral("ForeignID"));
        add(Db, QStringLiteral("Task"), QStringLiteral("TaskID"));
        return lines.join(QLatin1Char(' '));
    }
};

// Counts the DELETE statements a connection runs.
int CountDeletes(void* counter, int action, const char*, const char*, const char*, const char*)
{
    // SQLite calls an authorizer while it compiles a statement, so a DELETE is counted even if it
    // would match no row.
    if (action == SQLITE_DELETE)
        ++*static_cast<int*>(counter);
    // Lets the action go ahead; any other result would make the statement fail or be altered.
    return SQLITE_OK;
}

// BIN has delete flag 1 and is therefore not up for purging. With no row at flag 2, CleanTask must
// not even prepare a DELETE on either connection.
TEST_F(CleanTaskTest, WithoutRemovedRowsNothingIsDeleted)
{
    Seed(QStringLiteral("LIVE"), {});
    Seed(QStringLiteral("BIN"), {}, 6, 1, 1);
    SeedDependants(QStringLiteral("BIN"));
    int deletes = 0;
    // Installed after the seeding, with one counter for both connections, so that only the work of
    // CleanTask is counted.
    sqlite3_set_authorizer(Db.SQLiteConnection().Handle(), CountDeletes, &deletes);
    sqlite3_set_authorizer(Attachments.SQLiteConnection().Handle(), CountDeletes, &deletes);
    TSQLiteTask task(&Db);
    EXPECT_TRUE(task.CleanTask(&Attachments).isEmpty());
    EXPECT_EQ(deletes, 0);
    // The counter is a local variable while the connections belong to the fixture and outlive this
    // body, so the callbacks have to be taken off before it goes out of scope.
    sqlite3_set_authorizer(Db.SQLiteConnection().Handle(), nullptr, nullptr);
    sqlite3_set_authorizer(Attachments.SQLiteConnection().Handle(), nullptr, nullptr);
}

// GONE2 is a child of GONE1, and its key holds a quote, a bracket and a comment mark, so the purge
// must handle keys as values. BIN has the same kinds of dependants and must keep all of them.
TEST_F(CleanTaskTest, PurgesRemovedRowsAndWhatHangsOnThem)
{
    Seed(QStringLiteral("GONE1"), {}, 6, 1, 2);
    Seed(QStringLiteral("GONE2'); --"), QStringLiteral("GONE1"), 6, 1, 2);
    Seed(QStringLiteral("BIN"), {}, 6, 1, 1);
    for (const QString& k : {QStringLiteral("GONE1"), QStringLiteral("GONE2'); --"), QStringLiteral("BIN")})
        SeedDependants(k);
    TSQLiteTask task(&Db);
    // Returns the keys of the purged tasks, in an order the test does not rely on.
    QStringList purged = task.CleanTask(&Attachments);
    purged.sort();
    EXPECT_EQ(purged, (QStringList{"GONE1", "GONE2'); --"}));
    EXPECT_EQ(Owners(), QStringLiteral("Attachment:BIN HTMLAttachment:BIN TaskCirculate:BIN TaskContact:BIN "
                                       "TaskSummary:BIN Remind:BIN Task:BIN"));
    // Purging does not raise the flag, so it does not count as a change to upload.
    EXPECT_FALSE(Flag());
}

// The synchronisation purges only removals that reached the server: a row
// removed while it ran (still ClientModify 1) goes after the next run.
TEST_F(CleanTaskTest, UploadedOnlyKeepsARemovalNotYetSent)
{
    Seed(QStringLiteral("SENT"), {}, 6, 1, 2);
    Seed(QStringLiteral("UNSENT"), {}, 6, 1, 2);
    Db.SQLExce(QStringLiteral("UPDATE Task SET ClientModify = 1 WHERE TaskID = 'UNSENT'"));
    TSQLiteTask task(&Db);
    // Takes SENT only, because UNSENT still has its mark. The second call uses the default, which
    // ignores the mark, and finds just the row left over.
    EXPECT_EQ(task.CleanTask(&Attachments, /*uploadedOnly=*/true), QStringList{"SENT"});
    EXPECT_EQ(task.CleanTask(&Attachments), QStringList{"UNSENT"});
}

// The task side fails after the attachments were purged: the removed rows
// stay, and the next run finishes the purge.
TEST_F(CleanTaskTest, FailureOnTheTaskSideIsFinishedByTheNextRun)
{
    Seed(QStringLiteral("GONE"), {}, 6, 1, 2);
    Seed(QStringLiteral("BIN"), {}, 6, 1, 1);
    SeedDependants(QStringLiteral("GONE"));
    SeedDependants(QStringLiteral("BIN"));
    // The trigger makes any delete from Task fail, while the other tables still accept theirs.
    // Being temporary, it belongs to this connection and is not stored in the database file.
    Db.SQLiteConnection().ExecScript(QStringLiteral(
        "CREATE TEMP TRIGGER FailDelete BEFORE DELETE ON main.Task BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
    // Covers the tasks and three of the tables that hang on them. If it is unchanged after the
    // failure, whatever had been deleted on this side was rolled back as a whole.
    const QString taskSide = Snapshot(Db) + Snapshot(Db, QStringLiteral("TaskSummary")) +
                             Snapshot(Db, QStringLiteral("Remind")) + Snapshot(Db, QStringLiteral("TaskContact"));
    TSQLiteTask task(&Db);
    EXPECT_THROW(task.CleanTask(&Attachments), Platform::TSqlError);
    EXPECT_EQ(Snapshot(Db) + Snapshot(Db, QStringLiteral("TaskSummary")) + Snapshot(Db, QStringLiteral("Remind")) +
                  Snapshot(Db, QStringLiteral("TaskContact")),
              taskSide);
    // The attachments of GONE are gone already, since the two databases do not share a
    // transaction. That order matters: the task row still has flag 2, so its key can be found
    // again. With the tasks purged first, a failure would leave attachments that no removed row
    // points to.
    EXPECT_EQ(Owners(), QStringLiteral("Attachment:BIN HTMLAttachment:BIN TaskCirculate:BIN,GONE "
                                       "TaskContact:BIN,GONE TaskSummary:BIN,GONE Remind:BIN,GONE Task:BIN,GONE"));

    Db.SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER temp.FailDelete;"));
    // GONE is reported although its attachments went in the first run, so purging a key whose
    // dependants are partly missing must not be an error.
    EXPECT_EQ(task.CleanTask(&Attachments), QStringList{"GONE"});
    EXPECT_EQ(Owners(), QStringLiteral("Attachment:BIN HTMLAttachment:BIN TaskCirculate:BIN TaskContact:BIN "
                                       "TaskSummary:BIN Remind:BIN Task:BIN"));
}

TEST_F(CleanTaskTest, WithoutAttachmentModuleTheDataCentreGivesIt)
{
    Seed(QStringLiteral("GONE"), {}, 6, 1, 2);
    TSQLiteTask task(&Db);
    // The test's data centre is not connected: its attachment module is closed.
    EXPECT_THROW(task.CleanTask(), Platform::TSqlError);
    // The removed row must outlive the failure with its flag, because that flag is what lets a
    // later purge pick it up.
    EXPECT_EQ(Value(QStringLiteral("GONE"), QStringLiteral("DeleteFlag")), QStringLiteral("2"));
}

// An SQL identifier cannot be bound as a parameter the way a key value can. The constructor
// therefore has to throw on a name that would start a second statement, and on an empty one.
TEST(KeyList, RefusesNamesThatAreNotIdentifiers)
{
    TDMSQLite db;
    EXPECT_THROW(TSQLiteKeyList(db, QStringLiteral("x; DROP TABLE Task")), Platform::TSqlError);
    EXPECT_THROW(TSQLiteKeyList(db, QString()), Platform::TSqlError);
}

} // namespace
