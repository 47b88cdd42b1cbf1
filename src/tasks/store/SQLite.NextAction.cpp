#include "tasks/store/SQLite.NextAction.h"

TSQLiteNextAction::TSQLiteNextAction(TDMSQLite* dmSQLite) : TSQLiteTask(dmSQLite) {}

void TSQLiteNextAction::Open(const TTaskSelect& select)
{
    TSQLiteBase::Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
}

// ---------------------------------------------------------------- statements

TTaskSelect TSQLiteNextAction::SelectTask()
{
    return std::move(TTaskSelect(FGTDTypeSet).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectRecurseTask(const QString& taskID)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndSubTree(taskID).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectTask(TProjectTaskStatusSet statusSet)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndStatus(statusSet).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectTask(const QString& taskID, TProjectTaskStatusSet statusSet)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndStatus(statusSet).AndSubTree(taskID).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectTask(const QDateTime& beginDT, const QDateTime& endDT)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndDateWindow(beginDT, endDT).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectTask(const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndDateWindow(beginDT, endDT).AndSubTree(taskID).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectTaskByContext(const QString& context)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndContext(context).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectTaskByContext(const QString& context, TProjectTaskStatusSet statusSet)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndStatus(statusSet).AndContext(context).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectTaskByContext(const QString& context, const QDateTime& beginDT,
                                                   const QDateTime& endDT)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndDateWindow(beginDT, endDT).AndContext(context).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectTaskByQuadrant(int quadrant)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndQuadrant(quadrant).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectTaskByQuadrant(int quadrant, TProjectTaskStatusSet statusSet)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndStatus(statusSet).AndQuadrant(quadrant).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectTaskByQuadrant(int quadrant, const QDateTime& beginDT, const QDateTime& endDT)
{
    return std::move(
        TTaskSelect(FGTDTypeSet).AndDateWindow(beginDT, endDT).AndQuadrant(quadrant).OrderByStartDesc());
}

TTaskSelect TSQLiteNextAction::SelectFindTask(const QString& text)
{
    return std::move(TTaskSelect(FGTDTypeSet).AndText(text).OrderByStartDesc());
}

// ---------------------------------------------------------------- lists

void TSQLiteNextAction::DistinctContext(QStringList& contexts, QStringList* counters, const QString& condition,
                                        QVariantMap params)
{
    const QString sql = QStringLiteral("SELECT Context") +
                        (counters ? QStringLiteral(", COUNT(Context) AS Counter") : QString()) +
                        QStringLiteral(" FROM Task WHERE DeleteFlag = 0 AND GTDType IN ") +
                        TTaskSelect::KindList(FGTDTypeSet, params) + condition +
                        QStringLiteral(" GROUP BY Context ORDER BY Context");
    Stream(sql, params, [&](Platform::TSqlStatement& st) {
        contexts << (st.ColumnIsNull(0) ? QString() : st.ColumnText(0));
        if (counters)
            *counters << QString::number(st.ColumnInt64(1));
    });
}

void TSQLiteNextAction::GetDistinctContext(QStringList& contexts)
{
    DistinctContext(contexts, nullptr, QString(), {});
}

void TSQLiteNextAction::GetDistinctContext(QStringList& contexts, QStringList& counters)
{
    DistinctContext(contexts, &counters, QString(), {});
}

void TSQLiteNextAction::GetDistinctContext(QStringList& contexts, QStringList& counters,
                                           TProjectTaskStatusSet statusSet)
{
    QVariantMap params;
    const QString condition = QStringLiteral(" AND ") + TTaskSelect::StatusCondition(statusSet, params);
    DistinctContext(contexts, &counters, condition, params);
}

void TSQLiteNextAction::GetDistinctContext(QStringList& contexts, QStringList& counters, const QDateTime& beginDT,
                                           const QDateTime& endDT)
{
    QVariantMap params;
    const QString condition =
        QStringLiteral(" AND (") + TTaskSelect::DateWindowCondition(beginDT, endDT, params) + QLatin1Char(')');
    DistinctContext(contexts, &counters, condition, params);
}

void TSQLiteNextAction::GetDistinctQuadrant(QStringList& quadrants)
{
    QVariantMap params;
    const QString sql = QStringLiteral("SELECT Quadrant FROM Task WHERE DeleteFlag = 0 AND GTDType IN ") +
                        TTaskSelect::KindList(FGTDTypeSet, params) +
                        QStringLiteral(" GROUP BY Quadrant ORDER BY Quadrant");
    Stream(sql, params, [&](Platform::TSqlStatement& st) {
        quadrants << (st.ColumnIsNull(0) ? QString() : QString::number(st.ColumnInt64(0)));
    });
}
