#pragma once
// The rich-text editor over a real document owner: the stored texts of an
// owner table kept in memory (key -> stored HTML), the images in the
// attachment database of DocumentsFixture, loaded and saved through
// THTMLDocumentStorage as every owner does.
#include "DocumentsFixture.h"

#include "documents/HTML.HtmlEdit.h"
#include "documents/HTMLDocument.Edit.h"
#include "documents/HTMLDocument.Reader.h"
#include "documents/HTMLDocument.Storage.h"
#include "documents/HTMLDocument.Writer.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QTextDocument>

namespace EditorFixture {

// A small PNG of the given size, as bytes.
inline QByteArray Png(int width = 4, int height = 3, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The body of a stored form (between <body ...> and </body>).
inline QString Body(const QString& html)
{
    const qsizetype open = html.indexOf(QStringLiteral("<body"));
    const qsizetype start = html.indexOf(u'>', open) + 1;
    const qsizetype end = html.lastIndexOf(QStringLiteral("</body>"));
    return open < 0 || end < start ? html : html.mid(start, end - start);
}

class TEditorTest : public DocumentsFixture::TAttachmentDb {
protected:
    // The owner of the document keyed key: its text in Texts, its images
    // rows of the attachment database (ForeignType 1).
    THTMLDocumentOwner Owner(const QString& key)
    {
        THTMLDocumentOwner owner;
        owner.Load = [this, key] {
            const QString text = Texts.value(key);
            return THTMLDocumentStorage::LoadDocument(&Attachments, key, text, THTMLDocumentStorage::IsBlankText(text));
        };
        owner.Save = [this, key](const THTMLStoredDocument& document) {
            const QString stored =
                THTMLDocumentStorage::SaveDocument(&Attachments, key, 1, document.ImageFiles, document.Html,
                                                   [&](const QString& html) {
                                                       Texts[key] = html;
                                                       ++Saves;
                                                   });
            LastSaved = document;
            return stored;
        };
        return owner;
    }

    // A document text as the editor reads it (no folder: placeholders).
    static QString Reread(const QString& html)
    {
        QTextDocument document;
        THTMLDocumentReader::Read(html, document);
        return THTMLDocumentWriter::WriteBody(document);
    }

    QHash<QString, QString> Texts;
    int Saves = 0;
    THTMLStoredDocument LastSaved;
};

} // namespace EditorFixture
