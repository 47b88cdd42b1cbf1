#include "core/TaskTickRecordTable.h"

#include "platform/SqlCipher.h"

#include <QStringList>

namespace TaskTickRecordTable {

namespace {

const QString Table = QStringLiteral("TaskTickRecord");
const QString TriggerPrefix = Table + QLatin1Char('_');

// The entries of a row that is gone (removed, written anew, given another
// key) go; the rows its tick carried down keep theirs as their own ticks.
QString RowGone(const char* which)
{
    return QStringLiteral("DELETE FROM %1 WHERE TaskID = %2.TaskID; "
                          "UPDATE %1 SET TickOf = TaskID WHERE TickOf = %2.TaskID;")
        .arg(Table, QLatin1String(which));
}

} // namespace

QString TableName()
{
    return Table;
}

bool Owns(const QString& trigger)
{
    return trigger.startsWith(TriggerPrefix);
}

void Make(Platform::TSqlDatabase& db)
{
    QStringList script;
    script << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TaskID NVARCHAR(36) NOT NULL, ColumnName NVARCHAR(32) "
                             "NOT NULL, ValueBefore, ValueWritten, TickOf NVARCHAR(36) NOT NULL, "
                             "CONSTRAINT PK_%1 PRIMARY KEY (TaskID, ColumnName))")
                  .arg(Table);
    script << QStringLiteral("CREATE INDEX IF NOT EXISTS IX_%1_TickOf ON %1 (TickOf)").arg(Table);
    const auto trigger = [&](const QString& name, const QString& event, const QString& body) {
        script << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1%2 AFTER %3 BEGIN %4 END")
                      .arg(TriggerPrefix, name, event, body);
    };
    // A status written with another value: the completion is no longer the
    // tick's.
    trigger(QStringLiteral("Status"), QStringLiteral("UPDATE OF Status ON Task WHEN OLD.Status IS NOT NEW.Status"),
            RowGone("NEW"));
    // Any other field the tick writes, written with another value: that
    // field is the writer's.
    for (const char* column : {"CompletedPercent", "StartDT", "EndDT"}) {
        const QString c = QLatin1String(column);
        trigger(c, QStringLiteral("UPDATE OF %1 ON Task WHEN OLD.%1 IS NOT NEW.%1").arg(c),
                QStringLiteral("DELETE FROM %1 WHERE TaskID = NEW.TaskID AND ColumnName = '%2';").arg(Table, c));
    }
    trigger(QStringLiteral("Removed"),
            QStringLiteral("UPDATE OF DeleteFlag ON Task WHEN IFNULL(NEW.DeleteFlag, 0) <> 0 AND OLD.DeleteFlag IS NOT "
                           "NEW.DeleteFlag"),
            RowGone("NEW"));
    trigger(QStringLiteral("Deleted"), QStringLiteral("DELETE ON Task"), RowGone("OLD"));
    // Written anew under its key (an insert that replaced the row too).
    trigger(QStringLiteral("Inserted"), QStringLiteral("INSERT ON Task"), RowGone("NEW"));
    trigger(QStringLiteral("Rekeyed"), QStringLiteral("UPDATE OF TaskID ON Task WHEN OLD.TaskID IS NOT NEW.TaskID"),
            RowGone("OLD"));
    db.ExecScript(script.join(QStringLiteral(";\n")) + QLatin1Char(';'));
}

} // namespace TaskTickRecordTable
