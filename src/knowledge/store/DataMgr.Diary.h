#pragma once
// TDataMgrDiary: the live diary entries of both accounts in memory, without
// their bodies (a body is always read from the database when it is shown),
// for the diary tree. The data centre owns one (slot dmDiary); it stays
// empty until the diary workspace loads it.
//
// - Rows: the Diary columns but the body, dates not above 0 as no date,
//   and CloudAccount; the cloud account's rows first (a hidden account left
//   out). The dataset's key is {"CloudAccount", "DiaryID"}.
// - Operations (NewDiary, SaveSubject, DeleteDiary) write through an edit
//   buffer with this cache as the announcer, then change their own row;
//   SaveSubject writes the subject alone, so a body saved meanwhile stays.
// - From the fan-out, while loaded: a new buffer with DeleteFlag 0 is
//   appended, an edited one updates a row held (else ignored), any other is
//   ignored; a deletion drops the row held. Entries announced by key
//   (SyncUpdateDiaries: restored or purged by the recycle bin) are read as
//   stored now by one reload of the accounts of the last load, when any of
//   them is held or live (one statement asks), so that the cache then
//   equals a fresh load; the registered tree (IDiaryTreeView) hears of the
//   reload afterwards.
// - ModifyToken rises with every load (that reload too) and every
//   operation, not with the other announcements received.
//
// Main thread only; needs the data centre.
#include "core/DataMgr.SyncReceiver.h"
#include "knowledge/store/DataMgr.DocumentCache.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

class TDataMgrCenter;
class TFormMgrDiaryEdit;

// The tree that hears when the cache read its rows again for entries
// announced by key (the diary workspace's tree).
class IDiaryTreeView {
public:
    virtual ~IDiaryTreeView() = default;
    virtual void SyncReloadDiary() = 0;
};

class TDataMgrDiary : public TDataMgrDocumentCache, public IDiarySyncReceiver {
public:
    TDataMgrDiary();
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);
    static QString KeyOf(bool cloudAccount, const QString& diaryID);

    qint32 ModifyToken() const { return FModifyToken; }

    void LoadDiary();
    void LoadDiary(bool cloudAccount);
    bool LocateDiary(bool cloudAccount, const QString& diaryID);

    // Writes a new entry and appends it (current row); answers its key.
    QString NewDiary(bool cloudAccount, const QDateTime& diaryDT, const QString& subject);
    void SaveSubject(bool cloudAccount, const QString& diaryID, const QString& subject);
    void DeleteDiary(bool cloudAccount, const QString& diaryID);

    void SyncUpdateDiary(TDataMgrBase* diaryEdit) override;
    void SyncDeleteDiary(bool cloudAccount, const QString& diaryID) override;
    void SyncUpdateDiaries(bool cloudAccount, const QStringList& diaryIDs) override;

    // The tree told after a reload for entries announced by key (null:
    // none).
    void SetDiaryTreeView(IDiaryTreeView* view) { FDiaryTreeView = view; }
    IDiaryTreeView* DiaryTreeView() const { return FDiaryTreeView; }

    // With the record fields of TDataMgrDocumentCache.
    TMemField *FDiaryID = nullptr, *FDiaryDT = nullptr, *FSubject = nullptr, *FEncrypt = nullptr;

protected:
    void CreateFields() override;

private:
    void Load(bool cloud, bool local);
    void CopyFromBuffer(const TFormMgrDiaryEdit& edit);

    qint32 FModifyToken = 0;
    // The accounts of the last load (0 local, 1 cloud).
    bool FLoadedAccounts[2] = {false, false};
    IDiaryTreeView* FDiaryTreeView = nullptr;
};
