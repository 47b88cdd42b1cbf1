// Fuzz target: the reader of stored HTML, which finds the image references
// of a document and rewrites them between the stored form (bare names) and
// the edited form (addresses in the document's folder).
//
// Each input, taken as UTF-8, is scanned, turned into the edited form and
// back into the stored form twice. Besides crashes, hangs and unbounded
// memory it fails when
// - a source's span is not its attribute value;
// - the edited form changes anything but safe bare names, or turns one
//   into an address that is not that name directly inside the folder;
// - the stored form lists a file outside the folder, or changes when it
//   goes through the edited form again;
// - escaping and decoding an attribute value do not give it back.
// The same input also goes through the document reader into a text
// document and out through the writer; it fails when
// - the stored form holds a tag or attribute outside the writer's fixed
//   vocabulary, an image that is not a safe bare name, or a link that is
//   not http, https or mailto;
// - reading the stored form and writing it again changes a byte.
// Files are never touched: the folder need not exist.
#include "documents/HTMLDocument.Codec.h"
#include "documents/HTMLDocument.Reader.h"
#include "documents/HTMLDocument.TextDocument.h"
#include "documents/HTMLDocument.Writer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString Folder = QStringLiteral("/daymark-fuzz/Template/5B9AF557-A569-4013-8162-A4D4F4C8E3F1/");

[[noreturn]] void Fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "%s\n--- detail\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

bool InFolder(const QString& path)
{
    return QFileInfo(path).absolutePath() + u'/' == Folder;
}

void CheckSpans(const QString& html, const QList<THTMLImageSource>& sources)
{
    qsizetype end = 0;
    for (const THTMLImageSource& source : sources) {
        if (source.Start < end || source.Length < 0 || source.Start + source.Length > html.size())
            Fail("a source span lies outside the text or overlaps the one before", html);
        end = source.Start + source.Length;
        QString raw = html.mid(source.Start, source.Length);
        if (raw.startsWith(u'"') || raw.startsWith(u'\''))
            raw = raw.mid(1, raw.size() - 2);
        if (THTMLDocumentCodec::DecodeAttribute(raw) != source.Value)
            Fail("a source's value is not its decoded span", raw);
    }
}

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&)
{
}

// Every tag of a stored form, with its attributes, is one the writer writes.
void CheckVocabulary(const QString& stored)
{
    static const QSet<QString> tags = {
        QStringLiteral("!DOCTYPE"), QStringLiteral("html"), QStringLiteral("/html"), QStringLiteral("head"),
        QStringLiteral("/head"),    QStringLiteral("meta"), QStringLiteral("title"), QStringLiteral("/title"),
        QStringLiteral("body"),     QStringLiteral("/body"), QStringLiteral("div"),  QStringLiteral("/div"),
        QStringLiteral("ol"),       QStringLiteral("/ol"),  QStringLiteral("ul"),    QStringLiteral("/ul"),
        QStringLiteral("li"),       QStringLiteral("/li"),  QStringLiteral("table"), QStringLiteral("/table"),
        QStringLiteral("tr"),       QStringLiteral("/tr"),  QStringLiteral("td"),    QStringLiteral("/td"),
        QStringLiteral("font"),     QStringLiteral("/font"), QStringLiteral("span"), QStringLiteral("/span"),
        QStringLiteral("b"),        QStringLiteral("/b"),   QStringLiteral("i"),     QStringLiteral("/i"),
        QStringLiteral("u"),        QStringLiteral("/u"),   QStringLiteral("s"),     QStringLiteral("/s"),
        QStringLiteral("a"),        QStringLiteral("/a"),   QStringLiteral("img"),   QStringLiteral("br"),
    };
    static const QSet<QString> attributes = {
        QStringLiteral("lang"),   QStringLiteral("dir"),        QStringLiteral("contenteditable"),
        QStringLiteral("spellcheck"), QStringLiteral("charset"), QStringLiteral("style"),
        QStringLiteral("border"), QStringLiteral("cellspacing"), QStringLiteral("cellpadding"),
        QStringLiteral("width"),  QStringLiteral("height"),     QStringLiteral("colspan"),
        QStringLiteral("rowspan"), QStringLiteral("face"),      QStringLiteral("size"),
        QStringLiteral("color"),  QStringLiteral("href"),       QStringLiteral("src"),
    };
    // Outside tags the writer escapes every "<", so each one starts a tag;
    // inside them attribute values are quoted and escaped.
    const qsizetype titleStart = stored.indexOf(QStringLiteral("<title>"));
    const qsizetype titleEnd = stored.indexOf(QStringLiteral("</title>"));
    for (qsizetype i = stored.indexOf(u'<'); i >= 0; i = stored.indexOf(u'<', i + 1)) {
        if (i > titleStart && i < titleEnd)
            Fail("markup in the title", stored);
        const qsizetype end = stored.indexOf(u'>', i);
        if (end < 0)
            Fail("a tag never ends", stored);
        const QString tag = stored.mid(i + 1, end - i - 1);
        const QString name = tag.section(u' ', 0, 0);
        if (!tags.contains(name))
            Fail("a tag outside the vocabulary", name);
        qsizetype p = name.size();
        while (p < tag.size() && name != QStringLiteral("!DOCTYPE")) {
            while (p < tag.size() && tag[p] == u' ')
                ++p;
            const qsizetype equals = tag.indexOf(QStringLiteral("=\""), p);
            if (equals < 0)
                Fail("an attribute without a quoted value", tag);
            const QString attribute = tag.mid(p, equals - p);
            if (!attributes.contains(attribute))
                Fail("an attribute outside the vocabulary", attribute);
            const qsizetype close = tag.indexOf(u'"', equals + 2);
            if (close < 0)
                Fail("an attribute value never ends", tag);
            const QString value = THTMLDocumentCodec::DecodeAttribute(tag.mid(equals + 2, close - equals - 2));
            if (attribute == QStringLiteral("src") && !THTMLDocumentCodec::IsSafeImageName(value))
                Fail("an image that is no safe bare name", value);
            if (attribute == QStringLiteral("href") && !value.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
                !value.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive) &&
                !value.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
                Fail("a link of another kind", value);
            p = close + 1;
        }
        i = end;
    }
}

