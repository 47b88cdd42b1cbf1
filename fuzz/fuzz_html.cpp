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
// Files are never touched: the folder need not exist.
#include "documents/HTMLDocument.Codec.h"

#include <QFileInfo>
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(QuietMessages);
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
    return 0;
}
