#include "documents/HTMLDocument.Reader.h"

#include "documents/HTMLDocument.Chars.h"
#include "documents/HTMLDocument.Codec.h"
#include "documents/HTMLDocument.TextDocument.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Characters

QString LowerAscii(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        out[i] = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
    }
    return out;
}

// A character that may stand in the document's text.
bool IsKeptChar(char32_t c)
{
    if (c == u'\t' || c == 0x2028)
        return true;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return false;
    // Object replacement (images), paragraph separator, non-characters.
    return c != 0xFFFC && c != 0x2029 && c != 0xFFFE && c != 0xFFFF;
}

struct TEntity {
    QStringView Name;
    char16_t Char;
};

// The named references worth knowing; any other stays as written.
constexpr TEntity Entities[] = {
    {u"amp", u'&'},    {u"lt", u'<'},      {u"gt", u'>'},      {u"quot", u'"'},    {u"apos", u'\''},
    {u"nbsp", 0xA0},   {u"copy", 0xA9},    {u"reg", 0xAE},     {u"trade", 0x2122}, {u"hellip", 0x2026},
    {u"mdash", 0x2014}, {u"ndash", 0x2013}, {u"lsquo", 0x2018}, {u"rsquo", 0x2019}, {u"ldquo", 0x201C},
    {u"rdquo", 0x201D}, {u"bull", 0x2022},  {u"middot", 0xB7},  {u"times", 0xD7},   {u"divide", 0xF7},
    {u"deg", 0xB0},    {u"plusmn", 0xB1},  {u"para", 0xB6},    {u"sect", 0xA7},    {u"laquo", 0xAB},
    {u"raquo", 0xBB},  {u"euro", 0x20AC},  {u"yen", 0xA5},     {u"pound", 0xA3},   {u"cent", 0xA2},
    {u"ensp", 0x2002}, {u"emsp", 0x2003},  {u"thinsp", 0x2009}, {u"shy", 0xAD},    {u"zwj", 0x200D},
    {u"zwnj", 0x200C},
};

