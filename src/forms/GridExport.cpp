/*
 * Turns what a tree view shows into a TListTable and writes that table as a workbook, an HTML page
 * or tab-separated text. MakeListTable reads the header for the shown columns and lets Collect
 * walk the rows; the three writers then need only the table, not the view. HTML and text are built
 * whole in memory and written in one go, while the workbook library writes its own file, so that
 * one goes to a TExportScratch and is renamed over the target at the end. Writers return false on
 * failure and fill error when it is given.
 */
#include "forms/GridExport.h"

#include "core/FileTools.h"
#include "core/ListPresenter.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_DataMgr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Excel keeps at most this many characters in a cell.
constexpr int MaxCellLength = 32767;

// Walks the model depth first, adding each row before its children, so the table lists rows from
// top to bottom as a fully opened view would. Whether a branch is open in the view is not asked:
// rows under closed nodes are included. Data rows get one cell and one number per entry of
// sections, in that order.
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
            // A group row has a single cell; the empty number keeps Numbers as long as Cells.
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
                // A cell counts as a number only if the user sees the plain value. With raw value
                // 3 shown as "High" the text is exported; shown just as ValueText writes it, the
                // cell also gets the number 3.0. An invalid QVariant marks a text cell.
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
    // The pair goes before the single characters, so "a\r\nb" becomes "a b" with one space, not
    // two. Tabs and line ends must go because they separate cells and rows in the text file.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// False with the user's text of the failure in error; the log has it whole.
bool ExportFailed(const std::exception& failure, QString* error)
{
    const QString text = LoggedErrorText(failure);
    if (error)
        *error = text;
    return false;
}

// The user's new file, replacing one the user agreed to replace.
bool WriteExportFile(const QString& fileName, const QByteArray& bytes, QString* error)
{
    try {
        WriteFileAtomically(fileName, bytes, NewFileMode(false), true);
    } catch (const std::exception& e) {
        return ExportFailed(e, error);
    }
    return true;
}

// The workbook's file beside the target, named at random; removed unless
// it was renamed into place.
class TExportScratch {
public:
    // The file lies in the target's own directory, since rename cannot cross file systems.
    // mkostemps fills in the X characters within pattern; 5 is the length of the ".xlsx" that
    // follows them. On failure Name stays empty and Error has the errno.
    explicit TExportScratch(const QString& target)
    {
        QByteArray pattern = QFile::encodeName(QFileInfo(target).absolutePath()) + "/.export-XXXXXX.xlsx";
        const int fd = ::mkostemps(pattern.data(), 5, O_CLOEXEC);
        FError = fd < 0 ? errno : 0;
        // Only the name is needed, as the workbook library opens the file by itself; the empty
        // file keeps the name taken meanwhile.
        if (fd >= 0) {
            ::close(fd);
            FName = pattern;
        }
    }
    ~TExportScratch()
    {
        if (!FName.isEmpty() && !FPlaced)
            ::unlink(FName.constData());
    }
    // A copy would remove the same file a second time.
    TExportScratch(const TExportScratch&) = delete;
    TExportScratch& operator=(const TExportScratch&) = delete;

    const QByteArray& Name() const { return FName; }
    int Error() const { return FError; }
    void Placed() { FPlaced = true; }

private:
    QByteArray FName;
    int FError = 0;
    bool FPlaced = false;
};

// Closes the book when an export returns early, as workbook_close is also what frees its memory.
// The file this may write is the scratch file, which the longer-living TExportScratch removes
// afterwards.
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
    // Goes by visual place, so columns come out as the user arranged them: if section 2 was
    // dragged to the front, Sections starts with 2. Sections, Headers, HeaderIcons and Widths grow
    // together and share one index.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (section < 0 || header->isSectionHidden(section))
            continue;
        table.Sections.push_back(section);
        table.Headers << model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        table.HeaderIcons << model->headerData(section, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
        table.Widths.push_back(header->sectionSize(section));
    }
    // Sections is passed by reference out of the table being filled; that holds because Collect
    // appends to Rows alone.
    Collect(*model, view.rootIndex(), 0, table.Sections, table);
    return table;
}

