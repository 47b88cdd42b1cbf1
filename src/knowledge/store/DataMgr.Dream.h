#pragma once
// TDataMgrDream: the live dreams of both accounts in memory, without their
// pictures (a picture is read one dream at a time through the edit
// buffer). The data centre owns the shared one (slot dmDream), filled once
// while loading; the dream list window keeps one of its own.
//
// - Rows: the Dream columns but the picture, stamps not above 0 as no
//   date, and CloudAccount; the cloud account's dreams newest first, then
//   the local account's (a hidden account left out). The dataset's key is
//   {"CloudAccount", "DreamID"}.
// - From the fan-out, while loaded: a new buffer with DeleteFlag 0 is
//   appended at the end, an edited one updates a row held (else ignored),
//   any other is ignored; a deletion drops the row held. Dreams announced
//   by key (SyncUpdateDreams: restored or purged by the recycle bin) are
//   read as stored now by one reload of the accounts of the last load,
//   when any of them is held or live (one statement asks), so that the
//   cache then equals a fresh load.
//
// Main thread only; needs the data centre.
#include "core/DataMgr.SyncReceiver.h"
#include "knowledge/store/DataMgr.DocumentCache.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDataMgrCenter;
class TFormMgrDreamEdit;

class TDataMgrDream : public TDataMgrDocumentCache, public IDreamSyncReceiver {
public:
    TDataMgrDream();
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);
    static QString KeyOf(bool cloudAccount, const QString& dreamID);

    void LoadDream();
    void LoadDream(bool cloudAccount);
    bool LocateDream(bool cloudAccount, const QString& dreamID);

    void SyncUpdateDream(TDataMgrBase* dreamEdit) override;
    void SyncDeleteDream(bool cloudAccount, const QString& dreamID) override;
    void SyncUpdateDreams(bool cloudAccount, const QStringList& dreamIDs) override;

    // With the record fields of TDataMgrDocumentCache.
    TMemField *FDreamID = nullptr, *FSubject = nullptr, *FPictureFile = nullptr, *FStatus = nullptr,
              *FParentID = nullptr, *FOrderIndex = nullptr;

protected:
    void CreateFields() override;

private:
    void Load(bool cloud, bool local);

    // The accounts of the last load (0 local, 1 cloud).
    bool FLoadedAccounts[2] = {false, false};
};