// Decodes the character reference at text[i] ('&'); answers the number of
// characters it takes (0 when it is none) and the character.
qsizetype DecodeReference(QStringView text, qsizetype i, char32_t& decoded)
{
    const QStringView rest = text.mid(i + 1);
    if (rest.startsWith(u'#')) {
        const bool hex = rest.size() > 1 && (rest[1] == u'x' || rest[1] == u'X');
        qsizetype p = hex ? 2 : 1;
        const qsizetype first = p;
        char32_t code = 0;
        for (; p < rest.size(); ++p) {
            const char16_t d = rest[p].unicode();
            int digit = -1;
            if (d >= u'0' && d <= u'9')
                digit = d - u'0';
            else if (hex && d >= u'a' && d <= u'f')
                digit = d - u'a' + 10;
            else if (hex && d >= u'A' && d <= u'F')
                digit = d - u'A' + 10;
            if (digit < 0)
                break;
            code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(digit), 0x110000);
        }
        if (p == first)
            return 0;
        if (p < rest.size() && rest[p] == u';')
            ++p;
        decoded = (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) ? 0xFFFD : code;
        return 1 + p;
    }
    for (const TEntity& entity : Entities) {
        if (rest.startsWith(entity.Name)) {
            qsizetype length = 1 + entity.Name.size();
            if (rest.size() > entity.Name.size() && rest[entity.Name.size()] == u';')
                ++length;
            decoded = entity.Char;
            return length;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Styles read from attributes

struct TCharStyle {
    int8_t Bold = -1;
    int8_t Italic = -1;
    int8_t Underline = -1;
    int8_t Strike = -1;
    int8_t Size = 0;     // 1..7
    int8_t SizeStep = 0; // <font size="+1">
    QStringList Families;
    QColor Color;
    QColor Background;
    bool Anchor = false;
    QString Href;

    bool Empty() const
    {
        return Bold < 0 && Italic < 0 && Underline < 0 && Strike < 0 && Size == 0 && SizeStep == 0 &&
               Families.isEmpty() && !Color.isValid() && !Background.isValid() && !Anchor;
    }
};

QColor ParseColor(QStringView text)
{
    const QString value = text.trimmed().toString();
    if (value.isEmpty())
        return {};
    const QString lower = LowerAscii(value);
    if (lower == u"transparent" || lower == u"inherit" || lower == u"initial")
        return {};
    if (lower.startsWith(u"rgb")) {
        const qsizetype open = lower.indexOf(u'(');
        const qsizetype close = lower.indexOf(u')');
        if (open < 0 || close < open)
            return {};
        const QStringList parts = lower.mid(open + 1, close - open - 1).split(u',');
        if (parts.size() < 3)
            return {};
        int channel[3];
        for (int i = 0; i < 3; ++i) {
            QString part = parts[i].trimmed();
            bool ok = false;
            double v = 0;
            if (part.endsWith(u'%')) {
                v = part.chopped(1).toDouble(&ok) * 2.55;
            } else {
                v = part.toDouble(&ok);
            }
            if (!ok)
                return {};
            channel[i] = std::clamp(int(std::lround(v)), 0, 255);
        }
        return QColor(channel[0], channel[1], channel[2]);
    }
    // The old editor wrote colours without "#" at times.
    QString hex = lower;
    if (!hex.startsWith(u'#') && (hex.size() == 6 || hex.size() == 3) &&
        std::all_of(hex.cbegin(), hex.cend(), [](QChar c) { return std::isxdigit(c.unicode()) && c.unicode() < 128; }))
        hex.prepend(u'#');
    if (hex.startsWith(u'#') && hex.size() != 4 && hex.size() != 7)
        return {};
    const QColor color(hex);
    return color.isValid() ? QColor(color.red(), color.green(), color.blue()) : QColor();
}

// An HTML font size from a CSS font-size; 0 when unknown.
int CssFontSize(QStringView text)
{
    const QString value = LowerAscii(text.trimmed());
    static const struct {
        QStringView Name;
        int Size;
    } keywords[] = {{u"xx-small", 1}, {u"x-small", 1}, {u"small", 2},     {u"medium", 3},
                    {u"large", 4},    {u"x-large", 5}, {u"xx-large", 6},  {u"xxx-large", 7}};
    for (const auto& keyword : keywords) {
        if (value == keyword.Name)
            return keyword.Size;
    }
    qsizetype digits = 0;
    while (digits < value.size() && (value[digits].isDigit() || value[digits] == u'.'))
        ++digits;
    bool ok = false;
    const double number = value.left(digits).toDouble(&ok);
    if (!ok || number <= 0)
        return 0;
    const QString unit = value.mid(digits).trimmed();
    double points = 0;
    if (unit == u"pt")
        points = number;
    else if (unit == u"px" || unit.isEmpty())
        points = number * 0.75;
    else if (unit == u"em" || unit == u"rem")
        points = number * 12;
    else
        return 0;
    return HTMLFormat::HtmlFontSizeOfPoints(points);
}

// A CSS length in pixels; -1 when it is none.
int CssPixels(QStringView text)
{
    const QString value = LowerAscii(text.trimmed());
    qsizetype digits = 0;
    if (digits < value.size() && value[digits] == u'-')
        ++digits;
    while (digits < value.size() && (value[digits].isDigit() || value[digits] == u'.'))
        ++digits;
    bool ok = false;
    const double number = value.left(digits).toDouble(&ok);
    if (!ok)
        return -1;
    const QString unit = value.mid(digits).trimmed();
    if (unit == u"px" || unit.isEmpty())
        return int(std::clamp(number, -100000.0, 100000.0));
    if (unit == u"pt")
        return int(std::clamp(number * 4 / 3, -100000.0, 100000.0));
    if (unit == u"em")
        return int(std::clamp(number * 16, -100000.0, 100000.0));
    return -1;
}

// A percentage "50%" (1..100); -1 when it is none.
int Percent(QStringView text)
{
    const QStringView value = text.trimmed();
    if (!value.endsWith(u'%'))
        return -1;
    bool ok = false;
    const double number = value.chopped(1).trimmed().toDouble(&ok);
    if (!ok || !(number > 0))
        return -1;
    return std::clamp(int(std::lround(number)), 1, 100);
}

// A whole number attribute clamped to [low, high]; fallback when none.
int Number(QStringView text, int low, int high, int fallback)
{
    const QStringView value = text.trimmed();
    qsizetype digits = 0;
    while (digits < value.size() && value[digits].isDigit() && digits < 9)
        ++digits;
    if (digits == 0)
        return fallback;
    return std::clamp(value.left(digits).toInt(), low, high);
}

// <font face="宋体, 'Times New Roman'">
QStringList Families(QStringView text)
{
    return THTMLDocumentReader::FontFamilies(text.toString());
}

enum class TKind : uint8_t {
    Root,
    Text,
    Inline,  // transparent: its style, then its children
    Block,   // div, p, headings...
    Quote,   // blockquote, dd: a block one step indented
    Pre,     // whitespace kept
    List,    // ul, ol
    Item,    // li
    Table,
    Section, // thead, tbody, tfoot
    Row,
    Cell,
    Image,
    Break,
    Rule,
};

enum class TSkip : uint8_t { None, RawText, Subtree, Void };

struct TTagInfo {
    TKind Kind = TKind::Inline;
    TSkip Skip = TSkip::None;
};

const QHash<QString, TTagInfo>& Tags()
{
    static const QHash<QString, TTagInfo> tags = [] {
        QHash<QString, TTagInfo> t;
        for (const char* name : {"p", "div", "center", "address", "h1", "h2", "h3", "h4", "h5", "h6", "dt",
                                 "section", "article", "header", "footer", "nav", "aside", "main", "figure",
                                 "figcaption", "fieldset", "legend", "details", "summary", "form", "caption",
                                 "hgroup", "dl"})
            t.insert(QString::fromLatin1(name), {TKind::Block, TSkip::None});
        for (const char* name : {"blockquote", "dd"})
            t.insert(QString::fromLatin1(name), {TKind::Quote, TSkip::None});
        for (const char* name : {"pre", "listing"})
            t.insert(QString::fromLatin1(name), {TKind::Pre, TSkip::None});
        for (const char* name : {"ul", "ol", "dir", "menu"})
            t.insert(QString::fromLatin1(name), {TKind::List, TSkip::None});
        t.insert(QStringLiteral("li"), {TKind::Item, TSkip::None});
        t.insert(QStringLiteral("table"), {TKind::Table, TSkip::None});
        for (const char* name : {"thead", "tbody", "tfoot"})
            t.insert(QString::fromLatin1(name), {TKind::Section, TSkip::None});
        t.insert(QStringLiteral("tr"), {TKind::Row, TSkip::None});
        t.insert(QStringLiteral("td"), {TKind::Cell, TSkip::None});
        t.insert(QStringLiteral("th"), {TKind::Cell, TSkip::None});
        t.insert(QStringLiteral("img"), {TKind::Image, TSkip::Void});
        t.insert(QStringLiteral("br"), {TKind::Break, TSkip::Void});
        t.insert(QStringLiteral("hr"), {TKind::Rule, TSkip::Void});
        for (const char* name : {"meta", "link", "base", "input", "col", "area", "wbr", "embed", "param", "source",
                                 "track", "frame", "keygen", "basefont", "bgsound", "image", "isindex"})
            t.insert(QString::fromLatin1(name), {TKind::Inline, TSkip::Void});
        // Content that is code or never text of the document.
        for (const char* name : {"script", "style", "title", "textarea", "xmp", "iframe", "noscript", "noembed",
                                 "noframes", "plaintext"})
            t.insert(QString::fromLatin1(name), {TKind::Inline, TSkip::RawText});
        for (const char* name : {"object", "applet", "svg", "math", "template", "select", "frameset", "video",
                                 "audio", "canvas", "map", "button", "datalist"})
            t.insert(QString::fromLatin1(name), {TKind::Inline, TSkip::Subtree});
        return t;
    }();
    return tags;
}

// An image of the document: the folder's name (empty: the placeholder) and
// its size.
struct TImageRef {
    QString Name;
    int Width = 0;
    int Height = 0;
};

// One node of the tree: small, so that a large document's tree stays cheap;
// styles, images and the runs of text live beside the nodes. The text
// stays below MaxTextBytes characters, so 32 bits hold every place in it.
struct TNode {
    TKind Kind = TKind::Inline;
    int8_t Align = -1; // TAlign
    int8_t Indent = 0;
    bool Ordered = false;
    // Tables and cells.
    int8_t Border = -1;
    int8_t Padding = -1;
    int8_t Spacing = -1;
    int8_t Width = -1; // percent
    int16_t ColSpan = 1;
    int16_t RowSpan = 1;
    int32_t Name = -1;  // the interned tag name; -1 for text
    int32_t Style = -1; // index of its character style, -1 for none
    int32_t Image = -1; // index of its image
    int32_t First = -1;
    int32_t Last = -1;
    int32_t Next = -1;
    // Text: its runs of the source (references still in them), the
    // segments TextStart() .. TextStart() + TextLength() - 1 of the tree,
    // kept where an element keeps its children (a text has none).
    int32_t& TextStart() { return First; }
    int32_t TextStart() const { return First; }
    int32_t& TextLength() { return Last; }
    int32_t TextLength() const { return Last; }
};

// A run of text in the source.
struct TSegment {
    int32_t Start = 0;
    int32_t Length = 0;
};

// Distinct character styles, pictures and unknown tag names a document may
// have; beyond them a new one counts as none (its text stays), so that a
// text of millions of different ones costs no more than a text of a few.
constexpr int MaxStyles = 4096;
constexpr int MaxImages = THTMLDocumentReader::MaxImages;
constexpr int MaxTagNames = 1024;
// Formats the document builder makes (a style inside another).
constexpr int MaxFormats = 8192;
constexpr qsizetype MaxNodes = THTMLDocumentReader::MaxNodes;
constexpr int MaxBlocks = THTMLDocumentReader::MaxBlocks;
constexpr int MaxRuns = THTMLDocumentReader::MaxRuns;
constexpr int MaxBreaks = THTMLDocumentReader::MaxBreaks;
// The items of a bulleted list's part (each item costs renumbering the
// part's items before it).
constexpr int PartItems = 32;

// The identity of a character style, for sharing equal ones.
QString StyleKey(const TCharStyle& style)
{
    QString key;
    key.reserve(24 + style.Href.size());
    for (int8_t v : {style.Bold, style.Italic, style.Underline, style.Strike, style.Size, style.SizeStep})
        key += QChar(char16_t(v + 0x100));
    key += style.Anchor ? u'a' : u'-';
    for (const QColor* c : {&style.Color, &style.Background}) {
        const QRgb rgb = c->isValid() ? c->rgb() : 0;
        key += c->isValid() ? u'c' : u'-';
        key += QChar(char16_t(rgb >> 16));
        key += QChar(char16_t(rgb & 0xFFFF));
    }
    for (const QString& family : style.Families) {
        key += QChar(u'\x1');
        key += family;
    }
    key += QChar(u'\x2');
    key += style.Href;
    return key;
}

enum TAlign : int8_t { alLeft, alCenter, alRight, alJustify };

int8_t ParseAlign(QStringView text)
{
    const QString value = LowerAscii(text.trimmed());
    if (value == u"left" || value == u"start")
        return alLeft;
    if (value == u"center" || value == u"middle")
        return alCenter;
    if (value == u"right" || value == u"end")
        return alRight;
    if (value == u"justify")
        return alJustify;
    return -1;
}

// ---------------------------------------------------------------------------
// Tree

class TTreeBuilder {
public:
    TTreeBuilder(QStringView html, const THTMLDocumentReader::TImageResolver& resolver)
        : FHtml(html), FResolver(resolver)
    {
        FSegments.reserve(size_t(std::min<qsizetype>(html.size() / 2 + 64, MaxNodes + 64)));
        // Every node but the first stands for at least two characters, so
        // the tree never grows by copying (a copy would double the peak
        // memory); pages not reached cost nothing.
        FNodes.reserve(size_t(std::min<qsizetype>(html.size() / 2 + 64, MaxNodes + 64)));
        FNodes.push_back(TNode{});
        FNodes[0].Kind = TKind::Root;
        FOpen.push_back(0);
        FP = NameId(QStringLiteral("p"));
        FDt = NameId(QStringLiteral("dt"));
        FDd = NameId(QStringLiteral("dd"));
        FTr = NameId(QStringLiteral("tr"));
    }

    void Run();

    std::vector<TNode> FNodes;
    std::vector<TSegment> FSegments;
    std::vector<TCharStyle> FStyles;
    std::vector<TImageRef> FImages;
    QString FTitle;
    bool FHaveTitle = false;
    THTMLDocumentTemplate FMarkup;
    unsigned FSimplified = 0; // THTMLSimplification

private:
    struct TAttribute {
        QString Name;
        QString Value;
    };

    void AddText(qsizetype start, qsizetype length);
    int AddNode(TNode node);
    void StartTag(const QString& name, const QList<TAttribute>& attributes, qsizetype contentStart, qsizetype& next);
    void EndTag(const QString& name);
    void ReadStyle(TNode& node, TCharStyle& style, const QString& text);
    void ReadAttributes(TNode& node, const QString& tag, TCharStyle& style, TImageRef& image,
                        const QList<TAttribute>& attributes);
    // Tag names as small numbers: compared often, stored in every node.
    int NameId(const QString& name)
    {
        const auto found = FNameIds.constFind(name);
        if (found != FNameIds.cend())
            return *found;
        // Past the limit the names unknown so far share one id: an end tag
        // of one of them closes the nearest of them.
        if (FNameIds.size() >= MaxTagNames) {
            FSimplified |= hsFormats;
            return MaxTagNames;
        }
        const int id = int(FNameIds.size());
        FNameIds.insert(name, id);
        return id;
    }
    // The index of an equal style, or of a new one; -1 past the limit.
    int StyleIndex(TCharStyle&& style)
    {
        const QString key = StyleKey(style);
        const auto found = FStyleIds.constFind(key);
        if (found != FStyleIds.cend())
            return *found;
        if (int(FStyles.size()) >= MaxStyles) {
            FSimplified |= hsFormats;
            return -1;
        }
        const int index = int(FStyles.size());
        FStyles.push_back(std::move(style));
        FStyleIds.insert(key, index);
        return index;
    }
    int ImageIndex(TImageRef&& image)
    {
        const QString key = image.Name + QChar(u'\x1') + QString::number(image.Width) + QChar(u'x') +
                            QString::number(image.Height);
        const auto found = FImageIds.constFind(key);
        if (found != FImageIds.cend())
            return *found;
        if (int(FImages.size()) >= MaxImages) {
            // Past the limit a new picture shows the placeholder.
            FSimplified |= hsPictures;
            if (FPlaceholder < 0) {
                FPlaceholder = int(FImages.size());
                FImages.push_back(TImageRef{});
            }
            return FPlaceholder;
        }
        const int index = int(FImages.size());
        FImages.push_back(std::move(image));
        FImageIds.insert(key, index);
        return index;
    }
    int KnownNameId(const QString& name) const
    {
        return FNameIds.value(name, FNameIds.size() >= MaxTagNames ? MaxTagNames : -1);
    }
    void CloseTo(qsizetype index) { FOpen.resize(size_t(index)); }
    // The open element of that name, searched from the top down to the
    // first of the boundary kinds; -1 when there is none.
    qsizetype FindOpen(int name, std::initializer_list<TKind> boundaries) const;
    qsizetype FindOpenKind(TKind kind, std::initializer_list<TKind> boundaries) const;

    QStringView FHtml;
    const THTMLDocumentReader::TImageResolver& FResolver;
    std::vector<int> FOpen; // open elements, the root first
    // A skipped subtree: its tag name and how deep inside it the scanner is.
    QString FSkipName;
    int FSkipDepth = 0;
    QHash<QString, int> FNameIds;
    QHash<QString, int> FStyleIds;
    QHash<QString, int> FImageIds;
    int FPlaceholder = -1;
    int FP = -1;
    int FDt = -1;
    int FDd = -1;
    int FTr = -1;
    // Buffers kept between tags, so that a tag costs no allocation.
    QString FName;
    QList<TAttribute> FAttributes;
};

int TTreeBuilder::AddNode(TNode node)
{
    const int parent = FOpen.back();
    const int index = int(FNodes.size());
    FNodes.push_back(std::move(node));
    TNode& p = FNodes[size_t(parent)];
    if (p.Last >= 0)
        FNodes[size_t(p.Last)].Next = index;
    else
        p.First = index;
    p.Last = index;
    return index;
}

void TTreeBuilder::AddText(qsizetype start, qsizetype length)
{
    if (length <= 0 || FSkipDepth > 0)
        return;
    // Text right after text of the same element (what stood between added
    // no node: a comment, an element closed and opened again) is one text:
    // a run more of the last text node, or its last run grown.
    TNode& parent = FNodes[size_t(FOpen.back())];
    if (parent.Last >= 0) {
        TNode& last = FNodes[size_t(parent.Last)];
        if (last.Kind == TKind::Text && size_t(last.TextStart() + last.TextLength()) == FSegments.size()) {
            TSegment& tail = FSegments.back();
            if (tail.Start + tail.Length == start)
                tail.Length += int32_t(length);
            else {
                FSegments.push_back({int32_t(start), int32_t(length)});
                ++last.TextLength();
            }
            return;
        }
    }
    TNode node;
    node.Kind = TKind::Text;
    node.TextStart() = int32_t(FSegments.size());
    node.TextLength() = 1;
    FSegments.push_back({int32_t(start), int32_t(length)});
    AddNode(std::move(node));
}

qsizetype TTreeBuilder::FindOpen(int name, std::initializer_list<TKind> boundaries) const
{
    for (qsizetype i = qsizetype(FOpen.size()) - 1; i > 0; --i) {
        const TNode& node = FNodes[size_t(FOpen[size_t(i)])];
        if (node.Name == name)
            return i;
        if (std::find(boundaries.begin(), boundaries.end(), node.Kind) != boundaries.end())
            return -1;
    }
    return -1;
}

qsizetype TTreeBuilder::FindOpenKind(TKind kind, std::initializer_list<TKind> boundaries) const
{
    for (qsizetype i = qsizetype(FOpen.size()) - 1; i > 0; --i) {
        const TNode& node = FNodes[size_t(FOpen[size_t(i)])];
        if (node.Kind == kind)
            return i;
        if (std::find(boundaries.begin(), boundaries.end(), node.Kind) != boundaries.end())
            return -1;
    }
    return -1;
}

void TTreeBuilder::ReadStyle(TNode& node, TCharStyle& style, const QString& text)
{
    for (QStringView declaration : QStringView(text).split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon <= 0)
            continue;
        const QString property = LowerAscii(declaration.left(colon).trimmed());
        QStringView value = declaration.mid(colon + 1).trimmed();
        const qsizetype important = value.indexOf(u'!');
        if (important >= 0)
            value = value.left(important).trimmed();
        if (property == u"font-family") {
            style.Families = Families(value);
        } else if (property == u"font-size") {
            if (const int size = CssFontSize(value))
                style.Size = int8_t(size);
        } else if (property == u"font-weight") {
            const QString v = LowerAscii(value);
            if (v == u"bold" || v == u"bolder")
                style.Bold = 1;
            else if (v == u"normal" || v == u"lighter")
                style.Bold = 0;
            else if (const int weight = Number(v, 0, 1000, -1); weight >= 0)
                style.Bold = weight >= 600 ? 1 : 0;
        } else if (property == u"font-style") {
            const QString v = LowerAscii(value);
            style.Italic = (v == u"italic" || v == u"oblique") ? 1 : 0;
        } else if (property == u"text-decoration" || property == u"text-decoration-line") {
            const QString v = LowerAscii(value);
            if (v.contains(u"none")) {
                style.Underline = 0;
                style.Strike = 0;
            }
            if (v.contains(u"underline"))
                style.Underline = 1;
            if (v.contains(u"line-through"))
                style.Strike = 1;
        } else if (property == u"color") {
            if (const QColor c = ParseColor(value); c.isValid())
                style.Color = c;
        } else if (property == u"background-color" || property == u"background") {
            // The shorthand may hold an image and more: its colour is a
            // function (rgb(...), taken whole) or one of its words.
            QColor color = ParseColor(value);
            const qsizetype function = LowerAscii(value).indexOf(QStringLiteral("rgb"));
            if (!color.isValid() && function >= 0) {
                const qsizetype close = value.indexOf(u')', function);
                if (close > function)
                    color = ParseColor(value.mid(function, close - function + 1));
            }
            for (QStringView token : value.split(u' ', Qt::SkipEmptyParts)) {
                if (color.isValid())
                    break;
                color = ParseColor(token);
            }
            if (color.isValid())
                style.Background = color;
        } else if (property == u"text-align") {
            node.Align = ParseAlign(value);
        } else if (property == u"margin-left" || property == u"padding-left") {
            const int pixels = CssPixels(value);
            if (pixels > 0)
                node.Indent = int8_t(std::clamp(node.Indent + (pixels + 20) / 40, 0, THTMLDocumentReader::MaxIndent));
        } else if (property == u"-qt-block-indent") {
            node.Indent = int8_t(std::clamp(node.Indent + Number(value, 0, 100, 0), 0, THTMLDocumentReader::MaxIndent));
        } else if (property == u"width") {
            if (const int percent = Percent(value); percent > 0)
                node.Width = int8_t(percent);
        }
    }
}

void TTreeBuilder::ReadAttributes(TNode& node, const QString& tag, TCharStyle& style, TImageRef& image,
                                  const QList<TAttribute>& attributes)
{
    QString css;
    for (const TAttribute& a : attributes) {
        if (a.Name == u"style") {
            css = a.Value;
        } else if (a.Name == u"align" && node.Kind != TKind::Table && node.Kind != TKind::Image) {
            node.Align = ParseAlign(a.Value);
        } else if (tag == u"font") {
            if (a.Name == u"face") {
                style.Families = Families(a.Value);
            } else if (a.Name == u"size") {
                const QString v = a.Value.trimmed();
                if (v.startsWith(u'+') || v.startsWith(u'-')) {
                    const int step = Number(QStringView(v).mid(1), 0, 6, 0);
                    style.SizeStep = int8_t(v.startsWith(u'+') ? step : -step);
                } else if (const int size = Number(v, 1, 7, 0)) {
                    style.Size = int8_t(size);
                }
            } else if (a.Name == u"color") {
                if (const QColor c = ParseColor(a.Value); c.isValid())
                    style.Color = c;
            }
        } else if (node.Kind == TKind::Table) {
            if (a.Name == u"border")
                node.Border = int8_t(Number(a.Value, 0, 10, 1));
            else if (a.Name == u"cellpadding")
                node.Padding = int8_t(Number(a.Value, 0, 50, -1));
            else if (a.Name == u"cellspacing")
                node.Spacing = int8_t(Number(a.Value, 0, 50, -1));
            else if (a.Name == u"width")
                node.Width = int8_t(Percent(a.Value));
        } else if (node.Kind == TKind::Cell) {
            if (a.Name == u"width")
                node.Width = int8_t(Percent(a.Value));
            else if (a.Name == u"colspan")
                node.ColSpan = int16_t(Number(a.Value, 1, THTMLDocumentReader::MaxTableColumns, 1));
            else if (a.Name == u"rowspan")
                node.RowSpan = int16_t(Number(a.Value, 1, THTMLDocumentReader::MaxTableRows, 1));
            else if (a.Name == u"bgcolor") {
                // Not kept: cell colours are not part of a stored document.
            }
        } else if (node.Kind == TKind::Image) {
            if (a.Name == u"src")
                image.Name = FResolver ? FResolver(a.Value) : THTMLDocumentReader::DefaultImageName(a.Value);
            else if (a.Name == u"width")
                image.Width = Number(a.Value, 0, 10000, 0);
            else if (a.Name == u"height")
                image.Height = Number(a.Value, 0, 10000, 0);
        } else if (tag == u"a") {
            if (a.Name == u"href" && HTMLFormat::IsSafeLink(a.Value)) {
                style.Anchor = true;
                style.Href = a.Value.trimmed();
            }
        } else if (node.Kind == TKind::List && a.Name == u"type") {
            // Every list is written as a plain <ol> or <ul>.
        }
    }
    if (!css.isEmpty())
        ReadStyle(node, style, css);
}

void TTreeBuilder::StartTag(const QString& name, const QList<TAttribute>& attributes, qsizetype contentStart,
                            qsizetype& next)
{
    const auto found = Tags().constFind(name);
    const TTagInfo info = found == Tags().cend() ? TTagInfo{} : *found;

    if (info.Skip == TSkip::RawText) {
        // The content is text up to the closing tag, never markup.
        qsizetype end = -1;
        for (qsizetype i = FHtml.indexOf(u"</", contentStart); i >= 0; i = FHtml.indexOf(u"</", i + 2)) {
            const qsizetype after = i + 2 + name.size();
            if (after <= FHtml.size() && SameAscii(FHtml.mid(i + 2, name.size()), name) &&
                (after == FHtml.size() || IsSpace(FHtml[after]) || FHtml[after] == u'>' || FHtml[after] == u'/')) {
                end = i;
                break;
            }
        }
        const qsizetype contentEnd = end < 0 ? FHtml.size() : end;
        if (name == u"title" && !FHaveTitle && FSkipDepth == 0) {
            FHaveTitle = true;
            // The cap counts decoded characters, so that a title written
            // back with its escapes reads as the same title again.
            constexpr qsizetype kTitleChars = 4096;
            QString title;
            const QStringView raw = FHtml.mid(contentStart, contentEnd - contentStart);
            for (qsizetype i = 0; i < raw.size() && title.size() < kTitleChars; ++i) {
                char32_t c = raw[i].unicode();
                if (raw[i] == u'&') {
                    if (const qsizetype used = DecodeReference(raw, i, c)) {
                        title += QString::fromUcs4(&c, 1);
                        i += used - 1;
                        continue;
                    }
                }
                title += raw[i];
            }
            if (title.size() > kTitleChars)
                title.truncate(kTitleChars);
            if (!title.isEmpty() && title.back().isHighSurrogate())
                title.chop(1);
            FTitle = title.simplified();
        }
        if (end < 0) {
            next = FHtml.size();
        } else {
            const qsizetype gt = FHtml.indexOf(u'>', end);
            next = gt < 0 ? FHtml.size() : gt + 1;
        }
        return;
    }
    if (FSkipDepth > 0) {
        if (name == FSkipName && info.Skip != TSkip::Void)
            ++FSkipDepth;
        return;
    }
    if (info.Skip == TSkip::Subtree) {
        FSkipName = name;
        FSkipDepth = 1;
        return;
    }
    if (name == u"html" || name == u"body") {
        auto& kept = name == u"html" ? FMarkup.HtmlAttributes : FMarkup.BodyAttributes;
        for (const TAttribute& a : attributes) {
            const bool harmless = a.Name == u"lang" || a.Name == u"dir" || a.Name == u"contenteditable" ||
                                  a.Name == u"spellcheck";
            if (harmless && std::none_of(kept.cbegin(), kept.cend(), [&](const auto& k) { return k.first == a.Name; }))
                kept.append({a.Name, a.Value.left(100)});
        }
        return; // transparent: no node
    }

    // Elements that end the open ones they cannot stand in.
    switch (info.Kind) {
    case TKind::Block:
    case TKind::Quote:
    case TKind::Pre:
    case TKind::List:
    case TKind::Table:
    case TKind::Rule:
        if (const qsizetype p = FindOpen(FP, {TKind::Cell, TKind::Item, TKind::Table, TKind::Quote}); p > 0)
            CloseTo(p);
        if (name == u"dt" || name == u"dd") {
            const qsizetype open = std::max(FindOpen(FDt, {TKind::Cell, TKind::Table}),
                                            FindOpen(FDd, {TKind::Cell, TKind::Table}));
            if (open > 0)
                CloseTo(open);
        }
        break;
    case TKind::Item:
        if (const qsizetype li = FindOpenKind(TKind::Item, {TKind::List, TKind::Cell, TKind::Table}); li > 0)
            CloseTo(li);
        break;
    case TKind::Section:
        if (const qsizetype open = FindOpenKind(TKind::Section, {TKind::Table}); open > 0)
            CloseTo(open);
        else if (const qsizetype row = FindOpenKind(TKind::Row, {TKind::Table}); row > 0)
            CloseTo(row);
        break;
    case TKind::Row:
        if (const qsizetype row = FindOpenKind(TKind::Row, {TKind::Table}); row > 0)
            CloseTo(row);
        break;
    case TKind::Cell:
        if (const qsizetype cell = FindOpenKind(TKind::Cell, {TKind::Table, TKind::Row}); cell > 0)
            CloseTo(cell);
        break;
    default:
        break;
    }

    // Past the depth limit an element adds nothing but its text, which goes
    // to the deepest element still open: nothing of it is kept, not even
    // its style (a text of unclosed tags would otherwise keep one each).
    if (info.Skip != TSkip::Void && qsizetype(FOpen.size()) >= THTMLDocumentReader::MaxDepth) {
        FSimplified |= hsNesting;
        return;
    }

    TNode node;
    node.Kind = info.Kind;
    node.Name = NameId(name);
    TCharStyle style;
    TImageRef image;
    if (name == u"b" || name == u"strong" || name == u"th")
        style.Bold = 1;
    else if (name == u"i" || name == u"em" || name == u"cite" || name == u"var" || name == u"dfn")
        style.Italic = 1;
    else if (name == u"u" || name == u"ins")
        style.Underline = 1;
    else if (name == u"s" || name == u"strike" || name == u"del")
        style.Strike = 1;
    else if (name == u"center")
        node.Align = alCenter;
    else if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') {
        style.Bold = 1;
        style.Size = int8_t(7 - (name[1].unicode() - u'0'));
    } else if (name == u"ol")
        node.Ordered = true;
    if (info.Kind == TKind::Quote)
        node.Indent = 1;
    ReadAttributes(node, name, style, image, attributes);
    if (!style.Empty())
        node.Style = StyleIndex(std::move(style));
    if (node.Kind == TKind::Image)
        node.Image = ImageIndex(std::move(image));

    if (info.Skip == TSkip::Void) {
        if (info.Kind == TKind::Image || info.Kind == TKind::Break || info.Kind == TKind::Rule)
            AddNode(std::move(node));
        return;
    }

    // A cell outside a row gets its row, a row outside a table is none.
    if (info.Kind == TKind::Cell && FindOpenKind(TKind::Row, {TKind::Table}) < 0) {
        if (FindOpenKind(TKind::Table, {TKind::Cell}) < 0) {
            node.Kind = TKind::Block;
        } else if (qsizetype(FOpen.size()) < THTMLDocumentReader::MaxDepth) {
            TNode row;
            row.Kind = TKind::Row;
            row.Name = FTr;
            FOpen.push_back(AddNode(std::move(row)));
        }
    } else if (info.Kind == TKind::Row && FindOpenKind(TKind::Table, {TKind::Cell}) < 0) {
        node.Kind = TKind::Block;
    }

    if (qsizetype(FOpen.size()) >= THTMLDocumentReader::MaxDepth) {
        FSimplified |= hsNesting;
        return;
    }
    // An inline element right after its closed twin (<b>x</b><b>y</b>)
    // continues it: the same rendering, without a node and a text each.
    if (node.Kind == TKind::Inline && node.Image < 0) {
        const TNode& parent = FNodes[size_t(FOpen.back())];
        if (parent.Last >= 0) {
            const TNode& last = FNodes[size_t(parent.Last)];
            if (last.Kind == TKind::Inline && last.Name == node.Name && last.Style == node.Style &&
                last.Align == node.Align && last.Indent == node.Indent && last.Image < 0) {
                FOpen.push_back(parent.Last);
                return;
            }
        }
    }
    FOpen.push_back(AddNode(std::move(node)));
}

