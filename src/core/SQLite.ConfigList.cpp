/*
 * Stores ordered lists, one per type, in a single table and brings a saved list in line by writing
 * only the rows that differ. The loaders open the inherited query, after which BindFields() sets
 * the handles that LoadValues() and AssignedValue() read. SaveValues() works through statements of
 * its own, so the query keeps showing the earlier rows until something is loaded again.
 * ClientModify links the parts: local saves set it, LoadSyncRows() selects by it, and
 * AssignedValue() and UpdateClientModifyFalse() clear it.
 */
#include "core/SQLite.ConfigList.h"

#include "core/ClientDataChange.h"
#include "core/SQLite.FieldValue.h"
#include "core/TextTools.h"

#include <algorithm>
#include <vector>

namespace {

// Shared by LoadValues() and SaveValues(), so both meet the rows in the same order. It needs :type
// bound and also lets through rows with DeleteFlag 1, which each caller handles itself.
const QString& ListOrder()
{
    static const QString order = QStringLiteral(" WHERE ConfigType = :type ORDER BY OrderIndex ASC, rowid");
    return order;
}

} // namespace

TSQLiteConfigList::TSQLiteConfigList(TDMSQLite* dmSQLite, const QString& table)
    : TSQLiteBase(dmSQLite), FTable(table), FKeyColumn(table + QStringLiteral("ID"))
{
}

// The order matters: the INSERT statements in SaveValues() and AssignedValue() list their VALUES
// by position against these eight columns.
QString TSQLiteConfigList::FieldList() const
{
    return FKeyColumn +
           QStringLiteral(", ConfigType, ConfigValue, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify");
}

void TSQLiteConfigList::BindFields()
{
    FConfigID = FQuery->FindField(FKeyColumn);
    FConfigType = FQuery->FindField(QStringLiteral("ConfigType"));
    FConfigValue = FQuery->FindField(QStringLiteral("ConfigValue"));
    FOrderIndex = FQuery->FindField(QStringLiteral("OrderIndex"));
    FDeleteFlag = FQuery->FindField(QStringLiteral("DeleteFlag"));
    FCreateDT = FQuery->FindField(QStringLiteral("CreateDT"));
    FUpdateDT = FQuery->FindField(QStringLiteral("UpdateDT"));
    FClientModify = FQuery->FindField(QStringLiteral("ClientModify"));
}

void TSQLiteConfigList::LoadAllRows()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable + QStringLiteral(" ORDER BY rowid"));
}

// The condition is never true, so the fields are bound but there is no current row; an
// AssignedValue() that follows therefore inserts.
void TSQLiteConfigList::LoadEmptyRows()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable + QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteConfigList::LoadSyncRows()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable + QStringLiteral(" WHERE ClientModify = 1 ORDER BY rowid"));
}

QStringList TSQLiteConfigList::LoadValues(int configType)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable + ListOrder(),
         {{QStringLiteral("type"), configType}});
    QStringList values;
    // Leaves the cursor behind the last row, so the query has no current row after this call.
    for (FQuery->First(); !FQuery->Eof(); FQuery->Next())
        if (FDeleteFlag->AsInteger() == 0)
            values << FConfigValue->AsString();
    return values;
}

