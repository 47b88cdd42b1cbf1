#pragma once
// TaskTemplate of the configuration database: one row of defaults for new
// tasks (status, completion, context, energy, tag, quadrant), shared by both
// accounts and synchronised with the cloud account. The program uses the
// first row (by storage order) and makes it when the table is empty.
//
// - Local writes stamp UpdateDT and ClientModify 1 and mark local data as
//   changed; AssignedValue (the synchronisation's copy) stamps ClientModify
//   0 and leaves the mark alone.
// - Status, CompletedPercent and Quadrant are checked when read and when
//   copied; a value out of range becomes its default.
//
// Main thread only; errors raise Platform::TSqlError.
#include "core/ProjectTaskOptions.h"
#include "core/SQLite.Base.h"

class TSQLiteTaskTemplate : public TSQLiteBase {
public:
    using TSQLiteBase::TSQLiteBase;

    static const QString& FieldList();

    // Loaders into the query (rows in storage order).
    void LoadAllTaskTemplate();
    void LoadEmptyTaskTemplate();
    void LoadSyncTaskTemplate();

    // The defaults of the first row; a missing row is made first (status 1,
    // 0 %, empty texts, quadrant 0, ClientModify 1). The query is left on
    // the template row.
    TTaskTemplate LoadTaskTemplate();
    // Writes the values (the key is not used) into the first row, or into a
    // new row when there is none. The row's key and CreateDT stay.
    void SaveTaskTemplate(const TTaskTemplate& value);

    // Writes the current row of source's query as received: into the row
    // that this query's current row names (its key overwritten by the
    // received one), or as a new row when this query has no current row or
    // that row is gone. CreateDT is copied, UpdateDT is now, ClientModify 0.
    void AssignedValue(const TSQLiteTaskTemplate& source);
    // Clears ClientModify after an upload; returns the rows changed.
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FTaskTemplateID;
    TSQLiteFieldPtr FStatus;
    TSQLiteFieldPtr FCompletedPercent;
    TSQLiteFieldPtr FContext;
    TSQLiteFieldPtr FEnergy;
    TSQLiteFieldPtr FTag;
    TSQLiteFieldPtr FQuadrant;
    TSQLiteFieldPtr FCreateDT;
    TSQLiteFieldPtr FUpdateDT;
    TSQLiteFieldPtr FClientModify;

protected:
    void BindFields() override;
};