void TTreeBuilder::EndTag(const QString& name)
{
    if (FSkipDepth > 0) {
        if (name == FSkipName && --FSkipDepth == 0)
            FSkipName.clear();
        return;
    }
    if (name == u"br") {
        TNode node;
        node.Kind = TKind::Break;
        node.Name = NameId(name);
        AddNode(std::move(node));
        return;
    }
    const auto found = Tags().constFind(name);
    const TKind kind = found == Tags().cend() ? TKind::Inline : found->Kind;
    const int id = KnownNameId(name);
    if (id < 0)
        return;
    qsizetype open = -1;
    switch (kind) {
    case TKind::Table:
        open = FindOpen(id, {});
        break;
    case TKind::Row:
    case TKind::Section:
        open = FindOpen(id, {TKind::Table});
        break;
    case TKind::Cell:
        open = FindOpen(id, {TKind::Table, TKind::Row});
        break;
    case TKind::Item:
        open = FindOpen(id, {TKind::List, TKind::Cell, TKind::Table});
        break;
    default:
        open = FindOpen(id, {TKind::Cell, TKind::Table});
        break;
    }
    if (open > 0)
        CloseTo(open);
}

void TTreeBuilder::Run()
{
    const QStringView html = FHtml;
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n && qsizetype(FNodes.size()) < MaxNodes) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0) {
            AddText(i, n - i);
            break;
        }
        if (lt > i)
            AddText(i, lt - i);
        if (lt + 1 >= n) {
            AddText(lt, 1);
            break;
        }
        const QChar next = html[lt + 1];
        if (html.mid(lt, 4) == u"<!--") {
            const qsizetype end = html.indexOf(u"-->", lt + 4);
            if (end < 0)
                break;
            i = end + 3;
            continue;
        }
        if (next == u'!' || next == u'?') {
            const qsizetype gt = html.indexOf(u'>', lt + 2);
            if (gt < 0)
                break;
            i = gt + 1;
            continue;
        }
        const bool closing = next == u'/';
        const qsizetype nameStart = lt + (closing ? 2 : 1);
        if (nameStart >= n || !IsAsciiLetter(html[nameStart])) {
            if (closing) {
                // "</ >" and the like: a bogus comment.
                const qsizetype gt = html.indexOf(u'>', lt + 2);
                if (gt < 0)
                    break;
                i = gt + 1;
            } else {
                AddText(lt, 1);
                i = lt + 1;
            }
            continue;
        }
        qsizetype p = nameStart;
        while (p < n && !IsSpace(html[p]) && html[p] != u'/' && html[p] != u'>')
            ++p;
        {
            const QStringView raw = html.mid(nameStart, std::min<qsizetype>(p - nameStart, 64));
            FName.resize(raw.size());
            for (qsizetype k = 0; k < raw.size(); ++k) {
                const char16_t u = raw[k].unicode();
                FName[k] = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
            }
        }
        const QString& name = FName;
        QList<TAttribute>& attributes = FAttributes;
        attributes.clear();
        bool closed = false;
        while (p < n) {
            while (p < n && (IsSpace(html[p]) || html[p] == u'/'))
                ++p;
            if (p >= n)
                break;
            if (html[p] == u'>') {
                closed = true;
                ++p;
                break;
            }
            const qsizetype attributeStart = p++;
            while (p < n && !IsSpace(html[p]) && html[p] != u'/' && html[p] != u'>' && html[p] != u'=')
                ++p;
            const QStringView attribute = html.mid(attributeStart, p - attributeStart);
            while (p < n && IsSpace(html[p]))
                ++p;
            QStringView raw;
            bool hasValue = false;
            if (p < n && html[p] == u'=') {
                ++p;
                while (p < n && IsSpace(html[p]))
                    ++p;
                if (p >= n)
                    break;
                hasValue = true;
                if (html[p] == u'"' || html[p] == u'\'') {
                    const qsizetype close = html.indexOf(html[p], p + 1);
                    if (close < 0) {
                        p = n;
                        break;
                    }
                    raw = html.mid(p + 1, close - p - 1);
                    p = close + 1;
                } else {
                    const qsizetype valueStart = p;
                    while (p < n && !IsSpace(html[p]) && html[p] != u'>')
                        ++p;
                    raw = html.mid(valueStart, p - valueStart);
                }
            }
            // Only the attributes something reads; the first of a name counts.
            if (!closing && attributes.size() < 32 && attribute.size() <= 32) {
                const QString attributeName = LowerAscii(attribute);
                const bool known = std::any_of(attributes.cbegin(), attributes.cend(),
                                               [&](const TAttribute& a) { return a.Name == attributeName; });
                if (!known)
                    attributes.append({attributeName, hasValue ? THTMLDocumentCodec::DecodeAttribute(
                                                                      raw.left(65536).toString())
                                                               : QString()});
            }
        }
        // A tag cut off by the end of the text is no tag.
        if (!closed)
            break;
        i = p;
        if (closing)
            EndTag(name);
        else
            StartTag(name, attributes, p, i);
    }
    if (i < n && qsizetype(FNodes.size()) >= MaxNodes)
        FSimplified |= hsLength;
}

