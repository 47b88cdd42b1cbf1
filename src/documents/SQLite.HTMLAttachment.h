#pragma once
// TSQLiteHTMLAttachment: the table class of HTMLAttachment, the images of
// every rich-text document (task summary, knowledge document, contact
// remark, diary entry) in one account's attachment database. A row holds
// the bare file name under which its document's HTML refers to the image
// (ForeignID: the owner's key) and the image file's bytes.
//
// Reading
// - Every loader opens the query on the full column list, blobs included,
//   and binds one field handle per column. A key list goes through a
//   temporary key list (core/SQLite.KeyList.h); no key enters SQL text.
// - StreamHTMLAttachment hands the rows of one document over one at a time,
//   for writing them out without holding every image in memory.
//
// Writing
// - Local writes stamp UpdateDT now and ClientModify 1 and raise the data
//   centre's local-change flag; the synchronisation copy stamps
//   ClientModify 0 and leaves the flag alone. Writes never touch the query:
//   Edit and Delete act on the row of the query's current key.
// - DeleteFlag: 0 live, 2 removed from its document. Removed rows stay
//   (the cloud account's synchronisation deletes them after it uploaded
//   them, CleanHTMLAttachment); the program never writes 1.
// - Image files are read whole; one that cannot be read, or is larger than
//   MaxImageFileSize, raises and the operation writes nothing.
//
// Reconciling a document's rows with the images it uses
// (SaveHTMLAttachment) is two steps, each one transaction:
// StoreHTMLAttachmentFiles writes the used images (a row whose name
// matches, without regard to ASCII case, is rewritten from the file and is
// live again; an unmatched file gets a new row), RemoveUnusedHTMLAttachment
// marks every other row of the document removed. Only rows that change are
// written and stamped: a stamped row is uploaded again by the next
// synchronisation, so an unchanged image of a document saved again, or a
// row removed before, keeps its stamp. A file is compared with what its
// row held when the document was loaded (streamed) or last stored in this
// session; only a row not known so has its stored bytes read back, which
// costs many times reading the file through the cipher. So a row other
// code changed meanwhile through the same connection keeps the newer bytes
// when the user left that image alone. What the session knows of a file's
// rows is dropped once another connection (a synchronisation run, another
// process) committed to it: a row written there is compared with its stored
// bytes. A document owner whose
// text lives in another database stores its text between the two (see
// documents/HTMLDocument.Storage.h), so that no stored text ever refers to
// an image that is not live.
//
// Nothing here announces anything. Main thread only.
#include "core/SQLite.Base.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The kind of document an image belongs to (HTMLAttachment.ForeignType).
enum THTMLAttachmentForeignType : int {
    hftNone = 0,
    hftTaskSummary = 1,
    htfKnowledge = 2,
    htfContact = 3,
    htfDiary = 4,
};

// One HTMLAttachment row as stored: NULL is an invalid QVariant.
struct TSQLiteHTMLAttachmentRow {
    QVariant HTMLAttachmentID, ForeignID, ForeignType, FileName, FileBlob, DeleteFlag, CreateDT, UpdateDT,
        ClientModify;

    // The values as named statement parameters (":HTMLAttachmentID" ...).
    QVariantMap Params() const;
};

class TSQLiteHTMLAttachment : public TSQLiteBase {
public:
    // Larger image files are refused. A picture in a document is a few
    // megabytes at most; the bound keeps one save from reading a whole disk
    // image into memory.
    static constexpr qint64 MaxImageFileSize = qint64(64) * 1024 * 1024;

    explicit TSQLiteHTMLAttachment(TDMSQLite* dmSQLite);

    // "HTMLAttachmentID, ForeignID, ..., ClientModify".
    static QString FieldList();

    // ------------------------------------------------------------ loaders
    // Every row of the document, whatever its DeleteFlag, in table order.
    void LoadHTMLAttachment(const QString& foreignID);
    // The rows of the listed keys; an empty list gives an empty result.
    void LoadHTMLAttachment(const QStringList& htmlAttachmentIDs);
    void LoadAllHTMLAttachment();
    void LoadEmptyHTMLAttachment();
    void LoadSyncHTMLAttachment(); // ClientModify 1
    // Every row of the document streamed, blob included: the removed rows
    // (DeleteFlag not 0) first, then the live ones, each in table order, so
    // that a writer of files by name ends with the live image where names
    // repeat. Returns the number of rows; nothing is kept between rows.
    qint64 StreamHTMLAttachment(const QString& foreignID,
                                const std::function<void(const TSQLiteHTMLAttachmentRow&)>& perRow);

