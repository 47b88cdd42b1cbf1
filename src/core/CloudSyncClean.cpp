#include "core/CloudSyncClean.h"

#include "core/DataMgr.DMSQLite.h"

#include <QString>

#include <array>

namespace {

void PurgeUploadedRows(TDMSQLite& db, const char* table)
{
    TDMSQLiteTransaction transaction(db);
    db.SQLExce(QStringLiteral("DELETE FROM ") + QLatin1String(table) +
               QStringLiteral(" WHERE DeleteFlag = 2 AND IFNULL(ClientModify, 0) = 0"));
    transaction.Commit();
}

std::array<TCloudSyncCleanFunc, csCleanStepCount>& Steps()
{
    static std::array<TCloudSyncCleanFunc, csCleanStepCount> steps = [] {
        std::array<TCloudSyncCleanFunc, csCleanStepCount> s;
        s[csCleanAttachment] = [](TCloudSyncCleanDatabases& d) { PurgeUploadedRows(d.Attachment, "Attachment"); };
        s[csCleanHTMLAttachment] = [](TCloudSyncCleanDatabases& d) {
            PurgeUploadedRows(d.Attachment, "HTMLAttachment");
        };
        return s;
    }();
    return steps;
}

} // namespace

void RegisterCloudSyncClean(TCloudSyncCleanStep step, TCloudSyncCleanFunc clean)
{
    Steps().at(static_cast<size_t>(step)) = std::move(clean);
}

const TCloudSyncCleanFunc& CloudSyncClean(TCloudSyncCleanStep step)
{
    return Steps().at(static_cast<size_t>(step));
}
