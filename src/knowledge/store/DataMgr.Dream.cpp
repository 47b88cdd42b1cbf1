/*
 * Holds dream rows in a keyed in-memory dataset and keeps them in step with the two account
 * databases. A load rebuilds the dataset, cloud rows before local ones, and notes which accounts
 * it covered. Later changes arrive in two ways: a single saved or deleted dream is applied
 * straight to its row, while a list of keys leads to a reload of the same accounts, and only if it
 * can matter. Row changes go through a look-up by account and key, which also makes the found row
 * the current one.
 */
#include "knowledge/store/DataMgr.Dream.h"

#include "core/DataMgr.Center.h"
#include "knowledge/store/KnowledgeStoreShared.h"
#include "knowledge/store/FormMgr.DreamEdit.h"
#include "knowledge/store/SQLite.Dream.h"

#include <algorithm>
#include <stdexcept>

using KnowledgeStore::Center;

TDataMgrDream::TDataMgrDream()
{
    CreateFields();
    KeyByAccount(QStringLiteral("DreamID"));
}

std::unique_ptr<TDataMgrBase> TDataMgrDream::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrDream>();
}

QString TDataMgrDream::KeyOf(bool cloudAccount, const QString& dreamID)
{
    return KnowledgeStore::CacheKey(cloudAccount, dreamID);
}

void TDataMgrDream::CreateFields()
{
    FDreamID = CreateSizedField(QStringLiteral("DreamID"), ftString, 36);
    FSubject = CreateField(QStringLiteral("Subject"), ftWideMemo);
    FPictureFile = CreateField(QStringLiteral("PictureFile"), ftWideMemo);
    FStatus = CreateField(QStringLiteral("Status"), ftInteger);
    FParentID = CreateSizedField(QStringLiteral("ParentID"), ftString, 36);
    FOrderIndex = CreateField(QStringLiteral("OrderIndex"), ftInteger);
    CreateRecordFields();
}

void TDataMgrDream::Load(bool cloud, bool local)
{
    // Noted before the rebuild, so that SyncUpdateDreams can later repeat this same choice of
    // accounts.
    FLoadedAccounts[0] = local;
    FLoadedAccounts[1] = cloud;
    Reload([&] {
        CreateMemData(false);
        for (bool cloudAccount : {true, false}) {
            if (cloudAccount ? !cloud : !local)
                continue;
            TSQLiteDream dream(Center().GetDMSQLite(cloudAccount));
            Platform::TSqlStatement statement = dream.PrepareCacheLoad(cloudAccount);
            FMemData->LoadFromStatement(statement);
        }
    });
}

void TDataMgrDream::LoadDream()
{
    TDataMgrCenter& center = Center();
    Load(!center.CloudAccountHide(), !center.LocalAccountHide());
}

void TDataMgrDream::LoadDream(bool cloudAccount)
{
    Load(cloudAccount, !cloudAccount);
}

bool TDataMgrDream::LocateDream(bool cloudAccount, const QString& dreamID)
{
    return LocateRow(cloudAccount, dreamID);
}

void TDataMgrDream::SyncUpdateDream(TDataMgrBase* dreamEdit)
{
    auto& edit = dynamic_cast<TFormMgrDreamEdit&>(*dreamEdit);
    // With no open dataset there is nothing to keep current; the next load reads the stored state
    // anyway.
    if (!FMemData->Active() || edit.FDeleteFlag->AsInteger() != 0)
        return;
    const bool cloudAccount = edit.FCloudAccount->AsBoolean();
    const QString key = edit.FDreamID->AsString();
    // The look-up runs first, as the argument, so an edit lands on the row it found. A false
    // answer means that this buffer does not concern the cache.
    if (!EditOrAppend(LocateDream(cloudAccount, key), edit.EditFormState()))
        return;
    // Only a freshly appended row lacks its key; a row that was found keeps the one it was found
    // by.
    if (FDreamID->AsString().isEmpty())
        FDreamID->SetAsString(key);
    FSubject->SetAsString(edit.FSubject->AsString());
    FPictureFile->SetAsString(edit.FPictureFile->AsString());
    FStatus->SetAsInteger(edit.FStatus->AsInteger());
    FParentID->SetAsString(edit.FParentID->AsString());
    FOrderIndex->SetAsInteger(edit.FOrderIndex->AsInteger());
    FDeleteFlag->SetAsInteger(0);
    CopyStamp(FCreateDT, edit.FCreateDT);
    CopyStamp(FUpdateDT, edit.FUpdateDT);
    FClientModify->SetAsBoolean(edit.FClientModify->AsBoolean());
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
}

void TDataMgrDream::SyncDeleteDream(bool cloudAccount, const QString& dreamID)
{
    if (LocateDream(cloudAccount, dreamID))
        FMemData->Delete();
}

void TDataMgrDream::SyncUpdateDreams(bool cloudAccount, const QStringList& dreamIDs)
{
    if (!Loaded() || dreamIDs.isEmpty() || !FLoadedAccounts[cloudAccount ? 1 : 0])
        return;
    // Dreams neither held nor live (a purge of the bin) change nothing.
    const bool held = std::any_of(dreamIDs.begin(), dreamIDs.end(), [&](const QString& dreamID) {
        return FMemData->SlotOfKey(KeyOf(cloudAccount, dreamID)) >= 0;
    });
    // The database is asked only when no key is held. A restored dream is not held yet but counts
    // as live, so it still leads to the reload.
    if (!held && TSQLiteDream(Center().GetDMSQLite(cloudAccount)).CountLive(dreamIDs) == 0)
        return;
    // Index 1 is the cloud flag and goes first, matching the parameter order of Load.
    Load(FLoadedAccounts[1], FLoadedAccounts[0]);
}
