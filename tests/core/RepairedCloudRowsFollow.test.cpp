// The record of what a repair of a damaged database of the cloud account
// gave (RepairedCloudRows) follows what the user writes into the rebuilt
// rows afterwards, whatever connection writes it: a value a write of the
// user's changes, or that a write says it set whatever it was (the very
// value the repair gave among them), is the user's; a whole row written
// back with one value typed settles that value alone; the program's own
// writes (what a completion fills, the places renumbered at a start, the
// recurrence pass, an upgrade) and the synchronisation's settle nothing; a
// row removed or written anew takes its entries along. A later repair of
// the repaired file keeps the record and goes on following, and a file
// whose triggers an earlier build made gets them made anew.
#include "core/recovery/RepairedCloudRows.h"

#include "core/FieldChanges.h"
#include "core/recovery/DatabaseRepair.h"
#include "core/texts/TextGroups.h"
#include "RepairFixture.h"
#include "TestSupport.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace RepairFixture;

namespace {

// The listed columns of the task, and whether nothing it is known by read.
struct TListed {
    QStringList Columns;
    bool NothingRead = false;
};

TListed Listed(const QString& AFile, const QString& AKey = QStringLiteral("T1"))
{
    TListed listed;
    for (const RepairedCloudRows::TRow& row : RepairedCloudRows::Read(AFile).Rows)
        if (row.Table == QLatin1String("Task") && row.Key == AKey) {
            listed.Columns = row.Columns();
            listed.Columns.sort();
            listed.NothingRead = row.NothingRead;
        }
    return listed;
}

// The columns but those gone, as one line.
QString Without(QStringList AColumns, const QStringList& AGone)
{
    for (const QString& c : AGone)
        AColumns.removeAll(c);
    return AColumns.join(QLatin1Char(' '));
}

} // namespace

