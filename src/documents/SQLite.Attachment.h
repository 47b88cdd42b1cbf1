#pragma once
// TSQLiteAttachment: the table class of Attachment, the file attachments of
// tasks, contacts, knowledge documents and diary entries in one account's
// attachment database. AttachmentLink tells the kind: 0 a link to a file
// anywhere on disk (FileName: its full path), 1 a copy in the account's
// attachment directory (FileName: the path relative to it), 2 the file
// stored in the row (FileName: a bare name, FileBlob: the bytes).
//
// Reading
// - Two column lists: the full one and the short one without FileBlob. The
//   per-owner list loader (LoadAttachment by owner) reads the short list,
//   so listing a record's attachments never reads their content; every
//   other loader reads the full list, blobs included.
// - Per-owner loads apply no DeleteFlag condition. A key list goes through
//   a temporary key list (core/SQLite.KeyList.h); an empty list gives an
//   empty result, never the previous one.
//
// Writing
// - Local writes stamp UpdateDT now and ClientModify 1 and raise the data
//   centre's local-change flag; the synchronisation copy (AssignedValue)
//   stamps ClientModify 0 and leaves the flag alone. Writes never touch the
//   query.
// - SaveAttachment writes a record's attachment list (the rows of an edit
//   buffer, documents/FormMgr.AttachmentEdit.h) in one transaction: a
//   failure leaves the table as it was. Only rows that changed are written
//   and stamped, so a save does not send every attachment of the record to
//   the cloud again: rows the list marks changed, rows whose stored row is
//   gone (written again under their key), and kind-2 rows whose new bytes
//   differ from the stored ones. Rows of kind 255 (no kind chosen) or any
//   kind other than 0, 1, 2 are never written; a kind-2 row is never
//   written without content; rows of the owner that the list does not
//   hold stay as they are.
// - The columns after FileBlob are read back only where a row is written:
//   the list itself says what changed, so a save of a record with large
//   stored files reads none of them.
//
// Nothing here announces anything. Main thread only.
#include "core/SQLite.Base.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <vector>

class TFormMgrAttachmentEdit;

// Attachment link kinds (Attachment.AttachmentLink).
enum TAttachmentLink : int {
    alFileLink = 0, // a link to a file anywhere on disk
    alUserPath = 1, // a copy in the account's attachment directory
    alUserDB = 2,   // stored in the row
    alNone = 255,   // no kind chosen yet (edit buffer only, never stored)
};

// One Attachment row as stored: NULL is an invalid QVariant.
struct TSQLiteAttachmentRow {
    QVariant AttachmentID, ForeignID, ForeignType, FileName, FileBlob, AttachmentLink, DeleteFlag, CreateDT,
        UpdateDT, ClientModify;
};

// One attachment as a save of an attachment list writes it.
struct TAttachmentSaveRow {
    QString AttachmentID;
    QString ForeignID;
    QVariant ForeignType;    // NULL stays NULL
    QString FileName;        // the stored name, by kind (see the note above)
    int AttachmentLink = alNone;
    QVariant DeleteFlag;
    QVariant CreateDT;       // stored seconds, NULL for no date
    // Kind 2 only: the bytes to store; none when the stored content stays.
    std::optional<QByteArray> Content;
    // False when the row holds what was stored when it was read (the edit
    // buffer knows): it is written only when its stored row is gone or its
    // content differs.
    bool Changed = true;
};

class TSQLiteAttachment : public TSQLiteBase {
public:
    explicit TSQLiteAttachment(TDMSQLite* dmSQLite);

    // "AttachmentID, ForeignID, ForeignType, FileName, FileBlob,
    // AttachmentLink, DeleteFlag, CreateDT, UpdateDT, ClientModify", and the
    // same without FileBlob.
    static QString FieldList();
    static QString ShortFieldList();

    // ------------------------------------------------------------ loaders
    // Every row of the owner, whatever its DeleteFlag, in table order:
    // without content (short list) and with it.
    void LoadAttachment(const QString& foreignID);
    void LoadAttachmentFullField(const QString& foreignID);
    void LoadSingleAttachment(const QString& attachmentID);
    // The rows of the listed keys; an empty list gives an empty result.
    void LoadAttachment(const QStringList& attachmentIDs);
    void LoadAllAttachment();
    void LoadEmptyAttachment();
    void LoadRecycleAttachment(); // DeleteFlag 1, every owner
    void LoadSyncAttachment();    // ClientModify 1

    // The query's current row (NULL for a column it did not select).
    TSQLiteAttachmentRow CurrentRow() const;

    // ------------------------------------------------------------- writes
    // Stamps the row, writes it under its key (update, or insert when the
    // key is new) and raises the local-change flag. An empty key raises.
    void PostSQLite(TSQLiteAttachmentRow& row);
    // Writes the list (see the note above) and returns the number of rows
    // written. Raises on the first error, with nothing written.
    int SaveAttachment(const QString& foreignID, const std::vector<TAttachmentSaveRow>& rows);
    // The same for the rows of an edit buffer (TFormMgrAttachmentEdit::
    // SaveAttachment comes here).
    int SaveAttachment(const QString& foreignID, TFormMgrAttachmentEdit& attachmentEdit);
    // The recycle bin's writes on one row: DeleteFlag 0 (back from the bin)
    // or 2 (removed for good), stamped. False when no row has the key.
    bool RestoreAttachment(const QString& attachmentID);
    bool PhysicsDeleteAttachment(const QString& attachmentID);
    // The synchronisation copy of the current row of value's query, under
    // its key: every column as received, UpdateDT now, ClientModify 0. When
    // value's query did not select FileBlob the stored content stays.
    void AssignedValue(const TSQLiteAttachment& value);
    // After an upload: every row with ClientModify 1 gets 0 and UpdateDT now.
    int UpdateClientModifyFalse();
    // Deletes the rows removed for good (DeleteFlag 2); returns their number.
    int CleanAttachment();

    // Field handles of the open query, one per selected column; nullptr for
    // a column the statement did not select (FFileBlob after the short list).
    TSQLiteFieldPtr FAttachmentID, FForeignID, FForeignType, FFileName, FFileBlob, FAttachmentLink, FDeleteFlag,
        FCreateDT, FUpdateDT, FClientModify;

protected:
    void BindFields() override;

private:
    void OpenWhere(const QString& columns, const QString& condition, const QVariantMap& params = {});
    bool SetDeleteFlag(const QString& attachmentID, int deleteFlag);
};
