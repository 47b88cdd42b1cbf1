#include "tasks/store/DataMgr.TaskRules.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.DataDefine.h"
#include "core/SQLite.Base.h"
#include "core/qmxTools.h"
#include "platform/Clock.h"

#include <sqlcipher/sqlite3.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace TaskRules {

namespace {

const TColumnDef Columns[] = {
    {"TaskID", ftWideString, kText, false, true},
    {"Subject", ftWideMemo, kText, false, true},
    {"GTDType", ftInteger, kCoded, false, true},
    {"ProjectType", ftInteger, kCoded, true, true},
    {"Context", ftWideString, kText, true, true},
    {"Flagging", ftBoolean, kBool, true, true},
    {"Status", ftInteger, kCoded, true, true},
    {"Completed", ftBoolean, kDerived, true, false},
    {"CompletedPercent", ftInteger, kCoded, true, true},
    {"EstimatedTime", ftInteger, kInt, true, true},
    {"StartDT", ftDateTime, kDate, true, true},
    {"ScheduleDT", ftDateTime, kDate, true, true},
    {"EndDT", ftDateTime, kDate, true, true},
    {"Quadrant", ftInteger, kCoded, true, true},
    {"Tag", ftWideString, kText, true, true},
    {"Remark", ftWideMemo, kText, true, true},
    {"RemindCheck", ftBoolean, kBool, true, true},
    {"RemindDT", ftDateTime, kDate, true, true},
    {"PreRemindMinute", ftInteger, kInt, true, true},
    {"InMoney", ftFloat, kFloat, true, true},
    {"OutMoney", ftFloat, kFloat, true, true},
    {"Energy", ftWideString, kText, true, true},
    {"ParentID", ftWideString, kParent, false, true},
    {"OrderIndex", ftInteger, kInt, false, true},
    {"ContactID", ftWideMemo, kText, true, true},
    {"ContactName", ftWideMemo, kText, true, true},
    {"DeleteFlag", ftInteger, kInt, false, true},
    {"CreateDT", ftDateTime, kDate, false, true},
    {"UpdateDT", ftDateTime, kDate, false, true},
    {"ClientModify", ftBoolean, kBool, false, true},
    {"RemindID", ftWideString, kText, true, true},
    {"ConnectContactID", ftWideString, kText, true, true},
    {"CloudAccount", ftBoolean, kAccount, false, false},
    {"ImageIndex", ftInteger, kDerived, false, false},
    {"Deline", ftInteger, kDerived, false, false},
    {"EventType", ftInteger, kDerived, false, false},
    {"Options", ftInteger, kDerived, false, false},
    {"CalendarStartDT", ftDateTime, kDerived, false, false},
    {"CalendarFinishDT", ftDateTime, kDerived, false, false},
    {"ProjectSubject", ftWideMemo, kDerived, false, false},
};
static_assert(std::size(Columns) == ColumnCount);

constexpr qint64 SecondsPerDay = 86400;

bool IsNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Lenient integer reading of a stored value (NULL and text that is no
// number give 0).
qint64 AsInt(const QVariant& v)
{
    if (IsNullValue(v))
        return 0;
    if (v.typeId() == QMetaType::Double)
        return static_cast<qint64>(v.toDouble());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : static_cast<qint64>(v.toDouble());
}

int Checked(bool valid, const QVariant& v, int fallback)
{
    return valid ? static_cast<int>(v.toLongLong()) : fallback;
}

qint64 DateRule(qint64 seconds)
{
    return TaskDateSet(seconds) ? seconds : NoDate;
}

int ImageIndexOf(int gtdType, int projectType)
{
    switch (gtdType) {
    case 1: return 2;
    case 2: return projectType == 1 ? 3 : projectType == 2 ? 4 : 5;
    case 3: return 6;
    case 5: return 7;
    case 6: return 8;
    case 7: return 9;
    case 4: return 10;
    case 8: return 11;
    case 10: return 12;
    default: return 9;
    }
}

bool Set(qint64 seconds)
{
    return TaskDateSet(seconds);
}

qint64 Distance(qint64 a, qint64 b)
{
    return a > b ? a - b : b - a;
}

// ---------------------------------------------------------------- SQL side

// The function codes: a view column, or the folder test.
constexpr int CodeIsFolder = -1;

// The routine's result for the arguments of the last call: the columns of
// one row ask with the same arguments, so one row is computed once.
struct TRowCache {
    bool Valid = false;
    int Types[11] = {};
    qint64 Ints[11] = {};
    qint64 Today = 0;
    TRuleOutput Output;
};
thread_local TRowCache GRowCache;

qint64 SqlDateSeconds(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return sqlite3_value_int64(v);
    case SQLITE_NULL: return NoDate;
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        return std::isfinite(d) && std::fabs(d) < 1e17 ? static_cast<qint64>(std::trunc(d)) : NoDate;
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return SecondsOf(QVariant(QString::fromUtf8(text, sqlite3_value_bytes(v))));
    }
    }
}

