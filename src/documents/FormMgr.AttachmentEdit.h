#pragma once
// TFormMgrAttachmentEdit: the attachments of one record (a task of any
// kind, a contact, a knowledge document, a diary entry) in memory while the
// record's editor is open. The attachment frames add, remove, rename, open
// and export through it; nothing reaches the database before SaveAttachment
// writes the whole list (documents/SQLite.Attachment.h), in one
// transaction, rows that did not change left alone.
//
// Rows and indexes
// - One row per attachment: FileName is the stored name (kind 0 the full
//   path, kind 1 the path relative to the account's attachment directory,
//   kind 2 the bare name), FullFileName the file's full path (kind 2: the
//   bare name until the attachment is extracted for opening, then the
//   extracted file's path). DeleteFlag 1 marks a row removed here; it stays
//   in memory so that the save moves it to the recycle bin.
// - Live rows (DeleteFlag 0) are indexed by key; live kind-1 rows also by
//   FullFileName (case-sensitive), which is how a folder listing tells
//   attachments from other files. FilePaths lists the folders (trailing
//   "/") holding live kind-1 files, duplicates compared without regard to
//   ASCII case.
//
// Names that come from outside
// - Rows arrive from other installations through the synchronisation, so a
//   stored name may point anywhere. A kind-0 name must be an absolute path
//   without "." or ".." parts or control characters; a kind-1 name, put
//   after the attachment directory with its links followed, must lie
//   inside that directory; a kind-2 name must be a safe bare name
//   (THTMLDocumentCodec::IsSafeImageName). A row that fails stays in the
//   buffer with an empty FullFileName and is written to the log once; it
//   can be removed, but opening, extracting, renaming or exporting it
//   raises. The kind-1 check runs again at every use, so that a link
//   planted after the load is caught too.
// - AddAttachment and RenameAttachment refuse, naming the path, what the
//   same rules refuse; a kind-1 path must lie inside the attachment
//   directory.
//
// Saving
// - The buffer remembers each row as it was stored when it was loaded (or
//   last saved), so a save writes the rows that differ from it, rows whose
//   stored row went meanwhile, and stored attachments whose content
//   changed; the table is not read back for the comparison, which would
//   read every stored file of the record.
//
// Content of stored attachments (kind 2)
// - Taken whole when the attachment is added (a regular file of at most
//   MaxAttachmentFileSize bytes), held here until a save stores it.
// - OpenAttachment extracts the content into a new "Template/<key>/"
//   folder of the program folder under the row's bare name, written
//   atomically, readable by the user alone and never executable, and
//   records the file's size and modification time. ChangedExtractedFiles
//   names the rows whose extracted file changed since; the next save reads
//   those files back (the only files a later save ever reads).
// - ExportAttachment writes the content to a file of the caller's choice,
//   atomically, never over an existing file unless told to, with the mode of
//   the user's new files (NewFileMode: 0666 less the user's umask; the store
//   keeps no execute bit).
//
// Main thread only; needs the data centre (DataMgrCenter()) for the
// account's attachment database.
#include "core/Common.HashBookmark.h"
#include "core/DataMgr.Base.h"
#include "documents/SQLite.Attachment.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDMSQLite;

// What a save of the buffer read from files, handed back once the rows are
// stored (TSQLiteAttachment::SaveAttachment).
struct TAttachmentSavePlan {
    std::vector<TAttachmentSaveRow> Rows;
    struct TReadFile {
        QString AttachmentID;
        qint64 Size = 0;
        qint64 ModifiedNs = 0;
    };
    std::vector<TReadFile> ReadFiles;
};

class TFormMgrAttachmentEdit : public TDataMgrBase {
public:
    // Larger files are refused as stored attachments: the content is read
    // whole into memory and sent whole by the synchronisation.
    static constexpr qint64 MaxAttachmentFileSize = qint64(256) * 1024 * 1024;

    TFormMgrAttachmentEdit();
    ~TFormMgrAttachmentEdit() override;

    // Replaces the rows by the owner's stored ones (every DeleteFlag),
    // without content, and remembers the owner and its account.
    void LoadAttachment(bool cloudAccount, const QString& foreignID, int foreignType);

