#pragma once
// TSQLiteContactImage: the table class of ContactImage, a contact's photo:
// one row per contact keyed by ContactID, holding the picture file's bare
// name and its bytes unchanged. No DeleteFlag: the photo follows its
// contact and goes with its purge (TSQLiteContact::CleanContact).
//
// - SaveContactEdit reads and checks the file before it writes anything:
//   only a regular file (symbolic links followed) of at most MaxImageSize
//   bytes is read, its size checked first and the file opened without
//   blocking, so a FIFO, a device, a directory or a huge file fails at
//   once with an error naming the file. Then one row is written (a single
//   statement, or an UPDATE and an INSERT when there was no row), so the
//   write joins a caller's transaction.
// - Loads read the blob's bytes; a NULL blob stays NULL when copied.
// - Local writes stamp UpdateDT now and ClientModify 1 and raise the
//   local-change flag; AssignedValue stamps ClientModify 0 and leaves it.
//
// Main thread only.
#include "core/SQLite.Base.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

// One ContactImage row as stored: NULL is an invalid QVariant.
struct TSQLiteContactImageRow {
    QVariant ContactID, ImageFileName, ImageFileBlob, CreateDT, UpdateDT, ClientModify;
    QVariantMap Params() const;
};

class TSQLiteContactImage : public TSQLiteBase {
public:
    explicit TSQLiteContactImage(TDMSQLite* dmSQLite);

    // The largest photo file read: 16 MiB.
    static constexpr qint64 MaxImageSize = 16 * 1024 * 1024;

    // "ContactID, ImageFileName, ImageFileBlob, CreateDT, UpdateDT,
    // ClientModify".
    static QString FieldList();

    // Reads the photo file at path: its bytes, after the checks above.
    // Raises std::runtime_error naming the file.
    static QByteArray ReadImageFile(const QString& path);

    // Stores the file as the contact's photo: name (the file-name part,
    // "/" and "\" both separate) and bytes replace the row's; CreateDT is
    // kept, or now for a new row. A blank key raises before anything.
    void SaveContactEdit(const QString& contactID, const QString& imageFileName);

    // The contact's row; true when there is one.
    bool LoadContactImage(const QString& contactID);
    // The rows of the listed keys; an empty list leaves the query as it was.
    void LoadContactImage(const QStringList& contactIDs);
    void LoadAllContactImage();
    void LoadEmptyContactImage();
    void LoadSyncContactImage(); // ClientModify 1

    TSQLiteContactImageRow CurrentRow() const;
    // Stamps the row (UpdateDT now, ClientModify 1), writes it under its key
    // and raises the local-change flag.
    void PostSQLite(TSQLiteContactImageRow& row);
    // The synchronisation copy of value's current row (blob NULL as NULL,
    // CreateDT as received, UpdateDT now, ClientModify 0): under value's
    // key, or onto the row of targetContactID, which keeps its key.
    void AssignedValue(const TSQLiteContactImage& value);
    void AssignedValue(const TSQLiteContactImage& value, const QString& targetContactID);
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FContactID, FImageFileName, FImageFileBlob, FCreateDT, FUpdateDT, FClientModify;

protected:
    void BindFields() override;

private:
    void OpenWhere(const QString& condition, const QVariantMap& params = {});
    void WriteRow(const TSQLiteContactImageRow& row);
};
