/*
 * Reads and writes the reminder rows of one account's database from a single column table, which
 * supplies the select list, both write statements, the field handles and the row struct. A loader
 * adds its condition to one common select and opens the shared query; CurrentRow then copies a row
 * out through the handles BindFields has set. SaveRemindEdit and PostSQLite check the key, stamp
 * the row, write it in a transaction and raise the change flag after the commit. The
 * synchronisation copy takes the same path with ClientModify 0 and no flag.
 */
#include "tasks/store/SQLite.Remind.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"

#include <sqlcipher/sqlite3.h>

namespace {

using K = TRemindColumnKind;

// Position carries the meaning: entry i describes the TRemindColumn of value i, so entry 12 is
// Time_RemindDT just as rcTime_RemindDT is 12. A new column goes into both lists at the same
// place.
const TRemindColumnInfo RemindColumns[] = {
    {"RemindID", K::Key},
    {"Subject", K::Text},
    {"Remark", K::Text},
    {"RemindType", K::Integer},
    {"RemindWithStart", K::Flag},
    {"RemindHour", K::Integer},
    {"RemindMinute", K::Integer},
    {"RemindCount", K::Integer},
    {"RemindInterval", K::Integer},
    {"IsForm", K::Flag},
    {"IsMusic", K::Flag},
    {"MusicFile", K::Text},
    {"Time_RemindDT", K::Seconds},
    {"Time_RemindDTLunar", K::Flag},
    {"Day_DayInterval", K::Integer},
    {"Week_WeekInterval", K::Integer},
    {"Week_Monday", K::Flag},
    {"Week_Tuesday", K::Flag},
    {"Week_Wednesday", K::Flag},
    {"Week_Thursday", K::Flag},
    {"Week_Friday", K::Flag},
    {"Week_Saturday", K::Flag},
    {"Week_Sunday", K::Flag},
    {"Month_MonthInterval", K::Integer},
    {"Month_MonthCirType", K::Integer},
    {"Month_Day", K::Integer},
    {"Month_DayLunar", K::Flag},
    {"Month_WeekNum", K::Integer},
    {"Month_WeekDay", K::Integer},
    {"Year_MonthCirType", K::Integer},
    {"Year_Month", K::Integer},
    {"Year_Day", K::Integer},
    {"Year_MonthDayLunar", K::Flag},
    {"Year_WeekNum", K::Integer},
    {"Year_WeekDay", K::Integer},
    {"RemindStartDate", K::Seconds},
    {"RemindEndDate", K::Seconds},
    {"DeleteFlag", K::Integer},
    {"CreateDT", K::Seconds},
    {"UpdateDT", K::Seconds},
    {"ClientModify", K::Flag},
    {"ForeignID", K::Key},
    {"ForeignType", K::Integer},
};
// Catches an entry added to only one of the two lists; two entries swapped would still compile.
static_assert(std::size(RemindColumns) == RemindColumnCount);

const QString RemindKeyList = QStringLiteral("RemindArgumentKeys");

QString Name(int column)
{
    return QLatin1String(RemindColumns[column].Name);
}

QString UpdateRemindSQL()
{
    QStringList sets;
    // Starts at 1 because RemindID, column 0, picks the row in the WHERE clause and is not
    // assigned.
    for (int i = 1; i < RemindColumnCount; ++i)
        sets << QStringLiteral("%1 = :%1").arg(Name(i));
    return QStringLiteral("UPDATE Remind SET ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE RemindID = :RemindID");
}

QString InsertRemindSQL()
{
    QStringList names;
    QStringList params;
    for (int i = 0; i < RemindColumnCount; ++i) {
        names << Name(i);
        params << QLatin1Char(':') + Name(i);
    }
    return QStringLiteral("INSERT INTO Remind (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
           params.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Raises for a NULL key and a blank one alike, and names the database file in the message.
void CheckRemindKey(const QVariant& key, const TDMSQLite* db)
{
    if (StoredIsNull(key) || IsBlankStr(key.toString()))
        throw Platform::TSqlError(SQLITE_CONSTRAINT,
                                  QStringLiteral("A reminder row needs a key (database \"%1\")")
                                      .arg(db ? db->DataBaseFileName() : QString()));
}

// Changes the row passed in, so after a local save the caller's buffer shows the stamp that went
// into the table.
void Stamp(TSQLiteRemindRow& row, bool clientModify)
{
    row[rcUpdateDT] = QVariant(TSQLiteBase::GetNowSeconds());
    row[rcClientModify] = QVariant(qint64(clientModify ? 1 : 0));
}

} // namespace

const TRemindColumnInfo& RemindColumnInfo(int column)
{
    return RemindColumns[column];
}

QVariantMap TSQLiteRemindRow::Params() const
{
    QVariantMap params;
    for (int i = 0; i < RemindColumnCount; ++i)
        params.insert(Name(i), Values[static_cast<size_t>(i)]);
    return params;
}

TSQLiteRemind::TSQLiteRemind(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite)
{
}

QString TSQLiteRemind::FieldList()
{
    static const QString list = [] {
        QStringList names;
        for (int i = 0; i < RemindColumnCount; ++i)
            names << Name(i);
        return names.join(QStringLiteral(", "));
    }();
    return list;
}

void TSQLiteRemind::BindFields()
{
    for (int i = 0; i < RemindColumnCount; ++i)
        FFields[static_cast<size_t>(i)] = FQuery->FindField(Name(i));
}

TSQLiteRemindRow TSQLiteRemind::CurrentRow() const
{
    TSQLiteRemindRow row;
    for (int i = 0; i < RemindColumnCount; ++i) {
        // A column without a handle reads as NULL instead of being dereferenced.
        const TSQLiteFieldPtr& field = FFields[static_cast<size_t>(i)];
        row.Values[static_cast<size_t>(i)] = field ? field->Value() : QVariant();
    }
    return row;
}

// ---------------------------------------------------------------- loaders

void TSQLiteRemind::OpenWhere(const QString& condition, const QVariantMap& params)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Remind") + condition, params);
}

void TSQLiteRemind::Load()
{
    OpenWhere(QStringLiteral(" WHERE DeleteFlag = 0"));
}

void TSQLiteRemind::LoadAllRemind()
{
    OpenWhere({});
}

void TSQLiteRemind::LoadEmptyRemind()
{
    OpenWhere(QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteRemind::LoadSyncRemind()
{
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

void TSQLiteRemind::LoadRecycleRemind()
{
    OpenWhere(QStringLiteral(" WHERE DeleteFlag = 1 AND (ForeignType = 0 OR ForeignType IS NULL)"));
}

bool TSQLiteRemind::LoadRemind(const QString& remindID)
{
    OpenWhere(QStringLiteral(" WHERE RemindID = :RemindID"), {{QStringLiteral("RemindID"), remindID}});
    return !FQuery->IsEmpty();
}

void TSQLiteRemind::LoadRemind(const QStringList& remindIDs)
{
    // The query is opened inside the callback, while the temporary list holds the keys.
    TSQLiteKeyList::With(*FDMSQLite, RemindKeyList, remindIDs, [this](const QString& keys) {
        OpenWhere(QStringLiteral(" WHERE RemindID IN (") + keys + QLatin1Char(')'));
    });
}

qint64 TSQLiteRemind::Load(const std::function<void(const TSQLiteRemindRow&)>& perRow)
{
    return Stream(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Remind WHERE DeleteFlag = 0"), {},
                  [&perRow](Platform::TSqlStatement& st) {
                      TSQLiteRemindRow row;
                      // Values are taken from the statement by position, which works because
                      // FieldList names the columns in enum order. The handles in FFields belong
                      // to the open query and are not used here.
                      for (int i = 0; i < RemindColumnCount; ++i)
                          row.Values[static_cast<size_t>(i)] = st.ColumnValue(i);
                      perRow(row);
                  });
}

// ------------------------------------------------------- single-row writes

bool TSQLiteRemind::WriteRow(const TSQLiteRemindRow& row)
{
    static const QString update = UpdateRemindSQL();
    static const QString insert = InsertRemindSQL();
    const QVariantMap params = row.Params();
    // SQLite counts a matched row as changed even when every value stays the same, so 0 means that
    // no row has the key.
    if (Exec(update, params) > 0)
        return false;
    Exec(insert, params);
    return true;
}

void TSQLiteRemind::SaveRemindEdit(TSQLiteRemindRow& row, TEditFormState editFormState)
{
    CheckRemindKey(row[rcRemindID], FDMSQLite);
    Stamp(row, true);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    if (editFormState == efsEdit) {
        WriteRow(row);
    } else {
        static const QString insert = InsertRemindSQL();
        Exec(insert, row.Params());
    }
    transaction.Commit();
    // Comes after the commit: a save that throws leaves the change flag as it was.
    MarkClientDataChange();
}

void TSQLiteRemind::PostSQLite(TSQLiteRemindRow& row)
{
    CheckRemindKey(row[rcRemindID], FDMSQLite);
    Stamp(row, true);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    WriteRow(row);
    transaction.Commit();
    MarkClientDataChange();
}

void TSQLiteRemind::AssignedValue(const TSQLiteRemind& value)
{
    const TSQLiteRemindRow received = value.CurrentRow();
    CheckRemindKey(received[rcRemindID], FDMSQLite);
    TSQLiteRemindRow row;
    for (int i = 0; i < RemindColumnCount; ++i) {
        const QVariant& v = received.Values[static_cast<size_t>(i)];
        QVariant& target = row.Values[static_cast<size_t>(i)];
        switch (RemindColumns[i].Kind) {
        case K::Flag: target = QVariant(StoredAsLargeInt(v)); break;
        // Zero and negative seconds mean no date: 0 or -5 becomes NULL, 86400 stays 86400.
        // CreateDT and UpdateDT pass through here as well and are set again below.
        case K::Seconds: target = StoredAsLargeInt(v) > 0 ? QVariant(StoredAsLargeInt(v)) : QVariant(); break;
        default: target = v; break;
        }
    }
    // CreateDT as received, even when it lies before 1970.
    row[rcCreateDT] = received[rcCreateDT];
    // Comes last, so the received UpdateDT and ClientModify do not survive. With ClientModify 0
    // the row is not among those LoadSyncRemind opens.
    Stamp(row, false);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    WriteRow(row);
    transaction.Commit();
}

int TSQLiteRemind::DeleteRemind(const QString& remindID)
{
    // The row stays in the table: DeleteFlag 1 takes it out of Load, and ClientModify 1 puts it
    // among the rows LoadSyncRemind opens.
    const int changed = Exec(QStringLiteral("UPDATE Remind SET DeleteFlag = 1, UpdateDT = :UpdateDT, "
                                            "ClientModify = 1 WHERE RemindID = :RemindID"),
                             {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())},
                              {QStringLiteral("RemindID"), remindID}});
    MarkClientDataChange();
    return changed;
}

int TSQLiteRemind::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE Remind SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())}});
}
