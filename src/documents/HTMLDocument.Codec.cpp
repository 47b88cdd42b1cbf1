/*
 * Rewrites the image addresses in a piece of HTML between bare file names and file: URLs without
 * building a tree. ImageSources scans the text once and answers where each src value of an img tag
 * stands and what it decodes to; ImageNames, ToEditedForm and ToStoredForm all work from that
 * list. The two converters copy the text between the spans and put a newly quoted value in place
 * of a span, so they need the spans in ascending order and without overlap. IsSafeImageName
 * decides in both directions which names may stand for a file in the folder.
 */
#include "documents/HTMLDocument.Codec.h"

#include "core/TextTools.h"
#include "documents/HTMLDocument.Chars.h"

#include <QDir>
#include <QFileInfo>
#include <QStringView>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

bool StartsWithAscii(QStringView text, QStringView lower)
{
    return text.size() >= lower.size() && SameAscii(text.left(lower.size()), lower);
}

// Elements whose content is text, not markup: an <img> inside is no image.
bool IsRawTextElement(QStringView name)
{
    for (QStringView raw : {QStringView(u"script"), QStringView(u"style"), QStringView(u"title"),
                            QStringView(u"textarea")}) {
        if (SameAscii(name, raw))
            return true;
    }
    return false;
}

// Where the closing tag of the element starts; -1 when it never comes.
qsizetype FindClosingTag(QStringView html, qsizetype from, QStringView name)
{
    for (qsizetype i = html.indexOf(u"</", from); i >= 0; i = html.indexOf(u"</", i + 2)) {
        const qsizetype end = i + 2 + name.size();
        // The character after the name must end it: text that closes "scripts" does not close a
        // script element.
        if (end <= html.size() && SameAscii(html.mid(i + 2, name.size()), name) &&
            (end == html.size() || IsSpace(html[end]) || html[end] == u'>' || html[end] == u'/'))
            return i;
    }
    return -1;
}

QString WithTrailingSlash(const QString& folder)
{
    // Made absolute and cleaned because ToStoredForm compares paths as plain strings:
    // "/tmp/x/../doc" and "/tmp/doc/" both give "/tmp/doc/". The root keeps its slash when
    // cleaned, hence the test before one is added.
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

// The local file an address of the edited form names; empty for anything
// else.
QString LocalPathOf(const QString& value, const QString& folder)
{
    // Bare names are tried first, so "file:a.png", which holds no slash, is a file of that name in
    // the folder and not a URL. The folder must already end in a slash.
    if (THTMLDocumentCodec::IsSafeImageName(value))
        return folder + value;
    if (StartsWithAscii(value, u"file:")) {
        const QUrl url(value);
        return url.isValid() && url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
    }
    if (value.startsWith(u'/'))
        return QDir::cleanPath(value);
    return {};
}

QString FileNameOf(const QString& path)
{
    // Without a slash lastIndexOf gives -1 and the whole path is the name; a path ending in one
    // gives an empty name, which IsSafeImageName refuses.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString QuotedAttribute(const QString& value)
{
    return u'"' + THTMLDocumentCodec::EscapeAttribute(value) + u'"';
}

} // namespace

bool THTMLDocumentCodec::IsSafeImageName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || !name.isValidUtf16())
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u < 0x20 || u == 0x7F)
            return false;
    }
    // The limit counts encoded bytes, not characters: 100 Chinese characters of three bytes each
    // make 300 and are refused.
    return name.toUtf8().size() <= MaxImageNameBytes;
}

bool THTMLDocumentCodec::SameImageName(const QString& a, const QString& b)
{
    return SameText(a, b);
}

