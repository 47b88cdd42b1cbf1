#pragma once
// TFormMgrKnowledgeEdit: the edit buffer of one knowledge document (a
// Knowledge row). A caller starts a new document (NewKnowledgeEdit),
// changes its fields between EditCache and PostCache and saves it: the row
// is written to the account's knowledge database and the knowledge model
// is told through the data centre (NotifySyncUpdateKnowledge).
//
// - A new document has a new key, empty Subject and RemarkText, the given
//   parent and order index, the default document icon
//   (DefaultImageIndex), no label (DocType 0), not locked (Encrypte 0),
//   DeleteFlag 0, created now and ClientModify true.
// - Saving writes the row in one transaction of the account's knowledge
//   database, under its key: updated, or inserted when no row has the key
//   (a new document, or one deleted meanwhile), so a buffer may be saved
//   again. The save state (efsNew for a document the buffer started) does
//   not change when the buffer is saved; the knowledge model reads it.
// - The write and the announcement are also offered apart, for a caller
//   that writes several documents in one transaction of its own and tells
//   the model once all of them are committed (WriteKnowledgeEdit, then
//   AnnounceKnowledgeEdit).
// - A parent that is an account root (CloudRootID, LocalRootID) or blank
//   means the top level and is stored as NULL.
//
// Main thread only; needs the data centre (DataMgrCenter()) connected.
#include "core/DataMgr.Base.h"
#include "core/DataMgr.DataDefine.h"

#include <QString>

class TDMSQLite;

class TFormMgrKnowledgeEdit : public TDataMgrBase {
public:
    // The icon a new document shows (the first of the knowledge icons).
    static constexpr int DefaultImageIndex = 0;

    TFormMgrKnowledgeEdit();

    TEditFormState EditFormState() const { return FEditFormState; }

    // Replaces whatever the buffer held by a new document (posted).
    void NewKnowledgeEdit(bool cloudAccount, const QString& parentID, int orderIndex);

    // The row into edit mode / posted; nothing reaches the database.
    void EditCache();
    void PostCache();

    // Writes the row and announces it (ownerDataMgr, the announcer, is not
    // told). Database errors propagate and nothing is announced.
    void SaveKnowledgeEdit(const TDataMgrBase* ownerDataMgr);
    // The two halves of SaveKnowledgeEdit. The write stamps UpdateDT now and
    // ClientModify true; inside a transaction of the caller on the same
    // database it is a part of that transaction.
    void WriteKnowledgeEdit();
    void AnnounceKnowledgeEdit(const TDataMgrBase* ownerDataMgr);

    // The account's knowledge database (from the data centre).
    static TDMSQLite& KnowledgeDatabase(bool cloudAccount);

    // Field references, one per column.
    TMemField *FKnowledgeID = nullptr, *FSubject = nullptr, *FRemarkText = nullptr, *FParentID = nullptr,
              *FOrderIndex = nullptr, *FImageIndex = nullptr, *FDocType = nullptr, *FEncrypte = nullptr,
              *FDeleteFlag = nullptr, *FCreateDT = nullptr, *FUpdateDT = nullptr, *FClientModify = nullptr,
              *FCloudAccount = nullptr;

protected:
    void CreateFields() override;

private:
    TEditFormState FEditFormState = efsNew;
};
