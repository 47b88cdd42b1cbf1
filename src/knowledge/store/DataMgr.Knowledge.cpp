/*
 * Keeps the document rows behind the trees: it loads them from the account databases, writes a
 * tree's changes back and takes in changes announced by others. Loading streams each statement
 * through a row writer that fills cells directly and hands odd values to a second, slower
 * statement. An operation that edits a document locates its row, fills an edit buffer from it,
 * saves the buffer and then repeats the change on the row. Announced changes skip the saving and
 * are passed on to the registered tree once the rows are posted. The modify token rises along the
 * way, so that a tree can tell that its picture is out of date. The start-up picks read the
 * databases directly and leave the rows alone.
 */
#include "knowledge/store/DataMgr.Knowledge.h"

#include "core/recovery/DamageRecord.h"
#include "core/DataMgr.Center.h"
#include "knowledge/store/KnowledgeStoreShared.h"
#include "core/FolderProjectData.h"
#include "core/TextTools.h"
#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "knowledge/store/SQLite.Knowledge.h"

#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include <stdexcept>

namespace {

using KnowledgeStore::Center;

// The parent a cached row holds: the account root for the top level.
QString CachedParent(bool cloudAccount, const QString& parentID)
{
    return IsBlankStr(parentID) ? AccountRootID(cloudAccount) : parentID;
}

// Writes the cache's rows from TSQLiteKnowledge::PrepareCacheLoad: each
// stored value typed straight into its cell, as the dataset's own load
// reads it; a top-level parent (NULL or spaces only) as the account root,
// stamps not above 0 as NULL, the account flag as given. A row holding a
// value the dataset would have to convert (an unusual storage class) is
// read through TSQLiteKnowledge::PrepareCacheRow instead, so that every
// row reads as that statement makes it.
class TCacheRowWriter {
public:
    // Field indexes are looked up once here, so the cache's fields must already exist. Each entry
    // of FInts pairs a column of the statement with a field of the dataset and says whether the
    // value is folded to a Boolean. The table is kept by reference and must outlive the writer.
    TCacheRowWriter(const TDataMgrKnowledge& cache, TSQLiteKnowledge& table, bool cloudAccount)
        : FTable(table), FCloudAccount(cloudAccount), FRootID(AccountRootID(cloudAccount)),
          FKnowledgeID(cache.FKnowledgeID->Index()), FSubject(cache.FSubject->Index()),
          FParentID(cache.FParentID->Index()), FCreateDT(cache.FCreateDT->Index()),
          FUpdateDT(cache.FUpdateDT->Index()), FCloudAccountField(cache.FCloudAccount->Index()),
          FInts{{TSQLiteKnowledge::clOrderIndex, cache.FOrderIndex->Index(), false},
                {TSQLiteKnowledge::clImageIndex, cache.FImageIndex->Index(), false},
                {TSQLiteKnowledge::clDocType, cache.FDocType->Index(), false},
                {TSQLiteKnowledge::clEncrypte, cache.FEncrypte->Index(), true},
                {TSQLiteKnowledge::clDeleteFlag, cache.FDeleteFlag->Index(), false},
                {TSQLiteKnowledge::clClientModify, cache.FClientModify->Index(), true}}
    {
    }

