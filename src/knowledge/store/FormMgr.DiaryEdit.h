#pragma once
// TFormMgrDiaryEdit: the edit buffer of one diary entry (a Diary row):
// made new, read from the database, or copied from the diary cache's
// current row; saved to the account's knowledge database and announced
// through the data centre (NotifySyncUpdateDiary).
//
// - A buffer read from the database or made new holds the whole row and
//   writes it (update or insert under its key). A buffer copied from the
//   cache holds no body (the cache keeps none) and may be older than the
//   stored row: it writes only the columns its operation changed (those
//   named with SetWriteColumns and any whose value differs from what it was
//   filled with), with the stamp; never the body or DeleteFlag.
// - Restore and purge read the stored row, set DeleteFlag 0 or 2 and save
//   it; they announce the entry by key with no owner
//   (NotifySyncUpdateDiaries), so that the cache reads it as stored. A
//   batch writes its entries with WriteDeleteFlag and announces them
//   together once they are committed (AnnounceDiaries).
// - Documents: LoadDiaryEdit writes the entry with its images into a new
//   temporary folder; SaveDiaryEdit(account, key, images, html) stores it
//   back through THTMLDocumentStorage (images htfDiary). An entry that no
//   longer exists (or was purged) raises, naming it, before anything is
//   written.
//
// Main thread only; needs the data centre.
#include "core/DataMgr.Announcement.h"
#include "knowledge/store/FormMgr.DocumentEdit.h"
#include "knowledge/store/SQLite.Diary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class TFormMgrDiaryEdit : public TFormMgrDocumentEdit {
public:
    TFormMgrDiaryEdit();

    // The current row of a TDataMgrDiary (anything else raises
    // std::bad_cast), without the body.
    void GetDiaryEdit(const TDataMgrBase* value, TEditFormState state);
    // The stored row; false (the buffer empty) when no row has the key.
    bool GetDiaryEdit(bool cloudAccount, const QString& diaryID);
    void NewDiaryEdit(bool cloudAccount, const QDateTime& diaryDT, const QString& subject);

    // Stamps, writes and announces (ownerDataMgr is not told). False when a
    // buffer copied from the cache found no row (nothing announced).
    bool SaveDiaryEdit(const TDataMgrBase* ownerDataMgr);
    static bool DeleteDiaryEdit(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& diaryID);
    // With later, the announcement goes there (core/DataMgr.Announcement.h).
    static bool RestoreDiaryEdit(bool cloudAccount, const QString& diaryID, TAnnouncement* later = nullptr);
    static bool PhysicsDeleteDiaryEdit(bool cloudAccount, const QString& diaryID, TAnnouncement* later = nullptr);
    // The same write without an announcement; false when no row has the
    // key.
    static bool WriteDeleteFlag(bool cloudAccount, const QString& diaryID, int deleteFlag);
    // One announcement of entries of the account written by key; none for
    // none.
    static void AnnounceDiaries(bool cloudAccount, const QStringList& diaryIDs);

    // The document file of the stored entry, for editing.
    QString LoadDiaryEdit(bool cloudAccount, const QString& diaryID);
    // Stores an edited document; answers the body as stored.
    static QString SaveDiaryEdit(bool cloudAccount, const QString& diaryID, const QStringList& imageFiles,
                                 const QString& remarkText);

    // With the record fields of TFormMgrDocumentEdit.
    TMemField *FDiaryID = nullptr, *FDiaryDT = nullptr, *FSubject = nullptr, *FRemarkText = nullptr,
              *FEncrypt = nullptr;

protected:
    void CreateFields() override;

private:
    TSQLiteDiaryRow BufferRow() const;
    bool Save(const TDataMgrBase* ownerDataMgr, TAnnouncement* later);
    static bool SetDeleteFlag(bool cloudAccount, const QString& diaryID, int deleteFlag, TAnnouncement* later);
};
