/*
 * Turns stored task rows into the values shown for them, with one routine, Apply, checking the
 * input and Derive adding what follows from it. The routine is reached on two roads.
 * SelectStatement calls it inside SQLite as DaymarkTaskRow, which packs the result into one
 * integer that the statement takes apart again; TStoredRowWriter calls it directly on rows read
 * with StoredColumnsStatement and turns to the SQL road for rows or datasets it can't read itself.
 * Both roads work from the Columns table and must give equal values, so a change to one belongs in
 * the other. RegisterFunctions has to run on a connection before a SelectStatement text is
 * prepared there.
 */
#include "tasks/store/DataMgr.TaskRules.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.DataDefine.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace TaskRules {

namespace {

// The view's columns, indexed by the col constants, so the order here must be theirs. The two
// flags say whether a folder shows a neutral value in place of the stored one, and whether the
// column exists in the stored row. Completed, for instance, is neutral for folders and not stored,
// since it follows from Status.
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
// This catches a forgotten or surplus row, but not two rows that have changed places.
static_assert(std::size(Columns) == ColumnCount);

constexpr qint64 SecondsPerDay = 86400;

// The argument valid is worked out by the caller before this runs, so the conversion's result is
// used just for values that have passed their check.
int Checked(bool valid, const QVariant& v, int fallback)
{
    return valid ? static_cast<int>(v.toLongLong()) : fallback;
}

// A coded value read as a 64-bit integer, the common case of every load,
// checked without the variant's conversions; anything else goes through the
// value check of the table classes.
int CheckedCode(const QVariant& v, qint64 low, qint64 high, bool (*check)(const QVariant&), int fallback)
{
    // SQLite integers arrive here as qlonglong, so stored codes take this branch. With the range 0
    // to 100, a stored 50 gives 50 and a stored 101 gives the fallback.
    if (v.typeId() == QMetaType::LongLong) {
        const qint64 n = v.toLongLong();
        return n >= low && n <= high ? static_cast<int>(n) : fallback;
    }
    return Checked(check(v), v, fallback);
}

// Every date that enters a TRuleOutput through Apply passes here, so later code needs to compare
// with NoDate alone. Applying the rule twice changes nothing, which matters for text dates:
// SqlDateSeconds has already sent them through SecondsOf.
qint64 DateRule(qint64 seconds)
{
    return TaskDateSet(seconds) ? seconds : NoDate;
}

// The project type counts for kind 2 alone: types 1 and 2 give 3 and 4, and any other gives 5.
// Kind 9 has no case and takes the default, the same picture 9 as kind 7. The result is packed
// into 4 bits, so a picture above 15 would spill into the neighbouring field.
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

// What DaymarkTaskRow packs into one 64-bit integer per row: the checked
// values and derived numbers, which dates are set, and where each calendar
// end comes from. The statement takes them apart with bit operations.
constexpr int BitGTDType = 0;          // 4 bits
// Each position is the sum of the widths before it, and SelectStatement repeats the widths when it
// unpacks. Widening a field therefore means moving all later positions and changing the width
// there too. A value must fit its width, because Pack doesn't mask: a status of 8 would set the
// Completed bit.
constexpr int BitProjectType = 4;      // 2 bits
constexpr int BitStatus = 6;           // 3 bits
constexpr int BitCompleted = 9;        // 1 bit
constexpr int BitPercent = 10;         // 7 bits
constexpr int BitQuadrant = 17;        // 3 bits
constexpr int BitImageIndex = 20;      // 4 bits
constexpr int BitOptions = 24;         // 2 bits
constexpr int BitDatesSet = 26;        // 6 bits: Start, Schedule, End, Remind, Create, Update
// Two bits are enough because a calendar start has four possible sources: none, start, schedule
// and end. The finish has a fifth, start plus a minute, and so takes three.
constexpr int BitCalendarStart = 32;   // 2 bits: TCalendarSource
constexpr int BitCalendarFinish = 34;  // 3 bits: TCalendarSource
// Deline stands last because it has no fixed upper limit: it grows with the number of days left.
// SQLite's right shift keeps the sign, so the number comes back whole without a mask.
constexpr int BitDeline = 37;          // the rest

// Gives the seconds of a stored date in whichever storage class it lies. Integers and reals leave
// here unchecked, as Apply puts the date rule on them.
qint64 SqlDateSeconds(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return sqlite3_value_int64(v);
    case SQLITE_NULL: return NoDate;
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        // The cast needs a finite number within the 64-bit range, and the limit of 1e17 keeps well
        // inside it. Fractions are cut toward zero, as AnySecondsOf does for its doubles.
        return std::isfinite(d) && std::fabs(d) < 1e17 ? static_cast<qint64>(std::trunc(d)) : NoDate;
    }
    default: {
        // The text is fetched before its length is asked for, because fetching may convert the
        // value and the length must be that of the converted form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return SecondsOf(QVariant(QString::fromUtf8(text, sqlite3_value_bytes(v))));
    }
    }
}

