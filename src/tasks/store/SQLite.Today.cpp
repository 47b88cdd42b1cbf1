/*
 * Builds the statement for one day's tasks together with the active ones carried over, and opens
 * the query on it. Both select functions start from the kind list, the second narrowed to a
 * sub-tree, and pass it to Day, which adds the condition and the order. The loaders run the result
 * with its bound values.
 */
#include "tasks/store/SQLite.Today.h"

TSQLiteToday::TSQLiteToday(TDMSQLite* dmSQLite) : TSQLiteTask(dmSQLite) {}

TTaskSelect TSQLiteToday::Day(TTaskSelect select, const QDateTime& beginDT, const QDateTime& endDT)
{
    QVariantMap params;
    // This parenthesis encloses the window and all the OR alternatives, and is closed when the
    // condition is added. Without it the ORs would escape the kind and sub-tree conditions.
    QString condition = QLatin1Char('(') + TTaskSelect::DateWindowCondition(beginDT, endDT, params);
    params.insert(QStringLiteral("TaskCarryBegin"), qlonglong(DateTimeToSeconds(beginDT)));
    const QString active = QStringLiteral("Status IN (:TaskCarry1, :TaskCarry2, :TaskCarry3, :TaskCarry4)");
    // The names TaskCarry1 to TaskCarry4 come from the status numbers themselves, so the range
    // must stay 1 to 4 to match the placeholders written out above.
    for (int status = tstNoBegin; status <= tstWaitForOther; ++status)
        params.insert(QStringLiteral("TaskCarry%1").arg(status), qlonglong(status));
    // Four alternatives rather than one with ORs inside, so that each reads
    // as the case it covers.
    const char* const tails[] = {
        " AND ScheduleDT IS NULL AND EndDT IS NULL)",
        " AND ScheduleDT <= :TaskCarryBegin AND EndDT IS NULL)",
        " AND ScheduleDT IS NULL AND EndDT <= :TaskCarryBegin)",
        " AND ScheduleDT <= :TaskCarryBegin AND EndDT <= :TaskCarryBegin)",
    };
    for (const char* tail : tails)
        condition += QStringLiteral(" OR (") + active + QStringLiteral(" AND StartDT <= :TaskCarryBegin") +
                     QLatin1String(tail);
    select.And(condition + QLatin1Char(')'), params);
    return std::move(select.OrderByStartDesc());
}

TTaskSelect TSQLiteToday::SelectTaskAndActiveTask(const QDateTime& beginDT, const QDateTime& endDT)
{
    return Day(TTaskSelect(FGTDTypeSet), beginDT, endDT);
}

TTaskSelect TSQLiteToday::SelectTaskAndActiveTask(const QString& taskID, const QDateTime& beginDT,
                                                  const QDateTime& endDT)
{
    return Day(std::move(TTaskSelect(FGTDTypeSet).AndSubTree(taskID)), beginDT, endDT);
}

void TSQLiteToday::LoadTaskAndActiveTask(const QDateTime& beginDT, const QDateTime& endDT)
{
    const TTaskSelect select = SelectTaskAndActiveTask(beginDT, endDT);
    TSQLiteBase::Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
}

void TSQLiteToday::LoadTaskAndActiveTask(const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT)
{
    const TTaskSelect select = SelectTaskAndActiveTask(taskID, beginDT, endDT);
    TSQLiteBase::Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
}
