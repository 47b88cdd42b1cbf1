/*
 * Carries the steps the document caches share: the trailing record columns, a row key made of
 * account and document, a reload that does not leave half a table, and the copying of dates.
 */
#include "knowledge/store/DataMgr.DocumentCache.h"

#include "core/SQLite.Base.h"
#include "knowledge/store/KnowledgeStoreShared.h"

void TDocumentRecordFields::CreateRecordFields(TDataMgrBase& data)
{
    FDeleteFlag = data.CreateField(QStringLiteral("DeleteFlag"), ftInteger);
    FCreateDT = data.CreateField(QStringLiteral("CreateDT"), ftDateTime);
    FUpdateDT = data.CreateField(QStringLiteral("UpdateDT"), ftDateTime);
    FClientModify = data.CreateField(QStringLiteral("ClientModify"), ftBoolean);
    FCloudAccount = data.CreateField(QStringLiteral("CloudAccount"), ftBoolean);
}

void TDataMgrDocumentCache::KeyByAccount(const QString& keyColumn)
{
    FMemData->SetKeyFields({QStringLiteral("CloudAccount"), keyColumn});
}

bool TDataMgrDocumentCache::LocateRow(bool cloudAccount, const QString& key)
{
    // The tests run in this order, so a lookup before a load or with an empty key answers false
    // without searching.
    return FMemData->Active() && !key.isEmpty() && FMemData->LocateKey(KnowledgeStore::CacheKey(cloudAccount, key));
}

void TDataMgrDocumentCache::Reload(const std::function<void()>& fill)
{
    FMemData->BeginUpdate();
    try {
        fill();
    } catch (...) {
        // Rows read so far are dropped before EndUpdate, which must match BeginUpdate on this path
        // too.
        FMemData->EmptyTable();
        FMemData->EndUpdate();
        throw;
    }
    FMemData->EndUpdate();
    FMemData->First();
}

bool TDataMgrDocumentCache::EditOrAppend(bool located, TEditFormState state)
{
    if (located)
        FMemData->Edit();
    else if (state == efsNew)
        FMemData->Append();
    else
        return false;
    return true;
}

void TDataMgrDocumentCache::CopyStamp(TMemField* target, const TMemField* source)
{
    // Validity is tested before the conversion; a stamp of 0 leaves the target untouched.
    if (source->AsDateTime().isValid() && DateTimeToSeconds(source->AsDateTime()) > 0)
        target->SetAsDateTime(source->AsDateTime());
}
