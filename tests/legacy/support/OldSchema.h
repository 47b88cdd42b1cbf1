#pragma once
// The older version's files as the test writer writes them: the tables the
// importers read (legacy/LegacySchema.h) in Jet types, in the later schema
// or in the earlier one (without what the upgrade adds, with the answers
// one row per answer, with the knowledge table that "GTD.mdb" carried).
#include "support/JetWriter.h"

#include <QStringList>

#include <vector>

namespace OldSchema {

// The tables of "GTD.mdb", "Knowledge.mdb" or "Attach.mdb".
QStringList Tables(const QString& AFile, bool ALater);
std::vector<TJetColumn> Columns(const QString& ATable, bool ALater);
// A value of the column's type for row ARow (deterministic; text of
// ATextLength characters for memo columns).
QVariant Sample(const TJetColumn& AColumn, int ARow, int ATextLength = 40);

// Writes a whole file with ARows rows per table.
void WriteFile(const QString& APath, const QString& AFile, bool ALater, int ARows);

// Writes a "GTD.mdb" with one table, Task in its later form, of ARows
// rows: a Content of AContentLength and a Summary of ASummaryLength
// characters, no formatted copies.
void WriteTasks(const QString& APath, int ARows, int AContentLength = 500, int ASummaryLength = 200);

} // namespace OldSchema
