/*
 * Reads and writes any of the contact detail tables from a column description, with ContactID as
 * the first column. A row is a list of values in column order, and the same order numbers the
 * parameters of the generated SQL, so value i is bound to parameter i + 1. Loaders open the query,
 * BindFields ties fields to columns and CurrentRow turns them back into a row. Single-row writes
 * go through Run on prepared statements kept per connection, trying an update before an insert;
 * only a save that is not an edit inserts at once.
 */
#include "contacts/store/SQLite.ContactTable.h"

#include "core/ClientDataChange.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"

#include <sqlcipher/sqlite3.h>

#include <array>
#include <map>
#include <memory>

namespace {

const QString ContactKeyList = QStringLiteral("ContactArgumentKeys");

// The statements of one table, every value a numbered parameter in column
// order (?1 is the key). The save's forms keep a row's CreateDT when the
// data has none, and stamp now on a new row without one.
struct TTableStatements {
    // Insert and Update store the values as given, a NULL CreateDT included, and serve WriteRow.
    // The two save forms serve SaveContactEdit.
    QString Insert;
    QString Update;
    QString SaveInsert;
    QString SaveUpdate;
};

// Derives the four statements from the column list. If CreateDT were column 4 and UpdateDT column
// 5, the save insert would hold COALESCE(?4, ?5) and the save update CreateDT = COALESCE(?4,
// CreateDT, ?5). UpdateDT carries the present time in a save, so it doubles as the fallback for a
// missing creation time.
TTableStatements MakeStatements(TContactTable table)
{
    const std::vector<TContactColumn> columns = ContactTableColumns(table);
    // Both positions are found in a pass of their own, because the CreateDT expression needs the
    // number of UpdateDT wherever that column stands. They count from 1, like SQL parameters.
    int createAt = 0;
    int updateAt = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].Name == QLatin1String("CreateDT"))
            createAt = int(i) + 1;
        if (columns[i].Name == QLatin1String("UpdateDT"))
            updateAt = int(i) + 1;
    }
    QStringList names;
    QStringList values;
    QStringList saveValues;
    QStringList sets;
    QStringList saveSets;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int n = int(i) + 1;
        const QString p = QStringLiteral("?%1").arg(n);
        names << columns[i].Name;
        values << p;
        if (n == createAt) {
            saveValues << QStringLiteral("COALESCE(?%1, ?%2)").arg(createAt).arg(updateAt);
        } else {
            saveValues << p;
        }
        // The key is left out of SET, since the WHERE clause already uses ?1 to find the row.
        if (n == 1)
            continue;
        sets << columns[i].Name + QStringLiteral(" = ") + p;
        if (n == createAt)
            saveSets << QStringLiteral("CreateDT = COALESCE(?%1, CreateDT, ?%2)").arg(createAt).arg(updateAt);
        else
            saveSets << columns[i].Name + QStringLiteral(" = ") + p;
    }
    const QString table_ = ContactTableName(table);
    const QString into = QStringLiteral("INSERT INTO ") + table_ + QStringLiteral(" (") +
                         names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (");
    const QString where = QStringLiteral(" WHERE ContactID = ?1");
    TTableStatements s;
    s.Insert = into + values.join(QStringLiteral(", ")) + QLatin1Char(')');
    s.SaveInsert = into + saveValues.join(QStringLiteral(", ")) + QLatin1Char(')');
    s.Update = QStringLiteral("UPDATE ") + table_ + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + where;
    s.SaveUpdate =
        QStringLiteral("UPDATE ") + table_ + QStringLiteral(" SET ") + saveSets.join(QStringLiteral(", ")) + where;
    return s;
}

const TTableStatements& Statements(TContactTable table)
{
    // Made once for all tables on first use and indexed by the enum value, so the texts stay the
    // same and can serve as keys in Prepared.
    static const std::array<TTableStatements, ctCount> all = [] {
        std::array<TTableStatements, ctCount> result;
        for (int t = 0; t < ctCount; ++t)
            result[size_t(t)] = MakeStatements(static_cast<TContactTable>(t));
        return result;
    }();
    return all[size_t(table)];
}

