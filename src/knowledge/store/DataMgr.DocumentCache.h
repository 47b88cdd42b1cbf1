#pragma once
// TDataMgrDocumentCache: what the in-memory caches of the knowledge store
// (diary entries, knowledge documents, dreams) share, so that each cache
// says only what its own rows hold and how it loads them.
//
// - TDocumentRecordFields: the record columns every such row ends with
//   (DeleteFlag, CreateDT, UpdateDT, ClientModify, CloudAccount), made in
//   that order after the row's own; the edit buffers hold them too.
// - The dataset's key {"CloudAccount", <key column>} and LocateRow by it.
// - Reload: a load under one update; one that fails leaves the table
//   empty and raises.
// - EditOrAppend: where a buffer announced from the fan-out goes (its row
//   held, a new row for a new buffer, or nowhere).
// - CopyStamp: a buffer's date that is a date above 0.
//
// Main thread only.
#include "core/DataMgr.Base.h"
#include "core/DataMgr.DataDefine.h"

#include <QString>

#include <functional>

struct TDocumentRecordFields {
    TMemField *FDeleteFlag = nullptr, *FCreateDT = nullptr, *FUpdateDT = nullptr, *FClientModify = nullptr,
              *FCloudAccount = nullptr;

    void CreateRecordFields(TDataMgrBase& data);
};

class TDataMgrDocumentCache : public TDataMgrBase, public TDocumentRecordFields {
public:
    bool Loaded() const { return FMemData->Active(); }

protected:
    void CreateRecordFields() { TDocumentRecordFields::CreateRecordFields(*this); }
    void KeyByAccount(const QString& keyColumn);
    bool LocateRow(bool cloudAccount, const QString& key);
    void Reload(const std::function<void()>& fill);
    bool EditOrAppend(bool located, TEditFormState state);
    static void CopyStamp(TMemField* target, const TMemField* source);
};
