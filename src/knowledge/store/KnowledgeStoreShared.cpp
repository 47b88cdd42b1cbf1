/*
 * Holds the SQL that the document tables have in common: writing a row or some of its columns, and
 * removing purged rows together with their attachments. Table and column names are joined into the
 * statements as text while values are bound as parameters, so the names have to come from the
 * program's own code. Each write to a document row runs in a transaction, and the functions keep
 * no state between calls.
 */
#include "knowledge/store/KnowledgeStoreShared.h"

#include "core/CloudSyncClean.h"
#include "core/DataMgr.Center.h"
#include "core/FieldChanges.h"
#include "core/SQLite.Base.h"
#include "core/SQLite.KeyList.h"

#include <stdexcept>

namespace KnowledgeStore {

TDataMgrCenter& Center()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("The knowledge store needs the data centre");
    return *center;
}

QString CacheKey(bool cloudAccount, const QString& key)
{
    // The prefix keeps the rows of both accounts apart in one dataset, even when they have the
    // same key.
    return (cloudAccount ? QStringLiteral("1-") : QStringLiteral("0-")) + key;
}

void WriteDocumentRow(TDMSQLite& db, const QString& table, const QStringList& columns, const QVariantMap& params)
{
    const QString body = QStringLiteral("RemarkText");
    QVariantMap values = params;
    QStringList updated = columns;
    // Only the update goes without the body. The insert further down still uses the full columns
    // and params, so a new row is stored with a NULL body.
    if (StoredIsNull(params.value(body))) {
        updated.removeAll(body);
        values.remove(body);
    }
    TDMSQLiteTransaction transaction(db);
    // No changed row means that no row has the key yet. Update and insert share the transaction,
    // so they take effect together.
    if (db.SQLExce(TSQLiteBase::UpdateRowStatement(table, updated), values) == 0)
        db.SQLExce(TSQLiteBase::InsertRowStatement(table, columns), params);
    transaction.Commit();
}

bool WriteDocumentColumns(TDMSQLite& db, const QString& table, const QString& keyColumn,
                          const QStringList& writable, const QStringList& columns, const QVariantMap& params)
{
    QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ");
    QVariantMap values;
    QStringList set;
    for (const QString& column : columns) {
        // Raised before the transaction starts, so one column outside the list means that nothing
        // at all is written.
        if (!writable.contains(column))
            throw std::invalid_argument("A buffer made from a cache cannot write the column " + column.toStdString());
        // A column named twice would otherwise be set twice in the statement and recorded twice.
        if (values.contains(column))
            continue;
        sql += column + QStringLiteral(" = :") + column + QStringLiteral(", ");
        values.insert(column, params.value(column));
        set << column;
    }
    sql += QStringLiteral("UpdateDT = :UpdateDT, ClientModify = 1 WHERE ") + keyColumn + QStringLiteral(" = :") +
           keyColumn;
    values.insert(QStringLiteral("UpdateDT"), QVariant(qlonglong(TSQLiteBase::GetNowSeconds())));
    values.insert(keyColumn, params.value(keyColumn));
    TDMSQLiteTransaction transaction(db);
    const int changed = db.SQLExce(sql, values);
    // The operation set them, whatever they held (the very value a repair
    // gave among them): the user's.
    if (changed > 0)
        FieldChanges::RecordKeyed(db.SQLiteConnection(), table, keyColumn, params.value(keyColumn), set);
    transaction.Commit();
    return changed > 0;
}

int CleanPurged(TDMSQLite& db, TDMSQLite* attachment, const QString& table, const QString& keyColumn,
                bool uploadedOnly, const QStringList* candidates)
{
    QStringList purged;
    // The candidates count in this branch alone; the other one takes each row with DeleteFlag 2,
    // uploaded or not.
    if (uploadedOnly)
        purged = CloudSyncPurgeableKeys(db, table, keyColumn, candidates);
    else
        db.SQLStream(QStringLiteral("SELECT ") + keyColumn + QStringLiteral(" FROM ") + table +
                         QStringLiteral(" WHERE DeleteFlag = 2"),
                     {}, [&purged](Platform::TSqlStatement& st) { purged << st.ColumnText(0); });
    if (purged.isEmpty())
        return 0;
    const QString listName = table + QStringLiteral("CleanKeys");
    // The attachments go first because the two databases have separate transactions: if the second
    // deletion fails, the purged rows are still there and a later run finds their keys again.
    if (attachment) {
        TSQLiteKeyList::With(*attachment, listName, purged, [&](const QString& keys) {
            for (const char* images : {"Attachment", "HTMLAttachment"})
                attachment->SQLExce(QStringLiteral("DELETE FROM ") + QLatin1String(images) +
                                    QStringLiteral(" WHERE ForeignID IN (") + keys + QLatin1Char(')'));
        });
    }
    TSQLiteKeyList::With(db, listName, purged, [&](const QString& keys) {
        db.SQLExce(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + keyColumn +
                   QStringLiteral(" IN (") + keys + QLatin1Char(')'));
    });
    return int(purged.size());
}

} // namespace KnowledgeStore
