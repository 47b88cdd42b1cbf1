#pragma once
// Schema upgrades run by the data centre right after it connects a task
// database or the configuration database. Every step is guarded by a probe
// of the columns or by the list of tables, so a second run changes nothing.
// Each upgrade runs in one transaction: one that fails (or is killed)
// half-way leaves the database exactly as it was, and the next start runs
// it whole. Errors raise Platform::TSqlError naming the database file.
class TDMSQLite;

void UpgradeTaskDatabase(TDMSQLite& dmSQLite);
// The start's upgrade of a task database: the same, except that a device
// tag made in another program folder (a moved or copied installation) is
// left to RenewMovedFolderDeviceTag, which the start calls once its loading
// has read the accounts: nothing is written into a file before the start
// has read it (a damaged page found then leaves every file as it was).
void UpgradeTaskDatabaseAtStart(TDMSQLite& dmSQLite);
// A new device tag, stored with the current program folder and adapter
// address, when the installation record names another program folder;
// nothing otherwise.
void RenewMovedFolderDeviceTag(TDMSQLite& dmSQLite);
void UpgradeConfigDatabase(TDMSQLite& dmSQLite);
// Adds the indexes the knowledge and diary caches load from, so that their
// loads never read the documents' bodies.
void UpgradeKnowledgeDatabase(TDMSQLite& dmSQLite);
// Adds the owner look-up indexes of an account's attachment database.
void UpgradeAttachmentDatabase(TDMSQLite& dmSQLite);