// ---------------------------------------------------------------------------
// Document

// A list of the text as the builder makes it: one QTextList, or once the
// document's lists cost MaxListWork renumbering steps, that list and its
// parts (see the header).
struct TListState {
    QTextList* List = nullptr;
    bool Ordered = false;
    int Level = 0;
    int Items = 0;
    int Part = 0; // its ListPartProperty once it has parts
    // A bulleted list's last part and its items.
    QTextList* Bullets = nullptr;
    int BulletItems = 0;
    // A numbered list's parts by prefix and zeros (prefix * 16 + zeros).
    QHash<qint64, QTextList*> Numbers;
};

struct TContext {
    const QTextCharFormat* Char = nullptr; // lives in the builder's arena
    int8_t Align = -1;
    int Indent = 0;
    TListState* List = nullptr;
    bool* ItemUsed = nullptr; // the item's first block is its list entry
    bool Pre = false;
};

class TDocumentBuilder {
public:
    TDocumentBuilder(const TTreeBuilder& tree, QStringView html, QTextCursor& cursor, bool fresh)
        : FNodes(tree.FNodes), FSegments(tree.FSegments), FStyles(tree.FStyles), FImages(tree.FImages), FHtml(html),
          FCursor(cursor), FFresh(fresh)
    {
        // Lists pasted into a document are numbered above its own, so that
        // no part of one continues a list of the document.
        if (!fresh) {
            for (const QTextFormat& format : cursor.document()->allFormats()) {
                if (format.isListFormat())
                    FListParts = std::max(FListParts, format.intProperty(HTMLFormat::ListPartProperty));
            }
        }
    }

