#include "tasks/store/SQLite.CirculateAttachment.h"

#include "tasks/store/SQLite.KeyList.h"

#include <QSet>

#include <vector>

namespace {

struct TFileRow {
    QString FileName;
    QVariant FileBlob; // NULL stays NULL
    QVariant AttachmentLink;
};

const QString KeyListName = QStringLiteral("CirculateAttachmentKeys");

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

void TSQLiteCirculateAttachment::CopyAttachments(const QString& templateID, const QStringList& newTaskIDs,
                                                 bool withSummaryImages)
{
    if (newTaskIDs.isEmpty())
        return;
    if (!FLocated)
        LocateTemplateRows();
    const QList<qint64> fileRows = FFileRows.value(templateID);
    const QList<qint64> imageRows = withSummaryImages ? FImageRows.value(templateID) : QList<qint64>();
    if (fileRows.isEmpty() && imageRows.isEmpty())
        return;

    const auto read = [this](const QString& sql, const QList<qint64>& rowids) {
        std::vector<TFileRow> rows;
        Platform::TSqlStatement st = Prepare(sql);
        for (qint64 rowid : rowids) {
            st.BindInt64(1, rowid);
            while (st.Step())
                rows.push_back({st.ColumnText(0), st.ColumnValue(1), st.ColumnCount() > 2 ? st.ColumnValue(2) : QVariant()});
            st.Reset();
        }
        return rows;
    };
    const std::vector<TFileRow> files =
        read(QStringLiteral("SELECT FileName, FileBlob, AttachmentLink FROM Attachment WHERE rowid = ?1"), fileRows);
    const std::vector<TFileRow> images =
        read(QStringLiteral("SELECT FileName, FileBlob FROM HTMLAttachment WHERE rowid = ?1"), imageRows);

    TDMSQLiteTransaction transaction(*FDMSQLite);
    // Both tables are written in one transaction: either holds the copies
    // of a key exactly when the other does.
    TSQLiteKeyList keys(*FDMSQLite, KeyListName);
    keys.Fill(newTaskIDs);
    QSet<QString> copied;
    Stream(QStringLiteral("SELECT DISTINCT ForeignID FROM ") +
               (files.empty() ? QStringLiteral("HTMLAttachment") : QStringLiteral("Attachment")) +
               QStringLiteral(" WHERE ForeignID IN (") + keys.SelectSQL() + QLatin1Char(')'),
           {}, [&copied](Platform::TSqlStatement& st) { copied.insert(st.ColumnText(0)); });
    keys.Clear();

    Platform::TSqlStatement insertFile =
        Prepare(QStringLiteral("INSERT INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, FileBlob, "
                               "AttachmentLink, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, 1, ?3, "
                               "?4, ?5, 0, ?6, ?6, 1)"));
    Platform::TSqlStatement insertImage =
        Prepare(QStringLiteral("INSERT INTO HTMLAttachment (HTMLAttachmentID, ForeignID, ForeignType, FileName, "
                               "FileBlob, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, 1, ?3, ?4, 0, "
                               "?5, ?5, 1)"));
    const qint64 now = GetNowSeconds();
    for (const QString& taskID : newTaskIDs) {
        if (copied.contains(taskID))
            continue;
        for (const TFileRow& row : files) {
            insertFile.BindText(1, NewGUIDKey());
            insertFile.BindText(2, taskID);
            insertFile.BindText(3, row.FileName);
            insertFile.Bind(4, row.FileBlob);
            insertFile.Bind(5, row.AttachmentLink);
            insertFile.BindInt64(6, now);
            insertFile.Execute();
            insertFile.Reset();
        }
        for (const TFileRow& row : images) {
            insertImage.BindText(1, NewGUIDKey());
            insertImage.BindText(2, taskID);
            insertImage.BindText(3, row.FileName);
            insertImage.Bind(4, row.FileBlob);
            insertImage.BindInt64(5, now);
            insertImage.Execute();
            insertImage.Reset();
        }
    }
    transaction.Commit();
}
