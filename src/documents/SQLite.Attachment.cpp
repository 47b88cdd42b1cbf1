/*
 * Reads and writes the rows of the Attachment table. The loaders differ in condition and column
 * list and all end in OpenWhere; CurrentRow then reads the current record through the fields that
 * BindFields looked up. PostSQLite, SaveAttachment and SetDeleteFlag set ClientModify to 1, while
 * AssignedValue and UpdateClientModifyFalse set it to 0, and that decides what LoadSyncAttachment
 * finds. Removal takes two steps: a row is first flagged, and CleanAttachment deletes it later.
 */
#include "documents/SQLite.Attachment.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"
#include "core/VariantInt.h"
#include "documents/FormMgr.AttachmentEdit.h"

#include <sqlcipher/sqlite3.h>

#include <QHash>

#include <stdexcept>

namespace {

const QString ArgumentList = QStringLiteral("AttachmentArgumentKeys");

// The order is binding: ParamsOf and BindFields pair their arrays with it by index. A new column
// goes at the same place in both, and also into CurrentRow and the statements of SaveAttachment,
// which name the columns themselves.
const QStringList& Columns()
{
    static const QStringList columns{"AttachmentID", "ForeignID",  "ForeignType", "FileName", "FileBlob",
                                     "AttachmentLink", "DeleteFlag", "CreateDT",   "UpdateDT", "ClientModify"};
    return columns;
}

// Throws a constraint error for a null or blank key. db serves only the message and may be null.
void CheckKey(const QVariant& key, const TDMSQLite* db)
{
    if (StoredIsNull(key) || IsBlankStr(StoredAsString(key)))
        throw Platform::TSqlError(SQLITE_CONSTRAINT,
                                  QStringLiteral("An attachment row needs a key (database \"%1\")")
                                      .arg(db ? db->DataBaseFileName() : QString()));
}

QVariantMap ParamsOf(const TSQLiteAttachmentRow& row)
{
    const QVariant* values[] = {&row.AttachmentID, &row.ForeignID,  &row.ForeignType, &row.FileName,
                                &row.FileBlob,     &row.AttachmentLink, &row.DeleteFlag, &row.CreateDT,
                                &row.UpdateDT,     &row.ClientModify};
    QVariantMap params;
    // The loop runs to the size of Columns(), so a shorter array above would be read past its end.
    for (qsizetype i = 0; i < Columns().size(); ++i)
        params.insert(Columns().at(i), *values[i]);
    return params;
}

} // namespace

TSQLiteAttachment::TSQLiteAttachment(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite)
{
}

QString TSQLiteAttachment::FieldList()
{
    static const QString list = Columns().join(QStringLiteral(", "));
    return list;
}

// Derived from the full list, so a new column shows up in both.
QString TSQLiteAttachment::ShortFieldList()
{
    static const QString list = [] {
        QStringList names = Columns();
        names.removeAll(QStringLiteral("FileBlob"));
        return names.join(QStringLiteral(", "));
    }();
    return list;
}

void TSQLiteAttachment::BindFields()
{
    TSQLiteFieldPtr* fields[] = {&FAttachmentID,  &FForeignID,  &FForeignType, &FFileName, &FFileBlob,
                                 &FAttachmentLink, &FDeleteFlag, &FCreateDT,    &FUpdateDT, &FClientModify};
    // Looked up by name, as a query may leave columns out; CurrentRow and AssignedValue test for a
    // field that is not set.
    for (qsizetype i = 0; i < Columns().size(); ++i)
        *fields[i] = FQuery->FindField(Columns().at(i));
}

TSQLiteAttachmentRow TSQLiteAttachment::CurrentRow() const
{
    // A column that was not selected gives an empty QVariant. The row alone cannot tell that from
    // a stored null, which is why AssignedValue asks FFileBlob itself.
    const auto value = [](const TSQLiteFieldPtr& field) { return field ? field->Value() : QVariant(); };
    TSQLiteAttachmentRow row;
    row.AttachmentID = value(FAttachmentID);
    row.ForeignID = value(FForeignID);
    row.ForeignType = value(FForeignType);
    row.FileName = value(FFileName);
    row.FileBlob = value(FFileBlob);
    row.AttachmentLink = value(FAttachmentLink);
    row.DeleteFlag = value(FDeleteFlag);
    row.CreateDT = value(FCreateDT);
    row.UpdateDT = value(FUpdateDT);
    row.ClientModify = value(FClientModify);
    return row;
}

