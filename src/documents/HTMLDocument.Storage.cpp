#include "documents/HTMLDocument.Storage.h"

#include "core/AppPaths.h"
#include "core/DataMgr.Base.h"
#include "core/DataMgr.Center.h"
#include "core/PrintableText.h"
#include "core/TextTools.h"
#include "documents/HTMLDocument.Codec.h"
#include "documents/SQLite.HTMLAttachment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

THTMLDocumentFile THTMLDocumentStorage::NewDocumentFile()
{
    THTMLDocumentFile document;
    document.Key = TDataMgrBase::GetGUIDKey();
    document.Folder = GetAppDir() + QStringLiteral("Template/") + document.Key + QLatin1Char('/');
    if (!QDir().mkpath(document.Folder) || !QFileInfo(document.Folder).isDir())
        throw std::runtime_error(
            QStringLiteral("Cannot make the document folder \"%1\"").arg(document.Folder).toStdString());
    document.FileName = document.Folder + document.Key + QStringLiteral(".html");
    return document;
}

QString THTMLDocumentStorage::TemplateFileName()
{
    return GetAppDir() + QStringLiteral("Config/HTMLTemplate.html");
}

bool THTMLDocumentStorage::IsBlankText(const QString& text)
{
    return IsBlankStr(text);
}

void THTMLDocumentStorage::WriteFile(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write the file \"%1\": %2").arg(fileName, file.errorString()).toStdString());
}

QString THTMLDocumentStorage::LoadDocument(TDMSQLite* attachment, const QString& foreignID,
                                           const QString& storedText, bool empty)
{
    const THTMLDocumentFile document = NewDocumentFile();
    if (empty) {
        QFile source(TemplateFileName());
        if (!source.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Cannot read the document template \"%1\": %2")
                                         .arg(source.fileName(), source.errorString())
                                         .toStdString());
        WriteFile(document.FileName, source.readAll());
        return document.FileName;
    }
    WriteFile(document.FileName, storedText.toUtf8());
    WriteImages(attachment, foreignID, document);
    return document.FileName;
}

int THTMLDocumentStorage::WriteImages(TDMSQLite* attachment, const QString& foreignID,
                                      const THTMLDocumentFile& document)
{
    const QString documentName = QFileInfo(document.FileName).fileName();
    int written = 0;
    TSQLiteHTMLAttachment images(attachment);
    images.StreamHTMLAttachment(foreignID, [&](const TSQLiteHTMLAttachmentRow& row) {
        const QString name = row.FileName.toString();
        if (!THTMLDocumentCodec::IsSafeImageName(name) || name == documentName) {
            TDataMgrCenter::WriteLog(QStringLiteral("Image \"%1\" of document %2 not written: not a file name "
                                                    "inside the document folder")
                                         .arg(Printable(name), Printable(foreignID)));
            return;
        }
        const QByteArray bytes = row.FileBlob.typeId() == QMetaType::QString ? row.FileBlob.toString().toUtf8()
                                                                              : row.FileBlob.toByteArray();
        WriteFile(document.Folder + name, bytes);
        ++written;
    });
    return written;
}

void THTMLDocumentStorage::SaveDocument(TDMSQLite* attachment, const QString& foreignID, int foreignType,
                                        const QStringList& imageFiles, const std::function<void()>& storeText)
{
    // Images filed under no key would belong to no document.
    if (IsBlankStr(foreignID))
        throw std::invalid_argument("A document needs its owner's key");
    TSQLiteHTMLAttachment images(attachment);
    images.StoreHTMLAttachmentFiles(foreignID, imageFiles, foreignType);
    storeText();
    images.RemoveUnusedHTMLAttachment(foreignID, imageFiles);
}
