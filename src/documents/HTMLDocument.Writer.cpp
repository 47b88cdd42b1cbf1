/*
 * Turns a QTextDocument into HTML in one forward pass that appends to a single string. Write and
 * WriteBody hand the root frame to TWriter::Frame, which walks its children in order: inner frames
 * recurse, tables go to Table, whose cells come back to Frame, and text blocks go to Block. Block
 * manages the list tags and wraps what Inline writes for the runs and images. The stack of open
 * lists belongs to one Frame call, so a list never runs on across a table or out of a cell.
 */
#include "documents/HTMLDocument.Writer.h"

#include "documents/HTMLDocument.Codec.h"
#include "documents/HTMLDocument.TextDocument.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <vector>

namespace {

constexpr char16_t LineSeparator = 0x2028;

// Characters the reader keeps (the rest it drops, so the writer does too).
bool IsWritten(char16_t u)
{
    if (u == u'\t' || u == LineSeparator)
        return true;
    // A line feed or carriage return is dropped with the other control characters; U+00A0 lies
    // just past the range and stays.
    if (u < 0x20 || (u >= 0x7F && u < 0xA0))
        return false;
    // U+FFFC is the character Qt keeps in the text for an embedded object such as an image, and
    // U+2029 is its paragraph separator.
    return u != 0xFFFC && u != 0x2029 && u != 0xFFFE && u != 0xFFFF;
}

// Quotes pass through unescaped, so the result suits element text only; attribute values go
// through EscapeAttribute.
void AppendEscaped(QString& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        default:
            // A valid pair is copied whole, and the extra step of i keeps its low half from being
            // seen as a lone one.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += c;
                out += text[++i];
            } else if (c.isSurrogate()) {
                // A lone half has no UTF-8 form; U+FFFD keeps its place.
                out += QChar(0xFFFD);
            } else if (IsWritten(c.unicode()) && c.unicode() != LineSeparator) {
                out += c;
            }
            break;
        }
    }
}

// Alpha is not carried: a half-transparent red gives #ff0000.
QString ColorName(const QColor& color)
{
    return QColor(color.red(), color.green(), color.blue()).name(QColor::HexRgb);
}

// Empty stands for left or no horizontal flag, and the callers then write no text-align.
QString AlignName(Qt::Alignment alignment)
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (horizontal & Qt::AlignJustify)
        return QStringLiteral("justify");
    if (horizontal & (Qt::AlignRight | Qt::AlignTrailing))
        return QStringLiteral("right");
    return {};
}

class TWriter {
public:
    // Both strings are held by reference and must outlive the writer.
    TWriter(QString& out, const QString& imagePrefix) : FOut(out), FImagePrefix(imagePrefix) {}

    void Frame(QTextFrame::iterator it);

private:
    // A list whose closing tag is still owed. The stack runs from the outermost list inwards with
    // Level strictly rising, because Block closes deeper lists before it pushes one.
    struct TOpenList {
        const QTextList* List;
        int Level;
        // Remembered from the opening tag, so the closing tag matches it even after List has moved
        // on to another part.
        bool Ordered;
        // An item stays open after its block, so that a deeper list that follows lands inside it.
        bool ItemOpen;
    };

    void CloseLists(std::vector<TOpenList>& lists, size_t keep);
    void Block(const QTextBlock& block, std::vector<TOpenList>& lists);
    void Inline(const QTextBlock& block);
    void Table(const QTextTable& table);
    // The wrappers of a run's format: the opening and the closing tags.
    static std::pair<QString, QString> Wrappers(const QTextCharFormat& format);

    QString& FOut;
    const QString& FImagePrefix;
};

void TWriter::CloseLists(std::vector<TOpenList>& lists, size_t keep)
{
    while (lists.size() > keep) {
        if (lists.back().ItemOpen)
            FOut += QStringLiteral("</li>");
        FOut += lists.back().Ordered ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
        lists.pop_back();
    }
}

