/*
 * Keeps the diary entries of the loaded accounts in an in-memory dataset, in step with the
 * database. A load runs one statement per account and passes each result row to a writer that
 * checks storage classes and fills the cells directly. Local operations save through an edit
 * buffer first and change the cached row afterwards, while the Sync methods take in changes
 * announced by others and write nothing to the database. Loads and local operations raise
 * FModifyToken; FLoadedAccounts remembers which accounts a later reload must read again.
 */
#include "knowledge/store/DataMgr.Diary.h"

#include "core/DataMgr.Center.h"
#include "knowledge/store/KnowledgeStoreShared.h"
#include "knowledge/store/FormMgr.DiaryEdit.h"
#include "knowledge/store/SQLite.Diary.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

using KnowledgeStore::Center;

namespace {

// The last second a stored date can name (9999-12-31 23:59:59), as the
// dataset's loads read them.
constexpr qint64 LastStoredSeconds = 253402300799LL;

// Writes each row of TSQLiteDiary::PrepareCacheRows into the cache's
// dataset as TSQLiteDiary::PrepareCacheLoad would have loaded it, cell for
// cell: a date not above 0 is no date, CloudAccount that of the database.
// A row with a value of another storage class than integer or NULL in a
// number or date column is read through PrepareCacheLoad's own columns
// instead, by its row id.
class TDiaryCacheRowWriter {
public:
    // Field positions are looked up once per writer, not once per row. The writer keeps a
    // reference to diary, which must outlive it.
    TDiaryCacheRowWriter(TSQLiteDiary& diary, const TDataMgrDiary& cache, bool cloudAccount)
        : FDiary(diary), FCloudAccount(cloudAccount), FDiaryID(cache.FDiaryID->Index()),
          FDiaryDT(cache.FDiaryDT->Index()), FSubject(cache.FSubject->Index()), FEncrypt(cache.FEncrypt->Index()),
          FDeleteFlag(cache.FDeleteFlag->Index()), FCreateDT(cache.FCreateDT->Index()),
          FUpdateDT(cache.FUpdateDT->Index()), FClientModify(cache.FClientModify->Index()),
          FCloudAccountField(cache.FCloudAccount->Index())
    {
    }

    void Write(Platform::TSqlStatement& statement, TMemData::TLoadRow& row)
    {
        using C = TSQLiteDiary::TCacheRowColumn;
        // One call per column (each call takes the connection's mutex);
        // the cells are then read without it.
        const Platform::TSqlCell diaryID = statement.Cell(C::crcDiaryID);
        const Platform::TSqlCell diaryDT = statement.Cell(C::crcDiaryDT);
        const Platform::TSqlCell subject = statement.Cell(C::crcSubject);
        const Platform::TSqlCell encrypt = statement.Cell(C::crcEncrypt);
        const Platform::TSqlCell deleteFlag = statement.Cell(C::crcDeleteFlag);
        const Platform::TSqlCell createDT = statement.Cell(C::crcCreateDT);
        const Platform::TSqlCell updateDT = statement.Cell(C::crcUpdateDT);
        const Platform::TSqlCell clientModify = statement.Cell(C::crcClientModify);
        // All six cells are tested before the first one is written, so a row is filled wholly by
        // one path. The text columns need no test, as SQLite can give their values as text.
        for (const Platform::TSqlCell* cell : {&diaryDT, &encrypt, &deleteFlag, &createDT, &updateDT, &clientModify}) {
            const int type = cell->Type();
            if (type != Platform::TSqlStatement::SqlInteger && type != Platform::TSqlStatement::SqlNull) {
                WriteThroughStatement(statement, row);
                return;
            }
        }
        SetText(row, FDiaryID, diaryID);
        SetDate(row, FDiaryDT, diaryDT);
        SetText(row, FSubject, subject);
        SetBoolean(row, FEncrypt, encrypt);
        if (deleteFlag.Type() == Platform::TSqlStatement::SqlInteger) {
            const qint64 value = deleteFlag.Int64();
            // A value outside 32 bits, such as 2147483648, leaves the cell unset.
            if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
                row.SetInt(FDeleteFlag, value);
        }
        SetDate(row, FCreateDT, createDT);
        SetDate(row, FUpdateDT, updateDT);
        SetBoolean(row, FClientModify, clientModify);
        row.SetInt(FCloudAccountField, FCloudAccount ? 1 : 0);
    }

private:
    static void SetText(TMemData::TLoadRow& row, int field, const Platform::TSqlCell& cell)
    {
        // SQLite's text of the value; NULL stays NULL.
        if (cell.Type() != Platform::TSqlStatement::SqlNull)
            row.SetText(field, cell.Text());
    }
    static void SetDate(TMemData::TLoadRow& row, int field, const Platform::TSqlCell& cell)
    {
        if (cell.Type() != Platform::TSqlStatement::SqlInteger)
            return;
        const qint64 seconds = cell.Int64();
        // Seconds are written as milliseconds: 86400 becomes 86400000. Zero, negative and too late
        // values leave the cell unset.
        if (seconds > 0 && seconds <= LastStoredSeconds)
            row.SetInt(field, seconds * 1000);
    }
    static void SetBoolean(TMemData::TLoadRow& row, int field, const Platform::TSqlCell& cell)
    {
        // Any nonzero integer counts as true: 2 is written as 1.
        if (cell.Type() == Platform::TSqlStatement::SqlInteger)
            row.SetInt(field, cell.Int64() != 0 ? 1 : 0);
    }
    void WriteThroughStatement(Platform::TSqlStatement& statement, TMemData::TLoadRow& row)
    {
        // Prepared at the first odd row and reused for later ones; a load without such rows never
        // prepares it.
        if (!FFallback)
            FFallback.emplace(FDiary.PrepareCacheLoadRow());
        Platform::TSqlStatement& st = *FFallback;
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        st.Reset();
        st.Bind(QStringLiteral(":CloudAccount"), QVariant(qlonglong(FCloudAccount ? 1 : 0)));
        st.Bind(QStringLiteral(":RowID"), QVariant(qlonglong(statement.ColumnInt64(TSQLiteDiary::crcRowID))));
        if (!st.Step())
            throw std::logic_error("A diary row read by a load is not found again by its row id");
        row.ReadColumns(st);
        // Ends the read, so the statement does not stay open between odd rows.
        st.Reset();
    }