QVariant SqlValue(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_NULL: return {};
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    }
}

const TRuleOutput& RowOf(sqlite3_value** argv)
{
    TRowCache& cache = GRowCache;
    bool plain = true;
    for (int i = 0; i < 11 && plain; ++i) {
        const int type = sqlite3_value_type(argv[i]);
        plain = type == SQLITE_INTEGER || type == SQLITE_NULL;
    }
    const qint64 today = sqlite3_value_int64(argv[11]);
    if (plain) {
        bool same = cache.Valid && cache.Today == today;
        int types[11];
        qint64 ints[11];
        for (int i = 0; i < 11; ++i) {
            types[i] = sqlite3_value_type(argv[i]);
            ints[i] = types[i] == SQLITE_INTEGER ? sqlite3_value_int64(argv[i]) : 0;
            same = same && types[i] == cache.Types[i] && ints[i] == cache.Ints[i];
        }
        if (same)
            return cache.Output;
        std::memcpy(cache.Types, types, sizeof types);
        std::memcpy(cache.Ints, ints, sizeof ints);
        cache.Today = today;
        cache.Valid = true;
    } else {
        cache.Valid = false;
    }
    TRuleInput in;
    in.GTDType = SqlValue(argv[0]);
    in.ProjectType = SqlValue(argv[1]);
    in.Status = SqlValue(argv[2]);
    in.CompletedPercent = SqlValue(argv[3]);
    in.Quadrant = SqlValue(argv[4]);
    in.StartDT = SqlDateSeconds(argv[5]);
    in.ScheduleDT = SqlDateSeconds(argv[6]);
    in.EndDT = SqlDateSeconds(argv[7]);
    in.RemindDT = SqlDateSeconds(argv[8]);
    in.CreateDT = SqlDateSeconds(argv[9]);
    in.UpdateDT = SqlDateSeconds(argv[10]);
    cache.Output = Apply(in, today);
    return cache.Output;
}

void ResultDate(sqlite3_context* ctx, qint64 seconds)
{
    if (seconds == NoDate)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, seconds);
}

// DaymarkTaskView(code, GTDType, ProjectType, Status, CompletedPercent,
// Quadrant, StartDT, ScheduleDT, EndDT, RemindDT, CreateDT, UpdateDT, Today)
// code -1: the row is a folder (1/0); otherwise the view column's value.
void TaskViewFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 13) {
        sqlite3_result_error(ctx, "DaymarkTaskView takes 13 arguments", -1);
        return;
    }
    const int code = sqlite3_value_int(argv[0]);
    const TRuleOutput& r = RowOf(argv + 1);
    switch (code) {
    case CodeIsFolder: sqlite3_result_int(ctx, r.Folder ? 1 : 0); return;
    case colGTDType: sqlite3_result_int(ctx, r.GTDType); return;
    case colProjectType: sqlite3_result_int(ctx, r.ProjectType); return;
    case colStatus: sqlite3_result_int(ctx, r.Status); return;
    case colCompleted: sqlite3_result_int(ctx, r.Completed ? 1 : 0); return;
    case colCompletedPercent: sqlite3_result_int(ctx, r.CompletedPercent); return;
    case colQuadrant: sqlite3_result_int(ctx, r.Quadrant); return;
    case colStartDT: ResultDate(ctx, r.StartDT); return;
    case colScheduleDT: ResultDate(ctx, r.ScheduleDT); return;
    case colEndDT: ResultDate(ctx, r.EndDT); return;
    case colRemindDT: ResultDate(ctx, r.RemindDT); return;
    case colCreateDT: ResultDate(ctx, r.CreateDT); return;
    case colUpdateDT: ResultDate(ctx, r.UpdateDT); return;
    case colImageIndex: sqlite3_result_int(ctx, r.ImageIndex); return;
    case colDeline: sqlite3_result_int(ctx, r.Deline); return;
    case colEventType: sqlite3_result_int(ctx, r.EventType); return;
    case colOptions: sqlite3_result_int(ctx, r.Options); return;
    case colCalendarStartDT: ResultDate(ctx, r.CalendarStartDT); return;
    case colCalendarFinishDT: ResultDate(ctx, r.CalendarFinishDT); return;
    default: sqlite3_result_error(ctx, "DaymarkTaskView: unknown column code", -1); return;
    }
}