    void operator()(Platform::TSqlStatement& st, TMemData::TLoadRow& row)
    {
        using Platform::TSqlStatement;
        // The numbers first, each as the load would store it (NULL: not
        // set), so that a row going the other way has no cell set yet.
        qint64 ints[IntCount];
        bool intSet[IntCount];
        for (int i = 0; i < IntCount; ++i) {
            const TIntColumn& c = FInts[i];
            qint64 v = st.ColumnInt64(c.Column);
            intSet[i] = true;
            // The Boolean fold comes before the range test: a stored 5000000000 becomes true in
            // Encrypte, but leaves OrderIndex unset because it exceeds 2147483647.
            if (v != 0) {
                // As the dataset's load: SQLite's integer of any value
                // that gives one; out of an integer field's range: NULL.
                if (c.Boolean)
                    v = 1;
                else if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                    intSet[i] = false;
            } else {
                // Zero is ambiguous, since SQLite also gives 0 for NULL, for text such as "abc"
                // and for a real such as 0.5. Only a true integer 0 is taken as it is; NULL leaves
                // the cell unset, and the others send the whole row to the row statement.
                const int storage = st.ColumnType(c.Column);
                if (storage == TSqlStatement::SqlNull)
                    intSet[i] = false;
                else if (storage != TSqlStatement::SqlInteger)
                    return ThroughRowStatement(st, row);
            }
            ints[i] = v;
        }
        qint64 stamps[2];
        bool stampSet[2];
        const int stampColumns[2] = {TSQLiteKnowledge::clCreateDT, TSQLiteKnowledge::clUpdateDT};
        for (int i = 0; i < 2; ++i) {
            // Here the storage class decides from the start. Integers are handled in place, NULL
            // and reals not above 0 mean no date, and a positive real, text or blob goes through
            // the row statement.
            const int storage = st.ColumnType(stampColumns[i]);
            stampSet[i] = false;
            if (storage == TSqlStatement::SqlInteger) {
                // Stored seconds above 0 that a date can hold.
                const qint64 v = st.ColumnInt64(stampColumns[i]);
                // Seconds become milliseconds: 1700000000 is stored as 1700000000000. The upper
                // bound is tested before the multiplication, which therefore cannot overflow. A
                // value outside the range gives no date rather than a fallback to the row
                // statement.
                stampSet[i] = v > 0 && v <= MaxStoredSeconds;
                stamps[i] = stampSet[i] ? v * 1000 : 0;
            } else if (storage == TSqlStatement::SqlFloat ? st.ColumnDouble(stampColumns[i]) > 0
                                                          : storage != TSqlStatement::SqlNull) {
                return ThroughRowStatement(st, row);
            }
        }
        // From here on the row is certain to be written by this path, as no later step hands it to
        // the row statement.
        row.SetText(FKnowledgeID, st.ColumnText(TSQLiteKnowledge::clKnowledgeID));
        row.SetText(FSubject, st.ColumnText(TSQLiteKnowledge::clSubject));
        QString parent = st.ColumnText(TSQLiteKnowledge::clParentID);
        // The test holds for an empty text too, so an empty parent and one of three spaces both
        // become the account root. Only the space character counts; a parent holding a tab is kept
        // as stored.
        if (std::all_of(parent.cbegin(), parent.cend(), [](QChar c) { return c == QLatin1Char(' '); }))
            row.SetText(FParentID, FRootID);
        else
            row.SetText(FParentID, std::move(parent));
        // Cells whose value was ruled out above are skipped rather than set to 0, so that they
        // stay NULL.
        for (int i = 0; i < IntCount; ++i) {
            if (intSet[i])
                row.SetInt(FInts[i].Field, ints[i]);
        }
        if (stampSet[0])
            row.SetInt(FCreateDT, stamps[0]);
        if (stampSet[1])
            row.SetInt(FUpdateDT, stamps[1]);
        row.SetInt(FCloudAccountField, FCloudAccount ? 1 : 0);
    }

private:
    static constexpr qint64 MaxStoredSeconds = 253402300799LL; // 9999-12-31 23:59:59
    static constexpr int IntCount = 6;
    struct TIntColumn {
        int Column;
        int Field;
        bool Boolean;
    };

    // Reads the current row again by its RowID through a statement that does the conversions
    // itself. The main statement stays on its row, and the load goes on from there.
    void ThroughRowStatement(Platform::TSqlStatement& st, TMemData::TLoadRow& row)
    {
        // Prepared at the first row that needs it, so an account with ordinary values pays
        // nothing. The statement and its parameter positions then serve the later odd rows of this
        // writer.
        if (!FRowStatement) {
            FRowStatement = std::make_unique<Platform::TSqlStatement>(FTable.PrepareCacheRow());
            FRowIDParameter = FRowStatement->ParameterIndex(QStringLiteral(":RowID"));
            FRootParameter = FRowStatement->ParameterIndex(QStringLiteral(":RootID"));
            FAccountParameter = FRowStatement->ParameterIndex(QStringLiteral(":CloudAccount"));
        }
        Platform::TSqlStatement& one = *FRowStatement;
        // SQLite refuses new bindings on a statement that is still being stepped, so it is reset
        // before they are set.
        one.Reset();
        one.BindInt64(FRowIDParameter, st.ColumnInt64(TSQLiteKnowledge::clRowID));
        one.BindText(FRootParameter, FRootID);
        one.BindInt64(FAccountParameter, FCloudAccount ? 1 : 0);
        if (one.Step())
            row.ReadColumns(one);
        // The cells have been read by now, as a reset ends the access to the columns. It also
        // keeps the statement from holding its read open until the next odd row.
        one.Reset();
    }