void CheckDocument(const QString& html)
{
    THTMLTextDocument document;
    THTMLDocumentReader::Read(html, document);
    THTMLWriteOptions options;
    options.Title = document.metaInformation(QTextDocument::DocumentTitle);
    const QString stored = THTMLDocumentWriter::Write(document, options);
    CheckVocabulary(stored);
    THTMLTextDocument again;
    THTMLDocumentReader::Read(stored, again);
    options.Title = again.metaInformation(QTextDocument::DocumentTitle);
    const QString second = THTMLDocumentWriter::Write(again, options);
    if (second != stored)
        Fail("storing what was read is no fixed point", stored + QStringLiteral("\n--- again\n") + second);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(QuietMessages);
    // Text documents need the application's fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QList<THTMLImageSource> sources = THTMLDocumentCodec::ImageSources(html);
    CheckSpans(html, sources);
    for (const QString& name : THTMLDocumentCodec::ImageNames(html)) {
        if (!THTMLDocumentCodec::IsSafeImageName(name))
            Fail("an image name is not safe", name);
    }

    const QString edited = THTMLDocumentCodec::ToEditedForm(html, Folder);
    const QList<THTMLImageSource> editedSources = THTMLDocumentCodec::ImageSources(edited);
    CheckSpans(edited, editedSources);
    if (editedSources.size() != sources.size())
        Fail("the edited form has other images", edited);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString& before = sources[i].Value;
        const QString& after = editedSources[i].Value;
        if (!THTMLDocumentCodec::IsSafeImageName(before)) {
            if (after != before)
                Fail("the edited form changed a reference that is no safe name", before + u'\n' + after);
            continue;
        }
        const QUrl url(after);
        if (!url.isLocalFile() || url.toLocalFile() != Folder + before || !InFolder(url.toLocalFile()))
            Fail("a safe name became an address of another file", before + u'\n' + after);
    }

    const auto inFolder = [](const QString& path) { return InFolder(path); };
    const THTMLStoredDocument stored = THTMLDocumentCodec::ToStoredForm(edited, Folder, inFolder);
    for (const QString& file : stored.ImageFiles) {
        if (!InFolder(file))
            Fail("the stored form lists a file outside the folder", file);
    }
    CheckSpans(stored.Html, THTMLDocumentCodec::ImageSources(stored.Html));
    const THTMLStoredDocument again =
        THTMLDocumentCodec::ToStoredForm(THTMLDocumentCodec::ToEditedForm(stored.Html, Folder), Folder, inFolder);
    if (again.Html != stored.Html)
        Fail("the stored form changed on its way through the edited form", stored.Html + u'\n' + again.Html);
    if (again.ImageFiles != stored.ImageFiles)
        Fail("the stored form lists other files the second time", stored.ImageFiles.join(u'\n'));

    if (THTMLDocumentCodec::DecodeAttribute(THTMLDocumentCodec::EscapeAttribute(html)) != html)
        Fail("an escaped value does not decode to itself", html);

    CheckDocument(html);
    return 0;
}
