/*
 * Brings the five old reminder tables together in the one table Remind. LoadAccessRemind opens a
 * single target and calls LoadKind for each kind; LoadKind runs that kind's SELECT, turns each row
 * into new columns with Convert and writes it under its old id, along with a full set of defaults
 * from NewRemindValue. The kind number ties it all together: it picks the statement, the columns
 * Convert reads and the stored RemindType, so the order of the kinds must not change in one place
 * alone.
 */
#include "legacy/Access.Remind.h"

#include "core/DataMgr.DataDefine.h"
#include "core/LatinText.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"

namespace {

// Column names: literals, no text built per use.
#define S(AName) QStringLiteral(AName)

// Indexed by TKind, so the statements must stand in the order of that enum. Convert reads the
// columns by name, and a column added there has to be selected here as well.
const char* const Statements[TAccessRemind::rkCount] = {
    "SELECT RemindID, StartDate, IsCnDate, RemindInterval, RemindCount, Title, Content, IsFrm, IsMusic, MP3FileName, "
    "IsEmail, GTDType, GTDID, CreateDT, UpdateDT FROM TimeRemind",
    "SELECT RemindID, RemindWithWindow, StartHour, StartMinute, RemindInterval, RemindCount, BeginDT, EndDT, Title, "
    "Content, IsFrm, IsMusic, MP3FileName, IsEmail, GtdType, GtdID, CreateDT, UpdateDT FROM DayRemind",
    "SELECT RemindID, Mon, Tues, Wed, Thurs, Friday, Sat, Sun, RemindWithWindow, StartHour, StartMinute, "
    "RemindInterval, RemindCount, BeginDT, EndDT, Title, Content, IsFrm, IsMusic, MP3FileName, IsEmail, GtdType, "
    "GtdID, CreateDT, UpdateDT FROM WeekRemind",
    "SELECT RemindID, StartDay, PreDays, IsCnDate, RemindWithWindow, StartHour, StartMinute, RemindInterval, "
    "RemindCount, BeginDT, EndDT, Title, Content, IsFrm, IsMusic, MP3FileName, IsEmail, GtdType, GtdID, CreateDT, "
    "UpdateDT FROM MonthRemind",
    "SELECT RemindID, StartMonth, StartDay, PreDays, IsCnDate, RemindWithWindow, StartHour, StartMinute, "
    "RemindInterval, RemindCount, BeginDT, EndDT, Title, Content, IsFrm, IsMusic, MP3FileName, IsEmail, GtdType, "
    "GtdID, CreateDT, UpdateDT FROM YearRemind",
};

// Paired by index with OldDays, Monday first: entry 2 sends the old "Wed" to "Week_Wednesday". The
// old names are not cut to one length, so they cannot be derived from the new ones.
const char* const WeekDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const OldDays[] = {"Mon", "Tues", "Wed", "Thurs", "Friday", "Sat", "Sun"};

} // namespace

TAccessRemind::TAccessRemind(TDMAccess& ADMAccess, TLegacyStage& AStage, TDMSQLite& ATask)
    : TAccessBase(ADMAccess, AStage), FTask(ATask)
{
}

// Holds a value for the columns of every kind, because all kinds share one table and Convert fills
// in only those of its own kind.
QVariantMap TAccessRemind::NewRemindValue(int ARemindType, qint64 ANowSeconds, int AHour, int AMinute)
{
    QVariantMap c{{S("Subject"), QString()},
                  {S("Remark"), QString()},
                  {S("MusicFile"), QString()},
                  {S("RemindType"), ARemindType},
                  {S("RemindWithStart"), 1},
                  {S("RemindHour"), AHour},
                  {S("RemindMinute"), AMinute},
                  {S("RemindCount"), 1},
                  {S("RemindInterval"), 0},
                  {S("IsForm"), 1},
                  {S("IsMusic"), 0},
                  {S("Time_RemindDT"), QVariant()},
                  {S("Time_RemindDTLunar"), 0},
                  {S("Day_DayInterval"), 1},
                  {S("Week_WeekInterval"), 1},
                  {S("Month_MonthInterval"), 1},
                  {S("Month_MonthCirType"), 0},
                  {S("Month_DayLunar"), 0},
                  {S("Month_WeekNum"), 0},
                  {S("Month_WeekDay"), 0},
                  {S("Month_Day"), 1},
                  {S("Year_MonthCirType"), 0},
                  {S("Year_MonthDayLunar"), 0},
                  {S("Year_WeekNum"), 0},
                  {S("Year_WeekDay"), 0},
                  {S("Year_Month"), 1},
                  {S("Year_Day"), 1},
                  {S("RemindStartDate"), ANowSeconds},
                  {S("RemindEndDate"), QVariant()},
                  {S("DeleteFlag"), 0},
                  {S("CreateDT"), ANowSeconds},
                  {S("UpdateDT"), ANowSeconds},
                  {S("ClientModify"), 1}};
    // Adds Week_Monday to Week_Sunday, all off.
    for (const char* day : WeekDays)
        c[S("Week_") + Latin(day)] = 0;
    return c;
}

