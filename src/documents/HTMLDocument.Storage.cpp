/*
 * Turns a stored document into an editable folder and takes edited text and images back into the
 * databases. Loading runs from NewDocumentFile through WriteFile to WriteImages, which share the
 * folder and file name held in THTMLDocumentFile. Saving settles image names first, rewriting the
 * text and the file list together, and then stores images, text and removals in that order. The
 * methods keep no state between calls, and failures leave as exceptions, so a caller must expect a
 * partly filled folder or a save that stopped between steps.
 */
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

#include <algorithm>

#include <stdexcept>

THTMLDocumentFile THTMLDocumentStorage::NewDocumentFile()
{
    THTMLDocumentFile document;
    document.Key = TDataMgrBase::GetGUIDKey();
    // The parts are joined without a separator, so this relies on GetAppDir() ending in a slash.
    document.Folder = GetAppDir() + QStringLiteral("Template/") + document.Key + QLatin1Char('/');
    // mkpath also succeeds when the directory already exists.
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
    // The tests run in order and stop at the first failure. Without a successful commit, QSaveFile
    // discards its temporary file and an existing target keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write the file \"%1\": %2").arg(fileName, file.errorString()).toStdString());
}

QString THTMLDocumentStorage::LoadDocument(TDMSQLite* attachment, const QString& foreignID,
                                           const QString& storedText, bool empty)
{
    const THTMLDocumentFile document = NewDocumentFile();
    // On this path storedText, attachment and foreignID are not used, and the template's bytes are
    // copied without decoding.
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

// The count is of rows, not distinct files: two rows named a.png add two, although the second
// write replaces the first.
int THTMLDocumentStorage::WriteImages(TDMSQLite* attachment, const QString& foreignID,
                                      const THTMLDocumentFile& document)
{
    const QString documentName = QFileInfo(document.FileName).fileName();
    int written = 0;
    TSQLiteHTMLAttachment images(attachment);
    images.StreamHTMLAttachment(foreignID, [&](const TSQLiteHTMLAttachmentRow& row) {
        const QString name = row.FileName.toString();
        // LoadDocument has already written the text into this folder, so an image of the same name
        // would overwrite it.
        if (!THTMLDocumentCodec::IsSafeImageName(name) || name == documentName) {
            TDataMgrCenter::WriteLog(QStringLiteral("Image \"%1\" of document %2 not written: not a file name "
                                                    "inside the document folder")
                                         .arg(Printable(name), Printable(foreignID)));
            return;
        }
        // The value may arrive as text instead of a blob; its UTF-8 bytes are then what the file
        // gets.
        const QByteArray bytes = row.FileBlob.typeId() == QMetaType::QString ? row.FileBlob.toString().toUtf8()
                                                                              : row.FileBlob.toByteArray();
        WriteFile(document.Folder + name, bytes);
        ++written;
    });
    return written;
}

QString THTMLDocumentStorage::NewImageName(const QString& name, const QStringList& taken)
{
    // The last dot splits the name, so "a.tar.gz" becomes "a.tar-2.gz". A dot in first place
    // starts no suffix: ".png" becomes ".png-2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    QString base = dot > 0 ? name.left(dot) : name;
    // The loop ends because taken is finite and each n gives a different tail. A base shortened
    // for one n stays shortened for the next, which is harmless as tails only grow longer.
    for (int n = 2;; ++n) {
        const QString tail = QStringLiteral("-%1").arg(n) + suffix;
        // Room for the number: the base gives way, whole characters only.
        while (!base.isEmpty() && (base + tail).toUtf8().size() > THTMLDocumentCodec::MaxImageNameBytes)
            base.chop(base.back().isLowSurrogate() && base.size() > 1 ? 2 : 1);
        const QString candidate = base + tail;
        if (std::none_of(taken.cbegin(), taken.cend(), [&candidate](const QString& t) {
                return THTMLDocumentCodec::SameImageName(t, candidate);
            }))
            return candidate;
    }
}

// Example: a.png was changed under its name. It is copied to a-2.png, files and stored both switch
// to that name, and the row of a.png is then the one left out of files when unused rows are
// marked.
QString THTMLDocumentStorage::SaveDocument(TDMSQLite* attachment, const QString& foreignID, int foreignType,
                                           const QStringList& imageFiles, const QString& html,
                                           const std::function<void(const QString& html)>& storeText)
{
    // Images filed under no key would belong to no document.
    if (IsBlankStr(foreignID))
        throw std::invalid_argument("A document needs its owner's key");
    TSQLiteHTMLAttachment images(attachment);
    QString stored = html;
    QStringList files = imageFiles;
    QStringList taken;
    const auto changed = images.ChangedLiveImages(foreignID, imageFiles, &taken);
    // Names of all images being saved count as taken too, so a new name cannot collide with an
    // unchanged image of the same document.
    for (const QString& path : imageFiles)
        taken << QFileInfo(path).fileName();
    for (const auto& [path, sameBytesName] : changed) {
        // A copy under a new name: the old row keeps the bytes the stored
        // text shows until the new text is in. A row that holds these very
        // bytes already (a save cut short made it) lends its name.
        const QFileInfo file(path);
        QStringList inFolder = taken;
        // The folder is listed afresh for each image, hidden files included, so a newly made name
        // matches no file there and the removal below cannot delete an unrelated one.
        inFolder << QDir(file.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        const QString name = sameBytesName.isEmpty() ? NewImageName(file.fileName(), inFolder) : sameBytesName;
        const QString copy = file.absolutePath() + QLatin1Char('/') + name;
        // QFile::copy refuses to overwrite, so a file already bearing a reused sameBytesName has
        // to go first.
        QFile::remove(copy);
        if (!QFile::copy(path, copy))
            throw std::runtime_error(
                QStringLiteral("Cannot copy the image \"%1\" to \"%2\"").arg(path, copy).toStdString());
        taken << name;
        // Compares whole paths and replaces every match, so a path listed twice is switched in
        // both places.
        for (QString& f : files)
            if (f == path)
                f = copy;
        // Every reference to the old name, back to front so the places
        // found stay valid.
        const QList<THTMLImageSource> sources = THTMLDocumentCodec::ImageSources(stored);
        // The replacement brings its own quotes, so the replaced stretch has to include any the
        // value had; an unquoted value becomes quoted. Names are matched as SameImageName does, so
        // a differently written reference to the same image is changed too.
        for (auto it = sources.crbegin(); it != sources.crend(); ++it)
            if (THTMLDocumentCodec::SameImageName(it->Value, file.fileName()))
                stored.replace(it->Start, it->Length,
                               QLatin1Char('"') + THTMLDocumentCodec::EscapeAttribute(name) + QLatin1Char('"'));
    }
    images.StoreHTMLAttachmentFiles(foreignID, files, foreignType);
    // The owner must write the text passed here, not the html it supplied, since image names may
    // have changed. An exception from it skips the removal below, leaving the old text's images
    // live.
    storeText(stored);
    images.RemoveUnusedHTMLAttachment(foreignID, files);
    return stored;
}