QString ArgText(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void ResultText(sqlite3_context* ctx, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// DaymarkTaskParent(ParentID, Root): a blank parent is the account root.
void TaskParentFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 2) {
        sqlite3_result_error(ctx, "DaymarkTaskParent takes 2 arguments", -1);
        return;
    }
    const QString parent = ArgText(argv[0]);
    if (IsBlankStr(parent))
        ResultText(ctx, ArgText(argv[1]));
    else
        ResultText(ctx, parent);
}

TProjectSubjectFunc GProjectSubjectFunc = nullptr;
const void* GProjectSubjectContext = nullptr;

// DaymarkTaskProjectSubject(Account, ParentID)
void TaskProjectSubjectFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 2) {
        sqlite3_result_error(ctx, "DaymarkTaskProjectSubject takes 2 arguments", -1);
        return;
    }
    QString subject;
    if (GProjectSubjectFunc) {
        try {
            subject = GProjectSubjectFunc(GProjectSubjectContext, sqlite3_value_int64(argv[0]) != 0, ArgText(argv[1]));
        } catch (const std::exception& e) {
            sqlite3_result_error(ctx, e.what(), -1);
            return;
        }
    }
    ResultText(ctx, subject);
}

} // namespace

const TColumnDef& Column(int column)
{
    return Columns[column];
}

