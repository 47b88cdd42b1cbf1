#pragma once
// TSQLiteNextAction: the queries of the next-action list (meetings, awaited
// items, tasks, delegations and contact records) on one account's task
// database: all of them, a node's sub-tree, a status set, a date window, a
// context or a quadrant, a text search, and the lists of contexts and
// quadrants in use. Every statement is built from the shared blocks of
// TTaskSelect, with every value bound, and orders by StartDT descending.
//
// Each query is offered twice: as a TTaskSelect (Select...), which the
// next-action model streams straight into its dataset, and as a loader
// that opens the table class's query on it (Load..., FindTask) for callers
// that walk the rows, such as the time-range quadrants.
//
// Main thread only.
#include "tasks/store/SQLite.TaskView.h"

#include <QDateTime>
#include <QStringList>

class TSQLiteNextAction : public TSQLiteTaskView<TSQLiteNextAction> {
public:
    using TSQLiteTaskView::TSQLiteTaskView;

    // Kinds 3, 5, 6, 7 and 10, the latest start first.
    static constexpr TGTDTypeSet FGTDTypeSet = GTDTypesNextAction;
    static constexpr bool OrderByStart = true;

    // ---- the statements besides TSQLiteTaskView's
    static TTaskSelect SelectTaskByContext(const QString& context);
    static TTaskSelect SelectTaskByContext(const QString& context, TProjectTaskStatusSet statusSet);
    static TTaskSelect SelectTaskByContext(const QString& context, const QDateTime& beginDT, const QDateTime& endDT);
    static TTaskSelect SelectTaskByQuadrant(int quadrant);
    static TTaskSelect SelectTaskByQuadrant(int quadrant, TProjectTaskStatusSet statusSet);
    static TTaskSelect SelectTaskByQuadrant(int quadrant, const QDateTime& beginDT, const QDateTime& endDT);

    // ---- the loaders besides TSQLiteTaskView's
    void LoadTaskByContext(const QString& context) { Open(SelectTaskByContext(context)); }
    void LoadTaskByContext(const QString& context, TProjectTaskStatusSet statusSet)
    {
        Open(SelectTaskByContext(context, statusSet));
    }
    void LoadTaskByContext(const QString& context, const QDateTime& beginDT, const QDateTime& endDT)
    {
        Open(SelectTaskByContext(context, beginDT, endDT));
    }
    void LoadTaskByQuadrant(int quadrant) { Open(SelectTaskByQuadrant(quadrant)); }
    void LoadTaskByQuadrant(int quadrant, TProjectTaskStatusSet statusSet)
    {
        Open(SelectTaskByQuadrant(quadrant, statusSet));
    }
    void LoadTaskByQuadrant(int quadrant, const QDateTime& beginDT, const QDateTime& endDT)
    {
        Open(SelectTaskByQuadrant(quadrant, beginDT, endDT));
    }

    // ---- contexts and quadrants in use, appended to the lists (never
    // cleared), one entry per group in ascending order; every blank context
    // (NULL, "" or blanks only) is one empty entry, and a NULL quadrant is
    // quadrant 0. counters receives each group's number of non-NULL
    // contexts as text, so a group of NULL contexts alone counts 0.
    void GetDistinctContext(QStringList& contexts);
    void GetDistinctContext(QStringList& contexts, QStringList& counters);
    void GetDistinctContext(QStringList& contexts, QStringList& counters, TProjectTaskStatusSet statusSet);
    void GetDistinctContext(QStringList& contexts, QStringList& counters, const QDateTime& beginDT,
                            const QDateTime& endDT);
    void GetDistinctQuadrant(QStringList& quadrants);

private:
    void DistinctContext(QStringList& contexts, QStringList* counters, const QString& condition,
                         QVariantMap params);
};
