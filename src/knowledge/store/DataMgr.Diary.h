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
//   ignored; a deletion drops the row held.
// - ModifyToken rises with every load and every operation, not with the
//   announcements received.
//
// Main thread only; needs the data centre.
#include "core/DataMgr.SyncReceiver.h"
#include "knowledge/store/DataMgr.DocumentCache.h"

#include <QDateTime>
#include <QString>

#include <memory>

class TDataMgrCenter;
class TFormMgrDiaryEdit;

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

    // With the record fields of TDataMgrDocumentCache.
    TMemField *FDiaryID = nullptr, *FDiaryDT = nullptr, *FSubject = nullptr, *FEncrypt = nullptr;

protected:
    void CreateFields() override;

private:
    void Load(bool cloud, bool local);
    void CopyFromBuffer(const TFormMgrDiaryEdit& edit);

    qint32 FModifyToken = 0;
};
