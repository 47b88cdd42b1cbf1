#pragma once
// TFormMgrKnowledgeEdit: the edit buffer of one knowledge document (a
// Knowledge row). A caller fills it (a new document, a stored one, or the
// current row of a knowledge cache), changes its fields between EditCache
// and PostCache and saves it: the row is written to the account's
// knowledge database and the shared knowledge cache is told through the
// data centre (NotifySyncUpdateKnowledge).
//
// What a save writes
// - A buffer that holds the whole row (NewKnowledgeEdit, GetKnowledgeEdit
//   by key, and any new one) writes it under its key: updated, or inserted
//   when no row has the key, so a buffer may be saved again. A NULL body
//   leaves the stored body as it is.
// - A buffer made from a cache (GetKnowledgeEdit(cache, state)) holds no
//   body and may be older than the stored row: it writes only the columns
//   its operation changed (those named with SetWriteColumns, and any whose
//   value differs from what the buffer was filled with), with the stamp,
//   and never the body or DeleteFlag. So a row deleted, renamed or given a
//   new body behind the cache's back keeps what it got. A row that is gone
//   is not written.
// - Every write stamps UpdateDT now and ClientModify true. A parent that
//   is an account root or blank means the top level and is stored NULL.
// - The save state (efsNew for a document the buffer started) does not
//   change when the buffer is saved; the caches read it.
//
// Documents: LoadKnowledgeEdit writes a document with its images into a
// new temporary folder for the editor; SaveKnowledgeEdit(account, key,
// html, images) stores it back through THTMLDocumentStorage (images as
// HTMLAttachment rows of type htfKnowledge). A document that no longer
// exists (or was purged) raises, naming it, before anything is written.
//
// Main thread only; needs the data centre (DataMgrCenter()) connected.
#include "core/DataMgr.Announcement.h"
#include "knowledge/store/DataMgr.DragKnowledge.h"
#include "knowledge/store/FormMgr.DocumentEdit.h"
#include "knowledge/store/SQLite.Knowledge.h"

#include <QString>
#include <QStringList>

class TDMSQLite;

class TFormMgrKnowledgeEdit : public TFormMgrDocumentEdit {
public:
    // The icon a new document shows: the default document icon.
    static constexpr int DefaultImageIndex = 25;

    TFormMgrKnowledgeEdit();

    // Replaces whatever the buffer held by a new document (posted).
    void NewKnowledgeEdit(bool cloudAccount, const QString& parentID, int orderIndex);
    // The current row of a knowledge cache (a TDataMgrKnowledge; anything
    // else raises std::bad_cast), without the body, in the given state.
    void GetKnowledgeEdit(const TDataMgrBase* value, TEditFormState state);
    // The stored row with its body, efsEdit. False (the buffer empty) when
    // no row has the key.
    bool GetKnowledgeEdit(bool cloudAccount, const QString& knowledgeID);

    // SetWriteColumns and HoldsWholeRow: see TFormMgrDocumentEdit.

    // Writes the row and announces it (ownerDataMgr, the announcer, is not
    // told). Database errors propagate and nothing is announced.
    void SaveKnowledgeEdit(const TDataMgrBase* ownerDataMgr);
    // The two halves of SaveKnowledgeEdit. The write stamps UpdateDT now and
    // ClientModify true; inside a transaction of the caller on the same
    // database it is a part of that transaction. Answers false when a
    // buffer made from a cache found no row to write.
    bool WriteKnowledgeEdit();
    void AnnounceKnowledgeEdit(const TDataMgrBase* ownerDataMgr);

    // ------------------------------------------- document-level operations
    // Moves the document and its live sub-tree to the recycle bin; their
    // keys are appended to the list. No announcement.
    static int DeleteKnowledgeEdit(bool cloudAccount, const QString& knowledgeID, QStringList& deleteKnowledgeIDs,
                                   const TDataMgrBase* ownerDataMgr);
    // Brings the document and its ancestors in the bin back and announces
    // the restored rows as one cache (NotifySyncUpdateKnowledgeMgr); with
    // later, the announcement goes there (core/DataMgr.Announcement.h).
    static int RestoreKnowledgeEdit(bool cloudAccount, const QString& knowledgeID, TAnnouncement* later = nullptr);
    // The same writes for one of many documents (the recycle bin's
    // batches): the restored keys appended to the list, nothing announced.
    // The caller announces the documents together
    // (AnnounceRestoredKnowledge) once their writes are committed.
    static int RestoreKnowledgeEdit(bool cloudAccount, const QString& knowledgeID,
                                    QStringList& restoredKnowledgeIDs);
    // One announcement (NotifySyncUpdateKnowledgeMgr) of those of the
    // documents that are live now, as a cache of their rows; none for none.
    static void AnnounceRestoredKnowledge(bool cloudAccount, const QStringList& knowledgeIDs);
    // Marks the document and its sub-tree removed. No announcement.
    static int PhysicsDeleteKnowledgeEdit(bool cloudAccount, const QString& knowledgeID);
    // Swaps the positions of the two buffers' documents in the database of
    // buffer 1's account (only when both rows exist) and in the buffers.
    static bool ExchageOrderIndex(TFormMgrKnowledgeEdit& edit1, TFormMgrKnowledgeEdit& edit2,
                                  const TDataMgrBase* ownerDataMgr);
    static int IncOrderIndex(bool cloudAccount, const QString& parentID, int orderIndex, int count,
                             TDragKnowledgeList& effectKnowledgeList);

    // Loads the stored row (any DeleteFlag; CloudAccount not set) and
    // writes its document for editing; answers the document file's path.
    // A key without a row raises.
    QString LoadKnowledgeEdit(bool cloudAccount, const QString& knowledgeID);
    // Stores an edited document: images first, then the body, then the
    // unused images are marked removed. Nothing is announced. Answers the
    // body as stored.
    static QString SaveKnowledgeEdit(bool cloudAccount, const QString& knowledgeID, const QString& remarkText,
                                     const QStringList& imageFiles);

    // The account's knowledge and attachment databases (from the data
    // centre).
    static TDMSQLite& KnowledgeDatabase(bool cloudAccount);
    static TDMSQLite& AttachmentDatabase(bool cloudAccount);

    // Field references, one per column (with the record fields of
    // TFormMgrDocumentEdit).
    TMemField *FKnowledgeID = nullptr, *FSubject = nullptr, *FRemarkText = nullptr, *FParentID = nullptr,
              *FOrderIndex = nullptr, *FImageIndex = nullptr, *FDocType = nullptr, *FEncrypte = nullptr;

protected:
    void CreateFields() override;

private:
    TSQLiteKnowledgeRow BufferRow() const;
};
