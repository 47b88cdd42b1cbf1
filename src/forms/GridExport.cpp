#include "forms/GridExport.h"

#include "core/ListPresenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTreeView>

#include <xlsxwriter.h>

#include <cstdio>
#include <memory>

namespace {

// Excel keeps at most this many characters in a cell.
constexpr int MaxCellLength = 32767;

void Collect(const QAbstractItemModel& model, const QModelIndex& parent, int level,
             const std::vector<int>& sections, TListTable& table)
{
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex first = model.index(row, 0, parent);
        TListTable::TRow out;
        out.Level = level;
        const QVariant groupLevel = first.data(TListPresenter::LevelRole);
        out.Group = groupLevel.isValid() && groupLevel.toInt() >= 0;
        if (out.Group) {
            out.Cells << first.data(Qt::DisplayRole).toString();
            out.Numbers.emplace_back();
        } else {
            for (const int section : sections) {
                const QModelIndex cell = model.index(row, section, parent);
                const QVariant exported = cell.data(TListPresenter::ExportRole);
                const QString text = (exported.isValid() ? exported : cell.data(Qt::DisplayRole)).toString();
                out.Cells << text;
                const QVariant raw = cell.data(Qt::EditRole);
                QVariant number;
                const int type = raw.typeId();
                if ((type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double)
                    && !text.isEmpty() && TListPresenter::ValueText(raw) == text)
                    number = raw.toDouble();
                out.Numbers.push_back(number);
            }
        }
        table.Rows.push_back(std::move(out));
        if (model.hasChildren(first))
            Collect(model, first, level + 1, sections, table);
    }
}

QString CleanCell(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

bool WriteAtomically(const QString& fileName, const QByteArray& bytes, QString* error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString());
        return false;
    }
    return true;
}

struct TWorkbookCloser {
    void operator()(lxw_workbook* workbook) const
    {
        if (workbook)
            workbook_close(workbook);
    }
};

} // namespace

TListTable MakeListTable(const QTreeView& view)
{
    TListTable table;
    const QAbstractItemModel* model = view.model();
    const QHeaderView* header = view.header();
    if (!model)
        return table;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (section < 0 || header->isSectionHidden(section))
            continue;
        table.Sections.push_back(section);
        table.Headers << model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        table.HeaderIcons << model->headerData(section, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
        table.Widths.push_back(header->sectionSize(section));
    }
    Collect(*model, view.rootIndex(), 0, table.Sections, table);
    return table;
}

QString AddFileExtension(const QString& fileName, const QString& extension)
{
    // Letter case counts for the ASCII letters only.
    auto fold = [](QChar c) { return c.unicode() < 128 ? QChar(c.toLower()) : c; };
    if (fileName.size() >= extension.size()) {
        const QStringView tail = QStringView(fileName).right(extension.size());
        bool same = true;
        for (qsizetype i = 0; same && i < tail.size(); ++i)
            same = fold(tail[i]) == fold(extension[i]);
        if (same)
            return fileName;
    }
    return fileName + extension;
}