// Here i is the next character to look at; each turn moves it past one construct or ends the scan.
// Ending early keeps the sources found so far.
QList<THTMLImageSource> THTMLDocumentCodec::ImageSources(const QString& text)
{
    QList<THTMLImageSource> sources;
    const QStringView html(text);
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0 || lt + 1 >= n)
            break;
        const QChar next = html[lt + 1];
        // Tested before the other "!" constructs, which end at the first ">": a comment may hold
        // whole tags, and an image inside it would otherwise be found.
        if (html.mid(lt).startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(u"-->", lt + 4);
            if (end < 0)
                break;
            i = end + 3;
            continue;
        }
        if (next == u'!' || next == u'?' || next == u'/') {
            const qsizetype gt = html.indexOf(u'>', lt + 2);
            if (gt < 0)
                break;
            i = gt + 1;
            continue;
        }
        if (!IsAsciiLetter(next)) {
            // Only this one character is passed over, so in "a <<img" the second bracket still
            // opens a tag.
            i = lt + 1;
            continue;
        }

        qsizetype p = lt + 1;
        while (p < n && !IsSpace(html[p]) && html[p] != u'/' && html[p] != u'>')
            ++p;
        const QStringView name = html.mid(lt + 1, p - lt - 1);
        const bool image = SameAscii(name, u"img");
        // A tag cut off by the end of the text is no tag: its source counts
        // only once the tag is closed.
        std::optional<THTMLImageSource> source;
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
            // The first character is taken whatever it is, so "=src=a.png" is an attribute named
            // "=src" and no source.
            const qsizetype nameStart = p++;
            while (p < n && !IsSpace(html[p]) && html[p] != u'/' && html[p] != u'>' && html[p] != u'=')
                ++p;
            const QStringView attribute = html.mid(nameStart, p - nameStart);
            while (p < n && IsSpace(html[p]))
                ++p;
            // An attribute without a value: p already stands on whatever follows, which the next
            // turn reads.
            if (p >= n || html[p] != u'=')
                continue;
            ++p;
            while (p < n && IsSpace(html[p]))
                ++p;
            if (p >= n)
                break;
            // Taken before the opening quote, because the replacement brings quotes of its own. In
            // a tag at position 0 reading img src="a.png", Start is 9 and Length is 7.
            const qsizetype valueStart = p;
            QStringView raw;
            if (html[p] == u'"' || html[p] == u'\'') {
                const qsizetype close = html.indexOf(html[p], p + 1);
                if (close < 0) {
                    p = n;
                    break;
                }
                raw = html.mid(p + 1, close - p - 1);
                p = close + 1;
            } else {
                // Unlike a name, an unquoted value runs on through slashes, so src=img/a.png is
                // kept whole.
                while (p < n && !IsSpace(html[p]) && html[p] != u'>')
                    ++p;
                raw = html.mid(valueStart, p - valueStart);
            }
            // The first src counts, as in a browser.
            if (image && !source && SameAscii(attribute, u"src"))
                source = THTMLImageSource{valueStart, p - valueStart, DecodeAttribute(raw.toString())};
        }
        if (!closed)
            break;
        if (source)
            sources.append(*source);
        i = p;
        if (IsRawTextElement(name)) {
            const qsizetype end = FindClosingTag(html, p, name);
            if (end < 0)
                break;
            // Stops on the closing tag itself, which the next turn skips like other tags that
            // begin with a slash.
            i = end;
        }
    }
    return sources;
}

QStringList THTMLDocumentCodec::ImageNames(const QString& html)
{
    QStringList names;
    for (const THTMLImageSource& source : ImageSources(html)) {
        if (!IsSafeImageName(source.Value))
            continue;
        const bool known = std::any_of(names.cbegin(), names.cend(),
                                       [&](const QString& name) { return SameImageName(name, source.Value); });
        if (!known)
            names << source.Value;
    }
    return names;
}

QString THTMLDocumentCodec::ToEditedForm(const QString& html, const QString& folder)
{
    const QString base = WithTrailingSlash(folder);
    QString result;
    result.reserve(html.size());
    qsizetype done = 0;
    for (const THTMLImageSource& source : ImageSources(html)) {
        if (!IsSafeImageName(source.Value))
            continue;
        // done is the end of the last replaced span. Sources passed over above do not move it, so
        // their text is copied here as part of the gap.
        result += QStringView(html).mid(done, source.Start - done);
        // Full encoding keeps characters with a meaning in URLs part of the name: "a#1.png" is
        // written as "a%231.png", not as a file "a" with a fragment.
        result += QuotedAttribute(QUrl::fromLocalFile(base + source.Value).toString(QUrl::FullyEncoded));
        done = source.Start + source.Length;
    }
    result += QStringView(html).mid(done);
    return result;
}