    TSQLiteKnowledge& FTable;
    const bool FCloudAccount;
    const QString FRootID;
    const int FKnowledgeID, FSubject, FParentID, FCreateDT, FUpdateDT, FCloudAccountField;
    const TIntColumn FInts[IntCount];
    std::unique_ptr<Platform::TSqlStatement> FRowStatement;
    int FRowIDParameter = 0, FRootParameter = 0, FAccountParameter = 0;
};

} // namespace

TDataMgrKnowledge::TDataMgrKnowledge()
{
    // A virtual call inside a constructor runs this class's own version, so a derived class cannot
    // add fields through it. The fields must come first, because the key below names one of them.
    CreateFields();
    KeyByAccount(QStringLiteral("KnowledgeID"));
}

std::unique_ptr<TDataMgrBase> TDataMgrKnowledge::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrKnowledge>();
}

QString TDataMgrKnowledge::KeyOf(bool cloudAccount, const QString& knowledgeID)
{
    return KnowledgeStore::CacheKey(cloudAccount, knowledgeID);
}

void TDataMgrKnowledge::CreateFields()
{
    FKnowledgeID = CreateSizedField(QStringLiteral("KnowledgeID"), ftString, 36);
    FSubject = CreateField(QStringLiteral("Subject"), ftWideMemo);
    FParentID = CreateSizedField(QStringLiteral("ParentID"), ftString, 36);
    FOrderIndex = CreateField(QStringLiteral("OrderIndex"), ftInteger);
    FImageIndex = CreateField(QStringLiteral("ImageIndex"), ftInteger);
    FDocType = CreateField(QStringLiteral("DocType"), ftInteger);
    FEncrypte = CreateField(QStringLiteral("Encrypte"), ftBoolean);
    CreateRecordFields();
}

void TDataMgrKnowledge::MakeDataSet()
{
    CreateMemData(false);
}

void TDataMgrKnowledge::AppendAccount(bool cloudAccount, const QString& searchText)
{
    TSQLiteKnowledge knowledge(Center().GetDMSQLiteKnowledge(cloudAccount));
    Platform::TSqlStatement statement = knowledge.PrepareCacheLoad(searchText);
    TCacheRowWriter writer(*this, knowledge, cloudAccount);
    // The writer owns a unique_ptr and cannot be copied. Passing it by reference also lets the row
    // statement it may prepare serve all the rows of this load.
    FMemData->LoadFromStatement(statement, std::ref(writer));
}

void TDataMgrKnowledge::LoadKnowledge()
{
    // A full load is a search without a text, so both take the same path and the token rises once.
    Find(QString());
}

void TDataMgrKnowledge::Find(const QString& text)
{
    ++FModifyToken;
    TDataMgrCenter& center = Center();
    Reload([&] {
        // The dataset is made once and both accounts are appended to it, which puts the cloud rows
        // before the local ones.
        MakeDataSet();
        if (!center.CloudAccountHide())
            AppendAccount(true, text);
        if (!center.LocalAccountHide())
            AppendAccount(false, text);
    });
}

void TDataMgrKnowledge::AppendSQLite(TSQLiteKnowledge& sqliteKnowledge, const QString& accountID, bool cloudAccount)
{
    if (!FMemData->Active())
        MakeDataSet();
    TSQLiteQuery& query = sqliteKnowledge.Query();
    // A query need not deliver every column: a field that is missing reads as empty text or as 0.
    const auto text = [](const TSQLiteFieldPtr& f) { return f ? f->AsString() : QString(); };
    const auto integer = [](const TSQLiteFieldPtr& f) { return f ? f->AsInteger() : 0; };
    for (query.First(); !query.Eof(); query.Next()) {
        FMemData->Append();
        FKnowledgeID->SetAsString(text(sqliteKnowledge.FKnowledgeID));
        FSubject->SetAsString(text(sqliteKnowledge.FSubject));
        const QString parent = text(sqliteKnowledge.FParentID);
        // The caller names the root to use for the top level; it is not derived from the account
        // flag as in CachedParent.
        FParentID->SetAsString(IsBlankStr(parent) ? accountID : parent);
        FOrderIndex->SetAsInteger(integer(sqliteKnowledge.FOrderIndex));
        FImageIndex->SetAsInteger(integer(sqliteKnowledge.FImageIndex));
        FDocType->SetAsInteger(integer(sqliteKnowledge.FDocType));
        FEncrypte->SetAsBoolean(integer(sqliteKnowledge.FEncrypte) != 0);
        FDeleteFlag->SetAsInteger(integer(sqliteKnowledge.FDeleteFlag));
        SecondsToDateField(FCreateDT, sqliteKnowledge.FCreateDT);
        SecondsToDateField(FUpdateDT, sqliteKnowledge.FUpdateDT);
        FClientModify->SetAsBoolean(integer(sqliteKnowledge.FClientModify) != 0);
        FCloudAccount->SetAsBoolean(cloudAccount);
        FMemData->Post();
    }
}

