#pragma once
// TSQLiteConfigList: a table of ordered pick lists of the configuration
// database (TaskConfig, ContactConfig): rows of key, ConfigType,
// ConfigValue, OrderIndex, DeleteFlag and the stamps, one list per type,
// shared by both accounts and synchronised with the cloud account.
//
// - Rows are never deleted: an entry taken off a list keeps its row with
//   DeleteFlag 1 and comes back to life (in its stored letter case) when
//   the same text, compared without regard to ASCII case, is listed again.
// - Lists are read in OrderIndex order, ties by rowid.
// - Local writes stamp UpdateDT and ClientModify 1 and mark local data as
//   changed; AssignedValue (the synchronisation's copy) stamps ClientModify
//   0 and leaves the mark alone.
//
// Main thread only; errors raise Platform::TSqlError, and a list save that
// fails leaves the table as it was.
#include "core/SQLite.Base.h"

#include <QStringList>

class TSQLiteConfigList : public TSQLiteBase {
public:
    // table: "TaskConfig"; its key column is table + "ID".
    TSQLiteConfigList(TDMSQLite* dmSQLite, const QString& table);

    QString TableName() const { return FTable; }
    // The column list every query selects.
    QString FieldList() const;

    // Loaders into the query (rows in storage order).
    void LoadAllRows();
    void LoadEmptyRows();
    void LoadSyncRows();

    // The live entries of a list, in order.
    QStringList LoadValues(int configType);
    // Stores the list: afterwards its live rows are exactly the distinct
    // values (the later of two equal values counts), numbered by position;
    // every other live row of the type is marked removed (DeleteFlag 1).
    // Only the rows whose place or presence changes are written (a list
    // saved as it was writes nothing); a row taken off before stays as it
    // is unless its text comes back, and a text takes its live row first.
    void SaveValues(int configType, const QStringList& values);

    // Writes the current row of source's query as received: into the row
    // that this query's current row names (its key overwritten by the
    // received one), or as a new row when this query has no current row or
    // that row is gone. CreateDT is copied, UpdateDT is now, ClientModify 0.
    void AssignedValue(const TSQLiteConfigList& source);
    // Clears ClientModify after an upload; returns the rows changed.
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FConfigID;
    TSQLiteFieldPtr FConfigType;
    TSQLiteFieldPtr FConfigValue;
    TSQLiteFieldPtr FOrderIndex;
    TSQLiteFieldPtr FDeleteFlag;
    TSQLiteFieldPtr FCreateDT;
    TSQLiteFieldPtr FUpdateDT;
    TSQLiteFieldPtr FClientModify;

protected:
    void BindFields() override;

private:
    QString FTable;
    QString FKeyColumn;
};