    void Build(const QTextCharFormat& base)
    {
        TContext context;
        context.Char = Keep(base);
        Children(0, context);
        FlushText();
    }
    qsizetype FormatCount() const { return qsizetype(FFormats.size()); }
    qsizetype ListCount() const { return FListCount; }
    unsigned Simplified() const { return FSimplified; }

private:
    void Children(int index, const TContext& context)
    {
        for (int child = FNodes[size_t(index)].First; child >= 0; child = FNodes[size_t(child)].Next)
            Node(child, context);
    }

    void Node(int index, const TContext& parent);
    void Text(const TNode& node, const TContext& context);
    void Table(int index, const TContext& context);
    // The end of a block: what follows starts a new one.
    void Boundary()
    {
        if (!FFresh)
            FNeedBlock = true;
        FPendingSpace = false;
        FPendingBreaks = 0;
    }
    void Materialize(const TContext& context);
    void FlushPending(const TContext& context);
    // Makes the cursor's block the next item of the list.
    void AddItem(TListState& list);
    // Whether the list's next item, number, still joins its first
    // QTextList.
    bool KeepsWhole(const TListState& list, int number) const;
    QTextListFormat ListFormat(const TListState& list) const;
    QTextList* NewList(const QTextListFormat& format)
    {
        ++FListCount;
        return FCursor.createList(format);
    }
    // Text waits until the format changes or the cursor moves: one
    // insertion per run, not per element (a document's insertion costs
    // far more than a string's). Past MaxRuns a new format counts as the
    // one before. Pictures are no format runs: the text on either side of
    // one is two insertions, but one run as long as its format is the same.
    void Append(QStringView text, const QTextCharFormat& format)
    {
        if (text.isEmpty())
            return;
        const QTextCharFormat* wanted = &format;
        if (FTextFormat && (wanted == FTextFormat || *wanted == *FTextFormat)) {
            wanted = FTextFormat;
        } else if (FTextFormat && FRuns >= MaxRuns) {
            FSimplified |= hsFormats;
            wanted = FTextFormat;
        } else {
            ++FRuns;
            FTextFormat = wanted;
        }
        if (wanted != FRunFormat) {
            FlushText();
            FRunFormat = wanted;
        }
        FRun += text;
    }
    void FlushText()
    {
        if (FRun.isEmpty())
            return;
        FCursor.insertText(FRun, *FRunFormat);
        FRun.resize(0);
    }
    // A line break of the text itself, a space past MaxBreaks.
    char32_t LineBreak()
    {
        if (FBreaks >= MaxBreaks) {
            FSimplified |= hsBreaks;
            return u' ';
        }
        ++FBreaks;
        return 0x2028;
    }

