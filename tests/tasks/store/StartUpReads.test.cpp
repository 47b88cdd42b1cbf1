// The start's reads of the task table on a generated account
// (tests/program/support/StartUpFolder.h): each statement the start runs
// finds its rows through an index or the start's one walk of the table,
// and answers exactly what the plain walk of the table it replaces
// answers — rows, order and the order indexes a repair leaves.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "platform/Clock.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.Inbox.h"
#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/store/SQLite.InboxCirculate.h"
#include "tasks/store/SQLite.PreRemindMinute.h"
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/TaskTableWalk.h"

#include "FakeAdapters.h"
#include "QueryRows.h"
#include "TestSupport.h"
#include "support/StartUpFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QDate Today(2026, 12, 14);
const QDateTime Noon(Today, QTime(12, 0), Qt::UTC);

// The statements a connection runs while something happens (their text,
// parameters unbound), for their plans.
class TStatementLog {
public:
    explicit TStatementLog(TDMSQLite& db) : FHandle(db.SQLiteConnection().Handle())
    {
        sqlite3_trace_v2(FHandle, SQLITE_TRACE_STMT, &TStatementLog::Trace, this);
    }
    ~TStatementLog() { sqlite3_trace_v2(FHandle, 0, nullptr, nullptr); }
    TStatementLog(const TStatementLog&) = delete;
    TStatementLog& operator=(const TStatementLog&) = delete;

    QStringList Statements() const { return FStatements; }

private:
    static int Trace(unsigned, void* self, void* statement, void*)
    {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql)
            static_cast<TStatementLog*>(self)->FStatements << QString::fromUtf8(sql);
        return 0;
    }
    sqlite3* FHandle;
    QStringList FStatements;
};

// The plan of a statement (its parameters left unbound), one step a line.
QString PlanOf(TDMSQLite& db, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = (QStringLiteral("EXPLAIN QUERY PLAN ") + sql).toUtf8();
    if (sqlite3_prepare_v2(db.SQLiteConnection().Handle(), text.constData(), -1, &st, nullptr) != SQLITE_OK)
        return QStringLiteral("cannot plan: ") + QString::fromUtf8(sqlite3_errmsg(db.SQLiteConnection().Handle()));
    QStringList steps;
    while (sqlite3_step(st) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    return steps.join(QLatin1Char('\n'));
}

// Every row a dataset holds, in its order, every field's value.
QStringList Rows(const TMemData& data)
{
    QStringList rows;
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
        QStringList cells;
        for (int field = 0; field < data.FieldCount(); ++field)
            cells << data.SlotValue(slot, field).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Whether the plan walks the rows of Task (a walk of one of its indexes
// reads far less).
bool WalksTask(const QString& plan)
{
    for (const QString& step : plan.split(QLatin1Char('\n'))) {
        if ((step == QLatin1String("SCAN TABLE Task") || step.startsWith(QLatin1String("SCAN TABLE Task "))) &&
            !step.contains(QLatin1String("COVERING INDEX")))
            return true;
    }
    return false;
}

class StartUpReads : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::SetNetworkAdapters(&FAdapters);
        Platform::SetClock(&FClock);
        Source = FRoot.filePath(QStringLiteral("made"));
        StartUpFolder::TShape shape;
        shape.Tasks = 3000;
        shape.Today = Today;
        shape.DuplicateParents = 3;
        ASSERT_NO_THROW(StartUpFolder::Make(Source, TestSupport::ShippedDir(), shape));
    }
    void TearDown() override
    {
        SetDataMgrCenter(nullptr);
        Center.reset();
        Platform::SetClock(nullptr);
        Platform::SetNetworkAdapters(nullptr);
    }

    // A fresh copy of the generated folder, made the program's, with a
    // data centre connected on it.
    TDMSQLite& Open(const QString& name = QStringLiteral("home"))
    {
        SetDataMgrCenter(nullptr);
        Center.reset();
        const QString home = FRoot.filePath(name);
        QDir(home).removeRecursively();
        StartUpFolder::Copy(Source, home);
        SetAppDir(home);
        TDataMgrCenterHooks hooks;
        hooks.Factories[dmFolderProject] = &TDataMgrFolderProject::Factory;
        hooks.Factories[dmInbox] = &TDataMgrInbox::Factory;
        hooks.Factories[dmProjectCache] = &TDataMgrProjectCache::Factory;
        Center = std::make_unique<TDataMgrCenter>(hooks);
        SetDataMgrCenter(Center.get());
        Center->Connect();
        return *Center->GetDMSQLite(true);
    }

    // The same folder's cloud task database with the indexes of the start
    // taken out again, as an older program left it: the plain walks.
    void AsOlderProgram(TDMSQLite& db)
    {
        db.SQLiteConnection().ExecScript(QStringLiteral(
            "DROP INDEX IX_Task_OrderIndex_ParentID; DROP INDEX IX_Task_PreRemind;"));
    }

    QTemporaryDir FRoot;
    QString Source;
    TestSupport::TFakeAdapters FAdapters;
    Platform::TFixedClock FClock{Noon};
    std::unique_ptr<TDataMgrCenter> Center;
};

} // namespace