    TSQLiteDiary& FDiary;
    bool FCloudAccount;
    int FDiaryID, FDiaryDT, FSubject, FEncrypt, FDeleteFlag, FCreateDT, FUpdateDT, FClientModify, FCloudAccountField;
    std::optional<Platform::TSqlStatement> FFallback;
};

} // namespace

TDataMgrDiary::TDataMgrDiary()
{
    CreateFields();
    // The key names two of the columns CreateFields has just made.
    KeyByAccount(QStringLiteral("DiaryID"));
}

std::unique_ptr<TDataMgrBase> TDataMgrDiary::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrDiary>();
}

QString TDataMgrDiary::KeyOf(bool cloudAccount, const QString& diaryID)
{
    return KnowledgeStore::CacheKey(cloudAccount, diaryID);
}

void TDataMgrDiary::CreateFields()
{
    FDiaryID = CreateSizedField(QStringLiteral("DiaryID"), ftString, 36);
    FDiaryDT = CreateField(QStringLiteral("DiaryDT"), ftDateTime);
    FSubject = CreateField(QStringLiteral("Subject"), ftWideMemo);
    FEncrypt = CreateField(QStringLiteral("Encrypt"), ftBoolean);
    CreateRecordFields();
}

void TDataMgrDiary::Load(bool cloud, bool local)
{
    // Raised before the load, so one that fails counts too.
    ++FModifyToken;
    // Recorded before the rows are read, so the accounts asked for are kept even when the load
    // throws.
    FLoadedAccounts[0] = local;
    FLoadedAccounts[1] = cloud;
    Reload([&] {
        CreateMemData(false);
        for (bool cloudAccount : {true, false}) {
            // Skips an account not asked for: with cloud false and local true, only the second
            // pass reads.
            if (cloudAccount ? !cloud : !local)
                continue;
            TSQLiteDiary diary(Center().GetDMSQLiteKnowledge(cloudAccount));
            Platform::TSqlStatement statement = diary.PrepareCacheRows();
            TDiaryCacheRowWriter writer(diary, *this, cloudAccount);
            FMemData->LoadFromStatement(statement, [&writer](Platform::TSqlStatement& st, TMemData::TLoadRow& row) {
                writer.Write(st, row);
            });
        }
    });
}

void TDataMgrDiary::LoadDiary()
{
    TDataMgrCenter& center = Center();
    Load(!center.CloudAccountHide(), !center.LocalAccountHide());
}

void TDataMgrDiary::LoadDiary(bool cloudAccount)
{
    // Exactly one account: true loads the cloud rows, false the local ones.
    Load(cloudAccount, !cloudAccount);
}

bool TDataMgrDiary::LocateDiary(bool cloudAccount, const QString& diaryID)
{
    return LocateRow(cloudAccount, diaryID);
}

