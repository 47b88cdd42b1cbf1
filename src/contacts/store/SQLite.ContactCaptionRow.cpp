/*
 * Builds the SQL for a caption table from the table name and caption columns given at
 * construction. AllColumns fixes one column order, which the selects, the inserts and the reads by
 * position share. LoadRow and SaveRow work on the row with the lowest rowid and insert it when the
 * table is empty. SaveRow leaves ClientModify at 1, so that LoadSyncRows finds the row;
 * AssignedValue and UpdateClientModifyFalse set it to 0, which takes rows out of that selection.
 */
#include "contacts/store/SQLite.ContactCaptionRow.h"

#include "core/ClientDataChange.h"
#include "core/TextTools.h"

TSQLiteContactCaptionRow::TSQLiteContactCaptionRow(TDMSQLite* dmSQLite, const QString& table,
                                                   const QStringList& captionColumns)
    : TSQLiteBase(dmSQLite), FTable(table), FKeyColumn(table + QStringLiteral("ID")), FCaptionColumns(captionColumns)
{
}

// The key comes first and the captions follow from position 1, which LoadRow and AssignedValue
// rely on when they read by 1 + i. With two captions the key is 0, the captions are 1 and 2, and
// the stamps are 3 to 5. A column put before the captions would shift those reads.
QStringList TSQLiteContactCaptionRow::AllColumns() const
{
    QStringList columns{FKeyColumn};
    columns << FCaptionColumns << QStringLiteral("CreateDT") << QStringLiteral("UpdateDT")
            << QStringLiteral("ClientModify");
    return columns;
}

QString TSQLiteContactCaptionRow::FieldList() const
{
    return AllColumns().join(QStringLiteral(", "));
}

void TSQLiteContactCaptionRow::BindFields()
{
    FKey = FQuery->FindField(FKeyColumn);
    FCreateDT = FQuery->FindField(QStringLiteral("CreateDT"));
    FUpdateDT = FQuery->FindField(QStringLiteral("UpdateDT"));
    FClientModify = FQuery->FindField(QStringLiteral("ClientModify"));
}

void TSQLiteContactCaptionRow::LoadAllRows()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable + QStringLiteral(" ORDER BY rowid"));
}

void TSQLiteContactCaptionRow::LoadEmptyRows()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable + QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteContactCaptionRow::LoadSyncRows()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable +
         QStringLiteral(" WHERE ClientModify = 1 ORDER BY rowid"));
}

QVariantMap TSQLiteContactCaptionRow::CaptionParams(const QStringList& captions) const
{
    QVariantMap params;
    // An empty caption is stored as the empty text, never as NULL.
    for (qsizetype i = 0; i < FCaptionColumns.size(); ++i) {
        // value(i) gives a null string past the end of the list, so a short list fills the
        // remaining columns with the empty text. Captions beyond the last column are ignored.
        const QString caption = captions.value(i);
        params.insert(FCaptionColumns[i], caption.isNull() ? QString(QLatin1String("")) : caption);
    }
    return params;
}

TContactCaptionRecord TSQLiteContactCaptionRow::LoadRow(const QStringList& defaults)
{
    const QString first = QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable +
                          QStringLiteral(" ORDER BY rowid LIMIT 1");
    Open(first);
    if (FQuery->IsEmpty()) {
        QVariantMap params = CaptionParams(defaults);
        const qint64 now = GetNowSeconds();
        params.insert(FKeyColumn, NewGUIDKey());
        params.insert(QStringLiteral("CreateDT"), now);
        params.insert(QStringLiteral("UpdateDT"), now);
        params.insert(QStringLiteral("ClientModify"), 1);
        Exec(InsertRowStatement(FTable, AllColumns()), params);
        // Opened again so that the key and captions below are read from the row just stored, by
        // the same path as for a row that was already there.
        Open(first);
    }
    TContactCaptionRecord record;
    FQuery->First();
    record.Key = FKey->AsString();
    for (int i = 0; i < FCaptionColumns.size(); ++i)
        record.Captions << FQuery->CurrentValue(1 + i).toString();
    return record;
}

void TSQLiteContactCaptionRow::SaveRow(const TContactCaptionRecord& value)
{
    QVariantMap params = CaptionParams(value.Captions);
    const qint64 now = GetNowSeconds();
    params.insert(QStringLiteral("UpdateDT"), now);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    QStringList sets;
    for (const QString& column : FCaptionColumns)
        sets << column + QStringLiteral(" = :") + column;
    const int written =
        Exec(QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                 QStringLiteral(", UpdateDT = :UpdateDT, ClientModify = 1 WHERE rowid = (SELECT MIN(rowid) FROM ") +
                 FTable + QLatin1Char(')'),
             params);
    // In an empty table MIN(rowid) is NULL, the comparison matches nothing and no row is updated.
    // The key, CreateDT and ClientModify are added to the parameters here because the UPDATE does
    // not name them: an existing row keeps its key and creation time.
    if (written == 0) {
        params.insert(FKeyColumn, IsBlankStr(value.Key) ? NewGUIDKey() : value.Key);
        params.insert(QStringLiteral("CreateDT"), now);
        params.insert(QStringLiteral("ClientModify"), 1);
        Exec(InsertRowStatement(FTable, AllColumns()), params);
    }
    transaction.Commit();
    // Raised after the commit, so a save that raises an error does not announce a change.
    MarkClientDataChange();
}

// Copies the row on which the source's query stands over the row on which this object's own query
// stands, key included. Both positions are therefore input, and the source has to be open on a
// row.
void TSQLiteContactCaptionRow::AssignedValue(const TSQLiteContactCaptionRow& source)
{
    const TSQLiteQuery& from = *source.FQuery;
    QStringList captions;
    for (int i = 0; i < FCaptionColumns.size(); ++i)
        captions << from.CurrentValue(1 + i).toString();
    QVariantMap params = CaptionParams(captions);
    params.insert(FKeyColumn, source.FKey ? source.FKey->AsString() : QString());
    params.insert(QStringLiteral("CreateDT"), source.FCreateDT ? source.FCreateDT->AsLargeInt() : qint64(0));
    params.insert(QStringLiteral("UpdateDT"), GetNowSeconds());
    params.insert(QStringLiteral("ClientModify"), 0);
    const bool onRow = FQuery->Active() && !FQuery->Eof() && FKey;
    TDMSQLiteTransaction transaction(*FDMSQLite);
    int written = 0;
    if (onRow) {
        QStringList sets{FKeyColumn + QStringLiteral(" = :") + FKeyColumn};
        for (const QString& column : FCaptionColumns)
            sets << column + QStringLiteral(" = :") + column;
        QVariantMap update = params;
        // The key column is itself overwritten, so the old key needs a parameter of its own: the
        // SET part binds the source's key, the WHERE part the key the target still has.
        update.insert(QStringLiteral("target__"), FKey->AsString());
        written = Exec(QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                           QStringLiteral(", CreateDT = :CreateDT, UpdateDT = :UpdateDT, ClientModify = 0 WHERE ") +
                           FKeyColumn + QStringLiteral(" = :target__"),
                       update);
    }
    // Reached with 0 when this query stands on no row, or when its row has gone from the table
    // since it was loaded.
    if (written == 0) {
        Exec(InsertRowStatement(FTable, AllColumns()), params);
    }
    transaction.Commit();
}

int TSQLiteContactCaptionRow::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE ") + FTable +
                    QStringLiteral(" SET UpdateDT = :now, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("now"), GetNowSeconds()}});
}
