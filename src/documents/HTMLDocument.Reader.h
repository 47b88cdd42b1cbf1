#pragma once
// THTMLDocumentReader: any stored HTML into a QTextDocument.
//
// It reads the program's own stored form (THTMLDocumentWriter), the HTML
// Qt writes, and what the old browser editor wrote: upper-case tags,
// unquoted attributes, <font face size color>, <blockquote> indents,
// align attributes, <strike>/<s>/<del>, lists, percent-width tables. What
// it keeps is exactly what the writer can write: font family, HTML sizes
// 1..7, colours, background colours, bold, italic, underline, strike-out,
// alignment, indent, ordered and unordered lists, tables (border, padding,
// spacing, percent widths, spans), line breaks, links (http, https and
// mailto only) and images by name with their size. Everything else is
// dropped, its text kept.
//
// Nothing active survives: the content of <script>, <style>, <iframe>,
// <object>, <template>, <svg> and their kind is skipped whole; event
// attributes, <base>, <meta> and other links are never read. Whitespace
// collapses as in a browser; one <br> at the end of a block shows nothing.
//
// Images: the image resolver maps each src to the name of a file in the
// document's folder; anything it refuses shows the placeholder of
// THTMLTextDocument and is not written back. The default resolver takes
// only safe bare names (a leading "about:", which the old editor left,
// dropped).
//
// Lists and pictures: every item of a list stays an item of it and every
// picture is kept, whatever their number. Qt renumbers a whole list for
// each item it gains, so a list of many items would cost the square of
// their number: once the document's lists have cost MaxListWork such
// steps, a list goes on in parts, further QTextLists of its format marked
// with HTMLFormat::ListPartProperty, which the writer stores as the one
// list they continue. A bulleted list's parts hold a few dozen items each;
// a numbered list's items from 10, 91 or 901 on go to parts of at most nine
// items whose number prefix and suffix make each item show its own number
// (part "2" + "0." holds 210, 220 ... 290), so a numbered list shows the
// numbers a browser shows. Reading back what the writer stored gives the
// same parts.
//
// Hostile input: a text of more than MaxTextBytes bytes is refused with
// THTMLDocumentError. Equal styles and pictures are kept once, an element
// right after its closed twin continues it, text after text is one run.
// What no real document has is capped far above what one has, and a read
// that meets a cap says so in THTMLReadStats::Simplified (the document
// shown is then not the text, and storing it would store the change):
// elements nested deeper than MaxDepth are flattened into their ancestor
// at that depth (their text stays, nothing else of them is kept); past
// MaxNodes elements and texts the rest of the text is dropped; tables
// beyond MaxTableRows x MaxTableColumns (or MaxTableCells), and all past
// the first MaxTables, are read as plain blocks; past MaxBlocks blocks
// (list items and table cells among them) a block is a line of the last
// one; past MaxRuns runs of text a new format counts as the one before;
// beyond a few thousand distinct styles, tag names or combined formats a
// new one counts as none (its text stays); past MaxImages distinct
// pictures a new one shows the placeholder; past MaxBreaks line breaks a
// break is a space. Reading what the writer stored from a capped document
// gives the same stored text. Time and memory grow linearly with the text,
// with a small constant (bench/documents/HostileHtml). A byte-order mark
// is dropped, invalid UTF-8 becomes U+FFFD, NUL and other control
// characters are dropped.
//
// Pure functions of their arguments apart from the resolver; main thread
// (the documents belong to the widgets that show them).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QByteArray;
class QTextCursor;
class QTextDocument;

class THTMLDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The attributes of the <html> and <body> elements of the document
// template that a stored document keeps (language, direction and the
// markup that makes it editable in a browser). Only harmless attributes
// are taken: lang, dir, contenteditable, spellcheck.
struct THTMLDocumentTemplate {
    QList<QPair<QString, QString>> HtmlAttributes;
    QList<QPair<QString, QString>> BodyAttributes;

