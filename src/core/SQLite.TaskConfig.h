#pragma once
// TaskConfig of the configuration database: the ordered pick lists of the
// task editors (contexts, tags, energies; ConfigType is a TTaskConfigType),
// shared by both accounts and synchronised with the cloud account.
//
// - Rows are never deleted: an entry taken off a list keeps its row with
//   DeleteFlag 1 and comes back to life (in its stored letter case) when
//   the same text, compared without regard to ASCII case, is listed again.
// - Local writes stamp UpdateDT and ClientModify 1 and mark local data as
//   changed; AssignedValue (the synchronisation's copy) stamps ClientModify
//   0 and leaves the mark alone.
//
// Main thread only; errors raise Platform::TSqlError, and a list save that
// fails leaves the table as it was.
#include "core/ProjectTaskOptions.h"
#include "core/SQLite.Base.h"

#include <QStringList>

class TSQLiteTaskConfig : public TSQLiteBase {
public:
    using TSQLiteBase::TSQLiteBase;

    static const QString& FieldList();

    // Loaders into the query (rows in storage order).
    void LoadAllTaskConfig();
    void LoadEmptyTaskConfig();
    void LoadSyncTaskConfig();

    // The live entries of the list in order, each line ended by CR LF;
    // empty when there is none.
    QString LoadTaskConfig(TTaskConfigType configType);
    // Stores the list: afterwards its live rows are exactly the distinct
    // values (the later of two equal values counts), numbered by position;
    // every other row of the type is marked removed.
    void SaveTaskConfig(TTaskConfigType configType, const QStringList& values);

    // Writes the current row of source's query as received: into the row
    // that this query's current row names (its key overwritten by the
    // received one), or as a new row when this query has no current row or
    // that row is gone. CreateDT is copied, UpdateDT is now, ClientModify 0.
    void AssignedValue(const TSQLiteTaskConfig& source);
    // Clears ClientModify after an upload; returns the rows changed.
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FTaskConfigID;
    TSQLiteFieldPtr FConfigType;
    TSQLiteFieldPtr FConfigValue;
    TSQLiteFieldPtr FOrderIndex;
    TSQLiteFieldPtr FDeleteFlag;
    TSQLiteFieldPtr FCreateDT;
    TSQLiteFieldPtr FUpdateDT;
    TSQLiteFieldPtr FClientModify;

protected:
    void BindFields() override;
};