    // A format that outlives the element it was made for: a pending space
    // or line break keeps a pointer to it.
    const QTextCharFormat* Keep(QTextCharFormat format)
    {
        FFormats.push_back(std::move(format));
        return &FFormats.back();
    }
    // The format of an element inside parent.
    const QTextCharFormat* Apply(const QTextCharFormat* parent, int style);
    // The format without a link (blocks and table cells are no part of one).
    const QTextCharFormat* WithoutLink(const QTextCharFormat* format)
    {
        if (!format->hasProperty(QTextFormat::IsAnchor) && !format->hasProperty(QTextFormat::AnchorHref))
            return format;
        const auto known = FWithoutLink.constFind(format);
        if (known != FWithoutLink.cend())
            return *known;
        QTextCharFormat plain = *format;
        plain.clearProperty(QTextFormat::AnchorHref);
        plain.clearProperty(QTextFormat::IsAnchor);
        const QTextCharFormat* kept = Keep(std::move(plain));
        FWithoutLink.insert(format, kept);
        return kept;
    }

    const std::vector<TNode>& FNodes;
    const std::vector<TSegment>& FSegments;
    const std::vector<TCharStyle>& FStyles;
    const std::vector<TImageRef>& FImages;
    std::deque<QTextCharFormat> FFormats;
    // The format of a style inside a format, made once.
    QHash<QPair<const QTextCharFormat*, int>, const QTextCharFormat*> FApplied;
    QHash<const QTextCharFormat*, const QTextCharFormat*> FWithoutLink;
    QHash<QPair<const QTextCharFormat*, int>, QTextImageFormat> FImageFormats;
    QStringView FHtml;
    QTextCursor& FCursor;
    bool FFresh;            // the cursor's block is empty and belongs to nothing yet
    bool FNeedBlock = false;
    bool FLineStart = true; // no content since the block or the last line break
    bool FPendingSpace = false;
    const QTextCharFormat* FPendingSpaceFormat = nullptr;
    int FPendingBreaks = 0;
    const QTextCharFormat* FPendingBreakFormat = nullptr;
    // Text not yet in the document, and its format (an arena pointer;
    // after an image none, so that the text after it is an insertion of its
    // own); the format of the last run of text, and the runs so far.
    QString FRun;
    const QTextCharFormat* FRunFormat = nullptr;
    const QTextCharFormat* FTextFormat = nullptr;
    int FRuns = 0;
    int FBreaks = 0;
    // Blocks begun (and lines begun in their place past MaxBlocks), tables
    // made: whether an element showed anything.
    qint64 FLines = 0;
    int FTables = 0;
    // Renumbering steps the lists cost so far, lists made, parted lists.
    qint64 FListWork = 0;
    qsizetype FListCount = 0;
    int FListParts = 0;
    unsigned FSimplified = 0; // THTMLSimplification
};

const QTextCharFormat* TDocumentBuilder::Apply(const QTextCharFormat* parent, int index)
{
    if (index < 0)
        return parent;
    const auto known = FApplied.constFind(qMakePair(parent, index));
    if (known != FApplied.cend())
        return *known;
    // Past the limit a style inside a new combination shows as its parent.
    if (FApplied.size() >= MaxFormats) {
        FSimplified |= hsFormats;
        return parent;
    }
    const TCharStyle& style = FStyles[size_t(index)];
    QTextCharFormat f = *parent;
    if (style.Bold >= 0)
        f.setFontWeight(style.Bold ? QFont::Bold : QFont::Normal);
    if (style.Italic >= 0)
        f.setFontItalic(style.Italic);
    if (style.Underline >= 0)
        f.setFontUnderline(style.Underline);
    if (style.Strike >= 0)
        f.setFontStrikeOut(style.Strike);
    if (style.Size > 0)
        HTMLFormat::SetHtmlFontSize(f, style.Size);
    else if (style.SizeStep != 0)
        HTMLFormat::SetHtmlFontSize(f, HTMLFormat::HtmlFontSize(f) + style.SizeStep);
    if (!style.Families.isEmpty())
        f.setFontFamilies(style.Families);
    if (style.Color.isValid())
        f.setForeground(style.Color);
    if (style.Background.isValid())
        f.setBackground(style.Background);
    if (style.Anchor) {
        f.setAnchor(true);
        f.setAnchorHref(style.Href);
    }
    const QTextCharFormat* kept = Keep(std::move(f));
    FApplied.insert(qMakePair(parent, index), kept);
    return kept;
}

Qt::Alignment Alignment(int8_t align)
{
    switch (align) {
    case alCenter: return Qt::AlignHCenter;
    case alRight: return Qt::AlignRight;
    case alJustify: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
    }
}

void TDocumentBuilder::Materialize(const TContext& context)
{
    if (!FNeedBlock && !FFresh)
        return;
    const bool item = context.ItemUsed && !*context.ItemUsed;
    if (!FFresh && FCursor.document()->blockCount() >= MaxBlocks) {
        // A block more than a real document has: a line of the last one.
        FSimplified |= hsBlocks;
        if (item)
            *context.ItemUsed = true;
        FNeedBlock = false;
        FPendingBreaks = 0;
        ++FLines;
        if (FBreaks >= MaxBreaks) {
            FSimplified |= hsBreaks;
            FPendingSpace = true;
            FPendingSpaceFormat = WithoutLink(context.Char);
            return;
        }
        ++FBreaks;
        Append(u"\u2028", *WithoutLink(context.Char));
        FPendingSpace = false;
        FLineStart = true;
        return;
    }
    FlushText();
    QTextBlockFormat block;
    if (context.Align >= 0)
        block.setAlignment(Alignment(context.Align));
    int indent = context.Indent;
    if (!item && context.List)
        indent += context.List->Level;
    if (indent > 0 && !item)
        block.setIndent(std::min(indent, int(THTMLDocumentReader::MaxIndent)));
    const QTextCharFormat& blockChar = *WithoutLink(context.Char);
    if (FFresh) {
        FCursor.setBlockFormat(block);
        // Merged, not set: the first block of a table cell carries the
        // cell's format (its spans) in its character format.
        FCursor.mergeBlockCharFormat(blockChar);
    } else {
        FCursor.insertBlock(block, blockChar);
        ++FLines;
    }
    FFresh = false;
    FNeedBlock = false;
    FLineStart = true;
    FPendingSpace = false;
    FPendingBreaks = 0;
    if (item) {
        *context.ItemUsed = true;
        AddItem(*context.List);
    }
}

QTextListFormat TDocumentBuilder::ListFormat(const TListState& list) const
{
    QTextListFormat format;
    if (list.Ordered)
        format.setStyle(QTextListFormat::ListDecimal);
    else
        format.setStyle(list.Level == 1   ? QTextListFormat::ListDisc
                        : list.Level == 2 ? QTextListFormat::ListCircle
                                          : QTextListFormat::ListSquare);
    format.setIndent(std::min(list.Level, int(THTMLDocumentReader::MaxIndent)));
    if (list.Part != 0)
        format.setProperty(HTMLFormat::ListPartProperty, list.Part);
    return format;
}

bool TDocumentBuilder::KeepsWhole(const TListState& list, int number) const
{
    const qint64 items = list.List->count();
    if (!list.Ordered)
        return FListWork + items <= THTMLDocumentReader::MaxListWork;
    // A numbered list goes to parts only where every part begins with its
    // first number: after 9, 90 or 900 items. Growing on to the next such
    // place costs the steps counted here.
    if (number != 10 && number != 91 && number != 901)
        return true;
    if (number == 901)
        return false;
    const qint64 next = number == 10 ? 91 : 901;
    return FListWork + (next * next - qint64(number) * number) / 2 <= THTMLDocumentReader::MaxListWork;
}

void TDocumentBuilder::AddItem(TListState& list)
{
    const int number = ++list.Items;
    if (!list.List) {
        list.List = NewList(ListFormat(list));
        ++FListWork;
        return;
    }
    const QTextBlock block = FCursor.block();
    if (list.Part == 0) {
        if (KeepsWhole(list, number)) {
            // Qt renumbers every item the list has.
            FListWork += list.List->count();
            list.List->add(block);
            return;
        }
        list.Part = ++FListParts;
        list.List->setFormat(ListFormat(list));
    }
    if (!list.Ordered) {
        if (list.Bullets && list.BulletItems < PartItems) {
            FListWork += list.BulletItems++;
            list.Bullets->add(block);
        } else {
            list.Bullets = NewList(ListFormat(list));
            list.BulletItems = 1;
        }
        return;
    }
    // number = prefix, one digit 1..9, zeros: the digit-th item of the part
    // of that prefix and zeros, which shows prefix + digit + zeros + ".".
    int zeros = 0;
    int rest = number;
    for (; rest % 10 == 0; rest /= 10)
        ++zeros;
    const int prefix = rest / 10;
    QTextList*& part = list.Numbers[qint64(prefix) * 16 + zeros];
    if (part) {
        FListWork += part->count();
        part->add(block);
        return;
    }
    QTextListFormat format = ListFormat(list);
    format.setNumberPrefix(prefix > 0 ? QString::number(prefix) : QString());
    format.setNumberSuffix(QString(zeros, QLatin1Char('0')) + QLatin1Char('.'));
    part = NewList(format);
}