// Copies by row number, so the current row of the other cache does not move. Keys already held are
// not looked for, unlike in SyncUpdateKnowledgeMgr. The source must be another instance, because
// the loop asks for its RecordCount again after each append.
void TDataMgrKnowledge::Clone(const TDataMgrKnowledge& dataMgrKnowledge, bool cloudAccount)
{
    ++FModifyToken;
    if (!FMemData->Active())
        MakeDataSet();
    const TMemData& source = *dataMgrKnowledge.MemData();
    const int account = dataMgrKnowledge.FCloudAccount->Index();
    for (int row = 0; row < source.RecordCount(); ++row) {
        if (source.ValueAt(row, account).toBool() != cloudAccount)
            continue;
        FMemData->Append();
        FMemData->AssignRowFrom(source, row);
        FMemData->Post();
    }
}

bool TDataMgrKnowledge::LocateKnowledge(bool cloudAccount, const QString& knowledgeID)
{
    return LocateRow(cloudAccount, knowledgeID);
}

int TDataMgrKnowledge::GetMaxOrderIndex(bool cloudAccount, const QString& parentID)
{
    // The database answers, not the held rows: after a search the cache may hold only some of the
    // parent's children, and their highest position could be too low.
    return TSQLiteKnowledge(Center().GetDMSQLiteKnowledge(cloudAccount)).GetMaxOrderIndex(parentID);
}

// ------------------------------------------------------------- operations

QString TDataMgrKnowledge::NewKnowledge(bool cloudAccount, const QString& parentID, int orderIndex)
{
    ++FModifyToken;
    TFormMgrKnowledgeEdit edit;
    edit.NewKnowledgeEdit(cloudAccount, parentID, orderIndex);
    // The document is stored before its row is appended, so an exception from the save leaves no
    // row for a document that does not exist. This instance is named as the announcer and adds its
    // own row below.
    edit.SaveKnowledgeEdit(this);
    if (!FMemData->Active())
        MakeDataSet();
    FMemData->Append();
    CopyFromBuffer(edit);
    FMemData->Post();
    return edit.FKnowledgeID->AsString();
}

// The caller must have put the current row into edit or append state, and must post it afterwards.
void TDataMgrKnowledge::CopyFromBuffer(const TFormMgrKnowledgeEdit& edit)
{
    const bool cloudAccount = edit.FCloudAccount->AsBoolean();
    // An appended row takes the buffer's key here, while a located one already has it and keeps
    // it.
    if (FKnowledgeID->IsNull() || FKnowledgeID->AsString().isEmpty())
        FKnowledgeID->SetAsString(edit.FKnowledgeID->AsString());
    FSubject->SetAsString(edit.FSubject->AsString());
    FParentID->SetAsString(CachedParent(cloudAccount, edit.FParentID->AsString()));
    FOrderIndex->SetAsInteger(edit.FOrderIndex->AsInteger());
    FImageIndex->SetAsInteger(edit.FImageIndex->AsInteger());
    FDocType->SetAsInteger(edit.FDocType->AsInteger());
    FEncrypte->SetAsBoolean(edit.FEncrypte->AsBoolean());
    FDeleteFlag->SetAsInteger(edit.FDeleteFlag->AsInteger());
    CopyDateField(FCreateDT, edit.FCreateDT);
    CopyDateField(FUpdateDT, edit.FUpdateDT);
    FClientModify->SetAsBoolean(edit.FClientModify->AsBoolean());
    FCloudAccount->SetAsBoolean(cloudAccount);
}

