#pragma once
// THTMLDocumentWriter: a QTextDocument into the stored form of a document.
//
//   <!DOCTYPE html>
//   <html lang="zh-CN">
//   <head>
//   <meta charset="utf-8">
//   <title>the escaped title</title>
//   </head>
//   <body contenteditable="true">...</body>
//   </html>
//
// The <html> and <body> attributes are the template's (THTMLDocumentTemplate),
// so every stored document stays editable in a browser. The body holds a
// fixed vocabulary and nothing else:
// - blocks: <div>, with style="text-align:...;margin-left:Npx" (40 px a step
//   of indent) when not left and flush; an empty block is <div><br></div>;
// - lists: <ol>/<ul> with <li> (style="text-align:..." when aligned), nested
//   by the list's indent level;
// - tables: <table border cellspacing cellpadding [width="N%"]>, <tr>,
//   <td [width="N%"] [colspan] [rowspan]>, cells holding blocks;
// - text runs wrapped, outermost first, in <font face size color>, <span
//   style="background-color:#rrggbb">, <b>, <i>, <u>, <s> and <a href> (http,
//   https and mailto only); sizes 1..7 (3, the default, is not written);
// - <br> for a line break inside a block (one more at the end of a block
//   whose last character is a line break, as a browser needs);
// - <img src="name" width height> for the images of the document's folder,
//   by bare name (ImagePrefix below for a copy elsewhere); images that are
//   not the folder's (placeholders) are left out.
// Text is escaped; a space that HTML would collapse (at the start or end of a
// line, after another space) is written as &nbsp;, a tab as &#9;; control
// characters are dropped.
//
// Reading what was written gives a document that writes the same bytes:
// after one store and one reopen a second store is byte-identical.
//
// Pure: no file is read. Main thread (the document's).
#include "documents/HTMLDocument.Reader.h"

#include <QString>

class QTextDocument;

struct THTMLWriteOptions {
    THTMLDocumentTemplate Markup = THTMLDocumentTemplate::Default();
    QString Title;
    // Written before each image name, the name then percent-encoded (for a
    // copy whose images lie in a folder beside it). Empty: bare names.
    QString ImagePrefix;
};

class THTMLDocumentWriter {
public:
    static QString Write(const QTextDocument& document, const THTMLWriteOptions& options);
    // The body's content only (tests, clipboard).
    static QString WriteBody(const QTextDocument& document, const QString& imagePrefix = {});
    // Text with &, < and > escaped, control characters dropped.
    static QString EscapeText(const QString& text);
};
