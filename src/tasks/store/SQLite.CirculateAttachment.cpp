#include "tasks/store/SQLite.CirculateAttachment.h"

#include "tasks/store/SQLite.KeyList.h"

#include <QSet>

#include <vector>

namespace {

struct TFileRow {
    QString FileName;
    QByteArray FileBlob;
    bool BlobNull = false;
    QVariant AttachmentLink;
};

const QString KeyListName = QStringLiteral("CirculateAttachmentKeys");

} // namespace

TSQLiteCirculateAttachment::TSQLiteCirculateAttachment(TDMSQLite* attachmentDatabase)
    : TSQLiteBase(attachmentDatabase)
{
}

void TSQLiteCirculateAttachment::CopyAttachments(const QString& templateID, const QStringList& newTaskIDs,
                                                 bool withSummaryImages)
{
    if (newTaskIDs.isEmpty())
        return;
    const auto read = [&](const QString& sql, bool withLink) {
        std::vector<TFileRow> rows;
        Stream(sql, {{QStringLiteral("ForeignID"), templateID}}, [&rows, withLink](Platform::TSqlStatement& st) {
            TFileRow row;
            row.FileName = st.ColumnText(0);
            row.BlobNull = st.ColumnIsNull(1);
            row.FileBlob = st.ColumnBlob(1);
            if (withLink)
                row.AttachmentLink = st.ColumnValue(2);
            rows.push_back(std::move(row));
        });
        return rows;
    };
    const std::vector<TFileRow> files =
        read(QStringLiteral("SELECT FileName, FileBlob, AttachmentLink FROM Attachment WHERE ForeignID = :ForeignID "
                            "AND IFNULL(DeleteFlag, 0) = 0 ORDER BY rowid"),
             true);
    const std::vector<TFileRow> images =
        withSummaryImages ? read(QStringLiteral("SELECT FileName, FileBlob FROM HTMLAttachment WHERE ForeignID = "
                                                ":ForeignID AND IFNULL(DeleteFlag, 0) = 0 ORDER BY rowid"),
                                 false)
                          : std::vector<TFileRow>();
    if (files.empty() && images.empty())
        return;

    TDMSQLiteTransaction transaction(*FDMSQLite);
    TSQLiteKeyList keys(*FDMSQLite, KeyListName);
    keys.Fill(newTaskIDs);
    QSet<QString> copied;
    Stream(QStringLiteral("SELECT ForeignID FROM Attachment WHERE ForeignID IN (") + keys.SelectSQL() +
               QStringLiteral(") UNION SELECT ForeignID FROM HTMLAttachment WHERE ForeignID IN (") + keys.SelectSQL() +
               QLatin1Char(')'),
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
    const auto bindFile = [](Platform::TSqlStatement& st, const TFileRow& row) {
        st.BindText(3, row.FileName);
        if (row.BlobNull)
            st.BindNull(4);
        else
            st.BindBlob(4, row.FileBlob);
    };
    for (const QString& taskID : newTaskIDs) {
        if (copied.contains(taskID))
            continue;
        for (const TFileRow& row : files) {
            insertFile.BindText(1, NewGUIDKey());
            insertFile.BindText(2, taskID);
            bindFile(insertFile, row);
            insertFile.Bind(5, row.AttachmentLink);
            insertFile.BindInt64(6, now);
            insertFile.Execute();
            insertFile.Reset();
        }
        for (const TFileRow& row : images) {
            insertImage.BindText(1, NewGUIDKey());
            insertImage.BindText(2, taskID);
            bindFile(insertImage, row);
            insertImage.BindInt64(5, now);
            insertImage.Execute();
            insertImage.Reset();
        }
    }
    transaction.Commit();
}
