/*
 * Holds one callable per purge step in a fixed table and supplies the two attachment steps itself.
 * Those first collect the due keys, from the whole table or from the run's candidates, and then
 * delete the rows through a key list. A slot that nobody filled stays an empty callable, which
 * callers have to test before calling.
 */
#include "core/CloudSyncClean.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/SQLite.KeyList.h"

#include <QString>

#include <array>

namespace {

void PurgeUploadedRows(TCloudSyncCleanDatabases& d, TDMSQLite& db, const QString& table)
{
    // The key column is named after its table: Attachment gives AttachmentID.
    const QString key = table + QStringLiteral("ID");
    const QStringList due = CloudSyncPurgeableKeys(db, table, key, d.CandidatesOf(table));
    if (due.isEmpty())
        return;
    TSQLiteKeyList::With(db, QStringLiteral("CloudSyncPurgeKeys"), due, [&](const QString& keys) {
        // Repeats the condition of the select, so a listed row that no longer meets it stays.
        db.SQLExce(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + key + QStringLiteral(" IN (") +
                   keys + QStringLiteral(") AND DeleteFlag = 2 AND IFNULL(ClientModify, 0) = 0"));
    });
}

std::array<TCloudSyncCleanFunc, csCleanStepCount>& Steps()
{
    // Built at first use, so registration works during static initialisation too, whatever the
    // order of the files.
    static std::array<TCloudSyncCleanFunc, csCleanStepCount> steps = [] {
        std::array<TCloudSyncCleanFunc, csCleanStepCount> s;
        s[csCleanAttachment] = [](TCloudSyncCleanDatabases& d) {
            PurgeUploadedRows(d, d.Attachment, QStringLiteral("Attachment"));
        };
        s[csCleanHTMLAttachment] = [](TCloudSyncCleanDatabases& d) {
            PurgeUploadedRows(d, d.Attachment, QStringLiteral("HTMLAttachment"));
        };
        return s;
    }();
    return steps;
}

} // namespace

void RegisterCloudSyncClean(TCloudSyncCleanStep step, TCloudSyncCleanFunc clean)
{
    // at() throws std::out_of_range for a step outside the table, such as csCleanStepCount.
    Steps().at(static_cast<size_t>(step)) = std::move(clean);
}

const TCloudSyncCleanFunc& CloudSyncClean(TCloudSyncCleanStep step)
{
    return Steps().at(static_cast<size_t>(step));
}

const QStringList* TCloudSyncCleanDatabases::CandidatesOf(const QString& table) const
{
    // Static, because the caller gets a pointer to it. An empty list means that nothing of this
    // table is due, unlike null, which lifts the restriction.
    static const QStringList none;
    if (!Candidates)
        return nullptr;
    const auto found = Candidates->constFind(table);
    return found == Candidates->constEnd() ? &none : &*found;
}

QStringList CloudSyncPurgeableKeys(TDMSQLite& db, const QString& table, const QString& keyColumn,
                                   const QStringList* candidates)
{
    QStringList due;
    const QString select = QStringLiteral("SELECT ") + keyColumn + QStringLiteral(" FROM ") + table +
                           QStringLiteral(" WHERE DeleteFlag = 2 AND IFNULL(ClientModify, 0) = 0");
    const auto take = [&due](Platform::TSqlStatement& st) { due << st.ColumnText(0); };
    // An empty candidate list enters neither branch: no query runs and nothing is due.
    if (!candidates) {
        db.SQLStream(select, {}, take);
    } else if (!candidates->isEmpty()) {
        // Through the key's index: the candidates' rows only.
        TSQLiteKeyList::With(db, QStringLiteral("CloudSyncPurgeCandidates"), *candidates, [&](const QString& keys) {
            db.SQLStream(select + QStringLiteral(" AND ") + keyColumn + QStringLiteral(" IN (") + keys +
                             QLatin1Char(')'),
                         {}, take);
        });
    }
    return due;
}
