#pragma once
// The reminder importer: the five old tables TimeRemind, DayRemind,
// WeekRemind, MonthRemind and YearRemind into the Remind table of the
// target account, in this order, sharing one key set (a key found in two
// tables ends as one row with the values of the later kind).
//
// A new row starts with NewRemindValue; each kind's converter then names
// its columns, which are overwritten on every import; the others keep the
// user's later value. CreateDT is the time of the first import.
#include "legacy/Access.Base.h"

class TAccessRemind : public TAccessBase {
public:
    TAccessRemind(TDMAccess& ADMAccess, TLegacyStage& AStage, TDMSQLite& ATask);
    void LoadAccessRemind();

    // The starting values of a new row.
    static QVariantMap NewRemindValue(int ARemindType, qint64 ANowSeconds, int AHour, int AMinute);
    // The ForeignType of an old type code (NULL reads 0).
    static int GetForeignType(const QVariant& AOldType);

    enum TKind { rkTime, rkDay, rkWeek, rkMonth, rkYear, rkCount };
    // The named columns of one old row of a kind.
    static QVariantMap Convert(TKind AKind, TAccessRow& ARow, qint64 ANowSeconds);

private:
    void LoadKind(TKind AKind, TAccessTarget& ATarget);
    TDMSQLite& FTask;
};
