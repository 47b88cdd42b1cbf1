#pragma once
// Schema upgrades run by the data centre right after it connects a task
// database or the configuration database. Every step is guarded by a probe
// of the columns or by the list of tables, so a second run changes nothing.
// Each upgrade runs in one transaction: one that fails (or is killed)
// half-way leaves the database exactly as it was, and the next start runs
// it whole. Errors raise Platform::TSqlError naming the database file.
class TDMSQLite;

void UpgradeTaskDatabase(TDMSQLite& dmSQLite);
void UpgradeConfigDatabase(TDMSQLite& dmSQLite);
// Adds the indexes the knowledge and diary caches load from, so that their
// loads never read the documents' bodies.
void UpgradeKnowledgeDatabase(TDMSQLite& dmSQLite);
// Adds the owner look-up indexes of an account's attachment database.
void UpgradeAttachmentDatabase(TDMSQLite& dmSQLite);