// Keeps the storage class in the variant's type, so that CheckedCode sees an integer as an integer
// and leaves other classes to the table classes' checks.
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

// Joins the fields with OR, which relies on each lying within its width. A task with kind 6,
// project type 1, status 1 and 50 percent starts as 6 + 16 + 64 + 51200 = 51286, and (51286 >> 10)
// & 127 gives back 50. Dates are packed as set or not set, since the statement still has the
// stored values at hand.
qint64 Pack(const TRuleOutput& r)
{
    const auto bit = [](bool on, int at) { return on ? qint64(1) << at : 0; };
    return qint64(r.GTDType) << BitGTDType | qint64(r.ProjectType) << BitProjectType |
           qint64(r.Status) << BitStatus | bit(r.Completed, BitCompleted) |
           qint64(r.CompletedPercent) << BitPercent | qint64(r.Quadrant) << BitQuadrant |
           qint64(r.ImageIndex) << BitImageIndex | qint64(r.Options) << BitOptions |
           bit(r.StartDT != NoDate, BitDatesSet) | bit(r.ScheduleDT != NoDate, BitDatesSet + 1) |
           bit(r.EndDT != NoDate, BitDatesSet + 2) | bit(r.RemindDT != NoDate, BitDatesSet + 3) |
           bit(r.CreateDT != NoDate, BitDatesSet + 4) | bit(r.UpdateDT != NoDate, BitDatesSet + 5) |
           qint64(r.CalendarStartSource) << BitCalendarStart | qint64(r.CalendarFinishSource) << BitCalendarFinish |
           qint64(r.Deline) << BitDeline;
}

// DaymarkTaskRow(GTDType, ProjectType, Status, CompletedPercent, Quadrant,
// StartDT, ScheduleDT, EndDT, RemindDT, CreateDT, UpdateDT, Today): the
// routine's result for one stored row, packed.
void TaskRowFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // The arguments are read by position, so their order must stay that of the call written in
    // SelectStatement.
    if (argc != 12) {
        sqlite3_result_error(ctx, "DaymarkTaskRow takes 12 arguments", -1);
        return;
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
    // Today comes in as an argument instead of being read from the clock here. The result then
    // depends on the arguments alone, as the deterministic flag in RegisterFunctions promises, and
    // all rows of a statement are judged by one day.
    sqlite3_result_int64(ctx, Pack(Apply(in, sqlite3_value_int64(argv[11]))));
}

QString ArgText(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void ResultText(sqlite3_context* ctx, const QString& text)
{
    // The bytes die with this call, so SQLITE_TRANSIENT has SQLite take its own copy. A null
    // QString becomes empty text and not NULL.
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
    // Blank as IsBlankStr has it: no character above U+0020. In UTF-8 such
    // characters are single bytes and every other character has bytes above
    // 0x7F, so the bytes tell without decoding. A text parent is handed on
    // as it is; a number or a blob is a parent's key in text form.
    sqlite3_value* parent = argv[0];
    const int type = sqlite3_value_type(parent);
    bool blank = type == SQLITE_NULL;
    if (type == SQLITE_TEXT) {
        const auto* bytes = sqlite3_value_text(parent);
        const int size = sqlite3_value_bytes(parent);
        // Empty text counts as blank too, because all_of is true for an empty range. Both '' and a
        // text of two spaces therefore show the root.
        blank = std::all_of(bytes, bytes + size, [](unsigned char b) { return b <= 32; });
    }
    if (type == SQLITE_TEXT && !blank) {
        sqlite3_result_value(ctx, parent);
        return;
    }
    ResultText(ctx, blank ? ArgText(argv[1]) : ArgText(parent));
}

} // namespace

// There is no range check: the column must lie between 0 and ColumnCount - 1.
const TColumnDef& Column(int column)
{
    return Columns[column];
}

namespace {

// Stored seconds of a date-time value with no date rule applied; NoDate
// for NULL or a value that is no date-time at all.
qint64 AnySecondsOf(const QVariant& value)
{
    if (StoredIsNull(value))
        return NoDate;
    qint64 seconds = NoDate;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = WallClock(value.toDateTime());
        if (!dt.isValid())
            return NoDate;
        seconds = DateTimeToSeconds(dt);
    } else {
        bool ok = false;
        // Text of a whole number is converted here. Text such as "12.9" fails this conversion and
        // goes through the double below, where it is cut to 12.
        seconds = value.toLongLong(&ok);
        if (!ok) {
            const double d = value.toDouble(&ok);
            if (!ok || !std::isfinite(d) || std::fabs(d) >= 1e17)
                return NoDate;
            seconds = static_cast<qint64>(std::trunc(d));
        }
    }
    return seconds;
}

} // namespace

