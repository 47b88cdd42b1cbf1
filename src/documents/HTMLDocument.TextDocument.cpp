#include "documents/HTMLDocument.TextDocument.h"

#include "documents/HTMLDocument.Codec.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QUrl>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Browsers' sizes of <font size=1..7>: 10, 13, 16, 18, 24, 32 and 48 pixels.
constexpr qreal PointSizes[7] = {7.5, 10, 12, 13.5, 18, 24, 36};

const QString ImageScheme = QStringLiteral("daymark-image:");

// Closes a descriptor when the scope is left.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : FFd(fd) {}
    ~TFileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

QImage Refuse(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return {};
}

} // namespace

namespace HTMLFormat {

qreal HtmlFontPointSize(int size)
{
    return PointSizes[std::clamp(size, 1, 7) - 1];
}

int HtmlFontSizeOfPoints(qreal points)
{
    int best = DefaultFontSize;
    qreal distance = 1e9;
    for (int i = 0; i < 7; ++i) {
        const qreal d = std::abs(PointSizes[i] - points);
        if (d < distance) {
            distance = d;
            best = i + 1;
        }
    }
    return best;
}

int HtmlFontSize(const QTextCharFormat& format)
{
    if (format.hasProperty(FontSizeProperty))
        return std::clamp(format.intProperty(FontSizeProperty), 1, 7);
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        return HtmlFontSizeOfPoints(format.fontPointSize());
    return DefaultFontSize;
}

void SetHtmlFontSize(QTextCharFormat& format, int size)
{
    size = std::clamp(size, 1, 7);
    format.setProperty(FontSizeProperty, size);
    format.setFontPointSize(HtmlFontPointSize(size));
}

QString ImageResourceName(const QString& name)
{
    return ImageScheme + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString ImageNameOfResource(const QString& resource)
{
    if (!resource.startsWith(ImageScheme))
        return {};
    const QString name = QUrl::fromPercentEncoding(QStringView(resource).mid(ImageScheme.size()).toLatin1());
    // A name that begins like the old editor's "about:" would read back as
    // another name: no image of the folder is ever given one.
    // Nor can a name with white space around it: addresses are trimmed.
    if (name.startsWith(QStringLiteral("about:"), Qt::CaseInsensitive) || name != name.trimmed())
        return {};
    return THTMLDocumentCodec::IsSafeImageName(name) ? name : QString();
}

bool SameList(const QTextListFormat& a, const QTextListFormat& b)
{
    const int part = a.intProperty(ListPartProperty);
    return part != 0 && part == b.intProperty(ListPartProperty) &&
           IsOrderedList(a.style()) == IsOrderedList(b.style());
}

bool IsOrderedList(QTextListFormat::Style style)
{
    return style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha ||
           style == QTextListFormat::ListUpperAlpha || style == QTextListFormat::ListLowerRoman ||
           style == QTextListFormat::ListUpperRoman;
}

bool IsSafeLink(const QString& href)
{
    const QString start = href.trimmed().left(8);
    return start.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
           start.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive) ||
           start.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
}

} // namespace HTMLFormat

THTMLTextDocument::THTMLTextDocument(QObject* parent) : QTextDocument(parent)
{
}

void THTMLTextDocument::SetFolder(const QString& folder)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    if (path == FFolder)
        return;
    FFolder = path;
    ForgetImages();
}

void THTMLTextDocument::ForgetImages()
{
    FImages.clear();
    // The layout keeps its own pictures only through resource(); the
    // cached resources of the base class are never filled (loadResource
    // below does not call it), so a relayout reads the cache here again.
    // Only the stretch from the first picture to the last is laid out
    // again: marking a long text without pictures dirty would lay all of it
    // out at once.
    int first = -1, last = -1;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            if (first < 0)
                first = fragment.position();
            last = fragment.position() + fragment.length();
        }
    }
    if (first >= 0)
        markContentsDirty(first, last - first);
}

QImage THTMLTextDocument::Placeholder()
{
    static const QImage picture = [] {
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0xEE, 0xEE, 0xEE));
        QPainter p(&image);
        p.setPen(QColor(0x99, 0x99, 0x99));
        p.drawRect(0, 0, 23, 23);
        p.setPen(QPen(QColor(0xCC, 0x33, 0x33), 2));
        p.drawLine(7, 7, 16, 16);
        p.drawLine(16, 7, 7, 16);
        return image;
    }();
    return picture;
}

QImage THTMLTextDocument::ReadImageFile(const QString& path, QString* error)
{
    const QByteArray local = path.toLocal8Bit();
    // No symbolic link, no blocking on a FIFO or a device: the descriptor
    // is checked to be a regular file before a byte is read.
    const TFileDescriptor fd(::open(local.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0)
        return Refuse(error, QStringLiteral("cannot be opened"));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Refuse(error, QStringLiteral("not a regular file"));
    if (info.st_size <= 0 || info.st_size > MaxImageBytes)
        return Refuse(error, QStringLiteral("%1 bytes").arg(info.st_size));
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    if (done != bytes.size())
        return Refuse(error, QStringLiteral("cannot be read"));

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(int(MaxImagePixels * 4 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return Refuse(error, QStringLiteral("no picture"));
    if (qint64(size.width()) * size.height() > MaxImagePixels)
        return Refuse(error, QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        return Refuse(error, reader.errorString());
    return image;
}

QImage THTMLTextDocument::LoadImage(const QString& name) const
{
    if (FFolder.isEmpty() || !THTMLDocumentCodec::IsSafeImageName(name))
        return Placeholder();
    const auto cached = FImages.constFind(name);
    if (cached != FImages.cend())
        return *cached;
    ++FImageFilesOpened;
    QImage image = ReadImageFile(FFolder + name);
    if (image.isNull())
        image = Placeholder();
    FImages.insert(name, image);
    return image;
}

QVariant THTMLTextDocument::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return {};
    // Never the base class: it would read any file and ask the parent.
    return LoadImage(HTMLFormat::ImageNameOfResource(name.toString(QUrl::FullyEncoded)));
}