void TDataMgrKnowledge::SaveField(bool cloudAccount, const QString& knowledgeID, TMemField* field,
                                  const QVariant& value)
{
    ++FModifyToken;
    if (!LocateKnowledge(cloudAccount, knowledgeID))
        return;
    TFormMgrKnowledgeEdit edit;
    // The buffer is filled from the cache's current row, which is why the document had to be
    // located first. The field passed in belongs to the cache, so its counterpart in the buffer is
    // found by name.
    edit.GetKnowledgeEdit(this, efsEdit);
    TMemField* target = edit.MemData()->FieldByName(field->FieldName());
    edit.EditCache();
    target->SetValue(value);
    edit.PostCache();
    // Narrows the save to the one column. The buffer's other values come from the cache and may be
    // older than what is stored, so they must not be written back.
    edit.SetWriteColumns({field->FieldName()});
    edit.SaveKnowledgeEdit(this);
    // The row is located again instead of relying on the current position having survived the
    // save. If the row has gone in the meantime, the stored change stands and the cache is left
    // alone.
    if (LocateKnowledge(cloudAccount, knowledgeID)) {
        FMemData->Edit();
        field->SetValue(value);
        // The update time is the one the buffer holds after the save, so that the row and the
        // stored document agree.
        FUpdateDT->SetAsDateTime(edit.FUpdateDT->AsDateTime());
        FClientModify->SetAsBoolean(true);
        FMemData->Post();
    }
}

void TDataMgrKnowledge::SaveSubject(bool cloudAccount, const QString& knowledgeID, const QString& subject)
{
    SaveField(cloudAccount, knowledgeID, FSubject, subject);
}

void TDataMgrKnowledge::SaveImageIndex(bool cloudAccount, const QString& knowledgeID, int imageIndex)
{
    SaveField(cloudAccount, knowledgeID, FImageIndex, QVariant(qlonglong(imageIndex)));
}

void TDataMgrKnowledge::SaveEncrypte(bool cloudAccount, const QString& knowledgeID, bool encrypte)
{
    SaveField(cloudAccount, knowledgeID, FEncrypte, encrypte);
}

void TDataMgrKnowledge::SaveDocType(bool cloudAccount, const QString& knowledgeID, int docType)
{
    SaveField(cloudAccount, knowledgeID, FDocType, QVariant(qlonglong(docType)));
}

QStringList TDataMgrKnowledge::DeleteKnowledge(bool cloudAccount, const QString& knowledgeID)
{
    ++FModifyToken;
    QStringList deleted;
    // The deletion runs on the database whether or not the document is held, and fills the list
    // with the keys it moved.
    TFormMgrKnowledgeEdit::DeleteKnowledgeEdit(cloudAccount, knowledgeID, deleted, this);
    if (FMemData->Active()) {
        TMemDataUpdateGuard update(*FMemData);
        for (const QString& key : deleted) {
            // A key in the list need not have a row here. After a search that matched one document
            // of a sub-tree of three, three keys come back and one row is dropped.
            if (LocateKnowledge(cloudAccount, key))
                FMemData->Delete();
        }
    }
    return deleted;
}

void TDataMgrKnowledge::DiscardKnowledge(bool cloudAccount, const QString& knowledgeID)
{
    ++FModifyToken;
    TFormMgrKnowledgeEdit::PhysicsDeleteKnowledgeEdit(cloudAccount, knowledgeID);
    // Just this one row is dropped; unlike DeleteKnowledge, there is no list of descendants to
    // follow.
    if (FMemData->Active() && LocateKnowledge(cloudAccount, knowledgeID))
        FMemData->Delete();
}