int ColumnOfName(const QString& name)
{
    for (int c = 0; c < ColumnCount; ++c) {
        if (name.compare(QLatin1String(Columns[c].Name), Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

qint64 SecondsOf(const QVariant& value)
{
    if (IsNullValue(value))
        return NoDate;
    qint64 seconds = NoDate;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = WallClock(value.toDateTime());
        if (!dt.isValid())
            return NoDate;
        seconds = DateTimeToSeconds(dt);
    } else {
        bool ok = false;
        seconds = value.toLongLong(&ok);
        if (!ok) {
            const double d = value.toDouble(&ok);
            if (!ok || !std::isfinite(d) || std::fabs(d) >= 1e17)
                return NoDate;
            seconds = static_cast<qint64>(std::trunc(d));
        }
    }
    return DateRule(seconds);
}

QVariant DateValue(qint64 seconds)
{
    if (seconds == NoDate)
        return {};
    return SecondsToDateTime(seconds);
}

qint64 TodayDay()
{
    return QDate(1970, 1, 1).daysTo(Platform::Clock().Now().date());
}

TRuleOutput Apply(const TRuleInput& in, qint64 todayDay)
{
    TRuleOutput r;
    r.GTDType = Checked(TDataValidCheck::CheckGTDTypeValid(in.GTDType), in.GTDType, 6);
    r.Folder = r.GTDType == 1;
    if (r.Folder) {
        r.ProjectType = 0;
        r.Status = 0;
        r.CompletedPercent = 0;
        r.Quadrant = 0;
    } else {
        r.ProjectType = Checked(TDataValidCheck::CheckProjectTypeValid(in.ProjectType), in.ProjectType,
                                TDataValidCheck::DefaultProjectTypeValue());
        r.Status = Checked(TDataValidCheck::CheckStatusValid(in.Status), in.Status,
                           TDataValidCheck::DefaultStatusValue());
        r.CompletedPercent = Checked(TDataValidCheck::CheckCompletedPercentValid(in.CompletedPercent),
                                     in.CompletedPercent, TDataValidCheck::DefaultCompletedPercentValue());
        r.Quadrant = Checked(TDataValidCheck::CheckQuadrantValid(in.Quadrant), in.Quadrant,
                             TDataValidCheck::DefaultQuadrantValue());
        r.StartDT = DateRule(in.StartDT);
        r.ScheduleDT = DateRule(in.ScheduleDT);
        r.EndDT = DateRule(in.EndDT);
        r.RemindDT = DateRule(in.RemindDT);
    }
    r.Completed = r.Status == tstCompleted;
    r.CreateDT = DateRule(in.CreateDT);
    r.UpdateDT = DateRule(in.UpdateDT);
    Derive(r, todayDay);
    return r;
}

void Derive(TRuleOutput& r, qint64 todayDay)
{
    r.ImageIndex = ImageIndexOf(r.GTDType, r.ProjectType);

    if (r.GTDType == gtdFolder) {
        r.Deline = dnNone;
    } else {
        const qint64 due = Set(r.EndDT) ? r.EndDT : r.ScheduleDT;
        if (!Set(due)) {
            r.Deline = dnNoDeLine;
        } else if (r.Status == tstCompleted || r.Status == tstCancel) {
            r.Deline = dnCompleted;
        } else {
            const qint64 dueDay = due / SecondsPerDay;
            if (todayDay > dueDay)
                r.Deline = dnExpired;
            else if (todayDay == dueDay)
                r.Deline = dnToday;
            else
                r.Deline = static_cast<int>(dnDays + (dueDay - todayDay));
        }
    }

    r.EventType = 0;

    // A span of a day or more shows as an all-day event.
    const bool start = Set(r.StartDT);
    const bool schedule = Set(r.ScheduleDT);
    const bool end = Set(r.EndDT);
    r.Options = start && ((schedule && Distance(r.ScheduleDT, r.StartDT) >= SecondsPerDay) ||
                          (end && Distance(r.EndDT, r.StartDT) >= SecondsPerDay))
                    ? 1
                    : 2;
    if (end) {
        r.CalendarFinishDT = r.EndDT;
    } else if (schedule) {
        r.CalendarFinishDT = r.ScheduleDT;
    } else if (start) {
        r.CalendarFinishDT = r.StartDT + 60 <= LastSeconds ? r.StartDT + 60 : r.StartDT;
        r.Options = 1;
    } else {
        r.CalendarFinishDT = NoDate;
    }
    if (start) {
        r.CalendarStartDT = r.StartDT;
    } else if (schedule) {
        r.CalendarStartDT = r.ScheduleDT;
        r.Options = 1;
    } else if (end) {
        r.CalendarStartDT = r.EndDT;
        r.Options = 1;
    } else {
        r.CalendarStartDT = NoDate;
    }
}

QVariant PlainValue(TKind kind, const QVariant& stored)
{
    switch (kind) {
    case kText:
    case kParent:
        if (IsNullValue(stored))
            return QString(QLatin1String(""));
        if (stored.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(stored.toByteArray());
        return stored.toString();
    case kInt:
        return QVariant(static_cast<qlonglong>(AsInt(stored)));
    case kBool: {
        if (IsNullValue(stored))
            return false;
        if (stored.typeId() == QMetaType::Bool)
            return stored.toBool();
        bool ok = false;
        const double d = stored.toDouble(&ok);
        return ok && d != 0;
    }
    case kFloat:
        return IsNullValue(stored) ? QVariant() : QVariant(stored.toDouble());
    default:
        return stored;
    }
}

QVariant NeutralValue(TKind kind)
{
    switch (kind) {
    case kText: return QString(QLatin1String(""));
    case kInt: return QVariant(qlonglong(0));
    case kBool: return false;
    case kFloat: return 0.0;
    default: return {};
    }
}

void RegisterFunctions(TDMSQLite& db)
{
    sqlite3* handle = db.SQLiteConnection().Handle();
    if (!handle)
        throw std::logic_error("The task database is not connected");
    sqlite3_stmt* probe = nullptr;
    const int rc = sqlite3_prepare_v2(handle, "SELECT DaymarkTaskParent(NULL, NULL)", -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (rc == SQLITE_OK)
        return;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int result = sqlite3_create_function_v2(handle, "DaymarkTaskView", 13, flags, nullptr, TaskViewFunction,
                                            nullptr, nullptr, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_create_function_v2(handle, "DaymarkTaskParent", 2, flags, nullptr, TaskParentFunction,
                                            nullptr, nullptr, nullptr);
    // The project subject reads the project cache, which changes between
    // statements: not deterministic.
    if (result == SQLITE_OK)
        result = sqlite3_create_function_v2(handle, "DaymarkTaskProjectSubject", 2, SQLITE_UTF8, nullptr,
                                            TaskProjectSubjectFunction, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw Platform::TSqlError(result, QStringLiteral("Cannot install the task view functions: %1")
                                              .arg(QString::fromUtf8(sqlite3_errmsg(handle))));
}

QString SelectColumns(const QString& alias, bool projectSubject)
{
    const QString a = alias + QLatin1Char('.');
    const QString ruleArgs = QStringLiteral("%1GTDType, %1ProjectType, %1Status, %1CompletedPercent, %1Quadrant, "
                                            "%1StartDT, %1ScheduleDT, %1EndDT, %1RemindDT, %1CreateDT, %1UpdateDT, "
                                            ":TaskViewToday")
                                 .arg(a);
    const auto rule = [&](int code) {
        return QStringLiteral("DaymarkTaskView(%1, ").arg(code) + ruleArgs + QLatin1Char(')');
    };
    const QString isFolder = rule(CodeIsFolder);
    const QString parent = QStringLiteral("DaymarkTaskParent(%1ParentID, :TaskViewRoot)").arg(a);
    QStringList list;
    for (int c = 0; c < ColumnCount; ++c) {
        const TColumnDef& def = Columns[c];
        const QString column = a + QLatin1String(def.Name);
        QString expr;
        switch (def.Kind) {
        case kText: expr = QStringLiteral("IFNULL(%1, '')").arg(column); break;
        case kInt: expr = QStringLiteral("IFNULL(%1, 0)").arg(column); break;
        case kBool: expr = QStringLiteral("(CAST(IFNULL(%1, 0) AS REAL) <> 0)").arg(column); break;
        case kFloat: expr = column; break;
        case kParent: expr = parent; break;
        case kAccount: expr = QStringLiteral(":TaskViewAccount"); break;
        case kCoded:
        case kDate: expr = rule(c); break;
        case kDerived:
            if (c == colProjectSubject)
                expr = projectSubject
                           ? QStringLiteral("DaymarkTaskProjectSubject(:TaskViewAccount, ") + parent + QLatin1Char(')')
                           : QStringLiteral("NULL");
            else
                expr = rule(c);
            break;
        }
        if (def.FolderNeutral && (def.Kind == kText || def.Kind == kInt || def.Kind == kBool || def.Kind == kFloat)) {
            const QString literal = def.Kind == kText ? QStringLiteral("''")
                                    : def.Kind == kFloat ? QStringLiteral("0.0")
                                                         : QStringLiteral("0");
            expr = QStringLiteral("CASE WHEN ") + isFolder + QStringLiteral(" THEN ") + literal +
                   QStringLiteral(" ELSE ") + expr + QStringLiteral(" END");
        }
        list << expr + QStringLiteral(" AS ") + QLatin1String(def.Name);
    }
    return list.join(QStringLiteral(", "));
}

TProjectSubjectScope::TProjectSubjectScope(TProjectSubjectFunc func, const void* context)
    : FOldFunc(GProjectSubjectFunc), FOldContext(GProjectSubjectContext)
{
    GProjectSubjectFunc = func;
    GProjectSubjectContext = context;
}

TProjectSubjectScope::~TProjectSubjectScope()
{
    GProjectSubjectFunc = FOldFunc;
    GProjectSubjectContext = FOldContext;
}

} // namespace TaskRules