// The single-row writes of a whole-contact save run thousands of times on
// a handful of connections: their statements are prepared once per
// connection and kept. A kept statement whose connection was closed (or
// whose connection object is gone) refuses its first bind; it is then
// prepared anew.
Platform::TSqlStatement& Prepared(TDMSQLite* db, const QString& sql, const QVariant& firstValue)
{
    using TKey = std::pair<const void*, QString>;
    // The key pairs the connection's address with the SQL text, so two connections never share a
    // statement. The map has no lock, so calls must not overlap between threads.
    static std::map<TKey, std::unique_ptr<Platform::TSqlStatement>> kept;
    // Keys of connections long gone pile up in test runs; start afresh now
    // and then.
    if (kept.size() > 512)
        kept.clear();
    // Taken after the possible clear, which would have left it dangling. An empty slot is a
    // statement not yet prepared.
    std::unique_ptr<Platform::TSqlStatement>& slot = kept[TKey(&db->SQLiteConnection(), sql)];
    for (int attempt = 0;; ++attempt) {
        if (!slot)
            slot = std::make_unique<Platform::TSqlStatement>(db->Prepare(sql));
        try {
            slot->Bind(1, firstValue);
            return *slot;
        } catch (const Platform::TSqlError&) {
            // The first failure drops the kept statement and goes round once more with a new one.
            // A second failure comes from a statement just prepared, so the error is real and goes
            // to the caller.
            slot.reset();
            if (attempt > 0)
                throw;
        }
    }
}

// Returns the number of rows changed, which the callers use to choose between update and insert.
int Run(TDMSQLite* db, const QString& sql, const TContactRow& row)
{
    Platform::TSqlStatement& st = Prepared(db, sql, row.value(0));
    // Resets the statement on leaving, by exception too; SQLite refuses to bind to a statement
    // that is still in the middle of a run.
    const Platform::TSqlStatementReset reset(st);
    // Starts at 1 because Prepared has already bound value 0 as ?1. For a row of five values the
    // loop fills ?2 to ?5.
    for (int i = 1; i < row.size(); ++i)
        st.Bind(i + 1, row.at(i));
    return st.Execute();
}

} // namespace

TSQLiteContactTable::TSQLiteContactTable(TDMSQLite* dmSQLite, TContactTable table)
    : TSQLiteBase(dmSQLite), FTable(table), FColumns(ContactTableColumns(table))
{
    // BindFields and the stamping code use these positions unchecked, so a table described here
    // must have all three columns.
    FCreateIndex = ColumnIndex(QStringLiteral("CreateDT"));
    FUpdateIndex = ColumnIndex(QStringLiteral("UpdateDT"));
    FModifyIndex = ColumnIndex(QStringLiteral("ClientModify"));
}

// Ignores case and returns -1 for an unknown name.
int TSQLiteContactTable::ColumnIndex(const QString& name) const
{
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void TSQLiteContactTable::BindFields()
{
    // FFields runs parallel to FColumns, one entry per column, so a position found by ColumnIndex
    // is valid in both.
    FFields.assign(FColumns.size(), nullptr);
    for (size_t i = 0; i < FColumns.size(); ++i)
        FFields[i] = FQuery->FindField(FColumns[i].Name);
    FContactID = FFields[0];
    FCreateDT = FFields[size_t(FCreateIndex)];
    FUpdateDT = FFields[size_t(FUpdateIndex)];
    FClientModify = FFields[size_t(FModifyIndex)];
}

TSQLiteFieldPtr TSQLiteContactTable::Field(const QString& name) const
{
    const int i = ColumnIndex(name);
    // The second test covers the time before the first BindFields, when FFields is still empty.
    if (i < 0 || size_t(i) >= FFields.size())
        return nullptr;
    return FFields[size_t(i)];
}

// The row has full width even when nothing is bound; columns without a field stay invalid, that is
// NULL.
TContactRow TSQLiteContactTable::CurrentRow() const
{
    TContactRow row(int(FColumns.size()));
    for (size_t i = 0; i < FFields.size() && i < FColumns.size(); ++i)
        if (FFields[i])
            row[int(i)] = FFields[i]->Value();
    return row;
}

// Raises a constraint error that names the table and the database file, before any statement of
// the write runs.
void TSQLiteContactTable::CheckKey(const QString& contactID) const
{
    if (IsBlankStr(contactID))
        throw Platform::TSqlError(SQLITE_CONSTRAINT, QStringLiteral("A %1 row needs a contact key (database \"%2\")")
                                                         .arg(TableName(), FDMSQLite->DataBaseFileName()));
}

// ---------------------------------------------------------------- loaders

void TSQLiteContactTable::OpenWhere(const QString& condition, const QVariantMap& params)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + TableName() + condition, params);
}

