/*
 * Builds the condition text of a query on Task piece by piece, collecting the bound values in a
 * map beside it. The constructor writes the live-row and kind test; the And... methods append to
 * that text and return the object, so calls chain. The static builders write one condition and put
 * its values into the map they are given. Text and map belong together, and From adds the ordering
 * last, wherever in the chain it was set.
 */
#include "tasks/store/SQLite.TaskSelect.h"

#include "core/SQLite.Base.h"
#include "tasks/store/SQLite.Task.h"

#include <QStringList>

namespace {

const QString WindowBegin = QStringLiteral(":TaskWindowBegin");
const QString WindowEnd = QStringLiteral(":TaskWindowEnd");
const QString SubTreeKey = QStringLiteral(":TaskSubTreeID");

// Inserting a name already present replaces its value: AndQuadrant(1) followed by AndQuadrant(2)
// would leave two conditions that both compare with 2.
void Put(QVariantMap& params, const QString& name, const QVariant& value)
{
    // Names are stored without their prefix, as BindAll looks them up.
    params.insert(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name, value);
}

} // namespace

TTaskSelect::TTaskSelect(TGTDTypeSet kinds) : FKinds(kinds)
{
    FFrom = QStringLiteral(" FROM Task WHERE DeleteFlag = 0 AND GTDType IN ") + KindList(kinds, FParams);
}

// The SELECT goes in as text and brings no values; parameters inside it must reach the map another
// way, for example through And.
TTaskSelect& TTaskSelect::AndRowIDIn(const QString& rowIDSelect)
{
    FFrom += QStringLiteral(" AND rowid IN (") + rowIDSelect + QLatin1Char(')');
    return *this;
}

TTaskSelect& TTaskSelect::AndStatus(TProjectTaskStatusSet statusSet)
{
    FFrom += QStringLiteral(" AND ") + StatusCondition(statusSet, FParams);
    return *this;
}

TTaskSelect& TTaskSelect::AndDateWindow(const QDateTime& beginDT, const QDateTime& endDT)
{
    // The brackets are needed because the condition is a bare chain of ORs and AND binds tighter:
    // without them deleted rows or other kinds would come in.
    FFrom += QStringLiteral(" AND (") + DateWindowCondition(beginDT, endDT, FParams) + QLatin1Char(')');
    return *this;
}

TTaskSelect& TTaskSelect::AndSubTree(const QString& taskID)
{
    FFrom += QStringLiteral(" AND ") + SubTreeCondition(taskID, FParams);
    FSubTree = true;
    return *this;
}

TTaskSelect& TTaskSelect::AndContext(const QString& context)
{
    // NULL, "" and all-blank contexts are one context: no context.
    if (IsBlankContext(context)) {
        FFrom += QStringLiteral(" AND ") + BlankContextCondition();
        return *this;
    }
    FFrom += QStringLiteral(" AND Context = :TaskContext");
    Put(FParams, QStringLiteral("TaskContext"), context);
    return *this;
}

// Codes 9 to 13 and 32 count as blank, the same set BlankContextCondition trims; change both
// together, or the two tests disagree. A no-break space (160) is not blank.
bool TTaskSelect::IsBlankContext(const QString& context)
{
    for (const QChar c : context) {
        if (c != QLatin1Char(' ') && (c.unicode() < 9 || c.unicode() > 13))
            return false;
    }
    return true;
}

QString TTaskSelect::BlankContextCondition()
{
    return QStringLiteral("TRIM(IFNULL(Context, ''), char(32, 9, 10, 11, 12, 13)) = ''");
}

TTaskSelect& TTaskSelect::AndQuadrant(int quadrant)
{
    // A row without a quadrant has quadrant 0.
    FFrom += QStringLiteral(" AND IFNULL(Quadrant, 0) = :TaskQuadrant");
    Put(FParams, QStringLiteral("TaskQuadrant"), qlonglong(quadrant));
    return *this;
}