void TWriter::Frame(QTextFrame::iterator it)
{
    std::vector<TOpenList> lists;
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            // Tables and inner frames are not written inside list items; a list that goes on after
            // one gets a new opening tag.
            CloseLists(lists, 0);
            if (const auto* table = qobject_cast<const QTextTable*>(frame))
                Table(*table);
            else
                Frame(frame->begin());
            continue;
        }
        Block(it.currentBlock(), lists);
    }
    // Must come before the caller writes its own closing tag, such as that of a table cell.
    CloseLists(lists, 0);
}

// Outside a list a block is a complete div. In a list it is an item left open, which a later block
// or CloseLists ends.
void TWriter::Block(const QTextBlock& block, std::vector<TOpenList>& lists)
{
    const QTextBlockFormat format = block.blockFormat();
    const QString align = AlignName(format.alignment());
    const QTextList* list = block.textList();
    if (!list) {
        CloseLists(lists, 0);
        FOut += QStringLiteral("<div");
        const int indent = std::clamp(format.indent(), 0, int(THTMLDocumentReader::MaxIndent));
        if (!align.isEmpty() || indent > 0) {
            FOut += QStringLiteral(" style=\"");
            // Centered with indent 2 gives "text-align:center;margin-left:80px"; the semicolon
            // appears only when both parts do.
            if (!align.isEmpty())
                FOut += QStringLiteral("text-align:") + align + (indent > 0 ? QStringLiteral(";") : QStringLiteral(""));
            if (indent > 0)
                FOut += QStringLiteral("margin-left:%1px").arg(indent * 40);
            FOut += u'"';
        }
        FOut += u'>';
        Inline(block);
        FOut += QStringLiteral("</div>");
        return;
    }

    const QTextListFormat listFormat = list->format();
    const int level = std::max(1, listFormat.indent());
    // The parts of a long list are one list.
    const auto same = [&list, &listFormat](const QTextList* open) {
        return open == list || HTMLFormat::SameList(open->format(), listFormat);
    };
    size_t keep = lists.size();
    // With lists of levels 1 and 2 open, an item of the level 1 list closes only the inner one, an
    // item of another level 1 list closes both, and an item of level 3 closes neither.
    while (keep > 0 && (lists[keep - 1].Level > level || (lists[keep - 1].Level == level && !same(lists[keep - 1].List))))
        --keep;
    CloseLists(lists, keep);
    if (!lists.empty() && same(lists.back().List)) {
        // Later blocks are compared with the part reached last, while the list element itself
        // stays open.
        lists.back().List = list;
        if (lists.back().ItemOpen)
            FOut += QStringLiteral("</li>");
    } else {
        // The parent's item is not closed first, so the new list nests in it. Going from level 1
        // straight to level 3 opens one list element, not two.
        const bool ordered = HTMLFormat::IsOrderedList(listFormat.style());
        FOut += ordered ? QStringLiteral("<ol>") : QStringLiteral("<ul>");
        lists.push_back({list, level, ordered, false});
    }
    FOut += QStringLiteral("<li");
    // The block's own indent is not written for an item; only the list level places it.
    if (!align.isEmpty())
        FOut += QStringLiteral(" style=\"text-align:") + align + u'"';
    FOut += u'>';
    lists.back().ItemOpen = true;
    Inline(block);
}

