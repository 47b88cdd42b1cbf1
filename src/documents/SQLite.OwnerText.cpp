/*
 * Builds the SQL of a one-text-per-owner table once from its names, then runs it for reading and
 * writing. Loads append a condition to one shared SELECT, open the object's query and read rows
 * through the field handles bound to it. Writes leave that query alone: they try an update first
 * and insert only when it changed no row. Local saves bind by position through WriteWith, while
 * whole rows go by parameter name through StampAndWrite. Both ways depend on the fixed column
 * order, so positions 0 to 6 mean the same in the column list, the handles and the values.
 */
#include "documents/SQLite.OwnerText.h"

#include "core/ClientDataChange.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"

#include <sqlcipher/sqlite3.h>

namespace {

// Each column is bound to a parameter of its own name: columns A and B give "A = :A, B = :B".
QString OwnerTextAssignments(const QStringList& columns)
{
    QStringList sets;
    for (const QString& column : columns)
        sets << column + QStringLiteral(" = :") + column;
    return sets.join(QStringLiteral(", "));
}

} // namespace

TOwnerTextTable::TOwnerTextTable(const QString& table, const std::array<const char*, 3>& columns,
                                 const QString& keyList, const QString& noun, const char* ownerNoun)
    : FTable(table), FKeyList(keyList), FNoun(noun), FOwnerNoun(ownerNoun)
{
    for (const char* column : columns)
        FColumns << QLatin1String(column);
    FColumns << QStringLiteral("DeleteFlag") << QStringLiteral("CreateDT") << QStringLiteral("UpdateDT")
             << QStringLiteral("ClientModify");
    FFieldList = FColumns.join(QStringLiteral(", "));
    FSelect = QStringLiteral("SELECT ") + FFieldList + QStringLiteral(" FROM ") + table;
    FInsert = TSQLiteBase::InsertRowStatement(table, FColumns);
    FUpdate = TSQLiteBase::UpdateRowStatement(table, FColumns);
    // Limits an update to one row: with rows 4 and 9 for an owner, only 4 is written. For an owner
    // without rows the subquery yields NULL, which equals no rowid, so the update changes nothing
    // and the caller goes on to insert.
    const QString& owner = FColumns.at(1);
    const QString firstRowOfOwner = QStringLiteral("(SELECT rowid FROM ") + table + QStringLiteral(" WHERE ") + owner +
                                    QStringLiteral(" = :") + owner + QStringLiteral(" ORDER BY rowid LIMIT 1)");
    // The parameters in this order: the text, :Now, the owner.
    FSaveUpdate = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + FColumns.at(2) +
                  QStringLiteral(" = :") + FColumns.at(2) +
                  QStringLiteral(", UpdateDT = :Now, ClientModify = 1 WHERE rowid = ") + firstRowOfOwner;
    // OR REPLACE: the received key is the text's key from now on, and a
    // row of another owner that held it is the stale copy.
    FAssignUpdate = QStringLiteral("UPDATE OR REPLACE ") + table + QStringLiteral(" SET ") +
                    OwnerTextAssignments(FColumns) + QStringLiteral(" WHERE rowid = ") + firstRowOfOwner;
    // Works on a copy, so FInsert stays a plain INSERT for local writes. The replacement is
    // textual and case-sensitive, and so relies on the exact spelling "INSERT INTO".
    FAssignInsert = QString(FInsert).replace(QStringLiteral("INSERT INTO"), QStringLiteral("INSERT OR REPLACE INTO"));
}

QVariantMap TOwnerTextTable::Params(const TOwnerTextValues& values) const
{
    QVariantMap params;
    for (size_t i = 0; i < values.size(); ++i)
        params.insert(FColumns.at(qsizetype(i)), values[i]);
    return params;
}

TSQLiteOwnerText::TSQLiteOwnerText(TDMSQLite* dmSQLite, const TOwnerTextTable& table,
                                   const std::array<TSQLiteFieldPtr*, 7>& fields)
    : TSQLiteBase(dmSQLite), FTable(table), FFields(fields)
{
}

TSQLiteOwnerText::~TSQLiteOwnerText() = default;

// FFields points at the handles of the derived class, so assigning through it refreshes that
// class's own members.
void TSQLiteOwnerText::BindFields()
{
    for (size_t i = 0; i < FFields.size(); ++i)
        *FFields[i] = FQuery->FindField(FTable.FColumns.at(qsizetype(i)));
}

TOwnerTextValues TSQLiteOwnerText::CurrentValues() const
{
    TOwnerTextValues values;
    for (size_t i = 0; i < FFields.size(); ++i) {
        // A null handle is skipped and leaves its value an invalid QVariant, which stands for
        // NULL.
        if (const TSQLiteFieldPtr& field = *FFields[i])
            values[i] = field->Value();
    }
    return values;
}

void TSQLiteOwnerText::CheckKey(const QVariant& key, const char* what) const
{
    // With the noun "A task summary" and the owner noun "a task key" the message begins "A task
    // summary needs a task key". All arguments go into one arg call, so a percent sign in the file
    // name is not taken for a placeholder.
    if (StoredIsNull(key) || IsBlankStr(StoredAsString(key)))
        throw Platform::TSqlError(SQLITE_CONSTRAINT, QStringLiteral("%1 needs %2 (database \"%3\")")
                                                         .arg(FTable.FNoun, QLatin1String(what),
                                                              FDMSQLite ? FDMSQLite->DataBaseFileName() : QString()));
}

