#pragma once
// THTMLDocumentCodec: the image references of a rich-text document's HTML,
// between the stored form and the edited form.
//
// - Stored form: what the owner tables keep. Every image of the document's
//   own is referred to by its bare file name (<img src="photo.png">), the
//   name of its HTMLAttachment row.
// - Edited form: the same text with each bare name turned into a "file:///"
//   address inside the document's temporary folder, so the editor shows
//   the image written there.
//
// The stored HTML comes from outside (other installations, through the
// synchronisation), so the reader trusts nothing in it:
// - It is a forgiving scanner, not a validator: it finds the src attribute
//   of every <img> tag outside comments, <script>, <style>, <title> and
//   <textarea>, and stops at the first tag, comment or quote that never
//   ends (the rest is text). Time and memory grow linearly with the input.
// - Only a safe image name (IsSafeImageName) becomes an address in the
//   folder: no folder part in either separator, no "." or "..", no NUL or
//   control character, at most MaxImageNameBytes bytes of UTF-8. Anything
//   else is left as it is, so no reference can reach outside the folder.
// - Everything outside the rewritten attribute values is kept character
//   for character; a rewritten value is written in double quotes with &, <,
//   >, " and ' escaped.
//
// Names compare without regard to the case of ASCII letters only
// (SameImageName): "A.PNG" and "a.png" are one image, "É.png" and
// "é.png" are two.
//
// Pure functions of their arguments (ToStoredForm asks the given predicate
// about files); any thread.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One src attribute of an <img> tag.
struct THTMLImageSource {
    qsizetype Start = 0;  // the attribute value in the text, quotes included
    qsizetype Length = 0;
    QString Value;        // the value with character references decoded
};

// The result of turning an edited document back into its stored form.
struct THTMLStoredDocument {
    QString Html;
    // Full paths of the local image files the document uses, each once, in
    // the order of their first use.
    QStringList ImageFiles;
};

class THTMLDocumentCodec {
public:
    // Linux allows no longer file name.
    static constexpr int MaxImageNameBytes = 255;

    // True for a name that can only mean a file directly inside a folder.
    static bool IsSafeImageName(const QString& name);
    // Equal when only the case of ASCII letters differs.
    static bool SameImageName(const QString& a, const QString& b);

    // Every src attribute of an <img> tag, in text order.
    static QList<THTMLImageSource> ImageSources(const QString& html);
    // The safe bare names the document refers to, each once (first
    // spelling kept), in text order.
    static QStringList ImageNames(const QString& html);

    // Stored form to edited form: each safe bare name becomes the
    // "file:///" address of that name in the folder (a trailing "/" is
    // optional).
    static QString ToEditedForm(const QString& html, const QString& folder);

    // Edited form to stored form. Each image whose src is a safe bare name
    // of a file in the folder, a "file:" address or an absolute path, whose
    // file name is safe and whose file isLocalImage accepts, is listed and
    // referred to by its bare name from then on. An address in the folder
    // becomes its bare name even when its file is missing (it is not
    // listed then). Other images (remote ones, missing files elsewhere,
    // names that are not safe) stay as they are, unlisted.
    // Without a predicate only existing regular files directly inside the
    // folder are taken: a received document may name any file of this
    // computer, and saving it must not upload a file the user never chose.
    // The editor passes a predicate that also takes the images the user
    // inserted from elsewhere.
    static THTMLStoredDocument ToStoredForm(const QString& html, const QString& folder,
                                            const std::function<bool(const QString& path)>& isLocalImage = {});

    // The text with &, <, >, " and ' written as character references.
    static QString EscapeAttribute(const QString& value);
    // Decodes the character references an attribute value may hold
    // (&amp; &lt; &gt; &quot; &apos; &nbsp;, decimal and hexadecimal ones);
    // anything else is kept as written. A numeric reference to no valid
    // character gives U+FFFD.
    static QString DecodeAttribute(const QString& value);
};