    // A new live row of the owner for the file (full path) with that link
    // kind; it is the current row afterwards. Returns its key. Raises
    // std::invalid_argument, naming the path, for a path the kind's rules
    // refuse or a kind other than 0, 1, 2; a kind-2 file that is not a
    // regular readable file of at most MaxAttachmentFileSize bytes raises
    // std::runtime_error. Nothing is added then.
    QString AddAttachment(const QString& fullFileName, int attachmentLink);
    // Marks the live row removed (DeleteFlag 1) and takes it out of the
    // indexes; files are not touched. Unknown keys are ignored.
    void DeleteAttachment(const QString& attachmentID);
    // After the caller moved the file: the row takes the new name. Kind 0
    // takes any path the kind-0 rule accepts; kind 1 a path inside the
    // attachment directory; kind 2 a safe bare name, or, once extracted, a
    // path in the extracted file's folder. False for an unknown key; a
    // refused row or name raises and changes nothing.
    bool RenameAttachment(const QString& attachmentID, const QString& fullFileName);
    // Writes the list, then keeps what it stored: a second save of an
    // unchanged buffer writes nothing. Returns the number of rows written.
    int SaveAttachment();

    bool LocateAttachment(const QString& attachmentID);
    // The live kind-1 row whose FullFileName is exactly this.
    bool LocateAttachmentFile(const QString& fileName);

    // The account's attachment directory with a trailing "/", and its last
    // name ("Files" or "文件").
    QString GetAttachmentFilePath() const;
    QString GetAttachmentDirName() const;
    QStringList FilePaths() const { return FFilePaths; }

    // The file to open for a live row: kinds 0 and 1 their file (checked
    // again), kind 2 the extracted file, extracted now when it was not yet
    // or is gone. Empty for an unknown key. Raises for a refused row, and
    // for a kind-2 row whose stored row is gone or holds no content (no
    // file is written then).
    QString OpenAttachment(const QString& attachmentID);
    // Writes a kind-2 row's content as fileName (an absolute path). Without
    // overwrite an existing file raises and stays as it was; with it the
    // file is replaced atomically. False for an unknown key; raises for a
    // refused row or a row without content.
    bool ExportAttachment(const QString& attachmentID, const QString& fileName, bool overwrite = false);
    // Keys of the rows whose extracted file changed (size or modification
    // time) since it was extracted or last stored, in row order.
    QStringList ChangedExtractedFiles() const;
    // True for a row whose stored name the rules above refuse.
    bool IsRefused(const QString& attachmentID) const { return FRefused.contains(attachmentID); }

    // The recycle bin's writes on a single row, without a loaded list.
    static bool RestoreAttachment(bool cloudAccount, const QString& attachmentID);
    static bool PhysicsDeleteAttachment(bool cloudAccount, const QString& attachmentID);

    // For TSQLiteAttachment::SaveAttachment: the rows to write (content
    // read from changed extracted files; raises when one cannot be read),
    // and, once they are stored, the buffer takes note.
    TAttachmentSavePlan PrepareSave() const;
    void FinishSave(const TAttachmentSavePlan& plan);

    bool CloudAccount() const { return FCloudAccount; }
    QString AttachmentForeignID() const { return FAttachmentForeignID; }
    int AttachmentForeignType() const { return FAttachmentForeignType; }

    TMemField *FAttachmentID = nullptr, *FForeignID = nullptr, *FForeignType = nullptr, *FFileName = nullptr,
              *FFullFileName = nullptr, *FAttachmentLink = nullptr, *FDeleteFlag = nullptr, *FCreateDT = nullptr,
              *FUpdateDT = nullptr, *FClientModify = nullptr;

protected:
    void CreateFields() override;

private:
    struct TExtractedFile {
        QString Path;
        qint64 Size = 0;
        qint64 ModifiedNs = 0; // nanoseconds since 1970
    };

    TDMSQLite& Database() const;
    // Moves to the live row of the key; false when not indexed.
    bool GotoLive(const QString& attachmentID);
    // Why the current row's name cannot be used; empty when it can. Sets
    // fullFileName to the row's file when it can.
    QString CheckCurrentRow(QString* fullFileName) const;
    // Raises (and logs once) when the current row is refused.
    void RequireUsable(const char* operation);
    void Refuse(const QString& attachmentID, const QString& why);
    void RebuildFilePaths();
    QByteArray StoredContent(const QString& attachmentID) const;
    // The row in a slot as a save writes it, without content.
    TAttachmentSaveRow SaveRowAt(int slot) const;

    std::unique_ptr<THashBookmark> FHashBookmark;
    std::unique_ptr<THashBookmark> FHashFileNameBookmark;
    QStringList FFilePaths;
    QString FAttachmentForeignID;
    int FAttachmentForeignType = 0;
    bool FCloudAccount = false;
    TDMSQLite* FDMSQLiteAttachment = nullptr;
    // Each row as it was stored when it was loaded or last saved: a save
    // writes what differs from it.
    QHash<QString, TAttachmentSaveRow> FStored;
    // Kind-2 content taken at AddAttachment, until a save stores it.
    QHash<QString, QByteArray> FAddedContent;
    QHash<QString, TExtractedFile> FExtracted;
    QSet<QString> FRefused;
    QSet<QString> FLogged;
};