bool ExportListToXlsx(const TListTable& table, const QString& fileName, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), why);
        return false;
    };
    if (table.Rows.size() + 1 > size_t(LXW_ROW_MAX))
        return fail(QStringLiteral("too many rows for a worksheet"));
    // The workbook is written beside the target, then renamed over it.
    const QFileInfo target(fileName);
    QTemporaryFile scratch(target.absolutePath() + QStringLiteral("/.export-XXXXXX.xlsx"));
    if (!scratch.open())
        return fail(scratch.errorString());
    const QString scratchName = scratch.fileName();
    scratch.close();

    lxw_error status = LXW_NO_ERROR;
    {
        const QByteArray path = QFile::encodeName(scratchName);
        std::unique_ptr<lxw_workbook, TWorkbookCloser> book(workbook_new(path.constData()));
        if (!book)
            return fail(QStringLiteral("cannot create the workbook"));
        lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
        lxw_format* headerFormat = workbook_add_format(book.get());
        format_set_bold(headerFormat);
        format_set_bg_color(headerFormat, 0xD8D8D8);
        format_set_border(headerFormat, LXW_BORDER_THIN);
        lxw_format* groupFormat = workbook_add_format(book.get());
        format_set_bold(groupFormat);
        format_set_bg_color(groupFormat, 0xEAEAEA);
        std::vector<lxw_format*> indents(8, nullptr);
        for (int i = 1; i < 8; ++i) {
            indents[size_t(i)] = workbook_add_format(book.get());
            format_set_indent(indents[size_t(i)], uint8_t(i));
        }
        if (!sheet || !headerFormat || !groupFormat)
            return fail(QStringLiteral("cannot create the worksheet"));

        auto text = [](const QString& s) { return s.left(MaxCellLength).toUtf8(); };
        for (size_t c = 0; c < size_t(table.Headers.size()); ++c) {
            const QByteArray caption = text(table.Headers[qsizetype(c)]);
            status = worksheet_write_string(sheet, 0, lxw_col_t(c), caption.constData(), headerFormat);
            if (status != LXW_NO_ERROR)
                break;
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::max(4.0, table.Widths[c] / 7.0), nullptr);
        }
        lxw_row_t row = 1;
        for (const TListTable::TRow& r : table.Rows) {
            if (status != LXW_NO_ERROR)
                break;
            // Every row is written, also one whose cells are all empty.
            lxw_row_col_options options{};
            options.level = uint8_t(std::min(r.Level, 7));
            worksheet_set_row_opt(sheet, row, LXW_DEF_ROW_HEIGHT, nullptr, &options);
            if (r.Group) {
                const QByteArray caption = text(r.Cells.value(0));
                status = worksheet_write_string(sheet, row, 0, caption.constData(), groupFormat);
            } else {
                for (qsizetype c = 0; c < r.Cells.size() && status == LXW_NO_ERROR; ++c) {
                    lxw_format* format = c == 0 && r.Level > 0 ? indents[size_t(std::min(r.Level, 7))] : nullptr;
                    const QVariant& number = r.Numbers[size_t(c)];
                    if (number.isValid()) {
                        status = worksheet_write_number(sheet, row, lxw_col_t(c), number.toDouble(), format);
                    } else if (!r.Cells[c].isEmpty()) {
                        const QByteArray cell = text(r.Cells[c]);
                        status = worksheet_write_string(sheet, row, lxw_col_t(c), cell.constData(), format);
                    }
                }
            }
            ++row;
        }
        lxw_workbook* raw = book.release();
        const lxw_error closed = workbook_close(raw);
        if (status == LXW_NO_ERROR)
            status = closed;
    }
    if (status != LXW_NO_ERROR) {
        QFile::remove(scratchName);
        return fail(QString::fromUtf8(lxw_strerror(status)));
    }
    if (std::rename(QFile::encodeName(scratchName).constData(), QFile::encodeName(fileName).constData()) != 0) {
        QFile::remove(scratchName);
        return fail(QStringLiteral("cannot replace the file"));
    }
    scratch.setAutoRemove(false);
    return true;
}

bool ExportListToHtml(const TListTable& table, const QString& fileName, QString* error)
{
    QString html;
    html += QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n"
        "table { border-collapse: collapse; }\n"
        "th, td { border: 1px solid #a0a0a0; padding: 2px 6px; text-align: left; vertical-align: top; }\n"
        "th { background: #d8d8d8; }\n"
        "tr.group td { background: #eaeaea; font-weight: bold; }\n"
        "</style>\n</head>\n<body>\n<table>\n<thead>\n<tr>")
                .arg(QFileInfo(fileName).completeBaseName().toHtmlEscaped());
    for (const QString& caption : table.Headers)
        html += QStringLiteral("<th>") + caption.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    const qsizetype columns = std::max<qsizetype>(1, table.Headers.size());
    auto cellText = [](const QString& s) {
        QString escaped = s.toHtmlEscaped();
        escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        return escaped;
    };
    for (const TListTable::TRow& r : table.Rows) {
        const QString indent = r.Level > 0 ? QStringLiteral(" style=\"padding-left: %1px\"").arg(6 + 16 * r.Level) : QString();
        if (r.Group) {
            html += QStringLiteral("<tr class=\"group\"><td colspan=\"%1\"%2>%3</td></tr>\n")
                        .arg(columns)
                        .arg(indent, cellText(r.Cells.value(0)));
            continue;
        }
        html += QStringLiteral("<tr>");
        for (qsizetype c = 0; c < r.Cells.size(); ++c)
            html += QStringLiteral("<td%1>%2</td>").arg(c == 0 ? indent : QString(), cellText(r.Cells[c]));
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return WriteAtomically(fileName, html.toUtf8(), error);
}

bool ExportListToText(const TListTable& table, const QString& fileName, QString* error)
{
    QString text;
    QStringList header;
    for (const QString& caption : table.Headers)
        header << CleanCell(caption);
    text += header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const TListTable::TRow& r : table.Rows) {
        const QString indent(2 * r.Level, QLatin1Char(' '));
        if (r.Group) {
            text += indent + CleanCell(r.Cells.value(0)) + QLatin1Char('\n');
            continue;
        }
        QStringList cells;
        for (qsizetype c = 0; c < r.Cells.size(); ++c)
            cells << (c == 0 ? indent : QString()) + CleanCell(r.Cells[c]);
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return WriteAtomically(fileName, text.toUtf8(), error);
}