TEST(RepairedCloudRowsFollow, WhatTheUserWritesIsTheirsWhateverTheValueAndNothingElseIs)
{
    QTemporaryDir root;
    const QString appDir = GetAppDir();
    const auto restore = qScopeGuard([appDir] {
        cxClearResourceStrings();
        SetAppDir(appDir);
    });
    SetChineseTexts();
    const QString home = root.filePath(QStringLiteral("home"));
    SetAppDir(home);
    QList<TLargeValue> values;
    MakeHome(home, values);
    const QString file = CloudFile(home, "Task.db");
    TestSupport::DamagePage(file, RootPage(file, QStringLiteral("Task")));
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
    {
        TDatabaseRepair repair;
        ASSERT_FALSE(RepairedCloudRows::Repair(repair, file, now).Complete());
    }
    // The task rebuilt from the indexes: its subject, kind, status ... and
    // its stamps are the repair's. Whether it had been deleted did not read:
    // it is in the recycle bin, marked as a change of this machine, and
    // that mark stays listed (the synchronisation keeps the deletion state
    // of such a row as it is here) whatever the user writes: only the
    // synchronisation settles it.
    const TListed repaired = Listed(file);
    ASSERT_FALSE(repaired.Columns.contains(QLatin1String("DeleteFlag")));
    for (const char* column : {"Subject", "GTDType", "Status", "Quadrant", "EndDT", "CompletedPercent",
                               "UpdateDT"})
        ASSERT_TRUE(repaired.Columns.contains(QLatin1String(column))) << column << " " << repaired.Columns.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(repaired.NothingRead);
    const QString sound = root.filePath(QStringLiteral("repaired.db"));
    TestSupport::CopyFile(file, sound);

    // Every column of the row, as a save of a whole row writes them.
    QStringList every;
    {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement info(db, QStringLiteral("PRAGMA table_info(Task)"));
        while (info.Step())
            if (info.ColumnText(1) != QLatin1String("TaskID"))
                every << info.ColumnText(1) + QStringLiteral(" = ") + info.ColumnText(1);
    }
    const QString wholeRow = QStringLiteral("UPDATE Task SET ") + every.join(QStringLiteral(", ")) +
                             QStringLiteral(", Subject = '打电话', UpdateDT = 1766000000, ClientModify = 1 "
                                            "WHERE TaskID = 'T1'");

    const struct {
        const char* Name;
        // The user's write.
        QString Sql;
        // Set by the writer whatever it was.
        QStringList Set;
        QStringList Settled;
        bool NothingRead;
        bool RowGone;
        // Written after it by the program, of this origin (what a
        // completion fills from what the row held, the renumbering of
        // places, the recurrence pass, an upgrade).
        QString Program = {};
        FieldChanges::TOrigin Origin = FieldChanges::TOrigin::Program;
    } cases[] = {
        {"a local write that changes the status", "UPDATE Task SET Status = 3, UpdateDT = 1766000000, ClientModify = 1 "
                                                 "WHERE TaskID = 'T1'",
         {}, {"Status", "UpdateDT"}, false, false},
        {"the status set to the value the repair gave, said so", "UPDATE Task SET Status = 1, UpdateDT = 1766000000, "
                                                                 "ClientModify = 1 WHERE TaskID = 'T1'",
         {"Status"}, {"Status", "UpdateDT"}, false, false},
        {"the whole row written back with the subject typed", wholeRow, {}, {"Subject", "UpdateDT"}, false, false},
        {"a stamp alone", "UPDATE Task SET UpdateDT = 1766000000, ClientModify = 1 WHERE TaskID = 'T1'", {},
         {"UpdateDT"}, true, false},
        {"the synchronisation's write", "UPDATE Task SET Status = 3, Subject = '服务器的主题', UpdateDT = 1766000000, "
                                        "ClientModify = 0 WHERE TaskID = 'T1'",
         {}, {}, true, false},
        {"the task completed: the dates filled where the repair left them empty stay the repair's",
         "UPDATE Task SET CompletedPercent = 100, Status = 5, UpdateDT = 1766000000, ClientModify = 1 "
         "WHERE TaskID = 'T1'",
         {"CompletedPercent", "Status"}, {"CompletedPercent", "Status", "UpdateDT"}, false, false,
         "UPDATE Task SET StartDT = CASE WHEN IFNULL(StartDT, 0) <= 0 THEN 1766000100 ELSE StartDT END, "
         "EndDT = CASE WHEN IFNULL(EndDT, 0) <= 0 THEN 1766000100 ELSE EndDT END, UpdateDT = 1766000100, "
         "ClientModify = 1 WHERE TaskID = 'T1'"},
        {"a date filled alone: nothing the user sees was written", {}, {}, {}, true, false,
         "UPDATE Task SET EndDT = CASE WHEN IFNULL(EndDT, 0) <= 0 THEN 1766000000 ELSE EndDT END, "
         "UpdateDT = 1766000000, ClientModify = 1 WHERE TaskID = 'T1'"},
        {"the places renumbered at a start", {}, {}, {}, true, false,
         "UPDATE Task SET OrderIndex = 7, UpdateDT = 1766000000, ClientModify = 1 WHERE TaskID = 'T1'",
         FieldChanges::TOrigin::Quiet},
        {"the recurrence pass's and an upgrade's writes", {}, {}, {}, true, false,
         "UPDATE Task SET Subject = '每周例会', GTDType = 6, Status = 2, Quadrant = 1, UpdateDT = 1766000000, "
         "ClientModify = 1 WHERE TaskID = 'T1'"},
        {"the row removed", "DELETE FROM Task WHERE TaskID = 'T1'", {}, {}, false, true},
        {"the row written anew under its key", "CREATE TEMP TABLE Copied AS SELECT * FROM Task WHERE TaskID = 'T1'; "
                                               "UPDATE Copied SET Subject = '新的', ClientModify = 1; "
                                               "INSERT OR REPLACE INTO Task SELECT * FROM Copied;",
         {}, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TestSupport::CopyFile(sound, file);
        {
            Platform::TSqlDatabase db;
            db.Open(file, TDMSQLite::DatabaseKey());
            Platform::TSqlTransaction transaction(db);
            if (!c.Sql.isEmpty())
                db.ExecScript(c.Sql);
            FieldChanges::Record(db, QStringLiteral("Task"), QStringLiteral("SELECT rowid FROM Task WHERE TaskID = 'T1'"),
                                 c.Set);
            if (!c.Program.isEmpty()) {
                FieldChanges::TWriteOrigin program(db, c.Origin);
                db.ExecScript(c.Program);
                program.Commit();
            }
            transaction.Commit();
        }
        const TListed now = Listed(file);
        if (c.RowGone) {
            EXPECT_TRUE(now.Columns.isEmpty()) << now.Columns.join(' ').toStdString();
            continue;
        }
        EXPECT_EQ(now.Columns.join(QLatin1Char(' ')), Without(repaired.Columns, c.Settled));
        EXPECT_EQ(now.NothingRead, c.NothingRead);
    }

    // Repaired once more (its page damaged again after the subject was
    // typed): the record is kept, and the new file follows the writes too.
    TestSupport::CopyFile(sound, file);
    {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement(db, QStringLiteral("UPDATE Task SET Quadrant = 2, ClientModify = 1 WHERE TaskID = 'T1'"))
            .Execute();
    }
    ASSERT_EQ(Listed(file).Columns.join(QLatin1Char(' ')), Without(repaired.Columns, {"Quadrant"}));
    TestSupport::DamagePage(file, RootPage(file, QStringLiteral("Task")));
    {
        TDatabaseRepair repair;
        ASSERT_FALSE(RepairedCloudRows::Repair(repair, file, now.addDays(1)).Complete());
    }
    ASSERT_EQ(Integrity(file), QStringLiteral("ok"));
    EXPECT_EQ(Listed(file).Columns.join(QLatin1Char(' ')), Without(repaired.Columns, {}));
    {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement(db, QStringLiteral("UPDATE Task SET GTDType = 6, ClientModify = 1 WHERE TaskID = 'T1'"))
            .Execute();
    }
    EXPECT_EQ(Listed(file).Columns.join(QLatin1Char(' ')), Without(repaired.Columns, {"GTDType"}));
}

// A file repaired by a build whose record did not follow the writes (the
// record without its triggers) follows them once the program opens it,
// and an opening again changes nothing.
TEST(RepairedCloudRowsFollow, AFileRepairedBeforeTheRecordFollowedFollowsOnceOpened)
{
    QTemporaryDir root;
    const QString appDir = GetAppDir();
    const auto restore = qScopeGuard([appDir] {
        cxClearResourceStrings();
        SetAppDir(appDir);
    });
    SetChineseTexts();
    const QString home = root.filePath(QStringLiteral("home"));
    SetAppDir(home);
    QList<TLargeValue> values;
    MakeHome(home, values);
    const QString file = CloudFile(home, "Task.db");
    TestSupport::DamagePage(file, RootPage(file, QStringLiteral("Task")));
    {
        TDatabaseRepair repair;
        ASSERT_FALSE(RepairedCloudRows::Repair(repair, file, QDateTime(QDate(2026, 12, 14), QTime(10, 0))).Complete());
    }
    const QString triggers = QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE "
                                            "type = 'trigger' ORDER BY name)");
    const auto schema = [&file, &triggers] {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement st(db, triggers);
        return st.Step() ? st.ColumnText(0) : QString();
    };
    const QString followed = schema();
    ASSERT_TRUE(followed.contains(QStringLiteral("RepairedValue:Update:Task:Status"))) << followed.toStdString();
    // As the earlier build left it.
    {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        QStringList names;
        Platform::TSqlStatement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"));
        while (st.Step())
            names << st.ColumnText(0);
        st.Reset();
        for (const QString& name : names)
            if (RepairedCloudRows::Follows(name))
                db.ExecScript(QStringLiteral("DROP TRIGGER \"%1\"").arg(name));
    }
    ASSERT_FALSE(schema().contains(QStringLiteral("RepairedValue:")));
    for (int opening = 0; opening < 2; ++opening) {
        TDMSQLite db;
        db.Connect(file, true);
        db.Disconnect();
        EXPECT_EQ(schema(), followed) << opening;
    }
    // A write of the user's settles what it changed.
    {
        TDMSQLite db;
        db.Connect(file, true);
        Platform::TSqlStatement(db.SQLiteConnection(),
                                QStringLiteral("UPDATE Task SET Status = 3, ClientModify = 1 WHERE TaskID = 'T1'"))
            .Execute();
    }
    EXPECT_FALSE(Listed(file).Columns.contains(QStringLiteral("Status")));
    EXPECT_TRUE(Listed(file).Columns.contains(QStringLiteral("Subject")));
}