bool TDataMgrKnowledge::ExchageOrderIndex(bool cloudAccount, const QString& knowledgeID1,
                                          const QString& knowledgeID2)
{
    ++FModifyToken;
    // Both documents are looked up and buffered before anything is written, so a missing second
    // one ends the call with the store untouched. Each buffer must be filled right after its own
    // look-up, because the next look-up moves the current row. The token has risen even when the
    // answer is false.
    if (!LocateKnowledge(cloudAccount, knowledgeID1))
        return false;
    TFormMgrKnowledgeEdit edit1;
    edit1.GetKnowledgeEdit(this, efsEdit);
    if (!LocateKnowledge(cloudAccount, knowledgeID2))
        return false;
    TFormMgrKnowledgeEdit edit2;
    edit2.GetKnowledgeEdit(this, efsEdit);
    if (!TFormMgrKnowledgeEdit::ExchageOrderIndex(edit1, edit2, this))
        return false;
    // After a successful swap each buffer carries its new position: if the documents stood at 3
    // and 7, edit1 now holds 7 and edit2 holds 3. The rows just take these values over.
    for (TFormMgrKnowledgeEdit* edit : {&edit1, &edit2}) {
        if (LocateKnowledge(cloudAccount, edit->FKnowledgeID->AsString())) {
            FMemData->Edit();
            FOrderIndex->SetAsInteger(edit->FOrderIndex->AsInteger());
            FMemData->Post();
        }
    }
    return true;
}

void TDataMgrKnowledge::IncOrderIndex(bool cloudAccount, const QString& parentID, int orderIndex, int count,
                                      TDragKnowledgeList& effectKnowledgeList)
{
    // The stored positions are shifted first, even with no dataset open, and the list reports the
    // documents affected. Its OrderIndex is the final position and not an offset, so it is
    // assigned to the row as it is.
    TFormMgrKnowledgeEdit::IncOrderIndex(cloudAccount, parentID, orderIndex, count, effectKnowledgeList);
    if (!FMemData->Active())
        return;
    TMemDataUpdateGuard update(*FMemData);
    for (const TDragKnowledge& item : effectKnowledgeList) {
        if (LocateKnowledge(cloudAccount, item.KnowledgeID)) {
            FMemData->Edit();
            FOrderIndex->SetAsInteger(item.OrderIndex);
            FMemData->Post();
        }
    }
}

void TDataMgrKnowledge::SetParentIDOrderIndex(bool cloudAccount, const QString& knowledgeID,
                                              const QString& parentID, int orderIndex)
{
    ++FModifyToken;
    if (!LocateKnowledge(cloudAccount, knowledgeID))
        return;
    TFormMgrKnowledgeEdit edit;
    edit.GetKnowledgeEdit(this, efsEdit);
    edit.EditCache();
    // The buffer receives the parent as the caller gave it, possibly blank. Only the cached row
    // below has a blank parent replaced by the account root.
    edit.FParentID->SetAsString(parentID);
    edit.FOrderIndex->SetAsInteger(orderIndex);
    edit.PostCache();
    // Both columns belong to the one move and are saved together; the document's other columns
    // stay as stored.
    edit.SetWriteColumns({QStringLiteral("ParentID"), QStringLiteral("OrderIndex")});
    edit.SaveKnowledgeEdit(this);
    if (LocateKnowledge(cloudAccount, knowledgeID)) {
        FMemData->Edit();
        FParentID->SetAsString(CachedParent(cloudAccount, parentID));
        FOrderIndex->SetAsInteger(orderIndex);
        FMemData->Post();
    }
}

// ------------------------------------------------------------ change fan-out

void TDataMgrKnowledge::SyncUpdateKnowledge(TDataMgrBase* knowledgeEdit)
{
    // Casting to a reference throws std::bad_cast when the buffer is of another type, instead of
    // carrying on with a null pointer.
    auto& edit = dynamic_cast<TFormMgrKnowledgeEdit&>(*knowledgeEdit);
    if (!FMemData->Active() || edit.FDeleteFlag->AsInteger() != 0)
        return;
    const bool cloudAccount = edit.FCloudAccount->AsBoolean();
    const QString key = edit.FKnowledgeID->AsString();
    if (edit.EditFormState() == efsEdit) {
        // An edit to a document outside the cache, such as one a search left out, returns before
        // the token rises, so the tree has no reason to rebuild.
        if (!LocateKnowledge(cloudAccount, key))
            return;
        ++FModifyToken;
        FMemData->Edit();
    } else {
        // A new document announced twice is held once.
        ++FModifyToken;
        if (LocateKnowledge(cloudAccount, key))
            FMemData->Edit();
        else
            FMemData->Append();
    }
    CopyFromBuffer(edit);
    FMemData->Post();
    // The tree is told after the post, so that it reads the finished row.
    if (FKnowledgeTreeView)
        FKnowledgeTreeView->SyncUpdateKnowledge(&edit);
}

