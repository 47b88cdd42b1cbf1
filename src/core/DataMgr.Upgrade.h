#pragma once
// Schema upgrades run by the data centre right after it connects a task
// database or the configuration database. Every step is guarded by a probe
// of the columns or by the list of tables, so a second run changes nothing
// and a run that failed half-way is completed by the next one.
class TDMSQLite;

void UpgradeTaskDatabase(TDMSQLite& dmSQLite);
void UpgradeConfigDatabase(TDMSQLite& dmSQLite);
