#pragma once
// An ILegacyDb held in memory: a test declares a table and its rows in a few
// lines, and every importer reads it as it reads an old file.
//
//   TLegacyMemDb db;
//   db.AddTable("Task", {{"TaskID", TLegacyKind::Text}, {"BeginDT", TLegacyKind::DateTime}});
//   db.AddRow("Task", {"{A1}", 27293.0});
//   db.AddRow("Task", {"{A2}", QVariant()});   // NULL
//
// Values convert to their column's kind as TLegacyValue::FromVariant says.
// Changing a table while a cursor over it is open is not supported.
#include "legacy/LegacyDb.h"

#include <QVariantList>

#include <initializer_list>

class TLegacyMemDb : public ILegacyDb {
public:
    // Adds (or replaces) a table; raises TLegacyError for a column name
    // given twice.
    void AddTable(const QString& ATable, const TLegacyColumns& AColumns);
    // Appends a row; raises TLegacyError when the table is missing, the
    // number of values differs from the columns' or a value does not convert.
    void AddRow(const QString& ATable, const QVariantList& AValues);
    void AddValues(const QString& ATable, const std::vector<TLegacyValue>& AValues);
    void DropTable(const QString& ATable);
    qsizetype RowCount(const QString& ATable) const;

    QStringList TableNames() override;
    TLegacyColumns Columns(const QString& ATable) override;
    std::unique_ptr<ILegacyCursor> OpenTable(const QString& ATable) override;

private:
    struct TTable {
        QString Name;
        TLegacyColumns Columns;
        std::vector<std::vector<TLegacyValue>> Rows;
    };
    TTable& Find(const QString& ATable);
    const TTable* FindOrNull(const QString& ATable) const;
    std::vector<TTable> FTables;
};