// The date rule is applied on top of the plain conversion; TimeOfDaySecondsOf is the counterpart
// that leaves it out.
qint64 SecondsOf(const QVariant& value)
{
    const qint64 seconds = AnySecondsOf(value);
    return seconds == NoDate ? NoDate : DateRule(seconds);
}

// Names the two columns of kind 9 whose values are more than a date under the date rule. A caller
// has to choose between SecondsOf and TimeOfDaySecondsOf by this answer, as neither of them knows
// the kind or the column.
bool KeepsTimeOfDay(int gtdType, int column)
{
    return gtdType == 9 && (column == colStartDT || column == colEndDT);
}

// Takes any moment from year 1 to the end of year 9999, including those that TaskDateSet would
// refuse, and gives NoDate for the rest.
qint64 TimeOfDaySecondsOf(const QVariant& value)
{
    const qint64 seconds = AnySecondsOf(value);
    // 0001-01-01 00:00:00 .. 9999-12-31 23:59:59.
    constexpr qint64 FirstSeconds = -62135596800LL;
    return seconds >= FirstSeconds && seconds <= LastSeconds ? seconds : NoDate;
}

// NoDate becomes an invalid variant, which stands for NULL.
QVariant DateValue(qint64 seconds)
{
    if (seconds == NoDate)
        return {};
    return SecondsToDateTime(seconds);
}

// Counts whole days from 1970-01-01, the same count that Derive gets by dividing a due date's
// seconds by 86400, so the two can be compared directly.
qint64 TodayDay()
{
    return QDate(1970, 1, 1).daysTo(Platform::Clock().Now().date());
}

// The kind is settled first, because a folder ignores the stored codes and dates that follow. Its
// four task dates keep the initial values of TRuleOutput, while its creation and update dates are
// still taken over. Derive comes last since it reads the checked values and not the input.
TRuleOutput Apply(const TRuleInput& in, qint64 todayDay)
{
    TRuleOutput r;
    r.GTDType = CheckedCode(in.GTDType, 1, 10, &TDataValidCheck::CheckGTDTypeValid, 6);
    r.Folder = r.GTDType == 1;
    if (r.Folder) {
        r.ProjectType = 0;
        r.Status = 0;
        r.CompletedPercent = 0;
        r.Quadrant = 0;
    } else {
        r.ProjectType = CheckedCode(in.ProjectType, 1, 3, &TDataValidCheck::CheckProjectTypeValid,
                                    TDataValidCheck::DefaultProjectTypeValue());
        r.Status = CheckedCode(in.Status, 0, 6, &TDataValidCheck::CheckStatusValid,
                               TDataValidCheck::DefaultStatusValue());
        r.CompletedPercent = CheckedCode(in.CompletedPercent, 0, 100, &TDataValidCheck::CheckCompletedPercentValid,
                                         TDataValidCheck::DefaultCompletedPercentValue());
        r.Quadrant = CheckedCode(in.Quadrant, 0, 4, &TDataValidCheck::CheckQuadrantValid,
                                 TDataValidCheck::DefaultQuadrantValue());
        r.StartDT = DateRule(in.StartDT);
        r.ScheduleDT = DateRule(in.ScheduleDT);
        r.EndDT = DateRule(in.EndDT);
        r.RemindDT = DateRule(in.RemindDT);
    }
    // Completed follows the checked status, so it can't disagree with it, and a percentage of 100
    // doesn't set it.
    r.Completed = r.Status == tstCompleted;
    r.CreateDT = DateRule(in.CreateDT);
    r.UpdateDT = DateRule(in.UpdateDT);
    Derive(r, todayDay);
    return r;
}

