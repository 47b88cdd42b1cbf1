// The whole program started on a generated account of a few thousand tasks
// (tests/program/support/StartUpFolder.h), with repeated order indexes,
// recurring templates due today, reminders and pre-start reminders: once
// the main window shows, the start workspace (the inbox), the folder tree,
// the project cache, the reminder engine and the day's pre-start reminders
// hold exactly what plain walks of the tables give, the repeated order
// indexes are repaired as a walk of the rows repairs them, and each task
// table was walked once.
#include "ProgramFixture.h"

#include "core/ProjectTaskOptions.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.Inbox.h"
#include "tasks/store/DataMgr.PreRemindMinute.h"
#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/store/DataMgr.RemindEngine.h"
#include "tasks/store/SQLite.Task.h"
#include "support/StartUpFolder.h"

#include <sqlcipher/sqlite3.h>

using namespace ProgramFixture;

namespace {

// The statements a connection runs (their text), for their plans.
struct TStatementLog {
    QStringList Statements;
    static int Trace(unsigned, void* self, void* statement, void*)
    {
        if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement)))
            static_cast<TStatementLog*>(self)->Statements << QString::fromUtf8(sql);
        return 0;
    }
};

// Whether a statement, as SQLite plans it (its parameters left unbound),
// walks the rows of Task.
bool WalksTask(TDMSQLite& db, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = (QStringLiteral("EXPLAIN QUERY PLAN ") + sql).toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(db.SQLiteConnection().Handle(), text.constData(), -1, &st, nullptr), SQLITE_OK)
        << sql.toStdString();
    bool walks = false;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        const QString step = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        if ((step == QLatin1String("SCAN TABLE Task") || step.startsWith(QLatin1String("SCAN TABLE Task "))) &&
            !step.contains(QLatin1String("COVERING INDEX")))
            walks = true;
    }
    sqlite3_finalize(st);
    return walks;
}

// The first column of a statement's rows.
QStringList Values(TDMSQLite& db, const QString& sql)
{
    QStringList values;
    db.SQLStream(sql, {}, [&values](Platform::TSqlStatement& st) { values << st.ColumnText(0); });
    return values;
}

// The keys a dataset holds, in its order (the account roots left out).
QStringList HeldKeys(const TMemData& data)
{
    QStringList keys;
    const int key = data.FieldByName(QStringLiteral("TaskID"))->Index();
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
        const QString taskID = data.SlotValue(slot, key).toString();
        if (!IsAccountRootID(taskID))
            keys << taskID;
    }
    return keys;
}

class StartUp : public TProgramTest {
};

} // namespace

