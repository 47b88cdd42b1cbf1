/*
 * Fills, stamps and compares the memory row behind an edit buffer, and passes a record's document
 * between its database and the editor. A filler calls BeginFill, appends a row, sets the fields
 * and posts; a buffer that may later write single columns then records FFilled as its baseline.
 * Before a write, StampWrite posts the row, and ColumnsToWrite compares the current values with
 * that baseline. The two document helpers keep no state and check that the record exists before
 * handing over to THTMLDocumentStorage.
 */
#include "knowledge/store/FormMgr.DocumentEdit.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "core/SQLite.Query.h"
#include "documents/HTMLDocument.Storage.h"
#include "knowledge/store/KnowledgeStoreShared.h"

#include <sqlcipher/sqlite3.h>

#include <stdexcept>

void TFormMgrDocumentEdit::EditCache()
{
    // An edit or insert already under way is left as it is, so this can be called again without
    // losing pending values.
    if (FMemData->State() == dsBrowse)
        FMemData->Edit();
}

void TFormMgrDocumentEdit::PostCache()
{
    if (FMemData->State() == dsEdit || FMemData->State() == dsInsert)
        FMemData->Post();
}

void TFormMgrDocumentEdit::StampWrite()
{
    // An edit the caller left open is joined here and posted below, so its values go into the same
    // write as the stamp.
    EditCache();
    FUpdateDT->SetAsDateTime(SecondsToDateTime(TSQLiteBase::GetNowSeconds()));
    FClientModify->SetAsBoolean(true);
    PostCache();
}

void TFormMgrDocumentEdit::SetDeleteFlagValue(int deleteFlag)
{
    EditCache();
    FDeleteFlag->SetAsInteger(deleteFlag);
    PostCache();
}

void TFormMgrDocumentEdit::BeginFill(TEditFormState state, bool wholeRow)
{
    CreateMemData(false);
    FEditFormState = state;
    FWholeRow = wholeRow;
    // Names set for an earlier record must not carry over into the next save.
    FWriteColumns.clear();
}

void TFormMgrDocumentEdit::FillFromCacheRow(const TMemData& source, TEditFormState state, TMemField* body,
                                            const char* noRow)
{
    // Checked before BeginFill, so a source without a current row leaves the buffer's old contents
    // in place.
    if (source.CurrentRow() < 0)
        throw std::logic_error(noRow);
    BeginFill(state, false);
    FMemData->Append();
    FMemData->AssignRowFrom(source, source.CurrentRow());
    // Null, not empty text: an empty string would pass for a body that really is blank.
    body->Clear();
    FMemData->Post();
}

void TFormMgrDocumentEdit::FillNewRecordFields(bool cloudAccount, const QDateTime& now)
{
    FDeleteFlag->SetAsInteger(0);
    FCreateDT->SetAsDateTime(now);
    FUpdateDT->SetAsDateTime(now);
    FClientModify->SetAsBoolean(true);
    FCloudAccount->SetAsBoolean(cloudAccount);
}

void TFormMgrDocumentEdit::FillStoredRecordFields(const QVariant& deleteFlag, const QVariant& createDT,
                                                  const QVariant& updateDT, const QVariant& clientModify,
                                                  bool cloudAccount)
{
    FDeleteFlag->SetAsInteger(int(StoredAsLargeInt(deleteFlag)));
    SecondsToDateField(FCreateDT, createDT);
    SecondsToDateField(FUpdateDT, updateDT);
    FClientModify->SetAsBoolean(StoredAsLargeInt(clientModify) != 0);
    FCloudAccount->SetAsBoolean(cloudAccount);
}

// The result follows the order of writable, and a named column outside writable is dropped.
// Example: OrderIndex was filled with 3 and is still 3, so it is left out unless SetWriteColumns
// named it; a Subject changed from "a" to "b" is included either way. With no names and no changes
// the list is empty.
QStringList TFormMgrDocumentEdit::ColumnsToWrite(const QStringList& writable, const QVariantMap& now) const
{
    QStringList columns;
    for (const QString& column : writable) {
        if (FWriteColumns.contains(column) || now.value(column) != FFilled.value(column))
            columns << column;
    }
    return columns;
}

QString TFormMgrDocumentEdit::LoadDocumentFile(bool found, bool cloudAccount, const QString& key,
                                               const QString& body, const QString& missing)
{
    if (!found)
        throw Platform::TSqlError(SQLITE_NOTFOUND, missing);
    return THTMLDocumentStorage::LoadDocument(KnowledgeStore::Center().GetDMSQLiteAttachment(cloudAccount), key, body,
                                              THTMLDocumentStorage::IsBlankText(body));
}

QString TFormMgrDocumentEdit::SaveDocumentFile(bool live, bool cloudAccount, const QString& key, int foreignType,
                                            const QStringList& imageFiles, const QString& html,
                                            const std::function<void(const QString& html)>& writeBody,
                                            const QString& gone)
{
    if (!live)
        throw Platform::TSqlError(SQLITE_NOTFOUND, gone);
    return THTMLDocumentStorage::SaveDocument(KnowledgeStore::Center().GetDMSQLiteAttachment(cloudAccount), key,
                                              foreignType, imageFiles, html, writeBody);
}