// A file repaired by a build whose triggers took any local write for the
// user's (they did not ask who writes, and the file has no table to tell
// it): once the program opens it they are made anew, and the program's own
// writes (the places renumbered at a start, what a completion fills) settle
// nothing, while the user's still do.
TEST(RepairedCloudRowsFollow, AFileWhoseTriggersDidNotAskWhoWritesAsksOnceOpened)
{
    QTemporaryDir root;
    const QString appDir = GetAppDir();
    const auto restore = qScopeGuard([appDir] {
        cxClearResourceStrings();
        SetAppDir(appDir);
    });
    SetChineseTexts();
    const QString home = root.filePath(QStringLiteral("home"));
    SetAppDir(home);
    QList<TLargeValue> values;
    MakeHome(home, values);
    const QString file = CloudFile(home, "Task.db");
    TestSupport::DamagePage(file, RootPage(file, QStringLiteral("Task")));
    {
        TDatabaseRepair repair;
        ASSERT_FALSE(RepairedCloudRows::Repair(repair, file, QDateTime(QDate(2026, 12, 14), QTime(10, 0))).Complete());
    }
    const TListed repaired = Listed(file);
    ASSERT_TRUE(repaired.Columns.contains(QStringLiteral("Status")));
    ASSERT_TRUE(repaired.Columns.contains(QStringLiteral("EndDT")));
    // As the earlier build left it: the same triggers without the question.
    const auto followed = [&file] {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        QList<QPair<QString, QString>> triggers;
        Platform::TSqlStatement st(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' "
                                                      "ORDER BY name"));
        while (st.Step())
            if (RepairedCloudRows::Follows(st.ColumnText(0)))
                triggers.append({st.ColumnText(0), st.ColumnText(1)});
        return triggers;
    };
    const auto made = followed();
    ASSERT_FALSE(made.isEmpty());
    {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        for (const auto& [name, sql] : made) {
            db.ExecScript(QStringLiteral("DROP TRIGGER \"%1\";").arg(name));
            QString older = sql;
            older.remove(QStringLiteral(" AND ") + FieldChanges::WriteIsTheUsers());
            db.ExecScript(older + QLatin1Char(';'));
        }
        db.ExecScript(QStringLiteral("DROP TABLE \"%1\";").arg(QLatin1String(FieldChanges::WriterTable)));
    }
    ASSERT_NE(followed(), made);
    const QString sound = root.filePath(QStringLiteral("older.db"));
    TestSupport::CopyFile(file, sound);

    const struct {
        const char* Name;
        FieldChanges::TOrigin Origin;
        QString Sql;
        QStringList Settled;
    } cases[] = {
        {"the places renumbered at a start", FieldChanges::TOrigin::Quiet,
         "UPDATE Task SET OrderIndex = 7, UpdateDT = 1766000000, ClientModify = 1 WHERE TaskID = 'T1'", {}},
        {"the dates a completion fills", FieldChanges::TOrigin::Program,
         "UPDATE Task SET EndDT = 1766000000, StartDT = 1766000000, UpdateDT = 1766000000, ClientModify = 1 "
         "WHERE TaskID = 'T1'",
         {}},
        {"the user's status", FieldChanges::TOrigin::User,
         "UPDATE Task SET Status = 3, UpdateDT = 1766000000, ClientModify = 1 WHERE TaskID = 'T1'",
         {"Status", "UpdateDT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TestSupport::CopyFile(sound, file);
        for (int opening = 0; opening < 2; ++opening) {
            TDMSQLite db;
            db.Connect(file, true);
            db.Disconnect();
            EXPECT_EQ(followed(), made) << opening;
        }
        {
            TDMSQLite db;
            db.Connect(file, true);
            std::optional<FieldChanges::TWriteOrigin> scope;
            if (c.Origin != FieldChanges::TOrigin::User)
                scope.emplace(db.SQLiteConnection(), c.Origin);
            db.SQLiteConnection().ExecScript(c.Sql);
            if (scope)
                scope->Commit();
        }
        EXPECT_EQ(Listed(file).Columns.join(QLatin1Char(' ')), Without(repaired.Columns, c.Settled));
    }
}