THTMLStoredDocument THTMLDocumentCodec::ToStoredForm(const QString& html, const QString& folder,
                                                      const std::function<bool(const QString& path)>& isLocalImage)
{
    const QString base = WithTrailingSlash(folder);
    // Stored HTML may carry the address of any file on this computer; only
    // the document's own folder is taken without the caller's word, so that
    // saving a received document never uploads a file the user did not
    // choose.
    const auto accepted = [&](const QString& path) {
        // The predicate replaces the folder test altogether, for files inside the folder too.
        if (isLocalImage)
            return isLocalImage(path);
        const QFileInfo info(path);
        // The parent must equal base exactly: with "/tmp/doc/" the file "/tmp/doc/a.png" is taken,
        // "/tmp/doc/sub/a.png" is not.
        return info.absolutePath() + u'/' == base && info.isFile();
    };
    THTMLStoredDocument stored;
    stored.Html.reserve(html.size());
    qsizetype done = 0;
    for (const THTMLImageSource& source : ImageSources(html)) {
        const QString path = LocalPathOf(source.Value, base);
        if (path.isEmpty())
            continue;
        const QString name = FileNameOf(path);
        if (!IsSafeImageName(name))
            continue;
        // An address in the folder is always written back as its bare
        // name, so that a document whose image went missing does not keep
        // the address of a temporary folder.
        const bool own = path == base + name;
        const bool listed = accepted(path);
        if (listed && !stored.ImageFiles.contains(path))
            stored.ImageFiles << path;
        if (!(listed || own) || source.Value == name)
            continue;
        stored.Html += QStringView(html).mid(done, source.Start - done);
        stored.Html += QuotedAttribute(name);
        done = source.Start + source.Length;
    }
    stored.Html += QStringView(html).mid(done);
    return stored;
}

QString THTMLDocumentCodec::EscapeAttribute(const QString& value)
{
    QString out;
    out.reserve(value.size());
    // One pass over the input, so the ampersands written here are not escaped a second time.
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

QString THTMLDocumentCodec::DecodeAttribute(const QString& value)
{
    if (!value.contains(u'&'))
        return value;
    // The semicolon is part of each name, so an address such as "a?x=1&lt=2" keeps its parameter.
    static const struct {
        QStringView Name;
        char16_t Char;
    } named[] = {{u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"quot;", u'"'}, {u"apos;", u'\''},
                 {u"nbsp;", 0xA0}};
    const QStringView text(value);
    QString out;
    out.reserve(value.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        const QStringView rest = text.mid(i + 1);
        bool decoded = false;
        if (rest.startsWith(u'#')) {
            const bool hex = rest.size() > 1 && (rest[1] == u'x' || rest[1] == u'X');
            qsizetype p = hex ? 2 : 1;
            // Remembers where the digits begin: if p never gets past it, as in "&#;" or "&#x;",
            // the text is kept as written.
            const qsizetype first = p;
            char32_t code = 0;
            bool tooLarge = false;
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
                // Saturates: a reference of a thousand digits is still one
                // (invalid) character.
                code = code * (hex ? 16 : 10) + char32_t(digit);
                // Holding the value just above the limit also keeps the next step within 32 bits:
                // 0x110000 * 16 + 15 is 0x110000F.
                if (code > 0x10FFFF) {
                    tooLarge = true;
                    code = 0x110000;
                }
            }
            if (p > first) {
                const bool valid = !tooLarge && code != 0 && !(code >= 0xD800 && code <= 0xDFFF);
                if (valid)
                    out += QString::fromUcs4(&code, 1);
                else
                    out += QChar(0xFFFD);
                if (p < rest.size() && rest[p] == u';')
                    ++p;
                // p counts from the "#", so the 1 stands for the ampersand: "&#65;" takes p to 4,
                // moves i by 5 and gives "A".
                i += 1 + p;
                decoded = true;
            }
        } else {
            for (const auto& entity : named) {
                if (rest.startsWith(entity.Name)) {
                    out += QChar(entity.Char);
                    i += 1 + entity.Name.size();
                    decoded = true;
                    break;
                }
            }
        }
        // Only the ampersand is copied and reading goes on right behind it, so "&&lt;" gives "&"
        // and "<".
        if (!decoded) {
            out += c;
            ++i;
        }
    }
    return out;
}
