#include "tasks/store/SQLite.CirculateAttachment.h"

#include "core/FieldChanges.h"
#include "core/SQLite.KeyList.h"

#include <QUuid>

#include <vector>

namespace {

struct TFileRow {
    QString FileName;
    QVariant FileBlob; // NULL stays NULL
    QVariant AttachmentLink;
};

const QString KeyListName = QStringLiteral("CirculateAttachmentKeys");
const QUuid FileKeyNamespace(QStringLiteral("{9d2b6e70-15c4-4f3a-a8e9-3b7c0d4f6e21}"));
const QUuid ImageKeyNamespace(QStringLiteral("{e4a81c3f-6b92-4d05-b7f6-2c9e8a1d3b57}"));

QString CopyKeyPrefix(const QUuid& space, const QString& seed)
{
    return QUuid::createUuidV5(space, seed.toUtf8()).toString(QUuid::WithoutBraces).toUpper().left(24);
}

QString CopyKey(const QString& prefix, quint64 n)
{
    return prefix + QStringLiteral("%1").arg(n, 12, 16, QLatin1Char('0')).toUpper();
}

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

    // The recurrence pass's copies: the program's.
    FieldChanges::TWriteOrigin transaction(*FDMSQLite, FieldChanges::TOrigin::Program);
    Platform::TSqlStatement insertFile =
        Prepare(QStringLiteral("INSERT OR IGNORE INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, "
                               "FileBlob, AttachmentLink, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, "
                               "1, ?3, ?4, ?5, 0, ?6, ?6, 1)"));
    Platform::TSqlStatement insertImage =
        Prepare(QStringLiteral("INSERT OR IGNORE INTO HTMLAttachment (HTMLAttachmentID, ForeignID, ForeignType, "
                               "FileName, FileBlob, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, 1, "
                               "?3, ?4, 0, ?5, ?5, 1)"));
    const qint64 now = GetNowSeconds();
    // Copy keys: a prefix drawn from the first item key, counted up by the
    // item's place and the copy's place (16 bits each way).
    const QString seed = newTaskIDs.first() + QLatin1Char('|') + templateID;
    const QString filePrefix = CopyKeyPrefix(FileKeyNamespace, seed);
    const QString imagePrefix = CopyKeyPrefix(ImageKeyNamespace, seed);
    for (qsizetype i = 0; i < newTaskIDs.size(); ++i) {
        const QString& taskID = newTaskIDs.at(i);
        quint64 file = quint64(i) << 16;
        quint64 image = quint64(i) << 16;
        for (const TFileRow& row : files) {
            insertFile.BindText(1, CopyKey(filePrefix, file++));
            insertFile.BindText(2, taskID);
            insertFile.BindText(3, row.FileName);
            insertFile.Bind(4, row.FileBlob);
            insertFile.Bind(5, row.AttachmentLink);
            insertFile.BindInt64(6, now);
            insertFile.Execute();
            insertFile.Reset();
        }
        for (const TFileRow& row : images) {
            insertImage.BindText(1, CopyKey(imagePrefix, image++));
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
