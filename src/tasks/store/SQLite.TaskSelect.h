#pragma once
// TTaskSelect: the FROM ... WHERE ... part of a task view's statement, built
// from the blocks every view query shares, with its values as named
// parameters. The next-action, work-breakdown and day queries all start
// with the live rows of a kind set and add, in the order the caller adds
// them, a status condition, a date window, a context, a quadrant, a text
// search or the sub-tree of a node, then an ordering.
//
// - Every value is a bound parameter; no key, context or search text ever
//   enters the SQL text. Each block uses parameter names of its own, so
//   one statement may combine any of them (each block once).
// - The text is written against the table name Task without an alias, as
//   TDataMgrTaskBase::LoadSelects and TSQLiteBase::Open take it.
// - An empty status set gives "()", which the database refuses: a load
//   with it fails with the database's error rather than loading nothing.
//
// The blocks are also offered alone, each appending its parameters to a
// map, for queries of another shape (the lists of contexts and quadrants).
#include "tasks/store/DataMgr.TaskDefine.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

class TTaskSelect {
public:
    // " FROM Task WHERE DeleteFlag = 0 AND GTDType IN " + kind list.
    explicit TTaskSelect(TGTDTypeSet kinds);

    // " AND " + status condition.
    TTaskSelect& AndStatus(TProjectTaskStatusSet statusSet);
    // " AND (" + date-window condition + ")".
    TTaskSelect& AndDateWindow(const QDateTime& beginDT, const QDateTime& endDT);
    // " AND TaskID IN (" + the node's sub-tree, the node included + ")".
    TTaskSelect& AndSubTree(const QString& taskID);
    // " AND Context = " + the context; a blank context (IsBlankContext)
    // takes every blank one, NULL included.
    TTaskSelect& AndContext(const QString& context);
    // " AND Quadrant = " + the number; a NULL quadrant counts as 0.
    TTaskSelect& AndQuadrant(int quadrant);
    // Whether a context is blank: empty or only blanks, tabs and line
    // breaks (the characters BlankContextCondition trims).
    static bool IsBlankContext(const QString& context);
    // The condition that a row's context is blank (NULL included).
    static QString BlankContextCondition();
    // Subject or Remark contains the text, ASCII letters without regard to
    // case; the text is taken literally ("%", "_" and "\" match only
    // themselves) and may be of any length.
    TTaskSelect& AndText(const QString& text);
    // Any further condition with its own parameters (names not used above).
    TTaskSelect& And(const QString& condition, const QVariantMap& params = {});
    // " ORDER BY StartDT DESC": latest start first, rows without one last.
    TTaskSelect& OrderByStartDesc();

    // The whole text: the conditions, then the ordering.
    QString From() const;
    // The conditions alone, for a load that puts the rows in order itself
    // (TDataMgrTaskBase::LoadSelects): the column to sort on (empty: none)
    // and its direction.
    const QString& Where() const { return FFrom; }
    const QString& SortField() const { return FSortField; }
    bool SortAscending() const { return FSortAscending; }
    const QVariantMap& Params() const { return FParams; }
    // Whether the statement keeps to a node's sub-tree (AndSubTree): then
    // a move of a row elsewhere in the tree changes what it selects.
    bool HasSubTree() const { return FSubTree; }
    // The kinds it selects.
    TGTDTypeSet Kinds() const { return FKinds; }
    // " AND rowid IN (" + a SELECT of rowids + ")": only rows known to be
    // among them are read, each looked up by its rowid, in table order.
    TTaskSelect& AndRowIDIn(const QString& rowIDSelect);

    // ---- the blocks alone
    // "(:TaskKind3,:TaskKind5,...)": the kinds 0 to 10 of the set in
    // ascending order.
    static QString KindList(TGTDTypeSet kinds, QVariantMap& params);
    // "( Status = :TaskStatus5 OR Status = :TaskStatus6)": the statuses 0
    // to 6 of the set in ascending order; "()" for none of them.
    static QString StatusCondition(TProjectTaskStatusSet statusSet, QVariantMap& params);
    // The five alternatives by which a task lies in [begin, end]: its start,
    // end or schedule date inside, or started at or before the begin and
    // ending or scheduled at or after the end. NULL dates satisfy none.
    // The bounds are taken with their time of day.
    static QString DateWindowCondition(const QDateTime& beginDT, const QDateTime& endDT, QVariantMap& params);
    // "TaskID IN (...)": the node and its descendants, at any depth.
    static QString SubTreeCondition(const QString& taskID, QVariantMap& params);

private:
    QString FFrom;
    QString FSortField;
    bool FSortAscending = true;
    bool FSubTree = false;
    TGTDTypeSet FKinds = 0;
    QVariantMap FParams;
};