// Fills the numbers and calendar dates that depend on the other fields. It takes the codes and
// dates in r as already checked and leaves them, and Completed, as they are; whoever changes the
// status of a result has to set Completed too.
void Derive(TRuleOutput& r, qint64 todayDay)
{
    r.ImageIndex = ImageIndexOf(r.GTDType, r.ProjectType);

    if (r.GTDType == gtdFolder) {
        r.Deline = dnNone;
    } else {
        // The end date is the due date, and the schedule date stands in when there is none. A
        // start date alone gives no due date.
        const qint64 due = Set(r.EndDT) ? r.EndDT : r.ScheduleDT;
        if (!Set(due)) {
            r.Deline = dnNoDeLine;
        } else if (r.Status == tstCompleted || r.Status == tstCancel) {
            r.Deline = dnCompleted;
        } else {
            // Whole days are compared, so a task due earlier today still counts as due today and
            // expires tomorrow. If today is day 19000 and the due date falls on day 19003, the
            // result is dnDays + 3.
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
    // The order of the two dates doesn't matter, just their distance. A start at 09:00 and an end
    // at 09:00 the next day are 86400 seconds apart and give 1; an end at 08:59 gives 2. The
    // branches below set 1 again where the start is missing or stands alone.
    r.Options = start && ((schedule && Distance(r.ScheduleDT, r.StartDT) >= SecondsPerDay) ||
                          (end && Distance(r.EndDT, r.StartDT) >= SecondsPerDay))
                    ? 1
                    : 2;
    // The finish prefers the end, then the schedule, then the start. What is recorded is the
    // source and not just the time, because the SQL road picks the stored column by it.
    if (end) {
        r.CalendarFinishSource = csEnd;
    } else if (schedule) {
        r.CalendarFinishSource = csSchedule;
    } else if (start) {
        // A start without another date gets a finish one minute later, so that a start of
        // 1700000000 ends at 1700000060. Within the last minute of the supported range that would
        // overrun LastSeconds, and the start itself is used.
        r.CalendarFinishSource = r.StartDT + 60 <= LastSeconds ? csStartPlusMinute : csStart;
        r.Options = 1;
    } else {
        r.CalendarFinishSource = csNone;
    }
    // The start is looked for in the opposite order: start, schedule, end. A task with an end date
    // alone thus begins and finishes at that end, and a task with no date has neither.
    if (start) {
        r.CalendarStartSource = csStart;
    } else if (schedule) {
        r.CalendarStartSource = csSchedule;
        r.Options = 1;
    } else if (end) {
        r.CalendarStartSource = csEnd;
        r.Options = 1;
    } else {
        r.CalendarStartSource = csNone;
    }
    // Turns the two sources into times for callers that read the result directly; the packed form
    // carries the sources alone.
    const auto valueOf = [&r](TCalendarSource source) {
        switch (source) {
        case csStart: return r.StartDT;
        case csSchedule: return r.ScheduleDT;
        case csEnd: return r.EndDT;
        case csStartPlusMinute: return r.StartDT + 60;
        case csNone: break;
        }
        return NoDate;
    };
    r.CalendarStartDT = valueOf(r.CalendarStartSource);
    r.CalendarFinishDT = valueOf(r.CalendarFinishSource);
}

// Treats one stored value by its kind, without knowledge of the row. Neither the folder rule nor
// the blank-parent rule is applied, and codes, dates and the remaining kinds come back as they
// were stored.
QVariant PlainValue(TKind kind, const QVariant& stored)
{
    switch (kind) {
    case kText:
    case kParent:
        return StoredAsString(stored);
    case kInt: {
        // Every integer column of a task is 32 bits wide; a damaged value
        // beyond that reads as 0, as NULL does.
        const qint64 n = StoredAsLargeInt(stored);
        return QVariant(static_cast<qlonglong>(n >= INT32_MIN && n <= INT32_MAX ? n : 0));
    }
    case kBool: {
        if (StoredIsNull(stored))
            return false;
        if (stored.typeId() == QMetaType::Bool)
            return stored.toBool();
        bool ok = false;
        const double d = stored.toDouble(&ok);
        // Text that is no number reads as false, and any number but 0 as true, fractions included.
        return ok && d != 0;
    }
    case kFloat:
        // A missing amount stays NULL and so remains distinct from an amount of 0.
        return StoredIsNull(stored) ? QVariant() : QVariant(stored.toDouble());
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

// SQLite keeps functions per connection, so a new connection needs this call again. Repeating it
// on the same connection does nothing, because the probe then succeeds.
void RegisterFunctions(TDMSQLite& db)
{
    sqlite3* handle = db.SQLiteConnection().Handle();
    if (!handle)
        throw std::logic_error("The task database is not connected");
    sqlite3_stmt* probe = nullptr;
    // Preparing is enough to learn whether the function exists. DaymarkTaskParent is installed
    // last, so finding it means that DaymarkTaskRow is there as well. If the second installation
    // fails, the next call starts over with both.
    const int rc = sqlite3_prepare_v2(handle, "SELECT DaymarkTaskParent(NULL, NULL)", -1, &probe, nullptr);
    // After a failed prepare the pointer is still null, which sqlite3_finalize accepts.
    sqlite3_finalize(probe);
    if (rc == SQLITE_OK)
        return;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int result = sqlite3_create_function_v2(handle, "DaymarkTaskRow", 12, flags, nullptr, TaskRowFunction, nullptr,
                                            nullptr, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_create_function_v2(handle, "DaymarkTaskParent", 2, flags, nullptr, TaskParentFunction,
                                            nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw Platform::TSqlError(result, QStringLiteral("Cannot install the task view functions: %1")
                                              .arg(QString::fromUtf8(sqlite3_errmsg(handle))));
}

// Builds a statement that yields all view columns in table order. The caller binds :TaskViewToday,
// :TaskViewRoot and :TaskViewAccount. The from clause must begin with a space, as it is appended
// directly, and can't carry a LIMIT of its own, as one follows it.
QString SelectStatement(const QString& alias, const QString& fromClause, TProjectSubjectColumn projectSubject,
                        const QString& extraColumn)
{
    // The routine runs once per row in the inner query; OFFSET keeps SQLite
    // from flattening it into the outer one, which would call it once per
    // column.
    const QString a = alias + QLatin1Char('.');
    QString inner = QStringLiteral("SELECT %1*, DaymarkTaskRow(%1GTDType, %1ProjectType, %1Status, "
                                   "%1CompletedPercent, %1Quadrant, %1StartDT, %1ScheduleDT, %1EndDT, %1RemindDT, "
                                   "%1CreateDT, %1UpdateDT, :TaskViewToday) AS TaskViewRule")
                        .arg(a) +
                    fromClause + QStringLiteral(" LIMIT -1 OFFSET 0");
    // Cuts one field out of the packed integer. For the percentage, bit 10 and width 7 give
    // ((V.TaskViewRule >> 10) & 127). The widths passed below must match those noted at the Bit
    // constants.
    const auto field = [](int bit, int width) {
        if (bit == 0)
            return QStringLiteral("(V.TaskViewRule & %1)").arg((1 << width) - 1);
        return QStringLiteral("((V.TaskViewRule >> %1) & %2)").arg(bit).arg((1 << width) - 1);
    };
    const QString isFolder = field(BitGTDType, 4) + QStringLiteral(" = 1");
    // Hands on the stored date itself when its bit is set. Without an ELSE branch the CASE yields
    // NULL for a date that the rule refused.
    const auto date = [&](const char* name, int index) {
        return QStringLiteral("CASE WHEN %1 THEN V.%2 END").arg(field(BitDatesSet + index, 1), QLatin1String(name));
    };
    // A text whose first character lies above U+0020 is no blank parent and
    // is taken as it is without a call; the function decides the rest.
    const QString parent = QStringLiteral("CASE WHEN V.ParentID >= '!' THEN V.ParentID "
                                          "ELSE DaymarkTaskParent(V.ParentID, :TaskViewRoot) END");
    QStringList list;
    // Columns with a case here take their values from the routine, which has already applied the
    // folder rule. The others are formed from the stored column by kind and get that rule
    // afterwards.
    for (int c = 0; c < ColumnCount; ++c) {
        const TColumnDef& def = Columns[c];
        const QString column = QStringLiteral("V.") + QLatin1String(def.Name);
        QString expr;
        switch (c) {
        case colGTDType: expr = field(BitGTDType, 4); break;
        case colProjectType: expr = field(BitProjectType, 2); break;
        case colStatus: expr = field(BitStatus, 3); break;
        case colCompleted: expr = field(BitCompleted, 1); break;
        case colCompletedPercent: expr = field(BitPercent, 7); break;
        case colQuadrant: expr = field(BitQuadrant, 3); break;
        case colImageIndex: expr = field(BitImageIndex, 4); break;
        case colOptions: expr = field(BitOptions, 2); break;
        case colDeline: expr = QStringLiteral("(V.TaskViewRule >> %1)").arg(BitDeline); break;
        case colEventType: expr = QStringLiteral("0"); break;
        case colStartDT: expr = date("StartDT", 0); break;
        case colScheduleDT: expr = date("ScheduleDT", 1); break;
        case colEndDT: expr = date("EndDT", 2); break;
        case colRemindDT: expr = date("RemindDT", 3); break;
        case colCreateDT: expr = date("CreateDT", 4); break;
        case colUpdateDT: expr = date("UpdateDT", 5); break;
        case colCalendarStartDT:
            expr = QStringLiteral("CASE %1 WHEN %2 THEN V.StartDT WHEN %3 THEN V.ScheduleDT WHEN %4 THEN V.EndDT END")
                       .arg(field(BitCalendarStart, 2))
                       .arg(int(csStart))
                       .arg(int(csSchedule))
                       .arg(int(csEnd));
            break;
        case colCalendarFinishDT:
            // The cast makes a real start date whole before the minute is added: 1700000000.9
            // gives 1700000060, the same as the routine's own truncation.
            expr = QStringLiteral("CASE %1 WHEN %2 THEN V.StartDT WHEN %3 THEN V.ScheduleDT WHEN %4 THEN V.EndDT "
                                  "WHEN %5 THEN CAST(V.StartDT AS INTEGER) + 60 END")
                       .arg(field(BitCalendarFinish, 3))
                       .arg(int(csStart))
                       .arg(int(csSchedule))
                       .arg(int(csEnd))
                       .arg(int(csStartPlusMinute));
            break;
        case colProjectSubject:
            expr = projectSubject == pscEmpty ? QStringLiteral("''") : QStringLiteral("NULL");
            break;
        default:
            switch (def.Kind) {
            case kText: expr = QStringLiteral("IFNULL(%1, '')").arg(column); break;
            case kInt:
            // For NULL the range test is NULL as well, so it falls to the ELSE branch and shows 0.
            expr = QStringLiteral("CASE WHEN %1 BETWEEN -2147483648 AND 2147483647 THEN %1 ELSE 0 END").arg(column);
            break;
            case kBool: expr = QStringLiteral("(CAST(IFNULL(%1, 0) AS REAL) <> 0)").arg(column); break;
            case kFloat: expr = column; break;
            case kParent: expr = parent; break;
            case kAccount: expr = QStringLiteral(":TaskViewAccount"); break;
            // Reached when a coded, date or derived column is added to the table without a case
            // above. It stops the statement instead of showing an unchecked value.
            default: throw std::logic_error("A task view column without an expression");
            }
            // The folder test uses the checked kind in the packed integer and not the stored
            // GTDType, so both roads agree on which rows are folders.
            if (def.FolderNeutral) {
                const QString literal = def.Kind == kText    ? QStringLiteral("''")
                                        : def.Kind == kFloat ? QStringLiteral("0.0")
                                                             : QStringLiteral("0");
                expr = QStringLiteral("CASE WHEN ") + isFolder + QStringLiteral(" THEN ") + literal +
                       QStringLiteral(" ELSE ") + expr + QStringLiteral(" END");
            }
            break;
        }
        list << expr + QStringLiteral(" AS ") + QLatin1String(def.Name);
    }
    // The extra column comes last, so the view columns keep their positions. It is evaluated in
    // the outer query, where the row is known as V and the alias is no longer visible.
    if (!extraColumn.isEmpty())
        list << extraColumn;
    return QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + inner +
           QStringLiteral(") V");
}

// ---------------------------------------------------------------- loads in memory

namespace {

constexpr int RowIdColumn = 0;

// The stored columns, in view column order (their statement index is
// 1 + their place here).
struct TStoredColumns {
    // For each place among the stored columns, the view column it holds. CompletedPercent is view
    // column 8 but has place 7, because Completed before it isn't stored; its value is thus in
    // statement column 8, after the row id.
    int Column[StoredColumnCount];
    // The place of each view column among the stored ones; -1 for none.
    int Place[ColumnCount];
    TStoredColumns()
    {
        int n = 0;
        for (int c = 0; c < ColumnCount; ++c) {
            Place[c] = -1;
            if (!Columns[c].Stored)
                continue;
            // Checked before the write, as a surplus stored column would otherwise land beyond the
            // end of the array. The test after the loop catches the opposite, too few of them.
            if (n == StoredColumnCount)
                throw std::logic_error("The stored task columns are miscounted");
            Place[c] = n;
            Column[n++] = c;
        }
        if (n != StoredColumnCount)
            throw std::logic_error("The stored task columns are miscounted");
    }
};

const TStoredColumns& StoredColumns()
{
    // Built on the first call and shared from then on.
    static const TStoredColumns columns;
    return columns;
}

// The storage classes the in-memory rule reads as SelectStatement's
// expressions do, by column kind; anything else goes through them.
bool UsualStorage(TKind kind, int storage)
{
    // NULL is welcome in every column, since Write has its own answer to it for each kind.
    if (storage == SQLITE_NULL)
        return true;
    switch (kind) {
    case kText:
    case kParent: return storage == SQLITE_TEXT;
    // An integer in an amount column is fine as well, because it is read as a double.
    case kFloat: return storage == SQLITE_FLOAT || storage == SQLITE_INTEGER;
    default: return storage == SQLITE_INTEGER;
    }
}

// Blank as IsBlankStr has it (and DaymarkTaskParent): no character above
// U+0020.
bool BlankText(const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() > 32)
            return false;
    }
    return true;
}

const QString& EmptyText()
{
    // Empty but not null, so a field set to it holds empty text, like the '' of the statement.
    static const QString empty = QStringLiteral("");
    return empty;
}

} // namespace

// Reads raw stored values with the row id in column 0, the stored columns from 1 on and the extra
// column after them. TStoredRowWriter depends on this layout. No view function is called and no
// parameter is added, so the rules are left to the writer. The from clause again begins with a
// space.
QString StoredColumnsStatement(const QString& alias, const QString& fromClause, const QString& extraColumn)
{
    QStringList list{QStringLiteral("V.TaskViewRowID")};
    for (const int c : StoredColumns().Column)
        list << QStringLiteral("V.") + QLatin1String(Columns[c].Name);
    if (!extraColumn.isEmpty())
        list << extraColumn;
    return QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")) + QStringLiteral(" FROM (SELECT ") + alias +
           QStringLiteral(".rowid AS TaskViewRowID, ") + alias + QStringLiteral(".*") + fromClause +
           QStringLiteral(") V");
}

// The one-row form of SelectStatement, prepared when a row first needs it and kept for later ones.
struct TStoredRowWriter::TFallback {
    Platform::TSqlStatement Statement;
};

// Maps the view columns to the dataset's fields once, so that no names are looked up per row. An
// entry is the field's index, -1 where the dataset has no such field, or -2 where type or size
// differ.
TStoredRowWriter::TStoredRowWriter(TDMSQLite& db, const TMemData& fields, bool cloudAccount, const QString& root,
                                   qint64 todayDay, TProjectSubjectColumn projectSubject)
    : FDb(db), FCloudAccount(cloudAccount), FRoot(root), FToday(todayDay), FProjectSubject(projectSubject)
{
    for (int c = 0; c < ColumnCount; ++c) {
        const TMemField* field = fields.FindField(QLatin1String(Columns[c].Name));
        // A field of another type than the view column's would read the
        // statement's values in its own way: such a dataset is loaded by
        // the statement's expressions alone.
        FField[c] = field && field->DataType() == Columns[c].Type && field->Size() == 0 ? field->Index() : -2;
        // A missing field has just been given -2 by the line above. It must become -1 before the
        // next test, or a dataset that merely leaves out a column would send every row through the
        // statement.
        if (!field)
            FField[c] = -1;
        if (FField[c] == -2)
            FThroughStatement = true;
    }
    // The parent a blank one shows: DaymarkTaskParent's text of the root,
    // never NULL.
    FShownRoot = root.isEmpty() ? EmptyText() : root;
}

// Defined here, where TFallback is complete, because destroying the owned object needs its full
// type.
TStoredRowWriter::~TStoredRowWriter() = default;

// Tells whether a dataset would give the same field map, by the same rule as the constructor. The
// day, root, account and subject choice aren't compared: they stay as they were when the writer
// was made.
bool TStoredRowWriter::Fits(const TMemData& fields) const
{
    for (int c = 0; c < ColumnCount; ++c) {
        const TMemField* field = fields.FindField(QLatin1String(Columns[c].Name));
        const int index = !field ? -1
                          : field->DataType() == Columns[c].Type && field->Size() == 0 ? field->Index()
                                                                                        : -2;
        if (index != FField[c])
            return false;
    }
    return true;
}

// Reads the current row a second time, by its row id, with SelectStatement's expressions. The
// given statement must have the layout of StoredColumnsStatement, and the view functions must be
// installed on the connection.
void TStoredRowWriter::WriteThroughStatement(Platform::TSqlStatement& statement, TMemData::TLoadRow& row)
{
    if (!FFallback) {
        FFallback = std::make_unique<TFallback>(TFallback{FDb.Prepare(SelectStatement(
            QStringLiteral("Task"), QStringLiteral(" FROM Task WHERE Task.rowid = :TaskViewRowID"), FProjectSubject))});
    }
    Platform::TSqlStatement& st = FFallback->Statement;
    // Parameters can't be bound while a statement is still in the middle of its rows. This reset
    // also covers an earlier call that an exception ended before the closing one.
    st.Reset();
    st.Bind(QStringLiteral(":TaskViewAccount"), FCloudAccount ? 1 : 0);
    st.Bind(QStringLiteral(":TaskViewRoot"), FRoot);
    st.Bind(QStringLiteral(":TaskViewToday"), FToday);
    st.Bind(QStringLiteral(":TaskViewRowID"), statement.ColumnInt64(RowIdColumn));
    if (!st.Step())
        throw std::logic_error("A task row read by a load is not found again by its row id");
    row.ReadColumns(st);
    // Ends the read at once, so the statement doesn't stay open on the Task table between rows.
    st.Reset();
}

// Writes one row, on the direct road where possible. The storage classes of all stored columns are
// looked at before the first field is set, so the fallback never starts on a half-written row. One
// unusual value, such as a date kept as text, sends the whole row that way.
void TStoredRowWriter::Write(Platform::TSqlStatement& statement, TMemData::TLoadRow& row)
{
    if (FThroughStatement) {
        WriteThroughStatement(statement, row);
        return;
    }
    const int* stored = StoredColumns().Column;
    int storage[StoredColumnCount];
    for (int i = 0; i < StoredColumnCount; ++i) {
        storage[i] = statement.ColumnType(1 + i);
        if (!UsualStorage(Columns[stored[i]].Kind, storage[i])) {
            WriteThroughStatement(statement, row);
            return;
        }
    }
    const auto isNull = [&storage](int i) { return storage[i] == SQLITE_NULL; };

    // The routine on the typed values, as DaymarkTaskRow runs it.
    TRuleInput in;
    const auto place = [](int c) { return StoredColumns().Place[c]; };
    const auto code = [&](int c) {
        const int i = place(c);
        // NULL becomes an invalid variant, so it goes through the check functions exactly as it
        // does by way of SqlValue.
        return isNull(i) ? QVariant() : QVariant(qlonglong(statement.ColumnInt64(1 + i)));
    };
    const auto seconds = [&](int c) {
        const int i = place(c);
        return isNull(i) ? NoDate : statement.ColumnInt64(1 + i);
    };
    in.GTDType = code(colGTDType);
    in.ProjectType = code(colProjectType);
    in.Status = code(colStatus);
    in.CompletedPercent = code(colCompletedPercent);
    in.Quadrant = code(colQuadrant);
    in.StartDT = seconds(colStartDT);
    in.ScheduleDT = seconds(colScheduleDT);
    in.EndDT = seconds(colEndDT);
    in.RemindDT = seconds(colRemindDT);
    in.CreateDT = seconds(colCreateDT);
    in.UpdateDT = seconds(colUpdateDT);
    const TRuleOutput r = Apply(in, FToday);

    // Skips columns that the dataset doesn't have, so the calls below need no test of their own.
    const auto setInt = [&](int c, qint64 v) {
        if (FField[c] >= 0)
            row.SetInt(FField[c], v);
    };
    const auto setDate = [&](int c, qint64 secs) {
        // The row takes milliseconds: 1700000000 seconds are written as 1700000000000. NoDate
        // leaves the field unset.
        if (FField[c] >= 0 && secs != NoDate)
            row.SetInt(FField[c], secs * 1000);
    };
    for (int i = 0; i < StoredColumnCount; ++i) {
        const int c = stored[i];
        const int field = FField[c];
        if (field < 0)
            continue;
        const TColumnDef& def = Columns[c];
        // Uses the folder flag from the checked kind, as the statement's folder test does.
        const bool neutral = r.Folder && def.FolderNeutral;
        switch (def.Kind) {
        case kText:
            if (neutral || isNull(i))
                row.SetText(field, EmptyText());
            else
                row.SetText(field, statement.ColumnText(1 + i));
            break;
        case kParent:
            if (isNull(i)) {
                row.SetText(field, FShownRoot);
            } else {
                const QString parent = statement.ColumnText(1 + i);
                row.SetText(field, BlankText(parent) ? FShownRoot : parent);
            }
            break;
        case kInt:
            if (neutral || isNull(i)) {
                row.SetInt(field, 0);
            } else {
                const qint64 v = statement.ColumnInt64(1 + i);
                // The same 32-bit range as in SelectStatement and PlainValue; a value outside it
                // shows 0.
                row.SetInt(field, v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()
                                      ? v
                                      : 0);
            }
            break;
        case kBool:
            row.SetInt(field, neutral || isNull(i) ? 0 : statement.ColumnInt64(1 + i) != 0);
            break;
        case kFloat:
            // The folder test comes before the NULL test, so a folder shows 0.0 even for a missing
            // amount, while a task's missing amount leaves the field unset.
            if (neutral)
                row.SetReal(field, 0.0);
            else if (!isNull(i))
                row.SetReal(field, statement.ColumnDouble(1 + i));
            break;
        // Codes and dates are stored columns too, but their raw values must not be shown; they are
        // written below from the routine's result.
        default: break;
        }
    }
    // From here on the values come from the routine or the writer's own settings, in place of what
    // SelectStatement unpacks or binds.
    setInt(colGTDType, r.GTDType);
    setInt(colProjectType, r.ProjectType);
    setInt(colStatus, r.Status);
    setInt(colCompleted, r.Completed ? 1 : 0);
    setInt(colCompletedPercent, r.CompletedPercent);
    setInt(colQuadrant, r.Quadrant);
    setDate(colStartDT, r.StartDT);
    setDate(colScheduleDT, r.ScheduleDT);
    setDate(colEndDT, r.EndDT);
    setDate(colRemindDT, r.RemindDT);
    setDate(colCreateDT, r.CreateDT);
    setDate(colUpdateDT, r.UpdateDT);
    setInt(colCloudAccount, FCloudAccount ? 1 : 0);
    setInt(colImageIndex, r.ImageIndex);
    setInt(colDeline, r.Deline);
    setInt(colEventType, 0);
    setInt(colOptions, r.Options);
    setDate(colCalendarStartDT, r.CalendarStartDT);
    setDate(colCalendarFinishDT, r.CalendarFinishDT);
    // With any other choice the field stays unset, where the statement would give NULL.
    if (FProjectSubject == pscEmpty && FField[colProjectSubject] >= 0)
        row.SetText(FField[colProjectSubject], EmptyText());
}

} // namespace TaskRules