void TDataMgrKnowledge::SyncUpdateKnowledgeMgr(TDataMgrBase* dataMgrKnowledge)
{
    auto& other = dynamic_cast<TDataMgrKnowledge&>(*dataMgrKnowledge);
    if (!FMemData->Active() || !other.FMemData->Active())
        return;
    // Raised once for the whole batch, however many rows follow.
    ++FModifyToken;
    const TMemData& source = *other.MemData();
    {
        // The inner block ends the guard before the tree is told, so the tree is not called while
        // the update is still open.
        TMemDataUpdateGuard update(*FMemData);
        for (int row = 0; row < source.RecordCount(); ++row) {
            const bool cloudAccount = source.ValueAt(row, other.FCloudAccount->Index()).toBool();
            const QString key = source.ValueAt(row, other.FKnowledgeID->Index()).toString();
            if (LocateKnowledge(cloudAccount, key))
                FMemData->Edit();
            else
                FMemData->Append();
            FMemData->AssignRowFrom(source, row);
            // The whole row was copied, including a parent that may be blank in the other cache;
            // here the top level must carry the account root.
            FParentID->SetAsString(CachedParent(cloudAccount, FParentID->AsString()));
            FMemData->Post();
        }
    }
    if (FKnowledgeTreeView)
        FKnowledgeTreeView->SyncUpdateKnowledgeBase(&other);
}

// ------------------------------------------------------------ start-up tips

std::vector<TSuccMaximKnowledge> TDataMgrKnowledge::Candidates(bool succ)
{
    // The order of this list gives a drawn index its meaning: with two cloud and three local
    // candidates, 0 and 1 are cloud documents and 2 to 4 are local ones.
    std::vector<TSuccMaximKnowledge> candidates;
    for (bool cloudAccount : {true, false}) {
        TSQLiteKnowledge knowledge(Center().GetDMSQLiteKnowledge(cloudAccount));
        if (succ)
            knowledge.LoadSuccKnowledge();
        else
            knowledge.LoadMaxim();
        TSQLiteQuery& query = knowledge.Query();
        for (query.First(); !query.Eof(); query.Next()) {
            const QString key = knowledge.FKnowledgeID->AsString();
            // A story whose reading ended a run is not offered again: its
            // button would end this one too.
            if (succ && DamageRecord::Contains(TRecordKind::Knowledge, cloudAccount, key))
                continue;
            candidates.push_back({cloudAccount, key, knowledge.FSubject->AsString()});
        }
    }
    return candidates;
}

// Requires n above 0; the callers return early when they have no candidates.
int TDataMgrKnowledge::Draw(int n)
{
    const int drawn = FRandom ? FRandom(n) : int(QRandomGenerator::global()->bounded(n));
    // The result is used as an unchecked vector index, so a replaced random source that breaks the
    // range is stopped here with an exception.
    if (drawn < 0 || drawn >= n)
        throw std::out_of_range("The random source drew outside its range");
    return drawn;
}

void TDataMgrKnowledge::GetRandomSuccKnowledge(TSuccMaximKnowledge& knowledge1, TSuccMaximKnowledge& knowledge2)
{
    const std::vector<TSuccMaximKnowledge> candidates = Candidates(true);
    const int n = int(candidates.size());
    if (n == 0) {
        knowledge1 = knowledge2 = TSuccMaximKnowledge();
        return;
    }
    // With a single candidate no second draw is made, and both results are that same document.
    const int i = Draw(n);
    int j = i;
    if (n > 1) {
        // The second one from the others, uniformly.
        j = Draw(n - 1);
        // Stepping over i closes the gap left by the first pick. With n = 4 and i = 1, the draws
        // 0, 1 and 2 become 0, 2 and 3, so the two picks differ and the others stay equally
        // likely.
        if (j >= i)
            ++j;
    }
    knowledge1 = candidates[size_t(i)];
    knowledge2 = candidates[size_t(j)];
}

void TDataMgrKnowledge::GetRandomMaxim(TSuccMaximKnowledge& knowledge)
{
    const std::vector<TSuccMaximKnowledge> candidates = Candidates(false);
    // With no candidates the result is cleared, so the caller finds an empty key and not the
    // values of an earlier pick.
    if (candidates.empty()) {
        knowledge = TSuccMaximKnowledge();
        return;
    }
    knowledge = candidates[size_t(Draw(int(candidates.size())))];
}