// ------------------------------------------------------------------ loads

void TSQLiteOwnerText::OpenWhere(const QString& condition, const QVariantMap& params)
{
    // The condition is appended directly after the table name, so one that is not empty must start
    // with a space.
    Open(FTable.FSelect + condition, params);
}

bool TSQLiteOwnerText::LoadOwner(const QString& ownerID)
{
    const QString& owner = FTable.FColumns.at(1);
    OpenWhere(QStringLiteral(" WHERE ") + owner + QStringLiteral(" = :") + owner + QStringLiteral(" ORDER BY rowid"),
              {{owner, ownerID}});
    return !FQuery->IsEmpty();
}

QString TSQLiteOwnerText::FirstText(const QString& ownerID)
{
    if (!LoadOwner(ownerID))
        return QString();
    FQuery->First();
    return StoredAsString(CurrentValues()[2]);
}

void TSQLiteOwnerText::LoadOwners(const QStringList& ownerIDs)
{
    // The query opens inside the callback, where the key list's SQL is at hand. Rows of different
    // owners may interleave; the first one met for an owner is its text.
    TSQLiteKeyList::With(*FDMSQLite, FTable.FKeyList, ownerIDs, [this](const QString& keys) {
        OpenWhere(QStringLiteral(" WHERE ") + FTable.FColumns.at(1) + QStringLiteral(" IN (") + keys +
                  QStringLiteral(") ORDER BY rowid"));
    });
}

void TSQLiteOwnerText::LoadAll()
{
    OpenWhere({});
}

void TSQLiteOwnerText::LoadEmpty()
{
    // Matches no row, yet still opens the query with every column.
    OpenWhere(QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteOwnerText::LoadSync()
{
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

// ----------------------------------------------------------------- writes

void TSQLiteOwnerText::SaveOwnerText(const QString& ownerID, const QByteArray& text)
{
    CheckKey(ownerID, FTable.FOwnerNoun);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    Platform::TSqlStatement update = Prepare(FTable.FSaveUpdate);
    Platform::TSqlStatement insert = Prepare(FTable.FInsert);
    WriteWith(update, insert, ownerID, text, GetNowSeconds(), false);
    transaction.Commit();
    // Raised only after the commit, so a write that throws leaves the flag as it was.
    MarkClientDataChange();
}

void TSQLiteOwnerText::WriteOwnerText(const QString& ownerID, const QByteArray& text, qint64 now, bool knownNew)
{
    if (!FWriteUpdate) {
        FWriteUpdate = std::make_unique<Platform::TSqlStatement>(Prepare(FTable.FSaveUpdate));
        FWriteInsert = std::make_unique<Platform::TSqlStatement>(Prepare(FTable.FInsert));
    }
    WriteWith(*FWriteUpdate, *FWriteInsert, ownerID, text, now, knownNew);
}

void TSQLiteOwnerText::WriteWith(Platform::TSqlStatement& update, Platform::TSqlStatement& insert,
                                 const QString& ownerID, const QByteArray& text, qint64 now, bool knownNew)
{
    CheckKey(ownerID, FTable.FOwnerNoun);
    // With knownNew true nothing looks for an existing row, so a wrong true would add a second row
    // for the owner.
    if (!knownNew) {
        update.Reset();
        // Positions follow the first appearance of the parameters in FSaveUpdate; reordering that
        // statement means renumbering these.
        update.BindTextBytes(1, text);
        update.BindInt64(2, now);
        update.BindText(3, ownerID);
        // SQLite counts a matched row as changed even when the new text equals the old, so 0 means
        // that the owner has no row.
        const int changed = update.Execute();
        update.Reset();
        if (changed != 0)
            return;
    }
    // The parameters in the order of the columns.
    insert.Reset();
    insert.BindText(1, NewGUIDKey());
    insert.BindText(2, ownerID);
    insert.BindTextBytes(3, text);
    insert.BindInt64(4, 0);
    insert.BindInt64(5, now);
    insert.BindInt64(6, now);
    insert.BindInt64(7, 1);
    insert.Execute();
    insert.Reset();
}

void TSQLiteOwnerText::PostValues(TOwnerTextValues& values)
{
    StampAndWrite(values, 1, FTable.FUpdate, FTable.FInsert);
    MarkClientDataChange();
}

void TSQLiteOwnerText::AssignValues(TOwnerTextValues values)
{
    // For an owner whose first row has key K1, a received K2 rewrites that row to K2 instead of
    // adding one. The values are a copy, so the stamps don't reach the caller.
    StampAndWrite(values, 0, FTable.FAssignUpdate, FTable.FAssignInsert);
}

void TSQLiteOwnerText::StampAndWrite(TOwnerTextValues& values, qint64 clientModify, const QString& update,
                                     const QString& insert)
{
    // Checked before stamping, so a refused row leaves the values untouched.
    CheckKey(values[0], "a key");
    values[5] = QVariant(GetNowSeconds());
    values[6] = QVariant(clientModify);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // Must follow the stamps, since the parameters copy the values as they are now.
    const QVariantMap params = FTable.Params(values);
    if (Exec(update, params) == 0)
        Exec(insert, params);
    transaction.Commit();
}

int TSQLiteOwnerText::ClearClientModify()
{
    // Rows already at 0 fall outside the condition and keep their UpdateDT.
    return Exec(QStringLiteral("UPDATE ") + FTable.FTable +
                    QStringLiteral(" SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())}});
}
