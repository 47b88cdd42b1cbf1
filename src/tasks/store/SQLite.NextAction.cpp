/*
 * Turns a context or a quadrant, alone or with a status set or a date window, into a TTaskSelect,
 * and reads which contexts and quadrants occur among the live tasks of the class's kinds. The
 * selects are static and only chain conditions, so they need no database; the Distinct methods run
 * their statement at once through Stream. Values to be bound gather in a QVariantMap, which must
 * be complete before the statement runs.
 */
#include "tasks/store/SQLite.NextAction.h"

// ---------------------------------------------------------------- statements

TTaskSelect TSQLiteNextAction::SelectTaskByContext(const QString& context)
{
    return Finish(Kinds().AndContext(context));
}

TTaskSelect TSQLiteNextAction::SelectTaskByContext(const QString& context, TProjectTaskStatusSet statusSet)
{
    return Finish(Kinds().AndStatus(statusSet).AndContext(context));
}

TTaskSelect TSQLiteNextAction::SelectTaskByContext(const QString& context, const QDateTime& beginDT,
                                                   const QDateTime& endDT)
{
    return Finish(Kinds().AndDateWindow(beginDT, endDT).AndContext(context));
}

TTaskSelect TSQLiteNextAction::SelectTaskByQuadrant(int quadrant)
{
    return Finish(Kinds().AndQuadrant(quadrant));
}

TTaskSelect TSQLiteNextAction::SelectTaskByQuadrant(int quadrant, TProjectTaskStatusSet statusSet)
{
    return Finish(Kinds().AndStatus(statusSet).AndQuadrant(quadrant));
}

TTaskSelect TSQLiteNextAction::SelectTaskByQuadrant(int quadrant, const QDateTime& beginDT, const QDateTime& endDT)
{
    return Finish(Kinds().AndDateWindow(beginDT, endDT).AndQuadrant(quadrant));
}

// ---------------------------------------------------------------- lists

void TSQLiteNextAction::DistinctContext(QStringList& contexts, QStringList* counters, const QString& condition,
                                        QVariantMap params)
{
    // Every blank context (NULL, "", blanks only) is one group, listed as
    // an empty entry, so that its node loads all of them.
    const QString sql = QStringLiteral("SELECT CASE WHEN ") + TTaskSelect::BlankContextCondition() +
                        QStringLiteral(" THEN '' ELSE Context END AS ContextGroup") +
                        (counters ? QStringLiteral(", COUNT(Context) AS Counter") : QString()) +
                        QStringLiteral(" FROM Task WHERE DeleteFlag = 0 AND GTDType IN ") +
                        TTaskSelect::KindList(FGTDTypeSet, params) + condition +
                        QStringLiteral(" GROUP BY ContextGroup ORDER BY ContextGroup");
    // The second column exists only when counters was given, so it is read under the same test.
    // COUNT(Context) skips NULL: rows with NULL, "" and two blanks give one empty entry with the
    // counter 2.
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
    // The condition is built in a statement of its own because StatusCondition also fills params.
    // Built inside the call's argument list, params might be copied before its values were there,
    // as C++ leaves the order of arguments open.
    QVariantMap params;
    const QString condition = QStringLiteral(" AND ") + TTaskSelect::StatusCondition(statusSet, params);
    DistinctContext(contexts, &counters, condition, params);
}

void TSQLiteNextAction::GetDistinctContext(QStringList& contexts, QStringList& counters, const QDateTime& beginDT,
                                           const QDateTime& endDT)
{
    QVariantMap params;
    // The parentheses keep the window one operand: AND binds tighter than OR, so a bare OR inside
    // it could let rows past the DeleteFlag and kind tests.
    const QString condition =
        QStringLiteral(" AND (") + TTaskSelect::DateWindowCondition(beginDT, endDT, params) + QLatin1Char(')');
    DistinctContext(contexts, &counters, condition, params);
}

void TSQLiteNextAction::GetDistinctQuadrant(QStringList& quadrants)
{
    QVariantMap params;
    // A row without a quadrant counts as quadrant 0.
    const QString sql =
        QStringLiteral("SELECT IFNULL(Quadrant, 0) AS QuadrantGroup FROM Task WHERE DeleteFlag = 0 AND GTDType IN ") +
        TTaskSelect::KindList(FGTDTypeSet, params) + QStringLiteral(" GROUP BY QuadrantGroup ORDER BY QuadrantGroup");
    Stream(sql, params, [&](Platform::TSqlStatement& st) {
        // IFNULL has already merged NULL into 0, so rows with NULL, 0 and 2 append "0" and "2".
        quadrants << (st.ColumnIsNull(0) ? QString() : QString::number(st.ColumnInt64(0)));
    });
}
