#pragma once
// TSQLiteDiary: the table class of Diary, the dated HTML documents of one
// account's knowledge database. A diary entry's images are HTMLAttachment
// rows (htfDiary) and its files Attachment rows of the account's
// attachment database, ForeignID the entry's key.
//
// - Local writes stamp UpdateDT now and ClientModify 1 and raise the data
//   centre's local-change flag, each in one transaction; the
//   synchronisation copy (AssignedValue) stamps ClientModify 0 and leaves
//   the flag alone.
// - A NULL body leaves the stored body as it is; a buffer made from the
//   cache (which holds no body) writes only the columns it changed
//   (PostColumns), never the body or DeleteFlag.
// - Values are bound; key lists go through temporary key lists.
//
// Nothing here announces anything. Main thread only.
#include "core/SQLite.Base.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

struct TSQLiteDiaryRow {
    QVariant DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, CreateDT, UpdateDT, ClientModify;
    QVariantMap Params() const;
};

class TSQLiteDiary : public TSQLiteBase {
public:
    explicit TSQLiteDiary(TDMSQLite* dmSQLite);

    // "DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag,
    // CreateDT, UpdateDT, ClientModify".
    static QString FieldList();
    static const QStringList& ColumnNames();

    void Load();                             // live rows
    void Load(const QString& diaryID);       // one row, any DeleteFlag
    void LoadAllDiary();
    void LoadDiary(const QStringList& diaryIDs); // none for an empty list
    void LoadEmptyDiary();
    void LoadSyncDiary();                    // ClientModify 1
    void LoadRecycleDiary();                 // DeleteFlag 1

    // The live rows without the body for a cache, dates not above 0 as
    // NULL, with a column CloudAccount; both cache statements give the rows
    // by their stored DiaryDT, then DiaryID, from the cache index alone.
    Platform::TSqlStatement PrepareCacheLoad(bool cloudAccount);
    // PrepareCacheLoad's columns of the row whose rowid is bound to
    // :RowID (and :CloudAccount bound), whatever its DeleteFlag.
    Platform::TSqlStatement PrepareCacheLoadRow();
    // The stored columns of the live rows, for a cache that applies
    // PrepareCacheLoad's rules itself as it reads them, in the order of
    // TCacheRowColumn.
    Platform::TSqlStatement PrepareCacheRows();
    enum TCacheRowColumn {
        crcRowID, crcDiaryID, crcDiaryDT, crcSubject, crcEncrypt, crcDeleteFlag, crcCreateDT, crcUpdateDT,
        crcClientModify, crcCount
    };

    TSQLiteDiaryRow CurrentRow() const;

    // Stamps the row and writes it under its key (update, or insert). An
    // empty key raises.
    void PostSQLite(TSQLiteDiaryRow& row);
    // Writes the named columns and the stamp; never the key, the body or
    // DeleteFlag. False, writing nothing, when no row has the key.
    bool PostColumns(TSQLiteDiaryRow& row, const QStringList& columns);
    // Stores an entry's body with the stamp; a key without a row raises,
    // naming it, and writes nothing.
    void SaveDiaryEdit(const QString& diaryID, const QString& remarkText);
    // A live entry to the recycle bin (stamped); answers whether it moved.
    bool DeleteDiary(const QString& diaryID);
    // How many of the keys name a live entry (DeleteFlag 0); one statement
    // whatever their number.
    int CountLive(const QStringList& diaryIDs);

    // The synchronisation copy of the current row of value's query under
    // its key: DiaryDT not above 0 is NULL, UpdateDT now, ClientModify 0.
    void AssignedValue(const TSQLiteDiary& value);
    int UpdateClientModifyFalse();
    // Deletes the purged entries and, first, their Attachment and
    // HTMLAttachment rows; no statement runs when there are none.
    // uploadedOnly: only rows whose removal reached the server (among
    // candidates when given).
    int CleanDiary(TDMSQLite* attachment, bool uploadedOnly = false, const QStringList* candidates = nullptr);

    TSQLiteFieldPtr FDiaryID, FDiaryDT, FSubject, FRemarkText, FEncrypt, FDeleteFlag, FCreateDT, FUpdateDT,
        FClientModify;

protected:
    void BindFields() override;

private:
    void OpenWhere(const QString& condition, const QVariantMap& params = {});
};