void TDocumentBuilder::FlushPending(const TContext& context)
{
    if (FPendingBreaks > 0) {
        // A space before a line break shows nothing. The break keeps the
        // format of the markup it stood in.
        // Past MaxBreaks they are a space.
        const int kept = std::min(FPendingBreaks, MaxBreaks - FBreaks);
        if (kept < FPendingBreaks)
            FSimplified |= hsBreaks;
        FPendingBreaks = 0;
        if (kept <= 0) {
            FPendingSpace = true;
            FPendingSpaceFormat = FPendingBreakFormat;
            return;
        }
        FBreaks += kept;
        Append(QString(kept, QChar(0x2028)), *FPendingBreakFormat);
        FPendingSpace = false;
        FLineStart = true;
    }
}

void TDocumentBuilder::Text(const TNode& node, const TContext& context)
{
    qsizetype total = 0;
    for (int32_t s = 0; s < node.TextLength(); ++s)
        total += FSegments[size_t(node.TextStart() + s)].Length;
    QString run;
    // Room for the whole text at once: a run of megabytes grown by
    // doubling is copied again at every step.
    run.reserve(total + 1);
    // Starts content at the current place: the block, line breaks and a
    // collapsed space that wait for it.
    auto begin = [&] {
        if (run.isEmpty()) {
            Materialize(context);
            FlushPending(context);
        }
        if (FPendingSpace && !FLineStart) {
            // The space keeps the format of the text it came with.
            if (run.isEmpty() && FPendingSpaceFormat != context.Char && !(*FPendingSpaceFormat == *context.Char))
                Append(QStringLiteral(" "), *FPendingSpaceFormat);
            else
                run += u' ';
        }
        FPendingSpace = false;
    };
    auto one = [&](char32_t c) {
        if (!IsKeptChar(c))
            return;
        if (c == 0x2028)
            c = LineBreak();
        begin();
        if (QChar::requiresSurrogates(c)) {
            run += QChar(QChar::highSurrogate(c));
            run += QChar(QChar::lowSurrogate(c));
        } else {
            run += QChar(char16_t(c));
        }
        FLineStart = c == 0x2028;
    };
    // Each run of the source on its own: a reference never spans two.
    for (int32_t s = 0; s < node.TextLength(); ++s) {
        const TSegment& segment = FSegments[size_t(node.TextStart() + s)];
        const QStringView raw = FHtml.mid(segment.Start, segment.Length);
        const qsizetype n = raw.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = raw[i];
            if (IsSpace(c)) {
                if (context.Pre) {
                    if (c != u'\r')
                        one(c == u'\n' ? char32_t(0x2028) : c == u'\t' ? char32_t(u'\t') : char32_t(u' '));
                } else if (!FPendingSpace) {
                    FPendingSpace = true;
                    FPendingSpaceFormat = context.Char;
                }
                ++i;
                continue;
            }
            if (c == u'&') {
                char32_t code = 0;
                if (const qsizetype used = DecodeReference(raw, i, code)) {
                    one(code);
                    i += used;
                    continue;
                }
                one(u'&');
                ++i;
                continue;
            }
            // A span of ordinary characters goes in whole.
            qsizetype j = i;
            while (j < n) {
                const char16_t u = raw[j].unicode();
                if (u < 0x20 || u == u'&' || u == u' ' || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029 ||
                    u >= 0xFFFC)
                    break;
                if (QChar::isHighSurrogate(u)) {
                    if (j + 1 < n && raw[j + 1].isLowSurrogate()) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                if (QChar::isLowSurrogate(u))
                    break;
                ++j;
            }
            if (j > i) {
                begin();
                run += raw.mid(i, j - i);
                FLineStart = false;
                i = j;
                continue;
            }
            // One odd character: a control, a lone surrogate, a separator.
            one(c.isSurrogate() ? char32_t(0xFFFD) : char32_t(c.unicode()));
            ++i;
        }
    }
    Append(run, *context.Char);
}

void TDocumentBuilder::Node(int index, const TContext& parent)
{
    const TNode& node = FNodes[size_t(index)];
    switch (node.Kind) {
    case TKind::Text:
        Text(node, parent);
        return;
    case TKind::Break:
        Materialize(parent);
        if (FPendingBreaks > 0)
            FlushPending(parent);
        FPendingSpace = false;
        FPendingBreaks = 1;
        FPendingBreakFormat = parent.Char;
        FLineStart = true;
        return;
    case TKind::Image: {
        // Every picture is kept (a run of its own, past MaxRuns too).
        Materialize(parent);
        FlushPending(parent);
        if (FPendingSpace && !FLineStart)
            Append(QStringLiteral(" "), *FPendingSpaceFormat);
        FPendingSpace = false;
        FlushText();
        FRunFormat = nullptr;
        // One format object per picture and style: the document finds a
        // format it knows by its hash, which the object keeps once made.
        const auto key = qMakePair(parent.Char, node.Image);
        auto known = FImageFormats.constFind(key);
        if (known == FImageFormats.cend()) {
            QTextImageFormat image;
            const TImageRef& picture = FImages[size_t(node.Image)];
            image.merge(*parent.Char);
            image.setName(HTMLFormat::ImageResourceName(picture.Name));
            if (picture.Width > 0)
                image.setWidth(picture.Width);
            if (picture.Height > 0)
                image.setHeight(picture.Height);
            known = FImageFormats.insert(key, image);
        }
        FCursor.insertImage(*known);
        FLineStart = false;
        return;
    }
    case TKind::Rule:
        Boundary();
        return;
    case TKind::Table:
        Table(index, parent);
        return;
    default:
        break;
    }

    TContext context = parent;
    context.Char = Apply(parent.Char, node.Style);
    if (node.Align >= 0)
        context.Align = node.Align;
    context.Indent = std::min(parent.Indent + node.Indent, int(THTMLDocumentReader::MaxIndent));
    bool itemUsed = false;
    TListState list;
    switch (node.Kind) {
    case TKind::Pre:
        context.Pre = true;
        break;
    case TKind::List:
        list.Ordered = node.Ordered;
        list.Level = (parent.List ? parent.List->Level : 0) + 1;
        context.List = &list;
        context.ItemUsed = nullptr;
        // The list's own blocks are items; its indent is the list's.
        context.Indent = parent.Indent;
        break;
    case TKind::Item:
        if (!parent.List) {
            // An item outside a list is a block.
            break;
        }
        context.ItemUsed = &itemUsed;
        break;
    default:
        break;
    }

    const bool block = node.Kind == TKind::Block || node.Kind == TKind::Quote || node.Kind == TKind::Pre ||
                       node.Kind == TKind::List || node.Kind == TKind::Item || node.Kind == TKind::Row ||
                       node.Kind == TKind::Cell || node.Kind == TKind::Section;
    if (!block) {
        Children(index, context);
        return;
    }
    Boundary();
    const bool wasFresh = FFresh;
    const qint64 before = FLines;
    Children(index, context);
    // An element of its own that showed nothing still is a line (an
    // empty <div></div> or <li></li>); lists and table parts are not.
    const bool shown = FLines != before || (wasFresh && !FFresh);
    if (!shown && (node.Kind == TKind::Block || node.Kind == TKind::Quote || node.Kind == TKind::Pre ||
                   node.Kind == TKind::Item))
        Materialize(context);
    Boundary();
}