// ---------------------------------------------------------------- loaders

void TSQLiteAttachment::OpenWhere(const QString& columns, const QString& condition, const QVariantMap& params)
{
    // File contents are read only when columns equals FieldList() exactly; any other list opens
    // with Skip. The condition brings its own leading space and WHERE.
    Open(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Attachment") + condition, params,
         columns == FieldList() ? TSQLiteBlobs::Read : TSQLiteBlobs::Skip);
}

// Lists the attachments of a record without their contents. Rows with a DeleteFlag are included.
void TSQLiteAttachment::LoadAttachment(const QString& foreignID)
{
    OpenWhere(ShortFieldList(), QStringLiteral(" WHERE ForeignID = :ForeignID ORDER BY rowid"),
              {{QStringLiteral("ForeignID"), foreignID}});
}

void TSQLiteAttachment::LoadAttachmentFullField(const QString& foreignID)
{
    OpenWhere(FieldList(), QStringLiteral(" WHERE ForeignID = :ForeignID ORDER BY rowid"),
              {{QStringLiteral("ForeignID"), foreignID}});
}

void TSQLiteAttachment::LoadSingleAttachment(const QString& attachmentID)
{
    OpenWhere(FieldList(), QStringLiteral(" WHERE AttachmentID = :AttachmentID"),
              {{QStringLiteral("AttachmentID"), attachmentID}});
}

void TSQLiteAttachment::LoadAttachment(const QStringList& attachmentIDs)
{
    // An empty list still opens a query, one without rows, so the rows loaded before do not
    // linger.
    if (attachmentIDs.isEmpty()) {
        LoadEmptyAttachment();
        return;
    }
    // The text for the IN list is handed to the callback, so the query is opened inside it. There
    // is no ORDER BY: rows need not come in the order of the IDs.
    TSQLiteKeyList::With(*FDMSQLite, ArgumentList, attachmentIDs, [this](const QString& keys) {
        OpenWhere(FieldList(), QStringLiteral(" WHERE AttachmentID IN (") + keys + QLatin1Char(')'));
    });
}

void TSQLiteAttachment::LoadAllAttachment()
{
    OpenWhere(FieldList(), {});
}

void TSQLiteAttachment::LoadEmptyAttachment()
{
    OpenWhere(FieldList(), QStringLiteral(" WHERE 1 = 2"));
}

// Rows flagged 2 by PhysicsDeleteAttachment do not appear here.
void TSQLiteAttachment::LoadRecycleAttachment()
{
    OpenWhere(FieldList(), QStringLiteral(" WHERE DeleteFlag = 1"));
}

void TSQLiteAttachment::LoadSyncAttachment()
{
    OpenWhere(FieldList(), QStringLiteral(" WHERE ClientModify = 1"));
}

// ----------------------------------------------------------------- writes

void TSQLiteAttachment::PostSQLite(TSQLiteAttachmentRow& row)
{
    // Checked before the stamps below, so a refused row comes back to the caller unchanged.
    CheckKey(row.AttachmentID, FDMSQLite);
    row.UpdateDT = Int(GetNowSeconds());
    row.ClientModify = Int(1);
    static const QString update = UpdateRowStatement(QStringLiteral("Attachment"), Columns());
    static const QString insert = InsertRowStatement(QStringLiteral("Attachment"), Columns());
    const QVariantMap params = ParamsOf(row);
    // One transaction spans the update and the insert that follows when no row was hit. FileBlob
    // is among the columns, so the row must carry its content even when only other values changed.
    TDMSQLiteTransaction transaction(*FDMSQLite);
    if (Exec(update, params) == 0)
        Exec(insert, params);
    transaction.Commit();
    // Reached only after the commit, so a write that throws marks no change.
    MarkClientDataChange();
}

int TSQLiteAttachment::SaveAttachment(const QString& foreignID, TFormMgrAttachmentEdit& attachmentEdit)
{
    const TAttachmentSavePlan plan = attachmentEdit.PrepareSave();
    // If this throws, FinishSave is not reached and the edit is not told that its plan was stored.
    const int written = SaveAttachment(foreignID, plan.Rows);
    attachmentEdit.FinishSave(plan);
    return written;
}