// Each statement of the start's order-index check, recurring items and
// pre-start reminders is planned without a walk of the task rows.
TEST_F(StartUpReads, NoStatementOfTheStartWalksTheTaskRows)
{
    TDMSQLite& db = Open();
    const struct {
        const char* Name;
        std::function<void()> Run;
    } steps[] = {
        {"order-index check", [&db] { TSQLiteTask(&db).CorrectOrderIndex(); }},
        {"recurring items", [] { EXPECT_GT(GenerateInboxCirculate(true), 0); }},
        {"pre-start reminders", [&db] { TSQLitePreRemindMinute(&db).LoadPreRemindTasks(Today); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        QStringList statements;
        {
            TStatementLog log(db);
            step.Run();
            statements = log.Statements();
        }
        statements.removeDuplicates();
        int planned = 0;
        for (const QString& sql : statements) {
            if (!sql.startsWith(QLatin1String("SELECT")) && !sql.startsWith(QLatin1String("WITH")) &&
                !sql.startsWith(QLatin1String("INSERT")) && !sql.startsWith(QLatin1String("UPDATE")))
                continue;
            ++planned;
            const QString plan = PlanOf(db, sql);
            EXPECT_FALSE(WalksTask(plan)) << sql.toStdString() << "\n" << plan.toStdString();
        }
        EXPECT_GT(planned, 0);
    }
}

// The order-index repair through the siblings' index leaves every row as
// the repair through a walk of the rows leaves it (the seeded repeats: a
// third of the children of some projects, notes under a folder whose key
// one of them stores in lower case, top-level rows with a NULL and with an
// empty parent), and names the same rows.
TEST_F(StartUpReads, OrderIndexRepairEqualsTheWalk)
{
    const QString all = QStringLiteral("SELECT TaskID, ParentID, OrderIndex, UpdateDT, ClientModify FROM Task ORDER BY TaskID");
    TDMSQLite& indexed = Open(QStringLiteral("indexed"));
    ASSERT_FALSE(WalksTask(PlanOf(indexed, QStringLiteral("SELECT ParentID, COUNT(*) FROM Task GROUP BY ParentID, OrderIndex"))));
    const QStringList before = TestSupport::QueryRows(indexed, all);
    QStringList changedIndexed = TSQLiteTask(&indexed).CorrectOrderIndex();
    const QStringList afterIndexed = TestSupport::QueryRows(indexed, all);
    EXPECT_NE(afterIndexed, before);
    EXPECT_GT(changedIndexed.size(), 100);

    TDMSQLite& walked = Open(QStringLiteral("walked"));
    AsOlderProgram(walked);
    ASSERT_TRUE(WalksTask(PlanOf(walked, QStringLiteral("SELECT ParentID, COUNT(*) FROM Task GROUP BY ParentID, OrderIndex"))));
    QStringList changedWalked = TSQLiteTask(&walked).CorrectOrderIndex();
    EXPECT_EQ(TestSupport::QueryRows(walked, all), afterIndexed);
    changedIndexed.sort();
    changedWalked.sort();
    EXPECT_EQ(changedIndexed, changedWalked);
    // The cases the repair tells apart.
    const auto orderOf = [&walked](const QString& where) {
        return TestSupport::QueryRows(walked, QStringLiteral("SELECT OrderIndex FROM Task WHERE ") + where +
                                                   QStringLiteral(" ORDER BY rowid"));
    };
    EXPECT_EQ(orderOf(QStringLiteral("ParentID IS NULL AND GTDType = 4 AND OrderIndex = 3")).size(), 2)
        << "a NULL parent is never repaired";
    EXPECT_EQ(orderOf(QStringLiteral("ParentID = '' AND GTDType = 4")), (QStringList{"1", "2"}));
}

// The repair made after the start's walk of the table leaves every row as
// the repair without a walk leaves it, and names the same rows; when the
// walk saw no two siblings alike it reads nothing of the table. Each case
// starts from a repaired account and gives two siblings (or rows moved
// off their parent) the same order index in its own way.
TEST_F(StartUpReads, OrderIndexRepairAfterTheWalkEqualsTheRepairWithout)
{
    const QString all = QStringLiteral("SELECT TaskID, ParentID, typeof(ParentID), OrderIndex, typeof(OrderIndex), "
                                       "UpdateDT, ClientModify FROM Task ORDER BY rowid");
    // The two first children of a parent with at least three.
    const QString pick = QStringLiteral(
        "CREATE TEMP TABLE Pick AS SELECT rowid AS R FROM Task WHERE ParentID = (SELECT ParentID FROM Task "
        "WHERE ParentID <> '' GROUP BY ParentID HAVING COUNT(*) >= 3 ORDER BY ParentID LIMIT 1) "
        "ORDER BY rowid LIMIT 2;");
    const QString both = QStringLiteral(" WHERE rowid IN (SELECT R FROM temp.Pick)");
    const QString firstTakesSecondsIndex =
        QStringLiteral(", OrderIndex = (SELECT OrderIndex FROM Task WHERE rowid = (SELECT MAX(R) FROM temp.Pick)) "
                       "WHERE rowid = (SELECT MIN(R) FROM temp.Pick)");
    const struct {
        const char* Name;
        bool RepairedFirst;
        QString Sql;
        bool Repairs;
        bool ReadsNothing;
    } cases[] = {
        {"as generated (repeats under several parents)", false, {}, true, false},
        {"repaired: nothing to do", true, {}, false, true},
        {"two siblings share an integer", true, QStringLiteral("UPDATE Task SET OrderIndex = 7") + both, true, false},
        {"two siblings without an index", true, QStringLiteral("UPDATE Task SET OrderIndex = NULL") + both, true,
         false},
        {"two siblings share a real", true, QStringLiteral("UPDATE Task SET OrderIndex = 2.5") + both, true, false},
        {"two siblings share a text", true, QStringLiteral("UPDATE Task SET OrderIndex = 'x'") + both, true, false},
        {"two rows under the empty parent", true, QStringLiteral("UPDATE Task SET ParentID = '', OrderIndex = 7") + both,
         true, false},
        {"two rows with a NULL parent", true, QStringLiteral("UPDATE Task SET ParentID = NULL, OrderIndex = 7") + both,
         false, true},
        {"a parent's key in lower case", true,
         QStringLiteral("UPDATE Task SET ParentID = lower(ParentID)") + firstTakesSecondsIndex, false, true},
        {"a parent's key as a blob", true,
         QStringLiteral("UPDATE Task SET ParentID = CAST(ParentID AS BLOB)") + firstTakesSecondsIndex, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto prepare = [&](TDMSQLite& db) {
            if (c.RepairedFirst)
                TSQLiteTask(&db).CorrectOrderIndex();
            if (!c.Sql.isEmpty())
                db.SQLiteConnection().ExecScript(pick + c.Sql);
        };
        TDMSQLite& plain = Open(QStringLiteral("plain"));
        prepare(plain);
        const QStringList before = TestSupport::QueryRows(plain, all);
        QStringList changedPlain = TSQLiteTask(&plain).CorrectOrderIndex();
        const QStringList afterPlain = TestSupport::QueryRows(plain, all);
        EXPECT_EQ(afterPlain != before, c.Repairs);
        EXPECT_EQ(!changedPlain.isEmpty(), c.Repairs);

        TDMSQLite& walked = Open(QStringLiteral("walked"));
        prepare(walked);
        TaskTableWalk::Walk(walked, [](const QString&, const QString&, int, const QString&) {}, 0);
        QStringList changedWalked;
        QStringList statements;
        {
            TStatementLog log(walked);
            changedWalked = TSQLiteTask(&walked).CorrectOrderIndex();
            statements = log.Statements();
        }
        EXPECT_EQ(TestSupport::QueryRows(walked, all), afterPlain);
        changedPlain.sort();
        changedWalked.sort();
        EXPECT_EQ(changedWalked, changedPlain);
        const bool readTask = std::any_of(statements.begin(), statements.end(), [](const QString& sql) {
            return sql.contains(QLatin1String(" Task ")) || sql.endsWith(QLatin1String(" Task"));
        });
        EXPECT_EQ(!readTask, c.ReadsNothing) << statements.join(QLatin1Char('\n')).toStdString();
    }
}

// The recurring templates come from their rules, in the order a walk of
// the tasks gave them, every column alike.
TEST_F(StartUpReads, RecurringTemplatesEqualTheWalk)
{
    TDMSQLite& db = Open();
    TSQLiteInboxCirculate templates(&db);
    templates.LoadInboxCirculate();
    QStringList loaded;
    for (templates.Query().First(); !templates.Query().Eof(); templates.Query().Next()) {
        QStringList values;
        for (int i = 0; i < templates.Query().FieldCount(); ++i)
            values << (templates.Query().Field(i)->IsNull() ? QStringLiteral("<null>")
                                                            : templates.Query().Field(i)->AsString());
        loaded << values.join(QLatin1Char('|'));
    }
    const QStringList walked = TestSupport::QueryRows(
        db, QStringLiteral("SELECT ") + TSQLiteInboxCirculate::FieldList() +
                QStringLiteral(" FROM Task T1 NOT INDEXED, TaskCirculate T2 WHERE T1.DeleteFlag = 0 AND "
                               "T1.GTDType = 9 AND T1.TaskID = T2.TaskID ORDER BY T1.rowid"));
    EXPECT_EQ(loaded.size(), 5);
    EXPECT_EQ(loaded, walked);
}

// The day's pre-start reminders through their index are the walk's, in
// table order, for days with none, some and reminders still owed.
TEST_F(StartUpReads, PreStartRemindersEqualTheWalk)
{
    TDMSQLite& db = Open();
    const QString walk = QStringLiteral(
        "SELECT TaskID FROM Task NOT INDEXED WHERE DeleteFlag = 0 AND GTDType IN (2,3,4,5,6,7) AND (Status = 1 OR "
        "Status = 2 OR Status = 3 OR Status = 4) AND PreRemindMinute > 0 AND StartDT >= :From AND StartDT - "
        "PreRemindMinute * 60 <= :NextDayStart ORDER BY rowid");
    const struct {
        QDate Day;
        QDateTime OwedSince;
    } cases[] = {
        {Today, {}},
        {Today.addDays(1), {}},
        {Today.addDays(-3), {}},
        {Today, QDateTime(Today.addDays(-10), QTime(8, 0), Qt::UTC)},
        {Today.addYears(5), {}},
    };
    int found = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Day.toString(Qt::ISODate).toStdString());
        QStringList loaded;
        for (const TPreRemindTask& task : TSQLitePreRemindMinute(&db).LoadPreRemindTasks(c.Day, c.OwedSince))
            loaded << task.TaskID;
        const QDateTime dayStart(c.Day, QTime(0, 0), Qt::UTC);
        const QDateTime from = c.OwedSince.isValid() && c.OwedSince < dayStart ? c.OwedSince : dayStart;
        QStringList walked;
        db.SQLStream(walk,
                     {{QStringLiteral("From"), DateTimeToSeconds(from)},
                      {QStringLiteral("NextDayStart"), DateTimeToSeconds(dayStart.addDays(1))}},
                     [&walked](Platform::TSqlStatement& st) { walked << st.ColumnText(0); });
        EXPECT_EQ(loaded, walked);
        found += int(loaded.size());
    }
    EXPECT_GT(found, 0);
}

// The walk of the project cache's load serves the folders and the inbox as
// their own walks would: every row and cell, in order, each of them read
// by its rowid. Any change of the table ends it, and the loads walk again.
TEST_F(StartUpReads, CacheWalkServesTheLoadsAsTheirOwnWalks)
{
    TDMSQLite& db = Open();
    auto* folders = Center->DataMgr<TDataMgrFolderProject>(dmFolderProject);
    auto* inbox = Center->DataMgr<TDataMgrInbox>(dmInbox);
    auto* cache = Center->DataMgr<TDataMgrProjectCache>(dmProjectCache);
    const auto snapshot = [&] {
        QStringList rows;
        folders->LoadFolderProject(true);
        rows << Rows(*folders->MemData());
        folders->LoadFolderProject(false);
        rows << Rows(*folders->MemData());
        inbox->LoadInbox(true);
        rows << Rows(*inbox->MemData());
        return rows;
    };
    ASSERT_EQ(TaskTableWalk::Holding(db), 0u);
    const QStringList walked = snapshot();
    ASSERT_GT(walked.size(), 100);

    cache->Load();
    const quint64 walk = TaskTableWalk::Holding(db);
    ASSERT_NE(walk, 0u);
    EXPECT_TRUE(cache->Current());
    QStringList plans;
    {
        TStatementLog log(db);
        EXPECT_EQ(snapshot(), walked);
        for (const QString& sql : log.Statements())
            if (sql.contains(QLatin1String("FROM Task")))
                plans << PlanOf(db, sql);
    }
    ASSERT_FALSE(plans.isEmpty());
    for (const QString& plan : plans)
        EXPECT_FALSE(WalksTask(plan)) << plan.toStdString();
    EXPECT_EQ(TaskTableWalk::Holding(db), walk) << "the loads' own lists end nothing";
    EXPECT_TRUE(cache->Current());

    // What ends the walk: a row written, a temporary row, another
    // connection's commit, the connection opened anew; and an announcement
    // the cache took.
    const struct {
        const char* Name;
        std::function<void()> Change;
    } ends[] = {
        {"a row written through the connection",
         [&db] { db.SQLExce(QStringLiteral("UPDATE Task SET GTDType = 4 WHERE GTDType = 6 AND rowid % 97 = 5")); }},
        {"a temporary row",
         [&db] {
             db.SQLExce(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS Scratch (A)"));
             db.SQLExce(QStringLiteral("INSERT INTO temp.Scratch VALUES (1)"));
         }},
        {"another connection's commit",
         [&db] {
             TDMSQLite other;
             other.Connect(db.DataBaseFileName(), true);
             other.SQLExce(QStringLiteral("UPDATE Task SET GTDType = 8 WHERE GTDType = 6 AND rowid % 89 = 3"));
         }},
        {"the connection opened anew",
         [&db] {
             const QString file = db.DataBaseFileName();
             db.Disconnect();
             db.Connect(file, true);
         }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.Name);
        cache->Load();
        ASSERT_NE(TaskTableWalk::Holding(db), 0u);
        end.Change();
        EXPECT_EQ(TaskTableWalk::Holding(db), 0u);
        EXPECT_FALSE(cache->Current());
        const QStringList fresh = snapshot();
        cache->Load();
        EXPECT_EQ(snapshot(), fresh) << "the walk of the changed table serves as its own";
    }
    cache->Load();
    ASSERT_TRUE(cache->Current());
    cache->UpdateHash(true, StartUpFolder::TaskKey(40), QString(), QStringLiteral("renamed"), gtdTask);
    EXPECT_FALSE(cache->Current()) << "an announcement changed the content";
}
