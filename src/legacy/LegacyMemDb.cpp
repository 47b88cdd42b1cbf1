/*
 * Keeps tables as plain vectors and serves them through the same cursor interface as an old
 * database. Rows enter through AddRow or AddValues, and OpenTable hands out a forward-only cursor
 * that reads them in place. Tables are found by a linear search with LegacyNameEquals, and Find
 * raises an error for a missing one where FindOrNull returns null.
 */
#include "legacy/LegacyMemDb.h"

namespace {

class TMemCursor : public ILegacyCursor {
public:
    explicit TMemCursor(const std::vector<std::vector<TLegacyValue>>& ARows) : FRows(ARows) {}
    bool Next() override
    {
        // FRow starts at -1, before the first row. With two rows it goes 0, 1, then 2, which
        // equals the size and marks the end, so Value throws instead of repeating the last row.
        // Further calls stay there, and an empty table ends at once.
        if (FRow + 1 >= static_cast<qsizetype>(FRows.size())) {
            FRow = static_cast<qsizetype>(FRows.size());
            return false;
        }
        ++FRow;
        return true;
    }
    const TLegacyValue& Value(int AColumn) const override
    {
        if (FRow < 0 || FRow >= static_cast<qsizetype>(FRows.size()))
            throw TLegacyError(QStringLiteral("No current row"));
        const auto& row = FRows[static_cast<size_t>(FRow)];
        if (AColumn < 0 || AColumn >= static_cast<int>(row.size()))
            throw TLegacyError(QStringLiteral("No column %1").arg(AColumn));
        return row[static_cast<size_t>(AColumn)];
    }

private:
    // Borrowed from an element of FTables, not copied. The database must outlive the cursor, and
    // adding or dropping even another table may move that element.
    const std::vector<std::vector<TLegacyValue>>& FRows;
    qsizetype FRow = -1;
};

} // namespace

void TLegacyMemDb::AddTable(const QString& ATable, const TLegacyColumns& AColumns)
{
    // Checked before DropTable, so a refused definition leaves an existing table of that name as
    // it was.
    for (size_t i = 0; i < AColumns.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (LegacyNameEquals(AColumns[i].Name, AColumns[j].Name))
                throw TLegacyError(QStringLiteral("Column \"%1\" given twice in table \"%2\"").arg(AColumns[i].Name, ATable));
    DropTable(ATable);
    FTables.push_back({ATable, AColumns, {}});
}

void TLegacyMemDb::AddRow(const QString& ATable, const QVariantList& AValues)
{
    TTable& table = Find(ATable);
    if (AValues.size() != static_cast<qsizetype>(table.Columns.size()))
        throw TLegacyError(QStringLiteral("Table \"%1\" has %2 columns, the row %3 values")
                               .arg(ATable).arg(table.Columns.size()).arg(AValues.size()));
    // The row is built completely before it is appended, so a value that does not convert leaves
    // the table unchanged.
    std::vector<TLegacyValue> row;
    row.reserve(table.Columns.size());
    for (size_t i = 0; i < table.Columns.size(); ++i)
        row.push_back(TLegacyValue::FromVariant(table.Columns[i].Kind, AValues.at(static_cast<qsizetype>(i))));
    table.Rows.push_back(std::move(row));
}

// Checks only the number of values; unlike AddRow it stores them as given, without converting them
// to the column's kind.
void TLegacyMemDb::AddValues(const QString& ATable, const std::vector<TLegacyValue>& AValues)
{
    TTable& table = Find(ATable);
    if (AValues.size() != table.Columns.size())
        throw TLegacyError(QStringLiteral("Table \"%1\" has %2 columns, the row %3 values")
                               .arg(ATable).arg(table.Columns.size()).arg(AValues.size()));
    table.Rows.push_back(AValues);
}

void TLegacyMemDb::DropTable(const QString& ATable)
{
    std::erase_if(FTables, [&](const TTable& t) { return LegacyNameEquals(t.Name, ATable); });
}

qsizetype TLegacyMemDb::RowCount(const QString& ATable) const
{
    const TTable* table = FindOrNull(ATable);
    // A missing table counts as 0 rows here, while Columns and OpenTable raise an error for it.
    return table ? static_cast<qsizetype>(table->Rows.size()) : 0;
}

QStringList TLegacyMemDb::TableNames()
{
    QStringList names;
    for (const TTable& t : FTables)
        names << t.Name;
    return names;
}

TLegacyColumns TLegacyMemDb::Columns(const QString& ATable)
{
    return Find(ATable).Columns;
}

std::unique_ptr<ILegacyCursor> TLegacyMemDb::OpenTable(const QString& ATable)
{
    return std::make_unique<TMemCursor>(Find(ATable).Rows);
}

TLegacyMemDb::TTable& TLegacyMemDb::Find(const QString& ATable)
{
    for (TTable& t : FTables)
        if (LegacyNameEquals(t.Name, ATable))
            return t;
    throw TLegacyError(QStringLiteral("Table \"%1\" does not exist").arg(ATable));
}

const TLegacyMemDb::TTable* TLegacyMemDb::FindOrNull(const QString& ATable) const
{
    for (const TTable& t : FTables)
        if (LegacyNameEquals(t.Name, ATable))
            return &t;
    return nullptr;
}
