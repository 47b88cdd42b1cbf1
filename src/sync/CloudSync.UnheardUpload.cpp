#include "sync/CloudSync.UnheardUpload.h"

#include <QFileInfo>

void TCloudUnheardUpload::ReadMark()
{
    FLeft = QFileInfo::exists(CloudUploadMark(FAppDir));
    FRead = FLeft && ReadCloudUploadMark(FAppDir, FMark);
}

void TCloudUnheardUpload::Settle(TUploadAnswer AAnswer, const std::function<TDMSQLite&(TCloudSyncDatabase)>& ALocal,
                                 const std::function<TCloudSyncContext(const QString&)>& AContext,
                                 const std::function<void()>& ASettled)
{
    const std::vector<TCloudSyncTable>& tables = CloudSyncTables();
    if (!FRead) {
        // A mark that does not read: any marked row may have gone up.
        FAllInDoubt = true;
    } else if (AAnswer == TUploadAnswer::Merged) {
        // The rows this installation did not change since are reset as
        // that run would have reset them, so that they are not sent again
        // over what another device made of them since; those changed since
        // stay marked and go up; those that cannot be told are in doubt.
        for (const TCloudSyncTable& t : tables)
            if (const TCloudSyncUploadedRows* rows = FMark.Table(t.Table)) {
                TCloudSyncContext context = AContext(t.Table);
                std::vector<qint64> doubted;
                TCloudSyncEngine(t, context).ClearClientModify(ALocal(t.Database), *rows, &doubted);
                for (qint64 rowId : doubted)
                    FInDoubt[t.Table].insert(rowId);
            }
    } else if (AAnswer == TUploadAnswer::Unknown) {
        // A server that does not tell.
        for (const TCloudSyncTable& t : tables)
            if (const TCloudSyncUploadedRows* rows = FMark.Table(t.Table))
                for (const TCloudSyncUploadedRow& row : rows->Rows)
                    FInDoubt[t.Table].insert(row.RowId);
    }
    // Not merged: the rows stay marked and go up now.
    FMarkAfterMerge = FAllInDoubt || !FInDoubt.isEmpty();
    if (ASettled)
        ASettled();
    // A mark that stays is asked about again, with the same answer.
    if (!FMarkAfterMerge)
        RemoveCloudUploadMark(FAppDir);
}

std::function<bool(qint64 rowId)> TCloudUnheardUpload::InDoubt(const QString& ATable) const
{
    if (!FAllInDoubt && !FInDoubt.contains(ATable))
        return {};
    return [this, ATable](qint64 rowId) { return FAllInDoubt || FInDoubt.value(ATable).contains(rowId); };
}

void TCloudUnheardUpload::MergeCommitted()
{
    if (FMarkAfterMerge)
        RemoveCloudUploadMark(FAppDir);
}
