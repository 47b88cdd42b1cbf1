#pragma once
// The tables and columns of the older version's files that the importers
// read, in the later schema: the upgrade completes staged tables to it,
// and the test writer writes it (and the earlier form, without the
// columns the upgrade adds).
#include "legacy/LegacyDb.h"

#include <vector>

struct TLegacySchemaTable {
    // "GTD.mdb", "Knowledge.mdb" or "Attach.mdb".
    QString File;
    QString Name;
    TLegacyColumns Columns;
};

// The importers' tables with the columns they select, in that order.
const std::vector<TLegacySchemaTable>& LegacyImportedTables();

// The kind of an old column, from its name: keys and references are text,
// dates and stamps date-times, flags Yes/No, counts and codes integers,
// formatted copies, pictures and attached file contents binary, everything else text.
TLegacyKind LegacyColumnKind(const QString& AColumn);

// Whether an old text column is a memo (long text) rather than a Text of
// at most 255 characters.
bool LegacyColumnIsMemo(const QString& AColumn);
