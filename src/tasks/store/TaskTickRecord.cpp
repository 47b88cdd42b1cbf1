/*
 * Records in a table what a tick changed, so that an untick can write the earlier values back. A
 * tick calls BeforeTick, makes its writes, then calls Ticked, which compares the Task rows with
 * the temporary snapshot and stores one entry for each changed field. An untick reads the row's
 * own fields through Held, restores the rows below through GiveBackCarried and finishes with
 * Ended. Both readers accept an entry only while Task still holds the value the tick wrote.
 */
#include "tasks/store/TaskTickRecord.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/FieldChanges.h"
#include "core/SQLite.Base.h"
#include "core/SQLite.KeyList.h"
#include "core/TaskTickRecordTable.h"
#include "core/recovery/RepairedCloudRows.h"
#include "tasks/store/DataMgr.TaskRules.h"
#include "tasks/store/SQLite.Task.h"

namespace {

// What the rows of a tick's sub-tree held before its writes.
const QString TickBefore = QStringLiteral("temp.TaskTickBefore");
// The rows a tick carried its completion down to; the rows an untick gives
// back.
const QString CarriedList = QStringLiteral("TaskTickCarried");
const QString GivenList = QStringLiteral("TaskTickGiven");

QString NameOf(int column)
{
    return QLatin1String(TaskRules::Column(column).Name);
}

QString Record()
{
    return TaskTickRecordTable::TableName();
}

// The row's value of the entry's column, on Task T and the entry R.
QString RecordedColumnValue()
{
    // A column name cannot be picked by a bound value, so each recordable column gets its own WHEN
    // branch. A name outside Columns() matches no branch and gives NULL.
    QString cases;
    for (int column : TTaskTickRecord::Columns())
        cases += QStringLiteral(" WHEN '%1' THEN T.%1").arg(NameOf(column));
    return QStringLiteral("CASE R.ColumnName") + cases + QStringLiteral(" END");
}

// The entries whose field still holds what the tick wrote.
QString StillWritten()
{
    // IS treats two NULLs as equal; with = an entry whose written value is NULL would never match.
    return RecordedColumnValue() + QStringLiteral(" IS R.ValueWritten");
}

// Gives -1 for a name that is not in Columns(), and the readers skip such an entry.
int ColumnNamed(const QString& name)
{
    for (int column : TTaskTickRecord::Columns()) {
        if (NameOf(column) == name)
            return column;
    }
    return -1;
}

} // namespace

const std::vector<int>& TTaskTickRecord::Columns()
{
    // This one list shapes the snapshot table, the comparison for carried rows and the reading of
    // entries, so a column added here takes part in all of them.
    static const std::vector<int> columns{TaskRules::colStatus, TaskRules::colCompletedPercent,
                                          TaskRules::colStartDT, TaskRules::colEndDT};
    return columns;
}

void TTaskTickRecord::BeforeTick(TDMSQLite& db, const QString& taskID)
{
    QStringList columns;
    for (int column : Columns())
        columns << NameOf(column);
    // The temporary table lives as long as the connection, so a later tick finds it there; the
    // DELETE removes rows left by a tick that never reached Ticked. The value columns have no
    // declared type, so SQLite stores the values without converting them.
    db.SQLiteConnection().ExecScript(
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS TaskTickBefore (TaskID TEXT PRIMARY KEY, %1); DELETE FROM %2;")
            .arg(columns.join(QStringLiteral(", ")), TickBefore));
    // Takes all the columns of the whole sub-tree, since which rows and fields the tick will
    // change is not known yet. OR IGNORE passes over a TaskID already in the snapshot instead of
    // failing.
    db.SQLExce(QStringLiteral("INSERT OR IGNORE INTO %1 (TaskID, %2) SELECT TaskID, %2 FROM Task WHERE TaskID IN (%3)")
                   .arg(TickBefore, columns.join(QStringLiteral(", ")),
                        TSQLiteTask::GetRecurseSQLTaskID(QStringLiteral(":TaskID"))),
               {{QStringLiteral("TaskID"), taskID}});
}

void TTaskTickRecord::Ticked(TDMSQLite& db, const QString& taskID, const std::vector<int>& columns,
                             const QStringList& carried)
{
    // Ended has to run before the first entry is written: run later, it would delete the new
    // entries of this row and detach those of the carried rows.
    const QVariantMap key{{QStringLiteral("TaskID"), taskID}};
    // A record of an earlier tick of the row is no longer true.
    Ended(db, taskID);
    // Stores one column for the rows the condition picks. IS NOT leaves out unchanged fields,
    // NULLs included: a value of 0 before and 0 after makes no entry, NULL before and a time after
    // makes one. CROSS JOIN makes SQLite go from Task to the snapshot, which is found by its
    // primary key.
    const auto record = [&](int column, const QString& rows) {
        db.SQLExce(QStringLiteral("INSERT OR REPLACE INTO %1 (TaskID, ColumnName, ValueBefore, ValueWritten, TickOf) "
                                  "SELECT T.TaskID, '%2', B.%2, T.%2, :TaskID FROM Task T CROSS JOIN %3 B ON "
                                  "B.TaskID = T.TaskID WHERE %4 AND B.%2 IS NOT T.%2")
                       .arg(Record(), NameOf(column), TickBefore, rows),
                   key);
    };
    for (int column : columns)
        record(column, QStringLiteral("T.TaskID = :TaskID"));
    // On carried rows every column is compared. The clicked row is excluded even if it is in the
    // list, or columns the caller did not name would be recorded for it.
    if (!carried.isEmpty()) {
        TSQLiteKeyList list(db, CarriedList);
        list.Fill(carried);
        for (int column : Columns())
            record(column, QStringLiteral("T.TaskID IN (") + list.SelectSQL() + QStringLiteral(") AND T.TaskID <> :TaskID"));
        list.Clear();
    }
    db.SQLExce(QStringLiteral("DELETE FROM ") + TickBefore);
}