// Inserts the rows whose key is not stored under foreignID, updates those that changed and returns
// how many it wrote. Stored rows that the list does not mention stay as they are.
int TSQLiteAttachment::SaveAttachment(const QString& foreignID, const std::vector<TAttachmentSaveRow>& rows)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // Key and rowid come before FileBlob in the row: reading them reads no
    // stored file.
    QHash<QString, qint64> stored;
    Stream(QStringLiteral("SELECT AttachmentID, rowid FROM Attachment WHERE ForeignID = :ForeignID"),
           {{QStringLiteral("ForeignID"), foreignID}},
           [&stored](Platform::TSqlStatement& st) { stored.insert(st.ColumnText(0), st.ColumnInt64(1)); });

    static const QString setColumns = QStringLiteral(
        "ForeignID = :ForeignID, ForeignType = :ForeignType, FileName = :FileName, AttachmentLink = :AttachmentLink, "
        "DeleteFlag = :DeleteFlag, CreateDT = :CreateDT, UpdateDT = :UpdateDT, ClientModify = 1");
    // The two updates differ only in FileBlob, so a change of name or flag does not write the file
    // again.
    static const QString updateKeepingContent =
        QStringLiteral("UPDATE Attachment SET ") + setColumns + QStringLiteral(" WHERE rowid = :RowID");
    static const QString updateWithContent = QStringLiteral("UPDATE Attachment SET ") + setColumns +
                                             QStringLiteral(", FileBlob = :FileBlob WHERE rowid = :RowID");
    static const QString insert = QStringLiteral(
        "INSERT INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, FileBlob, AttachmentLink, "
        "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:AttachmentID, :ForeignID, :ForeignType, :FileName, "
        ":FileBlob, :AttachmentLink, :DeleteFlag, :CreateDT, :UpdateDT, 1)");
    // The stored bytes are compared only where the lengths agree (length()
    // and typeof() are answered from the row's header).
    static const QString sameContent = QStringLiteral(
        "SELECT CASE WHEN typeof(FileBlob) = 'blob' AND length(FileBlob) = :Length THEN FileBlob = :Bytes ELSE 0 "
        "END FROM Attachment WHERE rowid = :RowID");

    // Taken once, so all rows written by one call carry the same UpdateDT.
    const QVariant now = Int(GetNowSeconds());
    int written = 0;
    for (const TAttachmentSaveRow& row : rows) {
        // Rows of another link kind are passed over before the key check and need no key.
        if (row.AttachmentLink != alFileLink && row.AttachmentLink != alUserPath && row.AttachmentLink != alUserDB)
            continue;
        // A bad key throws with Commit not yet reached, so the whole call fails, not just this
        // row.
        CheckKey(row.AttachmentID, FDMSQLite);
        const bool stores = row.AttachmentLink == alUserDB;
        QVariantMap params{{QStringLiteral("ForeignID"), row.ForeignID},
                           {QStringLiteral("ForeignType"), row.ForeignType},
                           {QStringLiteral("FileName"), row.FileName},
                           {QStringLiteral("AttachmentLink"), Int(row.AttachmentLink)},
                           {QStringLiteral("DeleteFlag"), row.DeleteFlag},
                           {QStringLiteral("CreateDT"), row.CreateDT},
                           {QStringLiteral("UpdateDT"), now}};

        const auto found = stored.constFind(row.AttachmentID);
        if (found == stored.cend()) {
            // A new attachment, or one whose row went meanwhile (purged after
            // a synchronisation): written again under its key.
            if (stores && !row.Content) {
                // An insert here would create a stored file without bytes. The row is logged and
                // left out of the count, and the loop goes on.
                TDataMgrCenter::WriteLog(QStringLiteral("Attachment %1 of %2 not stored: its row is gone and the "
                                                        "list holds no content for it")
                                             .arg(row.AttachmentID, foreignID));
                continue;
            }
            params.insert(QStringLiteral("AttachmentID"), row.AttachmentID);
            params.insert(QStringLiteral("FileBlob"), stores ? QVariant(*row.Content) : QVariant());
            Exec(insert, params);
            ++written;
            continue;
        }

        // Stays false when the plan holds no content, and the stored bytes are then kept.
        bool contentChanged = false;
        if (stores && row.Content) {
            TSQLiteQuery same;
            FDMSQLite->SQLOpen(same, sameContent,
                               {{QStringLiteral("Length"), Int(row.Content->size())},
                                {QStringLiteral("Bytes"), *row.Content},
                                {QStringLiteral("RowID"), *found}});
            // The query gives 1 only for equal bytes. A stored blob of 5 bytes against 7 new ones
            // gives 0 without comparing them, as does a stored null; a missing row counts as
            // changed too.
            contentChanged = same.IsEmpty() || same.Field(0)->AsLargeInt() != 1;
        }
        // An unchanged row keeps its UpdateDT and ClientModify, so saving it again does not make
        // it a change to synchronise.
        if (!row.Changed && !contentChanged)
            continue;
        params.insert(QStringLiteral("RowID"), *found);
        // Linked kinds take this path as well, so that turning a stored file into a link clears
        // its old bytes.
        if (!stores || contentChanged) {
            // Kinds 0 and 1 keep no content.
            params.insert(QStringLiteral("FileBlob"), stores ? QVariant(*row.Content) : QVariant());
            Exec(updateWithContent, params);
        } else {
            Exec(updateKeepingContent, params);
        }
        ++written;
    }
    transaction.Commit();
    if (written > 0)
        MarkClientDataChange();
    return written;
}

