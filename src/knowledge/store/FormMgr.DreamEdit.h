#pragma once
// TFormMgrDreamEdit: the edit buffer of one dream (a Dream row with its
// picture): made new or read from the account's task database, saved and
// announced through the data centre (NotifySyncUpdateDream). Restore and
// purge read the stored row, set DeleteFlag 0 or 2 and save it; they
// announce the dream by key with no owner (NotifySyncUpdateDreams), so
// that the caches read it as stored. A batch writes its dreams with
// WriteDeleteFlag and announces them together once they are committed
// (AnnounceDreams). A picture is taken from a file through LoadPictureFile,
// bounded as a document's image is (TSQLiteDream::MaxPictureSize).
//
// Main thread only; needs the data centre.
#include "core/DataMgr.Announcement.h"
#include "knowledge/store/FormMgr.DocumentEdit.h"

#include <QString>
#include <QStringList>

class TFormMgrDreamEdit : public TFormMgrDocumentEdit {
public:
    TFormMgrDreamEdit();

    // The stored row with its picture; false (the buffer empty) when no
    // row has the key.
    bool GetDreamEdit(bool cloudAccount, const QString& dreamID);
    void NewDreamEdit(bool cloudAccount);
    // Sets Picture and PictureFile (its file-name part) from the file; a
    // file that cannot be read or is too large raises and changes nothing.
    void LoadPictureFile(const QString& fileName);

    void SaveDreamEdit(const TDataMgrBase* ownerDataMgr);
    static bool DeleteDreamEdit(bool cloudAccount, const QString& dreamID, const TDataMgrBase* ownerDataMgr);
    // With later, the announcement goes there (core/DataMgr.Announcement.h).
    static bool RestoreDreamEdit(bool cloudAccount, const QString& dreamID, TAnnouncement* later = nullptr);
    static bool PhysicsDeleteDreamEdit(bool cloudAccount, const QString& dreamID, TAnnouncement* later = nullptr);
    // The same write without an announcement; false when no row has the
    // key.
    static bool WriteDeleteFlag(bool cloudAccount, const QString& dreamID, int deleteFlag);
    // One announcement of dreams of the account written by key; none for
    // none.
    static void AnnounceDreams(bool cloudAccount, const QStringList& dreamIDs);

    // With the record fields of TFormMgrDocumentEdit.
    TMemField *FDreamID = nullptr, *FSubject = nullptr, *FPicture = nullptr, *FPictureFile = nullptr,
              *FStatus = nullptr, *FParentID = nullptr, *FOrderIndex = nullptr;

protected:
    void CreateFields() override;

private:
    void WriteDreamEdit();
    static bool SetDeleteFlag(bool cloudAccount, const QString& dreamID, int deleteFlag, TAnnouncement* later);
};