void TSQLiteConfigList::SaveValues(int type, const QStringList& values)
{
    struct TEntry {
        QString Key;
        QString Value;
        bool Live = false;
        // False for a NULL or text OrderIndex. SQLite reads NULL as integer 0, so without this
        // flag such a row at place 0 would look correctly numbered and never get its number.
        bool OrderInteger = false;
        qint64 Order = 0;
        // The place the list gives it, -1: none.
        qsizetype Place = -1;
    };
    // Read once, so all rows written by one save carry the same stamp.
    const qint64 now = GetNowSeconds();

    // Opened before the rows are read, so that the comparison and the writes it leads to belong to
    // one unit.
    TDMSQLiteTransaction transaction(*FDMSQLite);
    std::vector<TEntry> entries;
    Stream(QStringLiteral("SELECT ") + FKeyColumn + QStringLiteral(", ConfigValue, IFNULL(DeleteFlag, 0), OrderIndex FROM ") +
               FTable + ListOrder(),
           {{QStringLiteral("type"), type}}, [&](Platform::TSqlStatement& row) {
               entries.push_back({row.ColumnText(0), row.ColumnText(1), row.ColumnInt64(2) == 0,
                                  row.ColumnType(3) == Platform::TSqlStatement::SqlInteger, row.ColumnInt64(3)});
           });
    // Each value takes the row of its text: a live one first, else one taken
    // off the list before (in its stored letter case); a new text gets a new
    // row. A text listed twice keeps its later place.
    std::vector<TEntry> added;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString& value = values.at(i);
        const auto same = [&](const TEntry& e) { return SameText(e.Value, value); };
        // The live row must be tried first. With "Home" removed and "home" live, saving "HOME"
        // keeps "home"; a single search could revive "Home" and then mark "home" as removed.
        auto found = std::find_if(entries.begin(), entries.end(), [&](const TEntry& e) { return e.Live && same(e); });
        if (found == entries.end())
            found = std::find_if(entries.begin(), entries.end(), same);
        if (found != entries.end()) {
            // A repeated text overwrites its earlier place and leaves a gap. With "A" stored,
            // saving A, b, a gives "A" place 0 and then 2, so the list ends as b at 1 and A at 2.
            found->Place = i;
            continue;
        }
        // Repeats among new texts are not in entries, so they are looked for here; otherwise x, X
        // would insert two rows. The one row keeps the first spelling, "x", with place 1.
        const auto twice = std::find_if(added.begin(), added.end(), same);
        if (twice != added.end()) {
            twice->Place = i;
            continue;
        }
        added.push_back({NewGUIDKey(), value, true, true, 0, i});
    }

    // Only the rows whose place or presence changes are written: a list
    // saved as it was leaves the table as it was.
    Platform::TSqlStatement revive = Prepare(
        QStringLiteral("UPDATE ") + FTable +
        QStringLiteral(" SET OrderIndex = :order, DeleteFlag = 0, UpdateDT = :now, ClientModify = 1 WHERE ") +
        FKeyColumn + QStringLiteral(" = :id"));
    Platform::TSqlStatement remove =
        Prepare(QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET DeleteFlag = 1, UpdateDT = :now, ClientModify = 1 "
                                                                    "WHERE ") +
                FKeyColumn + QStringLiteral(" = :id"));
    // :now appears twice but is one parameter in SQLite, so a single binding fills both CreateDT
    // and UpdateDT.
    Platform::TSqlStatement append = Prepare(QStringLiteral("INSERT INTO ") + FTable + QStringLiteral(" (") + FieldList() +
                                             QStringLiteral(") VALUES (:id, :type, :value, :order, 0, :now, :now, 1)"));
    int written = 0;
    for (const TEntry& entry : entries) {
        if (entry.Place >= 0) {
            // With A, B, C stored at 0, 1, 2, saving A, C skips A here, moves C to 1 and marks B
            // as removed: two writes.
            if (entry.Live && entry.OrderInteger && entry.Order == entry.Place)
                continue;
            // SQLite refuses new bindings on a statement that has run until it is reset, so the
            // reset comes before the binding in each round.
            revive.Reset();
            revive.BindAll(QVariantMap{{QStringLiteral("order"), entry.Place}, {QStringLiteral("now"), now},
                                       {QStringLiteral("id"), entry.Key}});
            revive.Execute();
            ++written;
        } else if (entry.Live) {
            remove.Reset();
            remove.BindAll(QVariantMap{{QStringLiteral("now"), now}, {QStringLiteral("id"), entry.Key}});
            remove.Execute();
            ++written;
        }
    }
    for (const TEntry& entry : added) {
        append.Reset();
        append.BindAll(QVariantMap{{QStringLiteral("id"), entry.Key}, {QStringLiteral("type"), type},
                                   {QStringLiteral("value"), entry.Value}, {QStringLiteral("order"), entry.Place},
                                   {QStringLiteral("now"), now}});
        append.Execute();
        ++written;
    }
    transaction.Commit();
    // Comes after the commit, so a save that raises, or one that wrote nothing, does not mark the
    // data as changed.
    if (written > 0)
        MarkClientDataChange();
}

void TSQLiteConfigList::AssignedValue(const TSQLiteConfigList& source)
{
    // Taken from the row at source's cursor, so source must stand on a row. A column its query
    // lacks is written as empty text or 0.
    const QVariantMap params{
        {QStringLiteral("id"), FieldValue(source.FConfigID).toString()},
        {QStringLiteral("type"), source.FConfigType ? source.FConfigType->AsLargeInt() : qint64(0)},
        {QStringLiteral("value"), FieldValue(source.FConfigValue).toString()},
        {QStringLiteral("order"), source.FOrderIndex ? source.FOrderIndex->AsLargeInt() : qint64(0)},
        {QStringLiteral("deleted"), source.FDeleteFlag ? source.FDeleteFlag->AsLargeInt() : qint64(0)},
        {QStringLiteral("created"), source.FCreateDT ? source.FCreateDT->AsLargeInt() : qint64(0)},
        {QStringLiteral("now"), GetNowSeconds()},
    };
    const bool onRow = FQuery->Active() && !FQuery->Eof() && FConfigID;
    TDMSQLiteTransaction transaction(*FDMSQLite);
    int written = 0;
    if (onRow) {
        QVariantMap update = params;
        // The old key gets a parameter of its own, because the same statement sets the key column
        // to the received :id.
        update.insert(QStringLiteral("target"), FConfigID->AsString());
        written = Exec(QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET ") + FKeyColumn +
                           QStringLiteral(" = :id, ConfigType = :type, ConfigValue = :value, OrderIndex = :order, "
                                          "DeleteFlag = :deleted, CreateDT = :created, UpdateDT = :now, "
                                          "ClientModify = 0 WHERE ") +
                           FKeyColumn + QStringLiteral(" = :target"),
                       update);
    }
    // Zero means either that there was no current row or that the row it names is no longer in the
    // table; both end in an insert.
    if (written == 0)
        Exec(QStringLiteral("INSERT INTO ") + FTable + QStringLiteral(" (") + FieldList() +
                 QStringLiteral(") VALUES (:id, :type, :value, :order, :deleted, :created, :now, 0)"),
             params);
    transaction.Commit();
}

// The flag is the only condition, so rows of every list type are cleared and stamped together.
// LoadSyncRows() then finds nothing until a later save sets the flag again.
int TSQLiteConfigList::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE ") + FTable +
                    QStringLiteral(" SET UpdateDT = :now, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("now"), GetNowSeconds()}});
}