// Returns false when no row has the ID. Setting the value a row already has still counts, as
// SQLite counts the rows an UPDATE matches.
bool TSQLiteAttachment::SetDeleteFlag(const QString& attachmentID, int deleteFlag)
{
    const int changed = Exec(QStringLiteral("UPDATE Attachment SET DeleteFlag = :DeleteFlag, UpdateDT = :UpdateDT, "
                                            "ClientModify = 1 WHERE AttachmentID = :AttachmentID"),
                             {{QStringLiteral("DeleteFlag"), Int(deleteFlag)},
                              {QStringLiteral("UpdateDT"), Int(GetNowSeconds())},
                              {QStringLiteral("AttachmentID"), attachmentID}});
    if (changed > 0)
        MarkClientDataChange();
    return changed > 0;
}

bool TSQLiteAttachment::RestoreAttachment(const QString& attachmentID)
{
    return SetDeleteFlag(attachmentID, 0);
}

// Deletes nothing itself: the row stays, flagged 2 and marked as modified, so LoadSyncAttachment
// can still find it before CleanAttachment removes it.
bool TSQLiteAttachment::PhysicsDeleteAttachment(const QString& attachmentID)
{
    return SetDeleteFlag(attachmentID, 2);
}

// Copies the current row of another object into this database under the same key. ClientModify
// becomes 0 and no client change is marked, so the copy does not count as a local edit; UpdateDT
// is the time of copying, not the source's.
void TSQLiteAttachment::AssignedValue(const TSQLiteAttachment& value)
{
    TSQLiteAttachmentRow row = value.CurrentRow();
    CheckKey(row.AttachmentID, FDMSQLite);
    QStringList columns = Columns();
    // If the source was loaded without FileBlob, the update leaves that column out and the file
    // stored here survives.
    if (!value.FFileBlob)
        columns.removeAll(QStringLiteral("FileBlob"));
    else if (!StoredIsNull(row.FileBlob) && row.FileBlob.typeId() != QMetaType::QByteArray)
        row.FileBlob = value.FFileBlob->AsBytes(); // a peer's text stays bytes
    row.UpdateDT = Int(GetNowSeconds());
    row.ClientModify = Int(0);
    QVariantMap params = ParamsOf(row);
    if (!value.FFileBlob)
        params.remove(QStringLiteral("FileBlob"));
    TDMSQLiteTransaction transaction(*FDMSQLite);
    if (Exec(UpdateRowStatement(QStringLiteral("Attachment"), columns), params) == 0) {
        // The insert names all columns, so the value removed above is put back, as null when the
        // source had no such field.
        params.insert(QStringLiteral("FileBlob"), row.FileBlob);
        Exec(InsertRowStatement(QStringLiteral("Attachment"), Columns()), params);
    }
    transaction.Commit();
}

// Not tied to the rows LoadSyncAttachment last returned: it clears whatever is marked at the time
// of the call and returns the count.
int TSQLiteAttachment::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE Attachment SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}});
}

// Final removal of the rows flagged 2; recycled rows with flag 1 stay.
int TSQLiteAttachment::CleanAttachment()
{
    return Exec(QStringLiteral("DELETE FROM Attachment WHERE DeleteFlag = 2"));
}