void TDataMgrDiary::CopyFromBuffer(const TFormMgrDiaryEdit& edit)
{
    // Only a row without a key takes the buffer's; a located row keeps its own.
    if (FDiaryID->AsString().isEmpty())
        FDiaryID->SetAsString(edit.FDiaryID->AsString());
    // A buffer date that is invalid or not above 0 leaves the row's date as it is.
    CopyStamp(FDiaryDT, edit.FDiaryDT);
    FSubject->SetAsString(edit.FSubject->AsString());
    FEncrypt->SetAsBoolean(edit.FEncrypt->AsBoolean());
    FDeleteFlag->SetAsInteger(edit.FDeleteFlag->AsInteger());
    CopyStamp(FCreateDT, edit.FCreateDT);
    CopyStamp(FUpdateDT, edit.FUpdateDT);
    FClientModify->SetAsBoolean(edit.FClientModify->AsBoolean());
    FCloudAccount->SetAsBoolean(edit.FCloudAccount->AsBoolean());
}

QString TDataMgrDiary::NewDiary(bool cloudAccount, const QDateTime& diaryDT, const QString& subject)
{
    ++FModifyToken;
    TFormMgrDiaryEdit edit;
    edit.NewDiaryEdit(cloudAccount, diaryDT, subject);
    // If the save throws, no row has been added to the cache yet.
    edit.SaveDiaryEdit(this);
    // Without an earlier load there is no active dataset to append to, so one is made here.
    if (!FMemData->Active())
        CreateMemData(false);
    FMemData->Append();
    CopyFromBuffer(edit);
    FMemData->Post();
    return edit.FDiaryID->AsString();
}

void TDataMgrDiary::SaveSubject(bool cloudAccount, const QString& diaryID, const QString& subject)
{
    ++FModifyToken;
    // Only a held entry can be changed: otherwise nothing is written, though the token has already
    // risen.
    if (!LocateDiary(cloudAccount, diaryID))
        return;
    TFormMgrDiaryEdit edit;
    edit.GetDiaryEdit(this, efsEdit);
    edit.EditCache();
    edit.FSubject->SetAsString(subject);
    edit.PostCache();
    edit.SetWriteColumns({QStringLiteral("Subject")});
    edit.SaveDiaryEdit(this);
    // Located again, because the current row may have moved during the save.
    if (LocateDiary(cloudAccount, diaryID)) {
        FMemData->Edit();
        FSubject->SetAsString(subject);
        FMemData->Post();
    }
}

void TDataMgrDiary::DeleteDiary(bool cloudAccount, const QString& diaryID)
{
    ++FModifyToken;
    // The database goes first and does not depend on the row being held; if it throws, the cache
    // keeps its row.
    TFormMgrDiaryEdit::DeleteDiaryEdit(this, cloudAccount, diaryID);
    if (LocateDiary(cloudAccount, diaryID))
        FMemData->Delete();
}

void TDataMgrDiary::SyncUpdateDiary(TDataMgrBase* diaryEdit)
{
    // A buffer of another type raises std::bad_cast.
    auto& edit = dynamic_cast<TFormMgrDiaryEdit&>(*diaryEdit);
    if (!FMemData->Active() || edit.FDeleteFlag->AsInteger() != 0)
        return;
    const bool cloudAccount = edit.FCloudAccount->AsBoolean();
    if (!EditOrAppend(LocateDiary(cloudAccount, edit.FDiaryID->AsString()), edit.EditFormState()))
        return;
    CopyFromBuffer(edit);
    FMemData->Post();
}

void TDataMgrDiary::SyncDeleteDiary(bool cloudAccount, const QString& diaryID)
{
    if (LocateDiary(cloudAccount, diaryID))
        FMemData->Delete();
}

void TDataMgrDiary::SyncUpdateDiaries(bool cloudAccount, const QStringList& diaryIDs)
{
    // Before a load, or for an account the last load left out, there are no rows to bring up to
    // date.
    if (!Loaded() || diaryIDs.isEmpty() || !FLoadedAccounts[cloudAccount ? 1 : 0])
        return;
    // Entries neither held nor live (a purge of the bin) change nothing.
    const bool held = std::any_of(diaryIDs.begin(), diaryIDs.end(), [&](const QString& diaryID) {
        return FMemData->SlotOfKey(KeyOf(cloudAccount, diaryID)) >= 0;
    });
    // A held entry settles the matter without the query; a live one not held must be read in.
    if (!held && TSQLiteDiary(Center().GetDMSQLiteKnowledge(cloudAccount)).CountLive(diaryIDs) == 0)
        return;
    // Load takes cloud first, so the indexes run 1, then 0.
    Load(FLoadedAccounts[1], FLoadedAccounts[0]);
    // Told last, so the tree finds the new rows.
    if (FDiaryTreeView)
        FDiaryTreeView->SyncReloadDiary();
}