    // The query's current row (NULL for a column it did not select).
    TSQLiteHTMLAttachmentRow CurrentRow() const;

    // -------------------------------------------------- single-row writes
    // A new live row of the document holding the file (FileName: the file
    // name part, "/" and "\" both separate); returns its key. A file that
    // cannot be read, or is too large, raises and nothing is written.
    QString AppendHTMLAttachment(const QString& foreignID, int foreignType, const QString& fileName);
    // The row of the query's current key takes the file's name and bytes;
    // DeleteFlag, ForeignID and ForeignType stay. Raises without a current
    // row or when the file cannot be read.
    void EditHTMLAttachment(const QString& fileName);
    // The row of the query's current key gets DeleteFlag 2.
    void DeleteHTMLAttachment();
    // Stamps the row, writes it under its key (update, or insert when the
    // key is new) and raises the local-change flag. An empty key raises.
    void PostSQLite(TSQLiteHTMLAttachmentRow& row);
    // The synchronisation copy of the current row of value's query, under
    // its key: every column as received, UpdateDT now, ClientModify 0.
    void AssignedValue(const TSQLiteHTMLAttachment& value);
    // After an upload: every row with ClientModify 1 gets 0 and UpdateDT now.
    int UpdateClientModifyFalse();
    // Deletes the removed rows (DeleteFlag 2); returns their number.
    int CleanHTMLAttachment();

    // ------------------------------------------------------ reconciliation
    // Both steps below in one transaction.
    void SaveHTMLAttachment(const QString& foreignID, const QStringList& imageFiles, int foreignType);
    // For each file in list order (a path listed twice counts once): the
    // first row of the document, in table order and whatever its
    // DeleteFlag, whose FileName equals the file's name without regard to
    // ASCII case is rewritten from the file and gets DeleteFlag 0, unless
    // it is live and holds that very name and those very bytes; without
    // such a row a new one is appended (and later files of that name find
    // it). Every file is read; a row's stored bytes only when their length
    // is the file's and the session does not know them (see the note
    // above). All or nothing: an unreadable file leaves every row as it
    // was.
    void StoreHTMLAttachmentFiles(const QString& foreignID, const QStringList& imageFiles, int foreignType);
    // Every row of the document not removed yet whose FileName matches the
    // name of none of the files (same comparison) gets DeleteFlag 2 and the
    // stamp. Returns their number.
    int RemoveUnusedHTMLAttachment(const QString& foreignID, const QStringList& imageFiles);
    // The same for a document that uses no image (every row of it not
    // removed yet), in one statement prepared once per object, stamped with
    // the caller's now: for saving many documents in a row.
    int RemoveAllHTMLAttachment(const QString& foreignID, qint64 now);
    // The files whose name (without regard to ASCII case) a live row of the
    // document has while the row holds other bytes: stored in place, such a
    // file would show under a text stored before it (THTMLDocumentStorage
    // gives them new names). For each, SameBytesName names another live row
    // of the document that holds exactly the file's bytes (left by a save
    // cut short), when there is one and no file of the list has its name.
    // rowNames, when given, receives the names of every row of the
    // document, whatever its DeleteFlag. Every file is read; a row's bytes
    // as StoreHTMLAttachmentFiles reads them.
    struct TChangedImage {
        QString File;
        QString SameBytesName;
    };
    std::vector<TChangedImage> ChangedLiveImages(const QString& foreignID, const QStringList& imageFiles,
                                                 QStringList* rowNames = nullptr);

    // The whole file, refused (std::runtime_error naming the file) when it
    // cannot be opened or read, is not a regular file, or is larger than
    // maxSize bytes.
    static QByteArray ReadImageFile(const QString& fileName, qint64 maxSize = MaxImageFileSize);

    // Field handles of the open query, one per column; nullptr when the
    // statement did not select the column.
    TSQLiteFieldPtr FHTMLAttachmentID, FForeignID, FForeignType, FFileName, FFileBlob, FDeleteFlag, FCreateDT,
        FUpdateDT, FClientModify;

protected:
    void BindFields() override;

private:
    void OpenWhere(const QString& condition, const QVariantMap& params = {});
    QString CurrentKey(const char* operation) const;
    // Update, or insert when no row has the key.
    void WriteRow(const TSQLiteHTMLAttachmentRow& row);
    // Takes note of the bytes written by the last reconciliation step once
    // they are committed for good.
    void RememberWrittenImages();

    std::vector<std::pair<QString, QByteArray>> FWrittenImages;
    std::unique_ptr<Platform::TSqlStatement> FRemoveAll;
};