// Opening tags are appended and closing tags prepended, so the two strings mirror each other: bold
// italic opens b, i and closes i, b. Properties that lead to no tag leave no trace, which lets
// Inline join runs by comparing the strings.
std::pair<QString, QString> TWriter::Wrappers(const QTextCharFormat& format)
{
    QString open;
    QString close;
    QStringList families = format.fontFamilies().toStringList();
    if (families.isEmpty() && !format.stringProperty(QTextFormat::FontFamily).isEmpty())
        families << format.stringProperty(QTextFormat::FontFamily);
    // The names pass through the reader's own FontFamilies, so both sides treat a family list by
    // the same rules.
    const QString face = THTMLDocumentReader::FontFamilies(families.join(QStringLiteral(", "))).join(QStringLiteral(", "));
    const bool sized = format.hasProperty(HTMLFormat::FontSizeProperty) ||
                       (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0);
    // A run with neither a stored HTML size nor a positive point size counts as 3 and gets no size
    // attribute.
    const int size = sized ? HTMLFormat::HtmlFontSize(format) : HTMLFormat::DefaultFontSize;
    const QBrush foreground = format.foreground();
    const bool colored = format.hasProperty(QTextFormat::ForegroundBrush) && foreground.style() != Qt::NoBrush &&
                         foreground.color().isValid();
    if (!face.isEmpty() || size != HTMLFormat::DefaultFontSize || colored) {
        open += QStringLiteral("<font");
        if (!face.isEmpty())
            open += QStringLiteral(" face=\"") + THTMLDocumentCodec::EscapeAttribute(face) + u'"';
        if (size != HTMLFormat::DefaultFontSize)
            open += QStringLiteral(" size=\"%1\"").arg(size);
        if (colored)
            open += QStringLiteral(" color=\"") + ColorName(foreground.color()) + u'"';
        open += u'>';
        close.prepend(QStringLiteral("</font>"));
    }
    const QBrush background = format.background();
    if (format.hasProperty(QTextFormat::BackgroundBrush) && background.style() != Qt::NoBrush &&
        background.color().isValid()) {
        open += QStringLiteral("<span style=\"background-color:") + ColorName(background.color()) + QStringLiteral("\">");
        close.prepend(QStringLiteral("</span>"));
    }
    // Weight has two written states: DemiBold and heavier become b, and lighter weights look like
    // normal text.
    if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold) {
        open += QStringLiteral("<b>");
        close.prepend(QStringLiteral("</b>"));
    }
    if (format.fontItalic()) {
        open += QStringLiteral("<i>");
        close.prepend(QStringLiteral("</i>"));
    }
    if (format.fontUnderline()) {
        open += QStringLiteral("<u>");
        close.prepend(QStringLiteral("</u>"));
    }
    if (format.fontStrikeOut()) {
        open += QStringLiteral("<s>");
        close.prepend(QStringLiteral("</s>"));
    }
    // Trimmed before the check, so the address checked is the very one written. A link that is
    // refused loses its tag but keeps its text.
    const QString href = format.anchorHref().trimmed();
    if (format.isAnchor() && HTMLFormat::IsSafeLink(href)) {
        open += QStringLiteral("<a href=\"") + THTMLDocumentCodec::EscapeAttribute(href) + QStringLiteral("\">");
        close.prepend(QStringLiteral("</a>"));
    }
    return {open, close};
}