void TDocumentBuilder::Table(int index, const TContext& context)
{
    const TNode& table = FNodes[size_t(index)];
    // The grid: rows, and each cell's place with its spans.
    struct TCellPlace {
        int Node;
        int Row;
        int Column;
        int RowSpan;
        int ColumnSpan;
    };
    std::vector<int> rows;
    const std::function<void(int)> collectRows = [&](int parent) {
        for (int child = FNodes[size_t(parent)].First; child >= 0; child = FNodes[size_t(child)].Next) {
            if (FNodes[size_t(child)].Kind == TKind::Row)
                rows.push_back(child);
            else if (FNodes[size_t(child)].Kind == TKind::Section)
                collectRows(child);
        }
    };
    collectRows(index);

    std::vector<TCellPlace> cells;
    std::vector<std::vector<bool>> taken;
    int columns = 0;
    bool fits = !rows.empty() && int(rows.size()) <= THTMLDocumentReader::MaxTableRows;
    for (int r = 0; fits && r < int(rows.size()); ++r) {
        if (int(taken.size()) <= r)
            taken.resize(size_t(r) + 1);
        int column = 0;
        for (int child = FNodes[size_t(rows[size_t(r)])].First; fits && child >= 0;
             child = FNodes[size_t(child)].Next) {
            const TNode& cell = FNodes[size_t(child)];
            if (cell.Kind != TKind::Cell)
                continue;
            while (column < int(taken[size_t(r)].size()) && taken[size_t(r)][size_t(column)])
                ++column;
            const int rowSpan = std::min<int>(cell.RowSpan, int(rows.size()) - r);
            const int columnSpan = cell.ColSpan;
            if (column + columnSpan > THTMLDocumentReader::MaxTableColumns ||
                int(cells.size()) >= THTMLDocumentReader::MaxTableCells) {
                fits = false;
                break;
            }
            cells.push_back({child, r, column, rowSpan, columnSpan});
            for (int rr = r; rr < r + rowSpan; ++rr) {
                if (int(taken.size()) <= rr)
                    taken.resize(size_t(rr) + 1);
                auto& line = taken[size_t(rr)];
                if (int(line.size()) < column + columnSpan)
                    line.resize(size_t(column + columnSpan), false);
                for (int cc = column; cc < column + columnSpan; ++cc)
                    line[size_t(cc)] = true;
            }
            column += columnSpan;
            columns = std::max(columns, column);
        }
    }
    // Cells or rows past the limits (a table of no cells is none).
    if (!fits && !rows.empty())
        FSimplified |= hsTables;
    if (columns == 0)
        fits = false;
    if (fits && qint64(rows.size()) * columns > THTMLDocumentReader::MaxTableCells) {
        FSimplified |= hsTables;
        fits = false;
    }
    // Its cells and the block after it are blocks of the document; each
    // table is an object of its own.
    if (fits && (FTables >= THTMLDocumentReader::MaxTables ||
                 FCursor.document()->blockCount() + qint64(rows.size()) * columns + 1 > MaxBlocks)) {
        FSimplified |= hsTables;
        fits = false;
    }

    if (!fits) {
        // Too big to be a table (or none): its cells are read as blocks.
        TContext inner = context;
        Boundary();
        const std::function<void(int)> flatten = [&](int parent) {
            for (int child = FNodes[size_t(parent)].First; child >= 0; child = FNodes[size_t(child)].Next) {
                const TKind kind = FNodes[size_t(child)].Kind;
                if (kind == TKind::Row || kind == TKind::Section)
                    flatten(child);
                else if (kind == TKind::Cell)
                    Node(child, inner);
            }
        };
        flatten(index);
        Boundary();
        return;
    }

    Boundary();
    FNeedBlock = false;
    QTextTableFormat format;
    format.setBorder(table.Border >= 0 ? table.Border : 0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setCellPadding(table.Padding >= 0 ? table.Padding : 1);
    format.setCellSpacing(table.Spacing >= 0 ? table.Spacing : 2);
    // Without spacing the cells share their borders, as a browser draws them.
    format.setBorderCollapse(table.Spacing == 0);
    format.setBorderBrush(QColor(0x99, 0x99, 0x99));
    if (table.Width > 0)
        format.setWidth(QTextLength(QTextLength::PercentageLength, table.Width));
    QList<QTextLength> widths(columns, QTextLength());
    bool anyWidth = false;
    for (const TCellPlace& place : cells) {
        const TNode& cell = FNodes[size_t(place.Node)];
        if (cell.Width > 0 && place.ColumnSpan == 1 && widths[place.Column].type() == QTextLength::VariableLength) {
            widths[place.Column] = QTextLength(QTextLength::PercentageLength, cell.Width);
            anyWidth = true;
        }
    }
    if (anyWidth)
        format.setColumnWidthConstraints(widths);
    FlushText();
    QTextTable* text = FCursor.insertTable(int(rows.size()), columns, format);
    ++FLines;
    ++FTables;
    for (const TCellPlace& place : cells) {
        if (place.RowSpan > 1 || place.ColumnSpan > 1)
            text->mergeCells(place.Row, place.Column, place.RowSpan, place.ColumnSpan);
    }
    TContext inner;
    inner.Char = WithoutLink(context.Char);
    for (const TCellPlace& place : cells) {
        FlushText();
        FCursor = text->cellAt(place.Row, place.Column).firstCursorPosition();
        FFresh = true;
        FNeedBlock = false;
        FLineStart = true;
        FPendingSpace = false;
        FPendingBreaks = 0;
        TContext cellContext = inner;
        const TNode& cell = FNodes[size_t(place.Node)];
        cellContext.Char = Apply(inner.Char, cell.Style);
        cellContext.Align = cell.Align >= 0 ? cell.Align : FNodes[size_t(rows[size_t(place.Row)])].Align;
        Children(place.Node, cellContext);
    }
    // On to the block that always follows a table.
    FlushText();
    FCursor.setPosition(text->lastPosition() + 1);
    FFresh = true;
    FNeedBlock = false;
    FLineStart = true;
    FPendingSpace = false;
    FPendingBreaks = 0;
}

void Build(const QString& html, QTextCursor& cursor, bool fresh, const THTMLDocumentReader::TImageResolver& resolver,
           QString* title, THTMLDocumentTemplate* markup, THTMLReadStats* stats = nullptr)
{
    TTreeBuilder tree(html, resolver);
    tree.Run();
    if (title)
        *title = tree.FTitle;
    if (markup)
        *markup = tree.FMarkup;
    TDocumentBuilder builder(tree, html, cursor, fresh);
    builder.Build(QTextCharFormat());
    if (stats) {
        stats->Nodes = qsizetype(tree.FNodes.size());
        stats->Segments = qsizetype(tree.FSegments.size());
        stats->Styles = qsizetype(tree.FStyles.size());
        stats->Images = qsizetype(tree.FImages.size());
        stats->Formats = builder.FormatCount();
        stats->Lists = builder.ListCount();
        stats->Simplified = tree.FSimplified | builder.Simplified();
    }
}

} // namespace

THTMLDocumentTemplate THTMLDocumentTemplate::Default()
{
    THTMLDocumentTemplate markup;
    markup.HtmlAttributes = {{QStringLiteral("lang"), QStringLiteral("zh-CN")}};
    markup.BodyAttributes = {{QStringLiteral("contenteditable"), QStringLiteral("true")}};
    return markup;
}

QStringList THTMLDocumentReader::FontFamilies(const QString& text)
{
    QStringList families;
    for (QStringView part : QStringView(text).split(u',')) {
        QString family;
        for (QChar c : part) {
            if (c.unicode() >= 0x20 && c != u'<' && c != u'>')
                family += c;
        }
        // Quotes around a name, as often as they come.
        for (family = family.left(100).trimmed();
             family.size() >= 2 && (family.front() == u'"' || family.front() == u'\'') && family.back() == family.front();)
            family = family.mid(1, family.size() - 2).trimmed();
        if (!family.isEmpty() && families.size() < 8)
            families << family;
    }
    return families;
}

QString THTMLDocumentReader::DefaultImageName(const QString& source)
{
    QString name = source.trimmed();
    // The old editor wrote a bare name back as "about:" and the name (and
    // could do so again to what it had read). A browser trims the address.
    while (SameAscii(QStringView(name).left(6), u"about:"))
        name = name.mid(6).trimmed();
    return THTMLDocumentCodec::IsSafeImageName(name) ? name : QString();
}

QString THTMLDocumentReader::DecodeText(const QByteArray& bytes)
{
    if (bytes.size() > MaxTextBytes)
        throw THTMLDocumentError(QStringLiteral("The document is too large (%1 bytes; at most %2)")
                                     .arg(bytes.size())
                                     .arg(MaxTextBytes)
                                     .toStdString());
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    return QString::fromUtf8(view);
}

QString THTMLDocumentReader::ReadFileText(const QString& fileName)
{
    const QFileInfo info(fileName);
    const auto fail = [&](const QString& why) {
        return THTMLDocumentError(QStringLiteral("Cannot read the document \"%1\": %2").arg(fileName, why).toStdString());
    };
    if (!info.exists())
        throw fail(QStringLiteral("the file does not exist"));
    if (!info.isFile())
        throw fail(QStringLiteral("not a regular file"));
    if (info.size() > MaxTextBytes)
        throw fail(QStringLiteral("the file is too large (%1 bytes; at most %2)").arg(info.size()).arg(MaxTextBytes));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw fail(file.errorString());
    // Read no more than the limit, whatever the file grew to meanwhile.
    return DecodeText(file.read(MaxTextBytes + 1));
}

QString THTMLDocumentReader::Read(const QString& html, QTextDocument& document, const TImageResolver& resolver,
                                  THTMLReadStats* stats)
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    // Filled without a page size, the document's layout does nothing while
    // the text comes in (with one, the end of the edit block lays the whole
    // text out at once). Given its size back, the document is laid out from
    // the top: what a view shows first at once, the rest in steps while
    // the event loop runs.
    const QSizeF pageSize = document.pageSize();
    document.setPageSize(QSizeF(0, 0));
    document.clear();
    QTextCursor cursor(&document);
    QString title;
    // One edit block: the document rescans its frames and places its
    // cursors once at the end, not after every insertion (a table each
    // time would make the whole read quadratic).
    QTextCursor bracket(&document);
    bracket.beginEditBlock();
    try {
        Build(html, cursor, true, resolver, &title, nullptr, stats);
    } catch (...) {
        bracket.endEditBlock();
        document.setPageSize(pageSize);
        document.setUndoRedoEnabled(undo);
        throw;
    }
    bracket.endEditBlock();
    document.setMetaInformation(QTextDocument::DocumentTitle, title);
    document.setPageSize(pageSize);
    document.setUndoRedoEnabled(undo);
    return title;
}

void THTMLDocumentReader::Insert(const QString& html, QTextCursor& cursor, const TImageResolver& resolver)
{
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    Build(html, cursor, false, resolver, nullptr, nullptr);
    cursor.endEditBlock();
}

THTMLDocumentTemplate THTMLDocumentReader::ReadTemplate(const QString& html)
{
    TTreeBuilder tree(html, {});
    tree.Run();
    return tree.FMarkup;
}