std::optional<TTaskTickRecord::TFields> TTaskTickRecord::Held(TDMSQLite& db, const QString& taskID)
{
    TFields fields;
    db.SQLStream(QStringLiteral("SELECT R.ColumnName, R.ValueBefore FROM %1 R CROSS JOIN Task T ON T.TaskID = R.TaskID "
                                "WHERE R.TaskID = :TaskID AND %2")
                     .arg(Record(), StillWritten()),
                 {{QStringLiteral("TaskID"), taskID}}, [&fields](Platform::TSqlStatement& st) {
                     const int column = ColumnNamed(st.ColumnText(0));
                     if (column >= 0)
                         fields[column] = st.ColumnValue(1);
                 });
    // Also empty when entries exist but none of their fields still holds the written value.
    if (fields.empty())
        return std::nullopt;
    return fields;
}

QStringList TTaskTickRecord::GiveBackCarried(TDMSQLite& db, const QString& taskID)
{
    // By row, in the order the tick recorded them.
    QStringList keys;
    // All values are read into memory before the first UPDATE. Writing a status back makes the
    // triggers end that row's record, so dates still unread by then would be lost.
    std::map<QString, TFields> given;
    db.SQLStream(QStringLiteral("SELECT R.TaskID, R.ColumnName, R.ValueBefore FROM %1 R CROSS JOIN Task T ON "
                                "T.TaskID = R.TaskID WHERE R.TickOf = :TaskID AND R.TaskID <> :TaskID AND %2 "
                                "ORDER BY R.rowid")
                     .arg(Record(), StillWritten()),
                 {{QStringLiteral("TaskID"), taskID}}, [&](Platform::TSqlStatement& st) {
                     const QString key = st.ColumnText(0);
                     const int column = ColumnNamed(st.ColumnText(1));
                     if (column < 0)
                         return;
                     // The map sorts by key, so the order of recording is kept in the list. The
                     // test must come before given[key], which creates the element.
                     if (!given.count(key))
                         keys << key;
                     given[key][column] = st.ColumnValue(2);
                 });
    if (keys.isEmpty())
        return keys;
    TSQLiteKeyList list(db, GivenList);
    list.Fill(keys);
    // The status and rate given back are the user's, as the tick's were;
    // the dates given back are the program's, as those the tick filled:
    // they give way to another installation's value and leave a repair's
    // record of the row as it was.
    const auto filled = [](int column) {
        return column == TaskRules::colStartDT || column == TaskRules::colEndDT;
    };
    // Read once, so both passes stamp the same time.
    const qint64 now = TSQLiteBase::GetNowSeconds();
    // Writes one group of fields per pass. A row with a recorded status and start time gets two
    // UPDATEs, the status in the first pass and the start in the second; a row with only a status
    // is skipped in the second.
    const auto give = [&](bool dates) {
        for (const QString& key : keys) {
            QStringList sets;
            QVariantMap params{{QStringLiteral("TaskID"), key}, {QStringLiteral("UpdateDT"), now}};
            for (const auto& [column, value] : given[key]) {
                if (filled(column) != dates)
                    continue;
                sets << QStringLiteral("%1 = :%1").arg(NameOf(column));
                params.insert(NameOf(column), value);
            }
            if (sets.isEmpty())
                continue;
            db.SQLExce(QStringLiteral("UPDATE Task SET ") + sets.join(QStringLiteral(", ")) +
                           QStringLiteral(", UpdateDT = :UpdateDT, ClientModify = 1 WHERE TaskID = :TaskID"),
                       params);
        }
    };
    give(false);
    {
        FieldChanges::TWriteOrigin program(db, FieldChanges::TOrigin::Program);
        give(true);
        program.Commit();
    }
    // Removes whatever entries the triggers left for these rows, including fields that were not
    // given back because their value had changed. The key list is cleared only afterwards, as this
    // statement reads it.
    db.SQLExce(QStringLiteral("DELETE FROM %1 WHERE TaskID IN (%2)").arg(Record(), list.SelectSQL()));
    list.Clear();
    return keys;
}

void TTaskTickRecord::Ended(TDMSQLite& db, const QString& taskID)
{
    const QVariantMap key{{QStringLiteral("TaskID"), taskID}};
    db.SQLExce(QStringLiteral("DELETE FROM %1 WHERE TaskID = :TaskID").arg(Record()), key);
    // If a tick of A carried down to B, B's entries change from TickOf A to TickOf B. A later
    // GiveBackCarried for A then no longer finds them, which is why it has to run before Ended.
    db.SQLExce(QStringLiteral("UPDATE %1 SET TickOf = TaskID WHERE TickOf = :TaskID").arg(Record()), key);
}

bool TTaskTickRecord::Holds(TDMSQLite& db, const QString& taskID)
{
    // Counts an entry even if its field has changed since, unlike Held.
    return db.SQLStream(QStringLiteral("SELECT 1 FROM %1 WHERE TaskID = :TaskID LIMIT 1").arg(Record()),
                        {{QStringLiteral("TaskID"), taskID}}, [](Platform::TSqlStatement&) {}) > 0;
}
