#include "documents/Form.RichViewToHTML.h"

#include "documents/HTMLDocument.Storage.h"

#include <QFile>

#include <stdexcept>

namespace {

constexpr QStringView EmptyDiv = u"<div></div>";

// The first "<div></div>", ASCII letters folded; -1 when there is none.
qsizetype FindEmptyDiv(const QString& html)
{
    for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
        const QStringView candidate = QStringView(html).mid(at, EmptyDiv.size());
        if (candidate.size() < EmptyDiv.size())
            return -1;
        bool same = true;
        for (qsizetype i = 0; i < EmptyDiv.size() && same; ++i) {
            char16_t c = candidate[i].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
            same = c == EmptyDiv[i].unicode();
        }
        if (same)
            return at;
    }
    return -1;
}

} // namespace

void TFmRichViewToHTML::ShowForm(const QString& text, QString& htmlText)
{
    QFile file(THTMLDocumentStorage::TemplateFileName());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read the document template \"%1\": %2")
                                     .arg(file.fileName(), file.errorString())
                                     .toStdString());
    QString html = QString::fromUtf8(file.readAll());
    const qsizetype at = FindEmptyDiv(html);
    // Without the place for the text the document would come out empty and
    // the caller (the knowledge conversion of an inbox item) would drop the
    // text it was made from.
    if (at < 0)
        throw std::runtime_error(QStringLiteral("The document template \"%1\" has no \"<div></div>\" to take a text")
                                     .arg(file.fileName())
                                     .toStdString());
    html.replace(at, EmptyDiv.size(), QStringLiteral("<div>") + text + QStringLiteral("</div>"));
    htmlText = html;
}

QString TFmRichViewToHTML::PlainTextToHTML(const QString& text)
{
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}
