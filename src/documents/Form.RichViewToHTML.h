#pragma once
// TFmRichViewToHTML: turns a plain text into a rich-text document by
// putting it into the empty-document template. Shows no window, despite
// the name it keeps from the window it once was.
//
// The text goes into the first "<div></div>" of "Config/HTMLTemplate.html"
// (found without regard to ASCII case) as it is: markup characters are not
// escaped and line breaks are not converted, so "<b>x</b>" comes out bold
// and a line break does not start a new line. A template without
// "<div></div>" raises: the text would be lost.
//
// Main thread only (it reads the program folder).
#include <QString>

class TFmRichViewToHTML {
public:
    // htmlText: the template (read as UTF-8) with the text put in. Raises
    // std::runtime_error naming the file when the template cannot be read
    // or holds no "<div></div>"; htmlText is then left as it was.
    static void ShowForm(const QString& text, QString& htmlText);
    // Plain text as markup that shows it as it was typed: "&", "<", ">" and
    // '"' escaped, each line break (CR LF, CR or LF) a "<br>". For a text
    // that is not HTML (a task's remark) before it goes into ShowForm.
    static QString PlainTextToHTML(const QString& text);
};
