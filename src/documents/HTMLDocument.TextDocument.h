#pragma once
// THTMLTextDocument: the QTextDocument a rich-text document is edited in,
// and the few conventions its reader and writer share.
//
// Images
// - An image of the document refers to a file of the document's folder by
//   its bare name. In the text document its image format carries the
//   resource name ImageResourceName(name): a private scheme with the name
//   percent-encoded, so no QUrl parsing can change the name ("#", "%",
//   "?" and spaces are all legal in a file name).
// - loadResource is the only way an image is read, and it reads only from
//   the document's folder: a safe bare name (THTMLDocumentCodec::
//   IsSafeImageName) of a regular file that is no symbolic link, opened
//   without blocking (a FIFO planted in the folder cannot hang the
//   editor), at most MaxImageBytes long, whose header declares at most
//   MaxImagePixels pixels (checked before anything is decoded). Anything
//   else - another scheme, a network or "file:" address, a failed check,
//   an unreadable picture - gets the placeholder picture and is never
//   opened. The base class's loader (which reads files and asks its
//   parent widget) is never called.
// - Decoded pictures are cached by name until the folder changes or
//   ForgetImages is called.
//
// Formats
// - The HTML font size 1..7 of a run is kept in FontSizeProperty beside a
//   point size that shows it (HtmlFontPointSize), so the size written back
//   is the size read, whatever point size it displays with.
// - Lists: QTextLists whose formats carry the same ListPartProperty (not
//   0) and numbering are parts of one list (see THTMLDocumentReader), and
//   the writer stores them as that list where they follow each other at
//   one level.
//
// Main thread only, like every QTextDocument that a widget shows.
#include <QHash>
#include <QImage>
#include <QString>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextListFormat>

class QTextCharFormat;

namespace HTMLFormat {

// The HTML font size (1..7) of a character format; absent: 3.
constexpr int FontSizeProperty = QTextFormat::UserProperty + 1;
// The list a QTextList is a part of (a number of the document; 0 or
// absent: a list of its own).
constexpr int ListPartProperty = QTextFormat::UserProperty + 2;
constexpr int DefaultFontSize = 3;

// The point size a browser gives an HTML font size (1..7; others clamp).
qreal HtmlFontPointSize(int size);
// The HTML font size closest to a point size.
int HtmlFontSizeOfPoints(qreal points);
// The HTML size of a format: its property, else the size closest to its
// point size, else 3.
int HtmlFontSize(const QTextCharFormat& format);
// Sets the HTML size (clamped to 1..7) and the point size that shows it.
void SetHtmlFontSize(QTextCharFormat& format, int size);

// The resource name of an image of the document's folder, and back. The
// name of a resource that is no image of the folder is empty, and so is a
// name beginning with "about:" (the reader takes that prefix off) or with
// white space around it (addresses are trimmed).
QString ImageResourceName(const QString& name);
QString ImageNameOfResource(const QString& resource);

// A list style that numbers its items (written as <ol>).
bool IsOrderedList(QTextListFormat::Style style);
// Whether two lists are one list to the writer: the same list, or parts of
// one (the same ListPartProperty, numbered alike).
bool SameList(const QTextListFormat& a, const QTextListFormat& b);
// A link the document keeps: http, https or mailto (ASCII case ignored).
bool IsSafeLink(const QString& href);

} // namespace HTMLFormat

class THTMLTextDocument : public QTextDocument {
    Q_OBJECT
public:
    // Limits of one image file of a document.
    static constexpr qint64 MaxImageBytes = 32 * 1024 * 1024;
    static constexpr qint64 MaxImagePixels = 40'000'000;

    explicit THTMLTextDocument(QObject* parent = nullptr);

    // The folder the document's images are read from; empty: none are.
    QString Folder() const { return FFolder; }
    void SetFolder(const QString& folder);

    // Drops the cached pictures (after an image file was written anew).
    void ForgetImages();

    // The picture of an image name of the folder; the placeholder when it
    // cannot be read under the rules above.
    QImage LoadImage(const QString& name) const;
    // Reads an image file with the same limits (any regular file; the
    // caller decides which paths may be read). A null image when refused.
    static QImage ReadImageFile(const QString& path, QString* error = nullptr);

    // The picture shown for an image that cannot be shown.
    static QImage Placeholder();

    // How many image files were opened (tests prove what was not).
    int ImageFilesOpened() const { return FImageFilesOpened; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString FFolder;
    mutable QHash<QString, QImage> FImages;
    mutable int FImageFilesOpened = 0;
};