// Works in two passes: the first marks the characters that reach the output, the second writes
// them and asks the marks what stands beside a space. Both must skip the same things, or spaces
// are judged by characters that nobody sees.
void TWriter::Inline(const QTextBlock& block)
{
    const QString text = block.text();
    const qsizetype length = text.size();
    const qsizetype base = block.position();
    // Which characters reach the output: images that are not the folder's
    // and characters the reader would drop do not, and the spaces around
    // them are judged by what is written.
    std::vector<char> written(size_t(length), 1);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        // Fragment positions count from the start of the document, the indexes of text and written
        // from the start of the block.
        const qsizetype start = fragment.position() - base;
        const qsizetype end = std::min(start + fragment.length(), length);
        const QTextCharFormat format = fragment.charFormat();
        const bool image = format.isImageFormat();
        const bool shown = image && !HTMLFormat::ImageNameOfResource(format.toImageFormat().name()).isEmpty();
        for (qsizetype i = start; i < end; ++i) {
            const char16_t u = text[i].unicode();
            // An image is judged by its name, since its U+FFFC would fail IsWritten. Surrogates
            // count as written because AppendEscaped turns even a lone half into a character.
            written[size_t(i)] = image ? shown : (IsWritten(u) || QChar::isSurrogate(u));
        }
    }
    // Returns 0 when nothing written stands before i. The search excludes i itself, so
    // previous(length) is the last written character of the block.
    const auto previous = [&](qsizetype i) -> char16_t {
        for (--i; i >= 0; --i) {
            if (written[size_t(i)])
                return text[i].unicode();
        }
        return 0;
    };
    const auto next = [&](qsizetype i) -> char16_t {
        for (++i; i < length; ++i) {
            if (written[size_t(i)])
                return text[i].unicode();
        }
        return 0;
    };

    // Runs whose wrappers are the same share them, whatever else their
    // formats hold: what is written decides, as it does when read again.
    QString opening;
    QString closing;
    const auto wrap = [&](const QTextCharFormat& format) {
        auto [open, close] = Wrappers(format);
        // Comparing the opening tags is enough, as each is added together with its closing tag.
        if (open == opening)
            return;
        // The old run is closed completely before the new one opens, so tags never overlap.
        FOut += closing;
        FOut += open;
        opening = std::move(open);
        closing = std::move(close);
    };
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const qsizetype start = fragment.position() - base;
        const qsizetype count = fragment.length();
        if (format.isImageFormat()) {
            const QTextImageFormat image = format.toImageFormat();
            const QString name = HTMLFormat::ImageNameOfResource(image.name());
            // Skipped before wrap is called, so a left-out image neither leaves empty tags nor
            // splits the run around it.
            if (name.isEmpty())
                continue;
            QString tag = QStringLiteral("<img src=\"");
            // A bare name is only escaped. Behind a prefix it is percent-encoded first, "a#1.png"
            // becoming "a%231.png"; the prefix itself is not encoded.
            if (FImagePrefix.isEmpty())
                tag += THTMLDocumentCodec::EscapeAttribute(name);
            else
                tag += THTMLDocumentCodec::EscapeAttribute(FImagePrefix +
                                                           QString::fromLatin1(QUrl::toPercentEncoding(name)));
            tag += u'"';
            // A width of 320.4 is written as 320; 0 or less writes no attribute.
            const int width = int(std::min(std::lround(image.width()), 10000L));
            const int height = int(std::min(std::lround(image.height()), 10000L));
            if (width > 0)
                tag += QStringLiteral(" width=\"%1\"").arg(width);
            if (height > 0)
                tag += QStringLiteral(" height=\"%1\"").arg(height);
            tag += u'>';
            wrap(format);
            // Neighbouring images of equal format can share one fragment with one character each,
            // so the tag is repeated.
            for (qsizetype i = 0; i < count; ++i)
                FOut += tag;
            continue;
        }
        wrap(format);
        // Start of the text not yet written. Plain characters wait until flush writes them in one
        // piece, and done then steps over the special character that was written separately.
        qsizetype done = start;
        const auto flush = [&](qsizetype to) {
            AppendEscaped(FOut, QStringView(text).mid(done, to - done));
            done = to;
        };
        for (qsizetype i = start; i < start + count && i < length; ++i) {
            const char16_t u = text[i].unicode();
            if (u == u' ') {
                // A space HTML would collapse or drop is written unbreakable.
                const char16_t before = previous(i);
                const char16_t after = next(i);
                // In "a", two spaces, "b", the first space stays plain and the second becomes
                // unbreakable. The neighbours come from the whole block, so a change of format
                // between the spaces makes no difference.
                if (before == 0 || before == u' ' || before == LineSeparator || after == 0 || after == LineSeparator) {
                    flush(i);
                    FOut += QStringLiteral("&nbsp;");
                    done = i + 1;
                }
            } else if (u == 0xA0 || u == u'\t' || u == LineSeparator) {
                flush(i);
                FOut += u == 0xA0 ? QStringLiteral("&nbsp;") : u == u'\t' ? QStringLiteral("&#9;") : QStringLiteral("<br>");
                done = i + 1;
            }
        }
        flush(std::min(start + count, length));
    }
    // Closed before the extra break below, which therefore carries no formatting.
    FOut += closing;
    // A browser shows no line for a last <br>, nor for an empty block.
    const char16_t last = previous(length);
    // A block with nothing written gives 0 and gets one break; a block ending in a line separator
    // has one already and gets a second.
    if (last == 0 || last == LineSeparator)
        FOut += QStringLiteral("<br>");
}

