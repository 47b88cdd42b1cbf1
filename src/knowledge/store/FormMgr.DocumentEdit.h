#pragma once
// TFormMgrDocumentEdit: what the edit buffers of the knowledge store (a
// diary entry, a knowledge document, a dream) share, so that each buffer
// says only what its own row holds.
//
// - The record columns every such row ends with (TDocumentRecordFields,
//   as the caches hold them), the save state, and the row
//   put into edit mode and posted (EditCache, PostCache).
// - StampWrite: the stamp of every write (UpdateDT now, ClientModify true).
// - Filling: from a cache's current row (no body, only changed columns
//   written later), or the record fields of a new or a stored row.
// - ColumnsToWrite: the columns a buffer filled from a cache writes (those
//   its operation named, and those whose value differs from what it was
//   filled with).
// - SetDeleteFlagValue: the flag a restore (0) or purge (2) sets.
// - LoadDocumentFile and SaveDocumentFile: a record's rich-text document
//   between its stored body and the editor's folder, through
//   THTMLDocumentStorage; a record that is missing (or purged, for a save)
//   raises TSqlError with the caller's message before anything is written.
//
// Main thread only; needs the data centre.
#include "knowledge/store/DataMgr.DocumentCache.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class TFormMgrDocumentEdit : public TDataMgrBase, public TDocumentRecordFields {
public:
    TEditFormState EditFormState() const { return FEditFormState; }

    // The row into edit mode / posted; nothing reaches the database.
    void EditCache();
    void PostCache();

    // The columns a buffer filled from a cache writes besides those whose
    // value changed (an operation that sets a value the cache already
    // showed still means to write it).
    void SetWriteColumns(const QStringList& columns) { FWriteColumns = columns; }
    bool HoldsWholeRow() const { return FWholeRow || FEditFormState == efsNew; }

protected:
    // Makes the five record fields, after the row's own.
    void CreateRecordFields() { TDocumentRecordFields::CreateRecordFields(*this); }
    // An empty buffer about to be filled in the given state.
    void BeginFill(TEditFormState state, bool wholeRow);
    // The source's current row without the body (no row raises
    // std::logic_error with noRow); the caller then sets FFilled.
    void FillFromCacheRow(const TMemData& source, TEditFormState state, TMemField* body, const char* noRow);
    void FillNewRecordFields(bool cloudAccount, const QDateTime& now);
    void FillStoredRecordFields(const QVariant& deleteFlag, const QVariant& createDT, const QVariant& updateDT,
                                const QVariant& clientModify, bool cloudAccount);
    void StampWrite();
    void SetDeleteFlagValue(int deleteFlag);

    // Of writable, those named with SetWriteColumns and those whose value
    // in now differs from FFilled.
    QStringList ColumnsToWrite(const QStringList& writable, const QVariantMap& now) const;

    // The document file of a record that was found (else raises with
    // missing), from its stored body.
    static QString LoadDocumentFile(bool found, bool cloudAccount, const QString& key, const QString& body,
                                    const QString& missing);
    // Stores an edited document of a live record (else raises with gone):
    // images first, then the body through writeBody, then the unused
    // images are marked removed. Answers the body as stored.
    static QString SaveDocumentFile(bool live, bool cloudAccount, const QString& key, int foreignType,
                                 const QStringList& imageFiles, const QString& html,
                                 const std::function<void(const QString& html)>& writeBody, const QString& gone);

    TEditFormState FEditFormState = efsNew;
    bool FWholeRow = true;
    QStringList FWriteColumns;
    // The row's values as the buffer was filled (or last written).
    QVariantMap FFilled;
};