TEST_F(StartUp, ShowsWhatPlainWalksShowAndWalksEachTaskTableOnce)
{
    StartUpFolder::TShape shape;
    shape.Tasks = 4000;
    shape.Today = Clock.Now().date();
    shape.DuplicateParents = 3;
    ASSERT_NO_THROW(StartUpFolder::Make(Home(), Seams.ShippedFolder, shape));
    // The account as it was, with the order indexes a walk of the rows
    // repairs: the expected ones.
    const QString side = Root.filePath(QStringLiteral("side.db"));
    ASSERT_TRUE(QFile::copy(StartUpFolder::CloudTaskDb(Home()), side));
    QStringList repaired;
    {
        TDMSQLite db;
        db.Connect(side, true);
        db.SQLiteConnection().ExecScript(QStringLiteral(
            "DROP INDEX IX_Task_OrderIndex_ParentID; DROP INDEX IX_Task_PreRemind;"));
        TSQLiteTask(&db).CorrectOrderIndex();
        repaired = Values(db, QStringLiteral("SELECT TaskID || '|' || IFNULL(OrderIndex, '<null>') FROM Task "
                                             "ORDER BY rowid"));
    }

    TStatementLog cloudLog, localLog;
    Configure = [&](TMainFormDeps&) {
        sqlite3_trace_v2(DataMgrCenter()->GetDMSQLite(true)->SQLiteConnection().Handle(), SQLITE_TRACE_STMT,
                         &TStatementLog::Trace, &cloudLog);
        sqlite3_trace_v2(DataMgrCenter()->GetDMSQLite(false)->SQLiteConnection().Handle(), SQLITE_TRACE_STMT,
                         &TStatementLog::Trace, &localLog);
    };
    RunProgram([&](TFmDaymarkMain& main) {
        TDataMgrCenter& center = *DataMgrCenter();
        TDMSQLite& cloud = *center.GetDMSQLite(true);
        TDMSQLite& local = *center.GetDMSQLite(false);
        for (TDMSQLite* db : {&cloud, &local})
            sqlite3_trace_v2(db->SQLiteConnection().Handle(), 0, nullptr, nullptr);

        // Each task table walked once: the project cache's walk.
        for (const auto& [db, log, name] : {std::tuple{&cloud, &cloudLog, "cloud"}, std::tuple{&local, &localLog, "local"}}) {
            SCOPED_TRACE(name);
            QStringList walks;
            for (const QString& sql : log->Statements) {
                if ((sql.startsWith(QLatin1String("SELECT")) || sql.startsWith(QLatin1String("WITH")) ||
                     sql.startsWith(QLatin1String("UPDATE")) || sql.startsWith(QLatin1String("INSERT"))) &&
                    WalksTask(*db, sql))
                    walks << sql;
            }
            EXPECT_EQ(walks, QStringList{QStringLiteral("SELECT rowid, TaskID, Subject, GTDType, ParentID, OrderIndex, "
                                                            "DeleteFlag FROM Task")});
        }

        // The start workspace: the inbox of the cloud account, as a walk
        // finds it.
        EXPECT_EQ(main.VisibleItem(), nviInbox);
        const QStringList inbox = HeldKeys(*center.DataMgr<TDataMgrInbox>(dmInbox)->MemData());
        EXPECT_GT(inbox.size(), 50);
        EXPECT_EQ(inbox, Values(cloud, QStringLiteral("SELECT TaskID FROM Task NOT INDEXED WHERE DeleteFlag = 0 "
                                                      "AND GTDType = 4 ORDER BY rowid")));

        // The folder tree: the live folders, projects and meetings of both
        // accounts (completed ones as the task options say).
        const QString open = ProjectTaskOptions().HideCompleteProject()
                                 ? QStringLiteral(" AND ((GTDType = 1 AND Status <> 5) OR (GTDType IN (2, 3) AND "
                                                  "Status NOT IN (5, 6)))")
                                 : QString();
        const QString folderWalk = QStringLiteral("SELECT TaskID FROM Task NOT INDEXED WHERE DeleteFlag = 0 AND "
                                                  "GTDType IN (1, 2, 3)") +
                                   open + QStringLiteral(" ORDER BY rowid");
        const QStringList folders = HeldKeys(*center.DataMgr<TDataMgrFolderProject>(dmFolderProject)->MemData());
        EXPECT_GT(folders.size(), 20);
        EXPECT_EQ(folders, Values(cloud, folderWalk) + Values(local, folderWalk));

        // The project cache: every task of both accounts (the recurring
        // items of today among them).
        const int tasks = Values(cloud, QStringLiteral("SELECT count(*) FROM Task")).value(0).toInt() +
                          Values(local, QStringLiteral("SELECT count(*) FROM Task")).value(0).toInt();
        EXPECT_GT(tasks, shape.Tasks);
        EXPECT_EQ(center.DataMgr<TDataMgrProjectCache>(dmProjectCache)->Count(), tasks);
        EXPECT_TRUE(center.DataMgr<TDataMgrProjectCache>(dmProjectCache)->Current());

        // Today's recurring items: one for each of the five templates.
        EXPECT_EQ(Values(cloud, QStringLiteral("SELECT count(*) FROM Task WHERE rowid > (SELECT max(rowid) FROM "
                                               "Task WHERE TaskID = '") +
                                    StartUpFolder::TaskKey(shape.Tasks - 1) + QStringLiteral("')")),
                  QStringList{QStringLiteral("5")});

        // The reminders the engine holds and the day's pre-start reminders.
        EXPECT_EQ(center.DataMgr<TDataMgrRemindEngine>(dmRemindEngine)->MemData()->RecordCount(),
                  Values(cloud, QStringLiteral("SELECT count(*) FROM Remind WHERE DeleteFlag = 0")).value(0).toInt() +
                      Values(local, QStringLiteral("SELECT count(*) FROM Remind WHERE DeleteFlag = 0")).value(0).toInt());
        QStringList preRemind;
        for (const TPreRemindTask& task : center.DataMgr<TDataMgrPreRemindMinute>(dmPreRemindMinute)->Planner().Tasks())
            preRemind << task.TaskID;
        const qint64 dayStart = DateTimeToSeconds(QDateTime(shape.Today, QTime(0, 0), Qt::UTC));
        EXPECT_EQ(preRemind,
                  Values(cloud, QStringLiteral("SELECT TaskID FROM Task NOT INDEXED WHERE DeleteFlag = 0 AND GTDType "
                                               "IN (2,3,4,5,6,7) AND Status IN (1, 2, 3, 4) AND PreRemindMinute > 0 "
                                               "AND StartDT >= %1 AND StartDT - PreRemindMinute * 60 <= %2 ORDER "
                                               "BY rowid")
                                    .arg(dayStart)
                                    .arg(dayStart + 86400)));
        EXPECT_FALSE(preRemind.isEmpty());

        // The order indexes as the walk of the rows repairs them.
        QStringList stored = Values(cloud, QStringLiteral("SELECT TaskID || '|' || IFNULL(OrderIndex, '<null>') FROM "
                                                          "Task ORDER BY rowid"));
        EXPECT_EQ(stored.mid(0, repaired.size()), repaired);
    });
}