QString AddFileExtension(const QString& fileName, const QString& extension)
{
    // Letter case counts for the ASCII letters only.
    auto fold = [](QChar c) { return c.unicode() < 128 ? QChar(c.toLower()) : c; };
    // Without the size test an empty file name would pass as a match, since there would be nothing
    // to compare. "List.XLSX" stays as it is for ".xlsx", while "List.xls" becomes
    // "List.xls.xlsx".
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
    // A list the workbook cannot hold: told in the user's words, nothing
    // written.
    auto tooLong = [&] {
        if (error)
            *error = FormatResString(LanguageCtr_DataMgr::sdxFileWriteError,
                                     {QDir::toNativeSeparators(fileName),
                                      LoadResString(LanguageCtr_DataMgr::sdxFailureTooManyRows)});
        return false;
    };
    // What the system said when it said anything (a full disk), else the
    // library's reason.
    auto failWriting = [&](int systemError, const QString& why) {
        return ExportFailed(
            TFileError(TFileError::foWrite, QStringLiteral("Cannot write the workbook"), fileName, systemError, why),
            error);
    };
    // The caption row takes one of the 1048576 rows of a sheet, so 1048575 table rows still fit.
    if (table.Rows.size() + 1 > size_t(LXW_ROW_MAX))
        return tooLong();
    // The workbook is written beside the target, then renamed over it.
    TExportScratch scratch(fileName);
    if (scratch.Name().isEmpty())
        return failWriting(scratch.Error(), {});

    // Holds the first error of the library; later writes are skipped once it is set, but the book
    // is still closed.
    lxw_error status = LXW_NO_ERROR;
    int systemError = 0;
    {
        std::unique_ptr<lxw_workbook, TWorkbookCloser> book(workbook_new(scratch.Name().constData()));
        if (!book)
            return failWriting(0, QStringLiteral("cannot create the workbook"));
        lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
        lxw_format* headerFormat = workbook_add_format(book.get());
        format_set_bold(headerFormat);
        format_set_bg_color(headerFormat, 0xD8D8D8);
        format_set_border(headerFormat, LXW_BORDER_THIN);
        lxw_format* groupFormat = workbook_add_format(book.get());
        format_set_bold(groupFormat);
        format_set_bg_color(groupFormat, 0xEAEAEA);
        // One format per indent depth, shared by the rows. Entry 0 stays null, as level 0 needs no
        // indent.
        std::vector<lxw_format*> indents(8, nullptr);
        for (int i = 1; i < 8; ++i) {
            indents[size_t(i)] = workbook_add_format(book.get());
            format_set_indent(indents[size_t(i)], uint8_t(i));
        }
        if (!sheet || !headerFormat || !groupFormat)
            return failWriting(0, QStringLiteral("cannot create the worksheet"));

        // Longer text is cut, because the library refuses such a string and the whole export would
        // fail over one cell.
        auto text = [](const QString& s) { return s.left(MaxCellLength).toUtf8(); };
        for (size_t c = 0; c < size_t(table.Headers.size()); ++c) {
            const QByteArray caption = text(table.Headers[qsizetype(c)]);
            status = worksheet_write_string(sheet, 0, lxw_col_t(c), caption.constData(), headerFormat);
            if (status != LXW_NO_ERROR)
                break;
            // Converts pixels to the sheet's character units, with a floor of 4: 140 pixels give
            // 20, 14 pixels give 4 instead of 2.
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::max(4.0, table.Widths[c] / 7.0), nullptr);
        }
        lxw_row_t row = 1;
        for (const TListTable::TRow& r : table.Rows) {
            if (status != LXW_NO_ERROR)
                break;
            // Every row is written, also one whose cells are all empty.
            lxw_row_col_options options{};
            // Tree depth becomes the outline level, so rows can be folded in the sheet. Outlines
            // end at level 7, so deeper rows share it.
            options.level = uint8_t(std::min(r.Level, 7));
            worksheet_set_row_opt(sheet, row, LXW_DEF_ROW_HEIGHT, nullptr, &options);
            if (r.Group) {
                const QByteArray caption = text(r.Cells.value(0));
                status = worksheet_write_string(sheet, row, 0, caption.constData(), groupFormat);
            } else {
                for (qsizetype c = 0; c < r.Cells.size() && status == LXW_NO_ERROR; ++c) {
                    // Only the first cell is indented, to show the depth: level 2 takes
                    // indents[2], level 9 takes indents[7].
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
        // Ownership is given up before closing; otherwise the deleter would close the freed book
        // again.
        lxw_workbook* raw = book.release();
        // Cleared so that a value left by an earlier call is not taken for the reason of a failed
        // close.
        errno = 0;
        const lxw_error closed = workbook_close(raw);
        // The library writes the file when it closes the book; a write the
        // system refused leaves its reason.
        if (closed != LXW_NO_ERROR && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO))
            systemError = errno;
        if (status == LXW_NO_ERROR)
            status = closed;
    }
    if (status != LXW_NO_ERROR)
        return failWriting(systemError, QString::fromUtf8(lxw_strerror(status)));
    // The user's new file (the scratch file was made private).
    if (::chmod(scratch.Name().constData(), NewFileMode(false)) != 0)
        return failWriting(errno, {});
    // Replaces an existing target in one step; if it fails, the old file is still there and the
    // scratch file is removed on return.
    if (std::rename(scratch.Name().constData(), QFile::encodeName(fileName).constData()) != 0)
        return failWriting(errno, {});
    scratch.Placed();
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
    // A table without captions would otherwise give group rows a colspan of 0.
    const qsizetype columns = std::max<qsizetype>(1, table.Headers.size());
    auto cellText = [](const QString& s) {
        // Escaping comes first, or the inserted <br> tags would be escaped as well. The pair is
        // replaced before the single line feed so that it gives one break.
        QString escaped = s.toHtmlEscaped();
        escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        return escaped;
    };
    for (const TListTable::TRow& r : table.Rows) {
        // The 6 repeats the cell padding of the style sheet, with 16 pixels more per level: level
        // 2 gives 38.
        const QString indent = r.Level > 0 ? QStringLiteral(" style=\"padding-left: %1px\"").arg(6 + 16 * r.Level) : QString();
        if (r.Group) {
            // The indent and the text go in through one arg call, so a "%3" inside the user's text
            // is not taken for a place marker.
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
    return WriteExportFile(fileName, html.toUtf8(), error);
}

bool ExportListToText(const TListTable& table, const QString& fileName, QString* error)
{
    QString text;
    QStringList header;
    for (const QString& caption : table.Headers)
        header << CleanCell(caption);
    text += header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const TListTable::TRow& r : table.Rows) {
        // Two spaces per level, put before the first cell only: a level 2 row starts with four
        // spaces, and the tabs still separate the same columns.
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
    return WriteExportFile(fileName, text.toUtf8(), error);
}