void TWriter::Table(const QTextTable& table)
{
    const QTextTableFormat format = table.format();
    const auto clamped = [](qreal value, int high) { return std::clamp(int(std::lround(value)), 0, high); };
    FOut += QStringLiteral("<table border=\"%1\" cellspacing=\"%2\" cellpadding=\"%3\"")
                .arg(clamped(format.border(), 10))
                .arg(clamped(format.cellSpacing(), 50))
                .arg(clamped(format.cellPadding(), 50));
    // Only percentage widths are written. The lower bound turns 0.3 into 1%, not 0%.
    if (format.width().type() == QTextLength::PercentageLength)
        FOut += QStringLiteral(" width=\"%1%\"").arg(std::clamp(int(std::lround(format.width().rawValue())), 1, 100));
    FOut += u'>';
    const QList<QTextLength> widths = format.columnWidthConstraints();
    for (int row = 0; row < table.rows(); ++row) {
        FOut += QStringLiteral("<tr>");
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            // cellAt gives the same merged cell for each position it covers. Only its top-left
            // position passes, so a cell two columns wide is written at its first column and
            // skipped at the second.
            if (!cell.isValid() || cell.row() != row || cell.column() != column)
                continue;
            FOut += QStringLiteral("<td");
            // A constraint belongs to one column, so a spanning cell gets no width; the list may
            // also be shorter than the number of columns.
            if (cell.columnSpan() == 1 && column < widths.size() &&
                widths[column].type() == QTextLength::PercentageLength)
                FOut += QStringLiteral(" width=\"%1%\"")
                            .arg(std::clamp(int(std::lround(widths[column].rawValue())), 1, 100));
            if (cell.columnSpan() > 1)
                FOut += QStringLiteral(" colspan=\"%1\"").arg(cell.columnSpan());
            if (cell.rowSpan() > 1)
                FOut += QStringLiteral(" rowspan=\"%1\"").arg(cell.rowSpan());
            FOut += u'>';
            Frame(cell.begin());
            FOut += QStringLiteral("</td>");
        }
        FOut += QStringLiteral("</tr>");
    }
    FOut += QStringLiteral("</table>");
}

// Each pair brings its own leading space, so an empty list adds nothing to the tag. Names are
// written as they stand.
QString Attributes(const QList<QPair<QString, QString>>& attributes)
{
    QString out;
    for (const auto& [name, value] : attributes)
        out += u' ' + name + QStringLiteral("=\"") + THTMLDocumentCodec::EscapeAttribute(value) + u'"';
    return out;
}

} // namespace

namespace {

// A title on one line: characters the reader drops go first, so that the
// spaces around them collapse as the reader will collapse them.
QString TitleText(const QString& title)
{
    QString kept;
    kept.reserve(title.size());
    // For "a", space, control character, space, "b", the drop brings the two spaces together and
    // simplified makes them one. In the other order both would remain.
    for (QChar c : title) {
        if (IsWritten(c.unicode()) || c.isSurrogate())
            kept += c;
    }
    return THTMLDocumentWriter::EscapeText(kept.simplified());
}

} // namespace

QString THTMLDocumentWriter::EscapeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

// Uses the same walk as Write, so with an equal prefix it gives exactly what Write puts between
// the body tags.
QString THTMLDocumentWriter::WriteBody(const QTextDocument& document, const QString& imagePrefix)
{
    QString body;
    body.reserve(document.characterCount() * 2);
    TWriter(body, imagePrefix).Frame(document.rootFrame()->begin());
    return body;
}

QString THTMLDocumentWriter::Write(const QTextDocument& document, const THTMLWriteOptions& options)
{
    QString out;
    out.reserve(document.characterCount() * 2 + 256);
    out += QStringLiteral("<!DOCTYPE html>\n<html") + Attributes(options.Markup.HtmlAttributes) +
           QStringLiteral(">\n<head>\n<meta charset=\"utf-8\">\n<title>") + TitleText(options.Title) +
           QStringLiteral("</title>\n</head>\n<body") + Attributes(options.Markup.BodyAttributes) + u'>';
    TWriter(out, options.ImagePrefix).Frame(document.rootFrame()->begin());
    out += QStringLiteral("</body>\n</html>\n");
    return out;
}