void TSQLiteContactTable::LoadKeys(const QStringList& contactIDs)
{
    TSQLiteKeyList::With(*FDMSQLite, ContactKeyList, contactIDs, [this](const QString& keys) {
        // The query is opened inside the callback, since the text for the IN list is handed over
        // only there.
        OpenWhere(QStringLiteral(" WHERE ContactID IN (") + keys + QLatin1Char(')'));
    });
}

void TSQLiteContactTable::LoadAllRows()
{
    OpenWhere({});
}

qint64 TSQLiteContactTable::LoadAllRows(const std::function<void(const Platform::TSqlStatement&)>& perRow)
{
    // Rows go to perRow one at a time instead of into the query. The wrapper passes the statement
    // on as const.
    return Stream(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + TableName(), {},
                  [&perRow](Platform::TSqlStatement& st) { perRow(st); });
}

void TSQLiteContactTable::LoadEmptyRows()
{
    OpenWhere(QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteContactTable::LoadSyncRows()
{
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

// ------------------------------------------------------- single-row writes

void TSQLiteContactTable::SaveContactEdit(const TContactEditData& contactEdit)
{
    const QString key = contactEdit.ContactID();
    CheckKey(key);
    const qint64 now = GetNowSeconds();
    TContactRow row(int(FColumns.size()));
    for (size_t i = 0; i < FColumns.size(); ++i) {
        const TContactColumn& c = FColumns[i];
        QVariant& v = row[int(i)];
        if (int(i) == FUpdateIndex)
            v = QVariant(now);
        else if (int(i) == FModifyIndex)
            v = QVariant(qlonglong(1));
        else if (int(i) == FCreateIndex)
            v = TContactEditData::ToStored(cfCreateDT, contactEdit.Value(cfCreateDT));
        else if (i == 0)
            v = key;
        else
            v = TContactEditData::ToStored(static_cast<TContactField>(c.Field),
                                           contactEdit.Value(static_cast<TContactField>(c.Field)));
    }
    const TTableStatements& s = Statements(FTable);
    // The order of the test matters: only an edit tries the update, and it inserts when the
    // contact had no row in this table. In the other states the insert runs at once.
    if (contactEdit.EditFormState != efsEdit || Run(FDMSQLite, s.SaveUpdate, row) == 0)
        Run(FDMSQLite, s.SaveInsert, row);
    MarkClientDataChange();
}

void TSQLiteContactTable::WriteRow(const TContactRow& row, const QString& key)
{
    // Works on a copy fitted to the column count, so each parameter gets a value and the caller's
    // row keeps its own key.
    TContactRow values = row;
    values.resize(int(FColumns.size()));
    values[0] = key;
    const TTableStatements& s = Statements(FTable);
    // SQLite counts a matched row as changed even when its values stay the same, so 0 means that
    // no row has the key.
    if (Run(FDMSQLite, s.Update, values) == 0)
        Run(FDMSQLite, s.Insert, values);
}

// The caller's row is resized and stamped in place, and so shows what was stored. The change is
// marked only after the write succeeded.
void TSQLiteContactTable::PostSQLite(TContactRow& row)
{
    row.resize(int(FColumns.size()));
    const QString key = StoredAsString(row.at(0));
    CheckKey(key);
    row[FUpdateIndex] = QVariant(GetNowSeconds());
    row[FModifyIndex] = QVariant(qlonglong(1));
    WriteRow(row, key);
    MarkClientDataChange();
}

void TSQLiteContactTable::AssignedValue(const TSQLiteContactTable& value)
{
    AssignedValue(value, StoredAsString(value.CurrentRow().value(0)));
}

void TSQLiteContactTable::AssignedValue(const TSQLiteContactTable& value, const QString& targetContactID)
{
    CheckKey(targetContactID);
    // Values are taken by position, so value must be an object for the same table. Its key is
    // replaced in WriteRow by the target's, and CreateDT is copied as it stands.
    TContactRow row = value.CurrentRow();
    row.resize(int(FColumns.size()));
    row[FUpdateIndex] = QVariant(GetNowSeconds());
    row[FModifyIndex] = QVariant(qlonglong(0));
    WriteRow(row, targetContactID);
}

// Clears the flag on every flagged row in one statement, stamps them with the same time and
// returns how many there were.
int TSQLiteContactTable::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE ") + TableName() +
                    QStringLiteral(" SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())}});
}
