#pragma once
// TSQLiteDream: the table class of Dream, the dream board of one account's
// task database: a subject, a picture (the file's bytes and its bare file
// name) and a status per dream. ParentID is always written empty and
// OrderIndex 0; the board is ordered by CreateDT, newest first. A purged
// dream (DeleteFlag 2) stays in the table, hidden, for good.
//
// - Local writes stamp UpdateDT now and ClientModify 1 and raise the data
//   centre's local-change flag; the synchronisation copy stamps
//   ClientModify 0 and leaves the flag alone. Each write is one
//   transaction.
// - PictureFile is stored as the file-name part of what it is given ("/"
//   and "\" both separate), so a full path of any system gives its name.
// - A picture larger than MaxPictureSize is refused before anything is
//   written.
//
// Nothing here announces anything. Main thread only.
#include "core/SQLite.Base.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

struct TSQLiteDreamRow {
    QVariant DreamID, Subject, Picture, PictureFile, Status, ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT,
        ClientModify;
    QVariantMap Params() const;
};

class TSQLiteDream : public TSQLiteBase {
public:
    explicit TSQLiteDream(TDMSQLite* dmSQLite);

    static QString FieldList();
    static const QStringList& ColumnNames();
    // The bound of a dream's picture: that of a document's image.
    static qint64 MaxPictureSize();

    // Loaders read the picture bytes, except Load() (the board's list).
    void Load();                          // live, newest first, no picture bytes
    void Load(const QString& dreamID);    // one row, any DeleteFlag
    void LoadAllDream();
    void LoadDream(const QStringList& dreamIDs); // none for an empty list
    void LoadEmptyDream();
    void LoadSyncDream();
    void LoadRecycleDream();

    // The live dreams without their pictures for a cache, newest first
    // (ties by key), stamps not above 0 as NULL, with a column CloudAccount;
    // read from the cache index alone.
    Platform::TSqlStatement PrepareCacheLoad(bool cloudAccount);

    TSQLiteDreamRow CurrentRow() const;

    // Stamps the row (PictureFile its file-name part, ParentID empty,
    // OrderIndex 0) and writes it under its key (update or insert). An
    // empty key or a picture above the bound raises.
    void SaveDreamEdit(TSQLiteDreamRow& row);
    bool DeleteDream(const QString& dreamID);
    // How many of the keys name a live dream (DeleteFlag 0); one statement
    // whatever their number.
    int CountLive(const QStringList& dreamIDs);
    // The synchronisation copy of the current row of value's query: the
    // stored row's key stays, a new row takes the source's; PictureFile its
    // file-name part; no parent or order index; UpdateDT now, ClientModify 0.
    void AssignedValue(const TSQLiteDream& value);
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FDreamID, FSubject, FPicture, FPictureFile, FStatus, FParentID, FOrderIndex, FDeleteFlag,
        FCreateDT, FUpdateDT, FClientModify;

protected:
    void BindFields() override;

private:
    void OpenWhere(const QString& condition, const QVariantMap& params = {});
    void WriteRow(const TSQLiteDreamRow& row);
};
