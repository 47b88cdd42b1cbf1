#pragma once
// The task store's tests on an account's task and attachment databases
// (the shared set-up in AccountDbFixture.h). Rows are seeded with plain
// bound INSERTs, so the code under test never writes its own fixture.
#include "core/DataMgr.DataDefine.h"
#include "tasks/store/SQLite.Task.h"

#include "AccountDbFixture.h"
#include "QueryRows.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

namespace TaskStoreFixture {

// 2025-01-01 12:00:00 wall-clock time, as stored seconds.
inline const QDateTime Now(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
inline qint64 NowSeconds()
{
    return DateTimeToSeconds(Now);
}
// A stamp that no operation of a test writes.
constexpr qint64 OldStamp = 1000;

class TTaskDb : public TestSupport::TAccountDbTest {
protected:
    TTaskDb() : TAccountDbTest(Now) {}

    // Seeds a row with plain values; a parent of QVariant() stores NULL.
    void Seed(const QString& taskID, const QVariant& parentID, int gtdType = 6, int status = 1, int deleteFlag = 0,
              int orderIndex = 1, const QVariant& completedPercent = 0, const QVariant& startDT = {},
              const QVariant& endDT = {})
    {
        Db.SQLExce(QStringLiteral(
                       "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, StartDT, "
                       "EndDT, Quadrant, ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                       "(:TaskID, :TaskID, :GTDType, 2, :Status, :Percent, :StartDT, :EndDT, 0, :ParentID, "
                       ":OrderIndex, :DeleteFlag, :Old, :Old, 0)"),
                   {{QStringLiteral("TaskID"), taskID},
                    {QStringLiteral("GTDType"), gtdType},
                    {QStringLiteral("Status"), status},
                    {QStringLiteral("Percent"), completedPercent},
                    {QStringLiteral("StartDT"), startDT},
                    {QStringLiteral("EndDT"), endDT},
                    {QStringLiteral("ParentID"), parentID},
                    {QStringLiteral("OrderIndex"), orderIndex},
                    {QStringLiteral("DeleteFlag"), deleteFlag},
                    {QStringLiteral("Old"), OldStamp}});
    }

    // A chain: key0 at the top (no parent), key1 below it, ...
    QStringList SeedChain(const QString& prefix, int rows)
    {
        QStringList keys;
        for (int i = 0; i < rows; ++i) {
            keys << prefix + QString::number(i);
            Seed(keys.back(), i ? QVariant(keys.at(i - 1)) : QVariant());
        }
        return keys;
    }

    // One stored value ("<null>" for NULL, "<none>" for no row).
    QString Value(const QString& taskID, const QString& column)
    {
        TSQLiteQuery q;
        Db.SQLOpen(q, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Task WHERE TaskID = :k"),
                   {{QStringLiteral("k"), taskID}});
        if (q.IsEmpty())
            return QStringLiteral("<none>");
        return q.Field(0)->IsNull() ? QStringLiteral("<null>") : q.Field(0)->AsString();
    }

    // Every row with every column, ordered by key: compares whole tables.
    QString Snapshot(TDMSQLite& db, const QString& table = QStringLiteral("Task"))
    {
        return TestSupport::QueryFieldText(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1"));
    }

    // Keys the SQL condition selects, sorted.
    QStringList Keys(const QString& where, const QVariantMap& params = {})
    {
        QStringList keys;
        Db.SQLStream(QStringLiteral("SELECT TaskID FROM Task WHERE ") + where + QStringLiteral(" ORDER BY TaskID"),
                     params, [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
        return keys;
    }

    // Keys of the rows an operation stamped (UpdateDT now, ClientModify 1).
    QStringList Stamped()
    {
        return Keys(QStringLiteral("UpdateDT = :now AND ClientModify = 1"), {{QStringLiteral("now"), NowSeconds()}});
    }

    // The keys of the rows the query holds, in its order.
    static QStringList QueryKeys(TSQLiteTask& task)
    {
        QStringList keys;
        for (task.Query().First(); !task.Query().Eof(); task.Query().Next())
            keys << task.FTaskID->AsString();
        task.Query().First();
        return keys;
    }

    // Makes every UPDATE of the row with that key fail.
    void FailUpdateOf(const QString& taskID)
    {
        Db.SQLiteConnection().ExecScript(
            QStringLiteral("CREATE TEMP TRIGGER FailUpdate BEFORE UPDATE ON main.Task WHEN OLD.TaskID = '%1' "
                           "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;")
                .arg(taskID));
    }

};

} // namespace TaskStoreFixture