    // The shipped template's: <html lang="zh-CN">, <body contenteditable="true">.
    static THTMLDocumentTemplate Default();
    bool operator==(const THTMLDocumentTemplate&) const = default;
};

// What a read that met a cap changed of the text (flags).
enum THTMLSimplification : unsigned {
    hsNesting = 1u << 0,  // elements nested too deep flattened
    hsLength = 1u << 1,   // the text past MaxNodes dropped
    hsBlocks = 1u << 2,   // blocks past MaxBlocks made lines
    hsFormats = 1u << 3,  // formats past a cap merged with the one before
    hsBreaks = 1u << 4,   // line breaks past MaxBreaks made spaces
    hsTables = 1u << 5,   // tables past a cap read as blocks
    hsPictures = 1u << 6, // pictures past MaxImages shown as the placeholder
};

// What a read kept of a text.
struct THTMLReadStats {
    qsizetype Nodes = 0;     // elements and texts of the tree
    qsizetype Segments = 0;  // runs of text
    qsizetype Styles = 0;    // distinct character styles
    qsizetype Images = 0;    // distinct pictures
    qsizetype Formats = 0;   // character formats made for the document
    qsizetype Lists = 0;     // QTextLists made (parts of lists among them)
    unsigned Simplified = 0; // THTMLSimplification flags; 0: the text was read whole
};

class THTMLDocumentReader {
public:
    static constexpr qsizetype MaxTextBytes = 16 * 1024 * 1024;
    static constexpr int MaxDepth = 64;
    static constexpr int MaxTableRows = 2000;
    static constexpr int MaxTableColumns = 100;
    static constexpr int MaxTableCells = 20000;
    static constexpr int MaxIndent = 20;
    // What no real document holds: elements and texts of the tree, blocks,
    // runs of text, line breaks, tables, distinct pictures. The stored
    // form of a document within the blocks, runs, breaks and tables makes
    // far fewer tree nodes than MaxNodes, so reading it again never meets a
    // cap.
    static constexpr qsizetype MaxNodes = 2'000'000;
    static constexpr int MaxBlocks = 100'000;
    static constexpr int MaxRuns = 100'000;
    static constexpr int MaxBreaks = 200'000;
    static constexpr int MaxTables = 2000;
    static constexpr int MaxImages = 20'000;
    // The renumbering steps a document's lists may cost before lists go on
    // in parts (a list of about 2000 items, or ten of 600).
    static constexpr qint64 MaxListWork = 2'000'000;

    // The name in the document's folder that a decoded src stands for;
    // empty: show the placeholder.
    using TImageResolver = std::function<QString(const QString& source)>;
    static QString DefaultImageName(const QString& source);

    // The font families of a face attribute or a CSS font-family, as the
    // reader keeps them: at most 8, quotes and control characters gone.
    // Reading the names joined by ", " gives the same names.
    static QStringList FontFamilies(const QString& text);

    // UTF-8 bytes as text: byte-order mark dropped, invalid sequences
    // replaced. More than MaxTextBytes raises THTMLDocumentError.
    static QString DecodeText(const QByteArray& bytes);
    // A file's text, its size checked before it is read; raises
    // THTMLDocumentError naming the file when it is missing, unreadable,
    // not a regular file or too large.
    static QString ReadFileText(const QString& fileName);

    // Replaces the document's content (undo history cleared, the title in
    // QTextDocument::DocumentTitle). Answers the text's own title; stats,
    // when given, receives what the read kept.
    static QString Read(const QString& html, QTextDocument& document, const TImageResolver& resolver = {},
                        THTMLReadStats* stats = nullptr);
    // Inserts the body of the text at the cursor (a paste).
    static void Insert(const QString& html, QTextCursor& cursor, const TImageResolver& resolver = {});

    // The harmless attributes of the text's <html> and <body> tags.
    static THTMLDocumentTemplate ReadTemplate(const QString& html);
};