int TAccessRemind::GetForeignType(const QVariant& AOldType)
{
    // A missing or NULL type counts as 0 and so ends up as 1 below.
    const qint64 old = AOldType.isValid() && !AOldType.isNull() ? AOldType.toLongLong() : 0;
    // The remainder of a negative number is negative in C++, so 256 is added and the remainder
    // taken again: -1 becomes 255, and 262 becomes 6.
    const qint64 low = ((old % 256) + 256) % 256;
    if (low <= 5)
        return 1;
    if (low == 6)
        return 2;
    if (low == 7)
        return 3;
    if (low == 8)
        return 0;
    // Only 9 and 10 are left for this test, as 0 to 8 have returned above.
    if (low <= 10)
        return 1;
    // The low bytes 11 to 255 share the result of 8.
    return 0;
}

// Gives only the columns the old row can supply. The result depends on the row, the kind and the
// time passed in, and nothing is written here.
QVariantMap TAccessRemind::Convert(TKind AKind, TAccessRow& ARow, qint64 ANowSeconds)
{
    QVariantMap c;
    const bool once = AKind == rkTime;
    c[S("RemindInterval")] = ARow.Int(S("RemindInterval"));
    c[S("RemindCount")] = ARow.Int(S("RemindCount"));
    c[S("Subject")] = ARow.Text(S("Title"));
    c[S("Remark")] = ARow.Text(S("Content"));
    c[S("IsMusic")] = ARow.Bool(S("IsMusic"));
    c[S("MusicFile")] = ARow.Text(S("MP3FileName"));
    if (once) {
        const auto start = ARow.Date(S("StartDate"));
        // A one-time reminder without a valid date is set to the current time rather than left
        // empty.
        c[S("Time_RemindDT")] = start ? *start : ANowSeconds;
        c[S("Time_RemindDTLunar")] = ARow.Bool(S("IsCnDate"));
    } else {
        // TimeRemind has no window, hour, minute or period columns, so these are read for the
        // repeating kinds only.
        c[S("RemindWithStart")] = ARow.Bool(S("RemindWithWindow"));
        c[S("RemindHour")] = ARow.Int(S("StartHour"));
        c[S("RemindMinute")] = ARow.Int(S("StartMinute"));
        const auto begin = ARow.Date(S("BeginDT"));
        c[S("RemindStartDate")] = begin ? *begin : ANowSeconds;
        // Unlike the start, a missing end stays NULL and is not replaced by the current time.
        c[S("RemindEndDate")] = ARow.DateOrNull(S("EndDT"));
    }
    switch (AKind) {
    case rkWeek:
        for (int d = 0; d < 7; ++d)
            c[S("Week_") + Latin(WeekDays[d])] = ARow.Bool(Latin(OldDays[d]));
        break;
    case rkMonth:
        // The old table has no column for this, so it is fixed; the same holds for the yearly
        // kind.
        c[S("Month_MonthCirType")] = 0;
        c[S("Month_Day")] = ARow.Int(S("StartDay"));
        c[S("Month_DayLunar")] = ARow.Bool(S("IsCnDate"));
        break;
    case rkYear:
        c[S("Year_MonthCirType")] = 0;
        c[S("Year_Month")] = ARow.Int(S("StartMonth"));
        c[S("Year_Day")] = ARow.Int(S("StartDay"));
        c[S("Year_MonthDayLunar")] = ARow.Bool(S("IsCnDate"));
        break;
    // One-time and daily reminders need nothing beyond the columns set above.
    default:
        break;
    }
    // The names follow the spelling in the statements, where TimeRemind differs from the other
    // four tables.
    const QString typeColumn = once ? S("GTDType") : S("GtdType");
    const QString idColumn = once ? S("GTDID") : S("GtdID");
    c[S("ForeignType")] = GetForeignType(ARow.Value(typeColumn));
    c[S("ForeignID")] = StripBraces(ARow.Text(idColumn));
    // Kinds and stored types run in parallel: kind 0 gives rdtTime itself, kind 2 gives rdtTime +
    // 2. The rdt constants must therefore follow the order of TKind without gaps.
    c[S("RemindType")] = static_cast<int>(rdtTime) + static_cast<int>(AKind);
    return c;
}

void TAccessRemind::LoadAccessRemind()
{
    // One target serves all kinds, as they end up in the same table.
    TAccessTarget target(FTask, S("Remind"), S("RemindID"));
    for (int kind = 0; kind < rkCount; ++kind)
        LoadKind(static_cast<TKind>(kind), target);
}

void TAccessRemind::LoadKind(TKind AKind, TAccessTarget& ATarget)
{
    // Each old table is counted on its own, so the row progress starts afresh with every kind.
    ResetRowProgress();
    OpenSQL(QString::fromLatin1(Statements[AKind]));
    const QDateTime now = Platform::Clock().Now();
    // The same defaults do for all rows of the kind. The type given here is only a placeholder,
    // since Convert sets the RemindType of each row. The current hour and minute matter for
    // one-time reminders, for which Convert supplies neither.
    const QVariantMap fresh = NewRemindValue(rdtTime, ATarget.Now(), now.time().hour(), now.time().minute());
    while (Next()) {
        ReportRowProgress();
        // The key loses its braces as ForeignID does in Convert, and it is what lets a later
        // import find the same row again.
        const QString key = StripBraces(Row().Text(S("RemindID")));
        ATarget.Write(key, Convert(AKind, Row(), ATarget.Now()), fresh);
    }
}

// S is this file's own shorthand.
#undef S
