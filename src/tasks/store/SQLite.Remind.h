#pragma once
// TSQLiteRemind: the table class of Remind, the reminders of one account's
// task database: stand-alone ones (ForeignType 0, or NULL in rows older
// than that column) and those of a task (ForeignType 1, ForeignID the
// task's key); rows taken over from the older version also carry 2 and 3.
//
// Reading
// - Every loader opens the query on the full column list (FieldList, in the
//   table's column order) and binds one field handle per column (Field()).
//   The live rows can also be streamed, one row struct at a time.
// - Keys are never pasted into SQL: a single key is bound, a key list goes
//   through a temporary key list (core/SQLite.KeyList.h).
//
// Writing
// - Single-row local writes (SaveRemindEdit, PostSQLite, DeleteRemind) stamp
//   UpdateDT now and ClientModify 1 and raise the data centre's local-change
//   flag. The synchronisation copy AssignedValue stamps ClientModify 0 and
//   leaves the flag alone. A write never touches the query, so a caller may
//   write while it walks the rows it loaded.
// - A row is written under its key: updated, or inserted when no row has
//   the key (so saving a buffer whose row has disappeared puts it back).
//   An empty key raises.
//
// Nothing here announces anything. Main thread only.
#include "core/SQLite.Base.h"
#include "tasks/store/DataMgr.TaskDefine.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>

// The columns of Remind in table order.
enum TRemindColumn : int {
    rcRemindID, rcSubject, rcRemark, rcRemindType, rcRemindWithStart, rcRemindHour, rcRemindMinute, rcRemindCount,
    rcRemindInterval, rcIsForm, rcIsMusic, rcMusicFile, rcTime_RemindDT, rcTime_RemindDTLunar, rcDay_DayInterval,
    rcWeek_WeekInterval, rcWeek_Monday, rcWeek_Tuesday, rcWeek_Wednesday, rcWeek_Thursday, rcWeek_Friday,
    rcWeek_Saturday, rcWeek_Sunday, rcMonth_MonthInterval, rcMonth_MonthCirType, rcMonth_Day, rcMonth_DayLunar,
    rcMonth_WeekNum, rcMonth_WeekDay, rcYear_MonthCirType, rcYear_Month, rcYear_Day, rcYear_MonthDayLunar,
    rcYear_WeekNum, rcYear_WeekDay, rcRemindStartDate, rcRemindEndDate, rcDeleteFlag, rcCreateDT, rcUpdateDT,
    rcClientModify, rcForeignID, rcForeignType,
    RemindColumnCount
};

// How a column is stored and how the in-memory tables hold it.
enum class TRemindColumnKind {
    Key,     // NVARCHAR(36); a 36-character text field
    Text,    // NTEXT; a long text field
    Integer, // INT
    Flag,    // INT 0/1; a Boolean field (non-zero is true)
    Seconds, // BIGINT stored seconds or NULL; a date-time field
};

struct TRemindColumnInfo {
    const char* Name;
    TRemindColumnKind Kind;
};

const TRemindColumnInfo& RemindColumnInfo(int column);

// One Remind row as stored: NULL is an invalid QVariant, integers
// qlonglong, texts QString.
struct TSQLiteRemindRow {
    std::array<QVariant, RemindColumnCount> Values;

    QVariant& operator[](TRemindColumn column) { return Values[static_cast<size_t>(column)]; }
    const QVariant& operator[](TRemindColumn column) const { return Values[static_cast<size_t>(column)]; }
    // The values as named statement parameters (":RemindID" ...).
    QVariantMap Params() const;
};

class TSQLiteRemind : public TSQLiteBase {
public:
    explicit TSQLiteRemind(TDMSQLite* dmSQLite);

    // "RemindID, Subject, ..., ForeignType".
    static QString FieldList();

    // ------------------------------------------------------------ loaders
    void Load();               // DeleteFlag 0
    void LoadAllRemind();      // every row
    void LoadEmptyRemind();    // no row, every column
    void LoadSyncRemind();     // ClientModify 1
    // Stand-alone reminders in the recycle bin: DeleteFlag 1 and ForeignType
    // 0 or NULL (rows older than that column are stand-alone too).
    void LoadRecycleRemind();
    // True when a row has the key (keys compare exactly).
    bool LoadRemind(const QString& remindID);
    // The rows of the listed keys; an empty list leaves the query as it was.
    void LoadRemind(const QStringList& remindIDs);
    // The live rows (DeleteFlag 0), streamed in table order; returns their
    // number. Nothing is kept between rows.
    qint64 Load(const std::function<void(const TSQLiteRemindRow&)>& perRow);

    // The query's current row.
    TSQLiteRemindRow CurrentRow() const;
    // The field handle of a column after an open.
    const TSQLiteFieldPtr& Field(TRemindColumn column) const { return FFields[static_cast<size_t>(column)]; }

    // -------------------------------------------------- single-row writes
    // Writes a buffer's row: efsEdit updates the row of its key (inserting
    // it when it has gone), efsNew inserts (a second insert of one key fails
    // on the primary key). UpdateDT becomes now and ClientModify 1 (the row
    // is updated); CreateDT and every other column are written as given.
    void SaveRemindEdit(TSQLiteRemindRow& row, TEditFormState editFormState);
    // Stamps the row (UpdateDT now, ClientModify 1), writes it under its key
    // and raises the local-change flag.
    void PostSQLite(TSQLiteRemindRow& row);
    // The synchronisation copy of the current row of value's query, written
    // under its key: columns as received (0/1 columns as integers), the
    // once-only date, start and end dates kept when above 0 and NULL
    // otherwise, CreateDT as received, UpdateDT now, ClientModify 0.
    void AssignedValue(const TSQLiteRemind& value);
    // Moves the row to the recycle bin (DeleteFlag 1, stamped) and raises the
    // flag; returns the number of rows changed (0 for an unknown key).
    int DeleteRemind(const QString& remindID);
    // After an upload: every row with ClientModify 1 gets 0 and UpdateDT now.
    int UpdateClientModifyFalse();

protected:
    void BindFields() override;

private:
    void OpenWhere(const QString& condition, const QVariantMap& params = {});
    // Update, or insert when no row has the key; true when it inserted.
    bool WriteRow(const TSQLiteRemindRow& row);

    std::array<TSQLiteFieldPtr, RemindColumnCount> FFields;
};
