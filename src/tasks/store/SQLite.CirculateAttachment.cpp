/*
 * Copies a template's attachment and image rows to its generated items in three steps. The first
 * call with items scans both tables once and keeps the rowids per template; each call then reads
 * its template's rows into memory and inserts one copy per row and item in a single transaction.
 * Keys derived from the source row and the day make a repeated call harmless.
 */
#include "tasks/store/SQLite.CirculateAttachment.h"

#include "core/SQLite.KeyList.h"

#include <QUuid>

#include <vector>

namespace {

// Holds a source row in memory, so that it is read once however many items receive it.
// AttachmentLink stays an invalid QVariant for images.
struct TFileRow {
    QString Key; // the template's row's own key
    QString FileName;
    QVariant FileBlob; // NULL stays NULL
    QVariant AttachmentLink;
};

const QString KeyListName = QStringLiteral("CirculateAttachmentKeys");
// Files and images have separate namespaces, so equal row keys on the same day still give
// different copy keys. Changing either value would make a repeated pass insert second copies under
// new keys.
const QUuid FileKeyNamespace(QStringLiteral("{9d2b6e70-15c4-4f3a-a8e9-3b7c0d4f6e21}"));
const QUuid ImageKeyNamespace(QStringLiteral("{e4a81c3f-6b92-4d05-b7f6-2c9e8a1d3b57}"));

} // namespace

TSQLiteCirculateAttachment::TSQLiteCirculateAttachment(TDMSQLite* attachmentDatabase, const QStringList& templateIDs)
    : TSQLiteBase(attachmentDatabase), FTemplateIDs(templateIDs)
{
}

void TSQLiteCirculateAttachment::LocateTemplateRows()
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    TSQLiteKeyList templates(*FDMSQLite, KeyListName);
    templates.Fill(FTemplateIDs);
    // Shared tail of both scans. Without IFNULL a NULL DeleteFlag would compare as NULL and the
    // row would be dropped.
    const QString live = QStringLiteral(" WHERE IFNULL(DeleteFlag, 0) = 0 AND ForeignID IN (") + templates.SelectSQL() +
                         QStringLiteral(") ORDER BY rowid");
    Stream(QStringLiteral("SELECT ForeignID, rowid FROM Attachment") + live, {},
           [this](Platform::TSqlStatement& st) { FFileRows[st.ColumnText(0)] << st.ColumnInt64(1); });
    Stream(QStringLiteral("SELECT ForeignID, rowid FROM HTMLAttachment") + live, {},
           [this](Platform::TSqlStatement& st) { FImageRows[st.ColumnText(0)] << st.ColumnInt64(1); });
    templates.Clear();
    transaction.Commit();
    FLocated = true;
}

void TSQLiteCirculateAttachment::CopyAttachments(const QString& templateID,
                                                 const std::vector<TCirculateOccurrence>& items,
                                                 bool withSummaryImages)
{
    if (items.empty())
        return;
    if (!FLocated)
        LocateTemplateRows();
    // value() gives an empty list for a template without rows and, unlike operator[], adds no
    // entry to the hash.
    const QList<qint64> fileRows = FFileRows.value(templateID);
    const QList<qint64> imageRows = withSummaryImages ? FImageRows.value(templateID) : QList<qint64>();
    if (fileRows.isEmpty() && imageRows.isEmpty())
        return;

    // Fetches rows by rowid through one prepared statement. A row deleted since the scan simply
    // yields nothing. The column count tells the two queries apart, as only the attachment query
    // has a fourth column.
    const auto read = [this](const QString& sql, const QList<qint64>& rowids) {
        std::vector<TFileRow> rows;
        Platform::TSqlStatement st = Prepare(sql);
        for (qint64 rowid : rowids) {
            st.BindInt64(1, rowid);
            while (st.Step())
                rows.push_back({st.ColumnText(0), st.ColumnText(1), st.ColumnValue(2),
                                st.ColumnCount() > 3 ? st.ColumnValue(3) : QVariant()});
            st.Reset();
        }
        return rows;
    };
    const std::vector<TFileRow> files = read(
        QStringLiteral("SELECT AttachmentID, FileName, FileBlob, AttachmentLink FROM Attachment WHERE rowid = ?1"),
        fileRows);
    const std::vector<TFileRow> images =
        read(QStringLiteral("SELECT HTMLAttachmentID, FileName, FileBlob FROM HTMLAttachment WHERE rowid = ?1"),
             imageRows);

    TDMSQLiteTransaction transaction(*FDMSQLite);
    // OR IGNORE keeps a row that already has the key as it is, without updating it. SQLite also
    // skips rows that break a NOT NULL or CHECK constraint this way, without an error.
    Platform::TSqlStatement insertFile =
        Prepare(QStringLiteral("INSERT OR IGNORE INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, "
                               "FileBlob, AttachmentLink, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, "
                               "1, ?3, ?4, ?5, 0, ?6, ?7, 1)"));
    Platform::TSqlStatement insertImage =
        Prepare(QStringLiteral("INSERT OR IGNORE INTO HTMLAttachment (HTMLAttachmentID, ForeignID, ForeignType, "
                               "FileName, FileBlob, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, 1, "
                               "?3, ?4, 0, ?5, ?6, 1)"));
    const qint64 now = GetNowSeconds();
    // Template "T1" and row "A7" give the seed "T1|A7"; the day is passed to the key function
    // separately.
    const auto seed = [&templateID](const TFileRow& row) { return templateID + QLatin1Char('|') + row.Key; };
    // Two files and one image for three items make nine inserts.
    for (const TCirculateOccurrence& item : items) {
        const qint64 created = CirculateOccurrenceCreated(item.Day);
        for (const TFileRow& row : files) {
            insertFile.BindText(1, CirculateOccurrenceKey(FileKeyNamespace, seed(row), item.Day));
            insertFile.BindText(2, item.TaskID);
            insertFile.BindText(3, row.FileName);
            insertFile.Bind(4, row.FileBlob);
            insertFile.Bind(5, row.AttachmentLink);
            insertFile.BindInt64(6, created);
            insertFile.BindInt64(7, now);
            insertFile.Execute();
            // SQLite refuses new bindings on a statement that has not been reset. Reset keeps the
            // old values, so each round binds every parameter again.
            insertFile.Reset();
        }
        for (const TFileRow& row : images) {
            insertImage.BindText(1, CirculateOccurrenceKey(ImageKeyNamespace, seed(row), item.Day));
            insertImage.BindText(2, item.TaskID);
            insertImage.BindText(3, row.FileName);
            insertImage.Bind(4, row.FileBlob);
            insertImage.BindInt64(5, created);
            insertImage.BindInt64(6, now);
            insertImage.Execute();
            insertImage.Reset();
        }
    }
    transaction.Commit();
}
