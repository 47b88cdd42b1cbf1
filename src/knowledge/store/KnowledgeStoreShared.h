#pragma once
// What the table classes, caches and buffers of the knowledge store share:
// the data centre they need, the key of a cached row, the writes of a
// document row under its key, and the clean-up of purged documents.
#include "core/DataMgr.DMSQLite.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

class TDataMgrCenter;

namespace KnowledgeStore {

// The data centre; raises std::logic_error when there is none.
TDataMgrCenter& Center();

// "1-" + key for a cloud row, "0-" + key for a local one (the key of a
// cache's dataset over {"CloudAccount", <key column>}).
QString CacheKey(bool cloudAccount, const QString& key);

// Writes a row of a document table (its key the first column) in one
// transaction: updated under its key, or inserted when no row has it. A
// NULL RemarkText leaves a stored body as it is.
void WriteDocumentRow(TDMSQLite& db, const QString& table, const QStringList& columns, const QVariantMap& params);

// Writes the named columns of the row of keyColumn's value (params hold
// every value) with UpdateDT and ClientModify 1, in one transaction;
// columns outside writable raise std::invalid_argument. The columns are
// recorded as set by the user, whatever they held (FieldChanges::Record).
// Answers whether a row was written.
bool WriteDocumentColumns(TDMSQLite& db, const QString& table, const QString& keyColumn,
                          const QStringList& writable, const QStringList& columns, const QVariantMap& params);

// Deletes the purged rows (DeleteFlag 2) of a document table for good:
// first their Attachment and HTMLAttachment rows in the attachment
// database (one transaction), then the rows (one transaction). Nothing
// runs when there are none. Answers their number.
// With candidates (uploadedOnly), only those keys are looked at
// (CloudSyncPurgeableKeys).
int CleanPurged(TDMSQLite& db, TDMSQLite* attachment, const QString& table, const QString& keyColumn,
                bool uploadedOnly = false, const QStringList* candidates = nullptr);

} // namespace KnowledgeStore
