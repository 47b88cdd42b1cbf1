#pragma once
// TSQLiteContactTable: what the eight table classes of a contact
// (TSQLiteContactMain ... TSQLiteContactMK66) share. Each class is this
// over its table of contacts/store/ContactDefine.h; its column list is that
// table's, and every statement selects all of it.
//
// Reading
// - Loads open the query (Query()); Field(name) gives a column's handle,
//   FContactID and the stamps have their own. Keys are bound; a key list
//   goes through a temporary key list (core/SQLite.KeyList.h), so it has
//   no length limit and any text is a key. LoadAll also streams.
//
// Writing
// - The single-row writes never touch the query, so a caller may write
//   while it walks what it loaded. Each is one statement, or an UPDATE
//   followed by an INSERT when the UPDATE found no row: they run inside the
//   caller's transaction when there is one (the whole-contact save holds
//   one, TSQLiteContact::SaveContactEdit).
// - Local writes (SaveContactEdit, PostSQLite) stamp UpdateDT now and
//   ClientModify 1 and raise the data centre's local-change flag
//   (MarkClientDataChange); AssignedValue, the synchronisation copy, stamps
//   ClientModify 0 and leaves the flag alone.
// - Dates are stored as they are: NULL is the only "no date"; a date
//   before 1970 is stored as negative seconds.
//
// Main thread only. Nothing is cached between calls.
#include "contacts/store/ContactDefine.h"
#include "contacts/store/ContactEditData.h"
#include "core/SQLite.Base.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <vector>

// One row of a contact table as stored, in the table's column order: NULL
// is an invalid QVariant, integers qlonglong, texts QString.
using TContactRow = QVector<QVariant>;

class TSQLiteContactTable : public TSQLiteBase {
public:
    TSQLiteContactTable(TDMSQLite* dmSQLite, TContactTable table);

    TContactTable Table() const { return FTable; }
    QString TableName() const { return ContactTableName(FTable); }
    // The table's column names joined by ", ".
    QString FieldList() const { return ContactFieldList(FTable); }
    const std::vector<TContactColumn>& Columns() const { return FColumns; }
    // The position of a column in the table's list; -1 when it has none.
    int ColumnIndex(const QString& name) const;

    // The handle of a column of the open query; nullptr when none.
    TSQLiteFieldPtr Field(const QString& name) const;
    // The query's current row (NULL for a column it lacks).
    TContactRow CurrentRow() const;

    // ------------------------------------------------------------ loaders
    // The rows of the listed keys; an empty list leaves the query as it was.
    void LoadKeys(const QStringList& contactIDs);
    void LoadAllRows();
    // Every row, streamed in the table's column order; returns their number.
    qint64 LoadAllRows(const std::function<void(const Platform::TSqlStatement&)>& perRow);
    void LoadEmptyRows(); // no row, every column
    void LoadSyncRows();  // ClientModify 1

    // -------------------------------------------------- single-row writes
    // Writes this table's row of the contact: efsNew inserts (a second
    // insert of one key fails on the primary key), efsEdit updates and
    // inserts the row when the contact has none here. Every column from
    // the data (CreateDT: the data's, else the row's own, else now);
    // UpdateDT now, ClientModify 1. A blank key raises.
    void SaveContactEdit(const TContactEditData& contactEdit);
    // Stamps the row (UpdateDT now, ClientModify 1; the row is updated),
    // writes it under its key (update, or insert when the key is new) and
    // raises the local-change flag. A blank key raises.
    void PostSQLite(TContactRow& row);
    // The synchronisation copy of value's current row, every column as
    // stored, CreateDT as received, UpdateDT now, ClientModify 0:
    // - onto an appended row: written under value's key (update, or
    //   insert when the key is new);
    // - onto the row of targetContactID (a row the caller put into edit
    //   state): that row takes the values and keeps its own key.
    void AssignedValue(const TSQLiteContactTable& value);
    void AssignedValue(const TSQLiteContactTable& value, const QString& targetContactID);
    // After an upload: every row with ClientModify 1 gets 0 and UpdateDT
    // now. Returns the number of rows.
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FContactID, FCreateDT, FUpdateDT, FClientModify;

protected:
    void BindFields() override;
    void OpenWhere(const QString& condition, const QVariantMap& params = {});
    // Writes the row under key: update, or insert when there is no row.
    void WriteRow(const TContactRow& row, const QString& key);
    void CheckKey(const QString& contactID) const;

private:
    TContactTable FTable;
    std::vector<TContactColumn> FColumns;
    std::vector<TSQLiteFieldPtr> FFields;
    int FCreateIndex = -1;
    int FUpdateIndex = -1;
    int FModifyIndex = -1;
};