TTaskSelect& TTaskSelect::AndText(const QString& text)
{
    // The text is matched as typed, ASCII letters without regard to case,
    // as LIKE would; instr has no wildcards to escape and, unlike LIKE, no
    // limit on the length of the text.
    FFrom += QStringLiteral(" AND (instr(lower(Subject), lower(:TaskFindText)) > 0"
                            " OR instr(lower(Remark), lower(:TaskFindText)) > 0)");
    Put(FParams, QStringLiteral("TaskFindText"), text);
    return *this;
}

// The condition is appended without brackets, so one with an OR at its top level must bring its
// own.
TTaskSelect& TTaskSelect::And(const QString& condition, const QVariantMap& params)
{
    FFrom += QStringLiteral(" AND ") + condition;
    for (auto it = params.begin(); it != params.end(); ++it)
        Put(FParams, it.key(), it.value());
    return *this;
}

TTaskSelect& TTaskSelect::OrderByStartDesc()
{
    FSortField = QStringLiteral("StartDT");
    FSortAscending = false;
    return *this;
}

QString TTaskSelect::From() const
{
    if (FSortField.isEmpty())
        return FFrom;
    return FFrom + QStringLiteral(" ORDER BY ") + FSortField + (FSortAscending ? QString() : QStringLiteral(" DESC"));
}

// An empty set gives "()", and SQLite accepts IN () as a test no row passes.
QString TTaskSelect::KindList(TGTDTypeSet kinds, QVariantMap& params)
{
    QStringList names;
    for (int kind = gtdNone; kind <= gtdConnectList; ++kind) {
        if (!InGTDTypeSet(kinds, kind))
            continue;
        const QString name = QStringLiteral("TaskKind%1").arg(kind);
        names << QLatin1Char(':') + name;
        Put(params, name, qlonglong(kind));
    }
    return QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString TTaskSelect::StatusCondition(TProjectTaskStatusSet statusSet, QVariantMap& params)
{
    QString text = QStringLiteral("(");
    bool first = true;
    for (int status = tstNone; status <= tstCancel; ++status) {
        if (!InStatusSet(statusSet, status))
            continue;
        const QString name = QStringLiteral("TaskStatus%1").arg(status);
        text += (first ? QStringLiteral(" Status = :") : QStringLiteral(" OR Status = :")) + name;
        Put(params, name, qlonglong(status));
        first = false;
    }
    return text + QLatin1Char(')');
}

// With a window of 100 to 200, a task from 150 to 300 meets the first alternative, one from 50 to
// 150 the second, and one from 50 to 300 the third, as neither of its ends lies inside.
QString TTaskSelect::DateWindowCondition(const QDateTime& beginDT, const QDateTime& endDT, QVariantMap& params)
{
    Put(params, WindowBegin, qlonglong(DateTimeToSeconds(beginDT)));
    Put(params, WindowEnd, qlonglong(DateTimeToSeconds(endDT)));
    const QString& b = WindowBegin;
    const QString& e = WindowEnd;
    return QStringLiteral("(StartDT >= %1 AND StartDT <= %2)").arg(b, e) +
           QStringLiteral(" OR (EndDT >= %1 AND EndDT <= %2)").arg(b, e) +
           QStringLiteral(" OR (StartDT <= %1 AND EndDT >= %2)").arg(b, e) +
           QStringLiteral(" OR (ScheduleDT >= %1 AND ScheduleDT <= %2)").arg(b, e) +
           QStringLiteral(" OR (StartDT <= %1 AND ScheduleDT >= %2)").arg(b, e);
}

QString TTaskSelect::SubTreeCondition(const QString& taskID, QVariantMap& params)
{
    Put(params, SubTreeKey, taskID);
    // The recursive query gets the parameter's name, not the key, so the key itself stays out of
    // the text.
    return QStringLiteral("TaskID IN (") + TSQLiteTask::GetRecurseSQLTaskID(SubTreeKey) + QLatin1Char(')');
}
